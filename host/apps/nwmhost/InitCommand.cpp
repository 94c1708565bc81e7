// nwmhost init: creates or upgrades the database from the host's and the loaded modules' catalogues,
// starts the modules for the database's maintenance and prints a summary (--verbose: every change and table);
// --examples installs the example report templates (examples/reports, English and German).
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostReport.h"
#include "host/apps/nwmhost/HostTexts.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/DbDialect.h"
#include "host/data/DbUrl.h"
#include "host/dataimport/DataImportPlugin.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/UserAccess.h"
#include "host/reporting/ReportTemplates.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/TextCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// The example report templates: beside an installation's programs (share/nwm/examples/reports), else
// in the source tree the programs were built from.
QString ExampleReportsFolder() {
  const QString installed = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../share/nwm/examples/reports"));
  if (QDir(installed).exists()) return QDir::cleanPath(installed);
  return QStringLiteral(NWM_SOURCE_EXAMPLES_DIR "/reports");
}

// The template files of the folder and its language folders.
QStringList ExampleReportFiles(const QDir& AFolder) {
  QStringList files;
  for (const QString& sub : {QStringLiteral("."), QStringLiteral("de")})
    for (const QString& file : QDir(AFolder.filePath(sub)).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
      files << QDir::cleanPath(AFolder.filePath(sub + u'/' + file));
  return files;
}

// Stores every template file (as nwmhost report import does).
bool InstallExampleReports(TDatabase& ADatabase, const QDir& AFolder, bool AVerbose, QTextStream& AOut, QTextStream& AErr) {
  const QStringList files = ExampleReportFiles(AFolder);
  bool ok = true;
  for (const QString& file : files) {
    try {
      const QString done = TReportTemplates::Import(ADatabase, file);
      if (AVerbose) AOut << "  " << done << '\n';
    } catch (const Exception& e) {
      AErr << "nwmhost init: --examples: " << e.Message() << '\n';
      ok = false;
    }
  }
  AOut << HostText("InitExamplesInstalled").arg(AFolder.absolutePath(), QString::number(files.size())) << '\n';
  return ok;
}

// Whether the login may run init on the database: anybody creates a new one (and becomes its first
// administrator); a database that has users is upgraded and repaired by its administrators only.
bool MayMaintain(const QString& AUrl, const QString& ALogin) {
  const TDbUrl parsed = TDbUrl::Parse(AUrl);
  if (parsed.Kind() == TDbUrl::ukSQLiteFile && !QFileInfo::exists(parsed.FileName())) return true;
  std::unique_ptr<TDatabase> database;
  try {
    database = std::make_unique<TDatabase>(AUrl, THostSession::CatalogueFiles());
  } catch (const Exception&) {
    return true;  // the upgrade says why it cannot open it
  }
  TDbConnection& connection = database->Connection();
  if (!connection.Dialect().ExistingTables(connection.Database()).contains(QStringLiteral("main_users"), Qt::CaseInsensitive) ||
      !TUserAccess::HasUsers(*database))
    return true;
  const qint64 user = TUserAccess::FindUser(*database, ALogin);
  return user >= 0 && TUserAccess(*database, user).IsAdministrator();
}

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  bool verbose = false, examples = false;
  for (const QString& arg : AArgs) {
    if (arg == u"--verbose" && !verbose) verbose = true;
    else if (arg == u"--examples" && !examples) examples = true;
    else {
      AErr << "nwmhost init: " << HostText("InitArguments") << '\n';
      return 2;
    }
  }
  // Missing templates are found before anything is created.
  const QDir reports(ExampleReportsFolder());
  if (examples && ExampleReportFiles(reports).isEmpty()) {
    AErr << "nwmhost init: --examples: " << HostText("InitNoTemplates").arg(reports.absolutePath()) << '\n';
    return 1;
  }
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, true, true};
  THostSession session(options);
  if (!MayMaintain(options.DatabaseUrl.isEmpty() ? THostSession::DefaultDatabaseUrl() : options.DatabaseUrl, session.LoginName())) {
    AErr << "nwmhost init: " << HostText("InitNotAdministrator").arg(EscapeLineControlCharacters(session.LoginName())) << '\n';
    return 1;
  }
  bool ok = PrintErrors(session.LoadModules(), AErr);
  const QStringList done = session.OpenDatabase(true);
  const QString url = session.Database().Url().ToDisplayString();
  if (done.isEmpty())
    AOut << HostText("InitUpToDate").arg(url) << '\n';
  else
    AOut << HostText("InitUpgraded").arg(url, QString::number(done.size())) << '\n';
  if (verbose)
    for (const QString& step : done) AOut << "  " << step << '\n';
  ok = PrintErrors(session.StartModules(), AErr) && ok;
  // The data import's own rights: importing and exporting data.
  session.Main().GrantRightToAdministrators(TDataImportPlugin::ModuleGUID, TDataImportPlugin::ImportRight);
  session.Main().GrantRightToAdministrators(TDataImportPlugin::ModuleGUID, TDataImportPlugin::ExportRight);
  if (examples) ok = InstallExampleReports(session.Database(), reports, verbose, AOut, AErr) && ok;
  PrintModules(session, AOut, false);
  if (verbose)
    PrintTables(session, AOut);
  else
    AOut << HostText("InitVerboseHint") << '\n';
  return ok ? 0 : 1;
}

const THostCommandRegistration registration{
    {"init", "create or upgrade the database; --verbose lists the changes and the tables; --examples installs the example report templates", &Run}};

}  // namespace
