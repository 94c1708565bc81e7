// The persons module in the desktop client, loaded and opened as a user opens it: the doublet check from
// the contracts form's tools menu, and the deletion protection's message.
#include "host/framework/MappedLibraries.h"

#include "host/ui/ClientMainWindow.h"
#include "host/ui/frmCRMDoubletsCheck.h"

#include "host/data/ClientSQL.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostSession.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/framework/UserAccess.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/rtl/DateTime.h"

#include "support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// Drives the persons module through a full client session. Each test gets a fresh test database
// and a session that loads the module library, opens the database and starts the modules, in that
// order. A scripted message service then replaces the host's messages. The first test walks the
// main window's menus to the contracts form, triggers its doublet-check action and reads the check
// window's grid. The second calls address deletion directly and counts the messages shown. PrintTo
// lets gtest print QString values as quoted text in failure messages.
void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// Module identifier under which the first test grants rights to the session user.
const TGUID PersonsModule{"{14003704-5069-4B18-AA23-A71F76B231C2}"};

class PersonsClientTest : public ::testing::Test {
protected:
  // Runs once per suite and creates the QApplication only when none exists, since Qt allows one
  // application object per process.
  static void SetUpTestSuite() {
    if (QCoreApplication::instance()) return;
    // Static because QApplication keeps using argc and argv for its whole lifetime.
    static int argc = 1;
    static char name[] = "test_PersonsClient";
    static char* argv[] = {name, nullptr};
    // Left to the end of the process: the loaded modules' widgets go before it.
    new QApplication(argc, argv);
  }
  // A failing ASSERT here ends SetUp, so the test body never runs and the load or start errors
  // become the failure message.
  void SetUp() override {
    FTestDb = std::make_unique<TestDatabase>();
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    options.Modules = {BuildPath(QStringLiteral("plugins/Pertrix.so"))};
    options.Startup = {hrmClient, false, false};
    options.Language = QStringLiteral("en");
    options.UserLogin = QStringLiteral("tester");
    FSession = std::make_unique<THostSession>(options);
    const QStringList errors = FSession->LoadModules();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    FSession->OpenDatabase(true);
    const QStringList started = FSession->StartModules();
    ASSERT_TRUE(started.isEmpty()) << started.join(u'\n').toStdString();
    // The session takes ownership of the service; FMessages stays a borrowed pointer that is valid
    // only while FSession lives.
    auto messages = std::make_unique<TScriptedMessageService>();
    FMessages = messages.get();
    FSession->Main().SetMessages(std::move(messages));
  }
  void TearDown() override {
    // The check windows are top-level widgets found by object name; deleting them keeps one test's
    // window out of the next test's OpenChecks.
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->objectName() == u"frmCRMDoubletsCheck") delete widget;
    // A test may have made a local user current and stopped before switching back, so the
    // session's own user is made current before the session is destroyed.
    if (FSession) TUserAccess::SetCurrent(FSession->User());
    FSession.reset();
    FTestDb.reset();
  }
  TDatabase& db() { return FSession->Database(); }
  // Adds the fields in the given order to one insert; the tests use the returned value as the new
  // row's id.
  qint64 Insert(const char* ATable, const QList<QPair<QString, QVariant>>& AValues) {
    TClientSQL sql(db(), QLatin1String(ATable), csaInsert);
    for (const auto& [field, value] : AValues) sql.AddField(field, value);
    return sql.Execute();
  }
  // Counts only visible windows, so a check window that was closed but not yet deleted is not
  // reported.
  static QList<TfrmCRMDoubletsCheck*> OpenChecks() {
    QList<TfrmCRMDoubletsCheck*> checks;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->objectName() == u"frmCRMDoubletsCheck" && widget->isVisible()) checks << static_cast<TfrmCRMDoubletsCheck*>(widget);
    return checks;
  }
  // Searches two levels by exact text: menu-bar sections that have a submenu, then that submenu's
  // entries; returns the first match or null.
  static QAction* MenuEntry(TClientMainWindow& AWindow, const QString& ASection, const QString& ATitle) {
    for (QAction* section : AWindow.menuBar()->actions())
      if (section->text() == ASection && section->menu())
        for (QAction* action : section->menu()->actions())
          if (action->text() == ATitle) return action;
    return nullptr;
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  TScriptedMessageService* FMessages = nullptr;
};

