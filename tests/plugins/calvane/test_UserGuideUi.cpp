// The user guide (docs/user-guide.md) walked in the desktop client (offscreen), once in German and once in
// English, on the example organisation: every menu entry, caption, button and message a step quotes is
// looked for in the window the step opens, and each step leaves a picture under screenshots/ in the build
// folder ("Guide<step>_<language>"). The clerk first forgets the assignment of step 3: the run stops, its
// protocol names the unassigned commission line, and the line opens it in "Vertrieb / Kommissionen".
#include "plugins/src/generalcalc-ui/_frmCalvaneContractBookings.h"
#include "plugins/src/persons-ui/_frmPluginNWMCalcProgressWidget.h"
#include "plugins/src/persons-ui/_frmPluginNWMCalculations.h"

#include "host/data/ClientSQL.h"
#include "host/dataimport/DataImportPlugin.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostSession.h"
#include "host/framework/MappedLibraries.h"
#include "host/framework/ScriptedFileChoiceService.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/framework/SettingsStore.h"
#include "host/modules/CRMPlugin.h"
#include "host/reporting/ReportRun.h"
#include "host/reporting/ReportTemplates.h"
#include "host/rtl/Clock.h"
#include "host/ui/ClientCRMDelivery.h"
#include "host/ui/ClientMainWindow.h"
#include "host/ui/DataImportDialog.h"
#include "host/ui/QVGridView.h"

#include "ExampleClient.h"
#include "support/ClientUiTest.h"
#include "support/TestDatabase.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Walks the user guide through the offscreen desktop client, once per language parameter, checking
// that each quoted menu entry, caption, button and message exists and saving a picture per step.
// SetUp starts the example client on the organisation of the parameter's language, and TearDown
// stops it. The single test drives the steps in the guide's order, and later steps reuse the
// forms, grid rows and tab indices that earlier steps found. Scripted message and file-choice
// services answer the dialogs: each expectation must be queued before the click that raises it,
// and ExpectAllAnswered checks afterwards that nothing queued was left over.
class UserGuideUiTest : public ::testing::TestWithParam<const char*>, protected TExampleClient {
protected:
  // Runs once for the whole suite, before either language's SetUp, so both instantiations share
  // one widget application.
  static void SetUpTestSuite() { EnsureWidgetApplication("test_UserGuideUi"); }

  // Step 1 as the guide's commands leave it: the organisation and the report templates imported, then the
  // client started on the database.
  void SetUp() override {
    // The parameter comes from INSTANTIATE_TEST_SUITE_P below, either "de" or "en", and picks the
    // organisation file; the window size is fixed so that pictures of the two runs line up.
    const QString language = QString::fromLatin1(GetParam());
    StartExampleClient(language,
                       language == u"de" ? QStringLiteral("examples/organisation/de/organisation.qvxml")
                                         : QStringLiteral("examples/organisation/organisation.qvxml"),
                       QSize(1200, 760));
  }
  // Stops the client started in SetUp, so the second language begins on a fresh client.
  void TearDown() override { StopExampleClient(); }

  // The example organisation in the user's language, as the guide's step 1 has it imported.
  QString T(const char* ADe, const char* AEn) const { return QString::fromUtf8(FLanguage == u"de" ? ADe : AEn); }
  // Builds the picture name from step and language; for example, step "4-stopped" in German gives
  // "Guide4-stopped_de".
  void Picture(QWidget* AWidget, const char* AStep) { SaveScreenshot(AWidget, QStringLiteral("Guide%1_%2").arg(QLatin1String(AStep), FLanguage)); }

