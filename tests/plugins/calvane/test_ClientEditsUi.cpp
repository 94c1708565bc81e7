// The desktop client does what the clerk chose with a row and with text typed into a cell (offscreen, in
// German and English, on the example organisation): "Verwerfen" drops a new row confirmed with Enter and
// stores nothing, and the next run (nwmhost beside the client) books nothing of it; text typed into a cell and not confirmed
// is asked about before the tab of any of the module's editor forms closes.
#include "plugins/src/generalcalc-ui/_frmCalvaneCarreerPlan.h"
#include "plugins/src/generalcalc-ui/_frmCalvanePayOutSettings.h"
#include "plugins/src/generalcalc-ui/_frmNWMDealedVolumeSettings.h"
#include "plugins/src/generalcalc-ui/_frmNWMProportionallyBookings.h"
#include "plugins/src/generalcalc-ui/_frmPluginCalvaneFixedCalcRec.h"

#include "host/data/ClientSQL.h"
#include "host/ui/PluginFormTabs.h"

#include "host/apps/HostProgram.h"

#include "CalvaneGridUi.h"
#include "EditorForms.h"
#include "ExampleClient.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

class ClientEditsUiTest : public ::testing::TestWithParam<const char*>, protected TExampleClient {
protected:
  static void SetUpTestSuite() { EnsureWidgetApplication("test_ClientEditsUi"); }
  void SetUp() override {
    const QString language = QLatin1String(GetParam());
    StartExampleClient(language,
                       language == u"de" ? QStringLiteral("examples/organisation/de/organisation.qvxml")
                                         : QStringLiteral("examples/organisation/organisation.qvxml"),
                       QSize(1200, 760));
  }
  void TearDown() override { StopExampleClient(); }
  bool German() const { return FLanguage == u"de"; }
  QString T(const char* ADe, const char* AEn) const { return QString::fromUtf8(German() ? ADe : AEn); }
  QStringList Rows(const char* ATable, const QStringList& AFields) { return TableRows(FSession->Database(), QLatin1String(ATable), AFields); }
  qint64 Insert(const char* ATable, const QVariantMap& AValues) {
    TClientSQL sql(FSession->Database(), QLatin1String(ATable), csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  bool CloseTab(QWidget* AForm) { return FWindow->Forms().Close(FWindow->findChild<QTabWidget*>()->indexOf(AForm)); }
  bool IsOpen(QWidget* AForm) { return FWindow->findChild<QTabWidget*>()->indexOf(AForm) >= 0; }
  void ExpectAllAnswered() {
    EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u'|').toStdString() << "\nshown:\n"
                                                   << FMessages->Shown().join(u'\n').toStdString();
  }

  // Opens the cell's editor and types AText into it, without Enter.
  static QLineEdit* TypeInto(TQVGridView* AGrid, int ARow, const QString& AField, const QString& AText) {
    const QModelIndex cell = AGrid->model()->index(ARow, Column(AGrid, AField));
    AGrid->setFocus();
    AGrid->setCurrentIndex(cell);
    AGrid->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(AGrid->OpenCellEditor());
    if (!editor) return nullptr;
    editor->selectAll();
    QTest::keyClicks(editor, AText);
    return editor;
  }
  // Types AText into the cell and confirms it with Enter.
  static void Confirm(TQVGridView* AGrid, int ARow, const QString& AField, const QString& AText) {
    QLineEdit* editor = TypeInto(AGrid, ARow, AField, AText);
    ASSERT_NE(editor, nullptr) << AField.toStdString();
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
  }
  // "Verwerfen" as the clerk clicks it, while the row is shown unsaved ("Speichern" and "Verwerfen" on).
  void Discard(TQVGridView* AGrid) {
    ASSERT_EQ(AGrid->RecordSet()->State(), rsInsert);
    QAbstractButton* discard = AGrid->NavigatorButton(TQVGridView::nbCancel);
    EXPECT_EQ(discard->text(), T("Verwerfen", "Discard"));
    EXPECT_TRUE(discard->isEnabled());
    EXPECT_TRUE(AGrid->NavigatorButton(TQVGridView::nbPost)->isEnabled());
    QTest::mouseClick(discard, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(AGrid->RecordSet()->State(), rsBrowse);
  }
};

// A payout rule and a fixed booking confirmed with Enter, then discarded: neither is stored, and the next
// run (nwmhost beside the client) books the organisation's fixed booking alone; the tabs then close
// without a question.
TEST_P(ClientEditsUiTest, DiscardStoresNothing) {
  const QStringList payoutRules = Rows("nwmgc_payoutsettings", {"id"});
  auto* payouts = ChooseForm<TfrmCalvanePayOutSettings>(*FWindow, T("Konfiguration", "Configuration"), T("Auszahlungen", "Payouts"),
                                                       QStringLiteral("frmCalvanePayOutSettings"));
  ASSERT_NE(payouts, nullptr);
  TQVGridView* rules = payouts->Grid();
  rules->setFocus();
  QTest::mouseClick(rules->NavigatorButton(TQVGridView::nbAppend), Qt::LeftButton);
  ASSERT_NO_FATAL_FAILURE(Confirm(rules, rules->model()->rowCount() - 1, QStringLiteral("priority"), QStringLiteral("0")));
  ASSERT_NO_FATAL_FAILURE(Confirm(rules, rules->model()->rowCount() - 1, QStringLiteral("descr"), QStringLiteral("DiscardPG2")));
  SaveScreenshot(payouts, QStringLiteral("ClientEditsDiscardPayout_") + FLanguage);
  ASSERT_NO_FATAL_FAILURE(Discard(rules));
  EXPECT_EQ(Rows("nwmgc_payoutsettings", {"id"}), payoutRules);
  EXPECT_TRUE(CloseTab(payouts)) << "nothing left to ask about";

  const QStringList fixed = Rows("nwmgc_fixedcalcrecords", {"descr", "amount"});
  ASSERT_EQ(fixed.size(), 1);
  auto* bookings = ChooseForm<TfrmPluginCalvaneFixedCalcRec>(*FWindow, T("Vertrieb", "Sales"), T("Fix-Buchungen", "Fixed bookings"),
                                                             QStringLiteral("frmPluginCalvaneFixedCalcRec"));
  ASSERT_NE(bookings, nullptr);
  TQVGridView* grid = bookings->Grid();
  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(0, Column(grid, QStringLiteral("descr"))));
  QTest::mouseClick(grid->NavigatorButton(TQVGridView::nbCopy), Qt::LeftButton);  // the organisation's booking, copied
  QApplication::processEvents();
  const int added = grid->model()->rowCount() - 1;
  ASSERT_EQ(added, 1);
  ASSERT_NO_FATAL_FAILURE(Confirm(grid, added, QStringLiteral("descr"), QStringLiteral("DiscardPG2")));
  ASSERT_NO_FATAL_FAILURE(Confirm(grid, added, QStringLiteral("amount"), QStringLiteral("100")));
  SaveScreenshot(bookings, QStringLiteral("ClientEditsDiscardFixedBooking_") + FLanguage);
  ASSERT_NO_FATAL_FAILURE(Discard(grid));
  EXPECT_EQ(grid->model()->rowCount(), 1);
  EXPECT_EQ(Rows("nwmgc_fixedcalcrecords", {"descr", "amount"}), fixed);
  EXPECT_TRUE(CloseTab(bookings));
  ExpectAllAnswered();

  // The month's run: the organisation's 25.00 on its life contracts, nothing of the discarded 100.00.
  const THostProgramRun run = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), FTestDb->Url(), QStringLiteral("--user"), QStringLiteral("tester"),
                                                                         QStringLiteral("--today"), QStringLiteral("2024-05-02"),
                                                                         QStringLiteral("calc"), QStringLiteral("--to"), QStringLiteral("2024-04-30")});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString() << run.Out.toStdString();
  const QStringList fixedBooked = Rows("nwm_productaccountrecords", {"payrecordtypeid", "amount"}).filter(QRegularExpression(QStringLiteral("^4 ")));
  EXPECT_FALSE(fixedBooked.isEmpty()) << "the run booked the fixed bookings";
  EXPECT_EQ(fixedBooked, QStringList(fixedBooked.size(), QStringLiteral("4 25")));
  EXPECT_EQ(Rows("nwmgc_fixedcalcrecords", {"descr", "amount"}), fixed);
}

