/*
 * Keeps the process's single registry set in a file-static pointer. The constructor refuses a
 * second set, and the destructor ends job groups, drops script modules and then clears the
 * pointer. RemoveOwner withdraws one owner's entries from each owner-tagged registry.
 */
#include "host/framework/HostRegistries.h"
#include "host/framework/PluginBasePanelComponent.h"
#include "host/framework/QVFormDesigner.h"

#include "host/rtl/Exceptions.h"

namespace {
THostRegistries* current = nullptr;

template <class TRegistry>
void RemoveOwned(TRegistry& ARegistry, TDeclarationOwner AOwner) {
  // Works for any registry whose entries carry an Owner comparable with TDeclarationOwner.
  ARegistry.RemoveWhere([AOwner](const auto& AEntry) { return AEntry.Owner == AOwner; });
}
}  // namespace

THostRegistries::THostRegistries()
    : FScriptModules(std::make_unique<TScriptModuleRegistry>(QStringLiteral("script module list"), false)),
      FJobGroups(std::make_unique<TProcessJobGroups>()) {
  // The check runs after the members are built, so a refused second set destroys them again
  // without touching the current one.
  if (current) throw Exception(QStringLiteral("The host's registries exist already"));
  current = this;
}

THostRegistries::~THostRegistries() {
  FJobGroups.reset();  // jobs still running end first
  DropScriptModules();  // no engine may keep a factory of a library the host no longer knows
  current = nullptr;
}

void THostRegistries::DropScriptModules() {
  // After a first call the registry is gone, so later calls, including the destructor's, do
  // nothing.
  if (!FScriptModules) return;
  const QList<TScriptModuleRegistration> modules = FScriptModules->Items();
  // Withdraws each module's Id from the engine's list, starting from the last registered.
  for (qsizetype i = modules.size() - 1; i >= 0; --i) fsRTTIModules().Remove(modules[i].Id);
  FScriptModules.reset();
}

// Null before any set is built and after it is destroyed; HostRegistries() is the variant that
// raises instead.
THostRegistries* THostRegistries::Current() { return current; }

void THostRegistries::RemoveOwner(TDeclarationOwner AOwner) {
  Interfaces.RemoveOwner(AOwner);
  TPluginComponentClasses::RemoveOwner(AOwner);
  TDesignedFormDefinitions::RemoveOwner(AOwner);
  RemoveOwned(FormManagerEntries, AOwner);
  RemoveOwned(Rights, AOwner);
  RemoveOwned(GlobalMenuEntries, AOwner);
  RemoveOwned(BackgroundJobs, AOwner);
  RemoveOwned(ServerJobClasses, AOwner);
  RemoveOwned(AccessFilters, AOwner);
  RemoveOwned(DocumentTargets, AOwner);
  RemoveOwned(LookupHandlers, AOwner);
  RemoveOwned(GlobalFunctions, AOwner);
  RemoveOwned(Macros, AOwner);
  RemoveOwned(ProvisionTables, AOwner);
  RemoveOwned(FieldCategories, AOwner);
  RemoveOwned(WorkflowClasses, AOwner);
  RemoveOwned(NumberCircles, AOwner);
  RemoveOwned(SoftwareUpdates, AOwner);
  RemoveOwned(FieldSettings, AOwner);
  RemoveOwned(UserFieldTypes, AOwner);
}

THostRegistries& HostRegistries() {
  if (!current) throw Exception(QStringLiteral("No host registries: the module is used outside a running host"));
  return *current;
}
