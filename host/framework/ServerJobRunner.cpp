/*
 * Claims queue rows and runs each one through RunClaimed. RunClaimed makes the job from its
 * declaration's class, enters it in FActive so Stop can abort it, executes it and hands the row
 * back to the queue. FActive, FStop and both wait conditions share FLock: Watch marks an
 * identifier active before scheduling it, RunClaimed removes the entry and wakes FIdle, and Stop
 * waits on FIdle until FActive is empty.
 */
#include "host/framework/ServerJobRunner.h"

#include "host/framework/BackgroundJobs.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/ServerBackgroundJobs.h"

#include "host/data/BackgroundJobGroup.h"
#include "host/data/Database.h"
#include "host/rtl/Exceptions.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSysInfo>

TServerJobRunner::TServerJobRunner(TDatabase& ADatabase) : FDb(ADatabase) {}

TServerJobRunner::~TServerJobRunner() { Stop(); }

// Host, pid, runner address in hex and a run counter, e.g. "srv1:4711:7f3a10:5". The counter gives
// each claim its own token, so Finish for an old claim cannot match a newer one.
QString TServerJobRunner::NewRunnerToken() {
  return QStringLiteral("%1:%2:%3:%4")
      .arg(QSysInfo::machineHostName())
      .arg(QCoreApplication::applicationPid())
      .arg(quintptr(this), 0, 16)
      .arg(++FRuns);
}

bool TServerJobRunner::Declared(const TGUID& AIdentifier, QString* AGroup) const {
  THostRegistries* registries = THostRegistries::Current();
  if (!registries) return false;
  const TBackgroundJobDeclaration* declaration = registries->BackgroundJobs.Find(AIdentifier.toString());
  if (!declaration) return false;
  if (AGroup) *AGroup = declaration->JobGroup;
  return true;
}

TServerJobOutcome TServerJobRunner::RunClaimed(const TGUID& AIdentifier, const QString& ARunner) {
  TServerJobOutcome outcome;
  outcome.Identifier = AIdentifier;
  bool again = false;
  std::unique_ptr<TCustomServerBackgroundJob> job;
  try {
    THostRegistries& registries = HostRegistries();
    const TBackgroundJobDeclaration* declaration = registries.BackgroundJobs.Find(AIdentifier.toString());
    if (!declaration) throw Exception(QStringLiteral("no job %1 is declared").arg(AIdentifier.toString()));
    outcome.Caption = declaration->Caption;
    const TServerJobClassDeclaration* jobClass = registries.ServerJobClasses.Find(declaration->JobClass);
    if (!jobClass || !jobClass->Create)
      throw Exception(QStringLiteral("the job class \"%1\" is not registered").arg(declaration->JobClass));
    job.reset(jobClass->Create());
    {
      QMutexLocker lock(&FLock);
      FActive[AIdentifier.toString()] = job.get();
      // If Stop came while the job was being made, the job is aborted before it starts, and
      // Execute raises EAbort at its first check.
      if (FStop) job->Abort();
    }
    job->Execute();
    outcome.Messages = job->Warnings();
    outcome.State = job->Failed() ? sjsFailed : sjsDone;
  } catch (const EAbort& e) {
    if (job) outcome.Messages = job->Warnings();
    outcome.Messages.append(e.Message());
    // Counts as aborted, and is requeued, only when the job's own flag is set. Any other EAbort,
    // including one before the job exists, is a failure.
    outcome.State = job && job->DoOnCheckAbortCondition() ? sjsAborted : sjsFailed;
    again = outcome.State == sjsAborted;  // an aborted run is not lost: it waits for the next runner
  } catch (const Exception& e) {
    if (job) outcome.Messages = job->Warnings();
    outcome.Messages.append(e.Message());
    outcome.State = sjsFailed;
  } catch (const std::exception& e) {
    if (job) outcome.Messages = job->Warnings();
    outcome.Messages.append(QString::fromLocal8Bit(e.what()));
    outcome.State = sjsFailed;
  }
  {
    QMutexLocker lock(&FLock);
    FActive[AIdentifier.toString()] = nullptr;  // gone; the run ends with its report
  }
  job.reset();
  try {
    // If updating the queue fails, the outcome is a failure even when the job itself succeeded.
    TServerJobQueue(FDb).Finish(AIdentifier, ARunner, again);
  } catch (const Exception& e) {
    outcome.Messages.append(QStringLiteral("The queue could not be updated: ") + e.Message());
    outcome.State = sjsFailed;
  }
  if (OnJobEnded) OnJobEnded(outcome);
  QMutexLocker lock(&FLock);
  // The entry is removed only after OnJobEnded, so Stop also waits for the callback to finish.
  FActive.remove(AIdentifier.toString());
  FIdle.wakeAll();
  return outcome;
}

