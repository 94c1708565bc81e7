#pragma once
// Script module of the calculation interfaces' script view; what it publishes comes with that view.
#include "host/framework/ScriptModuleList.h"

class TNWMCalcDefRTTIFunctions : public TfsRTTIModule {
public:
  explicit TNWMCalcDefRTTIFunctions(TfsScript* AScript) : TfsRTTIModule(AScript) {}
  static const TfsRTTIModuleClass ClassRef;
};
