// The desktop client over a PostgreSQL server that restarts and goes away under its open forms (offscreen):
// the commission forms stay usable, a tab or the whole window closes without ending the program, a change
// typed meanwhile is kept and stored once the server is back, and what the clerk reads names neither a
// refusal nor a statement. The test runs a PostgreSQL server of its own (the server other tests share must
// never restart under them) and is skipped, saying why, where none can be started. Text typed into a cell of
// the module's editor forms and not confirmed outlives the server's absence and is stored once it is back.
#include "plugins/src/generalcalc-ui/_frmCalvaneContractBookings.h"
#include "plugins/src/generalcalc-ui/_frmCalvaneContractBookingsSettings.h"
#include "plugins/src/generalcalc-ui/_frmCalvaneCarreerPlan.h"
#include "plugins/src/generalcalc-ui/_frmCalvanePayOutSettings.h"
#include "plugins/src/generalcalc-ui/_frmNWMDealedVolumeSettings.h"
#include "plugins/src/generalcalc-ui/_frmNWMProportionallyBookings.h"
#include "plugins/src/generalcalc-ui/_frmPluginCalvaneFixedCalcRec.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostSession.h"
#include "host/framework/MappedLibraries.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/ui/ClientMainWindow.h"
#include "host/ui/PluginFormTabs.h"
#include "host/ui/QVGridView.h"

#include "CalvaneGridUi.h"
#include "EditorForms.h"
#include "support/ClientUiTest.h"
#include "support/OwnPostgres.h"
#include "support/TestDatabase.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

class ClientDatabaseRestartTest : public ::testing::TestWithParam<const char*> {
protected:
  static void SetUpTestSuite() { EnsureWidgetApplication("test_ClientDatabaseRestart"); }
  void SetUp() override {
    FLanguage = QLatin1String(GetParam());
    FServer = std::make_unique<TOwnPostgres>();
    if (const QString reason = FServer->Start(); !reason.isEmpty()) GTEST_SKIP() << reason.toStdString();
    StartClientSession(FSession, FMessages, FServer->Url(), {BuildPath(QStringLiteral("plugins/Pertrix.so")), BuildPath(QStringLiteral("plugins/Calvane.so"))},
                       FLanguage);
    if (HasFatalFailure()) return;
    FWindow = std::make_unique<TClientMainWindow>(*FSession);
    FWindow->resize(1000, 650);
    FWindow->show();
  }
  void TearDown() override {
    FWindow.reset();
    FSession.reset();
    FServer.reset();
    TCVBLang::SetLanguageOverride(QString());
  }
  bool German() const { return FLanguage == u"de"; }
  QWidget* Choose(const QString& AMenu, const QString& AEntry) { return ChooseMenuEntry(*FWindow, AMenu, AEntry); }
  QWidget* OpenCommissions() {
    return Choose(German() ? QStringLiteral("Vertrieb") : QStringLiteral("Sales"), German() ? QStringLiteral("Kommissionen") : QStringLiteral("Commissions"));
  }
  bool CloseTab(QWidget* AForm) {
    auto* tabs = FWindow->findChild<QTabWidget*>();
    return FWindow->Forms().Close(tabs->indexOf(AForm));
  }
  bool IsOpen(QWidget* AForm) { return FWindow->findChild<QTabWidget*>()->indexOf(AForm) >= 0; }
  QString Lost() const {
    return German() ? QStringLiteral("Die Verbindung zur Datenbank ist unterbrochen") : QStringLiteral("The connection to the database is lost");
  }
  QStringList Types() { return TableRows(FSession->Database(), QStringLiteral("nwmgc_commissiontypes"), {QStringLiteral("descr")}); }
  // What the clerk read: never a refusal of a change nobody made, never a statement.
  void ExpectNoRefusalNorStatement() {
    for (const QString& shown : FMessages->Shown()) {
      for (const char* word : {"abgelehnt", "refused", "SELECT", "UPDATE", "INSERT", "Database ", "postgresql:"})
        EXPECT_FALSE(shown.contains(QLatin1String(word))) << shown.toStdString();
    }
  }

  QString FLanguage;
  std::unique_ptr<TOwnPostgres> FServer;
  std::unique_ptr<THostSession> FSession;
  std::unique_ptr<TClientMainWindow> FWindow;
  TScriptedMessageService* FMessages = nullptr;
};

