#include "plugins/src/generalcalc-ui/_frmCalvaneCarreerPlan.h"

const TPluginFormClass TfrmCalvaneCarreerPlan::ClassRef{"TfrmCalvaneCarreerPlan", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmCalvaneCarreerPlan(APlugin, AParent);
}};

TfrmCalvaneCarreerPlan::TfrmCalvaneCarreerPlan(TClientPluginBaseGUI* APlugin, QWidget* AParent) : TPluginForm(APlugin, AParent) {}
