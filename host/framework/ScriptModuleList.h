#pragma once
// Script modules that libraries register at load: the framework's side of the script engine's module list
// (host/script's fsRTTIModules(), the one list every new engine instantiates). A registration goes into the
// engine's list and is remembered here with its list entry, so that unloading withdraws exactly it. The
// host's record of them may already be gone at unload (THostRegistries::DropScriptModules); removing then
// removes nothing.
#include "host/framework/FrameworkExport.h"
#include "host/framework/NamedRegistry.h"
#include "host/script/TfsRTTIModule.h"

// A script module's class record, living in its module's library.
struct TfsRTTIModuleClass {
  const char* ClassName;
  TfsRTTIModule* (*Create)(TfsScript* AScript);
};

struct TScriptModuleRegistration {
  const TfsRTTIModuleClass* Class = nullptr;
  TfsRTTIModuleId Id = 0;  // its entry in fsRTTIModules()
};

// Two libraries may register classes of the same name: entries are told apart by their class record.
using TScriptModuleRegistry = TNamedRegistry<TScriptModuleRegistration>;

// Helpers for registration tables: add (raises when the host has no record of script modules), and remove
// only while the record exists.
NWM_FRAMEWORK_EXPORT void AddScriptModule(const TfsRTTIModuleClass& AClass);
NWM_FRAMEWORK_EXPORT void RemoveScriptModule(const TfsRTTIModuleClass& AClass);
