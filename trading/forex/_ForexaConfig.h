#pragma once
// The behaviour of the forex settings form: the global settings of the settlement (pay type and text of
// trade results, the settlement mode, booking at the start of the month) and its three PIP tables, which
// parts show in which mode, and what closing the form stores. No widget: TfrmForexaConfig shows it.
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBLang.h"
#include "trading/forex/_ForexSettings.h"
#include "trading/forex/_ForexTradeList.h"

#include <memory>

class TDatabase;
class TSettingsStore;

class TForexaConfig {
public:
  TForexaConfig(TDatabase& ADb, TSettingsStore& ASettings);
  ~TForexaConfig();
  TForexaConfig(const TForexaConfig&) = delete;
  TForexaConfig& operator=(const TForexaConfig&) = delete;

  const TCVBLang& Lang() const { return FLang; }
  void SetLanguage(const QString& ALanguage) { FLang.SetLanguage(ALanguage); }

  // Reads the stored settings into the form's values, opens the tables and applies the visibility rules.
  void AfterShow();
  // Why the user may not change the settlement settings (the right that guards them, its table's write
  // right, in the active language); empty when he may. The form is then read-only and closing stores nothing.
  QString ReadOnlyReason() const;
  // Stores the values (every close: there is no cancel; nothing for a user without the settings' right): the pay type (0 when none is chosen), the text,
  // the mode of the first checked button in the order "Ohne PIP", "Ohne PIP mit Kommissionen", "PIP
  // Einfach", "PIP" (unchanged when none is), and the month-start booking. Rows being edited are stored.
  void Close();

  // The form's values.
  qint64 TradeWinPayTypeID = 0;  // 0: none chosen
  QString PmtDescr;
  bool NoPRealDate = false;
  bool ModeChecked(TCalcMode AMode) const { return FChecked[AMode]; }
  // Checks the button of AMode alone and applies the visibility rules.
  void CheckMode(TCalcMode AMode);

  // The visibility rules of the checked mode.
  struct TVisibility {
    bool PIPSettings = false;     // the page control of the three tables
    bool CompanyPIP = false;      // both companypip columns and the currency factor group
    bool NoPRealDateEnabled = false;
  };
  const TVisibility& Visibility() const { return FVisibility; }
  std::function<void()> OnVisibilityChanged;

  TQVRecordSet& CurrencySettings() const { return *qvrsPIPCurrSettings; }
  TQVRecordSet& ProductSettings() const { return *qvrsProductSettings; }
  TQVRecordSet& HandlerSettings() const { return *qvrsHandlerSettings; }

  // Pay record types to choose, by name.
  TChoiceList PayRecordTypeChoices() const;
  // The booking modes offered: products 1 to 4; traders also 0 "take it from the product" first.
  TChoiceList BookingModes(bool AForHandlers) const;

  // Commands of the traders' table (the other two tables are edited only): a new row is stored at once
  // (for every product type, booking mode from the product) and then edited.
  void AddHandlerSetting();
  void DeleteHandlerSetting();

private:
  void ApplyVisibility();

  TDatabase& FDb;
  TSettingsStore& FSettings;
  TCVBLang FLang;
  bool FChecked[4] = {false, false, false, false};
  TVisibility FVisibility;
  std::unique_ptr<TQVRecordSet> qvrsPIPCurrSettings;
  std::unique_ptr<TQVRecordSet> qvrsProductSettings;
  std::unique_ptr<TQVRecordSet> qvrsHandlerSettings;
};
