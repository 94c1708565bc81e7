#include "plugins/src/persons-ui/_dmPluginNWMStartPageItems.h"

const TDataModuleClass TdmPluginNWMStartPageItems::ClassRef{"TdmPluginNWMStartPageItems", [](TClientPluginBase* AOwner) -> TPluginBaseDataModule* { return new TdmPluginNWMStartPageItems(AOwner); }};
