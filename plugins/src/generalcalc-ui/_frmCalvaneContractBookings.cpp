#include "plugins/src/generalcalc-ui/_frmCalvaneContractBookings.h"

const TPluginFormClass TfrmCalvaneContractBookings::ClassRef{"TfrmCalvaneContractBookings", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmCalvaneContractBookings(APlugin, AParent);
}};

TfrmCalvaneContractBookings::TfrmCalvaneContractBookings(TClientPluginBaseGUI* APlugin, QWidget* AParent) : TPluginForm(APlugin, AParent) {}
