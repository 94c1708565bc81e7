#pragma once
// The form of booking splitter settings; its content comes with the forms of the persons user interface.
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class TfrmNWMPaymentSplitterConfig : public TPluginForm {
public:
  TfrmNWMPaymentSplitterConfig(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;
};