// Text typed into a cell of each of the module's editor forms and not confirmed with Enter: closing the tab
// asks the form's question (the career plans too); Cancel keeps the tab with the text in its editor, Yes
// stores it.
TEST_P(ClientEditsUiTest, TypedTextIsAskedAboutBeforeAnEditorFormCloses) {
  Insert("nwmgc_payoutsettings", {{"priority", 1}, {"descr", "Provision"}, {"payoutmode", 0}});
  Insert("nwmgc_dealedvolsettings", {{"dvolfactor", 2}});
  Insert("nwmgc_proportionallybookings", {{"globalrecuid", "{P1}"}, {"title", "Verteilung"}});
  Insert("nwmgc_careertype", {{"globalrecuid", "{C1}"}, {"title", "Karriere"}});
  const QString save = T("vor dem Schliessen speichern", "save your changes before close");

  const int language = German() ? 0 : 1;
  for (const TEditorForm& test : EditorForms()) {
    SCOPED_TRACE(test.ObjectName);
    QWidget* form = ChooseForm<QWidget>(*FWindow, QString::fromUtf8(test.Menu[language]), QString::fromUtf8(test.Entry[language]),
                                        QLatin1String(test.ObjectName));
    ASSERT_NE(form, nullptr);
    TQVGridView* grid = test.Grid(form);
    ASSERT_GT(grid->model()->rowCount(), 0);
    const QStringList before = Rows(test.Table, {test.Field});
    QLineEdit* editor = TypeInto(grid, 0, QLatin1String(test.Field), QLatin1String(test.Typed));
    ASSERT_NE(editor, nullptr);

    const QString question = save;
    FMessages->Expect(question, mrCancel);
    EXPECT_FALSE(CloseTab(form));
    ExpectAllAnswered();
    ASSERT_TRUE(IsOpen(form));
    ASSERT_EQ(grid->OpenCellEditor(), editor);
    EXPECT_EQ(editor->text(), QLatin1String(test.Typed));
    EXPECT_EQ(Rows(test.Table, {test.Field}), before);

    FMessages->Expect(question, mrYes);
    EXPECT_TRUE(CloseTab(form));
    ExpectAllAnswered();
    EXPECT_TRUE(Rows(test.Table, {test.Field}).contains(QLatin1String(test.Typed))) << Rows(test.Table, {test.Field}).join(u'|').toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, ClientEditsUiTest, ::testing::Values("de", "en"));

}  // namespace
