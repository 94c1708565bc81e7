#pragma once
// The form of claims page of the address card; its content comes with the forms of the persons user interface.
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class TfrmPluginNWMClaimsAddressDetail : public TPluginForm {
public:
  TfrmPluginNWMClaimsAddressDetail(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;
};
