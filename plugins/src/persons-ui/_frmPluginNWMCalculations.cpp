#include "plugins/src/persons-ui/_frmPluginNWMCalculations.h"

TfrmPluginNWMCalculations::TfrmPluginNWMCalculations(TClientPluginBaseGUI* APlugin, QWidget* AParent) : TPluginForm(APlugin, AParent) {
  setObjectName(QStringLiteral("frmPluginNWMCalculations"));
}

const TPluginFormClass TfrmPluginNWMCalculations::ClassRef{"TfrmPluginNWMCalculations", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmPluginNWMCalculations(APlugin, AParent);
}};
