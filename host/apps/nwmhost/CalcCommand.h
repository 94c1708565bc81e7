#pragma once
// What the calculation commands (calc, delete-pass, passes) share: a started host with the engine's run
// control, whose log lines are printed as they come.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/calc/INWMCalcRunControl.h"

#include <QList>
#include <QString>

#include <memory>

class TDatabase;

// What a pass booked into one booking table: its rows and the sum of their amounts.
struct TPassTableRows {
  QString Table;
  int Count = 0;
  double Sum = 0;
};
// Per booking table of the database (contract accounts, gross, person accounts, payouts, in that order)
// the rows the pass booked there.
QList<TPassTableRows> PassTableRows(TDatabase& ADb, qint64 APass);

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
