#pragma once
// An import definition: what one named import runs (docs/data-import.md). Definitions are INI files
// ("*.qvximport") in the "qvxml" folder, found by their ID (a GUID).
#include "host/dataimport/DataImportExport.h"

#include <QString>
#include <QStringList>

#include <optional>

struct NWM_DATAIMPORT_EXPORT TDataImportDefinition {
  QString FileName;
  QString ID;
  QString Caption;
  QString PreProcessor;  // a ".qip" library; empty: the inputs are QVXML documents
  QString Config;        // the pre-processor's configuration (INI file)
  QStringList Inputs;    // default inputs
  std::optional<bool> UpdateCheck;
  std::optional<bool> ModifyExisting;
  // Where the definition is offered: the menu collections it belongs to ("Collections", identifiers
  // separated by ","; none: every collection), its directions ("Import", default 1; "Export", default 0),
  // the data file's extension ("DataFileExt", with the dot; default ".qvxml"), whether the user is asked
  // for the data file ("AskForFile", default 1) and the part it exchanges ("Part").
  QStringList Collections;
  bool AllowImport = true;
  bool AllowExport = false;
  QString DataFileExt = QStringLiteral(".qvxml");
  bool AskForFile = true;
  QString PartName;
  // Look-up tables whose missing values the import inserts ("InsertLookups", names separated by ","),
  // also where an item names the look-up's match fields.
  QStringList InsertLookups;

  // Reads a definition; relative paths are taken from the definition's folder. Raises on a bad file.
  static TDataImportDefinition Load(const QString& AFileName);
  // The definition whose ID is AID (any letter case, braces optional) in AFolder; raises when none.
  static TDataImportDefinition Find(const QString& AID, const QString& AFolder = DefaultFolder());
  // NWM_QVXML_DIR when set, else the folder "qvxml" beside the program.
  static QString DefaultFolder();
};
