#pragma once
// "Volumenberechnung" on screen: the dealed-volume rules in one grid (several rows may be selected) with
// the navigator, over TNWMDealedVolumeSettingsEditor.
#include "plugins/src/generalcalc-ui/_CalvaneEditors.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class QLabel;
class QTabWidget;
class TQVGridView;

class TfrmNWMDealedVolumeSettings : public TPluginForm {
public:
  TfrmNWMDealedVolumeSettings(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmNWMDealedVolumeSettings() override;
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  void AfterShow(bool AFirst) override;

  TNWMDealedVolumeSettingsEditor& Editor() { return FEditor; }
  TQVGridView* Grid() const { return gvSettings; }
  QLabel* CaptionLabel() const { return lblCaption; }
  QTabWidget* Pages() const { return PageControl; }

private:
  TNWMDealedVolumeSettingsEditor FEditor;
  QLabel* lblCaption;
  QTabWidget* PageControl;
  TQVGridView* gvSettings;
};
