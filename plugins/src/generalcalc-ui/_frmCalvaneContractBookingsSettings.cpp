#include "plugins/src/generalcalc-ui/_frmCalvaneContractBookingsSettings.h"

const TPluginFormClass TfrmCalvaneContractBookingsSettings::ClassRef{"TfrmCalvaneContractBookingsSettings", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmCalvaneContractBookingsSettings(APlugin, AParent);
}};

TfrmCalvaneContractBookingsSettings::TfrmCalvaneContractBookingsSettings(TClientPluginBaseGUI* APlugin, QWidget* AParent) : TPluginForm(APlugin, AParent) {}
