#pragma once
// The global functions that running data modules declare. Each declaration is also registered with the
// script engine's global functions (TScriptGlobalFunctions), so that every script can call it, and leaves
// them with its declaration: one registry as the host sees it, the engine's as scripts see it.
#include "host/framework/FrameworkExport.h"
#include "host/framework/HostDeclarations.h"
#include "host/framework/NamedRegistry.h"

class NWM_FRAMEWORK_EXPORT TGlobalFunctionRegistry {
public:
  TGlobalFunctionRegistry() = default;
  ~TGlobalFunctionRegistry();  // withdraws what is left from the scripts
  TGlobalFunctionRegistry(const TGlobalFunctionRegistry&) = delete;
  TGlobalFunctionRegistry& operator=(const TGlobalFunctionRegistry&) = delete;

  // Refuses a name it holds.
  void Add(const TGlobalFunctionDeclaration& ADeclaration);
  bool Remove(const QString& AName);
  // Removes every declaration for which AMatch holds, newest first; answers how many went.
  int RemoveWhere(const std::function<bool(const TGlobalFunctionDeclaration&)>& AMatch);

  const TGlobalFunctionDeclaration* Find(const QString& AName) const;
  QStringList Names() const { return FEntries.Names(); }
  qsizetype Count() const { return FEntries.Count(); }

private:
  struct TEntry {
    TGlobalFunctionDeclaration Declaration;
    TScriptGlobalFunctionId Id = 0;
  };
  TNamedRegistry<TEntry> FEntries{QStringLiteral("global function list"), true};
};