  // Compares both the top-level and the entry captions exactly, with no mnemonic stripping (unlike
  // Button). On a miss it records a non-fatal failure that prints the whole menu outline, returns
  // nullptr and lets the test go on.
  QAction* Entry(const QString& AMenu, const QString& AEntry) {
    for (QAction* section : FWindow->menuBar()->actions())
      if (section->text() == AMenu && section->menu())
        for (QAction* action : section->menu()->actions())
          if (action->text() == AEntry) return action;
    ADD_FAILURE() << "no entry " << AMenu.toStdString() << " / " << AEntry.toStdString() << " in\n"
                  << FWindow->MenuOutline().join(u'\n').toStdString();
    return nullptr;
  }
  // Returns the first QTabWidget found under the main window, the one that holds the opened forms.
  QTabWidget* Tabs() { return FWindow->findChild<QTabWidget*>(); }
  // Triggers the entry and processes events so that the form it opens becomes the current tab,
  // which is then returned; returns nullptr when the entry is missing.
  QWidget* Choose(const QString& AMenu, const QString& AEntry) {
    QAction* action = Entry(AMenu, AEntry);
    if (!action) return nullptr;
    action->trigger();
    QApplication::processEvents();
    return Tabs()->currentWidget();
  }
  // A caption as the user reads it: a mnemonic's "&" dropped, "&&" an "&".
  static QString Plain(QString AText) {
    // Parks each "&&" as \x01 before removing single "&", so a literal ampersand survives: "Save
    // && &Close" becomes "Save \x01 &Close", then "Save \x01 Close", and finally "Save & Close".
    AText.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    AText.remove(u'&');
    return AText.replace(u'\x01', u'&');
  }
  // The button of a window with the caption the guide quotes (a mnemonic's "&" aside).
  static QAbstractButton* Button(QWidget* AWindow, const QString& ACaption) {
    // Returns the first button whose plain caption matches exactly; checkboxes are
    // QAbstractButtons too, so the test also finds them this way.
    for (QAbstractButton* button : AWindow->findChildren<QAbstractButton*>())
      if (Plain(button->text()) == ACaption) return button;
    // On a miss, collects the raw captions (mnemonics included) of every button so that the
    // failure message shows what the window offers instead.
    QStringList captions;
    for (QAbstractButton* button : AWindow->findChildren<QAbstractButton*>()) captions << button->text();
    ADD_FAILURE() << "no button " << ACaption.toStdString() << " among: " << captions.join(u'|').toStdString();
    return nullptr;
  }
  // Matches by prefix on each label's plain text, so a label whose quoted text is followed by
  // details still counts.
  static bool ShowsText(QWidget* AWindow, const QString& AText) {
    for (QLabel* label : AWindow->findChildren<QLabel*>())
      if (Plain(label->text()).startsWith(AText)) return true;
    return false;
  }
  // Returns -1 when no tab matches; callers assert on that before using the index.
  static int TabIndex(QTabWidget* ATabs, const QString& ACaption) {
    for (int i = 0; i < ATabs->count(); ++i)
      if (Plain(ATabs->tabText(i)) == ACaption) return i;
    return -1;
  }
  // Reads the outcome text from the progress window's result label, which the run steps compare
  // with the guide's wording.
  QString Result(TfrmPluginNWMCalculations* AForm) { return AForm->ProgressWindow()->ResultLabel()->text(); }
  // Fails when FMessages->Unanswered() is not empty, and prints the leftover entries
  // comma-separated.
  void ExpectAllAnswered() { EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString(); }

};

