#include "plugins/src/persons-ui/_frmPluginPremiumInvoices.h"

TfrmPluginPremiumInvoices::TfrmPluginPremiumInvoices(TClientPluginBaseGUI* APlugin, QWidget* AParent) : TPluginForm(APlugin, AParent) {
  setObjectName(QStringLiteral("frmPluginPremiumInvoices"));
}

const TPluginFormClass TfrmPluginPremiumInvoices::ClassRef{"TfrmPluginPremiumInvoices", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmPluginPremiumInvoices(APlugin, AParent);
}};
