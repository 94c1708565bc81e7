#pragma once
// The script view of a calculation script's context: the object "Calculation" (TScriptCalculationData),
// its person structure and persons, and the enumerations the calculation scripts use.
#include "host/framework/ScriptModuleList.h"

// In a namespace of its own: the persons module has a script module of the same name, and the tests link
// both modules into one program.
namespace generalcalc {
class TFunctions : public TfsRTTIModule {
public:
  explicit TFunctions(TfsScript* AScript);
  static const TfsRTTIModuleClass ClassRef;
};
}  // namespace generalcalc
