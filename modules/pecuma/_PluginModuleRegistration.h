#pragma once
// The percent-earnings module's class lists and its ordered load-time registrations. The lists exist from the first
// registration to the last undo; every other unit reaches them only through these accessors.
#include "host/framework/PluginClasses.h"

inline constexpr const char* PluginModuleGUID = "{3740DB4F-51F5-441F-8300-D7D061995B6B}";

TDataModuleClassList* PluginDataModuleClasses();
TPluginFormClassList* PluginFormClasses();
