/*
 * Reads and writes the forex settlement's keys in the "Forex" section of the settings store,
 * converting each between its stored text and its typed value. Every getter reads the store again;
 * TRWPT and CM are trimmed before parsing, while PMTD is returned exactly as stored.
 */
#include "trading/forex/_ForexSettings.h"

#include "host/framework/SettingsStore.h"
#include "host/rtl/Exceptions.h"

namespace {
const QString Section = QStringLiteral("Forex");
}

QString TForexSettings::Read(const char* AKey) const {
  return FStore.ReadString(Section, QLatin1String(AKey)).trimmed();
}

qint64 TForexSettings::TradeWinPayTypeID() const {
  bool ok = false;
  const qint64 value = Read("TRWPT").toLongLong(&ok);
  // A missing or non-numeric value, such as empty text or "abc", yields -1 rather than 0.
  return ok ? value : -1;
}

void TForexSettings::SetTradeWinPayTypeID(qint64 AValue) {
  FStore.WriteString(Section, QStringLiteral("TRWPT"), QString::number(AValue));
}

QString TForexSettings::PmtDescr() const { return FStore.ReadString(Section, QStringLiteral("PMTD")); }

void TForexSettings::SetPmtDescr(const QString& AValue) { FStore.WriteString(Section, QStringLiteral("PMTD"), AValue); }

TCalcMode TForexSettings::CalcMode() const {
  const QString text = Read("CM");
  // Empty text falls back to cmPIP without parsing. "3" gives cmNoPIPCom, while "5" or "x" throw a
  // message quoting the text.
  if (text.isEmpty())
    return cmPIP;
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok || value < cmNoPIP || value > cmNoPIPCom)
    throw EQVUserMessageException(FLang.Format(QStringLiteral("IDS_BADCM"), {text}));
  return TCalcMode(value);
}

void TForexSettings::SetCalcMode(TCalcMode AValue) {
  FStore.WriteString(Section, QStringLiteral("CM"), QString::number(int(AValue)));
}

bool TForexSettings::NoPipRealData() const { return FStore.ReadBoolean(Section, QStringLiteral("NOPRD"), false); }

void TForexSettings::SetNoPipRealData(bool AValue) { FStore.WriteBoolean(Section, QStringLiteral("NOPRD"), AValue); }
