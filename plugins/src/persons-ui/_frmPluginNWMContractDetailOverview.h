#pragma once
// The form of claims; its content comes with the forms of the persons user interface.
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class TfrmPluginNWMContractDetailOverview : public TPluginForm {
public:
  TfrmPluginNWMContractDetailOverview(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;
};
