// nwmhost passes: the calculation passes, newest first, with the executor's title, the rows each booked
// and, below it, its rows per booking table (count and sum).
#include "host/apps/nwmhost/CalcCommand.h"

#include "host/apps/nwmhost/HostReport.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"

#include <QHash>

namespace {

QString DateText(TDateTime AValue) {
  return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), AValue, TFormatSettings::Invariant());
}

void PrintPasses(TCalcCommandSession& ACalc, QTextStream& AOut) {
  TDatabase& db = ACalc.Session().Database();
  QHash<QString, QString> titles;
  for (const IntfPtr<INWMCalc>& calc : ACalc.Engine().Get_CalcModules({motCalcExecutor}))
    titles.insert(calc->Get_ModuleID(), calc->Get_Title());
  TQVRecordSet passes(db, QStringLiteral("nwm_calcpasses"));
  passes.SetLoadLookupValues(QStringLiteral("addressid"), false);
  passes.AddOrder(QStringLiteral("calctodate"), true);
  passes.AddOrder(QStringLiteral("passdate"), true);
  passes.AddOrder(QStringLiteral("id"), true);
  passes.Open();
  AOut << QStringLiteral("%1  %2  %3  %4  %5  %6\n")
              .arg(QStringLiteral("id"), 6)
              .arg(QStringLiteral("calc-to date"), -19)
              .arg(QStringLiteral("run at"), -19)
              .arg(QStringLiteral("state"), -8)
              .arg(QStringLiteral("rows"), 6)
              .arg(QStringLiteral("module"));
  for (passes.First(); !passes.Eof(); passes.Next()) {
    const QString module = passes.AsString(QStringLiteral("calcmodule"));
    const QList<TPassTableRows> tables = PassTableRows(db, passes.AsInteger(QStringLiteral("id")));
    int rows = 0;
    for (const TPassTableRows& table : tables)
      rows += table.Count;
    const QString title = titles.value(module);
    AOut << QStringLiteral("%1  %2  %3  %4  %5  %6\n")
                .arg(passes.AsInteger(QStringLiteral("id")), 6)
                .arg(DateText(passes.AsDateTime(QStringLiteral("calctodate"))), -19)
                .arg(DateText(passes.AsDateTime(QStringLiteral("passdate"))), -19)
                .arg(passes.AsInteger(QStringLiteral("calcpassstateid")) == 1 ? QStringLiteral("executed")
                                                                              : QStringLiteral("deleted"),
                     -8)
                .arg(rows, 6)
                .arg(title.isEmpty() || title == module ? module : QStringLiteral("%1 (%2)").arg(title, module));
    for (const TPassTableRows& table : tables)
      if (table.Count > 0)
        AOut << QString(8, u' ') << table.Table << ": " << table.Count << " rows, " << CurrencySumsText(db, table.Sums) << '\n';
  }
}

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  if (!AArgs.isEmpty()) {
    AErr << "nwmhost passes: takes no arguments\n";
    return 2;
  }
  TCalcCommandSession calc;
  if (!calc.Start(QStringLiteral("passes"), AOut, AErr))
    return 1;
  try {
    PrintPasses(calc, AOut);
    return 0;
  } catch (const Exception& e) {
    return calc.Fail(e.Message());
  }
}

const THostCommandRegistration registration{{"passes", "list the calculation passes, newest first (executor, rows booked per table)", &Run}};

}  // namespace
