/*
 * Keeps the booking splitter settings as one master-detail object over the splitter types table
 * and its items table, linked by paymentsplittertypeid. Its texts come from the shared list-form
 * texts in the chosen language.
 */
#include "plugins/src/persons-ui/_frmNWMPaymentSplitterConfig.h"

#include "plugins/src/persons-ui/_NWMListFormsTexts.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/data/QVRecordSet.h"

TfrmNWMPaymentSplitterConfig::TfrmNWMPaymentSplitterConfig()
    : FSplitters(QStringLiteral("nwm_paymentsplittertypes"), QStringLiteral("nwm_paymentsplittertypeitems"),
                 QStringLiteral("paymentsplittertypeid"), [this](const QString& AKey) { return Text(AKey); }) {}

QString TfrmNWMPaymentSplitterConfig::Text(const QString& AKey) const { return ListFormsTexts().Text(AKey, FLanguage); }

// Opening happens on every show.
void TfrmNWMPaymentSplitterConfig::AfterShow(bool) { FSplitters.Open(); }

void TfrmNWMPaymentSplitterConfig::FormClose() {
  FSplitters.Close();
  // Without the main data module there are no cached splitter lists to close.
  if (!dmPluginQVNWMMain) return;
  dmPluginQVNWMMain->qvrsPaymentSplitters->Close();
  dmPluginQVNWMMain->qvrsPaymentSplitterItems->Close();
}
