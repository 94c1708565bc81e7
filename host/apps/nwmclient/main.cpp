// nwmclient [--db URL] [--module FILE]... [--no-default-modules] [--language CODE] [--user LOGIN] [--open TABLE:ID] [--print-menu]
// The desktop client on the same database as nwmhost. --open shows a record through its table's action
// handler (in the record editor window) and prints the handler's answer; --print-menu prints the menus and quits.
#include "host/ui/ClientApplication.h"
#include "host/ui/ClientCRMDelivery.h"
#include "host/ui/ClientMainWindow.h"
#include "host/ui/QtProgressService.h"
#include "host/ui/QtFileChoiceService.h"
#include "host/ui/DataImportDialog.h"
#include "host/ui/QtMessageService.h"
#include "host/ui/QVRecordEditorWindow.h"
#include "host/ui/QVRecordSearchDialog.h"
#include "host/ui/ReportPopupMenu.h"
#include "host/ui/UiTexts.h"

#include "host/data/DatabaseClaim.h"
#include "host/data/QVRecordDependencyHandlerClient.h"
#include "host/framework/CVBTableActionHandlerClient.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostSession.h"
#include "host/framework/CVBLang.h"
#include "host/framework/LanguageTable.h"
#include "host/framework/UserFormats.h"

#include "host/rtl/Exceptions.h"
#include "host/rtl/OwnerFiles.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

namespace {

THostOptions ReadOptions(const QCommandLineParser& AParser) {
  THostOptions options;
  options.DatabaseUrl = AParser.value(QStringLiteral("db"));
  options.Language = AParser.value(QStringLiteral("language"));
  options.Formats = AParser.value(QStringLiteral("formats"));
  options.UserLogin = AParser.value(QStringLiteral("user"));
  options.Startup = {hrmClient, false, false};
  // The client deliverables installed beside the program.
  if (!AParser.isSet(QStringLiteral("no-default-modules")))
    options.Modules = THostSession::InstalledModules({"Pertrix", "Calvane", "Forexa", "Pecuma"});
  options.Modules += qEnvironmentVariable("NWM_MODULES").split(u':', Qt::SkipEmptyParts);
  options.Modules += AParser.values(QStringLiteral("module"));
  return options;
}

}  // namespace

