/*
 * Reads the executed rows of nwm_calcpasses through a record set: the pass ids calculated to one
 * date, and the modules of the run whose calc-to date comes first in the order set here.
 */
#include "host/calc/CalcPasses.h"

#include "host/data/QVRecordSet.h"

QList<qint64> PassesOfTheSameRun(TDatabase& ADb, TDateTime ACalcToDate) {
  constexpr int PassExecuted = 1;
  TQVRecordSet passes(ADb, QStringLiteral("nwm_calcpasses"));
  passes.Filters().AddFilter(QStringLiteral("calcpassstateid"), PassExecuted);
  passes.Filters().AddFilter(QStringLiteral("calctodate"), ACalcToDate);
  passes.AddOrder(QStringLiteral("passdate"), true);
  passes.AddOrder(QStringLiteral("id"), true);
  passes.Open();
  QList<qint64> ids;
  for (passes.First(); !passes.Eof(); passes.Next())
    ids.append(passes.AsInteger(QStringLiteral("id")));
  return ids;
}

QStringList ModulesOfTheLatestRun(TDatabase& ADb, TDateTime* ACalcToDate) {
  constexpr int PassExecuted = 1;
  TQVRecordSet passes(ADb, QStringLiteral("nwm_calcpasses"));
  passes.Filters().AddFilter(QStringLiteral("calcpassstateid"), PassExecuted);
  passes.AddOrder(QStringLiteral("calctodate"), true);
  passes.AddOrder(QStringLiteral("id"));
  passes.Open();
  QStringList modules;
  TDateTime latest = MinDateTime;
  for (passes.First(); !passes.Eof(); passes.Next()) {
    const TDateTime day = passes.AsDateTime(QStringLiteral("calctodate"));
    // Only the first row sets the date, and reading stops at the first row with another date, so
    // the order on calctodate decides which run is read; with no rows, MinDateTime and an empty
    // list come back.
    if (modules.isEmpty() && latest == MinDateTime)
      latest = day;
    if (day != latest)
      break;
    if (const QString module = passes.AsString(QStringLiteral("calcmodule")); !modules.contains(module))
      modules.append(module);
  }
  if (ACalcToDate)
    *ACalcToDate = latest;
  return modules;
}
