#include "plugins/src/persons-ui/_frmPluginPersons.h"

TfrmPluginPersons::TfrmPluginPersons(TClientPluginBaseGUI* APlugin, QWidget* AParent) : TPluginForm(APlugin, AParent) {
  setObjectName(QStringLiteral("frmPluginPersons"));
}

const TPluginFormClass TfrmPluginPersons::ClassRef{"TfrmPluginPersons", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmPluginPersons(APlugin, AParent);
}};
