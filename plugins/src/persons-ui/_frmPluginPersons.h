#pragma once
// The form of sales partners and their accounts; its content comes with the forms of the persons user interface.
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class TfrmPluginPersons : public TPluginForm {
public:
  TfrmPluginPersons(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;
};
