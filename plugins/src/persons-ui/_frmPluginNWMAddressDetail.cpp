#include "plugins/src/persons-ui/_frmPluginNWMAddressDetail.h"

TfrmPluginNWMAddressDetail::TfrmPluginNWMAddressDetail(TClientPluginBaseGUI* APlugin, QWidget* AParent) : TPluginForm(APlugin, AParent) {
  setObjectName(QStringLiteral("frmPluginNWMAddressDetail"));
}

const TPluginFormClass TfrmPluginNWMAddressDetail::ClassRef{"TfrmPluginNWMAddressDetail", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmPluginNWMAddressDetail(APlugin, AParent);
}};
