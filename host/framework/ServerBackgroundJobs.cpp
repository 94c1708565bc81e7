/*
 * Declares server jobs with the host and keeps their queue table. In that table a state of 0 means
 * waiting and 1 means claimed, rerun marks a request that came in during a run, and
 * runhost/runpid/runtoken name the claimant. TServerJobQueue does each operation as one SQL
 * statement. Job objects run their work in the system scope behind an abort flag.
 */
#include "host/framework/ServerBackgroundJobs.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/PluginBaseDataModule.h"
#include "host/framework/MainInterface.h"

#include "host/data/AccessScope.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/rtl/Exceptions.h"

#include <QCoreApplication>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <unistd.h>

TCVBServerBackgroundJobClient::TCVBServerBackgroundJobClient(TPluginBaseDataModule* AOwner, QList<TServerBackgroundJobItem> AItems)
    : FOwner(AOwner), FItems(std::move(AItems)) {}

TServerBackgroundJobItem& TCVBServerBackgroundJobClient::Item(int AIndex) {
  if (AIndex < 0 || AIndex >= FItems.size())
    throw Exception(QStringLiteral("Server background jobs: no item %1 (of %2)").arg(AIndex).arg(FItems.size()));
  return FItems[AIndex];
}

// Each declaration stores the item's index i together with its caption, which is the English text
// or, when that is empty, the German one.
void TCVBServerBackgroundJobClient::Declare() {
  for (int i = 0; i < FItems.size(); ++i)
    HostRegistries().BackgroundJobs.Add(FItems[i].Identifier.toString(),
                                        {FOwner, FOwner->Plugin()->ModuleGUID(), i, FItems[i].JobClass, FItems[i].JobGroup,
                                         FItems[i].Caption.English.isEmpty() ? FItems[i].Caption.German : FItems[i].Caption.English});
}

bool TCVBSystemCorePlugin::Available(bool AShowMessage) {
  // Jobs need the registries that declare them and a database that holds their queue.
  TDatabase* db = HostDatabase();
  const bool available =
      THostRegistries::Current() != nullptr && db != nullptr && db->Catalogue().SchemaExists(QStringLiteral("nwm_serverjobs"));
  if (!available && AShowMessage)
    if (IMainInterface* main = HostMainInterface())
      main->Messages()->ShowMessage(mtWarning, QStringLiteral("The system core runs no background jobs in this host."));
  return available;
}

void TCVBSystemCorePlugin::RunServerBackgroundJob(const TGUID& AIdentifier) {
  auto& jobs = HostRegistries().BackgroundJobs;
  // Raises for an identifier this process never declared, rather than queuing a row for it.
  if (!jobs.Contains(AIdentifier.toString()))
    throw Exception(QStringLiteral("Server background jobs: no job %1 is declared").arg(AIdentifier.toString()));
  TServerJobQueue(HostDatabaseRef()).Request(AIdentifier);
}

QList<TGUID> TCVBSystemCorePlugin::QueuedJobs() {
  TDatabase* db = HostDatabase();
  return db ? TServerJobQueue(*db).Waiting() : QList<TGUID>{};
}

QList<TGUID> TCVBSystemCorePlugin::TakeQueuedJobs() {
  TDatabase* db = HostDatabase();
  return db ? TServerJobQueue(*db).TakeWaiting() : QList<TGUID>{};
}

TCustomServerBackgroundJob::TCustomServerBackgroundJob(TPluginBaseDataModule* AOwner) : FOwner(AOwner) {}

TCustomServerBackgroundJob::~TCustomServerBackgroundJob() = default;

void TCustomServerBackgroundJob::Execute() {
  // The scope covers the abort check and the work. An abort asked for before Execute raises EAbort
  // without running the work.
  TSystemAccessScope all;
  CheckAborted();
  InternalExcute();
}

void TCustomServerBackgroundJob::CheckAborted() const {
  if (FAbort) throw EAbort(QStringLiteral("The job was aborted"));
}

void TCustomServerBackgroundJob::AddWarning(const QString& AText) { FWarnings.append(AText); }

void RegisterServerJobClass(TDeclarationOwner AOwner, const QString& AClassName, std::function<TCustomServerBackgroundJob*()> ACreate) {
  HostRegistries().ServerJobClasses.Add(AClassName, {AOwner, std::move(ACreate)});
}