int main(int argc, char* argv[]) {
  CreateFilesOwnerOnly();  // the database, its folder, outputs and logs hold the organisation's data
  TClientApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("nwm"));
  QApplication::setApplicationDisplayName(QStringLiteral("NWM"));
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOptions({{QStringLiteral("db"), QStringLiteral("Database URL."), QStringLiteral("URL")},
                     {QStringLiteral("module"), QStringLiteral("Load this module library too."), QStringLiteral("FILE")},
                     {QStringLiteral("no-default-modules"), QStringLiteral("Load only the modules named.")},
                     {QStringLiteral("language"), QStringLiteral("de, en, fr or it for this run."), QStringLiteral("CODE")},
                     {QStringLiteral("formats"), QStringLiteral("Number and date formats of this locale (de, en, de_CH, ...)."),
                      QStringLiteral("LOCALE")},
                     {QStringLiteral("user"), QStringLiteral("Log in as LOGIN."), QStringLiteral("LOGIN")},
                     {QStringLiteral("open"), QStringLiteral("Show record ID of TABLE."), QStringLiteral("TABLE:ID")},
                     {QStringLiteral("print-menu"), QStringLiteral("Print the menus and quit.")}});
  QTextStream err(stderr);
  if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
    err << "nwmclient: " << (parser.errorText().isEmpty() ? QStringLiteral("takes no arguments") : parser.errorText())
        << " (nwmclient --help shows the usage)\n";
    return 2;
  }
  if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
  if (parser.isSet(QStringLiteral("language")) && !TLanguageTable::Languages.contains(parser.value(QStringLiteral("language")))) {
    err << "nwmclient: --language: unknown language \"" << parser.value(QStringLiteral("language")) << "\" (de, en, fr or it)\n";
    return 2;
  }
  if (parser.isSet(QStringLiteral("formats")) && !TUserFormats::IsLocaleName(parser.value(QStringLiteral("formats")))) {
    err << "nwmclient: --formats: \"" << parser.value(QStringLiteral("formats")) << "\" names no locale\n";
    return 2;
  }
  // Without --language and the installation's setting, texts follow the process locale.
  TCVBLang::SetFallbackLanguage(TCVBLang::ProcessLanguage());
  try {
    THostSession session(ReadOptions(parser));
    QStringList errors = session.LoadModules();
    try {
      session.OpenDatabase(true);
    } catch (const EDatabaseClaimed&) {
      // An upgrade that is due waits for no run: said in the user's language, naming the run.
      TClaimHolder run;
      if (!TDatabaseClaim::HeldElsewhere(session.Database(), QStringLiteral("calculation"), &run)) throw;
      err << "nwmclient: " << UiText(QStringLiteral("UpgradeDuringRun")).arg(run.User, run.Started, QString::number(run.Pid), run.Host) << '\n';
      return 1;
    }
    errors += session.StartModules();
    for (const QString& error : errors) err << "nwmclient: " << error << '\n';
    session.Main().SetMessages(std::make_unique<TQtMessageService>());
    TClientApplication::LoadQtTranslations(TCVBLang::ActiveLanguage());
    InstallReportPrintHandler();
    session.Main().SetFileChoice(std::make_unique<TQtFileChoiceService>());
    TDataImportDialog::Install();
    session.Main().SetRecordEditor(std::make_unique<TQtRecordEditorService>());
    session.Main().SetRecordSearch(std::make_unique<TQtRecordSearchService>());
    session.Main().SetProgress(std::make_unique<TQtProgressService>());
    TClientCRMDelivery::Install(session.Database(), HostGlobalSettingsRef());
    // A deletion's dependency check may show its message to the user on the window's thread.
    TQVRecordDependencyHandlerClient::SetUserMessagesAllowed([&session] { return session.Main().IsMainThread(); });
    struct TResetHook {
      ~TResetHook() {
        TQVRecordDependencyHandlerClient::SetUserMessagesAllowed({});
        TClientCRMDelivery::Uninstall();
      }
    } resetHook;
    TClientMainWindow window(session);
    window.ShowStartPage();  // the first tab: the modules' start-page items
    if (parser.isSet(QStringLiteral("open"))) {
      const QString target = parser.value(QStringLiteral("open"));
      const QString table = target.section(u':', 0, 0);
      bool ok = false;
      const qint64 id = target.section(u':', 1).toLongLong(&ok);
      if (!ok || table.isEmpty()) {
        err << "nwmclient: --open takes TABLE:ID\n";
        return 2;
      }
      // An address no module shows opens in the address card.
      if (!TCVBTableActionHandlerClient::Handles(table) && table.compare(QLatin1String("adresses"), Qt::CaseInsensitive) != 0) {
        err << "nwmclient: no module shows records of \"" << table << "\"\n";
        return 1;
      }
      // A record that cannot be shown (missing, hidden from the user, a table he may not read, refused by
      // its editor) is said so, here and in a box of the window, and the client goes on.
      qint64 answer = 0;
      const QString message = window.OpenRecordForUser(table, id, &answer);
      QTextStream(stdout) << target << ": " << answer << '\n';
      if (!message.isEmpty()) {
        err << "nwmclient: " << message << Qt::endl;
        errors << message;
      }
    }
    if (parser.isSet(QStringLiteral("print-menu"))) {
      QTextStream(stdout) << window.MenuOutline().join(u'\n') << '\n';
      return errors.isEmpty() ? 0 : 1;
    }
    for (const QString& error : errors) session.Main().Messages()->ShowMessage(mtError, error);
    window.resize(1024, 700);
    window.show();
    return app.exec();
  } catch (const Exception& e) {
    err << "nwmclient: " << e.Message() << '\n';
  }
  return 1;
}
