/*
 * Keeps a history of contract states. A notification of a non-delete edit on nwm_products whose
 * fields include a positive contractstateid, in its after phase, builds a background job holding
 * that state and the ids of the edited contracts. The job is scheduled in
 * ContractStateHistoryJobGroup on the edit's database. When it runs, it executes its insert
 * statement once per contract id, setting contractid before each run.
 */
#include "plugins/src/persons/_ContractStateHistoryJob.h"

#include "host/data/AccessScope.h"
#include "host/data/IQVSQLEditNotify.h"
#include "host/data/SQLEditNotifyRecordSet.h"
#include "host/framework/MainInterface.h"

TContractStateHistoryUpdateBackgroundJob::TContractStateHistoryUpdateBackgroundJob(TDatabase& ADatabase, TNotifyEvent AFinishedEvent,
                                                                                   TNotifyEvent ACancelEvent, bool ASyncEvents,
                                                                                   TNotifyEvent AOnFreeJobEvent)
    : TSQLBackgroundJob(ADatabase, std::move(AFinishedEvent), std::move(ACancelEvent), ASyncEvents, std::move(AOnFreeJobEvent)) {
  Caption = QStringLiteral("Contract History Update");
}

void TContractStateHistoryUpdateBackgroundJob::InternalExcute() {
  // The contractid field is added once with a placeholder and then overwritten for each id. For
  // example, the ids {5, 9} run the base statement twice, writing one row for contract 5 and one
  // for contract 9.
  SQL().AddField(QStringLiteral("contractid"), 0);
  for (const qint64 id : FContractIDList) {
    SQL().SetFieldValue(QStringLiteral("contractid"), id);
    TSQLBackgroundJob::InternalExcute();
  }
}

void ContractStateHistoryEditEvent(IQVSQLEditNotify& AEvent) {
  // Deletes and edits of any other table write no history.
  if (AEvent.Action() == seaDelete || !AEvent.IsTable(QStringLiteral("nwm_products"))) return;
  // Phase 0 asks for nothing: the data layer hands phase 1 the ids of the rows the edit selected.
  if (AEvent.Phase() == sepAfter) StartContractStateHistoryJob(AEvent);
}

void StartContractStateHistoryJob(IQVSQLEditNotify& AEvent) {
  // An edit that does not write contractstateid leaves the history alone.
  if (AEvent.IndexOfField(QStringLiteral("contractstateid")) < 0) return;
  bool ok = false;
  const QVariant value = AEvent.FieldValue(QStringLiteral("contractstateid"));
  // A null value or one that is not an integer becomes -1, so neither it nor a state of 0 starts a
  // job.
  qint64 state = value.isNull() ? -1 : value.toLongLong(&ok);
  if (!ok) state = -1;
  if (state <= 0) return;
  auto job = std::make_unique<TContractStateHistoryUpdateBackgroundJob>(AEvent.Database(), nullptr, nullptr, true, nullptr);
  job->SetMainInterface(HostMainInterface());
  job->SQL().SetSchemaName(QStringLiteral("nwm_contractstateshistory"));
  job->SQL().AddField(QStringLiteral("contractstateid"), state);
  // An update can change many rows, so the ids are read from the rows the edit selected; an insert
  // names only its new id.
  if (AEvent.Action() == seaUpdate) {
    TSystemAccessScope all;  // every changed contract, whether or not the editing user may list it
    TSQLEditNotifyRecordSet rows(AEvent, {QStringLiteral("id")});
    for (rows.First(); !rows.Eof(); rows.Next()) job->ContractIDList().Add(rows.AsInteger(QStringLiteral("id")));
  } else if (AEvent.InsertedID() > 0) {
    job->ContractIDList().Add(AEvent.InsertedID());
  }
  // With no contract id, the job is dropped here and freed with its unique_ptr.
  if (job->ContractIDList().Count() == 0) return;
  // Schedule takes ownership of the job.
  TBackgroundJob::Schedule(std::move(job), ContractStateHistoryJobGroup, true, AEvent.Database());
}
