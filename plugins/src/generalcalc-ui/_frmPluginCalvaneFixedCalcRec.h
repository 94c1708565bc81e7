#pragma once
// "Fix-Buchungen" on screen: the fixed bookings' grid with every field and the navigator, and "Abgerechnete
// ausblenden", over TCalvaneFixedCalcRecEditor. Booked rows are neither edited nor deleted; a row dated
// into a calculated period is refused with its value date focused and stays being edited.
#include "plugins/src/generalcalc-ui/_CalvaneEditors.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class QCheckBox;
class QLabel;
class TQVGridView;

class TfrmPluginCalvaneFixedCalcRec : public TPluginForm {
public:
  TfrmPluginCalvaneFixedCalcRec(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmPluginCalvaneFixedCalcRec() override;
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  void AfterShow(bool AFirst) override;

  TCalvaneFixedCalcRecEditor& Editor() { return FEditor; }
  TQVGridView* Grid() const { return gvRecords; }
  QCheckBox* HideCalculatedBox() const { return chkHideCalculated; }
  QLabel* CaptionLabel() const { return lblCaption; }

private:
  TCalvaneFixedCalcRecEditor FEditor;
  QLabel* lblCaption;
  QCheckBox* chkHideCalculated;
  TQVGridView* gvRecords;
};
