#pragma once
// The commission settings form of the general calculation module; its content comes with the module's forms.
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class TfrmCalvaneContractBookingsSettings : public TPluginForm {
public:
  TfrmCalvaneContractBookingsSettings(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;
};
