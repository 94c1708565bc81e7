/*
 * Holds the storno form's two master-detail pairs: liability rules over their items, and booking
 * rules over theirs, each pair linked by its id field and captioned through Text in the form's
 * language. AfterShow reopens both pairs; FormClose closes them and, when the main data module is
 * loaded, also closes its lists of these settings.
 */
#include "plugins/src/persons-ui/_frmPluginNWMStornoSettings.h"

#include "plugins/src/persons-ui/_NWMListFormsTexts.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/data/QVRecordSet.h"

TfrmPluginNWMStornoSettings::TfrmPluginNWMStornoSettings()
    : FRules(QStringLiteral("nwm_stornorules"), QStringLiteral("nwm_stornoruleitems"), QStringLiteral("stornoruleid"),
             [this](const QString& AKey) { return Text(AKey); }),
      FBookingRules(QStringLiteral("nwm_stornobookingrules"), QStringLiteral("nwm_stornobookingruleitems"), QStringLiteral("stornobookingruleid"),
                    [this](const QString& AKey) { return Text(AKey); }) {
  TQVRecordSet& items = FRules.Detail();
  // The rule items sort by years, months and days of validity descending, and then by sortpriority
  // ascending.
  for (const char* field : {"validfromyears", "validfrommonths", "validfromdays"}) items.AddOrder(QLatin1String(field), true);
  items.AddOrder(QStringLiteral("sortpriority"));
}

QString TfrmPluginNWMStornoSettings::Text(const QString& AKey) const { return ListFormsTexts().Text(AKey, FLanguage); }

void TfrmPluginNWMStornoSettings::AfterShow(bool) {
  FRules.Open();
  FBookingRules.Open();
}

void TfrmPluginNWMStornoSettings::FormClose() {
  FRules.Close();
  FBookingRules.Close();
  // Without the main data module only the form's own pairs are closed.
  if (!dmPluginQVNWMMain) return;
  dmPluginQVNWMMain->qvrsStornoRuleItems->Close();
  dmPluginQVNWMMain->qvrsStornoBookinRuleItems->Close();
  dmPluginQVNWMMain->qvrsStornoBookinRules->Close();
}
