#include "plugins/src/persons/_dmPluginNWMCalculations.h"

const TDataModuleClass TdmPluginNWMCalculations::ClassRef{"TdmPluginNWMCalculations", [](TClientPluginBase* AOwner) -> TPluginBaseDataModule* { return new TdmPluginNWMCalculations(AOwner); }};
