#pragma once
// The form of contract expiration list; its content comes with the forms of the persons user interface.
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class TfrmPluginContractDueList : public TPluginForm {
public:
  TfrmPluginContractDueList(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;
};
