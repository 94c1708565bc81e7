// nwmhost agreements CONTRACT MODULE: the special agreements' trial run of a career or distribution item
// over one contract, as the special-agreements dialog shows it: per person the percentage by the career
// plan alone, the change by the agreements and the total, then the run's log lines.
#include "host/apps/nwmhost/CalcCommand.h"

#include "host/calc/ISpecialAgreementsTrial.h"
#include "host/framework/HostMainInterface.h"
#include "host/rtl/Exceptions.h"

namespace {

QString Percent(double AValue) { return QString::number(AValue, 'f', 2); }

const char* LogTypeName(TLogType AType) {
  switch (AType) {
  case ltError: return "error";
  case ltWarning: return "warning";
  case ltInfo: return "info";
  case ltHint: return "hint";
  }
  return "info";
}

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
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
    return calc.Fail(QStringLiteral("no loaded module offers special agreements"));
  const IntfPtr<ISpecialAgreementsTrial> trial =
      IntfPtr<ISpecialAgreementsTrial>::adopt(static_cast<ISpecialAgreementsTrial*>(obj));
  QList<TSpecialAgreementTrialRow> rows;
  QList<TSpecialAgreementTrialLine> log;
  QString error;
  try {
    if (!trial->RunSpecialAgreementsTrial(contract, AArgs[1], rows, log, error))
      return calc.Fail(error);
  } catch (const Exception& e) {
    return calc.Fail(e.Message());
  }
  AOut << QStringLiteral("%1  %2  %3  %4  %5\n")
              .arg(QStringLiteral("name"), -30)
              .arg(QStringLiteral("career %"), 10)
              .arg(QStringLiteral("agreement %"), 11)
              .arg(QStringLiteral("total %"), 10)
              .arg(QStringLiteral("extra"));
  for (const TSpecialAgreementTrialRow& row : rows)
    AOut << QStringLiteral("%1  %2  %3  %4  %5\n")
                .arg(row.Caption, -30)
                .arg(Percent(row.CarreerPercent), 10)
                .arg(Percent(row.DiffPercent), 11)
                .arg(Percent(row.TotalPercent), 10)
                .arg(row.IsUnexpected ? QStringLiteral("yes") : QStringLiteral("no"));
  for (const TSpecialAgreementTrialLine& line : log)
    AOut << LogTypeName(line.LogType) << ": " << line.Text << '\n';
  return 0;
}

const THostCommandRegistration registration{
    {"agreements", "the special agreements' trial run of a career or distribution item over a contract", &Run}};

}  // namespace
