// The desktop client's questions as a clerk meets them (offscreen, in German and English, on the example
// organisation): the client's real message boxes come up and are answered by a click on their buttons, so
// the focus leaves the form as it does on a desktop. Text typed into a cell without Enter is written only
// when the clerk confirms it: while a question is open the database holds what it held before; "Ja"/"Yes"
// stores it, "Nein"/"No" drops it, "Abbrechen"/"Cancel" keeps it unwritten in its editor. The same holds for
// closing a tab, closing the window, switching the language and moving the focus to a button of the form.
#include "plugins/src/generalcalc-ui/_frmCalvanePayOutSettings.h"
#include "plugins/src/generalcalc-ui/_frmNWMDealedVolumeSettings.h"
#include "plugins/src/generalcalc-ui/_frmNWMProportionallyBookings.h"
#include "plugins/src/generalcalc-ui/_frmPluginCalvaneFixedCalcRec.h"

#include "host/data/ClientSQL.h"
#include "host/ui/PluginForm.h"
#include "host/ui/PluginFormTabs.h"
#include "host/ui/QtMessageService.h"
#include "host/ui/UiTexts.h"

#include "host/apps/HostProgram.h"

#include "CalvaneGridUi.h"
#include "ExampleClient.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// The forms of the "Sales" and "Configuration" menus with a grid of money or text, each with a stored row's
// cell to type into.
struct TQuestionForm {
  const char* Menu[2];   // German, English
  const char* Entry[2];  // German, English
  const char* ObjectName;
  const char* GridName;  // the grid's object name in the form
  const char* Field;
  const char* Typed;  // a number appended keeps the cases apart
};

constexpr TQuestionForm QuestionForms[] = {
    {{"Vertrieb", "Sales"}, {"Fix-Buchungen", "Fixed bookings"}, "frmPluginCalvaneFixedCalcRec", nullptr, "amount", "90"},
    {{"Konfiguration", "Configuration"}, {"Auszahlungen", "Payouts"}, "frmCalvanePayOutSettings", nullptr, "descr", "Getippt"},
    {{"Konfiguration", "Configuration"}, {"Produkte", "Products"}, "frmPluginPersonsConfig", "gvContractStates", "descr", "Getippt"},
    {{"Konfiguration", "Configuration"}, {"Kommissionen", "Commissions"}, "frmCalvaneContractBookingsSettings", "gvCommissionTypes", "descr",
     "Getippt"},
    {{"Konfiguration", "Configuration"}, {"Volumenberechnung", "Volume calculation"}, "frmNWMDealedVolumeSettings", nullptr, "dvolfactor", "7"},
    {{"Konfiguration", "Configuration"}, {"Proportionale Verteilung", "Proportional distribution"}, "frmNWMProportionallyBookings", nullptr,
     "title", "Getippt"},
};

enum class TTrigger { TabClose, WindowClose, LanguageSwitch, FocusToButton };

class ClientQuestionsUiTest : public ::testing::TestWithParam<const char*>, protected TExampleClient {
protected:
  static void SetUpTestSuite() { EnsureWidgetApplication("test_ClientQuestionsUi"); }
  void SetUp() override {
    const QString language = QLatin1String(GetParam());
    StartExampleClient(language,
                       language == u"de" ? QStringLiteral("examples/organisation/de/organisation.qvxml")
                                         : QStringLiteral("examples/organisation/organisation.qvxml"),
                       QSize(1200, 760));
    if (HasFatalFailure()) return;
    // The client's own message boxes, as the desktop shows them.
    FSession->Main().SetMessages(std::make_unique<TQtMessageService>());
    FMessages = nullptr;
    Insert("nwmgc_payoutsettings", {{"priority", 1}, {"descr", "Provision"}, {"payoutmode", 0}});
    Insert("nwmgc_dealedvolsettings", {{"dvolfactor", 2}});
    Insert("nwmgc_proportionallybookings", {{"globalrecuid", "{P1}"}, {"title", "Verteilung"}});
    Insert("nwm_contractstates", {{"descr", "Aktiv"}});
    ActivateWindow();
    // Any message box comes here: answered as the case expects, else refused and reported.
    FAnswerer.setInterval(20);
    QObject::connect(&FAnswerer, &QTimer::timeout, [this] { AnswerOpenQuestion(); });
    FAnswerer.start();
  }
  void TearDown() override {
    FAnswerer.stop();
    StopExampleClient();
  }
  bool German() const { return FLanguage == u"de"; }
  QString T(const char* ADe, const char* AEn) const { return QString::fromUtf8(German() ? ADe : AEn); }
  qint64 Insert(const char* ATable, const QVariantMap& AValues) {
    TClientSQL sql(FSession->Database(), QLatin1String(ATable), csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // The stored value of a row's field, as text.
  QString Stored(const QString& ATable, const QString& AField, qint64 AID) {
    TClientSQL sql(FSession->Database(), ATable, csaSelect);
    sql.AddField(AField);
    sql.Filters().AddFilter(QStringLiteral("id"), AID);
    sql.Execute();
    return sql.Rows().isEmpty() ? QStringLiteral("<none>") : sql.Rows().first().first().toString();
  }
  void ActivateWindow() {
    FWindow->show();
    FWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FWindow.get()));
  }
  void ReopenWindow() {
    FWindow = std::make_unique<TClientMainWindow>(*FSession);
    FWindow->resize(1200, 760);
    ActivateWindow();
  }
  QTabWidget* Tabs() const { return FWindow->findChild<QTabWidget*>(); }