namespace {
const QString Table = QStringLiteral("nwm_serverjobs");

QString OwnHost() { return QSysInfo::machineHostName(); }

// Answers true unless it can show the process is gone. This covers claims from another host, this
// process's own claims, and kill(pid, 0) succeeding or failing with EPERM, where the process
// exists under another user. Only vanished processes on this machine count as dead.
bool ProcessRuns(const QString& AHost, qint64 APid) {
  if (AHost != OwnHost()) return true;  // another machine's process cannot be asked
  if (APid == qint64(::getpid())) return true;
  return ::kill(pid_t(APid), 0) == 0 || errno == EPERM;
}

QList<TGUID> Ids(const QList<QVariantList>& ARows) {
  QList<TGUID> ids;
  for (const QVariantList& row : ARows) ids.append(TGUID::fromString(row.value(0).toString()));
  return ids;
}
}  // namespace

// Upsert: a new identifier gets a waiting row. An existing running row (state 1) gets rerun = 1.
// An existing waiting row is unchanged, so repeated requests collapse into one row.
void TServerJobQueue::Request(const TGUID& AIdentifier) {
  FDb.Connection().Exec(QStringLiteral("INSERT INTO nwm_serverjobs (jobid, state, rerun) VALUES (?, 0, 0) "
                                       "ON CONFLICT (jobid) DO UPDATE SET rerun = CASE WHEN nwm_serverjobs.state = 1 THEN 1 "
                                       "ELSE nwm_serverjobs.rerun END"),
                        {AIdentifier.toString()});
}

QList<TGUID> TServerJobQueue::Waiting() {
  QList<QVariantList> rows;
  FDb.Connection().Select(QStringLiteral("SELECT jobid FROM nwm_serverjobs WHERE state = 0 ORDER BY id"), {},
                          [&rows](const TDbRow& ARow) { rows.append({ARow.value(0)}); });
  return Ids(rows);
}

// WHERE state = 0 lets only one of two competing claims affect a row and answer true; rerun is
// reset for the new run.
bool TServerJobQueue::Claim(const TGUID& AIdentifier, const QString& ARunner) {
  const TDbResult r = FDb.Connection().Exec(
      QStringLiteral("UPDATE nwm_serverjobs SET state = 1, rerun = 0, runhost = ?, runpid = ?, runtoken = ? WHERE jobid = ? AND state = 0"),
      {OwnHost(), qint64(::getpid()), ARunner, AIdentifier.toString()});
  return r.RowsAffected == 1;
}

// Without AAgain the delete only succeeds when rerun is 0. With rerun 1 it affects 0 rows, and the
// update puts the row back to waiting. Both statements match runtoken, so a runner whose claim was
// released and retaken changes nothing.
void TServerJobQueue::Finish(const TGUID& AIdentifier, const QString& ARunner, bool AAgain) {
  TDbConnection& conn = FDb.Connection();
  if (!AAgain &&
      conn.Exec(QStringLiteral("DELETE FROM nwm_serverjobs WHERE jobid = ? AND runtoken = ? AND rerun = 0"), {AIdentifier.toString(), ARunner})
              .RowsAffected == 1)
    return;
  conn.Exec(QStringLiteral("UPDATE nwm_serverjobs SET state = 0, rerun = 0, runhost = NULL, runpid = NULL, runtoken = NULL "
                           "WHERE jobid = ? AND runtoken = ?"),
            {AIdentifier.toString(), ARunner});
}

// The claims are read first, then each dead one is reset by its token with state = 1 still
// required. That way a claim finished in the meantime is not touched, and rerun is kept. Answers
// the sum of affected rows.
int TServerJobQueue::ReleaseDeadClaims() {
  QList<QVariantList> rows;
  FDb.Connection().Select(QStringLiteral("SELECT runtoken, runhost, runpid FROM nwm_serverjobs WHERE state = 1"), {},
                          [&rows](const TDbRow& ARow) { rows.append({ARow.value(0), ARow.value(1), ARow.value(2)}); });
  int released = 0;
  for (const QVariantList& row : rows)
    if (!ProcessRuns(row[1].toString(), row[2].toLongLong()))
      released += FDb.Connection()
                      .Exec(QStringLiteral("UPDATE nwm_serverjobs SET state = 0, runhost = NULL, runpid = NULL, runtoken = NULL "
                                           "WHERE state = 1 AND runtoken = ?"),
                            {row[0]})
                      .RowsAffected;
  return released;
}

// Rows from DELETE ... RETURNING are sorted by id, so ids 7 and 3 come out as 3 then 7, the same
// order Waiting uses.
QList<TGUID> TServerJobQueue::TakeWaiting() {
  const TDbResult r = FDb.Connection().Exec(QStringLiteral("DELETE FROM nwm_serverjobs WHERE state = 0 RETURNING id, jobid"));
  QList<QPair<qint64, TGUID>> rows;
  for (const QVariantList& row : r.Rows) rows.append({row.value(0).toLongLong(), TGUID::fromString(row.value(1).toString())});
  std::sort(rows.begin(), rows.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  QList<TGUID> ids;
  for (const auto& row : rows) ids.append(row.second);
  return ids;
}
