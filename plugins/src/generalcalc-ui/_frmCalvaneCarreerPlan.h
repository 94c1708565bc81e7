#pragma once
// The career plan editor of the general calculation module; its content comes with the module's forms.
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class TfrmCalvaneCarreerPlan : public TPluginForm {
public:
  TfrmCalvaneCarreerPlan(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;
};
