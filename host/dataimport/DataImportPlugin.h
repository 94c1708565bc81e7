#pragma once
// Accessor of the host's data import for modules: runs an import definition by its ID, or imports one
// QVXML file, into the host's database; messages go to the host's message service.
#include "host/dataimport/DataImportDefinition.h"
#include "host/dataimport/DataImportExport.h"
#include "host/dataimport/DataImportRequest.h"
#include "host/dataimport/QVXMLImportSession.h"

#include <functional>

#include <QString>
#include <QVariantMap>

#include "host/rtl/Guid.h"

class NWM_DATAIMPORT_EXPORT TDataImportPlugin {
public:
  explicit TDataImportPlugin(const void* AOwner = nullptr) : FOwner(AOwner) {}

  // Runs the definition AImportID (GUID) found in the "qvxml" folder. ACaption names the import in the
  // messages; AFlags is reserved (0). Answers true when every item was imported; AErrorText says why not.
  bool ExecuteImport(const QString& AImportID, const QString& ACaption, int AFlags, QString* AErrorText = nullptr);
  // Runs the definition AImportID through the host's import dialog (the user chooses the files and
  // starts it, then reads what it did; a cancel answers false with an empty error), or, in a host without
  // one, as ExecuteImport does. ATitle names the dialog (empty: the definition's caption). With
  // AOnShowUnmatched the dialog offers to open a row the import kept unassigned where it is assigned.
  bool ExecuteImportDialog(const QString& AImportID, const QString& ATitle, QString* AErrorText = nullptr,
                           std::function<void(qint64 AID)> AOnShowUnmatched = {});
  // The desktop client's dialog (nullptr: none).
  using TImportDialogRunner = bool (*)(TDataImportRequest& ARequest, QString& AErrorText);
  static void SetImportDialogRunner(TImportDialogRunner ARunner);
  // Imports one QVXML document.
  bool ImportQVXMLFile(const QString& AFileName, QString& AErrorText);
  // Imports one QVXML document on the calling thread with these options, showing nothing: warnings and
  // failures go to ALog as they happen. False with AErrorText when anything failed.
  bool ImportQVXMLFile(const QString& AFileName, const TQVXMLImportOptions& AOptions,
                       const std::function<void(const QString&)>& ALog, QString& AErrorText);

  // The data import's module, its right to import data and its right to export data (both granted to the
  // administrators by init).
  static const TGUID ModuleGUID;
  static constexpr int ImportRight = 100;
  static constexpr int ExportRight = 101;

  // Writes the parts (each by the registered container that holds it, every nested part chosen) into a
  // new QVXML document AFileName; AVariables select the rows ("{EXPORTDBIDLIST}", "{EXPORTFILTERS}",
  // ...). The document is written through a save file: on failure or cancel no file is left and a file
  // already there is unchanged. False with an empty AErrorText only when the user cancelled; else the
  // text names the file and the part.
  bool ExportQVXML(const QString& AFileName, const QStringList& AParts, QString& AErrorText,
                   const QVariantMap& AVariables = {});
  // The same through an exchange definition's pre-processor, which exports the parts into its own tables
  // (function 2): AMXCData names the definition (its file, or its identifier in the "qvxml" folder), which
  // must allow export. AFileName is the pre-processor's input reference (empty: the definition's inputs);
  // the definition's configuration chooses the data format (ADataFmt is not used). The parts the
  // pre-processor asks for must be among AParts when any are given; AVariables reach its writer.
  bool ExportQVXMLByDefinition(const QString& AMXCData, int ADataFmt, const QString& AFileName, const QStringList& AParts,
                               QString& AErrorText, const QVariantMap& AVariables = {});

  // The exchange definition AMXCData names; raises when there is none.
  static TDataImportDefinition ExportDefinition(const QString& AMXCData);

  const void* Owner() const { return FOwner; }

private:
  const void* FOwner;
};