QList<TServerJobOutcome> TServerJobRunner::RunQueue() {
  QList<TServerJobOutcome> outcomes;
  TServerJobQueue queue(FDb);
  queue.ReleaseDeadClaims();
  // Passes repeat until one runs nothing: a job asked for again while it ran is waiting after
  // Finish and is taken by the next pass.
  for (bool ran = true; ran;) {
    ran = false;
    for (const TGUID& id : queue.Waiting()) {
      if (!Declared(id)) continue;
      const QString runner = NewRunnerToken();
      if (!queue.Claim(id, runner)) continue;
      outcomes.append(RunClaimed(id, runner));
      ran = true;
    }
  }
  return outcomes;
}

void TServerJobRunner::Start(int APollMSecs) {
  // A second Start while the watcher runs does nothing.
  if (FThread.joinable()) return;
  if (!TProcessJobGroups::Current()) throw Exception(QStringLiteral("Server jobs: the host runs no job groups"));
  {
    QMutexLocker lock(&FLock);
    FStop = false;
  }
  FThread = std::thread([this, APollMSecs] { Watch(APollMSecs); });
}

void TServerJobRunner::Watch(int APollMSecs) {
  TServerJobQueue queue(FDb);
  for (;;) {
    try {
      queue.ReleaseDeadClaims();
      for (const TGUID& id : queue.Waiting()) {
        QString group;
        if (!Declared(id, &group)) continue;
        {
          QMutexLocker lock(&FLock);
          if (FStop) return;
          // Skips identifiers this runner still has scheduled or running, so a rerun is not
          // claimed before the previous run's entry is gone.
          if (FActive.contains(id.toString())) continue;
        }
        const QString runner = NewRunnerToken();
        if (!queue.Claim(id, runner)) continue;
        {
          QMutexLocker lock(&FLock);
          FActive.insert(id.toString(), nullptr);
        }
        TProcessJobGroups::Current()->Group(group).Schedule([this, id, runner] {
          RunClaimed(id, runner);
        });
      }
    } catch (const Exception& e) {
      qWarning().noquote() << "Server jobs: reading the queue failed:" << e.Message();
    }
    QMutexLocker lock(&FLock);
    if (FStop) return;
    // Sleeps without holding FLock. Stop's wakeAll cuts the poll short, and FStop is checked again
    // afterwards.
    FWake.wait(&FLock, APollMSecs);
    if (FStop) return;
  }
}

void TServerJobRunner::Stop() {
  if (!FThread.joinable()) return;
  {
    QMutexLocker lock(&FLock);
    FStop = true;
    FWake.wakeAll();
  }
  FThread.join();
  QMutexLocker lock(&FLock);
  for (TCustomServerBackgroundJob* job : std::as_const(FActive))
    if (job) job->Abort();
  // Aborts are repeated every 50 ms to reach jobs whose entry was still null, meaning they were
  // being made, at the first pass.
  while (!FActive.isEmpty()) {
    FIdle.wait(&FLock, 50);
    for (TCustomServerBackgroundJob* job : std::as_const(FActive))
      if (job) job->Abort();
  }
}
