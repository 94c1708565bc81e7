// The module's editor windows as a user opens them from the desktop client's menu (offscreen), with the
// persons and general calculation modules' client flavours. Only the widgets' inline accessors are used:
// the forms' code is the loaded module's. Pictures in English and German go to screenshots/ in the build
// folder.
#include "plugins/src/generalcalc-ui/_CalvaneScriptEditWidget.h"
#include "plugins/src/generalcalc-ui/_frmCalvanePayOutSettings.h"
#include "plugins/src/generalcalc-ui/_frmCalvaneProdEditor.h"
#include "plugins/src/generalcalc-ui/_frmNWMDealedVolumeSettings.h"
#include "plugins/src/generalcalc-ui/_frmNWMProportionallyBookings.h"
#include "plugins/src/generalcalc-ui/_frmPluginCalvaneFixedCalcRec.h"

#include "host/calc/INWMCalcExtFunc.h"
#include "host/data/ClientSQL.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostSession.h"
#include "host/framework/MappedLibraries.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/ui/ClientMainWindow.h"
#include "host/ui/PluginFormTabs.h"
#include "host/ui/QVDetailViewer.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"

#include "CalvaneGridUi.h"
#include "support/ClientUiTest.h"
#include "support/TestDatabase.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

void Save(QWidget* AWidget, const QString& AName) { SaveScreenshot(AWidget, AName); }

// Types the text into the cell editor that has the focus and leaves it with Tab.
void Type(const QString& AText) {
  // QApplication::focusWidget() is the cell editor the grid opened, not the grid itself. A fatal
  // failure here leaves only this helper, so the calling test goes on and its later checks report
  // what follows from it.
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, AText);
  // Tab commits the cell and moves on to the next column, so consecutive calls fill consecutive
  // cells: "{G1}" then "Steps" land in the identifier and then the title.
  QTest::keyClick(editor, Qt::Key_Tab);
}

