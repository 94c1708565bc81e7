/*
 * Host entry points for data exchange: imports run from a definition (with a dialog or without
 * one), direct imports of a QVXML file, and QVXML exports. Exports are written either by the
 * registered import containers or by a definition's pre-processor. Imports go through
 * TDataImport::Run on the host database. RunJob shows the summary when a main interface exists.
 * Public methods turn an Exception into a false return with its message. Exports wrap their work
 * in a TDocumentCallbacks guard and report the document to TQVXMLExportContext only once it
 * succeeded.
 */
#include "host/dataimport/DataImportPlugin.h"

#include "host/framework/UserRights.h"

#include "host/dataimport/DataImport.h"
#include "host/qvxml/ConsolePreProcessorHost.h"
#include "host/qvxml/QVXMLDataImportRun.h"
#include "host/dataimport/DataImportDefinition.h"
#include "host/dataimport/DataImportSummary.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/dataimport/QVXMLImportContainer.h"
#include "host/dataimport/RecordSetExport.h"
#include "host/qvxml/QVXMLWriter.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/OwnerFiles.h"

#include <QFileInfo>
#include <QUuid>

namespace {

// Log lines are gathered and handed to TDataImportSummary instead of being printed. AErrorText is
// cleared on success, so callers never keep an older message. Without a main interface (for
// example in a console host), nothing is shown. A given caption heads the summary on its own line.
bool RunJob(const TDataImportJob& AJob, const QString& ACaption, QString& AErrorText)
{
  IMainInterface* main = HostMainInterface();
  QStringList lines;
  const TDataImportOutcome outcome =
    TDataImport::Run(HostDatabaseRef(), main, nullptr, AJob, [&](const QString& ALine) { lines << ALine; });
  AErrorText = outcome.Success ? QString() : outcome.ErrorText;
  if (main)
    main->Messages()->ShowMessage(outcome.Success ? mtInformation : mtError,
                                  (ACaption.isEmpty() ? QString() : ACaption + QLatin1Char('\n')) + TDataImportSummary(outcome, lines).Text());
  return outcome.Success;
}

}  // namespace

// AFlags is unused, and an empty ACaption falls back to the definition's caption. Only errors from
// finding or loading the definition are shown here, because RunJob already showed the outcome of
// the import. AErrorText is optional and ends up empty on success.
bool TDataImportPlugin::ExecuteImport(const QString& AImportID, const QString& ACaption, int /*AFlags*/, QString* AErrorText)
{
  QString error;
  bool ok = false;
  try {
    const TDataImportDefinition definition = TDataImportDefinition::Find(AImportID);
    ok = RunJob(TDataImportJob::FromDefinition(definition), ACaption.isEmpty() ? definition.Caption : ACaption, error);
  } catch (const Exception& e) {
    error = e.Message();
    if (IMainInterface* main = HostMainInterface())
      main->Messages()->ShowMessage(mtError, error);
  }
  if (AErrorText)
    *AErrorText = error;
  return ok;
}

namespace {
// Installed by a UI layer. While it is null, ExecuteImportDialog falls back to the request's own
// Run.
TDataImportPlugin::TImportDialogRunner ImportDialogRunner = nullptr;
}  // namespace

void TDataImportPlugin::SetImportDialogRunner(TImportDialogRunner ARunner) { ImportDialogRunner = ARunner; }

// Errors follow the same path as ExecuteImport: failures from Find are shown and then copied into
// the optional AErrorText.
bool TDataImportPlugin::ExecuteImportDialog(const QString& AImportID, const QString& ATitle, QString* AErrorText,
                                            std::function<void(qint64 AID)> AOnShowUnmatched)
{
  QString error;
  bool ok = false;
  try {
    TDataImportRequest request(TDataImportDefinition::Find(AImportID), ATitle);
    request.OnShowUnmatched = std::move(AOnShowUnmatched);
    if (ImportDialogRunner)
      ok = ImportDialogRunner(request, error);
    else
      ok = request.Run(error);
  } catch (const Exception& e) {
    error = e.Message();
    if (IMainInterface* main = HostMainInterface())
      main->Messages()->ShowMessage(mtError, error);
  }
  if (AErrorText)
    *AErrorText = error;
  return ok;
}

// Imports one QVXML document with default options and no caption, showing the summary like a
// definition import does.
bool TDataImportPlugin::ImportQVXMLFile(const QString& AFileName, QString& AErrorText)
{
  TDataImportJob job;
  job.Inputs << AFileName;
  try {
    return RunJob(job, QString(), AErrorText);
  } catch (const Exception& e) {
    AErrorText = e.Message();
    return false;
  }
}

