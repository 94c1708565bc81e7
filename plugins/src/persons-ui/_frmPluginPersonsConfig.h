#pragma once
// The form of settlement configuration; its content comes with the forms of the persons user interface.
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class TfrmPluginPersonsConfig : public TPluginForm {
public:
  TfrmPluginPersonsConfig(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;
};
