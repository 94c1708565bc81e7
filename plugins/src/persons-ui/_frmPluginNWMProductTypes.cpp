#include "plugins/src/persons-ui/_frmPluginNWMProductTypes.h"

TfrmPluginNWMProductTypes::TfrmPluginNWMProductTypes(TClientPluginBaseGUI* APlugin, QWidget* AParent) : TPluginForm(APlugin, AParent) {
  setObjectName(QStringLiteral("frmPluginNWMProductTypes"));
}

const TPluginFormClass TfrmPluginNWMProductTypes::ClassRef{"TfrmPluginNWMProductTypes", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmPluginNWMProductTypes(APlugin, AParent);
}};
