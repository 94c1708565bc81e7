#pragma once
// The fixed bookings form of the general calculation module; its content comes with the module's forms.
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class TfrmPluginCalvaneFixedCalcRec : public TPluginForm {
public:
  TfrmPluginCalvaneFixedCalcRec(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;
};
