// nwmhost run-jobs: runs the server jobs waiting in the database's queue (and those asked for while they
// run) with the loaded modules, then ends.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"
#include "host/apps/nwmhost/HostReport.h"

#include "host/framework/ServerJobRunner.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/TextCheck.h"

namespace {

// Gives the printed word for a job's end state; a state other than done, failed or aborted prints
// as an empty string.
QString StateText(TServerJobState AState) {
  switch (AState) {
    case sjsDone: return HostText("JobDone");
    case sjsFailed: return HostText("JobFailed");
    case sjsAborted: return HostText("JobAborted");
  }
  return {};
}

// Exit codes: 2 when any argument is given; 1 when the database does not open, the login is not an
// administrator, running the queue throws, module loading or starting reports errors, or any job
// did not end done; 0 otherwise.
int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  if (!AArgs.isEmpty()) {
    AErr << "nwmhost run-jobs: " << HostText("NoArguments") << '\n';
    return 2;
  }
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmServer, false, false};
  THostSession session(options);
  // Loading errors are printed but do not stop the run; they only make the final exit code 1.
  bool ok = PrintErrors(session.LoadModules(), AErr);
  try {
    session.OpenDatabase(false);
  } catch (const Exception& e) {
    AErr << "nwmhost run-jobs: " << e.Message() << '\n';
    return 1;
  }
  // The jobs write what every user reads (tree data, totals): administrators run them.
  const qint64 caller = TUserAccess::FindUser(session.Database(), session.LoginName());
  // A negative id means the login name has no user in the database.
  if (caller < 0 || !TUserAccess(session.Database(), caller).IsAdministrator()) {
    AErr << "nwmhost run-jobs: " << HostText("JobsNotAdministrator").arg(EscapeLineControlCharacters(session.LoginName())) << '\n';
    return 1;
  }
  // PrintErrors is called before the && so starting errors are printed even when loading already
  // failed.
  ok = PrintErrors(session.StartModules(), AErr) && ok;
  TServerJobRunner runner(session.Database());
  // Reports each job as it ends and flushes, so its line appears while later jobs still run; a
  // done job's messages go to AOut, those of a failed or aborted one to AErr.
  runner.OnJobEnded = [&AOut, &AErr](const TServerJobOutcome& AOutcome) {
    AOut << AOutcome.Identifier.toString() << ' ' << AOutcome.Caption << ": " << StateText(AOutcome.State) << '\n';
    for (const QString& message : AOutcome.Messages) (AOutcome.State == sjsDone ? AOut : AErr) << "  " << message << '\n';
    AOut.flush();
  };
  QList<TServerJobOutcome> outcomes;
  try {
    outcomes = runner.RunQueue();
  } catch (const Exception& e) {
    AErr << "nwmhost run-jobs: " << e.Message() << '\n';
    return 1;
  }
  // Failed and aborted jobs are counted alike.
  int failed = 0;
  for (const TServerJobOutcome& outcome : outcomes)
    if (outcome.State != sjsDone) ++failed;
  AOut << HostText("JobsRun").arg(outcomes.size()).arg(failed) << '\n';
  return ok && failed == 0 ? 0 : 1;
}

const THostCommandRegistration registration{{"run-jobs", "run the server jobs waiting in the queue", &Run}};

}  // namespace
