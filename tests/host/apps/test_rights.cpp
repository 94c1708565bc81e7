// Who may do what in a back office, over the example organisation: the administrator "tester", the clerk
// "clerk" (granted the month-end rights by nwmhost user grant, nothing else) and "guest" (no right at all),
// each against every form of the client's menus (opens, read-only or refused) and every writing command
// (runs, or is refused naming the right); a refusal writes nothing. Then the README's month end for a clerk,
// and the enterprise access filters switched on with nwmhost acl, acting in the clerk's client.
#include "host/apps/HostProgram.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/ClientPluginBaseGUI.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/PluginManager.h"
#include "host/framework/UserRights.h"
#include "host/modules/CRMPlugin.h"
#include "host/rtl/TextCheck.h"
#include "host/ui/ClientMainWindow.h"
#include "host/ui/QVGridView.h"
#include "plugins/src/persons-ui/_frmPluginNWMCalculations.h"

#include "support/ClientUiTest.h"
#include "support/TestDatabase.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

// What an administrator grants a clerk who does the month end: import the insurer's statement, assign
// its lines and run the month, write the statements and export the payouts.
const QStringList MonthEndRights{"Import data", "Write access to sales person accounts", "Sales/Calculation", "Export data",
                                 "Show commissions on policies"};

enum TState { Refused, ReadOnly, Writable, Opens };
const char* const StateNames[] = {"refused", "read-only", "writable", "opens"};

class RightsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { EnsureWidgetApplication("test_rights"); }
  void SetUp() override {
    FTestDb = std::make_unique<TestDatabase>();
    Admin({"init", "--examples"});
    Admin({"import", Example("organisation/organisation.qvxml")});
    Admin({"user", "add", "clerk"});
    Admin({"user", "add", "guest"});
    Admin(QStringList{"user", "grant", "clerk"} + MonthEndRights);
  }
  void TearDown() override {
    FWindow.reset();
    FSession.reset();
    FTestDb.reset();
    TCVBLang::SetLanguageOverride(QString());
  }
  static QString Example(const QString& APath) { return TestDatabase::SourcePath(QStringLiteral("examples/") + APath); }
  THostProgramRun Host(const QString& ALogin, const QStringList& AArgs) {
    return RunHostProgram(QStringLiteral("nwmhost"), QStringList{"--db", FTestDb->Url(), "--user", ALogin, "--language", "en", "--formats", "en",
                                                                 "--today", "2024-05-02"} +
                                                         AArgs);
  }
  void Admin(const QStringList& AArgs) {
    const THostProgramRun run = Host(QStringLiteral("tester"), AArgs);
    ASSERT_EQ(run.ExitCode, 0) << AArgs.join(u' ').toStdString() << ": " << run.Err.toStdString();
  }
  std::unique_ptr<TDatabase> Open() {
    QStringList catalogues;
    for (const char* file : {"host/framework/catalogue/framework.json", "host/framework/catalogue/users.json", "host/framework/catalogue/jobs.json",
                             "host/modules/catalogue/addresses.json", "host/modules/catalogue/crm.json", "host/reporting/catalogue/reporting.json",
                             "plugins/src/persons/data/catalogue.json", "plugins/src/persons/data/import.json",
                             "plugins/src/persons/data/calculation.json", "plugins/src/generalcalc/data/catalogue.json"})
      catalogues << TestDatabase::SourcePath(QLatin1String(file));
    return std::make_unique<TDatabase>(FTestDb->Url(), catalogues);
  }
  // What the commands may change: commission lines, passes, payouts, rights, report templates, the journal
  // and the outbox, the server jobs' queue, the installation's modes, premium invoices' matches, premium
  // periods and the filed documents.
  QStringList Written() {
    auto db = Open();
    QStringList rows = TableRows(*db, "nwmgc_commissions", {"id", "contractid", "calcpassid"}) + TableRows(*db, "nwm_calcpasses", {"id", "calcpassstateid"}) +
                       TableRows(*db, "nwm_payoutrecords", {"id", "amount"}) + TableRows(*db, "main_userrights", {"userid", "moduleguid", "rightid"}) +
                       TableRows(*db, "report_templates", {"id", "name", "active"}) + TableRows(*db, "crm_actions", {"id", "ownerid"}) +
                       TableRows(*db, "crm_outbox", {"id"}) + TableRows(*db, "nwm_serverjobs", {"id", "jobid", "state", "rerun"}) +
                       TableRows(*db, "main_users", {"id", "login", "isadmin"}) +
                       TableRows(*db, "nwm_contractinvoices", {"id", "contractid", "guessedcustomerid", "guessedsocietyid", "oldcontractamount",
                                                               "contractamountdiff"}) +
                       TableRows(*db, "nwm_contractpaymodeperioddata", {"id", "contractid", "contractamount"});
    rows << TGlobalSettings(*db).ReadString(QStringLiteral("System"), QStringLiteral("NWMPluginModes"), QString());
    QDirIterator files(FDir.filePath(QStringLiteral("documents")), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) rows << files.next();
    return rows;
  }
  // ALogin runs AArgs (AShown in the trace): it ends with AExitCode saying ASays; a refusal writes nothing,
  // no row and no --out file.
  void ExpectRun(const char* ALogin, const QStringList& AShown, const QStringList& AArgs, int AExitCode, const QString& ASays) {
    SCOPED_TRACE((QLatin1String(ALogin) + u' ' + AShown.join(u' ')).toStdString());
    const QStringList before = Written();
    const THostProgramRun run = Host(QLatin1String(ALogin), AArgs);
    EXPECT_EQ(run.ExitCode, AExitCode) << run.Err.toStdString() << run.Out.toStdString();
    EXPECT_TRUE((run.Out + run.Err).contains(ASays)) << run.Err.toStdString() << run.Out.toStdString();
    if (AExitCode != 0) {
      EXPECT_EQ(Written(), before);
      const int out = int(AArgs.indexOf(QStringLiteral("--out")));
      if (out >= 0) EXPECT_FALSE(QFile::exists(AArgs[out + 1]));
    }
  }
  // The example billing file for another contract number and invoice number.
  QString BillingFile(const QString& AName, const QString& AContractNo, const QString& AInvoiceNo) {
    QFile example(Example(QStringLiteral("igb2b/billing-5.21.xml")));
    EXPECT_TRUE(example.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(example.readAll());
    text.replace(QStringLiteral("<contractNo>B-521</contractNo>"), QStringLiteral("<contractNo>%1</contractNo>").arg(AContractNo));
    text.replace(QStringLiteral("<invoiceNo>INV-521</invoiceNo>"), QStringLiteral("<invoiceNo>%1</invoiceNo>").arg(AInvoiceNo));
    const QString path = FDir.filePath(AName);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    return path;
  }

  // A client session of ALogin in German with the persons and general calculation modules, its main window shown.
  void StartClient(const QString& ALogin, const QStringList& AMoreModules = {}) {
    FWindow.reset();
    FSession.reset();
    QStringList modules{BuildPath(QStringLiteral("plugins/Pertrix.so")), BuildPath(QStringLiteral("plugins/Calvane.so"))};
    for (const QString& module : AMoreModules) modules << BuildPath(module);
    StartClientSession(FSession, FMessages, FTestDb->Url(), modules, QStringLiteral("de"), {}, ALogin);
    if (::testing::Test::HasFatalFailure()) return;
    FWindow = std::make_unique<TClientMainWindow>(*FSession);
    FWindow->resize(1200, 800);
    FWindow->show();
  }
  QAction* MenuEntry(const QString& ASection, const QString& ATitle) const {
    for (QAction* section : FWindow->menuBar()->actions())
      if (section->text() == ASection && section->menu())
        for (QAction* action : section->menu()->actions())
          if (action->text() == ATitle) return action;
    return nullptr;
  }
  int FormIndex(const TFormManagerEntry& AEntry) const {
    for (const TLoadedModule& module : FSession->Modules().Modules())
      if (const TPluginFormClassList* forms = module.Plugin->PluginObject()->FormClasses();
          forms && module.Plugin->PluginObject()->ModuleGUID() == AEntry.Module)
        for (int i = 0; i < forms->size(); ++i)
          if (QLatin1String(forms->at(i)->ClassName) == AEntry.FormClass) return i;
    return -1;
  }
  // How the form of the entry is to the session's user: refused (no entry; a request through the host is
  // refused naming the right), or opened from the menu and then writable or read-only as its grids over
  // tables with a write right are (a form without such grids: opens). A read-only form's append is refused
  // naming the right and writes nothing.
  TState Measure(const TFormManagerEntry& AEntry) {
    const QString section = AEntry.Section.In(QStringLiteral("de")), title = AEntry.Title.In(QStringLiteral("de"));
    QAction* action = MenuEntry(section, title);
    if (!action) {
      FMessages->Expect(QStringLiteral("; ein Administrator kann es erteilen"));
      HostMainInterface()->ShowPluginForm(AEntry.Module.toString(), FormIndex(AEntry), QString());
      EXPECT_TRUE(FMessages->Unanswered().isEmpty());
      EXPECT_TRUE(FMessages->Shown().value(FMessages->Shown().size() - 1).contains(TUserRights::Caption(AEntry.Module, AEntry.Right, QStringLiteral("de"))))
          << FMessages->Shown().join(u'\n').toStdString();
      return Refused;
    }
    action->trigger();
    QApplication::processEvents();
    QWidget* form = FWindow->findChild<QTabWidget*>()->currentWidget();
    bool guarded = false, writable = false;
    TQVGridView* readOnly = nullptr;
    for (TQVGridView* grid : form->findChildren<TQVGridView*>()) {
      TQVCustomRecordSet* rows = grid->RecordSet();
      const TCatalogueSchema* schema = rows && rows->Active() ? FSession->Database().Catalogue().FindSchema(rows->SchemaName()) : nullptr;
      // A grid the form shows read-only by design (a list whose rows its editor changes) says nothing of rights.
      if (!schema || schema->WriteRight <= 0 || rows->ReadOnly()) continue;
      guarded = true;
      if (rows->IsRecordUserWriteable(-1))
        writable = true;
      else if (!readOnly)
        readOnly = grid;
    }
    if (!guarded) return Opens;
    if (writable) return Writable;
    const QString table = readOnly->RecordSet()->SchemaName();
    QAbstractButton* append = readOnly->NavigatorButton(TQVGridView::nbAppend);
    EXPECT_TRUE(!append || !append->isEnabled()) << table.toStdString();
    const int before = TableRows(FSession->Database(), table, {"id"}).size();
    FMessages->Expect(QStringLiteral("; ein Administrator kann es erteilen"));
    EXPECT_FALSE(readOnly->DoAction(rsactAppend)) << table.toStdString();
    EXPECT_EQ(TableRows(FSession->Database(), table, {"id"}).size(), before) << table.toStdString();
    return ReadOnly;
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  std::unique_ptr<TClientMainWindow> FWindow;
  TScriptedMessageService* FMessages = nullptr;
  QTemporaryDir FDir;
};

// Every form of the menus: the persons module's open with their own right (the clerk has the calculation
// run form's), the general calculation's settings read-only without the settings' right, the fixed
// bookings and the commissions as the right to the partners' accounts decides.
TEST_F(RightsTest, EveryFormForTheAdministratorTheClerkAndTheGuest) {
  const struct {
    const char* Section;
    const char* Title;
    TState Tester, Clerk, Guest;
  } forms[] = {
      {"Vertrieb", "Verträge Übersicht", Writable, Refused, Refused},
      {"Vertrieb", "Beraterkonten", Writable, Refused, Refused},
      {"Vertrieb", "Produkte", Opens, Refused, Refused},
      {"Vertrieb", "Schadenfälle", Opens, Refused, Refused},
      {"Vertrieb", "Abrechnung", Opens, Opens, Refused},
      {"Vertrieb", "Verträge Ablaufliste", Opens, Refused, Refused},
      {"Vertrieb", "Prämienrechnungen", Writable, Refused, Refused},
      {"Vertrieb", "Fix-Buchungen", Writable, Writable, ReadOnly},
      {"Vertrieb", "Kommissionen", Writable, Writable, Refused},
      {"Konfiguration", "Produkte", Writable, Refused, Refused},
      {"Konfiguration", "Storno", Writable, Refused, Refused},
      {"Konfiguration", "Buchungsaufteiler", Writable, Refused, Refused},
      {"Konfiguration", "Berechnungen Brutto", Writable, ReadOnly, ReadOnly},
      {"Konfiguration", "Karrierepläne", Writable, ReadOnly, ReadOnly},
      {"Konfiguration", "Auszahlungen", Writable, ReadOnly, ReadOnly},
      {"Konfiguration", "Kommissionen", Writable, ReadOnly, ReadOnly},
      {"Konfiguration", "Volumenberechnung", Writable, ReadOnly, ReadOnly},
      {"Konfiguration", "Proportionale Verteilung", Writable, ReadOnly, ReadOnly},
  };
  for (const char* login : {"tester", "clerk", "guest"}) {
    SCOPED_TRACE(login);
    StartClient(QLatin1String(login));
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    int seen = 0;
    for (const TFormManagerEntry& entry : FSession->Registries().FormManagerEntries.Items()) {
      const QString name = entry.Section.In(QStringLiteral("de")) + u'/' + entry.Title.In(QStringLiteral("de"));
      SCOPED_TRACE(name.toStdString());
      const auto* expected = std::find_if(std::begin(forms), std::end(forms), [&](const auto& AForm) {
        return name == QString::fromUtf8(AForm.Section) + u'/' + QString::fromUtf8(AForm.Title);
      });
      ASSERT_NE(expected, std::end(forms)) << "every form of the menus has its row";
      ++seen;
      const TState state = login == QLatin1String("tester") ? expected->Tester : login == QLatin1String("clerk") ? expected->Clerk : expected->Guest;
      EXPECT_STREQ(StateNames[Measure(entry)], StateNames[state]);
    }
    EXPECT_EQ(seen, int(std::size(forms)));
    // The commission settings' switch follows their right.
    if (QAction* settings = MenuEntry(QStringLiteral("Konfiguration"), QStringLiteral("Kommissionen"))) {
      settings->trigger();
      QApplication::processEvents();
      auto* check = FWindow->findChild<QTabWidget*>()->currentWidget()->findChild<QAbstractButton*>(QStringLiteral("cbAutoMoveValuta"));
      ASSERT_NE(check, nullptr);
      EXPECT_EQ(check->isEnabled(), login == QLatin1String("tester"));
    }
    if (login == QLatin1String("guest")) {
      SaveScreenshot(FWindow.get(), QStringLiteral("RightsGuestSettings_de"));
      FWindow->ChangeLanguage(QStringLiteral("en"));
      SaveScreenshot(FWindow.get(), QStringLiteral("RightsGuestSettings_en"));
    }
  }
}

// Every writing command as the guest (refused, naming the right, nothing written), the clerk (the month end
// runs; what needs another right is refused) and the administrator.
TEST_F(RightsTest, EveryWritingCommandForTheAdministratorTheClerkAndTheGuest) {
  const QString statement = Example(QStringLiteral("organisation/statement-5.4.xml"));
  const QStringList import{"import", "--qip", BuildPath(QStringLiteral("lib/Xferra.qip")), "--config", Example(QStringLiteral("igb2b/commissions.ini")),
                           statement};
  const QString grant = QStringLiteral("; an administrator can grant it");
  // The partners' statement template, to be stored again (inactive, so that a replacement shows).
  const QString statementTemplate = FDir.filePath(QStringLiteral("statement-template.json"));
  {
    QFile source(Example(QStringLiteral("reports/persons-statement.json")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QFile copy(statementTemplate);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(source.readAll().replace("\"active\": true", "\"active\": false"));
  }
  const QString letter = FDir.filePath(QStringLiteral("letter.txt"));
  {
    QFile file(letter);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a letter");
  }
  qputenv("NWM_DOCUMENTS_DIR", FDir.filePath(QStringLiteral("documents")).toUtf8());
  const QStringList journal{"store-document", "--target", "{7A218BC0-3645-4E52-9222-8186781F2E7F}", "--set", "target_address_id=6", letter};
  const QStringList deliver{"deliver", "--source", "{6FE5E227-44B1-484C-90A5-94207F48F415}", "--ids", "1"};
  const QString crm = "\"Write customer journals and deliver documents\" (CRM/100)" + grant;
  const struct {
    const char* Login;
    QStringList Args;
    int ExitCode;
    QString Says;
  } cases[] = {
      {"guest", import, 1, "'nwm_contractrecord': The user \"guest\" lacks the right \"Import data\" (DataImport/100)" + grant},
      {"clerk", import, 0, "Commissions: inserted"},
      {"guest", {"commissions", "assign", "1", "AB1001"}, 1, "\"Show commissions on policies\" (FinanzBerechnungen/101)" + grant},
      {"guest", {"commissions", "remove", "1"}, 1, "\"Show commissions on policies\" (FinanzBerechnungen/101)" + grant},
      {"clerk", {"commissions", "assign", "1", "AB1001"}, 0, "commission line 1 assigned to contract AB1001"},
      {"guest", {"calc", "--to", "2024-04-30"}, 1, "The user \"guest\" lacks the right \"Write access to sales person accounts\""},
      {"clerk", {"calc", "--to", "2024-04-30"}, 0, ""},
      {"guest", {"delete-pass", "1"}, 1, "The user \"guest\" lacks the right \""},
      {"guest", {"statements", "persons", "--month", "2024-04", "--out", "statements-guest"}, 1,
       "The user \"guest\" lacks the right \"Sales/Calculation\" (Finanzvertrieb/4)" + grant},
      {"clerk", {"statements", "persons", "--month", "2024-04", "--out", "statements"}, 0, "3 statements written"},
      {"guest", {"export", "--out", "payouts-guest.qvxml", "--part", "nwm_payout"}, 1, "\"Export data\" (DataImport/101)" + grant},
      {"clerk", {"export", "--out", "payouts.qvxml", "--part", "nwm_payout"}, 0, "Exported nwm_payout"},
      {"clerk", {"export", "--out", "statement-clerk.cfxb", "--statement", "3"}, 1, "\"Sales/Sales accounts\" (Finanzvertrieb/1)" + grant},
      {"tester", {"export", "--out", "statement.cfxb", "--statement", "3"}, 0, "Statement of 3 written"},
      {"clerk", {"user", "grant", "guest", "Import data"}, 1, "only an administrator manages users"},
      {"clerk", {"acl", "--enterprise", "on"}, 1, "only an administrator switches the enterprise access filters"},
      {"guest", {"agreements", "1", "{C1636D33-AF64-4322-8E64-FB46A9F09A4A}"}, 1, "\"Show and edit special agreements\""},
      {"tester", {"delete-pass", "--undo-exported", "1"}, 0, ""},
      // The commission lines are read by those who may open their form.
      {"guest", {"commissions"}, 1, "\"Show commissions on policies\" (FinanzBerechnungen/101)" + grant},
      {"clerk", {"commissions"}, 0, "AB1001"},
      // Journal entries and deliveries: the CRM module's right.
      {"guest", journal, 1, crm},
      {"clerk", journal, 1, crm},
      {"tester", journal, 0, "stored"},
      {"guest", deliver + QStringList{"--out", "outbox-guest"}, 1, crm},
      {"clerk", deliver + QStringList{"--out", "outbox-clerk"}, 1, crm},
      {"tester", deliver + QStringList{"--out", "outbox"}, 0, "1 delivered"},
      // The schema repair and the server jobs: administrators.
      {"guest", {"init"}, 1, "only an administrator upgrades or repairs a database that has users; \"guest\" is none"},
      {"clerk", {"init", "--examples"}, 1, "only an administrator upgrades or repairs a database that has users; \"clerk\" is none"},
      {"tester", {"init"}, 0, "Database is up to date"},
      {"guest", {"run-jobs"}, 1, "only an administrator runs the server jobs; \"guest\" is none"},
      {"clerk", {"run-jobs"}, 1, "only an administrator runs the server jobs; \"clerk\" is none"},
      {"tester", {"run-jobs"}, 0, "job(s) run"},
      // Report templates, the partners' statement template among them: administrators.
      {"guest", {"report", "import", statementTemplate}, 1, "only an administrator stores report templates; \"guest\" is none"},
      {"clerk", {"report", "import", statementTemplate}, 1, "only an administrator stores report templates; \"clerk\" is none"},
      {"tester", {"report", "import", statementTemplate}, 0, "replaced"},
  };
  for (const auto& c : cases) {
    QStringList args = c.Args;
    for (int i = 1; i < args.size(); ++i)
      if (args[i - 1] == u"--out") args[i] = FDir.filePath(args[i]);
    ExpectRun(c.Login, c.Args, args, c.ExitCode, c.Says);
  }
  qunsetenv("NWM_DOCUMENTS_DIR");
}

// The sales accounts form says which right shows a tab the clerk's rights hide, in his language; the
// tabs show once he holds it. The forex module's import entry shows to those who may import.
TEST_F(RightsTest, TheClerkIsToldWhichRightShowsAHiddenTabAndSeesOnlyTheImportsHeMayRun) {
  Admin({"user", "grant", "clerk", "Sales/Sales accounts"});
  const auto open = [this](const QString& ALogin) -> QWidget* {
    StartClient(ALogin);
    QAction* entry = MenuEntry(QStringLiteral("Vertrieb"), QStringLiteral("Beraterkonten"));
    if (!entry) return nullptr;
    entry->trigger();
    QApplication::processEvents();
    return FWindow->findChild<QTabWidget*>()->currentWidget();
  };
  const auto visibleTabs = [](QWidget* AForm) {
    QStringList tabs;
    auto* pages = AForm->findChild<QTabWidget*>(QStringLiteral("PageControl"));
    for (int i = 0; pages && i < pages->count(); ++i)
      if (pages->isTabVisible(i)) tabs << pages->tabText(i);
    return tabs;
  };
  QWidget* form = open(QStringLiteral("clerk"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(visibleTabs(form), QStringList{"Einstellungen"});
  auto* note = form->findChild<QLabel*>(QStringLiteral("lblHiddenTabs"));
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isVisible());
  EXPECT_TRUE(note->text().contains("\"Konten\" mit dem Recht \"Zugriff auf Beraterkonten\" (Finanzvertrieb/100)")) << note->text().toStdString();
  EXPECT_TRUE(note->text().contains("\"Auszahlungen\" mit dem Recht \"Zugriff auf Berater Auszahlungen\" (Finanzvertrieb/108)"))
      << note->text().toStdString();
  EXPECT_TRUE(note->text().contains("ein Administrator erteilen kann")) << note->text().toStdString();
  SaveScreenshot(FWindow.get(), QStringLiteral("RightsHiddenTabs_de"));
  FWindow->ChangeLanguage(QStringLiteral("en"));
  QApplication::processEvents();
  EXPECT_TRUE(note->text().contains("\"Accounts\" with the right \"Access to accounts\" (Finanzvertrieb/100)")) << note->text().toStdString();
  EXPECT_TRUE(note->text().contains("\"Payouts\" with the right \"Access to sales person payouts\" (Finanzvertrieb/108)"))
      << note->text().toStdString();
  EXPECT_TRUE(note->text().contains("which an administrator can grant")) << note->text().toStdString();
  SaveScreenshot(FWindow.get(), QStringLiteral("RightsHiddenTabs_en"));
  TCVBLang::SetLanguageOverride(QStringLiteral("de"));

  Admin({"user", "grant", "clerk", "Access to accounts", "Access to sales person payouts", "Sales/Contracts Overview", "PertrixServer/104"});
  form = open(QStringLiteral("clerk"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(visibleTabs(form), (QStringList{"Einstellungen", "Konten", "Auszahlungen", "Produkte", "Downline"}));
  EXPECT_FALSE(form->findChild<QLabel*>(QStringLiteral("lblHiddenTabs"))->isVisible());

  // "Import / Trades Importieren" with the data import's right only.
  for (const char* login : {"clerk", "guest"}) {
    SCOPED_TRACE(login);
    StartClient(QLatin1String(login), {QStringLiteral("plugins/Forexa.so")});
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(MenuEntry(QStringLiteral("Import"), QStringLiteral("Trades Importieren")) != nullptr, login == std::string("clerk"));
    FWindow->ChangeLanguage(QStringLiteral("en"));
    EXPECT_EQ(MenuEntry(QStringLiteral("Import"), QStringLiteral("Import trades")) != nullptr, login == std::string("clerk"));
    TCVBLang::SetLanguageOverride(QStringLiteral("de"));
  }
}

// A seller restricted to his own contracts and their customers sees himself: his payouts, his statement
// and his statement file, and nobody else's.
TEST_F(RightsTest, ARestrictedSellerSeesWhatIsHis) {
  Admin({"import", "--qip", BuildPath(QStringLiteral("lib/Xferra.qip")), "--config", Example(QStringLiteral("igb2b/commissions.ini")),
         Example(QStringLiteral("organisation/statement-5.4.xml"))});
  Admin({"commissions", "assign", "1", "AB1001"});
  Admin({"calc", "--to", "2024-04-30"});
  Admin({"user", "add", "sam"});
  Admin({"acl", "sam", "--address", "4", "--grant", "SALESPERSONCONTRACTACL", "--grant", "OWNCONTRACTCUSTACL"});
  // Beside the seller's rights (his contracts and customers), what his statement file takes.
  Admin({"user", "grant", "sam", "Export data", "Sales/Calculation", "Sales/Sales accounts", "Sales/Contracts Overview", "Read addresses"});
  const auto payoutsOf = [](const QString& AFile) {
    QFile file(AFile);
    if (!file.open(QIODevice::ReadOnly)) return QStringList{QStringLiteral("no file")};
    QStringList persons;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd())
      if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"nwm_payout_item")
        persons << xml.attributes().value(QStringLiteral("addressid")).toString();
    persons.removeDuplicates();
    persons.sort();
    return persons;
  };
  const QString all = FDir.filePath(QStringLiteral("payouts-all.qvxml")), his = FDir.filePath(QStringLiteral("payouts-sam.qvxml"));
  Admin({"export", "--part", "nwm_payout", "--out", all});
  const QString sam = QStringLiteral("Seller, Sam (Innsbruck)");
  ASSERT_TRUE(payoutsOf(all).contains(sam)) << payoutsOf(all).join(u' ').toStdString();
  ASSERT_GT(payoutsOf(all).size(), 1);
  const THostProgramRun payouts = Host(QStringLiteral("sam"), {"export", "--part", "nwm_payout", "--out", his});
  ASSERT_EQ(payouts.ExitCode, 0) << payouts.Err.toStdString();
  EXPECT_EQ(payoutsOf(his), QStringList{sam});

  const THostProgramRun statements = Host(QStringLiteral("sam"), {"statements", "persons", "--month", "2024-04", "--out", FDir.filePath("statements")});
  EXPECT_EQ(statements.ExitCode, 0) << statements.Err.toStdString();
  EXPECT_TRUE(statements.Out.contains("1 statement written")) << statements.Out.toStdString() << statements.Err.toStdString();
  const THostProgramRun own = Host(QStringLiteral("sam"), {"export", "--out", FDir.filePath("sam.cfxb"), "--statement", "4"});
  EXPECT_EQ(own.ExitCode, 0) << own.Err.toStdString();
  EXPECT_TRUE(own.Out.contains("Statement of 4 written")) << own.Out.toStdString();
  const THostProgramRun boss = Host(QStringLiteral("sam"), {"export", "--out", FDir.filePath("mia.cfxb"), "--statement", "3"});
  EXPECT_EQ(boss.ExitCode, 1);
  EXPECT_TRUE(boss.Err.contains("there is no person 3")) << boss.Err.toStdString();
  EXPECT_FALSE(QFile::exists(FDir.filePath("mia.cfxb")));
}

// The month's money is read with the run form's right: the passes, a pass's log and the persons' report source
// (a partner's statement) are refused to the guest naming the right, before anything is read or written; the
// clerk reads every partner's; Sam, who may see only himself, reads his own bookings, payout and log lines and
// none of Mia's.
TEST_F(RightsTest, TheMonthsMoneyIsReadWithTheRunFormsRight) {
  Admin({"import", "--qip", BuildPath(QStringLiteral("lib/Xferra.qip")), "--config", Example(QStringLiteral("igb2b/commissions.ini")),
         Example(QStringLiteral("organisation/statement-5.4.xml"))});
  Admin({"commissions", "assign", "1", "AB1001"});
  Admin({"calc", "--to", "2024-04-30"});
  Admin({"user", "add", "sam"});
  Admin({"acl", "sam", "--address", "4", "--grant", "SALESPERSONCONTRACTACL", "--grant", "OWNCONTRACTCUSTACL"});
  Admin({"user", "grant", "sam", "Sales/Calculation"});
  const auto statement = [](const char* APerson) {
    return QStringList{"report", "--source", "{BE46071B-8427-4E6F-8669-6CEB857DE2B5}", "--template-source", "0", "--param",
                       QStringLiteral("Report_AddressID=") + QLatin1String(APerson), "--param", "Report_FromDate=2024-04-01", "--param",
                       "Report_ToDate=2024-04-30", "--out"};
  };
  const QString refused = QStringLiteral("lacks the right \"Sales/Calculation\" (Finanzvertrieb/4); an administrator can grant it");
  const QString mia = QStringLiteral("to person Middle Mia"), sam = QStringLiteral("to person Seller Sam");
  const struct {
    const char* Login;
    QStringList Args;
    int ExitCode;
    QStringList Says, Hides;
  } cases[] = {
      {"guest", {"passes"}, 1, {refused}, {"nwm_"}},
      {"guest", {"log", "5"}, 1, {refused}, {"Payout"}},
      {"guest", statement("3") + QStringList{"statement-guest.csv"}, 1, {refused}, {}},
      // Pass 5 paid Mia 144.00 and Sam 96.00; pass 2 booked their commissions and Tom's.
      {"clerk", {"passes"}, 0, {"nwm_payoutrecords: 2 rows, sum 240.00", "nwm_accountrecords: 9 rows, sum 1,200.00"}, {}},
      {"clerk", {"log", "5"}, 0, {mia, sam}, {}},
      {"clerk", statement("3") + QStringList{"statement-clerk.csv"}, 0, {"report saved"}, {}},
      {"sam", {"passes"}, 0, {"nwm_payoutrecords: 1 rows, sum 96.00", "nwm_accountrecords: 3 rows, sum 96.00"}, {"240.00", "nwm_accountrecords: 9 rows"}},
      {"sam", {"log", "5"}, 0, {sam}, {mia, "144.00", "Startup"}},
      {"sam", statement("4") + QStringList{"statement-sam.csv"}, 0, {"report saved"}, {}},
      // Mia's statement holds nothing Sam may read.
      {"sam", statement("3") + QStringList{"statement-mia.csv"}, 1, {"nothing was drawn"}, {}},
  };
  for (const auto& c : cases) {
    QStringList args = c.Args;
    if (args.last().endsWith(u".csv")) args.last() = FDir.filePath(args.last());
    SCOPED_TRACE((QLatin1String(c.Login) + u' ' + c.Args.join(u' ')).toStdString());
    const QStringList before = Written();
    const THostProgramRun run = Host(QLatin1String(c.Login), args);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err.toStdString() << run.Out.toStdString();
    for (const QString& text : c.Says) EXPECT_TRUE((run.Out + run.Err).contains(text)) << text.toStdString() << '\n' << run.Err.toStdString() << run.Out.toStdString();
    for (const QString& text : c.Hides) EXPECT_FALSE(run.Out.contains(text)) << text.toStdString() << '\n' << run.Out.toStdString();
    EXPECT_EQ(Written(), before);
    if (c.ExitCode != 0) EXPECT_FALSE(QFile::exists(args.last())) << args.last().toStdString();
  }
  // The statements as each reads them: Mia's override commissions for the clerk, Sam's own for Sam.
  const auto lines = [this](const char* AFile) {
    QFile file(FDir.filePath(QLatin1String(AFile)));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts)
                                          : QStringList{QStringLiteral("no file")};
  };
  EXPECT_EQ(lines("statement-clerk.csv"),
            (QStringList{R"("Date","Contract","Customer","Text","Amount")",
                         R"("15/04/2024","AB1001","Paula Private","Override commission 15.00% on new-business commission Life","120.00")",
                         R"("20/04/2024","C-2002","Business AG","Override commission 15.00% on portfolio commission Life","12.00")",
                         R"("20/04/2024","C-2002","Business AG","Override commission 15.00% on portfolio commission Life","12.00")"}));
  EXPECT_EQ(lines("statement-sam.csv"),
            (QStringList{R"("Date","Contract","Customer","Text","Amount")",
                         R"("15/04/2024","AB1001","Paula Private","Own commission 10.00% on new-business commission Life","80.00")",
                         R"("20/04/2024","C-2002","Business AG","Own commission 10.00% on portfolio commission Life","8.00")",
                         R"("20/04/2024","C-2002","Business AG","Own commission 10.00% on portfolio commission Life","8.00")"}));
}

// Premiums, premium invoices, journal documents and the outbox: refused to the guest (no right) and the
// clerk (the month end's rights) without the right of the form or module that does the same, and to Sam, a
// seller restricted to his contracts and their customers, on rows he may not see, as a missing row.
TEST_F(RightsTest, InvoicesPremiumsDocumentsAndTheOutboxTakeTheirRights) {
  // C-2002 and its customer Business AG (8) become Mia's: hidden from Sam, who keeps AB1001 and Paula (6).
  {
    auto db = Open();
    TClientSQL other(*db, QStringLiteral("nwm_products"), csaUpdate);
    other.AddField(QStringLiteral("ownerid"), 3);
    other.Filters().AddFilter(QStringLiteral("pnumber"), QStringLiteral("C-2002"));
    other.Execute();
  }
  // INV-1 of AB1001, matched; INV-2 of C-2002, linked by hand (it names Paula, not C-2002's customer).
  Admin({"import", "--qip", BuildPath(QStringLiteral("lib/Xferra.qip")), "--config", Example(QStringLiteral("igb2b/billing.ini")),
         BillingFile(QStringLiteral("1.xml"), QStringLiteral("AB1001"), QStringLiteral("INV-1")),
         BillingFile(QStringLiteral("2.xml"), QStringLiteral("C-2002"), QStringLiteral("INV-2"))});
  Admin({"assign-invoices"});
  {
    auto db = Open();
    TClientSQL link(*db, QStringLiteral("nwm_contractinvoices"), csaUpdate);
    link.AddField(QStringLiteral("contractid"), 2);
    link.Filters().AddFilter(QStringLiteral("invoiceno"), QStringLiteral("INV-2"));
    link.Execute();
  }
  Admin({"user", "add", "sam"});
  Admin({"acl", "sam", "--address", "4", "--grant", "SALESPERSONCONTRACTACL", "--grant", "OWNCONTRACTCUSTACL"});
  Admin({"user", "grant", "sam", "Sales/Premium invoices", "Sales/Contracts Overview", "Write customer journals and deliver documents"});
  Admin({"outbox", FDir.filePath(QStringLiteral("outbox"))});
  qputenv("NWM_DOCUMENTS_DIR", FDir.filePath(QStringLiteral("documents")).toUtf8());
  const QString grant = QStringLiteral("; an administrator can grant it");
  const QString invoices = "\"Sales/Premium invoices\" (Finanzvertrieb/11)" + grant;
  const QString contracts = "\"Sales/Contracts Overview\" (Finanzvertrieb/3)" + grant;
  const QString crm = "\"Write customer journals and deliver documents\" (CRM/100)" + grant;
  const QString letter = FDir.filePath(QStringLiteral("letter.txt"));
  {
    QFile file(letter);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a letter");
  }
  const auto journal = [&](const char* AAddress) {
    return QStringList{"store-document", "--target", "{7A218BC0-3645-4E52-9222-8186781F2E7F}", "--set",
                       QStringLiteral("target_address_id=") + QLatin1String(AAddress), letter};
  };
  const QStringList statements{"statements", "persons", "--month", "2024-04", "--deliver", "--out", "outbox"};
  const struct {
    const char* Login;
    QStringList Args;
    int ExitCode;
    QString Says;
  } cases[] = {
      {"guest", {"assign-invoices", "--prepare-all"}, 1, invoices},
      {"clerk", {"assign-invoices", "--prepare-all"}, 1, invoices},
      // Sam's matching sees his invoice alone (INV-2 is C-2002's, hidden from him).
      {"sam", {"assign-invoices", "--prepare-all"}, 0, "1 invoices, 0 changed, 1 with a contract, 0 without"},
      {"guest", {"update-premium", "1", "--date", "2024-04-15"}, 1, contracts},
      {"clerk", {"update-premium", "1", "--date", "2024-04-15"}, 1, contracts},
      {"sam", {"update-premium", "2", "--date", "2024-04-15"}, 1, "contract 2 has no premium period"},
      {"sam", {"update-premium", "1", "--date", "2024-04-15"}, 0, "contract 1: the premium of the period holding 2024-04-15"},
      // A journal entry on an address he may not see is refused as on a contract he may not see.
      {"sam", journal("8"), 1, "No journal entry for record 8 of \"adresses\": the record does not exist or names no customer"},
      {"sam", {"store-document", "--target", "{78B70C05-BA54-4E07-97D9-93F1A8C57363}", "--set", "target_contract_id=2", letter}, 1,
       "No journal entry for record 2 of \"nwm_products\""},
      {"sam", journal("6"), 0, "stored"},
      // Into the outbox with the CRM module's right only, as nwmhost deliver.
      {"guest", statements, 1, "\"Sales/Calculation\" (Finanzvertrieb/4)" + grant},
      {"clerk", statements, 1, crm},
      {"clerk", {"deliver", "--source", "{6FE5E227-44B1-484C-90A5-94207F48F415}", "--ids", "1", "--out", "outbox"}, 1, crm},
      {"tester", statements, 0, "3 delivered"},
  };
  for (const auto& c : cases) {
    QStringList args = c.Args;
    for (int i = 1; i < args.size(); ++i)
      if (args[i - 1] == u"--out") args[i] = FDir.filePath(args[i] + u'-' + QLatin1String(c.Login));
    ExpectRun(c.Login, c.Args, args, c.ExitCode, c.Says);
  }
  qunsetenv("NWM_DOCUMENTS_DIR");
}

// "Per CRM versenden" in the run form puts the partners' statements into the outbox with the CRM module's
// right only: the clerk, who runs the month end but may not deliver, is refused naming that right, in German
// and in English, and nothing reaches the outbox or the journal.
TEST_F(RightsTest, TheRunFormsDeliveryIsRefusedWithoutTheOutboxRight) {
  const QString outbox = FDir.filePath(QStringLiteral("outbox"));
  Admin({"outbox", outbox});
  StartClient(QStringLiteral("clerk"));
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  for (const QString language : {QStringLiteral("de"), QStringLiteral("en")}) {
    SCOPED_TRACE(language.toStdString());
    const bool german = language == u"de";
    if (!german) FWindow->ChangeLanguage(language);
    QAction* entry = MenuEntry(german ? QStringLiteral("Vertrieb") : QStringLiteral("Sales"), german ? QStringLiteral("Abrechnung") : QStringLiteral("Calculation"));
    ASSERT_NE(entry, nullptr) << FWindow->MenuOutline().join(u'\n').toStdString();
    entry->trigger();
    QApplication::processEvents();
    auto* form = static_cast<TfrmPluginNWMCalculations*>(FWindow->findChild<QTabWidget*>()->currentWidget());
    form->Tabs()->setCurrentWidget(form->StatementsTab());
    QApplication::processEvents();
    QPushButton* deliver = form->PersonDeliveryButton();
    EXPECT_EQ(deliver->text().remove(u'&'), german ? QStringLiteral("Per CRM versenden") : QStringLiteral("Deliver through the CRM"));
    const QStringList before = Written();
    const QString right = TUserRights::Caption(TCRMPlugin::ModuleGUID, TCRMPlugin::JournalRight, language);
    FMessages->Expect(german ? QStringLiteral("; ein Administrator kann es erteilen") : QStringLiteral("; an administrator can grant it"));
    deliver->click();
    QApplication::processEvents();
    EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
    const QString shown = FMessages->Shown().value(FMessages->Shown().size() - 1);
    EXPECT_TRUE(shown.contains(u'"' + right + u'"') && shown.contains(QStringLiteral("(CRM/100)"))) << shown.toStdString();
    EXPECT_EQ(right, german ? QStringLiteral("Kunden-Journal schreiben und Dokumente versenden") : QStringLiteral("Write customer journals and deliver documents"));
    EXPECT_EQ(Written(), before);
    EXPECT_TRUE(QDir(outbox).isEmpty()) << QDir(outbox).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString();
    SaveScreenshot(FWindow.get(), QStringLiteral("RightsDeliveryRefused_") + language);
  }
}

// Logins are told apart by what they show: no second login that differs only in case, none with a line
// break, a direction mark or a terminal escape; what is refused is quoted escaped. The outbox folder alike.
TEST_F(RightsTest, LoginsAndOutboxFoldersAreToldApart) {
  const struct {
    QString Login;
    const char* Says;
  } refused[] = {
      {"Tester", "The user \"Tester\" exists already as \"tester\"; logins differ in more than case"},
      {"CLERK", "The user \"CLERK\" exists already as \"clerk\""},
      {"ex\nample", "\"ex\\x0Aample\" is not a login"},
      {QStringLiteral("admin") + QChar(0x202E) + "nimda", "\"admin\\u202Enimda\" is not a login"},
      {"evil\x1b[2Jclerk", "\"evil\\x1B[2Jclerk\" is not a login"},
      {"tab\there", "\"tab\\x09here\" is not a login"},
  };
  const QStringList before = Written();
  for (const auto& c : refused) {
    SCOPED_TRACE(EscapeLineControlCharacters(c.Login).toStdString());
    const THostProgramRun run = Host(QStringLiteral("tester"), {"user", "add", c.Login});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QLatin1String(c.Says))) << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains(QChar(0x1b)) || run.Err.contains(QChar(0x202E)) || run.Err.count(u'\n') > 1) << run.Err.toStdString();
  }
  EXPECT_EQ(Written(), before);
  Admin({"user", "add", "Anna Maria"});
  const THostProgramRun list = Host(QStringLiteral("tester"), {"user", "list"});
  EXPECT_TRUE(list.Out.contains("Anna Maria\n")) << list.Out.toStdString();

  const QString folder = FDir.filePath(QStringLiteral("out\nbox"));
  const THostProgramRun outbox = Host(QStringLiteral("tester"), {"outbox", folder});
  EXPECT_EQ(outbox.ExitCode, 1);
  EXPECT_TRUE(outbox.Err.contains("out\\x0Abox\" is no outbox folder")) << outbox.Err.toStdString();
  EXPECT_FALSE(QFile::exists(folder));
  EXPECT_TRUE(Host(QStringLiteral("tester"), {"outbox"}).Out.contains("no outbox folder is set"));
}

