#include "host/ui/PluginForm.h"

TPluginForm::TPluginForm(TClientPluginBaseGUI* APlugin, QWidget* AParent) : QWidget(AParent), FPlugin(APlugin) {}

TPluginForm::~TPluginForm() = default;
