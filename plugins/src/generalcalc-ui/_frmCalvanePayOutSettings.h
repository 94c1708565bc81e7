#pragma once
// The payout settings form of the general calculation module; its content comes with the module's forms.
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class TfrmCalvanePayOutSettings : public TPluginForm {
public:
  TfrmCalvanePayOutSettings(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;
};
