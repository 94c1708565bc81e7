#pragma once
// The storno settings form on screen, registered as "TfrmPluginNWMStornoSettings": the tabs
// "Stornohaftung" (rules over the items of the focused rule) and "Stornokontoregelung" (account rules over
// their items).
#include "plugins/src/persons-ui/_frmPluginNWMStornoSettings.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class QTabWidget;
class TNWMMasterDetailSettingsWidget;

class TfrmPluginNWMStornoSettingsWidget : public TPluginForm {
public:
  TfrmPluginNWMStornoSettingsWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  void AfterShow(bool AFirst) override;
  void FormClose() override;
  TfrmPluginNWMStornoSettings& Form() { return FForm; }
  QTabWidget* Tabs() const { return PageControl; }
  TNWMMasterDetailSettingsWidget* RulesPanel() const { return FRules; }
  TNWMMasterDetailSettingsWidget* BookingRulesPanel() const { return FBookingRules; }

private:
  TfrmPluginNWMStornoSettings FForm;
  QTabWidget* PageControl;
  TNWMMasterDetailSettingsWidget* FRules;
  TNWMMasterDetailSettingsWidget* FBookingRules;
};
