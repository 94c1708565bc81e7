#pragma once
// The script engine's module list (fsRTTIModules): classes of script modules that every script engine
// instantiates. Modules register at load and withdraw at unload; the list itself may already be gone at
// unload, so removing asks fsRTTIModules() first.
#include "host/framework/FrameworkExport.h"
#include "host/framework/NamedRegistry.h"

class TfsScript;  // the script engine's program object

// Base of a script module: publishes classes, functions and constants to the script it is created for.
class NWM_FRAMEWORK_EXPORT TfsRTTIModule {
public:
  explicit TfsRTTIModule(TfsScript* AScript) : FScript(AScript) {}
  virtual ~TfsRTTIModule() = default;
  TfsScript* Script() const { return FScript; }

private:
  TfsScript* FScript;
};

struct TfsRTTIModuleClass {
  const char* ClassName;
  TfsRTTIModule* (*Create)(TfsScript* AScript);
};

// Two libraries may register classes of the same name: entries are told apart by their class record.
using TfsRTTIModuleList = TNamedRegistry<const TfsRTTIModuleClass*>;

// The list, or nullptr when the host has none (before start, after its script engine went away).
NWM_FRAMEWORK_EXPORT TfsRTTIModuleList* fsRTTIModules();

// Helpers for registration tables: add, and remove only while the list exists.
NWM_FRAMEWORK_EXPORT void AddScriptModule(const TfsRTTIModuleClass& AClass);
NWM_FRAMEWORK_EXPORT void RemoveScriptModule(const TfsRTTIModuleClass& AClass);
