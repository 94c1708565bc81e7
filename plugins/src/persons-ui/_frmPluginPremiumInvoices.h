#pragma once
// The form of premium invoices; its content comes with the forms of the persons user interface.
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class TfrmPluginPremiumInvoices : public TPluginForm {
public:
  TfrmPluginPremiumInvoices(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;
};
