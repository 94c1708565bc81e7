#include "plugins/src/persons-ui/_frmPluginPersonsConfig.h"

TfrmPluginPersonsConfig::TfrmPluginPersonsConfig(TClientPluginBaseGUI* APlugin, QWidget* AParent) : TPluginForm(APlugin, AParent) {
  setObjectName(QStringLiteral("frmPluginPersonsConfig"));
}

const TPluginFormClass TfrmPluginPersonsConfig::ClassRef{"TfrmPluginPersonsConfig", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmPluginPersonsConfig(APlugin, AParent);
}};
