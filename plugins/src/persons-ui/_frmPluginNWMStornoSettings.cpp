#include "plugins/src/persons-ui/_frmPluginNWMStornoSettings.h"

TfrmPluginNWMStornoSettings::TfrmPluginNWMStornoSettings(TClientPluginBaseGUI* APlugin, QWidget* AParent) : TPluginForm(APlugin, AParent) {
  setObjectName(QStringLiteral("frmPluginNWMStornoSettings"));
}

const TPluginFormClass TfrmPluginNWMStornoSettings::ClassRef{"TfrmPluginNWMStornoSettings", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmPluginNWMStornoSettings(APlugin, AParent);
}};
