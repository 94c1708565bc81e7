#pragma once
// The proportional back-bookings editor of the general calculation module; its content comes with the module's forms.
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class TfrmNWMProportionallyBookings : public TPluginForm {
public:
  TfrmNWMProportionallyBookings(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;
};
