/*
 * Job groups are shared pointers in a hash under a mutex, made when first looked up by name. A
 * scheduled job is wrapped in a shared pointer whose deleter fires its free event, and it waits on
 * the connection's transaction-end call-back. On commit it goes to its group, whose thread calls
 * Run, which does the work and then fires the finished or cancel event.
 */
#include "host/framework/BackgroundJobs.h"

#include "host/framework/HostRegistries.h"

#include "host/data/AccessScope.h"
#include "host/data/BackgroundJobGroup.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/rtl/Exceptions.h"

#include <QDebug>

TProcessJobGroups::TProcessJobGroups() = default;

TProcessJobGroups::~TProcessJobGroups() { WaitForAll(); }

// operator[] inserts a null pointer for a new name, which is then filled; the shared pointer keeps
// the group's address fixed when the hash grows, so the returned reference stays valid.
TBackgroundJobGroup& TProcessJobGroups::Group(const QString& AName) {
  QMutexLocker lock(&FLock);
  auto& group = FGroups[AName];
  if (!group) group = std::make_shared<TBackgroundJobGroup>();
  return *group;
}

void TProcessJobGroups::WaitForAll() {
  // A job may hand another to a group meanwhile: wait until a round finds every group idle.
  for (;;) {
    // The groups are copied under the lock and waited on outside it, so a job calling Group
    // meanwhile cannot deadlock on FLock.
    QList<std::shared_ptr<TBackgroundJobGroup>> groups;
    {
      QMutexLocker lock(&FLock);
      groups = FGroups.values();
    }
    bool idle = true;
    for (const auto& group : groups)
      if (!group->WaitForDone(0)) {
        idle = false;
        group->WaitForDone();
      }
    if (idle) return;
  }
}

TProcessJobGroups* TProcessJobGroups::Current() {
  THostRegistries* registries = THostRegistries::Current();
  return registries ? &registries->JobGroups() : nullptr;
}

TBackgroundJob::TBackgroundJob(TNotifyEvent AFinishedEvent, TNotifyEvent ACancelEvent, bool ASyncEvents, TNotifyEvent AOnFreeJobEvent)
    : FFinished(std::move(AFinishedEvent)), FCancel(std::move(ACancelEvent)), FOnFree(std::move(AOnFreeJobEvent)), FSyncEvents(ASyncEvents) {}

TBackgroundJob::~TBackgroundJob() = default;

void TBackgroundJob::Fire(const TNotifyEvent& AEvent) {
  if (!AEvent) return;
  try {
    AEvent(this);
  } catch (const Exception& e) {
    qWarning().noquote() << "Background job" << Caption << "- an event failed:" << e.Message();
  }
}

void TBackgroundJob::Run() {
  FError.clear();
  try {
    // The scope ends with the try block, so the events fire outside the system access scope.
    TSystemAccessScope all;
    InternalExcute();
  } catch (const Exception& e) {
    FError = e.Message();
  } catch (const std::exception& e) {
    FError = QString::fromLocal8Bit(e.what());
  }
  if (FError.isEmpty()) {
    Fire(FFinished);
  } else {
    qWarning().noquote() << "Background job" << Caption << "failed:" << FError;
    Fire(FCancel);
  }
}

void TBackgroundJob::Schedule(std::unique_ptr<TBackgroundJob> AJob, int AJobGroup, bool AStart, TDatabase& ADatabase) {
  if (!AJob) throw Exception(QStringLiteral("Background jobs: no job to schedule"));
  if (!AStart) throw Exception(QStringLiteral("Background jobs: %1 is scheduled without its start; the host keeps no stopped jobs").arg(AJob->Caption));
  TProcessJobGroups* groups = TProcessJobGroups::Current();
  if (!groups) throw Exception(QStringLiteral("Background jobs: the host runs no job groups"));
  // The deleter runs on whichever thread drops the last reference: the group's thread after the
  // run, or the transaction call-back on a rollback.
  std::shared_ptr<TBackgroundJob> job(AJob.release(), [](TBackgroundJob* AJob) {
    AJob->Fire(AJob->FOnFree);
    delete AJob;
  });
  TBackgroundJobGroup& group = groups->Group(AJobGroup);
  // Inside a transaction the job waits for its end; outside one it starts at once.
  ADatabase.Connection().OnTransactionEnd([job, &group](bool ACommitted) mutable {
    // After the hand-over the call-back's own copy is dropped, so on a rollback this reset frees
    // the job.
    if (ACommitted) group.Schedule([job] { job->Run(); });
    job.reset();
  });
}

TSQLBackgroundJob::TSQLBackgroundJob(TDatabase& ADatabase, TNotifyEvent AFinishedEvent, TNotifyEvent ACancelEvent, bool ASyncEvents,
                                     TNotifyEvent AOnFreeJobEvent)
    : TBackgroundJob(std::move(AFinishedEvent), std::move(ACancelEvent), ASyncEvents, std::move(AOnFreeJobEvent)),
      FSQL(ADatabase, QString(), csaInsert) {}

void TSQLBackgroundJob::InternalExcute() {
  // A failing statement throws into Run's try block, which records the message and fires the
  // cancel event.
  TBackgroundJob::InternalExcute();
  FSQL.Execute();
}
