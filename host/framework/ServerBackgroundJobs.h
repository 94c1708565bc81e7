#pragma once
// Server background jobs: data modules declare jobs (TCVBServerBackgroundJobClient) and ask the system
// core (TCVBSystemCorePlugin) to run one; the request is a row of the queue table "nwm_serverjobs",
// which any process's runner (TServerJobRunner, host/framework/ServerJobRunner.h) claims and runs.
// See docs/jobs.md.
#include "host/framework/FrameworkExport.h"
#include "host/framework/HostDeclarations.h"

#include <QList>
#include <QStringList>

#include <atomic>

class TDatabase;
class TPluginBaseDataModule;

struct TServerBackgroundJobItem {
  TLangText Caption;
  TGUID Identifier;
  QString JobGroup;   // empty: the default group
  QString JobClass;   // bound by the owner when it is created
};

class NWM_FRAMEWORK_EXPORT TCVBServerBackgroundJobClient {
public:
  TCVBServerBackgroundJobClient(TPluginBaseDataModule* AOwner, QList<TServerBackgroundJobItem> AItems);
  TServerBackgroundJobItem& Item(int AIndex);
  int Count() const { return int(FItems.size()); }
  // Declares the items with the host (after their job classes are bound).
  void Declare();

private:
  TPluginBaseDataModule* FOwner;
  QList<TServerBackgroundJobItem> FItems;
};

class NWM_FRAMEWORK_EXPORT TCVBSystemCorePlugin {
public:
  // Whether the system core runs jobs in this host (registries, and a database with the queue table);
  // with AShowMessage a refusal is shown to the user.
  static bool Available(bool AShowMessage);
  // Queues the job of that identifier in the host's database: a job already waiting absorbs the
  // request, a job running runs once more after it ends. Inside a transaction the request is part of it.
  static void RunServerBackgroundJob(const TGUID& AIdentifier);
  // The identifiers waiting and not yet claimed by a runner, oldest first.
  static QList<TGUID> QueuedJobs();
  // As QueuedJobs, and removes them from the queue.
  static QList<TGUID> TakeQueuedJobs();
};

// The base of server job classes. A job is made by its class's registered maker for one run, runs on
// a runner's thread in the system access scope (every row; rights stay the runner's user's) and is freed
// after it.
class NWM_FRAMEWORK_EXPORT TCustomServerBackgroundJob {
public:
  explicit TCustomServerBackgroundJob(TPluginBaseDataModule* AOwner);
  virtual ~TCustomServerBackgroundJob();
  TCustomServerBackgroundJob(const TCustomServerBackgroundJob&) = delete;
  TCustomServerBackgroundJob& operator=(const TCustomServerBackgroundJob&) = delete;

  TPluginBaseDataModule* Owner() const { return FOwner; }
  // Runs InternalExcute in the system scope; raises what it raised (EAbort after an abort).
  void Execute();
  // Asks the job to stop; its work sees it at its next abort check.
  void Abort() { FAbort = true; }
  // The abort test to bind to long work: true once the job is asked to stop.
  bool DoOnCheckAbortCondition() const { return FAbort; }
  // Raises EAbort when the job is asked to stop.
  void CheckAborted() const;

  // Warnings of the run (a claim left as it was, ...); a job that warns of a fault and goes on calls
  // SetFailed, so its run ends failed after it has done the rest.
  void AddWarning(const QString& AText);
  const QStringList& Warnings() const { return FWarnings; }
  void SetFailed() { FFailed = true; }
  bool Failed() const { return FFailed; }

protected:
  // The job's work; overrides call the inherited one first.
  virtual void InternalExcute() {}

private:
  TPluginBaseDataModule* FOwner;
  std::atomic<bool> FAbort{false};
  QStringList FWarnings;
  bool FFailed = false;
};

// Registers a job class by name for AOwner (withdrawn with the owner's declarations).
NWM_FRAMEWORK_EXPORT void RegisterServerJobClass(TDeclarationOwner AOwner, const QString& AClassName,
                                                 std::function<TCustomServerBackgroundJob*()> ACreate);

// The queue table, statement by statement (each one statement, so two processes never both claim).
class NWM_FRAMEWORK_EXPORT TServerJobQueue {
public:
  explicit TServerJobQueue(TDatabase& ADatabase) : FDb(ADatabase) {}
  void Request(const TGUID& AIdentifier);
  QList<TGUID> Waiting();
  // Claims a waiting job for ARunner; false when it is not waiting (gone, or another runner has it).
  bool Claim(const TGUID& AIdentifier, const QString& ARunner);
  // Ends ARunner's claim: the row goes, or waits again when a request came meanwhile or AAgain.
  void Finish(const TGUID& AIdentifier, const QString& ARunner, bool AAgain);
  // Claims of runners that no longer run on this machine wait again; answers how many.
  int ReleaseDeadClaims();
  // Removes the waiting rows (not the running ones); answers their identifiers.
  QList<TGUID> TakeWaiting();

private:
  TDatabase& FDb;
};
