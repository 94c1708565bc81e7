#include "plugins/src/persons-ui/_frmPluginNWMClaimsAddressDetail.h"

TfrmPluginNWMClaimsAddressDetail::TfrmPluginNWMClaimsAddressDetail(TClientPluginBaseGUI* APlugin, QWidget* AParent) : TPluginForm(APlugin, AParent) {
  setObjectName(QStringLiteral("frmPluginNWMClaimsAddressDetail"));
}

const TPluginFormClass TfrmPluginNWMClaimsAddressDetail::ClassRef{"TfrmPluginNWMClaimsAddressDetail", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmPluginNWMClaimsAddressDetail(APlugin, AParent);
}};
