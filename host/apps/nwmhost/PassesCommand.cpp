// nwmhost passes: the calculation passes, newest first, with the executor's title, the rows each booked
// and, below it, its rows per booking table (count and sum), with the run form's right: the rows the user
// may read (a restricted user counts the bookings of the contracts and partners he sees).
#include "host/apps/nwmhost/CalcCommand.h"
#include "host/apps/nwmhost/HostTexts.h"

#include "host/apps/nwmhost/HostReport.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"

#include <QHash>

namespace {

// Invariant format settings keep the date text the same whatever the locale.
QString DateText(TDateTime AValue) {
  return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), AValue, TFormatSettings::Invariant());
}

void PrintPasses(TCalcCommandSession& ACalc, QTextStream& AOut) {
  TDatabase& db = ACalc.Session().Database();
  // Maps each executor's module ID to its title; only executor items are asked, so a pass run by
  // any other module finds no title.
  QHash<QString, QString> titles;
  for (const IntfPtr<INWMCalc>& calc : ACalc.Engine().Get_CalcModules({motCalcExecutor}))
    titles.insert(calc->Get_ModuleID(), calc->Get_Title());
  TQVRecordSet passes(db, QStringLiteral("nwm_calcpasses"));
  passes.SetLoadLookupValues(QStringLiteral("addressid"), false);
  // Sorted newest first by calc-to date; passes with the same calc-to date are ordered by run
  // date, then by id.
  passes.AddOrder(QStringLiteral("calctodate"), true);
  passes.AddOrder(QStringLiteral("passdate"), true);
  passes.AddOrder(QStringLiteral("id"), true);
  passes.Open();
  const QString headers[] = {HostText("ColId"), HostText("ColCalcTo"), HostText("ColRunAt"), HostText("ColState"),
                             HostText("ColRows"), HostText("ColModule")};
  // In QString::arg a negative width left-aligns (dates, state) and a positive one right-aligns
  // (id, rows); the module column is last and gets no padding.
  const int widths[] = {HostColumnWidth(headers[0], 6), HostColumnWidth(headers[1], -19), HostColumnWidth(headers[2], -19),
                        HostColumnWidth(headers[3], -8), HostColumnWidth(headers[4], 6)};
  AOut << QStringLiteral("%1  %2  %3  %4  %5  %6\n")
              .arg(headers[0], widths[0])
              .arg(headers[1], widths[1])
              .arg(headers[2], widths[2])
              .arg(headers[3], widths[3])
              .arg(headers[4], widths[4])
              .arg(headers[5]);
  for (passes.First(); !passes.Eof(); passes.Next()) {
    const QString module = passes.AsString(QStringLiteral("calcmodule"));
    // The per-table rows are read once for each pass, and the pass's row total is their sum:
    // tables with 3 and 5 rows give 8.
    const QList<TPassTableRows> tables = PassTableRows(db, passes.AsInteger(QStringLiteral("id")), true);
    int rows = 0;
    for (const TPassTableRows& table : tables)
      rows += table.Count;
    const QString title = titles.value(module);
    // State 1 prints as executed and any other value as deleted; the module shows bare when it has
    // no title or the title equals its ID, otherwise as "Title (ID)".
    AOut << QStringLiteral("%1  %2  %3  %4  %5  %6\n")
                .arg(passes.AsInteger(QStringLiteral("id")), widths[0])
                .arg(DateText(passes.AsDateTime(QStringLiteral("calctodate"))), widths[1])
                .arg(DateText(passes.AsDateTime(QStringLiteral("passdate"))), widths[2])
                .arg(HostText(passes.AsInteger(QStringLiteral("calcpassstateid")) == 1 ? "PassExecuted" : "PassDeleted"), widths[3])
                .arg(rows, widths[4])
                .arg(title.isEmpty() || title == module ? module : QStringLiteral("%1 (%2)").arg(title, module));
    // The breakdown skips tables with no rows and is indented 8 spaces below the pass line.
    for (const TPassTableRows& table : tables)
      if (table.Count > 0)
        AOut << QString(8, u' ') << table.Table << ": " << HostText("Rows").arg(table.Count) << ", " << CurrencySumsText(db, table.Sums) << '\n';
  }
}

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  if (!AArgs.isEmpty()) {
    AErr << "nwmhost passes: " << HostText("NoArguments") << '\n';
    return 2;
  }
  TCalcCommandSession calc;
  if (!calc.Start(QStringLiteral("passes"), AOut, AErr))
    return 1;
  // The read right is checked before any query; a refusal ends the command through Fail.
  if (const QString refusal = calc.Engine().ReadRefusal(); !refusal.isEmpty())
    return calc.Fail(refusal);
  try {
    // A database exception while printing ends in Fail, and the lines already written stay in the
    // output.
    PrintPasses(calc, AOut);
    return 0;
  } catch (const Exception& e) {
    return calc.Fail(e.Message());
  }
}

const THostCommandRegistration registration{{"passes", "list the calculation passes, newest first (executor, rows booked per table)", &Run}};

}  // namespace
