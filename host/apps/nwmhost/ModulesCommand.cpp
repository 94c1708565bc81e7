// nwmhost modules: the loaded modules with their data modules, rights and forms.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostReport.h"

namespace {

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  if (!AArgs.isEmpty()) {
    AErr << "nwmhost modules: takes no arguments\n";
    return 2;
  }
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, false, false};
  THostSession session(options);
  bool ok = PrintErrors(session.LoadModules(), AErr);
  session.OpenDatabase(true);
  ok = PrintErrors(session.StartModules(), AErr) && ok;
  PrintModules(session, AOut, true);
  return ok ? 0 : 1;
}

const THostCommandRegistration registration{{"modules", "list the loaded modules, their data modules, rights and forms", &Run}};

}  // namespace
