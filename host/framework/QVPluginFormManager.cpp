#include "host/framework/QVPluginFormManager.h"

#include "host/framework/HostRegistries.h"

TQVPluginFormManager::TQVPluginFormManager(TPluginBaseDataModule* AOwner, const TGUID& AModule, const TLangText& AModuleTitle)
    : FOwner(AOwner), FModule(AModule), FModuleTitle(AModuleTitle) {}

void TQVPluginFormManager::Add(TFormManagerEntry AEntry) {
  AEntry.Owner = FOwner;
  AEntry.Module = FModule;
  AEntry.ModuleTitle = FModuleTitle;
  const QString name = AEntry.FormClass;
  HostRegistries().FormManagerEntries.Add(name, std::move(AEntry));
}
