#pragma once
// Background jobs of the process: job groups by number or name (each a thread pool of its own), and
// jobs a module builds on the main thread and hands to a group. A job scheduled while the calling
// thread's connection is inside a transaction waits for it: it is handed to its group when the
// transaction commits and dropped when it rolls back, so it never sees (or waits on) an edit that is
// not saved. The host waits for every group before it destroys a module's data modules and closes
// its library.
#include "host/framework/FrameworkExport.h"

#include "host/data/ClientSQL.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class TBackgroundJobGroup;
class TDatabase;
class IMainInterface;

using TNotifyEvent = std::function<void(void* Sender)>;

class NWM_FRAMEWORK_EXPORT TProcessJobGroups {
public:
  TProcessJobGroups();
  ~TProcessJobGroups();
  TProcessJobGroups(const TProcessJobGroups&) = delete;
  TProcessJobGroups& operator=(const TProcessJobGroups&) = delete;

  // The group of that name ("" is the default group; a number is named by its digits), made on first use.
  TBackgroundJobGroup& Group(const QString& AName);
  TBackgroundJobGroup& Group(int ANumber) { return Group(QString::number(ANumber)); }
  // Waits until every group has run everything handed to it.
  void WaitForAll();

  // The groups of the running host (those of its registries); nullptr without one.
  static TProcessJobGroups* Current();

private:
  QMutex FLock;
  QHash<QString, std::shared_ptr<TBackgroundJobGroup>> FGroups;
};

// A job the host runs off the main thread. Events: AFinishedEvent after a run that ended normally,
// ACancelEvent after one that failed (the job's Error() says why), AOnFreeJobEvent just before the host
// frees it, all on the job's thread. ASyncEvents is kept for the callers that ask for it: events that
// touch the main thread's objects post their work there themselves.
class NWM_FRAMEWORK_EXPORT TBackgroundJob {
public:
  TBackgroundJob(TNotifyEvent AFinishedEvent, TNotifyEvent ACancelEvent, bool ASyncEvents, TNotifyEvent AOnFreeJobEvent);
  virtual ~TBackgroundJob();
  TBackgroundJob(const TBackgroundJob&) = delete;
  TBackgroundJob& operator=(const TBackgroundJob&) = delete;

  QString Caption;
  void SetMainInterface(IMainInterface* AMain) { FMain = AMain; }
  IMainInterface* MainInterface() const { return FMain; }

  // Hands the job to the process's group AJobGroup; the host owns it from then on (frees it after the
  // run, or when the transaction it waits for rolls back). AStart must be set: the host keeps no job
  // that is not to start.
  static void Schedule(std::unique_ptr<TBackgroundJob> AJob, int AJobGroup, bool AStart, TDatabase& ADatabase);
  // Runs the job on the calling thread (what the group's thread does).
  void Run();
  const QString& Error() const { return FError; }

protected:
  // The job's work; runs off the main thread in the system access scope.
  virtual void InternalExcute() {}

private:
  void Fire(const TNotifyEvent& AEvent);

  TNotifyEvent FFinished, FCancel, FOnFree;
  bool FSyncEvents;
  IMainInterface* FMain = nullptr;
  QString FError;
};

// A background job with one statement of the host (action insert by default), executed once by the
// inherited InternalExcute.
class NWM_FRAMEWORK_EXPORT TSQLBackgroundJob : public TBackgroundJob {
public:
  TSQLBackgroundJob(TDatabase& ADatabase, TNotifyEvent AFinishedEvent, TNotifyEvent ACancelEvent, bool ASyncEvents,
                    TNotifyEvent AOnFreeJobEvent);
  TClientSQL& SQL() { return FSQL; }

protected:
  void InternalExcute() override;

private:
  TClientSQL FSQL;
};
