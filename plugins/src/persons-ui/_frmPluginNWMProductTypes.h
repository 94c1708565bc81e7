#pragma once
// The form of product types; its content comes with the forms of the persons user interface.
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class TfrmPluginNWMProductTypes : public TPluginForm {
public:
  TfrmPluginNWMProductTypes(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;
};