// Each test calls Start once per language. The fixture owns the test database, the client session
// and the main window, and TearDown drops them in reverse order of their creation.
class CalvaneEditorsUiTest : public ::testing::Test {
protected:
  // Qt allows one application object per process, so it is created once for the whole suite rather
  // than per test.
  static void SetUpTestSuite() { EnsureWidgetApplication("test_CalvaneEditorsUi"); }
  // Builds a fresh database and a client session with the persons and calculation modules in
  // ALanguage. The lambda seeds a career type {C1} and a stored script {S1}, which the engine's
  // items and the forward column's choices later reflect.
  void Start(const QString& ALanguage) {
    FTestDb = std::make_unique<TestDatabase>();
    StartClientSession(FSession, FMessages, FTestDb->Url(), {BuildPath(QStringLiteral("plugins/Pertrix.so")), BuildPath(QStringLiteral("plugins/Calvane.so"))}, ALanguage, [&] {
      Insert(QStringLiteral("nwmgc_careertype"), {{"globalrecuid", "{C1}"}, {"title", "Career"}});
      FScript = Insert(QStringLiteral("nwmgc_scripts"), {{"globalrecuid", "{S1}"}, {"title", "Bonus script"}, {"scripttypeid", 1},
                                                         {"scriptdata", "begin\nend."}});
    });
    // When the session start failed fatally there is no session to build a window on, so the
    // test's own checks fail from here on.
    if (::testing::Test::HasFatalFailure()) return;
    // The window is built on the session by reference, which is why TearDown resets it before the
    // session.
    FWindow = std::make_unique<TClientMainWindow>(*FSession);
    FWindow->resize(1200, 700);
    // Showing the window makes its widgets really visible, which the isVisible checks on navigator
    // buttons and the mouse clicks rely on.
    FWindow->show();
  }
  // Safe to call twice: the language loop calls it itself between runs, and gtest calls it again
  // at the end, when the pointers are already empty.
  void TearDown() override {
    FWindow.reset();
    FSession.reset();
    FTestDb.reset();
    // Clears the language override so the next test does not start in this test's language.
    TCVBLang::SetLanguageOverride(QString());
  }
  // Adds the fields in the map's key order and returns Execute's result, which the tests use as
  // the new row's id (for example as a step's scriptid or proportionallybookingsid).
  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(FSession->Database(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // Each row is one string of the field values joined by spaces, in id order; an empty value
  // leaves a trailing space, as in "2 ".
  QStringList Rows(const QString& ATable, const QStringList& AFields) { return TableRows(FSession->Database(), ATable, AFields); }
  template <class TForm>
  TForm* Choose(const QString& AMenu, const QString& AEntry, const QString& AObjectName) {
    // Opens the form through the menu path AMenu, then AEntry, and returns it as TForm when its
    // object name matches; otherwise it returns nullptr, which every caller asserts against.
    return ChooseForm<TForm>(*FWindow, AMenu, AEntry, AObjectName);
  }
  // The engine's items of a type: gross items (stored scripts and step tables), career items (career types
  // and back-booking definitions).
  int Items(TModuleType AType) {
    void* obj = nullptr;
    // -1 keeps a missing engine apart from an engine with no items of the type.
    if (!HostMainInterface()->GetPluginInterface(INWMCalcExtFunc::IID, &obj)) return -1;
    auto engine = IntfPtr<INWMCalcExtFunc>::adopt(static_cast<INWMCalcExtFunc*>(obj));
    // The count is whatever list the engine last built: the tests show it unchanged while an
    // editor is open and rebuilt when the editor closes.
    return engine->Get_CalcModuleList({AType}).size();
  }
  // Right after Start this is 1, the seeded script {S1}.
  int GrossItems() { return Items(motBruttoCalculation); }
  // Looks the form up among the window's tabs by pointer. The result is Close's answer, which is
  // false when a save question is answered with Cancel or a refused post keeps the window. It is
  // also false when the form is not open.
  bool CloseForm(TPluginForm* AForm) {
    TPluginFormTabs& forms = FWindow->Forms();
    for (int i = 0; i < forms.Count(); ++i)
      if (forms.Form(i) == AForm) return forms.Close(i);
    return false;
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  std::unique_ptr<TClientMainWindow> FWindow;
  // Filled in by StartClientSession. Tests queue the message texts they expect, with the button
  // that answers each, before the action that shows them.
  TScriptedMessageService* FMessages = nullptr;
  // The seeded script's id; -1 until Start has run.
  qint64 FScript = -1;
};

// A gross calculation and a step entered with the navigator and the Insert key, stored with the
// calculation's id; the forward columns offer the items, value-list cells show their texts; the script
// check puts the caret on the error; closing rebuilds the items.
TEST_F(CalvaneEditorsUiTest, GrossCalculationsAndScripts) {
  Start(QStringLiteral("en"));
  auto* form = Choose<TfrmCalvaneProdEditor>(QStringLiteral("Configuration"), QStringLiteral("Gross calculations"), QStringLiteral("frmCalvaneProdEditor"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Pages()->tabText(0), QStringLiteral("Gross calculations"));
  EXPECT_EQ(form->Pages()->tabText(1), QStringLiteral("Scripts"));
  EXPECT_EQ(Headers(form->FixedScriptsGrid()), (QStringList{"Identifier", "Title", "Description"}));
  // Only the seeded script is a gross item so far.
  EXPECT_EQ(GrossItems(), 1);

  // The navigator appends a calculation; typed into its cells and posted.
  TQVGridView* scripts = form->FixedScriptsGrid();
  // Only visible because the window was shown in Start.
  ASSERT_TRUE(scripts->NavigatorButton(TQVGridView::nbAppend)->isVisible());
  QTest::mouseClick(scripts->NavigatorButton(TQVGridView::nbAppend), Qt::LeftButton);
  Type(QStringLiteral("{G1}"));
  Type(QStringLiteral("Steps"));
  // Posting writes the row at once; until then nothing is in nwmgc_scripts.
  QTest::mouseClick(scripts->NavigatorButton(TQVGridView::nbPost), Qt::LeftButton);
  const QStringList stored = Rows(QStringLiteral("nwmgc_scripts"), {"id", "title", "scripttypeid"});
  ASSERT_EQ(stored.size(), 2);
  // Only the identifier and title were typed, yet the row ends in scripttypeid 2, which the form
  // sets itself for a gross calculation.
  EXPECT_TRUE(stored[1].endsWith(QStringLiteral(" Steps 2"))) << stored[1].toStdString();
  // The first space-separated field of the row is its id.
  const QString gross = stored[1].section(u' ', 0, 0);

  // Its step, appended with the Insert key, takes the calculation's id.
  TQVGridView* steps = form->FixedScriptItemsGrid();
  steps->setFocus();
  // Insert appends a step to the calculation that is current in the upper grid. The "1" typed next
  // fills its group index.
  QTest::keyClick(steps, Qt::Key_Insert);
  Type(QStringLiteral("1"));
  QTest::mouseClick(steps->NavigatorButton(TQVGridView::nbPost), Qt::LeftButton);
  // scriptid was not typed: the form took it from the current calculation.
  EXPECT_EQ(Rows(QStringLiteral("nwm_scriptfixed"), {"scriptid", "groupindex"}), QStringList{gross + QStringLiteral(" 1")});
  TQVRecordSetModel* model = steps->RecordSetModel();
  const int forward = Column(steps, QStringLiteral("fwdmoduleid"));
  QStringList offered;
  // Each choice reads "value=text"; the automatic entry has an empty value, hence the leading "=".
  for (const TFieldChoice& choice : model->Choices(0, forward)) offered << choice.Value.toString() + u'=' + choice.Text;
  // The new "Steps" calculation is missing here: the engine's item list is still the one from the
  // start.
  EXPECT_EQ(offered, (QStringList{"=(Automatic)", "{C1}=Career", "{S1}=Bonus script"})) << "the engine's items until the editor closes";
  // The new step's amount source shows the text of its value, not the stored number.
  EXPECT_EQ(model->index(0, Column(steps, QStringLiteral("amountsource"))).data().toString(), QStringLiteral("Amount accounting"));
  EXPECT_EQ(model->headerData(Column(steps, QStringLiteral("percent")), Qt::Horizontal).toString(), QStringLiteral("Percent"));
  Save(form, QStringLiteral("CalvaneProdEditor_en"));

  // The script page: an error in line 3 is shown, and the caret stands on it.
  form->Pages()->setCurrentIndex(1);
  // Lets the page switch finish, so the script editor has loaded the current script before it is
  // read.
  QApplication::processEvents();
  TCalvaneScriptEditWidget* edit = form->ScriptEdit();
  ASSERT_TRUE(edit->Memo()->isEnabled());
  // The memo holds the seeded script's text.
  EXPECT_EQ(edit->Memo()->toPlainText(), QStringLiteral("begin\nend."));
  // Selecting everything first makes the typed lines replace the old text instead of adding to it.
  edit->Memo()->selectAll();
  const QStringList lines = {"var a: Integer;", "begin", "  a := missing;", "end."};
  for (const QString& line : lines) {
    QTest::keyClicks(edit->Memo(), line);
    // No Return after the last line, so the stored text ends in "end." with no line break, as the
    // check after closing expects.
    if (&line != &lines.last()) QTest::keyClick(edit->Memo(), Qt::Key_Return);
  }
  // The expectation is queued before the click because the message is shown while the click is
  // handled. An empty Unanswered list then proves it was shown.
  FMessages->Expect(QStringLiteral("Undeclared identifier: 'missing'"));
  QTest::mouseClick(edit->CheckButton(), Qt::LeftButton);
  EXPECT_TRUE(FMessages->Unanswered().isEmpty());
  EXPECT_EQ(edit->ErrorLabel()->text(), QStringLiteral("Undeclared identifier: 'missing'"));
  EXPECT_EQ(edit->Memo()->textCursor().blockNumber(), 2);
  // Block 2 is the third line, counted from 0. In "  a := missing;" the two spaces, "a", a space,
  // ":", "=" and another space take positions 0 to 6, so "missing" starts at 7.
  EXPECT_EQ(edit->Memo()->textCursor().positionInBlock(), 7);
  EXPECT_EQ(edit->CheckButton()->text(), QStringLiteral("Check script"));
  Save(form, QStringLiteral("CalvaneProdEditorScripts_en"));

  // Closing asks for the edited text, writes it back and rebuilds the items: the new calculation is one.
  FMessages->Expect(QStringLiteral("You like to save your changes before close?"), mrYes);
  EXPECT_TRUE(CloseForm(form));
  // value(0) is the first row by id, the seeded script that the memo was editing.
  EXPECT_EQ(Rows(QStringLiteral("nwmgc_scripts"), {"scriptdata"}).value(0), QStringLiteral("var a: Integer;\nbegin\n  a := missing;\nend."));
  // The rebuilt list now has the seeded script and the new calculation.
  EXPECT_EQ(GrossItems(), 2);
}

TEST_F(CalvaneEditorsUiTest, GrossCalculationsInGerman) {
  Start(QStringLiteral("de"));
  // The inner Insert returns the new calculation's id, which becomes the step's scriptid. The step
  // gets a percent of 12.5 and value-list codes for the amount source and the debit account mode.
  Insert(QStringLiteral("nwm_scriptfixed"), {{"scriptid", Insert(QStringLiteral("nwmgc_scripts"), {{"globalrecuid", "{G1}"}, {"title", "Schritte"}, {"scripttypeid", 2}})},
                                             {"groupindex", 1}, {"percent", 12.5}, {"amountsource", 1}, {"debaccountmode", 2}});
  auto* form = Choose<TfrmCalvaneProdEditor>(QStringLiteral("Konfiguration"), QStringLiteral("Berechnungen Brutto"), QStringLiteral("frmCalvaneProdEditor"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Pages()->tabText(0), QStringLiteral("Brutto-Berechnungen"));
  EXPECT_EQ(form->Pages()->tabText(1), QStringLiteral("Skripte"));
  TQVGridView* steps = form->FixedScriptItemsGrid();
  ASSERT_EQ(steps->model()->rowCount(), 1);
  EXPECT_EQ(steps->model()->index(0, Column(steps, QStringLiteral("amountsource"))).data().toString(), QStringLiteral("Betrag Eingang"));
  // German number format: a decimal comma and two places.
  EXPECT_EQ(steps->model()->index(0, Column(steps, QStringLiteral("percent"))).data().toString(), QStringLiteral("12,50"));
  EXPECT_EQ(Headers(form->FixedScriptsGrid()), (QStringList{"Kennung", "Titel", "Beschreibung"}));
  Save(form, QStringLiteral("CalvaneProdEditor_de"));
  form->Pages()->setCurrentIndex(1);
  // Lets the page switch finish before the check button's German text is read.
  QApplication::processEvents();
  EXPECT_EQ(form->ScriptEdit()->CheckButton()->text(), QStringLiteral("Skript prüfen"));
  Save(form, QStringLiteral("CalvaneProdEditorScripts_de"));

  // A new calculation not saved yet: closing asks; Cancel keeps it, Yes stores it.
  form->Pages()->setCurrentIndex(0);
  QApplication::processEvents();
  QTest::mouseClick(form->FixedScriptsGrid()->NavigatorButton(TQVGridView::nbAppend), Qt::LeftButton);
  // The new calculation stays unposted, so closing has an unsaved row to ask about.
  Type(QStringLiteral("{G2}"));
  Type(QStringLiteral("Neu"));
  // Cancel keeps both the window and the unsaved row: Close returns false and the table still has
  // only the two earlier rows.
  FMessages->Expect(QStringLiteral("Möchten Sie ihre Änderungen vor dem Schliessen speichern?"), mrCancel);
  EXPECT_FALSE(CloseForm(form));
  EXPECT_EQ(Rows(QStringLiteral("nwmgc_scripts"), {"title"}).size(), 2);
  // A part of the question is enough for the expectation here.
  FMessages->Expect(QStringLiteral("speichern"), mrYes);
  EXPECT_TRUE(CloseForm(form));
  // value(2) is the third row by id, the one stored by answering Yes.
  EXPECT_EQ(Rows(QStringLiteral("nwmgc_scripts"), {"title"}).value(2), QStringLiteral("Neu"));
}

// Fixed bookings: a booked row is neither edited nor deleted and hidden on request; a value date in a
// calculated period is refused with the date focused and the row still being edited; a later one is stored.
TEST_F(CalvaneEditorsUiTest, FixedBookings) {
  Start(QStringLiteral("en"));
  // calcpassid 5 marks this row as already booked by a pass.
  Insert(QStringLiteral("nwmgc_fixedcalcrecords"), {{"descr", "booked"}, {"valdate", 45000}, {"calcpassid", 5}, {"calcmode", 1}});
  Insert(QStringLiteral("nwmgc_fixedcalcrecords"), {{"descr", "open"}, {"valdate", 45020}, {"calcmode", 3}, {"executepos", 2}});
  // A pass of the fixed-bookings-before item. Its calc-to value is what the value dates below are
  // measured against.
  Insert(QStringLiteral("nwm_calcpasses"), {{"calcmodule", "{E55747E4-0ABC-4FA0-B958-732621B5E983}"}, {"calcpassstateid", 1},
                                            {"calctodate", 45016.5}});
  auto* form = Choose<TfrmPluginCalvaneFixedCalcRec>(QStringLiteral("Sales"), QStringLiteral("Fixed bookings"),
                                                     QStringLiteral("frmPluginCalvaneFixedCalcRec"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->CaptionLabel()->text(), QStringLiteral("Fixed amounts"));
  TQVGridView* grid = form->Grid();
  // Row 0 in the grid is the open row and row 1 the booked one, as the clicks and the hiding below
  // show, so the grid does not follow insertion order.
  ASSERT_EQ(grid->model()->rowCount(), 2);
  EXPECT_EQ(Headers(grid).mid(0, 6), (QStringList{"Description", "Product type", "Value date", "Investment date", "Calculation mode", "Amount"}));
  const int mode = Column(grid, QStringLiteral("calcmode"));
  EXPECT_EQ(grid->model()->index(0, mode).data().toString(), QStringLiteral("Percent of the investment"));
  EXPECT_EQ(grid->model()->index(0, Column(grid, QStringLiteral("executepos"))).data().toString(), QStringLiteral("After the product calculation"));
  // Reports for the current row whether the Edit and Delete navigator buttons are enabled, as
  // "edit"/"delete" or "-".
  const auto editable = [grid] {
    return QStringList{grid->NavigatorButton(TQVGridView::nbEdit)->isEnabled() ? "edit" : "-",
                       grid->NavigatorButton(TQVGridView::nbDelete)->isEnabled() ? "delete" : "-"};
  };
  // Clicking a cell's centre makes that row current, so the buttons follow it.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, mode)).center());
  EXPECT_EQ(editable(), (QStringList{"-", "-"})) << "the booked row";
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, mode)).center());
  EXPECT_EQ(editable(), (QStringList{"edit", "delete"}));
  Save(form, QStringLiteral("CalvaneFixedBookings_en"));

  // The open row dated into the calculated period: refused, the value date focused, the row still edited.
  const int valdate = Column(grid, QStringLiteral("valdate"));
  FMessages->Expect(QStringLiteral("It has already been calculated up to"));
  // The value date is written through the model, not typed, and the refusal comes up while this is
  // handled.
  grid->model()->setData(grid->model()->index(0, valdate), QDateTime(QDate(2023, 3, 31), QTime(12, 0)), Qt::EditRole);
  QApplication::processEvents();
  EXPECT_TRUE(FMessages->Unanswered().isEmpty());
  // The refused row is still being edited, not cancelled.
  EXPECT_EQ(grid->RecordSet()->State(), rsEdit);
  EXPECT_EQ(grid->currentIndex().column(), valdate);
  // The refusal left both stored rows unchanged.
  EXPECT_EQ(Rows(QStringLiteral("nwmgc_fixedcalcrecords"), {"descr", "valdate"}), (QStringList{"booked 45000", "open 45020"}));
  // Closing first asks to save, then the post is refused again, so the form stays open.
  FMessages->Expect(QStringLiteral("save your changes before close"), mrYes);
  FMessages->Expect(QStringLiteral("It has already been calculated up to"));
  EXPECT_FALSE(CloseForm(form)) << "the refused row keeps the window";
  // A date after the pass's calc-to value is accepted; posting stores it as 45018.
  EXPECT_TRUE(grid->model()->setData(grid->model()->index(0, valdate), QDateTime(QDate(2023, 4, 2), QTime()), Qt::EditRole));
  QTest::mouseClick(grid->NavigatorButton(TQVGridView::nbPost), Qt::LeftButton);
  EXPECT_EQ(Rows(QStringLiteral("nwmgc_fixedcalcrecords"), {"descr", "valdate"}), (QStringList{"booked 45000", "open 45018"}));

  // Hiding the calculated rows leaves only the open one.
  QTest::mouseClick(form->HideCalculatedBox(), Qt::LeftButton);
  EXPECT_EQ(grid->model()->rowCount(), 1);
  EXPECT_EQ(grid->model()->index(0, Column(grid, QStringLiteral("descr"))).data().toString(), QStringLiteral("open"));
}

TEST_F(CalvaneEditorsUiTest, FixedBookingsInGerman) {
  Start(QStringLiteral("de"));
  Insert(QStringLiteral("nwmgc_fixedcalcrecords"), {{"descr", "Gebühr"}, {"valdate", 45020}, {"calcmode", 1}, {"amount", 25}, {"schednextmode", 4}, {"schednext", 1}});
  auto* form = Choose<TfrmPluginCalvaneFixedCalcRec>(QStringLiteral("Vertrieb"), QStringLiteral("Fix-Buchungen"),
                                                     QStringLiteral("frmPluginCalvaneFixedCalcRec"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->HideCalculatedBox()->text(), QStringLiteral("Abgerechnete ausblenden"));
  TQVGridView* grid = form->Grid();
  // calcmode 1 shows as the fixed-amount text in German, where code 3 showed the percentage text
  // in English.
  EXPECT_EQ(grid->model()->index(0, Column(grid, QStringLiteral("calcmode"))).data().toString(), QStringLiteral("Fixer Betrag"));
  EXPECT_EQ(grid->model()->index(0, Column(grid, QStringLiteral("schednextmode"))).data().toString(), QStringLiteral("Monate (Start)"));
  Save(form, QStringLiteral("CalvaneFixedBookings_de"));
}

// Payout templates: every column in processing order; a template entered with the Insert key is stored.
TEST_F(CalvaneEditorsUiTest, PayoutTemplates) {
  Start(QStringLiteral("en"));
  // Inserted with priority 3 first and 1 second, so id order and priority order differ.
  for (int priority : {3, 1})
    Insert(QStringLiteral("nwmgc_payoutsettings"), {{"priority", priority}, {"descr", QStringLiteral("p%1").arg(priority)}, {"payoutmode", 1}});
  auto* form = Choose<TfrmCalvanePayOutSettings>(QStringLiteral("Configuration"), QStringLiteral("Payouts"), QStringLiteral("frmCalvanePayOutSettings"));
  ASSERT_NE(form, nullptr);
  TQVGridView* grid = form->Grid();
  EXPECT_EQ(Headers(grid).size(), 26);
  EXPECT_EQ(Headers(grid).mid(0, 3), (QStringList{"Priority", "Group", "Person"}));
  const int descr = Column(grid, QStringLiteral("descr"));
  // Row 0 shows p1: the grid lists the templates by priority, not by id.
  EXPECT_EQ(grid->model()->index(0, descr).data().toString(), QStringLiteral("p1"));
  EXPECT_EQ(grid->model()->index(0, Column(grid, QStringLiteral("payoutmode"))).data().toString(), QStringLiteral("Percent of account balance"));
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Insert);
  // The new row's first column is the priority; the description is left empty.
  Type(QStringLiteral("2"));
  QTest::mouseClick(grid->NavigatorButton(TQVGridView::nbPost), Qt::LeftButton);
  // Table order is by id: the new template comes last, with an empty description leaving a
  // trailing space.
  EXPECT_EQ(Rows(QStringLiteral("nwmgc_payoutsettings"), {"priority", "descr"}), (QStringList{"3 p3", "1 p1", "2 "}));
  Save(form, QStringLiteral("CalvanePayOutSettings_en"));
}

TEST_F(CalvaneEditorsUiTest, PayoutTemplatesInGerman) {
  Start(QStringLiteral("de"));
  Insert(QStringLiteral("nwmgc_payoutsettings"), {{"priority", 1}, {"descr", "Provision %PAYOUTMODE%"}, {"payoutmode", 0}});
  auto* form = Choose<TfrmCalvanePayOutSettings>(QStringLiteral("Konfiguration"), QStringLiteral("Auszahlungen"), QStringLiteral("frmCalvanePayOutSettings"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->CaptionLabel()->text(), QStringLiteral("Auszahlungsvorlagen"));
  EXPECT_EQ(Headers(form->Grid()).mid(0, 3), (QStringList{"Priorität", "Gruppe", "Person"}));
  EXPECT_EQ(form->Grid()->model()->index(0, Column(form->Grid(), QStringLiteral("payoutmode"))).data().toString(),
            QStringLiteral("Kompletter Kontostand"));
  Save(form, QStringLiteral("CalvanePayOutSettings_de"));
}

// Dealed-volume rules: several rows selected at once, no copy button; a factor typed into its cell is stored.
TEST_F(CalvaneEditorsUiTest, DealedVolumeRules) {
  Start(QStringLiteral("en"));
  Insert(QStringLiteral("nwmgc_dealedvolsettings"), {{"dvolfactor", 2}, {"periodintervalmode", 3}});
  Insert(QStringLiteral("nwmgc_dealedvolsettings"), {{"dvolfactor", 1}, {"periodendmode", 2}});
  auto* form = Choose<TfrmNWMDealedVolumeSettings>(QStringLiteral("Configuration"), QStringLiteral("Volume calculation"),
                                                   QStringLiteral("frmNWMDealedVolumeSettings"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->CaptionLabel()->text(), QStringLiteral("Volume calculation settings"));
  EXPECT_EQ(form->Pages()->tabText(0), QStringLiteral("Volume calculation"));
  TQVGridView* grid = form->Grid();
  EXPECT_EQ(Headers(grid), (QStringList{"Product type", "Include leverage", "Volume factor", "Period interval", "Period start", "Period end",
                                        "Minimum period", "Maximum period"}));
  EXPECT_EQ(grid->model()->index(0, Column(grid, QStringLiteral("periodintervalmode"))).data().toString(), QStringLiteral("Interval by months"));
  EXPECT_EQ(grid->model()->index(1, Column(grid, QStringLiteral("periodendmode"))).data().toString(), QStringLiteral("End date of contract/police"));
  // The copy button is hidden, while appending is still offered.
  EXPECT_FALSE(grid->NavigatorButton(TQVGridView::nbCopy)->isVisible());
  EXPECT_TRUE(grid->NavigatorButton(TQVGridView::nbAppend)->isVisible());

  const int factor = Column(grid, QStringLiteral("dvolfactor"));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, factor)).center());
  // Ctrl adds the second row to the selection instead of replacing it.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, grid->visualRect(grid->model()->index(1, factor)).center());
  EXPECT_EQ(grid->RecordSet()->SelectedRecNos().size(), 2);

  // A plain click brings the selection back to a single row, so F2 edits only row 0.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, factor)).center());
  QTest::keyClick(grid, Qt::Key_F2);
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  // Ctrl+A selects the old factor so the typed text replaces it.
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  // Typed with a decimal point, as the English format expects.
  QTest::keyClicks(editor, QStringLiteral("2.5"));
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::mouseClick(grid->NavigatorButton(TQVGridView::nbPost), Qt::LeftButton);
  // Only the edited row changed; the second keeps its factor of 1.
  EXPECT_EQ(Rows(QStringLiteral("nwmgc_dealedvolsettings"), {"dvolfactor"}), (QStringList{"2.5", "1"}));
  Save(form, QStringLiteral("NWMDealedVolumeSettings_en"));
}

TEST_F(CalvaneEditorsUiTest, DealedVolumeRulesInGerman) {
  Start(QStringLiteral("de"));
  Insert(QStringLiteral("nwmgc_dealedvolsettings"), {{"dvolfactor", 2}, {"periodintervalmode", 4}});
  auto* form = Choose<TfrmNWMDealedVolumeSettings>(QStringLiteral("Konfiguration"), QStringLiteral("Volumenberechnung"),
                                                   QStringLiteral("frmNWMDealedVolumeSettings"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->CaptionLabel()->text(), QStringLiteral("Konfiguration Volumenberechnung"));
  EXPECT_EQ(form->Pages()->tabText(0), QStringLiteral("Berechnung Volumen"));
  EXPECT_EQ(form->Grid()->model()->index(0, Column(form->Grid(), QStringLiteral("periodintervalmode"))).data().toString(),
            QStringLiteral("Interval in Jahren"));
  Save(form, QStringLiteral("NWMDealedVolumeSettings_de"));
}

// Back-booking definitions: the steps follow the definition chosen at once, the settings show it; a step
// entered with the Insert key belongs to it; closing rebuilds the items, one per definition.
TEST_F(CalvaneEditorsUiTest, BackBookingDefinitions) {
  Start(QStringLiteral("en"));
  // Two definitions: the first gets two steps and the second one, so the steps grid tells them
  // apart by its row count.
  const qint64 first = Insert(QStringLiteral("nwmgc_proportionallybookings"), {{"globalrecuid", "{P1}"}, {"title", "One"}});
  const qint64 second = Insert(QStringLiteral("nwmgc_proportionallybookings"), {{"globalrecuid", "{P2}"}, {"title", "Two"}, {"payvaluesource", 1}});
  for (const auto& [definition, priority] : {std::pair{first, 1}, std::pair{first, 2}, std::pair{second, 1}})
    Insert(QStringLiteral("nwmgc_proportionallybookingsteps"), {{"proportionallybookingsid", definition}, {"sortpriority", priority}});
  auto* form = Choose<TfrmNWMProportionallyBookings>(QStringLiteral("Configuration"), QStringLiteral("Proportional distribution"),
                                                     QStringLiteral("frmNWMProportionallyBookings"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->StepsGroup()->title(), QStringLiteral("Distribution steps of the selected group"));
  TQVGridView* bookings = form->BookingsGrid();
  TQVGridView* steps = form->StepsGrid();
  EXPECT_EQ(Headers(bookings), QStringList{"Title"});
  // At first the first definition is current, so its two steps are shown.
  EXPECT_EQ(steps->model()->rowCount(), 2);
  QTest::mouseClick(bookings->viewport(), Qt::LeftButton, {}, bookings->visualRect(bookings->model()->index(1, Column(bookings, "title"))).center());
  // The steps follow the click itself, with no extra event processing.
  EXPECT_EQ(steps->model()->rowCount(), 1) << "the steps follow at once";
  TQVFieldEdit* title = form->Viewer()->FieldEdit(QStringLiteral("title"));
  ASSERT_NE(title, nullptr);
  // The detail viewer shows the definition just chosen.
  EXPECT_EQ(title->property("value").toString(), QStringLiteral("Two"));
  ASSERT_NE(form->Viewer()->FieldEdit(QStringLiteral("payvaluesource")), nullptr);
  EXPECT_EQ(form->Viewer()->FieldEdit(QStringLiteral("payvaluesource"))->CaptionLabel()->text(), QStringLiteral("Amount source"));

  steps->setFocus();
  // Insert appends a step; the "5" typed next fills its sort priority.
  QTest::keyClick(steps, Qt::Key_Insert);
  Type(QStringLiteral("5"));
  QTest::mouseClick(steps->NavigatorButton(TQVGridView::nbPost), Qt::LeftButton);
  // The new step took the chosen definition's id, the second one.
  EXPECT_EQ(Rows(QStringLiteral("nwmgc_proportionallybookingsteps"), {"proportionallybookingsid", "sortpriority"}).last(),
            QStringLiteral("%1 5").arg(second));
  Save(form, QStringLiteral("NWMProportionallyBookings_en"));

  // Only the seeded career type counts: the definitions were inserted after the engine built its
  // list.
  EXPECT_EQ(Items(motCareer), 1) << "the career type: the definitions came after the start";
  // Written to the database behind the open editor, which never shows it.
  Insert(QStringLiteral("nwmgc_proportionallybookings"), {{"globalrecuid", "{P3}"}, {"title", "Three"}});
  EXPECT_TRUE(CloseForm(form));
  // 4 is the career type plus all three definitions, including the one inserted directly, so the
  // rebuild reads the table rather than the editor's rows.
  EXPECT_EQ(Items(motCareer), 4) << "closing rebuilds the items: the career type and one per definition";
}

// A step entered while no definition is chosen (there is none yet) is refused naming its group, in the
// user's language; nothing is stored.
TEST_F(CalvaneEditorsUiTest, AStepWithoutItsDefinitionIsRefused) {
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    const bool german = QLatin1String(language) == u"de";
    // Drops the previous run's window, session and database and the language override before the
    // next language starts.
    TearDown();
    Start(QLatin1String(language));
    auto* form = Choose<TfrmNWMProportionallyBookings>(german ? QStringLiteral("Konfiguration") : QStringLiteral("Configuration"),
                                                       german ? QStringLiteral("Proportionale Verteilung") : QStringLiteral("Proportional distribution"),
                                                       QStringLiteral("frmNWMProportionallyBookings"));
    ASSERT_NE(form, nullptr);
    TQVGridView* steps = form->StepsGrid();
    steps->setFocus();
    // With no definition in the database none is current, so the new step has no group.
    QTest::keyClick(steps, Qt::Key_Insert);
    Type(QStringLiteral("5"));
    FMessages->Expect(german ? QStringLiteral("'Verteilungsgruppe' muss ausgefüllt werden") : QStringLiteral("'Distribution group' must be filled in"));
    QTest::mouseClick(steps->NavigatorButton(TQVGridView::nbPost), Qt::LeftButton);
    EXPECT_TRUE(FMessages->Unanswered().isEmpty());
    // The refused step is still waiting to be inserted.
    EXPECT_EQ(steps->RecordSet()->State(), rsInsert);
    EXPECT_TRUE(Rows(QStringLiteral("nwmgc_proportionallybookingsteps"), {"proportionallybookingsid"}).isEmpty());
    // The whole window is saved rather than the form alone.
    Save(FWindow.get(), QStringLiteral("NWMProportionallyBookings_refused_") + QLatin1String(language));
    // The pending step is cancelled first, so closing has no unsaved row to ask about and returns
    // true.
    steps->RecordSet()->Cancel();
    EXPECT_TRUE(CloseForm(form));
  }
}

TEST_F(CalvaneEditorsUiTest, BackBookingDefinitionsInGerman) {
  Start(QStringLiteral("de"));
  const qint64 definition = Insert(QStringLiteral("nwmgc_proportionallybookings"), {{"globalrecuid", "{P1}"}, {"title", "Rückbuchung"}});
  // backbookmode 1 gives the step a value-list code for the German grid to show.
  Insert(QStringLiteral("nwmgc_proportionallybookingsteps"), {{"proportionallybookingsid", definition}, {"sortpriority", 1}, {"backbookmode", 1}});
  auto* form = Choose<TfrmNWMProportionallyBookings>(QStringLiteral("Konfiguration"), QStringLiteral("Proportionale Verteilung"),
                                                     QStringLiteral("frmNWMProportionallyBookings"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->CaptionLabel()->text(), QStringLiteral("Proportionale Verteilung"));
  EXPECT_EQ(form->Viewer()->FieldEdit(QStringLiteral("title"))->CaptionLabel()->text(), QStringLiteral("Titel"));
  // Only the first two step headers are checked: order and group.
  EXPECT_EQ(Headers(form->StepsGrid()).mid(0, 2), (QStringList{"Reihenfolge", "Gruppe"}));
  Save(form, QStringLiteral("NWMProportionallyBookings_de"));
}

}  // namespace
