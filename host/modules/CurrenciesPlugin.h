#pragma once
// Accessor of the currencies module: currencies (one of them the base currency), exchange-rate stamps
// valid from a date on, and the rates of each stamp. A rate says how many units of a currency one unit
// of the base currency buys; the base currency's rate is 1 at every stamp (a stored one is ignored).
// So a conversion between two other currencies goes through the base currency.
// One accessor serves one thread (it keeps record sets and the last error).
#include "host/modules/ModulesExport.h"

#include "host/framework/CVBLang.h"

#include "host/rtl/DateTime.h"
#include "host/rtl/Format.h"

#include <QString>
#include <memory>

class TDatabase;
class TQVRecordSet;

class NWM_MODULES_EXPORT TCurrenciesPlugin {
public:
  // ADatabase: nullptr for the host's database, reached at first use.
  explicit TCurrenciesPlugin(TDatabase* ADatabase = nullptr);
  ~TCurrenciesPlugin();
  TCurrenciesPlugin(const TCurrenciesPlugin&) = delete;
  TCurrenciesPlugin& operator=(const TCurrenciesPlugin&) = delete;

  // The currency that amounts in ACurrencyDBID are really kept in. Every currency here is a real one (no
  // currency stands for another), so it answers the id given.
  qint64 GetRealCurrencyDBID(qint64 ACurrencyDBID) const { return ACurrencyDBID; }
  // The base currency: the lowest id marked as base, -1 when none is.
  qint64 GetBaseCurrencyDBID() const;
  // The stamp valid at ADate: the latest valid from ADate or earlier (of two from the same moment the
  // later entered), -1 when none is; AValidFrom receives its date (MinDateTime when none).
  qint64 GetExRateStampDBID(TDateTime ADate) const;
  qint64 GetExRateStampDBID(TDateTime ADate, TDateTime& AValidFrom) const;
  // The stamp the user chooses for an import, through the host's list choice: every stamp, newest first
  // ("valid-from date  description"), the one valid at ADate (0: the host's now) preselected, or
  // APreselectDBID when it is above 0. True with AStampDBID; false when nothing was chosen (no stamp,
  // a cancel, or a host where nobody can answer). Importers call it with two zero arguments.
  bool ChooseExRateStamp(TDateTime ADate, qint64 APreselectDBID, qint64& AStampDBID);

  // Converts AAmount in place from one currency into another at a stamp; AExRate receives the factor
  // applied (units of ATo per unit of AFrom). ARound rounds the result to ATo's decimals, ties to even.
  // The same currency on both sides converts at 1 without a stamp. False, with amount and rate left
  // as they were and GetLastError saying why, for an unknown currency or stamp, a missing stamp or
  // rate, or a rate not above 0.
  bool ConvertCurrency(qint64 AFromCurrencyDBID, qint64 AToCurrencyDBID, double& AAmount, double& AExRate,
                       qint64 AExRateStampDBID, bool ARound = true);
  // Why the last conversion failed; empty after one that succeeded.
  const QString& GetLastError() const { return FLastError; }

  // The currency's code ("EUR"), or with AShort false its name (the code when it has none); empty for
  // an unknown id.
  QString GetCurrencyText(qint64 ACurrencyDBID, bool AShort = true) const;
  // The currency whose code (with AShort false: name) is AText, ignoring case and outer blanks; -1
  // when none is.
  qint64 GetCurrencyDBID(const QString& AText, bool AShort = true) const;
  // What a conversion rate from AFrom into ATo means: "1 EUR = 1.0850 USD", in the user's number
  // formats, or in those given.
  QString GetExRateText(qint64 AFromCurrencyDBID, qint64 AToCurrencyDBID, double AExRate) const;
  QString GetExRateText(qint64 AFromCurrencyDBID, qint64 AToCurrencyDBID, double AExRate,
                        const TFormatSettings& ASettings) const;
  // AValue rounded to the currency's decimals, ties to even; an id below 1 (or unknown) rounds as the
  // base currency does, 2 decimals without one.
  double RoundAmount(double AValue, qint64 ACurrencyDBID = -1) const;

  // The language of the error texts ("de", "en", "fr", "it"); the host's active language at creation.
  void SetLanguage(const QString& ALanguage) { FLang.SetLanguage(ALanguage); }

private:
  struct TCurrency;
  // Currencies and stamps are checked for changes once per call, then read from memory.
  TQVRecordSet& Currencies() const;
  static qint64 BaseOf(TQVRecordSet& ACurrencies);
  static TCurrency CurrencyOf(TQVRecordSet& ACurrencies, qint64 ACurrencyDBID);
  TQVRecordSet& Stamps() const;
  TDatabase& Database() const;
  // The rates of both currencies at the stamp (1 for the base currency); false when one is missing.
  bool ReadRates(qint64 AStampDBID, const TCurrency& AFrom, const TCurrency& ATo, double& AFromRate,
                 double& AToRate);
  bool Fail(const QString& AKey, const QVariantList& AArgs);
  bool FailRate(const QString& AKey, const TCurrency& ACurrency, qint64 AStampDBID);

  TDatabase* FDatabase;
  TCVBLang FLang;
  QString FLastError;
  // Small tables read whole and kept until they change.
  mutable std::unique_ptr<TQVRecordSet> FCurrencies;
  mutable std::unique_ptr<TQVRecordSet> FStamps;
};