// Shows no message box itself: the caller's options and log are used as given, and the outcome
// reaches the caller only through ALog, AErrorText and the return value.
bool TDataImportPlugin::ImportQVXMLFile(const QString& AFileName, const TQVXMLImportOptions& AOptions,
                                       const std::function<void(const QString&)>& ALog, QString& AErrorText)
{
  TDataImportJob job;
  job.Inputs << AFileName;
  job.Options = AOptions;
  try {
    const TDataImportOutcome outcome = TDataImport::Run(HostDatabaseRef(), HostMainInterface(), nullptr, job, ALog);
    AErrorText = outcome.Success ? QString() : outcome.ErrorText;
    return outcome.Success;
  } catch (const Exception& e) {
    AErrorText = e.Message();
    return false;
  }
}

// The module identity under which the import and export rights below are declared.
const TGUID TDataImportPlugin::ModuleGUID{"{38DA8783-CA9F-4A0D-978F-48A26FE92C8B}"};

namespace {
// The data import's rights, grantable in every host that links it (nwmhost user, the client's users window).
const bool RightsDeclared =
    TUserRights::DeclareHostRight(TDataImportPlugin::ModuleGUID, TDataImportPlugin::ImportRight,
                                  {QStringLiteral("Daten importieren"), QStringLiteral("Import data")}, QStringLiteral("DataImport")) &&
    TUserRights::DeclareHostRight(TDataImportPlugin::ModuleGUID, TDataImportPlugin::ExportRight,
                                  {QStringLiteral("Daten exportieren"), QStringLiteral("Export data")}, QStringLiteral("DataImport"));
}  // namespace

namespace {

// A plain export chooses every part and nested part and asks for every value.
class TExportQVXMLWriter : public TQVXMLWriter {
public:
  // With AllParts set, every part counts as chosen.
  explicit TExportQVXMLWriter(QIODevice* ADevice) : TQVXMLWriter(ADevice) { FParams.AllParts = true; }

protected:
  // Returning true requests every value of each item.
  bool DoOnGetDataRequired() override { return true; }
  bool DoOnExportChildPartRequired(const QString& APartName) override { return FParams.PartChosen(APartName); }
};

// A document's callbacks end with it: one that failed or was cancelled leaves none behind (they are code of
// the modules that asked, and must not outlive them).
struct TDocumentCallbacks {
  // DocumentStarted runs on entry and again when the scope ends, whether by return or by
  // exception. Copies are deleted so each guard resets exactly twice.
  TDocumentCallbacks() { TQVXMLExportContext::DocumentStarted(); }
  ~TDocumentCallbacks() { TQVXMLExportContext::DocumentStarted(); }
  TDocumentCallbacks(const TDocumentCallbacks&) = delete;
  TDocumentCallbacks& operator=(const TDocumentCallbacks&) = delete;
};

// Returns the first container, in Registered() order, that has an exportable part of that name and
// an export handler, or null when none does.
TQVXMLImportContainer* ExportingContainer(const QString& APart)
{
  for (TQVXMLImportContainer* container : TQVXMLImportContainer::Registered())
    if (const TQVXMLImportPart* part = container->FindPart(APart); part && part->Exportable && container->OnExportData)
      return container;
  return nullptr;
}

}  // namespace

bool TDataImportPlugin::ExportQVXML(const QString& AFileName, const QStringList& AParts, QString& AErrorText,
                                   const QVariantMap& AVariables)
{
  AErrorText.clear();
  QString part;
  // The file and the guard are declared outside the try so that the catch handlers can still
  // cancel the file. The guard is destroyed only after the handlers finish.
  TWholeFileOutput file(AFileName);
  const TDocumentCallbacks callbacks;
  try {
    // Every part is validated before the file is opened, so an empty list or an unknown part
    // leaves no output.
    if (AParts.isEmpty())
      throw Exception(QStringLiteral("no part to export"));
    for (const QString& name : AParts)
      if (!ExportingContainer(name))
        throw Exception(QStringLiteral("part '%1' has no export").arg(name));
    QString fileError;
    if (!file.Open(fileError))
      throw Exception(fileError);
    IntfPtr<TExportQVXMLWriter> writer(NewInterfaced<TExportQVXMLWriter>(file.Device()));
    writer->Get_Params()->Variables = AVariables;
    IMainInterface* main = HostMainInterface();
    // The document title is the application's "System/Title" text, or empty without a main
    // interface.
    if (!writer->StartDocument(main ? main->ApplicationText(QStringLiteral("System"), QStringLiteral("Title")) : QString()))
      throw Exception(writer->Get_ErrorText());
    for (const QString& name : AParts) {
      // part names the part in progress, so errors from its handler or writer are prefixed with
      // it.
      part = name;
      TQVXMLImportContainer* container = ExportingContainer(name);
      QString error;
      if (!container->OnExportData(*container, name, writer.get(), error))
        throw Exception(error.isEmpty() ? QStringLiteral("the export failed") : error);
      // A handler can report success while the writer has failed, so the writer is checked after
      // every part.
      if (writer->Failed())
        throw Exception(writer->Get_ErrorText());
    }
    // Cleared before EndDocument, so errors from here on name only the file.
    part.clear();
    if (!writer->EndDocument())
      throw Exception(writer->Get_ErrorText());
    if (!file.Commit(fileError))
      throw Exception(fileError);
    // Reported only after Commit succeeded, so a failed or cancelled export never announces a
    // file.
    TQVXMLExportContext::DocumentWritten(AFileName);
    return true;
  } catch (const EAbort&) {
    file.Cancel();
    return false;
  } catch (const Exception& e) {
    file.Cancel();
    AErrorText = part.isEmpty() ? QStringLiteral("%1: %2").arg(AFileName, e.Message())
                                : QStringLiteral("%1: part '%2': %3").arg(AFileName, part, e.Message());
    return false;
  }
}

