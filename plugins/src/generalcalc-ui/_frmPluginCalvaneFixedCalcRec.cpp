#include "plugins/src/generalcalc-ui/_frmPluginCalvaneFixedCalcRec.h"

const TPluginFormClass TfrmPluginCalvaneFixedCalcRec::ClassRef{"TfrmPluginCalvaneFixedCalcRec", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmPluginCalvaneFixedCalcRec(APlugin, AParent);
}};

TfrmPluginCalvaneFixedCalcRec::TfrmPluginCalvaneFixedCalcRec(TClientPluginBaseGUI* APlugin, QWidget* AParent) : TPluginForm(APlugin, AParent) {}
