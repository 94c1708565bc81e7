// nwmhost passes: the calculation passes, newest first.
#include "host/apps/nwmhost/CalcCommand.h"

#include "host/data/QVRecordSet.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"

namespace {

QString DateText(TDateTime AValue) {
  return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), AValue, TFormatSettings::Invariant());
}

void PrintPasses(TDatabase& ADb, QTextStream& AOut) {
  TQVRecordSet passes(ADb, QStringLiteral("nwm_calcpasses"));
  passes.SetLoadLookupValues(QStringLiteral("addressid"), false);
  passes.AddOrder(QStringLiteral("calctodate"), true);
  passes.AddOrder(QStringLiteral("passdate"), true);
  passes.AddOrder(QStringLiteral("id"), true);
  passes.Open();
  AOut << QStringLiteral("%1  %2  %3  %4  %5\n")
              .arg(QStringLiteral("id"), 6)
              .arg(QStringLiteral("calc-to date"), -19)
              .arg(QStringLiteral("run at"), -19)
              .arg(QStringLiteral("state"), -8)
              .arg(QStringLiteral("module"));
  for (passes.First(); !passes.Eof(); passes.Next())
    AOut << QStringLiteral("%1  %2  %3  %4  %5\n")
                .arg(passes.AsInteger(QStringLiteral("id")), 6)
                .arg(DateText(passes.AsDateTime(QStringLiteral("calctodate"))), -19)
                .arg(DateText(passes.AsDateTime(QStringLiteral("passdate"))), -19)
                .arg(passes.AsInteger(QStringLiteral("calcpassstateid")) == 1 ? QStringLiteral("executed")
                                                                              : QStringLiteral("deleted"),
                     -8)
                .arg(passes.AsString(QStringLiteral("calcmodule")));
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
    PrintPasses(calc.Session().Database(), AOut);
    return 0;
  } catch (const Exception& e) {
    return calc.Fail(e.Message());
  }
}

const THostCommandRegistration registration{{"passes", "list the calculation passes, newest first", &Run}};

}  // namespace
