#pragma once
// The start-page data module (client build): hands out the start-page contract lists.
#include "host/framework/PluginBaseDataModule.h"
#include "host/framework/PluginClasses.h"

class TdmPluginNWMStartPageItems : public TPluginBaseDataModule {
public:
  explicit TdmPluginNWMStartPageItems(TClientPluginBase* AOwner) : TPluginBaseDataModule(AOwner) {}
  static const TDataModuleClass ClassRef;
};
