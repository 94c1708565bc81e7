/*
 * Backs the forex settings form without any widget. The constructor prepares three record sets
 * over the currency factor, product type and trader PIP tables. AfterShow opens or refreshes them
 * and copies the stored settlement settings into the public fields and the four mode flags. Close
 * writes those values back and posts pending row edits, unless ReadOnlyReason reports a missing
 * right. The mode flags drive the visibility flags, which ApplyVisibility recomputes on every mode
 * change and announces through OnVisibilityChanged.
 */
#include "host/data/WriteRights.h"
#include "trading/forex/_ForexaConfig.h"

#include "trading/forex/_dmForexaMain.h"

#include "host/data/ClientSQL.h"
#include "host/rtl/Exceptions.h"

#include <algorithm>

TForexaConfig::TForexaConfig(TDatabase& ADb, TSettingsStore& ASettings)
    : FDb(ADb), FSettings(ASettings), FLang(QStringLiteral(":/nwm/forex/language.json")) {
  FLang.SetLanguage(TCVBLang::ActiveLanguage());
  // Currency rows are listed by code. Their pipfactor column is the value the settlement's
  // GetPIPFactor reads from the same table.
  qvrsPIPCurrSettings = std::make_unique<TQVRecordSet>(ADb, QStringLiteral("forex_currencypipsettings"));
  qvrsPIPCurrSettings->SetSelectFields({QStringLiteral("id"), QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("pipfactor")});
  qvrsPIPCurrSettings->AddOrder(QStringLiteral("code"));
  qvrsProductSettings = std::make_unique<TQVRecordSet>(ADb, QStringLiteral("forex_producttype_pipsettings"));
  qvrsProductSettings->SetSelectFields({QStringLiteral("id"), QStringLiteral("descr"), QStringLiteral("companypip"),
                                        QStringLiteral("payrecordtypeid"), QStringLiteral("bookingmode")});
  // Only product types that belong to this module's settlement item are listed, matched by the
  // item's identifier in calc_module.
  qvrsProductSettings->Filters().AddFilter(QStringLiteral("calc_module"), QLatin1String(TdmForexaMain::CalcItemIdentifier));
  qvrsProductSettings->AddOrder(QStringLiteral("descr"));
  // Lookup values are loaded so the pay record type column can show looked-up values rather than
  // bare ids.
  qvrsProductSettings->SetLoadLookupValues(QStringLiteral("payrecordtypeid"), true);
  qvrsHandlerSettings = std::make_unique<TQVRecordSet>(ADb, QStringLiteral("forex_producthandlerpip"));
  qvrsHandlerSettings->AddOrder(QStringLiteral("id"));
  for (const QString& field : {QStringLiteral("prtypeid"), QStringLiteral("handlerid"), QStringLiteral("payrecordtypeid")})
    qvrsHandlerSettings->SetLoadLookupValues(field, true);
}

TForexaConfig::~TForexaConfig() = default;

void TForexaConfig::AfterShow() {
  // A set is refreshed when the form is shown again and opened on first show, so rows changed
  // elsewhere since the last show appear.
  for (TQVRecordSet* set : {qvrsPIPCurrSettings.get(), qvrsProductSettings.get(), qvrsHandlerSettings.get()})
    set->Active() ? set->Refresh() : set->Open();
  TForexSettings settings(FSettings, FLang);
  const qint64 payType = settings.TradeWinPayTypeID();
  // A stored id of zero or below is turned into 0, the form's "none chosen" value; for example, -1
  // becomes 0.
  TradeWinPayTypeID = payType > 0 ? payType : 0;
  PmtDescr = settings.PmtDescr();
  NoPRealDate = settings.NoPipRealData();
  std::fill(std::begin(FChecked), std::end(FChecked), false);
  // An unknown stored mode checks no button; closing then keeps it.
  try {
    FChecked[settings.CalcMode()] = true;
  } catch (const EQVUserMessageException&) {
  }
  ApplyVisibility();
}

void TForexaConfig::CheckMode(TCalcMode AMode) {
  // Clearing first leaves exactly one flag set, so Close's search for the first checked mode finds
  // AMode.
  std::fill(std::begin(FChecked), std::end(FChecked), false);
  FChecked[AMode] = true;
  ApplyVisibility();
}

