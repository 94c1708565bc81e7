/*
 * Keeps the host's list of declared global functions in step with the script engine: each Add
 * registers the function with TScriptGlobalFunctions and stores the engine's id, and each removal
 * unregisters it by that id.
 */
#include "host/framework/GlobalFunctionRegistry.h"

TGlobalFunctionRegistry::~TGlobalFunctionRegistry() {
  RemoveWhere([](const TGlobalFunctionDeclaration&) { return true; });
}

void TGlobalFunctionRegistry::Add(const TGlobalFunctionDeclaration& ADeclaration) {
  // A duplicate raises before the engine is touched, so the engine never holds a function the
  // registry refused.
  if (FEntries.Contains(ADeclaration.Name))
    throw Exception(QStringLiteral("Duplicate name \"%1\" in the %2").arg(ADeclaration.Name, FEntries.What()));
  const auto call = ADeclaration.Call;
  const TScriptGlobalFunctionId id = TScriptGlobalFunctions::Register(
      ADeclaration.Name, ADeclaration.Arguments,
      [call](const QString&, const QVariantList& AArgs) { return call ? call(AArgs) : QVariant(); });
  FEntries.Add(ADeclaration.Name, {ADeclaration, id});
}

bool TGlobalFunctionRegistry::Remove(const QString& AName) {
  TScriptGlobalFunctionId id = 0;
  FEntries.Remove(AName, [&id](const TEntry& AEntry) {
    id = AEntry.Id;
    return true;
  });
  // Waits for calls in progress, so the handler never runs after its owner went.
  if (id) TScriptGlobalFunctions::Unregister(id);
  return id != 0;
}

int TGlobalFunctionRegistry::RemoveWhere(const std::function<bool(const TGlobalFunctionDeclaration&)>& AMatch) {
  QList<TScriptGlobalFunctionId> ids;
  const int removed = FEntries.RemoveWhere([&](const TEntry& AEntry) {
    if (!AMatch(AEntry.Declaration)) return false;
    ids.append(AEntry.Id);
    return true;
  });
  // Unregistering only after the registry's removal keeps the wait for running calls out of the
  // match callback.
  for (TScriptGlobalFunctionId id : ids) TScriptGlobalFunctions::Unregister(id);
  return removed;
}

const TGlobalFunctionDeclaration* TGlobalFunctionRegistry::Find(const QString& AName) const {
  const TEntry* entry = FEntries.Find(AName);
  return entry ? &entry->Declaration : nullptr;
}
