// nwmhost init: creates or upgrades the database from the host's and the loaded modules' catalogues,
// starts the modules for the database's maintenance and prints what the database holds.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostReport.h"
#include "host/dataimport/DataImportPlugin.h"
#include "host/framework/HostMainInterface.h"

namespace {

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  if (!AArgs.isEmpty()) {
    AErr << "nwmhost init: takes no arguments\n";
    return 2;
  }
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, true, true};
  THostSession session(options);
  bool ok = PrintErrors(session.LoadModules(), AErr);
  const QStringList done = session.OpenDatabase(true);
  AOut << (done.isEmpty() ? QStringLiteral("Database is up to date\n") : QStringLiteral("Database created or upgraded:\n"));
  for (const QString& step : done) AOut << "  " << step << '\n';
  ok = PrintErrors(session.StartModules(), AErr) && ok;
  // The data import's own rights: importing and exporting data.
  session.Main().GrantRightToAdministrators(TDataImportPlugin::ModuleGUID, TDataImportPlugin::ImportRight);
  session.Main().GrantRightToAdministrators(TDataImportPlugin::ModuleGUID, TDataImportPlugin::ExportRight);
  PrintModules(session, AOut, false);
  PrintTables(session, AOut);
  return ok ? 0 : 1;
}

const THostCommandRegistration registration{{"init", "create or upgrade the database and show what it holds", &Run}};

}  // namespace
