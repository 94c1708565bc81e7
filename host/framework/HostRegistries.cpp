#include "host/framework/HostRegistries.h"

#include "host/rtl/Exceptions.h"

namespace {
THostRegistries* current = nullptr;

template <class T>
void RemoveOwned(TNamedRegistry<T>& ARegistry, TDeclarationOwner AOwner) {
  ARegistry.RemoveWhere([AOwner](const T& AEntry) { return AEntry.Owner == AOwner; });
}
}  // namespace

THostRegistries::THostRegistries()
    : FScriptModules(std::make_unique<TfsRTTIModuleList>(QStringLiteral("script module list"), false)) {
  if (current) throw Exception(QStringLiteral("The host's registries exist already"));
  current = this;
}

THostRegistries::~THostRegistries() { current = nullptr; }

THostRegistries* THostRegistries::Current() { return current; }

void THostRegistries::RemoveOwner(TDeclarationOwner AOwner) {
  Interfaces.RemoveOwner(AOwner);
  RemoveOwned(FormManagerEntries, AOwner);
  RemoveOwned(GlobalMenuEntries, AOwner);
  RemoveOwned(BackgroundJobs, AOwner);
  RemoveOwned(AccessFilters, AOwner);
  RemoveOwned(DocumentTargets, AOwner);
  RemoveOwned(LookupHandlers, AOwner);
  RemoveOwned(GlobalFunctions, AOwner);
  RemoveOwned(Macros, AOwner);
  RemoveOwned(ProvisionTables, AOwner);
  RemoveOwned(FieldCategories, AOwner);
  RemoveOwned(WorkflowClasses, AOwner);
  RemoveOwned(NumberCircles, AOwner);
}

THostRegistries& HostRegistries() {
  if (!current) throw Exception(QStringLiteral("No host registries: the module is used outside a running host"));
  return *current;
}
