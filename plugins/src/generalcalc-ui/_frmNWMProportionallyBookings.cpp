#include "plugins/src/generalcalc-ui/_frmNWMProportionallyBookings.h"

const TPluginFormClass TfrmNWMProportionallyBookings::ClassRef{"TfrmNWMProportionallyBookings", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmNWMProportionallyBookings(APlugin, AParent);
}};

TfrmNWMProportionallyBookings::TfrmNWMProportionallyBookings(TClientPluginBaseGUI* APlugin, QWidget* AParent) : TPluginForm(APlugin, AParent) {}
