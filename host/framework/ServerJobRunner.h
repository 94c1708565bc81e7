#pragma once
// Runs the server jobs of the queue table (host/framework/ServerBackgroundJobs.h) in this process:
// RunQueue once on the calling thread (nwmhost run-jobs), or Start/Stop, which watches the queue and runs
// each request as it comes on the process's job group of its declaration, aborting the jobs still
// running at Stop. Stop (or the destructor) must come before the host unloads its modules.
#include "host/framework/FrameworkExport.h"
#include "host/rtl/Guid.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class TDatabase;
class TCustomServerBackgroundJob;

enum TServerJobState { sjsDone, sjsFailed, sjsAborted };

struct TServerJobOutcome {
  TGUID Identifier;
  QString Caption;
  TServerJobState State = sjsDone;
  QStringList Messages;  // warnings of the run, then the error that ended it
};

class NWM_FRAMEWORK_EXPORT TServerJobRunner {
public:
  explicit TServerJobRunner(TDatabase& ADatabase);
  ~TServerJobRunner();
  TServerJobRunner(const TServerJobRunner&) = delete;
  TServerJobRunner& operator=(const TServerJobRunner&) = delete;

  // Runs every job waiting now that this process declares, one after the other, and again those asked
  // for while they ran; answers the outcomes in order. Jobs another runner holds are left to it, and
  // identifiers no loaded module declares stay waiting.
  QList<TServerJobOutcome> RunQueue();

  // Watches the queue every APollMSecs and runs each waiting job on its group's threads.
  void Start(int APollMSecs = 250);
  // Stops watching, aborts the running jobs and waits for them (their requests wait again).
  void Stop();
  bool Started() const { return FThread.joinable(); }

  // Called on the job's thread after each run.
  std::function<void(const TServerJobOutcome&)> OnJobEnded;

private:
  TServerJobOutcome RunClaimed(const TGUID& AIdentifier, const QString& ARunner);
  bool Declared(const TGUID& AIdentifier, QString* AGroup = nullptr) const;
  QString NewRunnerToken();
  void Watch(int APollMSecs);

  TDatabase& FDb;
  std::thread FThread;
  QMutex FLock;
  QWaitCondition FWake;
  bool FStop = false;
  QHash<QString, TCustomServerBackgroundJob*> FActive;  // by identifier; null while it is being made
  QWaitCondition FIdle;
  std::atomic<quint64> FRuns{0};
};
