#pragma once
// "Proportionale Verteilung" on screen over TNWMProportionallyBookingsEditor: the groups "Verteilungsgruppen"
// (the definitions), "Verteilungsschritte der markierten Gruppe" (the current definition's steps, which
// follow it at once) and "Einstellungen markierte Gruppe" (a detail viewer on the current definition).
// Closing it rebuilds the definitions' items.
#include "plugins/src/generalcalc-ui/_CalvaneEditors.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class QGroupBox;
class QLabel;
class TQVDetailViewer;
class TQVGridView;

class TfrmNWMProportionallyBookings : public TPluginForm {
public:
  TfrmNWMProportionallyBookings(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmNWMProportionallyBookings() override;
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  void AfterShow(bool AFirst) override;
  void FormClose() override;

  TNWMProportionallyBookingsEditor& Editor() { return FEditor; }
  TQVGridView* BookingsGrid() const { return gvBookings; }
  TQVGridView* StepsGrid() const { return gvSteps; }
  TQVDetailViewer* Viewer() const { return FViewer; }
  QLabel* CaptionLabel() const { return lblCaption; }
  QGroupBox* StepsGroup() const { return grpSteps; }

private:
  void BookingChanged();

  TNWMProportionallyBookingsEditor FEditor;
  QLabel* lblCaption;
  QGroupBox* grpBookings;
  QGroupBox* grpSteps;
  QGroupBox* grpSettings;
  TQVGridView* gvBookings;
  TQVGridView* gvSteps;
  TQVDetailViewer* FViewer;
};
