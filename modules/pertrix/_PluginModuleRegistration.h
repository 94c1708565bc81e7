#pragma once
// The persons module's class lists and its ordered load-time registrations. The lists exist from the first
// registration to the last undo; every other unit reaches them only through these accessors.
#include "host/framework/PluginClasses.h"

inline constexpr const char* PluginModuleGUID = "{14003704-5069-4B18-AA23-A71F76B231C2}";

TDataModuleClassList* PluginDataModuleClasses();
TPluginFormClassList* PluginFormClasses();