void TForexaConfig::ApplyVisibility() {
  // The three tables show in every mode except cmNoPIP, and the company PIP parts show only in the
  // two PIP modes. With no mode checked, everything is hidden.
  FVisibility.PIPSettings = FChecked[cmSimplePIP] || FChecked[cmPIP] || FChecked[cmNoPIPCom];
  FVisibility.CompanyPIP = FChecked[cmSimplePIP] || FChecked[cmPIP];
  FVisibility.NoPRealDateEnabled = FChecked[cmNoPIP];
  if (OnVisibilityChanged)
    OnVisibilityChanged();
}

// An empty string means the user may write. Any text makes Close discard edits instead of storing
// them.
QString TForexaConfig::ReadOnlyReason() const { return ChangeRefusal(FDb, qvrsHandlerSettings->SchemaName()); }

void TForexaConfig::Close() {
  // The settings are kept in the installation's settings, which the settings right guards as it guards the
  // traders' table: without it nothing is stored.
  if (!ReadOnlyReason().isEmpty()) {
    // Pending row edits are cancelled so no record set is left in edit or insert state.
    for (TQVRecordSet* set : {qvrsPIPCurrSettings.get(), qvrsProductSettings.get(), qvrsHandlerSettings.get()})
      if (set->State() == rsEdit || set->State() == rsInsert)
        set->Cancel();
    return;
  }
  TForexSettings settings(FSettings, FLang);
  settings.SetTradeWinPayTypeID(TradeWinPayTypeID > 0 ? TradeWinPayTypeID : 0);
  settings.SetPmtDescr(PmtDescr);
  // The fixed order decides which mode wins if more than one flag were set.
  for (TCalcMode mode : {cmNoPIP, cmNoPIPCom, cmSimplePIP, cmPIP})
    if (FChecked[mode]) {
      settings.SetCalcMode(mode);
      break;
    }
  settings.SetNoPipRealData(NoPRealDate);
  // Rows still in edit or insert state are posted after the settings are written.
  for (TQVRecordSet* set : {qvrsPIPCurrSettings.get(), qvrsProductSettings.get(), qvrsHandlerSettings.get()})
    if (set->State() == rsEdit || set->State() == rsInsert)
      set->Post();
}

TChoiceList TForexaConfig::PayRecordTypeChoices() const {
  // Reads every pay record type without a filter, then sorts by description ignoring case.
  // stable_sort keeps database order among equal names, such as "Fee" and "fee".
  TClientSQL sql(FDb, QStringLiteral("nwm_payrecordtype"), csaSelect);
  sql.AddField(QStringLiteral("id"));
  sql.AddField(QStringLiteral("descr"));
  sql.Execute();
  TChoiceList choices;
  for (const QVariantList& row : sql.Rows())
    choices.append({row[0].toLongLong(), row[1].toString()});
  std::stable_sort(choices.begin(), choices.end(),
                   [](const auto& A, const auto& B) { return A.second.compare(B.second, Qt::CaseInsensitive) < 0; });
  return choices;
}

TChoiceList TForexaConfig::BookingModes(bool AForHandlers) const {
  TChoiceList modes;
  // Offered to trader rows only. GetCompanyPIP treats a trader booking mode of 0 as "keep the
  // product's mode and pay type".
  if (AForHandlers)
    modes.append({0, FLang.Text(QStringLiteral("IDS_BMFROMPRODUCT"))});
  // Each of modes 1 to 4 takes its text from the key IDS_BM followed by its number.
  for (int mode = 1; mode <= 4; ++mode)
    modes.append({mode, FLang.Text(QStringLiteral("IDS_BM%1").arg(mode))});
  return modes;
}

void TForexaConfig::AddHandlerSetting() {
  // The empty row is posted at once, so it exists in the table before the user edits it.
  qvrsHandlerSettings->Append();
  qvrsHandlerSettings->Post();
}

void TForexaConfig::DeleteHandlerSetting() {
  // An ActiveRecNo below 0 means there is no current row, for example in an empty table, and the
  // delete is skipped.
  if (qvrsHandlerSettings->ActiveRecNo() >= 0)
    qvrsHandlerSettings->Delete();
}
