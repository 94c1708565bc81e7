#pragma once
// The form of contracts and products; its content comes with the forms of the persons user interface.
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class TfrmPluginQVNWMProducts : public TPluginForm {
public:
  TfrmPluginQVNWMProducts(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;
};
