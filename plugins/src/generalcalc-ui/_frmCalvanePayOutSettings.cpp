#include "plugins/src/generalcalc-ui/_frmCalvanePayOutSettings.h"

const TPluginFormClass TfrmCalvanePayOutSettings::ClassRef{"TfrmCalvanePayOutSettings", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmCalvanePayOutSettings(APlugin, AParent);
}};

TfrmCalvanePayOutSettings::TfrmCalvanePayOutSettings(TClientPluginBaseGUI* APlugin, QWidget* AParent) : TPluginForm(APlugin, AParent) {}