TEST_P(ClientDatabaseRestartTest, TheClientLivesReconnectsAndKeepsThePendingEdit) {
  {
    TClientSQL sql(FSession->Database(), QStringLiteral("nwmgc_commissiontypes"), csaInsert);
    sql.AddField(QStringLiteral("descr"), QStringLiteral("Abschluss"));
    sql.Execute();
  }
  // A commission type being edited in the settings form, and the commissions list open.
  auto* settings = Choose(German() ? QStringLiteral("Konfiguration") : QStringLiteral("Configuration"),
                          German() ? QStringLiteral("Kommissionen") : QStringLiteral("Commissions"));
  ASSERT_TRUE(settings && settings->objectName() == u"frmCalvaneContractBookingsSettings");
  TQVGridView* types = static_cast<TfrmCalvaneContractBookingsSettings*>(settings)->CommissionTypesGrid();
  ASSERT_EQ(types->model()->rowCount(), 1);
  types->setFocus();
  types->setCurrentIndex(types->model()->index(0, types->RecordSet()->IndexOfField(QStringLiteral("descr"))));
  types->NavigatorButton(TQVGridView::nbEdit)->click();
  auto* editor = qobject_cast<QLineEdit*>(types->OpenCellEditor());
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("Abschluss neu"));
  QTest::keyClick(editor, Qt::Key_Return);  // in the row, not yet stored
  TQVCustomRecordSet* rows = types->RecordSet();
  ASSERT_EQ(rows->State(), rsEdit);
  QWidget* commissions = OpenCommissions();
  ASSERT_TRUE(commissions && commissions->objectName() == u"frmCalvaneContractBookings");

  // The server restarts: closing the commissions tab ends nothing, and the list opens again on a new
  // connection without a word.
  FServer->Restart();
  EXPECT_TRUE(CloseTab(commissions));
  commissions = OpenCommissions();
  ASSERT_TRUE(commissions && commissions->objectName() == u"frmCalvaneContractBookings");
  QApplication::processEvents();
  EXPECT_TRUE(FMessages->Shown().isEmpty()) << FMessages->Shown().join(u'\n').toStdString();

  // The server is gone: storing the edit says so in the clerk's language, and the edit stays; the
  // commissions tab still closes.
  FServer->Stop();
  const QString lost = German() ? QStringLiteral("Die Verbindung zur Datenbank ist unterbrochen") : QStringLiteral("The connection to the database is lost");
  FMessages->Expect(lost);  // once, however often the forms meet the loss
  QTest::mouseClick(types->NavigatorButton(TQVGridView::nbPost), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Shown().join(u'\n').toStdString();
  EXPECT_EQ(rows->State(), rsEdit);
  EXPECT_EQ(rows->Value(QStringLiteral("descr")).toString(), QStringLiteral("Abschluss neu"));
  CloseTab(commissions);
  QApplication::processEvents();
  EXPECT_EQ(FMessages->Shown().size(), 1) << FMessages->Shown().join(u'\n').toStdString();
  SaveScreenshot(FWindow.get(), QStringLiteral("ClientDatabaseGone_") + FLanguage);

  // Back again: the same edit is stored on a new connection.
  FServer->StartAgain();
  QTest::mouseClick(types->NavigatorButton(TQVGridView::nbPost), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(rows->State(), rsBrowse);
  EXPECT_EQ(Types(), (QStringList{"Abschluss neu"}));
  commissions = OpenCommissions();
  ASSERT_TRUE(commissions && commissions->objectName() == u"frmCalvaneContractBookings");
  ExpectNoRefusalNorStatement();

  // Restarted under the open forms once more, the client's window closes with them.
  FServer->Restart();
  FWindow->close();
  QApplication::processEvents();
  FWindow.reset();
  ExpectNoRefusalNorStatement();
}

// A form opened from the menu while the server is gone says so in the clerk's language, as saving does,
// without the database's own words, its address or its socket folder. A loss is told once per process
// until a connection is opened again: the second language's run of this test may see nothing new.
TEST_P(ClientDatabaseRestartTest, AFormOpenedWhileTheServerIsGoneSaysSoInTheClerksWords) {
  FServer->Stop();
  const QString lost = German() ? QStringLiteral("Die Verbindung zur Datenbank ist unterbrochen") : QStringLiteral("The connection to the database is lost");
  FMessages->Expect(lost);
  Choose(German() ? QStringLiteral("Vertrieb") : QStringLiteral("Sales"), German() ? QStringLiteral("Beraterkonten") : QStringLiteral("Sales accounts"));
  QApplication::processEvents();
  EXPECT_LE(FMessages->Shown().size(), 1) << FMessages->Shown().join(u'\n').toStdString();
  if (German())  // the first run of the process
    EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Shown().join(u'\n').toStdString();
  for (const QString& shown : FMessages->Shown()) {
    EXPECT_TRUE(shown.startsWith(lost)) << shown.toStdString();
    for (const char* word : {"postgresql", "socket", "nwm-pg", "/tmp"})
      EXPECT_FALSE(shown.contains(QLatin1String(word), Qt::CaseInsensitive)) << shown.toStdString();
  }
  ExpectNoRefusalNorStatement();
  SaveScreenshot(FWindow.get(), QStringLiteral("ClientFormOpenedServerGone_") + FLanguage);
  FServer->StartAgain();
}

// Text typed into a cell of each of the module's editor forms and not confirmed with Enter while the server
// is gone: closing the tab asks, and Yes fails with the lost connection's sentence; the tab stays with the
// text (in its row, or still in its editor). Once the server is back, closing the tab stores the text, once.
TEST_P(ClientDatabaseRestartTest, TypedTextOutlivesTheServersAbsenceAndIsStoredOnceItIsBack) {
  const auto insert = [this](const char* ATable, const QVariantMap& AValues) {
    TClientSQL sql(FSession->Database(), QLatin1String(ATable), csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    sql.Execute();
  };
  insert("nwmgc_payoutsettings", {{"priority", 1}, {"descr", "Provision"}, {"payoutmode", 0}});
  insert("nwmgc_dealedvolsettings", {{"dvolfactor", 2}});
  insert("nwmgc_proportionallybookings", {{"globalrecuid", "{P1}"}, {"title", "Verteilung"}});
  insert("nwmgc_fixedcalcrecords", {{"descr", "Bonus"}, {"amount", 25}, {"calcmode", 1}, {"bookingmode", 4}});
  insert("nwmgc_careertype", {{"globalrecuid", "{C1}"}, {"title", "Karriere"}, {"levelmode", 2}, {"overrun_destpersontype", 3}});

  const int language = German() ? 0 : 1;
  for (const TEditorForm& test : EditorForms()) {
    SCOPED_TRACE(test.ObjectName);
    const QString field = QLatin1String(test.Field), typed = QString::fromUtf8(test.Typed);
    QWidget* form = ChooseForm<QWidget>(*FWindow, QString::fromUtf8(test.Menu[language]), QString::fromUtf8(test.Entry[language]),
                                        QLatin1String(test.ObjectName));
    ASSERT_NE(form, nullptr);
    TQVGridView* grid = test.Grid(form);
    ASSERT_EQ(grid->model()->rowCount(), 1);
    const QModelIndex cell = grid->model()->index(0, Column(grid, field));
    grid->setFocus();
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(grid->OpenCellEditor());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, typed);

    FServer->Stop();
    // Career plans ask as every form does.
    const QString question = German() ? QStringLiteral("vor dem Schliessen speichern") : QStringLiteral("save your changes before close");
    FMessages->Expect(question, mrYes);
    FMessages->Expect(Lost(), mrNo);  // No where the career plans' failed save offers to drop the changes
    EXPECT_FALSE(CloseTab(form));
    QApplication::processEvents();
    EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Shown().join(u'\n').toStdString();
    ASSERT_TRUE(IsOpen(form));
    if (QWidget* open = grid->OpenCellEditor()) {
      EXPECT_EQ(qobject_cast<QLineEdit*>(open) ? qobject_cast<QLineEdit*>(open)->text() : QString(), typed) << "in its editor";
    } else {
      EXPECT_EQ(grid->RecordSet()->Value(field).toString(), typed) << "in its row";
    }
    SaveScreenshot(FWindow.get(), QStringLiteral("ClientTypedTextServerGone_%1_").arg(QLatin1String(test.ObjectName)) + FLanguage);

    FServer->StartAgain();
    // The question again: the text is still the form's change not stored.
    FMessages->Expect(question, mrYes);
    EXPECT_TRUE(CloseTab(form));
    QApplication::processEvents();
    EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Shown().join(u'\n').toStdString();
    EXPECT_EQ(TableRows(FSession->Database(), QLatin1String(test.Table), {field}), QStringList{typed});
  }
  ExpectNoRefusalNorStatement();
}

INSTANTIATE_TEST_SUITE_P(Languages, ClientDatabaseRestartTest, ::testing::Values("de", "en"));

}  // namespace
