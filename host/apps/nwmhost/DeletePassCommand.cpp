// nwmhost delete-pass ID: deletes a calculation pass as the run form does, with every other pass of its
// calc-to date, newest first.
#include "host/apps/nwmhost/CalcCommand.h"

#include "host/calc/CalcPasses.h"
#include "host/data/DatabaseClaim.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Exceptions.h"

namespace {

const QString Passes = QStringLiteral("nwm_calcpasses");
constexpr int PassExecuted = 1;

int DeleteRun(TCalcCommandSession& ACalc, qint64 AID) {
  // Claimed before the pass is read: a run that a killed process left is removed first.
  const auto claim = ACalc.Engine().ClaimCalculation(QStringLiteral("the deletion of a calculation pass"));
  TQVRecordSet pass(ACalc.Session().Database(), Passes);
  pass.Filters().AddFilter(QStringLiteral("id"), AID);
  pass.Open();
  if (pass.RecordCount() == 0)
    return ACalc.Fail(QStringLiteral("there is no calculation pass %1").arg(AID));
  if (pass.AsInteger(QStringLiteral("calcpassstateid")) != PassExecuted)
    return ACalc.Fail(QStringLiteral("calculation pass %1 is deleted already").arg(AID));
  if (!ACalc.Engine().CanDeleteCalculation(AID))
    return ACalc.Fail(ACalc.Text(QStringLiteral("IDS_CDC")));
  bool deleted = true;
  for (qint64 id : PassesOfTheSameRun(ACalc.Session().Database(), pass.AsDateTime(QStringLiteral("calctodate"))))
    if (ACalc.Engine().CanDeleteCalculation(id))
      deleted = ACalc.Engine().DeleteCalculation(id) && deleted;
  return deleted ? 0 : ACalc.Fail(QStringLiteral("the deletion was refused"));
}

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  bool ok = false;
  const qint64 id = AArgs.size() == 1 ? AArgs[0].toLongLong(&ok) : 0;
  if (!ok || id <= 0) {
    AErr << "nwmhost delete-pass: usage: nwmhost delete-pass ID (a pass id, see nwmhost passes)\n";
    return 2;
  }
  TCalcCommandSession calc;
  if (!calc.Start(QStringLiteral("delete-pass"), AOut, AErr))
    return 1;
  try {
    return DeleteRun(calc, id);
  } catch (const Exception& e) {
    return calc.Fail(e.Message());
  }
}

const THostCommandRegistration registration{
    {"delete-pass", "delete a calculation pass with the other passes of its run", &Run}};

}  // namespace
