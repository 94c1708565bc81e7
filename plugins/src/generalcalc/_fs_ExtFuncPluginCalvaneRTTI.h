#pragma once
// The script view of the module's interface for other modules: class DIExtFuncPluginCalvane (the global
// "FinanceCalc") and the enumerations its declaration carries.
#include "host/framework/ScriptModuleList.h"

class TExtFuncPluginCalvaneRTTIFunctions : public TfsRTTIModule {
public:
  explicit TExtFuncPluginCalvaneRTTIFunctions(TfsScript* AScript);
  static const TfsRTTIModuleClass ClassRef;
};
