#include "host/framework/ServerBackgroundJobs.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/PluginBaseDataModule.h"
#include "host/framework/MainInterface.h"

#include "host/rtl/Exceptions.h"

TCVBServerBackgroundJobClient::TCVBServerBackgroundJobClient(TPluginBaseDataModule* AOwner, QList<TServerBackgroundJobItem> AItems)
    : FOwner(AOwner), FItems(std::move(AItems)) {}

TServerBackgroundJobItem& TCVBServerBackgroundJobClient::Item(int AIndex) {
  if (AIndex < 0 || AIndex >= FItems.size())
    throw Exception(QStringLiteral("Server background jobs: no item %1 (of %2)").arg(AIndex).arg(FItems.size()));
  return FItems[AIndex];
}

void TCVBServerBackgroundJobClient::Declare() {
  for (int i = 0; i < FItems.size(); ++i)
    HostRegistries().BackgroundJobs.Add(FItems[i].Identifier.toString(), {FOwner, FOwner->Plugin()->ModuleGUID(), i, FItems[i].JobClass});
}

bool TCVBSystemCorePlugin::Available(bool AShowMessage) {
  const bool available = THostRegistries::Current() != nullptr;
  if (!available && AShowMessage)
    if (IMainInterface* main = HostMainInterface())
      main->Messages()->ShowMessage(mtWarning, QStringLiteral("The system core runs no background jobs in this host."));
  return available;
}

void TCVBSystemCorePlugin::RunServerBackgroundJob(const TGUID& AIdentifier) {
  auto& jobs = HostRegistries().BackgroundJobs;
  if (!jobs.Contains(AIdentifier.toString()))
    throw Exception(QStringLiteral("Server background jobs: no job %1 is declared").arg(AIdentifier.toString()));
  HostRegistries().QueuedJobs.append(AIdentifier);
}

QList<TGUID> TCVBSystemCorePlugin::QueuedJobs() {
  THostRegistries* registries = THostRegistries::Current();
  return registries ? registries->QueuedJobs : QList<TGUID>{};
}

QList<TGUID> TCVBSystemCorePlugin::TakeQueuedJobs() {
  THostRegistries* registries = THostRegistries::Current();
  return registries ? std::exchange(registries->QueuedJobs, {}) : QList<TGUID>{};
}
