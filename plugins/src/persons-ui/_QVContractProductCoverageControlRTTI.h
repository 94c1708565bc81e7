#pragma once
// Script module of the contract product coverage control's script view; what it publishes comes with that view.
#include "host/framework/ScriptModuleList.h"

class TFunctions : public TfsRTTIModule {
public:
  explicit TFunctions(TfsScript* AScript) : TfsRTTIModule(AScript) {}
  static const TfsRTTIModuleClass ClassRef;
};
