#pragma once
// The calculation data module of the persons module; the engine comes with it.
#include "host/framework/PluginBaseDataModule.h"
#include "host/framework/PluginClasses.h"

class TdmPluginNWMCalculations : public TPluginBaseDataModule {
public:
  explicit TdmPluginNWMCalculations(TClientPluginBase* AOwner) : TPluginBaseDataModule(AOwner) {}
  static const TDataModuleClass ClassRef;
};
