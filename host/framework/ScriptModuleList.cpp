/*
 * Connects a library's script module class to both the engine's module list and the host's
 * registry. Adding registers a factory with fsRTTIModules() and records the class with the entry
 * id it got; removing looks that id up by class record and withdraws exactly that entry.
 */
#include "host/framework/ScriptModuleList.h"

#include "host/framework/HostRegistries.h"

namespace {
TScriptModuleRegistry* Registry() {
  THostRegistries* registries = THostRegistries::Current();
  return registries ? registries->ScriptModules() : nullptr;
}
}  // namespace

void AddScriptModule(const TfsRTTIModuleClass& AClass) {
  TScriptModuleRegistry* registry = Registry();
  const QString name = QString::fromLatin1(AClass.ClassName);
  if (!registry) throw Exception(QStringLiteral("Script module %1: the host has no script module list").arg(name));
  const TfsRTTIModuleClass* cls = &AClass;
  // The factory keeps the class record's address, so the record has to stay alive as long as the
  // engine-list entry exists.
  const TfsRTTIModuleId id =
      fsRTTIModules().Add(name, [cls](TfsScript* AScript) { return std::unique_ptr<TfsRTTIModule>(cls->Create(AScript)); });
  registry->Add(name, {cls, id});
}

void RemoveScriptModule(const TfsRTTIModuleClass& AClass) {
  TScriptModuleRegistry* registry = Registry();
  if (!registry) return;
  // id stays 0 when no registry entry has this class record, and then the engine list is left
  // alone.
  TfsRTTIModuleId id = 0;
  registry->Remove(QString::fromLatin1(AClass.ClassName), [&](const TScriptModuleRegistration& AEntry) {
    if (AEntry.Class != &AClass) return false;
    id = AEntry.Id;
    return true;
  });
  // Every engine drops the module's handlers before its library goes.
  if (id) fsRTTIModules().Remove(id);
}
