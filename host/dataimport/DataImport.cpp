#include "host/dataimport/DataImport.h"
#include "host/data/AccessScope.h"

#include "host/dataimport/DataImportDefinition.h"
#include "host/dataimport/DataImportSummary.h"
#include "host/qvxml/ConsolePreProcessorHost.h"
#include "host/qvxml/QVXMLDataImportRun.h"

#include <QFileInfo>

namespace {

void AddCounts(TDataImportOutcome& AOutcome, const QList<QPair<QString, TQVXMLImportCounts>>& ACounts)
{
  for (const auto& [part, counts] : ACounts) {
    bool found = false;
    for (auto& entry : AOutcome.Counts)
      if (entry.first == part) {
        entry.second.Add(counts);
        found = true;
      }
    if (!found)
      AOutcome.Counts.append({part, counts});
  }
}

// Items are imported one by one, each in a transaction of its own: when a document fails after some of its
// items were stored, the error says so, and that importing the corrected document again finds them (by
// their identity or match fields) rather than adding them twice. A document that cannot be read to its
// end stores nothing (TQVXMLDataImportRun checks it whole first), and neither does a failed conversion: then
// the error says that nothing was stored.
QString StoredNote(const QString& ASourceName, const TQVXMLImportSession& ASession)
{
  QStringList stored;
  for (const auto& [part, counts] : ASession.Counts())
    if (const qint64 taken = counts.Inserted + counts.Updated + counts.Unchanged; taken > 0)
      stored << QStringLiteral("%1 %2").arg(part).arg(taken);
  if (stored.isEmpty())
    return DataImportText("StoredNothing").arg(ASourceName);
  return DataImportText("StoredSome").arg(ASourceName, stored.join(QStringLiteral(", ")));
}

void AddFound(TDataImportOutcome& AOutcome, const QList<TQVXMLImportFound>& AFound)
{
  for (const TQVXMLImportFound& found : AFound) {
    bool known = false;
    for (TQVXMLImportFound& entry : AOutcome.Found)
      if (entry.Part == found.Part && entry.Where == found.Where) {
        entry.Count += found.Count;
        known = true;
      }
    if (!known)
      AOutcome.Found.append(found);
  }
}

}  // namespace

TDataImportJob TDataImportJob::FromDefinition(const TDataImportDefinition& ADefinition)
{
  TDataImportJob job;
  job.PreProcessor = ADefinition.PreProcessor;
  job.Config = ADefinition.Config;
  job.Inputs = ADefinition.Inputs;
  job.Options.UpdateCheck = ADefinition.UpdateCheck;
  job.Options.ModifyExisting = ADefinition.ModifyExisting;
  job.Options.InsertLookups = ADefinition.InsertLookups;
  return job;
}

TDataImportOutcome TDataImport::Run(TDatabase& ADatabase, IMainInterface* AMainInterface, IXMLPreProcessorHost* AHost,
                                    const TDataImportJob& AJob, const TLogProc& ALog)
{
  // An import finds rows among every row, whoever runs it, and writes only the tables its user may write.
  TImportAccessScope everyRow;
  TDataImportOutcome outcome;
  IntfPtr<IXMLPreProcessorHost> host(AHost);
  if (!host)
    host = IntfPtr<IXMLPreProcessorHost>(NewInterfaced<TConsolePreProcessorHost>(true, nullptr));
  TQVXMLImportOptions options = AJob.Options;
  if (options.InputFolder.isEmpty() && !AJob.Inputs.isEmpty())
    options.InputFolder = QFileInfo(AJob.Inputs.first()).absolutePath();
  const auto log = [&](const QString& ALine) {
    if (ALog)
      ALog(ALine);
  };

  if (!AJob.PreProcessor.isEmpty()) {
    options.Converted = true;
    IntfPtr<TQVXMLImportSession> session(NewInterfaced<TQVXMLImportSession>(ADatabase, options, log));
    TQVXMLDataImportRun run(AMainInterface, host.get(), session.get(), log);
    TQVXMLDataImportRequest request;
    request.LibraryFileName = AJob.PreProcessor;
    request.Config = AJob.Config;
    request.InputFiles = AJob.Inputs;
    outcome.Success = run.Run(request);
    outcome.Cancelled = run.Result().Cancelled;
    outcome.IsUserMessage = run.Result().IsUserMessage;
    outcome.ErrorText = run.Result().ErrorText;
    if (!outcome.Success && !outcome.Cancelled)
      outcome.ErrorText += QStringLiteral("\n") + StoredNote(AJob.Inputs.isEmpty() ? AJob.PreProcessor : AJob.Inputs.join(QStringLiteral(", ")), *session);
    AddCounts(outcome, session->Counts());
    outcome.Unmatched = session->Unmatched();
    AddFound(outcome, session->Found());
    outcome.Notes += session->HeadlineNotes();
    return outcome;
  }

  // One session per document: identities numbered by "identfields" count within their document.
  outcome.Success = true;
  QStringList errors;
  for (const QString& input : AJob.Inputs) {
    IntfPtr<TQVXMLImportSession> session(NewInterfaced<TQVXMLImportSession>(ADatabase, options, log));
    TQVXMLDataImportRun run(AMainInterface, host.get(), session.get(), log);
    if (!run.ImportDocument(input)) {
      outcome.Success = false;
      if (run.Result().Cancelled) {  // Ctrl-C while a pipe was read: nothing of it was stored
        outcome.Cancelled = true;
        break;
      }
      errors << run.Result().ErrorText << StoredNote(input, *session);
    }
    AddCounts(outcome, session->Counts());
    outcome.Unmatched += session->Unmatched();
    AddFound(outcome, session->Found());
    outcome.Notes += session->HeadlineNotes();
  }
  outcome.ErrorText = errors.join(QLatin1Char('\n'));
  return outcome;
}

QStringList TDataImport::CountLines(const TDataImportOutcome& AOutcome)
{
  QStringList lines;
  for (const auto& [part, counts] : AOutcome.Counts) {
    QStringList figures{DataImportText("CountInserted").arg(counts.Inserted), DataImportText("CountUpdated").arg(counts.Updated)};
    if (counts.Unchanged > 0)
      figures << DataImportText("CountUnchanged").arg(counts.Unchanged);
    figures << DataImportText("CountSkipped").arg(counts.Skipped) << DataImportText("CountFailed").arg(counts.Failed);
    if (counts.Unmatched > 0)
      figures << DataImportText("CountUnmatched").arg(counts.Unmatched);
    for (const TQVXMLImportFound& found : AOutcome.Found)
      if (found.Part == part)
        figures << DataImportText("FoundIn").arg(found.Count).arg(found.Where);
    lines << TDataImportSummary::PartCaption(part) + QStringLiteral(": ") + figures.join(QStringLiteral(", "));
  }
  return lines;
}
