#include "host/ui/PluginForm.h"

#include "host/framework/WorkState.h"

TPluginForm::TPluginForm(TClientPluginBaseGUI* APlugin, QWidget* AParent) : QWidget(AParent), FPlugin(APlugin) {}

TPluginForm::~TPluginForm() = default;

void TPluginForm::BeginWork() { TWorkState::Instance().BeginWork(); }

void TPluginForm::EndWork() { TWorkState::Instance().EndWork(); }
