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
