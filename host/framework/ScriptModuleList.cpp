#include "host/framework/ScriptModuleList.h"

#include "host/framework/HostRegistries.h"

TfsRTTIModuleList* fsRTTIModules() {
  THostRegistries* registries = THostRegistries::Current();
  return registries ? registries->ScriptModules() : nullptr;
}

void AddScriptModule(const TfsRTTIModuleClass& AClass) {
  TfsRTTIModuleList* list = fsRTTIModules();
  if (!list) throw Exception(QStringLiteral("Script module %1: the host has no script module list").arg(AClass.ClassName));
  list->Add(QString::fromLatin1(AClass.ClassName), &AClass);
}

void RemoveScriptModule(const TfsRTTIModuleClass& AClass) {
  if (TfsRTTIModuleList* list = fsRTTIModules())
    list->Remove(QString::fromLatin1(AClass.ClassName), [&AClass](const TfsRTTIModuleClass* AEntry) { return AEntry == &AClass; });
}