TEST_P(UserGuideUiTest, EveryStepOfTheGuideInTheClient) {
  // Everything below drives this window, so a failed start ends the test here.
  ASSERT_NE(FWindow, nullptr);
  // Holds the statement, the statement folder, the outbox and the payout export; it is removed
  // when the test ends.
  QTemporaryDir work;
  // "Where the forms are in the client", and the menus the introduction names.
  const QList<std::pair<const char*, const char*>> sales{
      {"Verträge Übersicht", "Contracts Overview"}, {"Beraterkonten", "Sales accounts"}, {"Produkte", "Products"},
      {"Schadenfälle", "Claims"}, {"Abrechnung", "Calculation"}, {"Verträge Ablaufliste", "Contracts Expirationlist"},
      {"Prämienrechnungen", "Premium invoices"}, {"Fix-Buchungen", "Fixed bookings"}, {"Kommissionen", "Commissions"}};
  // Entry is called only for its non-fatal failure when a menu entry is missing; the returned
  // action is not used.
  for (const auto& [de, en] : sales) Entry(T("Vertrieb", "Sales"), T(de, en));
  const QList<std::pair<const char*, const char*>> configuration{
      {"Produkte", "Products"}, {"Storno", "Cancellation"}, {"Buchungsaufteiler", "Booking splitter"},
      {"Berechnungen Brutto", "Gross calculations"}, {"Karrierepläne", "Career plans"}, {"Auszahlungen", "Payouts"},
      {"Kommissionen", "Commissions"}, {"Volumenberechnung", "Volume calculation"}, {"Proportionale Verteilung", "Proportional distribution"}};
  for (const auto& [de, en] : configuration) Entry(T("Konfiguration", "Configuration"), T(de, en));
  Entry(QStringLiteral("Import"), T("Verträge und Policen", "Contracts"));
  Entry(T("Sprache", "Language"), QStringLiteral("Deutsch"));
  Entry(T("Sprache", "Language"), QStringLiteral("English"));
  // Reports and Record are checked only as names in the outline, not entry by entry.
  const QStringList outline = FWindow->MenuOutline();
  for (const QString& menu : {T("Berichte", "Reports"), T("Datensatz", "Record")})
    EXPECT_TRUE(outline.contains(menu)) << outline.join(u'\n').toStdString();
  Picture(FWindow.get(), "1");

  // 2. Aurum's statement, one line written with a wrong policy number.
  const QString statement = work.filePath(QStringLiteral("aurum-2024-04.xml"));
  // Stops the test if writing the statement failed fatally, since the import step needs the file.
  ASSERT_NO_FATAL_FAILURE(WriteStatementWithAWrongPolicyNumber(statement));
  QStringList result;
  // Queued before the menu entry fires at 168, so the lambda runs from the event loop while the
  // import dialog is up, and finds it as the active modal widget. ASSERT_* in here returns from
  // the lambda only.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TDataImportDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // Checked only for its presence; the file is put into the edit field directly instead of being
    // chosen.
    Button(dialog, T("Auswählen...", "Choose..."));
    ASSERT_NE(Button(dialog, T("Importieren", "Import")), nullptr);
    dialog->FilesEdit()->setText(statement);
    Button(dialog, T("Importieren", "Import"))->click();
    // The result label holds lines separated by "<br>"; splitting lets 170 and 171 compare each
    // line as a whole.
    result = dialog->ResultLabel()->text().split(QStringLiteral("<br>"));
    EXPECT_TRUE(ShowsText(dialog, T("1 Zeile ist noch nicht zugeordnet:", "1 line is not assigned yet:")));
    Button(dialog, QStringLiteral("Details"));
    Button(dialog, T("Schliessen", "Close"));
    Picture(dialog, "2");
    ASSERT_NE(Button(dialog, T("Zuordnen...", "Assign...")), nullptr);
    // "Assign..." is expected to switch the main window to the commissions form at the unassigned
    // line, which step 3 then inspects.
    Button(dialog, T("Zuordnen...", "Assign..."))->click();
  });
  Entry(QStringLiteral("Import"), T("Kommissionen...", "Commissions..."))->trigger();
  QApplication::processEvents();
  // Three commission lines plus one detail line were read; the detail line is the one left
  // unassigned.
  EXPECT_TRUE(result.contains(T("Kommissionen: 3 Zeilen importiert", "Commissions: 3 lines imported"))) << result.join(u'|').toStdString();
  EXPECT_TRUE(result.contains(T("Details zu Kommission: 1 Zeile importiert", "Details of commission: 1 line imported")))
      << result.join(u'|').toStdString();

  // 3. "Zuordnen..." opened "Vertrieb / Kommissionen" at the open line; its contract is the column "Police".
  QWidget* current = Tabs()->currentWidget();
  ASSERT_NE(current, nullptr);
  // The object name is checked first, so the static_cast that follows rests on it.
  ASSERT_EQ(current->objectName(), QStringLiteral("frmCalvaneContractBookings"));
  auto* commissions = static_cast<TfrmCalvaneContractBookings*>(current);
  EXPECT_EQ(Tabs()->tabText(Tabs()->currentIndex()), T("Kommissionen", "Commissions"));
  TQVGridView* list = commissions->CommissionList();
  TQVCustomRecordSet* rows = list->RecordSet();
  // The record set's field index is used as the grid's model column, so header and visibility are
  // checked on the same column.
  const int contractColumn = rows->IndexOfField(QStringLiteral("contractid"));
  EXPECT_EQ(list->model()->headerData(contractColumn, Qt::Horizontal).toString(), T("Police", "Contract"));
  EXPECT_FALSE(list->isColumnHidden(contractColumn));
  const QList<std::pair<const char*, const char*>> commissionButtons{
      {"Zugeordnete ausblenden", "Hide assigned"}, {"Automatisch Zuordnung ausführen", "Run automatic assignment"}, {"Zuordnen", "Assign"}};
  for (const auto& [de, en] : commissionButtons) Button(commissions, T(de, en));
  // The row "Assign..." selected; its id is kept so that later jumps can be compared with it.
  const int openRow = list->currentIndex().row();
  ASSERT_GE(openRow, 0);
  const qint64 openLine = rows->Value(openRow, QStringLiteral("id")).toLongLong();
  // "C-2O02" is the policy number written at step 2, which differs from the contract "C-2002"
  // assigned later.
  EXPECT_EQ(rows->Value(openRow, QStringLiteral("pnumber")).toString(), QStringLiteral("C-2O02"));
  Picture(commissions, "3");

  // 4. The clerk runs the month without assigning it: the run stops before anything is booked.
  QWidget* calculation = Choose(T("Vertrieb", "Sales"), T("Abrechnung", "Calculation"));
  ASSERT_NE(calculation, nullptr);
  ASSERT_EQ(calculation->objectName(), QStringLiteral("frmPluginNWMCalculations"));
  auto* form = static_cast<TfrmPluginNWMCalculations*>(calculation);
  EXPECT_EQ(Plain(form->Tabs()->tabText(0)), T("Abrechnung ausführen", "Execute calculation"));
  EXPECT_TRUE(ShowsText(form, T("Abrechnen bis", "Calculate until")));
  // Matches the date in the confirmation expected at 203.
  EXPECT_EQ(form->CalcToEdit()->date(), QDate(2024, 4, 30)) << "the end of last month";
  ASSERT_EQ(form->RunButton()->text(), T("Abrechnung ausführen", "Execute calculation"));
  // The confirmation is answered with mrYes; the precheck message queued next is only expected,
  // with no answer given.
  FMessages->Expect(T("wirklich alles bis am 30.04.2024", "everything up to 30/04/2024"), mrYes);
  FMessages->Expect(T("Vorabprüfung ist fehlgeschlagen, Abrechnung wird abgebrochen", "Precheck failed, calculation aborted"));
  // The expectations must already be queued here, since the click raises both messages during the
  // run.
  form->RunButton()->click();
  ExpectAllAnswered();
  EXPECT_EQ(Result(form), T("In der Abrechnung sind Fehler aufgetreten", "Errors occurred during calculation"));
  Button(form->ProgressWindow(), T("Abbrechen", "Cancel"));
  Picture(form->ProgressWindow(), "4-stopped");
  // The progress window's "Öffnen" opens the line it names in "Vertrieb / Kommissionen".
  auto* entries = form->ProgressWindow()->findChild<QListView*>();
  ASSERT_NE(entries, nullptr);
  // Every row with JumpRole set becomes current in turn, so the last such row stays selected for
  // "Open".
  for (int i = 0; i < entries->model()->rowCount(); ++i)
    if (entries->model()->index(i, 0).data(TNWMCalcLogModel::JumpRole).toBool()) entries->setCurrentIndex(entries->model()->index(i, 0));
  ASSERT_TRUE(entries->currentIndex().isValid());
  // Moves the commission list away from the open line (row 1 when it was row 0, otherwise row 0),
  // so the check at 220 shows that "Open" moved it back.
  list->setCurrentIndex(list->model()->index(openRow == 0 ? 1 : 0, 0));
  Button(form->ProgressWindow(), T("Öffnen", "Open"))->click();
  QApplication::processEvents();
  EXPECT_EQ(Tabs()->currentWidget(), commissions);
  EXPECT_EQ(rows->Value(list->currentIndex().row(), QStringLiteral("id")).toLongLong(), openLine);
  // Returns to the calculation form so the protocol can be opened on it.
  Tabs()->setCurrentWidget(form);

  // 5. Its protocol, the stopped passes shown: the error line names the commission line and opens it.
  const int protocolTab = TabIndex(form->Tabs(), T("Abrechnungsprotokoll", "Calculation run protocol"));
  ASSERT_GE(protocolTab, 0);
  form->Tabs()->setCurrentIndex(protocolTab);
  QApplication::processEvents();
  auto* hideDeleted = qobject_cast<QCheckBox*>(Button(form, T("Gelöschte Abrechnungsläufe ausblenden", "Hide deleted calculation runs")));
  ASSERT_NE(hideDeleted, nullptr);
  // Unchecking shows deleted runs as well, which the stopped pass is expected to be among.
  hideDeleted->setChecked(false);
  QApplication::processEvents();
  TQVGridView* passes = form->PassGrid();
  TQVGridView* log = form->LogGrid();
  int errorLine = -1, stoppedPass = -1;
  // Stops at the first pass whose log mentions "C-2O02"; stoppedPass then keeps that pass, and
  // errorLine the last matching log row in it.
  for (int pass = 0; pass < passes->model()->rowCount() && errorLine < 0; ++pass) {
    stoppedPass = pass;
    passes->setCurrentIndex(passes->model()->index(pass, 0));
    QApplication::processEvents();
    for (int line = 0; line < log->model()->rowCount(); ++line)
      if (form->Form().CalcLog().Value(line, QStringLiteral("logmessage")).toString().contains(QStringLiteral("C-2O02"))) errorLine = line;
  }
  ASSERT_GE(errorLine, 0) << "the stopped run's log names the line";
  const int message = form->Form().CalcLog().IndexOfField(QStringLiteral("logmessage"));
  // An underlined message marks a line that can open a record.
  EXPECT_TRUE(log->model()->index(errorLine, message).data(Qt::FontRole).value<QFont>().underline()) << "a line that opens a record";
  // Row 0 is expected to name nothing, so it is not underlined; 250 and 251 use it as the line
  // that opens nothing.
  EXPECT_FALSE(log->model()->index(0, message).data(Qt::FontRole).value<QFont>().underline());
  log->setCurrentIndex(log->model()->index(errorLine, message));
  Picture(form, "5-stopped");
  // A line naming nothing opens nothing; the error line opens the commission, by Enter or a double-click.
  log->scrollToTop();
  // A single click first selects the row, and the double-click then acts on it; the current tab
  // staying the form shows that nothing opened.
  QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, log->visualRect(log->model()->index(0, message)).center());
  QTest::mouseDClick(log->viewport(), Qt::LeftButton, {}, log->visualRect(log->model()->index(0, message)).center());
  QApplication::processEvents();
  EXPECT_EQ(Tabs()->currentWidget(), form);
  // Tries Enter, then a double-click. Each pass resets the tab, the list row and the selected
  // pass, so a jump is visible only if that gesture caused it.
  for (const bool enter : {true, false}) {
    Tabs()->setCurrentWidget(form);
    list->setCurrentIndex(list->model()->index(openRow == 0 ? 1 : 0, 0));
    passes->setCurrentIndex(passes->model()->index(stoppedPass, 0));
    QApplication::processEvents();
    log->setFocus();
    log->setCurrentIndex(log->model()->index(errorLine, message));
    // Scrolls the error line into view, because visualRect below is empty for a row outside the
    // viewport.
    log->scrollTo(log->currentIndex());
    if (enter)
      QTest::keyClick(log, Qt::Key_Return);
    else {
      const QPoint at = log->visualRect(log->currentIndex()).center();
      QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(log->viewport(), Qt::LeftButton, {}, at);
    }
    QApplication::processEvents();
    // ASSERT stops at the first gesture that fails to switch to the commissions tab, and the
    // message names which gesture it was.
    ASSERT_EQ(Tabs()->currentWidget(), commissions) << (enter ? "Enter" : "double-click");
    ASSERT_GE(list->currentIndex().row(), 0);
    EXPECT_EQ(rows->Value(list->currentIndex().row(), QStringLiteral("id")).toLongLong(), openLine);
  }

  // 3 again: the contract chosen in the line's column "Police", stored at once.
  const int row = list->currentIndex().row();
  // The new value goes through the model's EditRole, the path an edit in the "Police" cell takes.
  ASSERT_TRUE(list->model()->setData(list->model()->index(row, contractColumn), ContractID(QStringLiteral("C-2002")), Qt::EditRole));
  // TableRows lists one string per row; counting empty strings checks that no commission line is
  // without a contract in the database, so the edit was stored at once.
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"contractid"}).count(QString()), 0);
  Picture(commissions, "3-assigned");

  // 4 again: the run of April ends well.
  Tabs()->setCurrentWidget(form);
  // Tab 0 is "Execute calculation", as checked at 199.
  form->Tabs()->setCurrentIndex(0);
  // Only the confirmation is queued this time, because the precheck is expected to pass now that
  // the line is assigned.
  FMessages->Expect(T("wirklich alles bis am 30.04.2024", "everything up to 30/04/2024"), mrYes);
  form->RunButton()->click();
  ExpectAllAnswered();
  EXPECT_EQ(Result(form), T("Abrechnung erfolgreich beendet", "Calculation successfully finished"));
  Picture(form->ProgressWindow(), "4");

  // 5. The protocol of the run; the partners' accounts; the account list's button.
  form->Tabs()->setCurrentIndex(protocolTab);
  // Hides deleted runs again, so pass 0 is expected to be the successful April run, not the
  // stopped one.
  hideDeleted->setChecked(true);
  QApplication::processEvents();
  ASSERT_GT(passes->model()->rowCount(), 0);
  passes->setCurrentIndex(passes->model()->index(0, 0));
  QApplication::processEvents();
  // The successful run is expected to have left log lines for its pass.
  EXPECT_GT(log->model()->rowCount(), 0);
  Picture(form, "5");
  QWidget* accounts = Choose(T("Vertrieb", "Sales"), T("Beraterkonten", "Sales accounts"));
  ASSERT_NE(accounts, nullptr);
  Picture(accounts, "5-accounts");
  Tabs()->setCurrentWidget(form);
  const int statementsTab = TabIndex(form->Tabs(), T("Berichte & Kontoauszüge", "Reports & Statements of account"));
  ASSERT_GE(statementsTab, 0);
  form->Tabs()->setCurrentIndex(statementsTab);
  QApplication::processEvents();
  // The buttons of steps 5 to 8 are looked up within this tab.
  QWidget* reports = form->StatementsTab();
  Button(reports, T("Liste erstellen", "Create list"));

  // 6. The partners' statements of April into a folder.
  Button(reports, T("Periodische Auszüge", "Periodic statements"));
  Button(reports, T("Periode", "Period"));
  Button(reports, T("Zusammenfassung für Kontoauszüge erstellen", "Create a summary of the statements"));
  QStringList boxes;
  for (QGroupBox* box : reports->findChildren<QGroupBox*>()) boxes << box->title();
  EXPECT_TRUE(boxes.contains(T("Kontoauszüge der Personen", "Statements of the persons"))) << boxes.join(u'|').toStdString();
  QStringList groups;
  // Gathers the items of every combo box in the tab, since the group is checked only as one of the
  // offered items.
  for (QComboBox* box : reports->findChildren<QComboBox*>())
    for (int i = 0; i < box->count(); ++i) groups << box->itemText(i);
  EXPECT_TRUE(groups.contains(T("Vertriebspartner/Berater", "Sales partners/advisers"))) << groups.join(u'|').toStdString();
  Picture(form, "6");
  const QString statementTemplate = T("Kontoauszug (Deutsch)", "Statement of account (English)");
  const QString folder = work.filePath(QStringLiteral("statements"));
  // Queued so that the folder choice raised by the template run is answered with this folder.
  FFiles->Expect(folder);
  // The persons' group has its own "Kontoauszüge versenden" and "Per CRM versenden" beside the contracts' ones.
  EXPECT_EQ(Plain(form->PersonStatementsButton()->text()), T("Kontoauszüge versenden", "Send statements of account"));
  // RunTemplate is handed the button and the caption of the template to use, here chosen by
  // language.
  RunTemplate(form->PersonStatementsButton(), statementTemplate);
  ExpectAllAnswered();
  EXPECT_EQ(Result(form), T("3 Kontoauszüge geschrieben", "3 statements written"));
  Picture(form->ProgressWindow(), "6-written");
  // One partner's statement from "Berichte / Personen: Kontoauszug".
  QStringList shown;
  // Each printed report line is stored with its cells joined by spaces, so 344 can look for one
  // whole line.
  SetReportPrintHandler([&](TReportRun& ARun, int) {
    for (const TReportLine& line : ARun.Lines()) shown << line.Cells.join(u' ');
  });
  QMenu* statementMenu = nullptr;
  // The template's action in the "Persons: Statement of account" menu carries its own submenu,
  // whose default action prints one statement.
  for (QAction* action : Entry(T("Berichte", "Reports"), T("Personen: Kontoauszug", "Persons: Statement of account"))->menu()->actions())
    if (action->text() == statementTemplate) statementMenu = action->menu();
  ASSERT_NE(statementMenu, nullptr);
  FMessages->ExpectChoice(T("Kontoauszug für", "Statement of account for"), 0);  // Middle, Mia
  FMessages->ExpectChoice(T("Monat", "Month"), 1);                              // April, the month proposed
  // Both choice expectations must be queued before this, because triggering asks for the person
  // and the month.
  statementMenu->defaultAction()->trigger();
  ExpectAllAnswered();
  EXPECT_TRUE(shown.contains(T("Auszahlung 144,00 am 30.04.2024", "Payout 144.00 on 30/04/2024"))) << shown.join(u'\n').toStdString();

  // 7. The outbox in "Konfiguration / Produkte", tab "Kontoauszüge"; "Per CRM versenden" delivers into it.
  QWidget* config = Choose(T("Konfiguration", "Configuration"), T("Produkte", "Products"));
  ASSERT_NE(config, nullptr);
  QTabWidget* pages = nullptr;
  for (QTabWidget* candidate : config->findChildren<QTabWidget*>())
    if (TabIndex(candidate, T("Kontoauszüge", "Statements")) >= 0) pages = candidate;
  ASSERT_NE(pages, nullptr);
  pages->setCurrentIndex(TabIndex(pages, T("Kontoauszüge", "Statements")));
  QApplication::processEvents();
  EXPECT_TRUE(ShowsText(config, T("Ausgangsordner für den Versand (CRM)", "Outbox folder of deliveries (CRM)")));
  Button(pages->currentWidget(), T("Auswählen...", "Choose..."));
  // Found by object name, since the edit has no caption of its own.
  auto* outboxEdit = config->findChild<QLineEdit*>(QStringLiteral("edtOutbox"));
  ASSERT_NE(outboxEdit, nullptr);
  const QString outbox = work.filePath(QStringLiteral("outbox"));
  outboxEdit->setText(outbox);
  // setText does not emit textEdited, which fires only for edits made by the user, so the signal
  // is emitted by hand for listeners that react only to it.
  emit outboxEdit->textEdited(outbox);
  Picture(config, "7");
  // Closes the form through the same signal the tab's close button sends, so it goes through the
  // client's normal closing path.
  emit Tabs()->tabCloseRequested(Tabs()->indexOf(config));
  QApplication::processEvents();
  Tabs()->setCurrentWidget(form);
  EXPECT_EQ(Plain(form->PersonDeliveryButton()->text()), T("Per CRM versenden", "Deliver through the CRM"));
  // Delivers into the outbox set at 360; the check after it looks for one partner's PDF below a
  // subfolder.
  form->PersonDeliveryButton()->click();
  ExpectAllAnswered();
  EXPECT_TRUE(QFile::exists(QDir(outbox).filePath(QStringLiteral("3/Mia Middle.pdf"))));
  Picture(form->ProgressWindow(), "7-delivered");

  // 8. The payouts exported as QVXML.
  const QList<QAction*> exports = MenuEntries(Button(reports, T("Auszahlungen exportieren", "Export payouts")));
  ASSERT_FALSE(exports.isEmpty());
  EXPECT_EQ(exports[0]->text(), T("QVXML exportieren...", "Export QVXML..."));
  const QString payouts = work.filePath(QStringLiteral("payouts.qvxml"));
  // Answers the file dialog of the export with this path, which the confirmation message at 378
  // then ends with.
  FFiles->Expect(payouts);
  FMessages->Expect(T("2 Auszahlungen vom 01.04.2024 bis 30.04.2024 exportiert in ", "2 payouts from 01/04/2024 to 30/04/2024 exported to ") + payouts);
  exports[0]->trigger();
  ExpectAllAnswered();
  Picture(form, "8");

  // 9. "Abrechnung rückbuchen": asked once more, then about the exported payouts; the run goes.
  form->Tabs()->setCurrentIndex(protocolTab);
  QApplication::processEvents();
  // Pass 0 is again the successful run, since deleted runs are still hidden.
  passes->setCurrentIndex(passes->model()->index(0, 0));
  EXPECT_EQ(passes->UserButton(0)->text(), T("Abrechnung rückbuchen", "Revert calculation run"));
  Picture(form, "9");
  FMessages->Expect(T("wirklich rückgängig", "really want to revert"), mrYes);
  // %1 is replaced with the export path, so the warning must name the file written at step 8.
  FMessages->Expect(T("exportiert am 02.05.2024 von tester nach '%1'", "exported on 02/05/2024 by tester to '%1'").arg(payouts), mrYes);
  FMessages->Expect(T("Kontoauszüge, die Buchungen dieser Abrechnung zeigen, wurden zugestellt",
                      "Statements showing bookings of this calculation run were delivered"), mrYes);
  // Raises three questions in the queued order, each answered with mrYes so the revert goes on.
  passes->UserButton(0)->click();
  ExpectAllAnswered();
  // No payout record may remain once the run is reverted.
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwm_payoutrecords"), {"amount"}).size(), 0);
  // The regex keeps calcpassid values whose first digit is 1 to 9, so "12" counts while "0" or an
  // empty value does not; none may remain.
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"calcpassid"}).filter(QRegularExpression(QStringLiteral("^[1-9]"))).size(), 0)
      << "the commission lines are unbooked again";

  // Setting up a career plan and a gross table.
  QWidget* careers = Choose(T("Konfiguration", "Configuration"), T("Karrierepläne", "Career plans"));
  ASSERT_NE(careers, nullptr);
  Picture(careers, "Career");
  QWidget* gross = Choose(T("Konfiguration", "Configuration"), T("Berechnungen Brutto", "Gross calculations"));
  ASSERT_NE(gross, nullptr);
  Picture(gross, "Gross");
}

// Runs the whole test once per value, so every picture exists in a "de" and an "en" version.
INSTANTIATE_TEST_SUITE_P(Languages, UserGuideUiTest, ::testing::Values("de", "en"));

}  // namespace
