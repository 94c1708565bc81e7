#pragma once
// The gross calculation editor of the general calculation module; its content comes with the module's forms.
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class TfrmCalvaneProdEditor : public TPluginForm {
public:
  TfrmCalvaneProdEditor(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;
};
