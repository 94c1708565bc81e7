#include "plugins/src/persons-ui/_frmPluginQVNWMProducts.h"

TfrmPluginQVNWMProducts::TfrmPluginQVNWMProducts(TClientPluginBaseGUI* APlugin, QWidget* AParent) : TPluginForm(APlugin, AParent) {
  setObjectName(QStringLiteral("frmPluginQVNWMProducts"));
}

const TPluginFormClass TfrmPluginQVNWMProducts::ClassRef{"TfrmPluginQVNWMProducts", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmPluginQVNWMProducts(APlugin, AParent);
}};
