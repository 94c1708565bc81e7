#pragma once
// The commissions work form of the general calculation module; its content comes with the module's forms.
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class TfrmCalvaneContractBookings : public TPluginForm {
public:
  TfrmCalvaneContractBookings(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;
};
