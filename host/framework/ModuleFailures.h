#pragma once
// Failures that a module's objects meet inside another module's step. The loader names the module and
// data-module class it runs a step for (creation, Init, ...); an object made there (a calculation
// client, for one) keeps that name. When it fails later, called from another module's step, it reports
// the failure against its own module instead of raising into the caller: the loader takes that module
// down alone once the running step has returned, and the caller goes on.
#include "host/framework/FrameworkExport.h"

#include <QString>

struct TModuleRef {
  const void* Module = nullptr;  // the loader's record of the module; nullptr: made outside any module's step
  QString DataModuleClass;       // the class whose step made the object
  explicit operator bool() const { return Module != nullptr; }
};

// The module and class the loader runs a step for on this thread; empty outside every step.
NWM_FRAMEWORK_EXPORT TModuleRef CurrentModule();
// Reports AModule as failed in APhase with ACause. False when no loader holding that module runs a
// step on this thread: the caller must deal with the failure itself.
NWM_FRAMEWORK_EXPORT bool ReportModuleFailure(const TModuleRef& AModule, const QString& APhase, const QString& ACause);
