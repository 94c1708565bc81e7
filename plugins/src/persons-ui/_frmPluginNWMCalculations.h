#pragma once
// The form of calculation runs; its content comes with the forms of the persons user interface.
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class TfrmPluginNWMCalculations : public TPluginForm {
public:
  TfrmPluginNWMCalculations(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;
};