// A path to an existing file wins. Otherwise the trimmed text, braced when needed, must parse as a
// UUID before Find is tried, so arbitrary text gets its own error instead of a failed search.
TDataImportDefinition TDataImportPlugin::ExportDefinition(const QString& AMXCData)
{
  const QString text = AMXCData.trimmed();
  if (QFileInfo(text).isFile())
    return TDataImportDefinition::Load(text);
  if (!QUuid::fromString(text.startsWith(QLatin1Char('{')) ? text : QLatin1Char('{') + text + QLatin1Char('}')).isNull())
    return TDataImportDefinition::Find(text);
  throw Exception(QStringLiteral("'%1' is neither an exchange definition's file nor its identifier").arg(text));
}

// Delegates the writing to the definition's pre-processor, run with xpfExportToTables. The
// definition must allow export and name a pre-processor, and ADataFmt is unused. An empty
// AFileName exports to the definition's default inputs.
bool TDataImportPlugin::ExportQVXMLByDefinition(const QString& AMXCData, int /*ADataFmt*/, const QString& AFileName,
                                                const QStringList& AParts, QString& AErrorText, const QVariantMap& AVariables)
{
  AErrorText.clear();
  try {
    const TDataImportDefinition definition = ExportDefinition(AMXCData);
    if (!definition.AllowExport)
      throw Exception(QStringLiteral("the exchange definition '%1' does not export").arg(definition.Caption));
    if (definition.PreProcessor.isEmpty())
      throw Exception(QStringLiteral("the exchange definition '%1' names no pre-processor").arg(definition.Caption));
    TQVXMLImportOptions options;
    options.ExportVariables = AVariables;
    options.ExportParts = AParts;
    QStringList lines;
    IntfPtr<TQVXMLImportSession> session(
        NewInterfaced<TQVXMLImportSession>(HostDatabaseRef(), options, [&](const QString& ALine) { lines << ALine; }));
    IntfPtr<IXMLPreProcessorHost> host(NewInterfaced<TConsolePreProcessorHost>(true, nullptr));
    // The run itself gets an empty log, so only the session's lines are collected.
    TQVXMLDataImportRun run(HostMainInterface(), host.get(), session.get(), {});
    TQVXMLDataImportRequest request;
    request.LibraryFileName = definition.PreProcessor;
    request.Config = definition.Config;
    request.Function = xpfExportToTables;
    request.InputFiles = AFileName.isEmpty() ? definition.Inputs : QStringList{AFileName};
    // Created only after every check passed, so the callbacks are dropped once preprocessing ends.
    const TDocumentCallbacks callbacks;
    if (run.Preprocess(request)) {
      TQVXMLExportContext::DocumentWritten(request.InputFiles.join(QStringLiteral(", ")));
      return true;
    }
    // A cancel returns false with AErrorText still empty (it was cleared at entry).
    if (run.Result().Cancelled)
      return false;
    QString error = run.Result().ErrorText;
    // Falls back to the last logged line, or a generic message when nothing was logged.
    if (error.isEmpty())
      error = lines.isEmpty() ? QStringLiteral("the export failed") : lines.last();
    throw Exception(error);
  } catch (const Exception& e) {
    // Prefixed with the target file, or with the definition argument when no file was given.
    AErrorText = QStringLiteral("%1: %2").arg(AFileName.isEmpty() ? AMXCData : AFileName, e.Message());
    return false;
  }
}
