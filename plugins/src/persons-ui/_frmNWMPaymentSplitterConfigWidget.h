#pragma once
// The booking splitter settings form on screen, registered as "TfrmNWMPaymentSplitterConfig": the
// splitter types over the parts of the focused one.
#include "plugins/src/persons-ui/_frmNWMPaymentSplitterConfig.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class TNWMMasterDetailSettingsWidget;

class TfrmNWMPaymentSplitterConfigWidget : public TPluginForm {
public:
  TfrmNWMPaymentSplitterConfigWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  void AfterShow(bool AFirst) override;
  void FormClose() override;
  TfrmNWMPaymentSplitterConfig& Form() { return FForm; }
  TNWMMasterDetailSettingsWidget* Panel() const { return FSplitters; }

private:
  TfrmNWMPaymentSplitterConfig FForm;
  TNWMMasterDetailSettingsWidget* FSplitters;
};
