#include "plugins/src/persons-ui/_frmPluginContractDueList.h"

TfrmPluginContractDueList::TfrmPluginContractDueList(TClientPluginBaseGUI* APlugin, QWidget* AParent) : TPluginForm(APlugin, AParent) {
  setObjectName(QStringLiteral("frmPluginContractDueList"));
}

const TPluginFormClass TfrmPluginContractDueList::ClassRef{"TfrmPluginContractDueList", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmPluginContractDueList(APlugin, AParent);
}};
