#pragma once
// The form of cancellation (storno) settings; its content comes with the forms of the persons user interface.
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class TfrmPluginNWMStornoSettings : public TPluginForm {
public:
  TfrmPluginNWMStornoSettings(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;
};
