/*
 * Gives a data module its route to host services: main interface, global settings, database
 * catalogue, user rights and interface registry, each reached through process-wide accessors.
 * Declared rights go to the plug-in and to TUserRights with captions in four languages. Interfaces
 * the module offers are registered with the module as owner and are removed by its destructor.
 */
#include "host/framework/PluginBaseDataModule.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/MainInterface.h"
#include "host/framework/CVBLang.h"
#include "host/framework/UserAccess.h"
#include "host/framework/UserRights.h"

#include "host/data/Database.h"

TPluginBaseDataModule::TPluginBaseDataModule(TClientPluginBase* AOwner) : FPlugin(AOwner) {}

TPluginBaseDataModule::~TPluginBaseDataModule() {
  // Removing this module's registrations keeps Find from reaching a provider that is being
  // destroyed; this step is skipped when no registries are current.
  if (THostRegistries* registries = THostRegistries::Current()) registries->RemoveOwner(this);
}

IMainInterface* TPluginBaseDataModule::MainInterface() const { return HostMainInterface(); }

TSettingsStore* TPluginBaseDataModule::GetGlobalSettings() const { return &HostGlobalSettingsRef(); }

const TCatalogue& TPluginBaseDataModule::GetDBFieldSchema() const { return HostDatabaseRef().Catalogue(); }

bool TPluginBaseDataModule::UserHasRight(const TGUID& AModule, int ARightID, int AAccess) const {
  TUserAccess* access = TUserAccess::Current();
  // With nobody logged in there is no current TUserAccess, and every right is refused.
  return access && access->HasRight(AModule, ARightID, AAccess);
}

bool TPluginBaseDataModule::HasRight(int ARightID, int AAccess) const {
  return UserHasRight(FPlugin->ModuleGUID(), ARightID, AAccess);
}

void TPluginBaseDataModule::DeclareRights(const QList<TPluginRight>& ARights) {
  FPlugin->AddRights(ARights);
  const TCVBLang* texts = Texts();
  for (const TPluginRight& right : ARights) {
    // A caption is the right's key looked up in the module's table, with that table's English and
    // key fallbacks; without texts, or for an unknown key, it is the key itself.
    const auto caption = [&](const char* ALanguage) {
      const QString language = QLatin1String(ALanguage);
      return texts && texts->Table().Contains(right.Key) ? texts->Table().Text(right.Key, language) : right.Key;
    };
    TUserRights::Declare(this, FPlugin->ModuleGUID(), right.ID, {caption("de"), caption("en"), caption("fr"), caption("it")},
                         FPlugin->ModuleTitle());
  }
}

void TPluginBaseDataModule::SetSelfIsExtFunc(const TGUID& AIID, IInterface* ASelf) {
  // Raises when another provider already holds AIID, so one interface cannot have two providers.
  HostRegistries().Interfaces.Register(AIID, ASelf, this);
}

bool TPluginBaseDataModule::GetExtFuncInterface(const TGUID& AIID, void** AObj) const {
  THostRegistries* registries = THostRegistries::Current();
  // Without registries this answers as Find does for an unregistered GUID: false, with *AObj
  // cleared.
  if (!registries) {
    *AObj = nullptr;
    return false;
  }
  return registries->Interfaces.Find(AIID, AObj);
}

THostRegistries& TPluginBaseDataModule::Registries() const { return HostRegistries(); }