  // The next message box is answered by clicking AButton (a UiText key: "Yes", "No", "Cancel"), AWhileOpen
  // run first while it is shown.
  void ExpectQuestion(const char* AButton, std::function<void(QMessageBox*)> AWhileOpen = {}) {
    FExpected = QLatin1String(AButton);
    FWhileOpen = std::move(AWhileOpen);
    FAsked.clear();
  }
  // Waits until the question expected was answered; its text.
  QString Answered() {
    for (int i = 0; i < 250 && !FExpected.isEmpty(); ++i) QTest::qWait(20);
    EXPECT_TRUE(FExpected.isEmpty()) << "no question came";
    FExpected.clear();
    QApplication::processEvents();
    // The desktop gives the window back its activation once the question is gone.
    if (FWindow->isVisible()) {
      FWindow->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(FWindow.get()));
    }
    return FAsked;
  }
  void AnswerOpenQuestion() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || FAnswering) return;
    FAnswering = true;
    const QString asked = box->text();
    QString wanted = FExpected;
    if (wanted.isEmpty()) {
      ADD_FAILURE() << "unexpected question: " << asked.toStdString();
      wanted = box->button(QMessageBox::Cancel) ? QStringLiteral("Cancel") : QStringLiteral("OK");
    } else {
      FAsked = asked;
      if (FWhileOpen) FWhileOpen(box);
    }
    QAbstractButton* button = nullptr;
    for (QAbstractButton* candidate : box->buttons())
      if (candidate->text() == UiText(wanted)) button = candidate;
    FExpected.clear();
    FWhileOpen = nullptr;
    if (!button) {
      ADD_FAILURE() << "no button " << wanted.toStdString() << " on: " << asked.toStdString();
      box->reject();
    } else {
      QTest::mouseClick(button, Qt::LeftButton);
    }
    FAnswering = false;
  }

  // Opens the form and answers its grid.
  QWidget* Open(const TQuestionForm& AForm, TQVGridView*& AGrid) {
    const int language = German() ? 0 : 1;
    QWidget* form = ChooseForm<QWidget>(*FWindow, QString::fromUtf8(AForm.Menu[language]), QString::fromUtf8(AForm.Entry[language]),
                                        QLatin1String(AForm.ObjectName));
    if (!form) return nullptr;
    AGrid = AForm.GridName ? form->findChild<TQVGridView*>(QLatin1String(AForm.GridName)) : nullptr;
    if (!AForm.GridName) {
      if (QLatin1String(AForm.ObjectName) == u"frmPluginCalvaneFixedCalcRec") AGrid = static_cast<TfrmPluginCalvaneFixedCalcRec*>(form)->Grid();
      else if (QLatin1String(AForm.ObjectName) == u"frmCalvanePayOutSettings") AGrid = static_cast<TfrmCalvanePayOutSettings*>(form)->Grid();
      else if (QLatin1String(AForm.ObjectName) == u"frmNWMDealedVolumeSettings") AGrid = static_cast<TfrmNWMDealedVolumeSettings*>(form)->Grid();
      else AGrid = static_cast<TfrmNWMProportionallyBookings*>(form)->BookingsGrid();
    }
    // A grid on a page of its own: that page shown.
    for (QWidget* page = AGrid; page && page != form; page = page->parentWidget())
      if (auto* pages = qobject_cast<QTabWidget*>(page->parentWidget() ? page->parentWidget()->parentWidget() : nullptr))
        if (pages->indexOf(page) >= 0) pages->setCurrentWidget(page);
    QApplication::processEvents();
    return form;
  }

  // Opens the cell's editor and types AText into it, without Enter.
  static QLineEdit* TypeInto(TQVGridView* AGrid, int ARow, const QString& AField, const QString& AText) {
    const QModelIndex cell = AGrid->model()->index(ARow, Column(AGrid, AField));
    AGrid->setFocus();
    AGrid->setCurrentIndex(cell);
    AGrid->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(AGrid->OpenCellEditor());
    if (!editor) return nullptr;
    editor->setFocus();
    editor->selectAll();
    QTest::keyClicks(editor, AText);
    return editor;
  }

  // A button of the form outside the grid that takes the focus on a click (else another such widget).
  static QWidget* ButtonOf(QWidget* AForm, TQVGridView* AGrid) {
    for (QAbstractButton* button : AForm->findChildren<QAbstractButton*>())
      if (button->isVisible() && button->isEnabled() && (button->focusPolicy() & Qt::ClickFocus) && !AGrid->isAncestorOf(button)) return button;
    for (QWidget* widget : AForm->findChildren<QWidget*>())
      if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::ClickFocus) && !AGrid->isAncestorOf(widget) && widget != AGrid)
        return widget;
    return nullptr;
  }

  // One case: text typed into the form's first row without Enter, then ATrigger, the question answered by
  // AAnswer. What the database holds while it is open and after; the client left as it was found.
  void RunCase(const TQuestionForm& AForm, TTrigger ATrigger, const char* AAnswer, int ACase) {
    SCOPED_TRACE(QStringLiteral("%1 %2 case %3").arg(QLatin1String(AForm.ObjectName), QLatin1String(AAnswer)).arg(ACase).toStdString());
    TQVGridView* grid = nullptr;
    QWidget* form = Open(AForm, grid);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(grid, nullptr);
    ASSERT_GT(grid->model()->rowCount(), 0);
    const QString table = grid->RecordSet()->SchemaName();
    const QString field = QLatin1String(AForm.Field);
    const qint64 id = grid->RecordSet()->Value(0, QStringLiteral("id")).toLongLong();
    const QString before = Stored(table, field, id);
    const QString typed = QLatin1String(AForm.Typed) + QString::number(ACase);
    QLineEdit* editor = TypeInto(grid, 0, field, typed);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->hasFocus());

    if (ATrigger == TTrigger::FocusToButton) {
      // The focus goes to a button as a click gives it: no question, nothing written; the value waits in
      // its row, unstored.
      // A form that is one grid (its buttons take no focus): the click lands on the grid beside the cell.
      QWidget* button = ButtonOf(form, grid);
      if (!button) button = grid;
      button->setFocus(Qt::MouseFocusReason);
      QApplication::processEvents();
      EXPECT_EQ(Stored(table, field, id), before);
      EXPECT_EQ(grid->OpenCellEditor(), nullptr);
      EXPECT_TRUE(grid->RecordSet()->Modified());
      EXPECT_TRUE(grid->NavigatorButton(TQVGridView::nbPost) == nullptr || grid->NavigatorButton(TQVGridView::nbPost)->isEnabled());
      if (ACase == 1) SaveScreenshot(form, QStringLiteral("ClientQuestionHeldRow_") + FLanguage);
    }

    QString whileOpen;
    bool editorKept = false;
    ExpectQuestion(AAnswer, [&](QMessageBox*) {
      whileOpen = Stored(table, field, id);
      editorKept = ATrigger == TTrigger::FocusToButton || grid->OpenCellEditor() == editor;
    });
    const QString other = German() ? QStringLiteral("en") : QStringLiteral("de");
    const QString question = UiText(ATrigger == TTrigger::LanguageSwitch ? QStringLiteral("Grid.AskCommitEditor") : QStringLiteral("AskSave"));
    switch (ATrigger) {
      case TTrigger::TabClose:
      case TTrigger::FocusToButton: FWindow->Forms().Close(Tabs()->indexOf(form)); break;
      case TTrigger::WindowClose: FWindow->close(); break;
      case TTrigger::LanguageSwitch: FWindow->findChild<QAction*>(QStringLiteral("actLanguage_") + other)->trigger(); break;
    }
    const QString asked = Answered();
    EXPECT_EQ(asked, question);
    EXPECT_EQ(whileOpen, before) << "written while the question was open";
    EXPECT_TRUE(editorKept) << "the editor closed under the question";
    const QString answer = QLatin1String(AAnswer);
    const QString stored = Stored(table, field, id);
    EXPECT_EQ(stored, answer == u"Yes" ? typed : before);

    // The client as it was: the window, the language, no form open.
    const bool windowGone = ATrigger == TTrigger::WindowClose && answer != u"Cancel";
    if (windowGone) {
      EXPECT_FALSE(FWindow->isVisible());
      ReopenWindow();
      return;
    }
    if (answer == u"Cancel") {
      ASSERT_TRUE(FWindow->isVisible());
      ASSERT_GE(Tabs()->indexOf(form), 0);
      if (ATrigger != TTrigger::FocusToButton) {
        // Back in its editor, the text as typed, still unwritten.
        ASSERT_EQ(grid->OpenCellEditor(), editor);
        EXPECT_EQ(editor->text(), typed);
        EXPECT_TRUE(editor->hasFocus());
      } else {
        EXPECT_TRUE(grid->RecordSet()->Modified());
      }
      grid->DropCellEditor();
      static_cast<TPluginForm*>(form)->DiscardChanges();
    }
    if (ATrigger == TTrigger::LanguageSwitch && answer != u"Cancel") {
      FWindow->findChild<QAction*>(QStringLiteral("actLanguage_") + FLanguage)->trigger();
      QApplication::processEvents();
    }
    if (const int tab = Tabs()->indexOf(form); tab >= 0) {
      EXPECT_TRUE(FWindow->Forms().Close(tab));
    }
    EXPECT_EQ(Stored(table, field, id), stored);
  }

  void RunTable(TTrigger ATrigger) {
    int number = 0;
    for (const TQuestionForm& form : QuestionForms)
      for (const char* answer : {"Cancel", "No", "Yes"}) {
        ASSERT_NO_FATAL_FAILURE(RunCase(form, ATrigger, answer, ++number));
        if (HasFatalFailure()) return;
      }
  }

  QTimer FAnswerer;
  QString FExpected;
  QString FAsked;
  std::function<void(QMessageBox*)> FWhileOpen;
  bool FAnswering = false;
};