// Sales / Contracts Overview, then Tools / Doublet check of policies: a window beside the form (not
// modal) lists the contracts equal on number, customer, society, product type and start, a group at a
// time; "Check again" finds a doublet added meanwhile. A user without the right opens nothing.
TEST_F(PersonsClientTest, TheContractsFormOpensTheDoubletCheck) {
  // Contracts P1 to P4 share one start date. Only P1 and P3 match on number A-1 and customer
  // Meier, so a single group of two is expected.
  const qint64 meier = Insert("adresses", {{"name", "Meier"}});
  const qint64 huber = Insert("adresses", {{"name", "Huber"}});
  const TDateTime start = EncodeDate(2025, 1, 1);
  for (const auto& [number, customer, proposal] : {std::tuple{"A-1", meier, "P1"}, std::tuple{"A-1", huber, "P2"},
                                                   std::tuple{"A-1", meier, "P3"}, std::tuple{"B-2", huber, "P4"}})
    Insert("nwm_products", {{"pnumber", number}, {"customerid", customer}, {"proposalnumber", proposal}, {"startdate", start}});

  // 118 is the right the doublet check needs, as the end of the test shows by opening nothing
  // without it.
  TUserAccess::Grant(db(), FSession->User()->UserID(), PersonsModule, 118);
  TUserAccess::Grant(db(), FSession->User()->UserID(), PersonsModule, 3);  // the contracts form's right
  TClientMainWindow window(*FSession);
  window.show();
  QAction* contracts = MenuEntry(window, QStringLiteral("Sales"), QStringLiteral("Contracts Overview"));
  // On failure, prints the menu outline so a renamed section or entry can be seen.
  ASSERT_NE(contracts, nullptr) << window.MenuOutline().join(u'\n').toStdString();
  contracts->trigger();
  QWidget* form = window.findChild<QWidget*>(QStringLiteral("frmPluginQVNWMProducts"));
  ASSERT_NE(form, nullptr);
  auto* check = form->findChild<QAction*>(QStringLiteral("actDoubletCheck"));
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->text(), QStringLiteral("Doublet check of policies"));
  check->trigger();

  QList<TfrmCRMDoubletsCheck*> open = OpenChecks();
  ASSERT_EQ(open.size(), 1);
  TfrmCRMDoubletsCheck& dialog = *open.first();
  EXPECT_FALSE(dialog.isModal());
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Doublet check: Contracts"));
  QAbstractItemModel* grid = dialog.Grid()->model();
  // Reads one column's display texts from top to bottom, for every row the grid holds at the time
  // of the call.
  const auto cells = [grid](int AColumn) {
    QStringList texts;
    for (int row = 0; row < grid->rowCount(); ++row) texts << grid->index(row, AColumn).data().toString();
    return texts;
  };
  ASSERT_EQ(grid->columnCount(), 14);
  EXPECT_EQ(grid->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Group"));
  EXPECT_EQ(grid->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Contract number"));
  EXPECT_EQ(cells(0), (QStringList{"1", "1"}));
  EXPECT_EQ(cells(2), (QStringList{"P1", "P3"}));
  EXPECT_EQ(cells(3), (QStringList{"Meier", "Meier"}));
  EXPECT_EQ(dialog.Summary(), QStringLiteral("1 groups with 2 records"));

  // P5 pairs with P4 on number B-2 and customer Huber, so a new check should show a second group
  // after P1 and P3.
  Insert("nwm_products", {{"pnumber", "B-2"}, {"customerid", huber}, {"proposalnumber", "P5"}, {"startdate", start}});
  QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("Check")), Qt::LeftButton);
  EXPECT_EQ(cells(2), (QStringList{"P1", "P3", "P4", "P5"}));
  // Processing events lets the close take effect before OpenChecks is called again, so the window
  // from the first run is not counted as opened by the clerk.
  dialog.close();
  QApplication::processEvents();

  // Without right 118 nothing opens.
  TUserAccess clerk(db(), TUserAccess::AddUser(db(), QStringLiteral("clerk"), false));
  // The clerk is a stack object, so the session's user must be current again before it goes out of
  // scope.
  TUserAccess::SetCurrent(&clerk);
  check->trigger();
  EXPECT_TRUE(OpenChecks().isEmpty());
  TUserAccess::SetCurrent(FSession->User());
}

// The deletion protection tells the user why, when the deletion asks for a message; the address stays.
TEST_F(PersonsClientTest, ARefusedDeletionShowsItsMessageWhenAskedFor) {
  // A contract names this address as its insured, which is what makes the deletion protection
  // refuse it.
  const qint64 insured = Insert("adresses", {{"name", "Insured"}});
  Insert("nwm_products", {{"pnumber", "A"}, {"insuredaddressid", insured}});
  TAdrivoPlugin addresses(this);
  FMessages->Expect(QStringLiteral("Deletion protection: This address can not be deleted!"));
  // Asking for a message shows exactly one. The second call asks for none, so the count stays at
  // one. Both calls return false.
  EXPECT_FALSE(addresses.DeleteAddresses({insured}, true));
  EXPECT_EQ(FMessages->Shown().size(), 1);
  EXPECT_FALSE(addresses.DeleteAddresses({insured}, false));
  EXPECT_EQ(FMessages->Shown().size(), 1);
  // Reads every address id; a single row left means the refused address was kept.
  TClientSQL rows(db(), QStringLiteral("adresses"), csaSelect);
  rows.AddField(QStringLiteral("id"));
  rows.Execute();
  EXPECT_EQ(rows.Rows().size(), 1);
}

}  // namespace