// Every caption nwmhost modules prints names its right: a form's menu path with or without the spaces
// around the slash, and the form's title alone where it names one form.
TEST_F(RightsTest, ARightIsFoundByEachCaptionTheModulesListPrints) {
  const THostProgramRun modules = Host(QStringLiteral("tester"), {"modules"});
  ASSERT_TRUE(modules.Out.contains("Vertrieb/Beraterkonten / Sales/Sales accounts")) << modules.Out.toStdString();
  for (const char* name : {"Sales accounts", "Beraterkonten", "Sales / Sales accounts", "Vertrieb / Beraterkonten", "sales/sales accounts"}) {
    SCOPED_TRACE(name);
    const THostProgramRun run = Host(QStringLiteral("tester"), {"user", "grant", "guest", QLatin1String(name)});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains("granted PertrixServer/1  Sales/Sales accounts")) << run.Out.toStdString();
  }
  // A title two forms share names neither.
  const THostProgramRun products = Host(QStringLiteral("tester"), {"user", "grant", "guest", "Products"});
  EXPECT_EQ(products.ExitCode, 2);
  EXPECT_TRUE(products.Err.contains("\"Products\" names 2 rights; name one as MODULE/NUMBER")) << products.Err.toStdString();
}

// A society filter granted to the clerk acts once the administrator switched the enterprise filters on: the
// clerk's contracts form lists the contracts of his society only.
// An import writes only the tables its user may write: "Import data" opens the door, each part asks the write
// right of the table it writes before the document's first item is stored. The clerk's month end runs as the
// README has it; his contract import naming another seller and his address import are refused naming the
// part, the table and the right, and store nothing; a user holding only "Import data" imports no trade. The
// run then pays Mia 144.00 and Sam 96.00; an administrator imports the same files.
TEST_F(RightsTest, AnImportWritesOnlyTheTablesItsUserMayWrite) {
  const auto file = [this](const QString& AName, const QString& AParts) {
    const QString path = FDir.filePath(AName);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvxmldata application=\"test\">\n" + AParts + "\n</qvxmldata>\n").toUtf8());
    return path;
  };
  // Contract AB1001 (the example's ident "c1") handed to Mia (ORG-2), and a customer's street rewritten.
  const QString contract = file(QStringLiteral("contract.qvxml"), QStringLiteral(
      " <nwm_contract importsource=\"ORG\">\n"
      "  <nwm_contract_item nwm_contract_ident=\"c1\" pnumber=\"AB1001\" prtypeid=\"life\" customerid=\"K-1\" customerid--sourcefield=\"custnumber\"\n"
      "     ownerid=\"ORG-2\" ownerid--sourcefield=\"custnumber\" societyid=\"Aurum Insurance\" currencyid=\"1\" startdate=\"2024-01-01\"/>\n"
      " </nwm_contract>"));
  const QString address = file(QStringLiteral("address.qvxml"), QStringLiteral(
      " <addresses_adr importsource=\"ORG\">\n"
      "  <crm_address_item crm_address_ident=\"paula\" name=\"Paula\" surname=\"Private\" adress=\"Elsewhere 9\" zip=\"5020\" city=\"Salzburg\" custnumber=\"K-1\"/>\n"
      " </addresses_adr>"));
  const QString statement = Example(QStringLiteral("organisation/statement-5.4.xml"));
  const QStringList statementImport{"import", "--qip", BuildPath(QStringLiteral("lib/Xferra.qip")), "--config",
                                    Example(QStringLiteral("igb2b/commissions.ini")), statement};
  const auto stored = [this] {
    auto db = Open();
    TDatabase identities(FTestDb->Url(), {TestDatabase::SourcePath(QStringLiteral("host/dataimport/catalogue/dataimport.json"))});
    return TableRows(*db, "nwm_products", {"id", "pnumber", "ownerid", "customerid"}) + TableRows(*db, "adresses", {"id", "adress", "custnumber"}) +
           TableRows(*db, "nwmgc_commissions", {"id", "contractid"}) +
           TableRows(identities, "nwm_importidents", {"basetable", "ident", "recordid"});
  };
  const struct {
    const char* Login;
    QString File, Part, Table, Right;
  } refusals[] = {
      {"clerk", contract, "nwm_contract", "Contracts", "\"Sales/Contracts Overview\" (Finanzvertrieb/3)"},
      {"clerk", address, "addresses_adr", "Addresses", "\"Edit addresses\" (Adressen/100)"},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.Part.toStdString());
    const QStringList before = stored();
    const THostProgramRun run = Host(QLatin1String(refusal.Login), {"import", refusal.File});
    EXPECT_EQ(run.ExitCode, 1) << run.Out.toStdString();
    for (const QString& says : {QStringLiteral("'%1'").arg(refusal.Part), QStringLiteral("\"%1\"").arg(refusal.Table), refusal.Right})
      EXPECT_TRUE(run.Err.contains(says)) << says.toStdString() << ": " << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("nothing"))) << run.Err.toStdString();
    EXPECT_EQ(stored(), before);
  }

  // The month end as the README has it, with the clerk's rights.
  for (const QStringList& step : {statementImport, QStringList{"commissions", "assign", "1", "AB1001"}}) {
    const THostProgramRun run = Host(QStringLiteral("clerk"), step);
    ASSERT_EQ(run.ExitCode, 0) << step.join(u' ').toStdString() << ": " << run.Err.toStdString();
  }
  const THostProgramRun calc = Host(QStringLiteral("clerk"), {"calc", "--to", "2024-04-30", "--summary"});
  ASSERT_EQ(calc.ExitCode, 0) << calc.Err.toStdString();
  EXPECT_TRUE(calc.Out.contains(QStringLiteral("Mia Middle (3): 3 rows, payout 0.00, total 144.00"))) << calc.Out.toStdString();
  EXPECT_TRUE(calc.Out.contains(QStringLiteral("Sam Seller (4): 3 rows, payout 0.00, total 96.00"))) << calc.Out.toStdString();
  for (const QString& path : {contract, address}) {
    const THostProgramRun run = Host(QStringLiteral("tester"), {"import", path});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("updated 1"))) << run.Out.toStdString();
  }
  // Another address with Paula's customer number, written in other case: refused, naming the field.
  const QString twice = file(QStringLiteral("twice.qvxml"), QStringLiteral(
      " <addresses_adr importsource=\"ORG\">\n"
      "  <crm_address_item crm_address_ident=\"pia\" name=\"Pia\" surname=\"Doppel\" custnumber=\"k-1\"/>\n"
      " </addresses_adr>"));
  const QStringList before = stored();
  const THostProgramRun run = Host(QStringLiteral("tester"), {"import", twice});
  EXPECT_EQ(run.ExitCode, 1) << run.Out.toStdString();
  EXPECT_TRUE(run.Err.contains(QStringLiteral("\"custnumber\" of \"adresses\": \"k-1\" is held by row"))) << run.Err.toStdString();
  EXPECT_EQ(stored(), before);
}

