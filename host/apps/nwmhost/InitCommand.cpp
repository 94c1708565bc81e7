// nwmhost init: creates or upgrades the database from the host's and the loaded modules' catalogues,
// starts the modules for the database's maintenance and prints a summary (--verbose: every change and table).
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostReport.h"
#include "host/data/Database.h"
#include "host/dataimport/DataImportPlugin.h"
#include "host/framework/HostMainInterface.h"

namespace {

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  const bool verbose = AArgs == QStringList{QStringLiteral("--verbose")};
  if (!AArgs.isEmpty() && !verbose) {
    AErr << "nwmhost init: takes no arguments but --verbose\n";
    return 2;
  }
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, true, true};
  THostSession session(options);
  bool ok = PrintErrors(session.LoadModules(), AErr);
  const QStringList done = session.OpenDatabase(true);
  const QString url = session.Database().Url().ToDisplayString();
  if (done.isEmpty())
    AOut << "Database is up to date: " << url << '\n';
  else
    AOut << "Database created or upgraded: " << url << " (" << done.size() << " changes)\n";
  if (verbose)
    for (const QString& step : done) AOut << "  " << step << '\n';
  ok = PrintErrors(session.StartModules(), AErr) && ok;
  // The data import's own rights: importing and exporting data.
  session.Main().GrantRightToAdministrators(TDataImportPlugin::ModuleGUID, TDataImportPlugin::ImportRight);
  session.Main().GrantRightToAdministrators(TDataImportPlugin::ModuleGUID, TDataImportPlugin::ExportRight);
  PrintModules(session, AOut, false);
  if (verbose)
    PrintTables(session, AOut);
  else
    AOut << "nwmhost init --verbose lists the changes and the tables\n";
  return ok ? 0 : 1;
}

const THostCommandRegistration registration{{"init", "create or upgrade the database; --verbose lists the changes and the tables", &Run}};

}  // namespace
