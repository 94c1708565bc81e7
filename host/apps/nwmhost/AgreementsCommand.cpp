// nwmhost agreements CONTRACT MODULE: the special agreements' trial run of a career or distribution item
// over one contract, as the special-agreements dialog shows it: per person the percentage by the career
// plan alone, the change by the agreements and the total, then the run's log lines.
#include "host/apps/nwmhost/CalcCommand.h"
#include "host/apps/nwmhost/HostTexts.h"

#include "host/calc/ISpecialAgreementsTrial.h"
#include "host/framework/HostMainInterface.h"
#include "host/rtl/Exceptions.h"

namespace {

// Fixed notation with two decimals, so 12.5 prints as "12.50".
QString Percent(double AValue) { return QString::number(AValue, 'f', 2); }

// A value outside the four listed types falls back to the info text.
QString LogTypeName(TLogType AType) {
  switch (AType) {
  case ltError: return HostText("LogError");
  case ltWarning: return HostText("LogWarning");
  case ltInfo: return HostText("LogInfo");
  case ltHint: return HostText("LogHint");
  }
  return HostText("LogInfo");
}

// Exits with 2 on a usage error, 1 when the host start or the trial fails, and 0 once table and
// log are printed.
int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  // When the argument count is not 2, toLongLong is never called and ok stays false. So a wrong
  // count and a contract that is not an integer both give the usage error. MODULE is passed on as
  // given.
  bool ok = AArgs.size() == 2;
  const qint64 contract = ok ? AArgs[0].toLongLong(&ok) : 0;
  if (!ok) {
    AErr << "nwmhost agreements: usage: nwmhost agreements CONTRACT MODULE\n";
    return 2;
  }
  TCalcCommandSession calc;
  if (!calc.Start(QStringLiteral("agreements"), AOut, AErr))
    return 1;
  void* obj = nullptr;
  if (!calc.Session().Main().GetPluginInterface(ISpecialAgreementsTrial::IID, &obj))
    return calc.Fail(HostText("AgreementsNoModule"));
  const IntfPtr<ISpecialAgreementsTrial> trial =
      IntfPtr<ISpecialAgreementsTrial>::adopt(static_cast<ISpecialAgreementsTrial*>(obj));
  QList<TSpecialAgreementTrialRow> rows;
  QList<TSpecialAgreementTrialLine> log;
  QString error;
  // Two paths end in calc.Fail with exit 1 before anything reaches AOut: a false answer, whose
  // text arrives in error, and a thrown Exception.
  try {
    if (!trial->RunSpecialAgreementsTrial(contract, AArgs[1], rows, log, error))
      return calc.Fail(error);
  } catch (const Exception& e) {
    return calc.Fail(e.Message());
  }
  const QString headers[] = {HostText("AgreementsName"), HostText("AgreementsCareer"), HostText("AgreementsAgreement"),
                             HostText("AgreementsTotal"), HostText("AgreementsExtra")};
  // The header and every row use these widths, so the columns line up. The fifth column comes last
  // on the line and takes no width.
  const int widths[] = {HostColumnWidth(headers[0], -30), HostColumnWidth(headers[1], 10), HostColumnWidth(headers[2], 11),
                        HostColumnWidth(headers[3], 10)};
  AOut << QStringLiteral("%1  %2  %3  %4  %5\n")
              .arg(headers[0], widths[0])
              .arg(headers[1], widths[1])
              .arg(headers[2], widths[2])
              .arg(headers[3], widths[3])
              .arg(headers[4]);
  // One line per row. The last column says Yes or No by the row's IsUnexpected flag.
  for (const TSpecialAgreementTrialRow& row : rows)
    AOut << QStringLiteral("%1  %2  %3  %4  %5\n")
                .arg(row.Caption, widths[0])
                .arg(Percent(row.CarreerPercent), widths[1])
                .arg(Percent(row.DiffPercent), widths[2])
                .arg(Percent(row.TotalPercent), widths[3])
                .arg(HostText(row.IsUnexpected ? "Yes" : "No"));
  // The log follows the table, one line each, prefixed with its type's name.
  for (const TSpecialAgreementTrialLine& line : log)
    AOut << LogTypeName(line.LogType) << ": " << line.Text << '\n';
  return 0;
}

const THostCommandRegistration registration{
    {"agreements", "the special agreements' trial run of a career or distribution item over a contract", &Run}};

}  // namespace