// A trade import takes the trades' write right beside "Import data": the broker's list of a user holding only
// "Import data" is refused before its first trade, naming the part, the table and the right; an administrator
// imports it.
TEST_F(RightsTest, ATradeImportTakesTheTradesWriteRight) {
  FTestDb = std::make_unique<TestDatabase>();
  const QString forexa = BuildPath(QStringLiteral("plugins/Forexa.so"));
  const auto run = [&](const char* ALogin, const QStringList& AArgs) { return Host(QLatin1String(ALogin), QStringList{"--module", forexa} + AArgs); };
  for (const QStringList& step : {QStringList{"init"}, QStringList{"import", Example(QStringLiteral("forex/organisation.qvxml"))},
                                  QStringList{"user", "add", "importer"}, QStringList{"user", "grant", "importer", "Import data"}})
    ASSERT_EQ(run("tester", step).ExitCode, 0) << step.join(u' ').toStdString();
  // The example's broker definition, its pre-processor taken from this build (the example names the default
  // build folder).
  const QString definition = FDir.filePath(QStringLiteral("broker-csv.qvximport"));
  {
    QFile example(Example(QStringLiteral("forex/broker-csv.qvximport")));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(example.readAll());
    text.replace(QStringLiteral("PreProcessor=../../build/lib/csv.qip"), QStringLiteral("PreProcessor=") + BuildPath(QStringLiteral("lib/csv.qip")));
    text.replace(QStringLiteral("Config=broker-csv.ini"), QStringLiteral("Config=") + Example(QStringLiteral("forex/broker-csv.ini")));
    text.replace(QStringLiteral("Inputs=broker-csv.csv"), QStringLiteral("Inputs=") + Example(QStringLiteral("forex/broker-csv.csv")));
    QFile out(definition);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text.toUtf8());
  }
  const QStringList trades{"import", "--definition", definition};
  const auto count = [this] {
    TDatabase db(FTestDb->Url(), {TestDatabase::SourcePath(QStringLiteral("trading/forex/data/catalogue.json"))});
    TClientSQL sql(db, QStringLiteral("forex_trades"), csaSelect);
    sql.AddField(QStringLiteral("id"));
    return sql.Execute();
  };
  const THostProgramRun refused = run("importer", trades);
  EXPECT_EQ(refused.ExitCode, 1) << refused.Out.toStdString();
  EXPECT_TRUE(refused.Err.contains(QStringLiteral("'forex_trades'"))) << refused.Err.toStdString();
  EXPECT_TRUE(refused.Err.contains(QStringLiteral("Forex trades"))) << refused.Err.toStdString();
  EXPECT_TRUE(refused.Err.contains(QStringLiteral("lacks the right \"Edit earnings in PIP\""))) << refused.Err.toStdString();
  EXPECT_EQ(count(), 0);
  const THostProgramRun admin = run("tester", trades);
  EXPECT_EQ(admin.ExitCode, 0) << admin.Err.toStdString();
  EXPECT_GT(count(), 0);
}

