#pragma once
// Server background jobs: data modules declare jobs (TCVBServerBackgroundJobClient) and ask the system
// core (TCVBSystemCorePlugin) to run one; the host queues the request and its server runs it.
#include "host/framework/FrameworkExport.h"
#include "host/framework/HostDeclarations.h"

#include <QList>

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
  // Whether the system core runs jobs in this host; with AShowMessage a refusal is shown to the user.
  static bool Available(bool AShowMessage);
  // Queues the job of that identifier.
  static void RunServerBackgroundJob(const TGUID& AIdentifier);
  // The identifiers queued and not yet taken by the server, oldest first.
  static QList<TGUID> QueuedJobs();
  static QList<TGUID> TakeQueuedJobs();
};
