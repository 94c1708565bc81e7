#pragma once
// The parameters of one QVXML export: which records to write and the named options of the writer.
#include "host/qvxml/QVXMLExport.h"
#include "host/rtl/DateTime.h"

#include <QStringList>
#include <QVariantMap>

class NWM_QVXML_EXPORT TQVXMLWriterParams {
public:
  bool OnlyChanged = false;
  bool OnlyThisPlace = false;
  bool SkipEmptyLookups = false;
  bool UpdateCheck = true;
  bool ModifyExisting = true;
  TDateTime LastChangedDate = MinDateTime;
  TDateTime ProcessToDate = MinDateTime;
  QStringList ChildPartExportList;  // part names of the child parts to export with their master
  // Every part and nested part is chosen (a plain export); else only those of ExportParts.
  bool AllParts = false;
  QStringList ExportParts;
  // The export's named values (what it selects: "{EXPORTDBIDLIST}", "{EXPORTFILTERS}", a statement's
  // bounds, ...); names matched without regard to case.
  QVariantMap Variables;
  // "name=value" lines a part element carries in place of its own "updatecheck" and "modifyexisting".
  QStringList RootAttributes;

  bool PartChosen(const QString& APartName) const;
  bool HasVariable(const QString& AName) const;
  QVariant Variable(const QString& AName) const;  // invalid when absent

  // Options as name=value lines, names matched without regard to case.
  const QStringList& Options() const { return FOptions; }
  QString Option(const QString& AName, const QString& ADefault = {}) const;
  bool HasOption(const QString& AName) const;
  // An option of that name gets the value; a missing one is added.
  void SetOption(const QString& AName, const QString& AValue);

private:
  int IndexOfOption(const QString& AName) const;
  QStringList FOptions;
};
