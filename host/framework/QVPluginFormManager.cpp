#include "host/framework/QVPluginFormManager.h"

#include "host/framework/HostRegistries.h"
#include "host/rtl/Exceptions.h"

TQVPluginFormManager::TQVPluginFormManager(TPluginBaseDataModule* AOwner, const TGUID& AModule, const TLangText& AModuleTitle)
    : FOwner(AOwner), FModule(AModule), FModuleTitle(AModuleTitle) {}

void TQVPluginFormManager::Add(TFormManagerEntry AEntry) {
  AEntry.Owner = FOwner;
  AEntry.Module = FModule;
  AEntry.ModuleTitle = FModuleTitle;
  const QString name = AEntry.FormClass;
  FForms.append(name);
  HostRegistries().FormManagerEntries.Add(name, std::move(AEntry));
}

void TQVPluginFormManager::SetTitle(int AIndex, const QString& ATitle) {
  if (AIndex < 0 || AIndex >= FForms.size())
    throw Exception(QStringLiteral("The form manager has no form %1").arg(AIndex));
  HostRegistries().FormManagerEntries.Update(FForms[AIndex], [&](TFormManagerEntry& AEntry) {
    AEntry.Title = {ATitle, ATitle, ATitle, ATitle};
  }, [this](const TFormManagerEntry& AEntry) { return AEntry.Owner == FOwner; });
}
