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
#include "host/ui/ClientMainWindow.h"
#include "host/ui/QVGridView.h"

#include "support/ClientUiTest.h"
#include "support/TestDatabase.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QMenuBar>
#include <QTabWidget>
#include <QTemporaryDir>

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
    for (const char* file : {"host/framework/catalogue/framework.json", "host/framework/catalogue/users.json", "host/modules/catalogue/addresses.json",
                             "plugins/src/persons/data/catalogue.json", "plugins/src/persons/data/import.json",
                             "plugins/src/persons/data/calculation.json", "plugins/src/generalcalc/data/catalogue.json"})
      catalogues << TestDatabase::SourcePath(QLatin1String(file));
    return std::make_unique<TDatabase>(FTestDb->Url(), catalogues);
  }
  // What the commands may change: commission lines, passes, payouts, rights, the installation's modes.
  QStringList Written() {
    auto db = Open();
    QStringList rows = TableRows(*db, "nwmgc_commissions", {"id", "contractid", "calcpassid"}) + TableRows(*db, "nwm_calcpasses", {"id", "calcpassstateid"}) +
                       TableRows(*db, "nwm_payoutrecords", {"id", "amount"}) + TableRows(*db, "main_userrights", {"userid", "moduleguid", "rightid"});
    rows << TGlobalSettings(*db).ReadString(QStringLiteral("System"), QStringLiteral("NWMPluginModes"), QString());
    return rows;
  }

  // A client session of ALogin in German with the persons and general calculation modules, its main window shown.
  void StartClient(const QString& ALogin) {
    FWindow.reset();
    FSession.reset();
    StartClientSession(FSession, FMessages, FTestDb->Url(), {BuildPath(QStringLiteral("plugins/Pertrix.so")), BuildPath(QStringLiteral("plugins/Calvane.so"))},
                       QStringLiteral("de"), {}, ALogin);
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
      if (!schema || schema->WriteRight <= 0) continue;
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
      {"Vertrieb", "Verträge Übersicht", Opens, Refused, Refused},
      {"Vertrieb", "Beraterkonten", Opens, Refused, Refused},
      {"Vertrieb", "Produkte", Opens, Refused, Refused},
      {"Vertrieb", "Schadenfälle", Opens, Refused, Refused},
      {"Vertrieb", "Abrechnung", Opens, Opens, Refused},
      {"Vertrieb", "Verträge Ablaufliste", Opens, Refused, Refused},
      {"Vertrieb", "Prämienrechnungen", Opens, Refused, Refused},
      {"Vertrieb", "Fix-Buchungen", Writable, Writable, ReadOnly},
      {"Vertrieb", "Kommissionen", Writable, Writable, Refused},
      {"Konfiguration", "Produkte", Opens, Refused, Refused},
      {"Konfiguration", "Storno", Opens, Refused, Refused},
      {"Konfiguration", "Buchungsaufteiler", Opens, Refused, Refused},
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
  const struct {
    const char* Login;
    QStringList Args;
    int ExitCode;
    QString Says;
  } cases[] = {
      {"guest", import, 1, "'nwm_contractrecord': The user \"guest\" lacks the right \"Import data\" (DataImport/100)" + grant},
      {"clerk", import, 0, "nwm_contractrecord: inserted"},
      {"guest", {"commissions", "assign", "1", "AB1001"}, 1, "\"Write access to sales person accounts\" (Finanzvertrieb/112)" + grant},
      {"guest", {"commissions", "remove", "1"}, 1, "\"Write access to sales person accounts\" (Finanzvertrieb/112)" + grant},
      {"clerk", {"commissions", "assign", "1", "AB1001"}, 0, "commission line 1 assigned to contract AB1001"},
      {"guest", {"calc", "--to", "2024-04-30"}, 1, "The user \"guest\" lacks the right \"Write access to sales person accounts\""},
      {"clerk", {"calc", "--to", "2024-04-30"}, 0, ""},
      {"guest", {"delete-pass", "1"}, 1, "The user \"guest\" lacks the right \"Write access to sales person accounts\""},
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
      {"tester", {"delete-pass", "1"}, 0, ""},
  };
  for (const auto& c : cases) {
    QStringList args = c.Args;
    for (int i = 1; i < args.size(); ++i)
      if (args[i - 1] == u"--out") args[i] = FDir.filePath(args[i]);
    const QString shown = QLatin1String(c.Login) + u' ' + c.Args.join(u' ');
    SCOPED_TRACE(shown.toStdString());
    const QStringList before = Written();
    const THostProgramRun run = Host(QLatin1String(c.Login), args);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err.toStdString() << run.Out.toStdString();
    EXPECT_TRUE((run.Out + run.Err).contains(c.Says)) << run.Err.toStdString() << run.Out.toStdString();
    if (c.ExitCode != 0) {
      EXPECT_EQ(Written(), before);
      const int out = int(args.indexOf(QStringLiteral("--out")));
      if (out >= 0) EXPECT_FALSE(QFile::exists(args[out + 1]));
    }
  }
}

// A society filter granted to the clerk acts once the administrator switched the enterprise filters on: the
// clerk's contracts form lists the contracts of his society only.
TEST_F(RightsTest, EnterpriseFiltersActInTheClerksClient) {
  {
    auto db = Open();
    TClientSQL other(*db, QStringLiteral("nwm_products"), csaUpdate);
    other.AddField(QStringLiteral("societyid"), 8);  // C-2002 with Business AG, AB1001 stays with Aurum Insurance (5)
    other.Filters().AddFilter(QStringLiteral("pnumber"), QStringLiteral("C-2002"));
    other.Execute();
  }
  Admin({"user", "grant", "clerk", "Sales/Contracts Overview"});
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
