#include "plugins/src/generalcalc-ui/_frmCalvaneProdEditor.h"

const TPluginFormClass TfrmCalvaneProdEditor::ClassRef{"TfrmCalvaneProdEditor", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmCalvaneProdEditor(APlugin, AParent);
}};

TfrmCalvaneProdEditor::TfrmCalvaneProdEditor(TClientPluginBaseGUI* APlugin, QWidget* AParent) : TPluginForm(APlugin, AParent) {}