TEST_F(RightsTest, EnterpriseFiltersActInTheClerksClient) {
  {
    auto db = Open();
    TClientSQL other(*db, QStringLiteral("nwm_products"), csaUpdate);
    other.AddField(QStringLiteral("societyid"), 8);  // C-2002 with Business AG, AB1001 stays with Aurum Insurance (5)
    other.Filters().AddFilter(QStringLiteral("pnumber"), QStringLiteral("C-2002"));
    other.Execute();
  }
  Admin({"user", "grant", "clerk", "Sales/Contracts Overview", "Read addresses"});
  const THostProgramRun granted = Host(QStringLiteral("tester"), {"acl", "clerk", "--address", "3", "--grant", "CONTRACTSOCIETY", "--society", "5"});
  EXPECT_TRUE(granted.Out.contains("warning: CONTRACTSOCIETY is granted but does not act")) << granted.Out.toStdString();
  const auto contracts = [this] {
    StartClient(QStringLiteral("clerk"));
    QAction* entry = MenuEntry(QStringLiteral("Vertrieb"), QStringLiteral("Verträge Übersicht"));
    if (!entry) return QStringList{QStringLiteral("no entry")};
    entry->trigger();
    QApplication::processEvents();
    QStringList numbers;
    for (TQVGridView* grid : FWindow->findChild<QTabWidget*>()->currentWidget()->findChildren<TQVGridView*>())
      if (TQVCustomRecordSet* rows = grid->RecordSet(); rows && rows->Active() && rows->SchemaName().startsWith(u"nwm_products") &&
                                                        rows->IndexOfField(QStringLiteral("pnumber")) >= 0)
        for (int row = 0; row < rows->RecordCount(); ++row) numbers << rows->Value(row, QStringLiteral("pnumber")).toString();
    numbers.sort();
    return numbers;
  };
  EXPECT_EQ(contracts(), (QStringList{"AB1001", "C-2002"}));
  Admin({"acl", "--enterprise", "on"});
  EXPECT_EQ(contracts(), QStringList{"AB1001"});
}

}  // namespace
