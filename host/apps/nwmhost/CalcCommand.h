#pragma once
// What the calculation commands (calc, delete-pass, passes) share: a started host with the engine's run
// control, whose log lines are printed as they come.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/calc/INWMCalcRunControl.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>

class TDatabase;

// What a pass booked into one booking table: its rows and the sums of their amounts, one per currency
// (amounts of different currencies are never added).
struct TPassTableRows {
  QString Table;
  int Count = 0;
  // By currency id: a contract's rows in its contract's currency, a person's in the currency they name;
  // rows without one in the base currency.
  QMap<qint64, double> Sums;
};
// Per booking table of the database (contract accounts, gross, person accounts, payouts, in that order)
// the rows the pass booked there: every row, or (AAsUserReads) those the calling thread's user may read,
// through the tables' access filters.
QList<TPassTableRows> PassTableRows(TDatabase& ADb, qint64 APass, bool AAsUserReads = false);
// "sum 1,200.00" in the user's number formats and language when every amount is in the base currency (or
// none is kept), else each currency's sum with its code: "sum 116.67 EUR, sum 466.67 CHF". AFormat ("%1"
// for the amount) replaces "sum %1".
QString CurrencySumsText(TDatabase& ADb, const QMap<qint64, double>& ASums, const QString& AFormat = {});

class TCalcCommandSession {
public:
  // Loads and starts the modules on the existing database; false (with the errors printed) when that
  // fails or no loaded module provides the calculation engine.
  bool Start(const QString& ACommand, QTextStream& AOut, QTextStream& AErr);
  ~TCalcCommandSession();

  THostSession& Session() { return *FSession; }
  INWMCalcRunControl& Engine() { return *FEngine; }
  // A text of the engine's language table, formatted with AArg.
  QString Text(const QString& AKey, const QString& AArg = {});
  // Reports a refusal or failure as "nwmhost COMMAND: TEXT"; answers 1.
  int Fail(const QString& AText);

private:
  QString FCommand;
  QTextStream* FErr = nullptr;
  std::unique_ptr<THostSession> FSession;
  INWMCalcRunControl* FEngine = nullptr;  // provided by a data module of the session
};