TEST_P(ClientQuestionsUiTest, TypedTextAndClosingATab) { RunTable(TTrigger::TabClose); }
TEST_P(ClientQuestionsUiTest, TypedTextAndClosingTheWindow) { RunTable(TTrigger::WindowClose); }
TEST_P(ClientQuestionsUiTest, TypedTextAndSwitchingTheLanguage) { RunTable(TTrigger::LanguageSwitch); }
TEST_P(ClientQuestionsUiTest, TypedTextAndTheFocusOnAButton) { RunTable(TTrigger::FocusToButton); }

// "Nein" to the question about an amount typed into the organisation's fixed booking: nothing of it is
// stored, and the next run (nwmhost beside the client) books the stored 25.00 alone.
TEST_P(ClientQuestionsUiTest, AnAmountRefusedIsNotBooked) {
  TQVGridView* grid = nullptr;
  QWidget* form = Open(QuestionForms[0], grid);
  ASSERT_NE(form, nullptr);
  const qint64 id = grid->RecordSet()->Value(0, QStringLiteral("id")).toLongLong();
  const QString table = QStringLiteral("nwmgc_fixedcalcrecords");
  ASSERT_EQ(Stored(table, QStringLiteral("amount"), id), QStringLiteral("25"));
  ASSERT_NE(TypeInto(grid, 0, QStringLiteral("amount"), QStringLiteral("900")), nullptr);
  QString whileOpen;
  ExpectQuestion("No", [&](QMessageBox* ABox) {
    whileOpen = Stored(table, QStringLiteral("amount"), id);
    SaveScreenshot(ABox, QStringLiteral("ClientQuestionTabClose_") + FLanguage);
  });
  EXPECT_TRUE(FWindow->Forms().Close(Tabs()->indexOf(form)));
  EXPECT_EQ(Answered(), UiText(QStringLiteral("AskSave")));
  EXPECT_EQ(whileOpen, QStringLiteral("25"));
  EXPECT_EQ(Stored(table, QStringLiteral("amount"), id), QStringLiteral("25"));

  const THostProgramRun run = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), FTestDb->Url(), QStringLiteral("--user"), QStringLiteral("tester"),
                                                                         QStringLiteral("--today"), QStringLiteral("2024-05-02"),
                                                                         QStringLiteral("calc"), QStringLiteral("--to"), QStringLiteral("2024-04-30")});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString() << run.Out.toStdString();
  const QStringList fixedBooked =
      TableRows(FSession->Database(), QStringLiteral("nwm_productaccountrecords"), {QStringLiteral("payrecordtypeid"), QStringLiteral("amount")})
          .filter(QRegularExpression(QStringLiteral("^4 ")));
  EXPECT_FALSE(fixedBooked.isEmpty()) << "the run booked the fixed bookings";
  EXPECT_EQ(fixedBooked, QStringList(fixedBooked.size(), QStringLiteral("4 25")));
}

