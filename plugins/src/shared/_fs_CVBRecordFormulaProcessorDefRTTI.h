#pragma once
// Script module of the record-formula processor's script view; what it publishes comes with that view.
#include "host/framework/ScriptModuleList.h"

class TCVBRecordFormulaProcessorDefRTTIFunctions : public TfsRTTIModule {
public:
  explicit TCVBRecordFormulaProcessorDefRTTIFunctions(TfsScript* AScript) : TfsRTTIModule(AScript) {}
  static const TfsRTTIModuleClass ClassRef;
};
