#include "plugins/src/persons-ui/_frmPluginNWMContractDetailOverview.h"

TfrmPluginNWMContractDetailOverview::TfrmPluginNWMContractDetailOverview(TClientPluginBaseGUI* APlugin, QWidget* AParent) : TPluginForm(APlugin, AParent) {
  setObjectName(QStringLiteral("frmPluginNWMContractDetailOverview"));
}

const TPluginFormClass TfrmPluginNWMContractDetailOverview::ClassRef{"TfrmPluginNWMContractDetailOverview", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmPluginNWMContractDetailOverview(APlugin, AParent);
}};