// "Verwerfen" on a new row with an amount typed and not confirmed asks nothing and stores nothing; "Löschen"
// on a stored row with an amount typed asks, the real question answered by a click: "Nein" keeps the row as
// stored (the typed amount dropped), "Ja" deletes it.
TEST_P(ClientQuestionsUiTest, DiscardAndDeleteWithTypedText) {
  TQVGridView* grid = nullptr;
  QWidget* form = Open(QuestionForms[0], grid);
  ASSERT_NE(form, nullptr);
  const QString table = QStringLiteral("nwmgc_fixedcalcrecords");
  const QStringList fields{QStringLiteral("descr"), QStringLiteral("amount")};
  const QStringList stored = TableRows(FSession->Database(), table, fields);
  ASSERT_EQ(stored.size(), 1);

  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(0, Column(grid, QStringLiteral("descr"))));
  QTest::mouseClick(grid->NavigatorButton(TQVGridView::nbCopy), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(grid->RecordSet()->State(), rsInsert);
  const int added = grid->model()->rowCount() - 1;
  QLineEdit* editor = TypeInto(grid, added, QStringLiteral("descr"), QStringLiteral("Verworfen"));
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_NE(TypeInto(grid, added, QStringLiteral("amount"), QStringLiteral("900")), nullptr);
  QAbstractButton* discard = grid->NavigatorButton(TQVGridView::nbCancel);
  ASSERT_TRUE(discard->isEnabled());
  QTest::mouseClick(discard, Qt::LeftButton);
  QTest::qWait(100);  // a question, were there one, would come now
  EXPECT_EQ(grid->RecordSet()->State(), rsBrowse);
  EXPECT_EQ(TableRows(FSession->Database(), table, fields), stored);

  const qint64 id = grid->RecordSet()->Value(0, QStringLiteral("id")).toLongLong();
  for (const char* answer : {"No", "Yes"}) {
    SCOPED_TRACE(answer);
    ASSERT_NE(TypeInto(grid, 0, QStringLiteral("amount"), QStringLiteral("900")), nullptr);
    QString whileOpen;
    ExpectQuestion(answer, [&](QMessageBox*) { whileOpen = Stored(table, QStringLiteral("amount"), id); });
    QTest::mouseClick(grid->NavigatorButton(TQVGridView::nbDelete), Qt::LeftButton);
    EXPECT_EQ(Answered(), UiText(QStringLiteral("Grid.AskDelete")));
    EXPECT_EQ(whileOpen, QStringLiteral("25"));
    EXPECT_EQ(grid->OpenCellEditor(), nullptr);
    if (QLatin1String(answer) == u"No") {
      EXPECT_EQ(Stored(table, QStringLiteral("amount"), id), QStringLiteral("25"));
    }
  }
  EXPECT_EQ(Stored(table, QStringLiteral("amount"), id), QStringLiteral("<none>"));
  EXPECT_TRUE(FWindow->Forms().Close(Tabs()->indexOf(form)));
}

INSTANTIATE_TEST_SUITE_P(Languages, ClientQuestionsUiTest, ::testing::Values("de", "en"));

}  // namespace
