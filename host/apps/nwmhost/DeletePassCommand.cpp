// nwmhost delete-pass [--undo-exported] ID: deletes a calculation pass as the run form does, with every other
// pass of its calc-to date, newest first; a run with a transferred payout is refused, one whose payouts were
// exported only with --undo-exported.
#include "host/apps/nwmhost/CalcCommand.h"
#include "host/apps/nwmhost/HostTexts.h"

#include "host/calc/CalcPasses.h"
#include "host/data/AccessScope.h"
#include "host/data/DatabaseClaim.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Exceptions.h"

namespace {

const QString Passes = QStringLiteral("nwm_calcpasses");
constexpr int PassExecuted = 1;

// The pass's state, 0 when there is no such pass.
int PassState(TDatabase& ADb, qint64 AID) {
  TQVRecordSet pass(ADb, Passes);
  pass.Filters().AddFilter(QStringLiteral("id"), AID);
  pass.Open();
  return pass.RecordCount() == 0 ? 0 : int(pass.AsInteger(QStringLiteral("calcpassstateid")));
}

int DeleteRun(TCalcCommandSession& ACalc, qint64 AID, bool AUndoExported, QTextStream& AOut) {
  // Claimed before the pass is read: a run that a killed process left is removed first. A pass of that
  // run is then deleted as asked (the removal said so in the log lines).
  // The state is only compared after the claim, which asks the deletion's right first: read in the system
  // scope, it tells a user without the right nothing.
  const bool executedBefore = [&] {
    TSystemAccessScope beforeTheClaim;
    return PassState(ACalc.Session().Database(), AID) == PassExecuted;
  }();
  const auto claim = ACalc.Engine().ClaimCalculation(QStringLiteral("the deletion of a calculation pass"));
  // The deletion's right was asked: it reads its run's passes, payouts and deliveries as its own work,
  // under the user's row filters.
  const TDoorReadScope door;
  TQVRecordSet pass(ACalc.Session().Database(), Passes);
  pass.Filters().AddFilter(QStringLiteral("id"), AID);
  pass.Open();
  if (pass.RecordCount() == 0)
    return ACalc.Fail(HostText("DeleteNoPass").arg(AID));
  if (pass.AsInteger(QStringLiteral("calcpassstateid")) != PassExecuted)
    return executedBefore ? 0 : ACalc.Fail(HostText("DeleteDeletedAlready").arg(AID));
  // The run goes whole or not at all: a pass refused (a transferred payout) keeps every pass of it.
  const QList<qint64> run = PassesOfTheSameRun(ACalc.Session().Database(), pass.AsDateTime(QStringLiteral("calctodate")));
  if (const QString refusal = ACalc.Engine().RunDeletionRefusal(run); !refusal.isEmpty())
    return ACalc.Fail(refusal);
  // Exported payouts are undone only when asked for: nobody is there to answer the question.
  if (const QString question = ACalc.Engine().ExportedPayoutsQuestion(run); !question.isEmpty() && !AUndoExported)
    return ACalc.Fail(question + u'\n' + HostText("DeleteUndoExportedHint").arg(AID));
  // Delivered statements do not stop the undo (the next delivery replaces them) but are named once it is
  // done; they are found by the bookings the deletion removes.
  const QString delivered = ACalc.Engine().DeliveredStatementsText(run, false);
  bool deleted = true;
  for (qint64 id : run)
    if (ACalc.Engine().CanDeleteCalculation(id))
      deleted = ACalc.Engine().DeleteCalculation(id) && deleted;
  if (!deleted)
    return ACalc.Fail(HostText("DeleteRefused"));
  if (!delivered.isEmpty())
    AOut << delivered << '\n';
  return 0;
}

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  QStringList args = AArgs;
  const bool undoExported = args.removeAll(QStringLiteral("--undo-exported")) > 0;
  bool ok = false;
  const qint64 id = args.size() == 1 ? args[0].toLongLong(&ok) : 0;
  if (!ok || id <= 0) {
    AErr << "nwmhost delete-pass: usage: nwmhost delete-pass [--undo-exported] ID (" << HostText("PassIdHint") << ")\n";
    return 2;
  }
  TCalcCommandSession calc;
  if (!calc.Start(QStringLiteral("delete-pass"), AOut, AErr))
    return 1;
  try {
    return DeleteRun(calc, id, undoExported, AOut);
  } catch (const Exception& e) {
    return calc.Fail(e.Message());
  }
}

const THostCommandRegistration registration{
    {"delete-pass", "delete a calculation pass with the other passes of its run", &Run}};

}  // namespace
