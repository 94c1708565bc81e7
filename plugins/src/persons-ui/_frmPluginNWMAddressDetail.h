#pragma once
// The form of contracts page of the address card; its content comes with the forms of the persons user interface.
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class TfrmPluginNWMAddressDetail : public TPluginForm {
public:
  TfrmPluginNWMAddressDetail(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;
};
