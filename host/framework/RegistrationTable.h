#pragma once
// The ordered load-time registrations of a deliverable. Its entry unit's static initialiser only hands the
// table to the host (HandRegistrationTable never throws); the loader runs the steps before InitProc,
// undoes the steps already made in reverse when one fails, and undoes them in reverse at unload.
#include "host/framework/FrameworkExport.h"

struct TRegistrationStep {
  const char* Unit;             // the source unit that contributes the step
  const char* What;             // what it registers, for messages
  void (*Register)();
  void (*Unregister)();         // nullptr: not withdrawn one by one (class lists go away whole)
};

struct TRegistrationTable {
  const char* Library;          // the deliverable's name
  const TRegistrationStep* Steps;
  int Count;
};

// Called from the entry unit's static initialiser while the loader opens the library.
NWM_FRAMEWORK_EXPORT void HandRegistrationTable(const TRegistrationTable* ATable) noexcept;
// The loader takes what the library handed while it was opened (nullptr when nothing was handed).
NWM_FRAMEWORK_EXPORT const TRegistrationTable* TakeHandedRegistrationTable() noexcept;

