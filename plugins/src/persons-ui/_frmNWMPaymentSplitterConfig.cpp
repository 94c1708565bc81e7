#include "plugins/src/persons-ui/_frmNWMPaymentSplitterConfig.h"

TfrmNWMPaymentSplitterConfig::TfrmNWMPaymentSplitterConfig(TClientPluginBaseGUI* APlugin, QWidget* AParent) : TPluginForm(APlugin, AParent) {
  setObjectName(QStringLiteral("frmNWMPaymentSplitterConfig"));
}

const TPluginFormClass TfrmNWMPaymentSplitterConfig::ClassRef{"TfrmNWMPaymentSplitterConfig", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmNWMPaymentSplitterConfig(APlugin, AParent);
}};
