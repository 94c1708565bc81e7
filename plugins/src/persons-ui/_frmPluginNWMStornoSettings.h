#pragma once
// The storno settings form ("Einstellungen Storno"): the cancellation-liability rules with the items of
// the focused rule (newest validity first), and the storno account rules with their items. Closing it
// empties the main data module's cached lists of these settings, so the next booking reads them afresh.
#include "plugins/src/persons-ui/_NWMMasterDetailSettings.h"

#include <QString>

class TfrmPluginNWMStornoSettings {
public:
  TfrmPluginNWMStornoSettings();

  void SetLanguage(const QString& ALanguage) { FLanguage = ALanguage; }
  QString Text(const QString& AKey) const;
  QString Caption() const { return Text(QStringLiteral("frmPluginNWMStornoSettings")); }

  TNWMMasterDetailSettings& Rules() { return FRules; }
  TNWMMasterDetailSettings& BookingRules() { return FBookingRules; }

  // Each show reads the rules again.
  void AfterShow(bool AFirst);
  void FormClose();

private:
  QString FLanguage = QStringLiteral("de");
  TNWMMasterDetailSettings FRules;
  TNWMMasterDetailSettings FBookingRules;
};
