#pragma once
// "Auszahlungen" on screen: the payout templates in processing order, every column, with the navigator,
// over TCalvanePayOutSettingsEditor.
#include "plugins/src/generalcalc-ui/_CalvaneEditors.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class QLabel;
class TQVGridView;

class TfrmCalvanePayOutSettings : public TPluginForm {
public:
  TfrmCalvanePayOutSettings(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmCalvanePayOutSettings() override;
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  void AfterShow(bool AFirst) override;

  TCalvanePayOutSettingsEditor& Editor() { return FEditor; }
  TQVGridView* Grid() const { return gvSettings; }
  QLabel* CaptionLabel() const { return lblCaption; }

private:
  TCalvanePayOutSettingsEditor FEditor;
  QLabel* lblCaption;
  TQVGridView* gvSettings;
};
