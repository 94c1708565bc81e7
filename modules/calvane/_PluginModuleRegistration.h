#pragma once
// The general calculation module's class lists and its ordered load-time registrations. The lists exist
// from the first registration to the last undo; every other unit reaches them only through these accessors.
#include "host/framework/PluginClasses.h"

inline constexpr const char* PluginModuleGUID = "{0D40BB37-C17D-446B-A3A1-D302A5B5356D}";

TDataModuleClassList* PluginDataModuleClasses();
TPluginFormClassList* PluginFormClasses();
