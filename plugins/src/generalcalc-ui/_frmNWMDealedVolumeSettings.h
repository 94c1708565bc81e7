#pragma once
// The dealed volume settings form of the general calculation module; its content comes with the module's forms.
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class TfrmNWMDealedVolumeSettings : public TPluginForm {
public:
  TfrmNWMDealedVolumeSettings(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;
};
