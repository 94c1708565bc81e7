#pragma once
// The script view of a calculation script's context: the object "Calculation" (TScriptCalculationData),
// its person structure and persons, and the enumerations the calculation scripts use.
#include "host/framework/ScriptModuleList.h"

class TFunctions : public TfsRTTIModule {
public:
  explicit TFunctions(TfsScript* AScript);
  static const TfsRTTIModuleClass ClassRef;
};
