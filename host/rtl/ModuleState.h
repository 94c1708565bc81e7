#pragma once
// State the host keeps per thread on behalf of modules (callbacks whose code lives in a module's library)
// must be gone before that library is unloaded: a thread-local destroyed at exit would otherwise run code
// that is no longer mapped. Each holder registers a release; the plugin manager runs every release on the
// unloading thread before it unloads a library (other threads that ran module code have ended by then).
#include "host/rtl/RtlExport.h"

using TModuleStateRelease = void (*)();

// Registers ARelease once (static initialisation of the holder's library is the usual place).
NWM_RTL_EXPORT bool RegisterModuleStateRelease(TModuleStateRelease ARelease);
// Runs every registered release on the calling thread.
NWM_RTL_EXPORT void ReleaseModuleState();
