#pragma once
// The forex settlement's global settings (section "Forex"), read from the store on every access, so a
// change made by the settings form or another user takes effect at the next read.
#include "host/framework/CVBLang.h"

#include <QString>

class TSettingsStore;

// How a trade's result and commission are computed.
enum TCalcMode { cmNoPIP = 0, cmSimplePIP = 1, cmPIP = 2, cmNoPIPCom = 3 };

class TForexSettings {
public:
  // ALang names an unknown stored mode in the user's language.
  TForexSettings(TSettingsStore& AStore, const TCVBLang& ALang) : FStore(AStore), FLang(ALang) {}

  // The pay record type of trade results; -1 when none is stored.
  qint64 TradeWinPayTypeID() const;
  void SetTradeWinPayTypeID(qint64 AValue);
  QString PmtDescr() const;
  void SetPmtDescr(const QString& AValue);
  // The stored mode (cmPIP when none is stored); a stored value outside 0 to 3 raises a user message
  // naming it.
  TCalcMode CalcMode() const;
  void SetCalcMode(TCalcMode AValue);
  bool NoPipRealData() const;
  void SetNoPipRealData(bool AValue);

private:
  QString Read(const char* AKey) const;
  TSettingsStore& FStore;
  const TCVBLang& FLang;
};
