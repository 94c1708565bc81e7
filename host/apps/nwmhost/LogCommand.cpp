// nwmhost log PASS: the calculation log a pass stored, in the order it was written, with the run form's right;
// a user whose access filters narrow what he reads sees the lines naming a contract, partner, address or
// commission line he may see (the log's access links).
#include "host/apps/nwmhost/CalcCommand.h"
#include "host/apps/nwmhost/HostTexts.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"

namespace {

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  bool ok = false;
  const qint64 pass = AArgs.value(0).toLongLong(&ok);
  if (AArgs.size() != 1 || !ok) throw EUsage(QStringLiteral("log: usage: nwmhost log PASS (") + HostText("PassIdHint") + u')');
  TCalcCommandSession calc;
  if (!calc.Start(QStringLiteral("log"), AOut, AErr)) return 1;
  if (const QString refusal = calc.Engine().ReadRefusal(); !refusal.isEmpty()) return calc.Fail(refusal);
  try {
    TDatabase& db = calc.Session().Database();
    TClientSQL passes(db, QStringLiteral("nwm_calcpasses"), csaSelect);
    passes.AddField(QStringLiteral("id"));
    passes.Filters().AddFilter(QStringLiteral("id"), pass);
    if (passes.Execute() == 0) return calc.Fail(HostText("LogNoPass").arg(pass));
    TQVRecordSet log(db, QStringLiteral("nwm_calclog"));
    log.SetLoadLookupValues(QStringLiteral("addressid"), false);
    log.Filters().AddFilter(QStringLiteral("calcpassid"), pass);
    log.AddOrder(QStringLiteral("id"));
    log.Open();
    static const char* const Kinds[] = {"LogError", "LogWarning", "", "LogHint"};
    int count = 0;
    for (log.First(); !log.Eof(); log.Next(), ++count) {
      const int kind = int(log.AsInteger(QStringLiteral("entrytype")));
      const QString mark = kind >= 0 && kind < 4 && *Kinds[kind] ? QStringLiteral("[%1] ").arg(HostText(Kinds[kind])) : QString();
      AOut << FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), log.AsDateTime(QStringLiteral("entrydate")), TFormatSettings::Invariant())
           << ": " << QString(2 * qMax(0, int(log.AsInteger(QStringLiteral("loglevel")))), u' ') << mark
           << log.AsString(QStringLiteral("logmessage")) << '\n';
    }
    if (count == 0) AOut << HostText("LogEmpty").arg(pass) << '\n';
    return 0;
  } catch (const Exception& e) {
    return calc.Fail(e.Message());
  }
}

const THostCommandRegistration registration{{"log", "the calculation log a pass stored (log PASS)", &Run}};

}  // namespace
