#pragma once
// The forex module's class lists and its ordered load-time registrations. The lists exist from the first
// registration to the last undo; every other unit reaches them only through these accessors.
#include "host/framework/PluginClasses.h"

inline constexpr const char* PluginModuleGUID = "{E3A21B25-178B-4AD5-9ABC-5248307070D7}";

TDataModuleClassList* PluginDataModuleClasses();
TPluginFormClassList* PluginFormClasses();
