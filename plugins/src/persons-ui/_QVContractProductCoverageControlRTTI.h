#pragma once
// Script module of the persons user interface: the product coverage control for the scripts of designed
// forms, with whether it shows coverages and the event telling when that changes.
#include "host/framework/ScriptModuleList.h"

class TFunctions : public TfsRTTIModule {
public:
  explicit TFunctions(TfsScript* AScript);
  static const TfsRTTIModuleClass ClassRef;
};
