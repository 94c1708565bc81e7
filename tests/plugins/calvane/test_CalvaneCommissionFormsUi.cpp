// The commission forms as a user opens them from the desktop client's menu (offscreen), with the persons
// and general calculation modules' client builds. Only the widgets' inline accessors are used: the forms'
// code is the loaded module's. Pictures in German and English go to screenshots/ in the build folder.
#include "plugins/src/generalcalc-ui/_frmCalvaneContractBookings.h"
#include "plugins/src/generalcalc-ui/_frmCalvaneContractBookingsSettings.h"
#include "plugins/src/generalcalc-ui/_frmCommissionToContractAssignment.h"
#include "plugins/src/shared/_ContractPayModePeriodData.h"

#include "host/calc/INWMCalcRunControl.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Clock.h"
#include "host/rtl/DateTime.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/DbDialect.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostSession.h"
#include "host/framework/MappedLibraries.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/framework/SettingsStore.h"
#include "host/ui/AddressForms.h"
#include "host/ui/ClientMainWindow.h"
#include "host/ui/PluginFormTabs.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVDetailViewer.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVRecordEditorWindow.h"
#include "host/ui/SmallWidgets.h"
#include "host/ui/QtProgressService.h"
#include "host/dataimport/QVXMLImportSession.h"
#include "host/qvxml/QVXMLReader.h"

#include "support/ClientUiTest.h"
#include "support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDateTimeEdit>
#include <QProgressDialog>
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTabWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// Drives the loaded module's commission forms through the desktop client's menu in an offscreen
// window, over a fresh test database for each test, and checks what the widgets show and what ends
// up stored. A shared fixture starts a client session with the two plugin builds in a chosen
// language and builds the main window on it. Tests insert rows straight into tables, work the
// forms through their accessors, mouse and keys, and compare the results with rows read back from
// the database. Two parameterised subclasses run each of their tests once in German and once in
// English. Tests that depend on today's date fix the host clock before calling Start. PrintTo lets
// gtest show QString values in failure messages as quoted text.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// Every caller appends the language to the name, so the German and English runs of one test do not
// overwrite each other's pictures.
void Save(QWidget* AWidget, const QString& AName) { SaveScreenshot(AWidget, AName); }

// The fixture holds one database, one session and one window for each test, with the message
// service the session was started with.
class CalvaneCommissionFormsUiTest : public ::testing::Test {
protected:
  // One widget application serves the whole suite and is created once, before the first test of
  // the suite runs.
  static void SetUpTestSuite() { EnsureWidgetApplication("test_CalvaneCommissionFormsUi"); }
  // Start is not run from SetUp, so a test can fix the host clock first and choose the language.
  // Each call creates a new empty test database. StartClientSession fills FSession and FMessages.
  void Start(const QString& ALanguage) {
    FLanguage = ALanguage;
    FTestDb = std::make_unique<TestDatabase>();
    StartClientSession(FSession, FMessages, FTestDb->Url(), {BuildPath(QStringLiteral("plugins/Pertrix.so")), BuildPath(QStringLiteral("plugins/Calvane.so"))}, ALanguage);
    // On a fatal failure the session may be unusable, so no window is built on it and the test's
    // following ASSERTs stop it.
    if (::testing::Test::HasFatalFailure()) return;
    FWindow = std::make_unique<TClientMainWindow>(*FSession);
    // A fixed size keeps every screenshot the same size.
    FWindow->resize(1000, 650);
    FWindow->show();
  }
  // The parts go in reverse order of construction: the window is built on the session and goes
  // first, then the session, then the database it uses.
  void TearDown() override {
    // Undoes a setFixed call so a fixed date does not carry over into the next test.
    HostClock::reset();
    FWindow.reset();
    FSession.reset();
    FTestDb.reset();
    // Clears the language override, so the next test starts without one.
    TCVBLang::SetLanguageOverride(QString());
  }
  // Every language other than "de" counts as English in the expected texts.
  bool German() const { return FLanguage == u"de"; }
  // The form the entry opened, by its object name (the class's code is the loaded module's).
  template <class TForm>
  TForm* ChooseForm(const QString& AMenu, const QString& AEntry, const QString& AObjectName) {
    QWidget* form = Choose(AMenu, AEntry);
    EXPECT_TRUE(form && form->objectName() == AObjectName) << (form ? form->objectName().toStdString() : "none");
    return form && form->objectName() == AObjectName ? static_cast<TForm*>(form) : nullptr;
  }
  QWidget* Choose(const QString& AMenu, const QString& AEntry) { return ChooseMenuEntry(*FWindow, AMenu, AEntry); }
  // Builds one insert from the map, one field for each key in QVariantMap's key order. Callers use
  // the value Execute returns as the new row's id.
  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(FSession->Database(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // Defaults to true, so a setting that was never stored reads as on. This matches the switch the
  // form shows checked while nothing is stored.
  bool AutoMoveVD() {
    return HostGlobalSettingsRef().ReadBoolean(QStringLiteral("FinanceCommissions"), QStringLiteral("AutoMoveVD"), true);
  }

  QString FLanguage;
  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  std::unique_ptr<TClientMainWindow> FWindow;
  // The scripted message service from StartClientSession. Tests register the message text they
  // expect with Expect, optionally with an answer, then check Shown and Unanswered.
  TScriptedMessageService* FMessages = nullptr;
};

// Each test of this suite runs once for every language in the instantiation below.
class CalvaneCommissionSettingsUiTest : public CalvaneCommissionFormsUiTest, public ::testing::WithParamInterface<const char*> {
protected:
  // Menu and entry captions depend on the session's language. The object name does not, and it
  // confirms the right form opened.
  TfrmCalvaneContractBookingsSettings* OpenSettings() {
    return ChooseForm<TfrmCalvaneContractBookingsSettings>(German() ? QStringLiteral("Konfiguration") : QStringLiteral("Configuration"),
                                                           German() ? QStringLiteral("Kommissionen") : QStringLiteral("Commissions"),
                                                           QStringLiteral("frmCalvaneContractBookingsSettings"));
  }
};

// The settings form from its menu entry: the commission types with captions, the switch read at the show
// (on while nothing is stored) and written when the tab closes, with an edited type.
TEST_P(CalvaneCommissionSettingsUiTest, TheTypesAndTheValueDateSwitch) {
  // The test parameter is the language code, "de" or "en".
  Start(QLatin1String(GetParam()));
  // Two types, the second one flagged as the default. The grid is expected to list both.
  Insert(QStringLiteral("nwmgc_commissiontypes"), {{"descr", "Abschluss"}});
  Insert(QStringLiteral("nwmgc_commissiontypes"), {{"descr", "Bestand"}, {"isdefault", true}});
  auto* form = OpenSettings();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), German() ? QStringLiteral("Konfiguration Kommissionen") : QStringLiteral("Commission settings"));
  EXPECT_EQ(form->Pages()->tabText(0), German() ? QStringLiteral("Kommissionsarten") : QStringLiteral("Commission types"));
  TQVGridView* grid = form->CommissionTypesGrid();
  ASSERT_EQ(grid->model()->rowCount(), 2);
  // Only visible columns are collected, so id and key columns the grid hides do not enter the
  // comparison.
  QStringList captions;
  for (int column = 0; column < grid->model()->columnCount(); ++column)
    if (!grid->isColumnHidden(column))
      captions.append(grid->model()->headerData(column, Qt::Horizontal).toString());
  EXPECT_EQ(captions, German() ? (QStringList{"Bezeichnung", "Buchungsart", "Standard", "Nicht abrechnen", "Nicht kontrollieren"})
                               : (QStringList{"Description", "Booking type", "Default", "Not calculated", "Not controlled"}));
  // The append button must exist and be shown, which means the grid lets the user add types.
  ASSERT_NE(grid->NavigatorButton(TQVGridView::nbAppend), nullptr);
  EXPECT_TRUE(grid->NavigatorButton(TQVGridView::nbAppend)->isVisible());
  Save(form, QStringLiteral("CommissionSettings_") + FLanguage);

  // Page 1 holds the calculation switches.
  form->Pages()->setCurrentIndex(1);
  QCheckBox* box = form->AutoMoveValuta();
  // Checked although nothing is stored, which is the default that AutoMoveVD also reads.
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->text(), German() ? QStringLiteral("Valuta automatisch in Abrechungsperiode verschieben")
                                  : QStringLiteral("Move the value date into the calculation period automatically"));
  Save(form, QStringLiteral("CommissionSettingsCalculation_") + FLanguage);
  // The click lands near the left edge at half the height, which is where the check indicator
  // sits, not the label text.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
  EXPECT_FALSE(box->isChecked());
  // The store still holds the default: the click only changes the box, and the value is written
  // when the tab closes.
  EXPECT_TRUE(AutoMoveVD()) << "written with the save";

  // An edited type and the switch are stored when the tab closes.
  form->Pages()->setCurrentIndex(0);
  // Sets the grid's current row to the row that is then edited.
  grid->setCurrentIndex(grid->model()->index(0, 0));
  // The column is found through the record set's field index, so the test does not depend on the
  // column order.
  ASSERT_TRUE(grid->model()->setData(grid->model()->index(0, grid->RecordSet()->IndexOfField(QStringLiteral("descr"))),
                                     QStringLiteral("Abschluss neu")));
  // The settings form is the tab opened last, so it closes as the last one. Close must return true
  // for the edits to count as stored.
  ASSERT_TRUE(FWindow->Forms().Close(FWindow->Forms().Count() - 1));
  // Closing the tab wrote the cleared switch.
  EXPECT_FALSE(AutoMoveVD());
  // TableRows lists the rows in table order with one string per row. The edited first type now
  // carries its new text.
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissiontypes"), {"descr"}),
            (QStringList{"Abschluss neu", "Bestand"}));

  // Opened again, the form shows what is stored.
  form = OpenSettings();
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->AutoMoveValuta()->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Languages, CalvaneCommissionSettingsUiTest, ::testing::Values("de", "en"));

// The work form's suite. Each test runs once for every language, and the helpers look cells up by
// field name.
class CalvaneCommissionsUiTest : public CalvaneCommissionFormsUiTest, public ::testing::WithParamInterface<const char*> {
protected:
  QString Menu() const { return German() ? QStringLiteral("Vertrieb") : QStringLiteral("Sales"); }
  QString Entry() const { return German() ? QStringLiteral("Kommissionen") : QStringLiteral("Commissions"); }
  TfrmCalvaneContractBookings* OpenForm() {
    return ChooseForm<TfrmCalvaneContractBookings>(Menu(), Entry(), QStringLiteral("frmCalvaneContractBookings"));
  }
  // Maps a field name to its model column through the grid's record set, so that row and field
  // name one cell.
  QModelIndex Cell(TQVGridView* AGrid, int ARow, const char* AField) {
    return AGrid->model()->index(ARow, AGrid->RecordSet()->IndexOfField(QLatin1String(AField)));
  }
  // Hidden state is taken from the header passed in, which lets the same helper serve the grid
  // view and the plain control table.
  QStringList VisibleCaptions(QAbstractItemView* AView, QHeaderView* AHeader) {
    QStringList captions;
    for (int column = 0; column < AView->model()->columnCount(); ++column)
      if (!AHeader->isSectionHidden(column))
        captions.append(AView->model()->headerData(column, Qt::Horizontal).toString());
    return captions;
  }
};

// The work form from its menu entry in both languages: the period of the first show, the list with its
// captions, a booked row's text edited and stored but not its amount, marks drawn bold, the control page.
TEST_P(CalvaneCommissionsUiTest, TheListAndTheControlPage) {
  // 15 July 2026 sets the first show's defaults: month period, third quarter, year 2026.
  HostClock::setFixed(EncodeDateTime(2026, 7, 15, 9, 0, 0, 0));
  Start(QLatin1String(GetParam()));
  // An open row (no pass) whose period starts in July, so the July filter shows it.
  Insert(QStringLiteral("nwmgc_commissions"), {{"descr", "Abschluss Huber"}, {"customername", "HUBER ANNA"}, {"amount", 120.5},
                                               {"amountincome", 120.5}, {"periodfrom", EncodeDate(2026, 7, 1)}});
  // A pass id marks this row as booked. Its id is kept to check its flags later.
  const qint64 booked = Insert(QStringLiteral("nwmgc_commissions"), {{"descr", "Bestand Meier"}, {"calcpassid", 4}, {"amount", 80.0},
                                                                     {"amountincome", 80.0}, {"customername", "MEIER PAUL"}});
  TfrmCalvaneContractBookings* form = OpenForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Pages()->tabText(0), German() ? QStringLiteral("Kommissionsliste") : QStringLiteral("Commission list"));
  EXPECT_EQ(form->Pages()->tabText(1), German() ? QStringLiteral("Kommissionskontrolle") : QStringLiteral("Commission control"));
  EXPECT_TRUE(form->PeriodKindButton(TCalvaneContractBookingsEditor::pkMonth)->isChecked());
  EXPECT_TRUE(form->QuarterButton(3)->isChecked());
  EXPECT_EQ(form->YearEdit()->value(), 2026);
  // 1 January 2026 is a Thursday, which gives the ISO year 53 weeks. 2025 starts on a Wednesday
  // and is not a leap year, which gives 52, as checked below.
  EXPECT_EQ(form->WeekEdit()->maximum(), 53) << "2026 has 53 ISO weeks";
  EXPECT_TRUE(form->PeriodGroup()->title().startsWith(German() ? QStringLiteral("Filter für Priode [") : QStringLiteral("Filter for period [")))
      << form->PeriodGroup()->title().toStdString();
  EXPECT_TRUE(form->OptionBox(TCalvaneContractBookingsEditor::opHideCalced)->isChecked());
  // Disabled on the list page. It becomes enabled on the control page, as checked further down.
  EXPECT_FALSE(form->OptionBox(TCalvaneContractBookingsEditor::opHideExpected)->isEnabled()) << "control page only";

  // The week edit offers the chosen year's ISO weeks; the caption follows the period.
  form->PeriodKindButton(TCalvaneContractBookingsEditor::pkWeek)->click();
  // The week edit's maximum follows the year: 2025 has 52 ISO weeks.
  form->YearEdit()->setValue(2025);
  EXPECT_EQ(form->WeekEdit()->maximum(), 52);
  form->YearEdit()->setValue(2026);
  // Week 1 of 2026 contains 1 January, a Thursday, so its Monday is 29 December 2025. The caption
  // writes that date in the language's date format, with dots in German and slashes in English.
  form->WeekEdit()->setValue(1);
  EXPECT_TRUE(form->PeriodGroup()->title().contains(German() ? QStringLiteral("29.12.2025") : QStringLiteral("29/12/2025")))
      << form->PeriodGroup()->title().toStdString();
  // Back to the month, July, for the rest of the test.
  form->PeriodKindButton(TCalvaneContractBookingsEditor::pkMonth)->click();

  TQVGridView* list = form->CommissionList();
  // The hide-booked option is on at first, so only the open row is listed.
  ASSERT_EQ(list->model()->rowCount(), 1) << "booked rows hidden at first";
  const QStringList captions = VisibleCaptions(list, list->horizontalHeader());
  // Captions are translated: the customer column shows its caption, never the raw field name.
  EXPECT_TRUE(captions.contains(German() ? QStringLiteral("Kundenbezeichnung") : QStringLiteral("Customer name"))) << captions.join(u',').toStdString();
  EXPECT_FALSE(captions.contains(QStringLiteral("customername")));
  Save(form, QStringLiteral("Commissions_") + FLanguage);

  // The booked row: its text takes input, its amount and its pass do not.
  QTest::mouseClick(form->OptionBox(TCalvaneContractBookingsEditor::opHideCalced), Qt::LeftButton, {}, QPoint(5, 8));
  QApplication::processEvents();
  // Row 0 is the open row and row 1 the booked one, as inserted.
  ASSERT_EQ(list->model()->rowCount(), 2);
  // A booked row's amount is read-only, while the open row's amount further down is editable. The
  // pass column is read-only on every row.
  EXPECT_FALSE(list->model()->flags(Cell(list, 1, "amount")) & Qt::ItemIsEditable);
  EXPECT_FALSE(list->model()->flags(Cell(list, 1, "calcpassid")) & Qt::ItemIsEditable);
  EXPECT_FALSE(list->model()->flags(Cell(list, 0, "calcpassid")) & Qt::ItemIsEditable) << "never, an open row neither";
  EXPECT_TRUE(list->model()->flags(Cell(list, 0, "amount")) & Qt::ItemIsEditable);
  ASSERT_TRUE(list->model()->flags(Cell(list, 1, "descr")) & Qt::ItemIsEditable);
  // The description takes input and is stored. The amount refuses it, which the false result
  // shows.
  EXPECT_TRUE(list->model()->setData(Cell(list, 1, "descr"), QStringLiteral("Bestand Meier, geprüft")));
  EXPECT_FALSE(list->model()->setData(Cell(list, 1, "amount"), 99.0));
  // TableRows joins a row's fields with a space, and 80.0 prints as 80. So the booked row holds
  // the new text with its amount unchanged.
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"descr", "amount"}).value(1),
            QStringLiteral("Bestand Meier, geprüft 80"));

  // The text edited by hand made the line the clerk's (16); marked rows are drawn bold, the mark is stored.
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"id", "recordflags"}).value(1),
            QStringLiteral("%1 16").arg(booked));
  // Both the current cell and the row selection point at the booked row before the mark action
  // runs.
  list->setCurrentIndex(Cell(list, 1, "descr"));
  list->selectRow(1);
  form->MarkMenu()->actions().at(0)->trigger();
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"id", "recordflags"}).value(1),
            QStringLiteral("%1 18").arg(booked));
  // The marked row is drawn bold through the model's font role. The unmarked open row is not.
  EXPECT_TRUE(list->model()->data(Cell(list, 1, "descr"), Qt::FontRole).value<QFont>().bold());
  EXPECT_FALSE(list->model()->data(Cell(list, 0, "descr"), Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(form->MarkMenu()->actions().at(0)->text(), German() ? QStringLiteral("Nicht freigegeben") : QStringLiteral("Not approved"));

  // The control page loads for the period; its bands carry captions.
  form->Pages()->setCurrentIndex(1);
  QApplication::processEvents();
  // On the control page the expectation option is enabled and the date filter of the list is
  // disabled, the reverse of the list page.
  EXPECT_TRUE(form->OptionBox(TCalvaneContractBookingsEditor::opHideExpected)->isEnabled());
  EXPECT_FALSE(form->OptionBox(TCalvaneContractBookingsEditor::opFilterComListByDate)->isEnabled());
  QTableView* control = form->ControlGrid();
  const QStringList controlCaptions = VisibleCaptions(control, control->horizontalHeader());
  EXPECT_TRUE(controlCaptions.contains(German() ? QStringLiteral("Differenz [Betrag]") : QStringLiteral("Difference [amount]")))
      << controlCaptions.join(u',').toStdString();
  // The value date column exists but is hidden when the page first shows.
  EXPECT_FALSE(controlCaptions.contains(German() ? QStringLiteral("Valuta") : QStringLiteral("Value date"))) << "hidden at first";
  EXPECT_TRUE(form->PrintButton()->isVisible());
  EXPECT_EQ(form->PrintButton()->text(), German() ? QStringLiteral("Drucken") : QStringLiteral("Print"));
  Save(form, QStringLiteral("CommissionsControl_") + FLanguage);

  // Printed with the form's caption: the cells as shown.
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("control.pdf"));
  // The form's window title becomes the printed caption, so the German run expects "Kommissionen"
  // in the text.
  PrintTableViewToPdf(*control, pdf, form->windowTitle());
  QProcess text;
  // Needs the pdftotext tool on the PATH. "-layout" keeps the columns together, and "-" writes the
  // text to standard output.
  text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  // The test fails when the tool has not finished within 30 seconds.
  ASSERT_TRUE(text.waitForFinished(30000));
  const QString out = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(out.contains(German() ? QStringLiteral("Kommissionen") : QStringLiteral("Commissions"))) << out.toStdString();
  // Amounts print in the language's number format, as the cells show them: 120.5 becomes 120,50 or
  // 120.50.
  EXPECT_TRUE(out.contains(German() ? QStringLiteral("120,50") : QStringLiteral("120.50"))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("HUBER"))) << out.toStdString();
}

// The row of the control grid showing the text in one of its cells, -1 when none does.
int ControlRow(QTableView* AControl, const QString& AText) {
  QAbstractItemModel* model = AControl->model();
  for (int row = 0; row < model->rowCount(); ++row)
    for (int column = 0; column < model->columnCount(); ++column)
      if (model->data(model->index(row, column)).toString() == AText)
        return row;
  return -1;
}

// The action of a menu with that text, as the menu shows it when it opens.
QAction* MenuAction(QMenu* AMenu, const QString& AText) {
  Q_EMIT AMenu->aboutToShow();
  for (QAction* action : AMenu->actions())
    if (action->text() == AText)
      return action;
  return nullptr;
}

// The assignment pop-up of the control grid: a commission without contract opens with its guessed customer
// and insurer taken over; taking over the contract (its period preselected) stores it and closes the pop-up.
// A right click on the expectation it now meets opens it again, and the difference is put on the
// expectation. The list's pop-up has no expectation group; Escape closes it. A view of the control grid is
// saved, loaded and reset.
TEST_P(CalvaneCommissionsUiTest, TheAssignmentPopUps) {
  // The fixed July date sets the default period. The year period chosen below is what brings the
  // March commission into view.
  HostClock::setFixed(EncodeDateTime(2026, 7, 15, 9, 0, 0, 0));
  Start(QLatin1String(GetParam()));
  // A pay record type linked to a default commission type, so the commission can be matched
  // against expected payments of that type.
  const qint64 type = Insert(QStringLiteral("nwm_payrecordtype"), {{"descr", "Abschluss"}});
  const qint64 comType = Insert(QStringLiteral("nwmgc_commissiontypes"), {{"descr", "Abschluss"}, {"payrecordtypeid", type}, {"isdefault", true}});
  // A pay mode model whose expectations are checked. Its one expectation is 100 for each premium
  // period start.
  const qint64 model = Insert(QStringLiteral("nwm_contractpaymodemodels"),
                              {{"descr", "jährlich"}, {"shipperiodid", 5}, {"usemainsettlement", false}, {"endforecastonstopdate", true}});
  Insert(QStringLiteral("nwm_cpmexpectedcommissons"), {{"contractpaymodemodelid", model}, {"payrecordtypeid", type},
                                                       {"repeatmode", int(rmPremiumPeriodStart)}, {"amountmode", 0},
                                                       {"commissionamount", 100.0}, {"validshipperiodid", -1}});
  // A payment mode with the same ship period id as the model, used by the contract.
  const qint64 yearly = Insert(QStringLiteral("nwm_paymentmods"), {{"descr", "jährlich"}, {"shipperiodid", 5}});
  const qint64 customer = Insert(QStringLiteral("adresses"), {{"name", "Huber"}, {"firstname", "Anna"}});
  const qint64 society = Insert(QStringLiteral("adresses"), {{"name", "Sicher AG"}, {"iscompany", true}});
  // Contract P-1 runs from 2026 to 2028, uses that model and mode, and belongs to the customer and
  // insurer guessed for the commission below.
  const qint64 contract = Insert(QStringLiteral("nwm_products"), {{"pnumber", "P-1"}, {"startdate", EncodeDate(2026, 1, 1)},
                                                                  {"stopdate", EncodeDate(2028, 12, 31)}, {"contractpaymodemodelid", model},
                                                                  {"paymentmodid", yearly}, {"customerid", customer}, {"societyid", society}});
  // Its number names no contract: the automatic matching leaves it open.
  const qint64 commission = Insert(QStringLiteral("nwmgc_commissions"),
                                   {{"descr", "Abschluss Huber"}, {"customername", "HUBER ANNA"}, {"societyname", "SICHER AG"},
                                    {"guessedcustomerid", customer}, {"guessedsocietyid", society}, {"pnumber", "X-7"},
                                    {"commissiontypeid", comType}, {"amount", 80.0}, {"amountincome", 80.0},
                                    {"periodfrom", EncodeDate(2026, 3, 1)}, {"contractid", 0}, {"calcpassid", 0}});
  // The form opens on July, while the commission's period starts in March.
  TfrmCalvaneContractBookings* form = OpenForm();
  ASSERT_NE(form, nullptr);
  // The year period brings the March commission into the filter.
  form->PeriodKindButton(TCalvaneContractBookingsEditor::pkYear)->click();
  form->Pages()->setCurrentIndex(1);
  QApplication::processEvents();
  QTableView* control = form->ControlGrid();
  // The open commission is found by its customer name, since it has no contract yet.
  const int row = ControlRow(control, QStringLiteral("HUBER ANNA"));
  ASSERT_GE(row, 0);
  EXPECT_EQ(form->AssignButton()->text(), German() ? QStringLiteral("Zuordnen") : QStringLiteral("Assign"));
  // The assign button acts on the current row, so a cell of that row becomes current first.
  control->setCurrentIndex(control->model()->index(row, 1));
  QTest::mouseClick(form->AssignButton(), Qt::LeftButton);
  TfrmCommissionToContractAssignmentWidget* popUp = form->AssignmentPopUp();
  ASSERT_NE(popUp, nullptr);
  ASSERT_TRUE(popUp->PopUp()->isVisible());
  using TForm = TfrmCommissionToContractAssignment;
  // The pop-up opens on its commission page.
  EXPECT_EQ(popUp->Pages()->currentIndex(), int(TForm::pgCommission));
  EXPECT_EQ(popUp->Group(TForm::grCustomer)->title(),
            (German() ? QStringLiteral("Zuordnung Kunde") : QStringLiteral("Customer assignment")) + QStringLiteral("  HUBER ANNA"));
  // The guessed customer is already taken over, so its edit is disabled and its button offers
  // going back.
  EXPECT_FALSE(popUp->GroupEdit(TForm::grCustomer)->isEnabled()) << "taken over";
  EXPECT_EQ(popUp->ApplyButton(TForm::grCustomer)->text(), German() ? QStringLiteral("Zurück") : QStringLiteral("Back"));
  // The contract edit already offers P-1, the guessed customer's contract.
  EXPECT_TRUE(popUp->GroupEdit(TForm::grContract)->currentText().startsWith(QStringLiteral("P-1")))
      << popUp->GroupEdit(TForm::grContract)->currentText().toStdString();
  EXPECT_EQ(popUp->ApplyButton(TForm::grContract)->text(), German() ? QStringLiteral("Übernehmen") : QStringLiteral("Apply"));
  EXPECT_TRUE(popUp->Details()->isVisible());
  Save(popUp->PopUp(), QStringLiteral("CommissionAssignment_") + FLanguage);
  // One apply takes over the contract and closes the pop-up.
  QTest::mouseClick(popUp->ApplyButton(TForm::grContract), Qt::LeftButton);
  EXPECT_FALSE(popUp->PopUp()->isVisible()) << "customer, insurer, contract and period taken over";
  // The commission row now holds the contract's id.
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"id", "contractid"}),
            QStringList{QStringLiteral("%1 %2").arg(commission).arg(contract)});

  // A right click on the expectation the commission now meets: 100 expected, 80 received.
  QApplication::processEvents();
  // After the assignment the row carries the contract's number, P-1.
  const int met = ControlRow(control, QStringLiteral("P-1"));
  ASSERT_GE(met, 0);
  // The click is handled: no context menu handler of the grid acts on it. Any other click hides the pop-up.
  control->setContextMenuPolicy(Qt::CustomContextMenu);
  QSignalSpy menus(control, &QWidget::customContextMenuRequested);
  const QRect cell = control->visualRect(control->model()->index(met, 1));
  // QTest sends only press and release. The explicit context menu event adds what a real right
  // click also produces.
  QTest::mouseClick(control->viewport(), Qt::RightButton, {}, cell.center());
  QContextMenuEvent request(QContextMenuEvent::Mouse, cell.center(), control->viewport()->mapToGlobal(cell.center()));
  QApplication::sendEvent(control->viewport(), &request);
  QApplication::processEvents();
  ASSERT_TRUE(popUp->PopUp()->isVisible());
  EXPECT_EQ(menus.count(), 0);
  // The right click also made the clicked row current.
  EXPECT_EQ(control->currentIndex().row(), met);
  // With the selection cleared, the left click below shows whether the grid selects on its own
  // while the pop-up hides.
  control->clearSelection();
  QTest::mouseClick(control->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_FALSE(popUp->PopUp()->isVisible());
  EXPECT_TRUE(control->selectionModel()->isRowSelected(met)) << "the grid acts on other clicks";
  // A right click alone, without a context menu event, opens the pop-up again.
  QTest::mouseClick(control->viewport(), Qt::RightButton, {}, cell.center());
  QApplication::processEvents();
  ASSERT_TRUE(popUp->PopUp()->isVisible());
  // 100 is expected and 80 was received, so a difference of 20 can be booked.
  ASSERT_TRUE(popUp->AddDiffButton()->isEnabled());
  EXPECT_EQ(popUp->AddDiffButton()->text(),
            German() ? QStringLiteral("Differenz auf Erwartung verbuchen") : QStringLiteral("Book difference on expectation"));
  // The confirmation shows the new amount in the language's format, 80,0 or 80.0. The scripted
  // answer is Yes.
  FMessages->Expect(German() ? QStringLiteral("auf den Betrag 80,0 angepasst") : QStringLiteral("to the new amount of 80.0"), mrYes);
  QTest::mouseClick(popUp->AddDiffButton(), Qt::LeftButton);
  EXPECT_FALSE(popUp->PopUp()->isVisible());
  // The expectation is changed to the 80 received and marked with the changed exception type.
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwm_expectedcontractpayments"), {"commissionamount", "exceptiontype"}),
            QStringList{QStringLiteral("80 %1").arg(int(etChanged))});

  // The list's pop-up.
  form->Pages()->setCurrentIndex(0);
  QApplication::processEvents();
  TQVGridView* list = form->CommissionList();
  ASSERT_EQ(list->model()->rowCount(), 1);
  // The list's user button acts on the current row.
  list->setCurrentIndex(list->model()->index(0, 1));
  QApplication::processEvents();
  EXPECT_EQ(list->UserButton(0)->text(), German() ? QStringLiteral("Zuordnen") : QStringLiteral("Assign"));
  QTest::mouseClick(list->UserButton(0), Qt::LeftButton);
  TfrmCommissionToContractAssignmentWidget* listPopUp = form->ListPopUp();
  ASSERT_NE(listPopUp, nullptr);
  ASSERT_TRUE(listPopUp->PopUp()->isVisible());
  // The list's pop-up hides the period group.
  EXPECT_TRUE(listPopUp->Group(TForm::grPeriod)->isHidden());
  // The contract group's title ends with the commission's own number, X-7.
  EXPECT_TRUE(listPopUp->Group(TForm::grContract)->title().endsWith(QStringLiteral("X-7")));
  Save(listPopUp->PopUp(), QStringLiteral("CommissionListPopUp_") + FLanguage);
  QTest::keyClick(listPopUp->PopUp(), Qt::Key_Escape);
  EXPECT_FALSE(listPopUp->PopUp()->isVisible());

  // A view of the control grid: saved with a column shown, loaded after it was hidden, reset.
  form->Pages()->setCurrentIndex(1);
  QApplication::processEvents();
  QHeaderView* header = control->horizontalHeader();
  int amountColumn = -1;
  // The amount column is found by its caption. The loop stops at the first match, and -1 remains
  // when none matches.
  for (int column = 0; column < control->model()->columnCount() && amountColumn < 0; ++column)
    if (control->model()->headerData(column, Qt::Horizontal).toString() ==
        (German() ? QStringLiteral("Kommission [Betrag]") : QStringLiteral("Commission [amount]")))
      amountColumn = column;
  ASSERT_GE(amountColumn, 0);
  ASSERT_FALSE(header->isSectionHidden(amountColumn));
  QAction* save = MenuAction(form->ViewMenu(), German() ? QStringLiteral("Ansicht speichern...") : QStringLiteral("Save view..."));
  ASSERT_NE(save, nullptr);
  // The save action opens a modal input dialog inside trigger. The zero timer fires inside that
  // dialog's event loop, enters the view name and accepts. It does nothing when no input dialog is
  // the active modal widget.
  QTimer::singleShot(0, [] {
    if (auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
      dialog->setTextValue(QStringLiteral("Kontrolle"));
      dialog->accept();
    }
  });
  save->trigger();
  // Hidden after the save, so the load below has to show it again.
  header->setSectionHidden(amountColumn, true);
  // The saved view is offered in the menu under the name it was saved with.
  QAction* load = MenuAction(form->ViewMenu(), QStringLiteral("Kontrolle"));
  ASSERT_NE(load, nullptr) << "the saved view is offered";
  load->trigger();
  EXPECT_FALSE(header->isSectionHidden(amountColumn));
  header->setSectionHidden(amountColumn, true);
  QAction* reset = MenuAction(form->ViewMenu(), German() ? QStringLiteral("Ansicht zurücksetzen") : QStringLiteral("Reset view"));
  ASSERT_NE(reset, nullptr);
  // Answered No, the reset leaves the hidden column hidden.
  FMessages->Expect(German() ? QStringLiteral("zurückgesetzt") : QStringLiteral("Reset the view"), mrNo);
  reset->trigger();
  EXPECT_TRUE(header->isSectionHidden(amountColumn)) << "only Yes resets";
  // Answered Yes, the reset shows the column again.
  FMessages->Expect(German() ? QStringLiteral("zurückgesetzt") : QStringLiteral("Reset the view"), mrYes);
  reset->trigger();
  EXPECT_FALSE(header->isSectionHidden(amountColumn));
  // Every expected message must have been shown and used.
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u'|').toStdString();
}

// A value date typed into a calculated period: Enter, then a click on another row, reports the refusal once,
// after the commit; the row keeps the date being edited.
TEST_P(CalvaneCommissionsUiTest, ARefusedValueDateIsReportedOnce) {
  // The clock is fixed in July, after the pass's end of 30 June.
  HostClock::setFixed(EncodeDateTime(2026, 7, 15, 9, 0, 0, 0));
  Start(QLatin1String(GetParam()));
  // A calculation pass of the module with its calculation date at 30 June 2026, so any value date
  // up to that day falls into calculated time.
  Insert(QStringLiteral("nwm_calcpasses"), {{"calcmodule", "{A9B4D51E-ACD0-4F14-AB42-6ECE0F335AFA}"}, {"calcpassstateid", 1},
                                            {"calctodate", EncodeDate(2026, 6, 30)}});
  // Both rows have a value date of 2 July, outside the calculated time.
  for (const char* name : {"Abschluss Huber", "Abschluss Meier"})
    Insert(QStringLiteral("nwmgc_commissions"), {{"descr", name}, {"amountincome", 10.0}, {"valdate", EncodeDate(2026, 7, 2)}});
  TfrmCalvaneContractBookings* form = OpenForm();
  ASSERT_NE(form, nullptr);
  TQVGridView* list = form->CommissionList();
  ASSERT_EQ(list->model()->rowCount(), 2);
  // The grid needs focus so that the opened cell editor becomes the focus widget.
  list->setFocus();
  list->setCurrentIndex(Cell(list, 0, "valdate"));
  list->edit(Cell(list, 0, "valdate"));
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());  // the date as the user writes it
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  // The date is typed in the language's format, 15 June 2026, which lies inside the calculated
  // time.
  QTest::keyClicks(editor, German() ? QStringLiteral("15.06.2026") : QStringLiteral("15/06/2026"));
  // Expected without an answer, since the refusal only informs.
  FMessages->Expect(German() ? QStringLiteral("Es wurde bereits bis") : QStringLiteral("It has already been calculated up to"));
  // Enter commits the edit, and the click on the other row tries to post it again. Exactly one
  // report must follow.
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(Cell(list, 1, "descr")).center());
  // The short wait lets queued reports appear.
  QTest::qWait(50);
  ASSERT_EQ(FMessages->Shown().size(), 1) << FMessages->Shown().join(u'\n').toStdString();
  EXPECT_TRUE(FMessages->Shown()[0].startsWith(German() ? QStringLiteral("Es wurde bereits bis") : QStringLiteral("It has already been calculated up to")));
  // The record stays in edit mode holding the refused date, and the current row does not move.
  EXPECT_EQ(list->RecordSet()->State(), rsEdit);
  // The record set keeps dates as day-count doubles, hence the conversion before comparing.
  EXPECT_EQ(DateTimeToQDate(list->RecordSet()->Value(QStringLiteral("valdate")).toDouble()), QDate(2026, 6, 15));
  EXPECT_EQ(list->currentIndex().row(), 0);
}

// While another process runs a calculation (its claim held: on PostgreSQL the claim's lock of another
// connection, on SQLite a claim row of a process this host cannot ask), a line typed into is refused with
// the busy text in the user's language and stays as stored; once the run has ended the same edit is stored.
TEST_P(CalvaneCommissionsUiTest, ALineIsNotChangedWhileAnotherProcessRuns) {
  // The clock is fixed before Start, as in the other tests.
  HostClock::setFixed(EncodeDateTime(2026, 7, 15, 9, 0, 0, 0));
  Start(QLatin1String(GetParam()));
  Insert(QStringLiteral("nwmgc_commissions"), {{"descr", "Abschluss Huber"}, {"amountincome", 10.0}, {"valdate", EncodeDate(2026, 7, 2)}});
  // A second connection to the same database, with the framework's catalogue, so it knows the
  // claims table.
  const std::unique_ptr<TDatabase> other = FTestDb->OpenAnother({QStringLiteral("host/framework/catalogue/framework.json")});
  // The claim row another process would write. Its user and start time are what the busy text
  // below quotes.
  TClientSQL claim(*other, QStringLiteral("nwm_databaseclaims"), csaInsert);
  for (const auto& [field, value] : std::initializer_list<std::pair<const char*, QVariant>>{
           {"claim", QStringLiteral("calculation")}, {"work", QStringLiteral("a calculation run")},
           {"userlogin", QStringLiteral("clerk")}, {"started", EncodeDateTime(2026, 7, 15, 8, 55, 0, 0)},
           {"hostname", QStringLiteral("other-host")}, {"pid", 4242}})
    claim.AddField(QLatin1String(field), value);
  claim.Execute();
  // On PostgreSQL the other connection also takes an advisory lock keyed by the hash of the
  // claim's name. The SELECT's result row is ignored.
  const bool postgres = other->Dialect().IsPostgres();
  const auto lock = [&](const char* AFunction) {
    other->Connection().Select(QStringLiteral("SELECT %1(hashtext(?))").arg(QLatin1String(AFunction)),
                               {QStringLiteral("nwm.claim.calculation")}, [](const TDbRow&) {});
  };
  if (postgres) lock("pg_advisory_lock");

  TfrmCalvaneContractBookings* form = OpenForm();
  ASSERT_NE(form, nullptr);
  TQVGridView* list = form->CommissionList();
  ASSERT_EQ(list->model()->rowCount(), 1);
  // The busy text is built from the claim's user and its start at 08:55.
  const QString busy = German() ? QStringLiteral("Die Datenbank ist belegt: ein Abrechnungslauf, gestartet von clerk am 2026-07-15 08:55:00")
                                : QStringLiteral("The database is busy: a calculation run started by clerk at 2026-07-15 08:55:00");
  FMessages->Expect(busy);
  // The return value is not checked here, because the refusal is checked by the message shown and
  // the stored text.
  list->model()->setData(Cell(list, 0, "descr"), QStringLiteral("Abschluss Huber, geprüft"));
  // Cancel drops the refused edit from the record set, so the later edit starts from the stored
  // row.
  list->RecordSet()->Cancel();
  ASSERT_EQ(FMessages->Shown().size(), 1) << FMessages->Shown().join(u'\n').toStdString();
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Shown().join(u'\n').toStdString();
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"descr"}), QStringList{"Abschluss Huber"});

  // Releasing the lock and deleting the claim row ends the other run.
  if (postgres) lock("pg_advisory_unlock");
  TClientSQL ended(*other, QStringLiteral("nwm_databaseclaims"), csaDelete);
  ended.Filters().AddFilter(QStringLiteral("claim"), QStringLiteral("calculation"));
  ended.Execute();
  // The same edit now goes through and is stored.
  EXPECT_TRUE(list->model()->setData(Cell(list, 0, "descr"), QStringLiteral("Abschluss Huber, geprüft")));
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"descr"}), QStringList{"Abschluss Huber, geprüft"});
}

// "Aktualisieren" reads what another connection stored meanwhile: a line imported and a line booked by a
// run. With a description typed and not stored, it asks first: "Abbrechen" keeps the text and reads
// nothing, "Nein" drops it and reads, "Ja" stores it and reads.
TEST_P(CalvaneCommissionsUiTest, RefreshReadsWhatOthersStored) {
  HostClock::setFixed(EncodeDateTime(2026, 7, 15, 9, 0, 0, 0));
  Start(QLatin1String(GetParam()));
  const qint64 first = Insert(QStringLiteral("nwmgc_commissions"), {{"descr", "Abschluss Huber"}, {"amountincome", 10.0}, {"valdate", EncodeDate(2026, 7, 2)}});
  TfrmCalvaneContractBookings* form = OpenForm();
  ASSERT_NE(form, nullptr);
  // Booked lines must be visible, because the other connection books the first line below.
  form->OptionBox(TCalvaneContractBookingsEditor::opHideCalced)->click();  // booked lines shown
  TQVGridView* list = form->CommissionList();
  ASSERT_EQ(list->model()->rowCount(), 1);
  // This connection also gets the module's catalogue, so it can write the commissions table.
  const std::unique_ptr<TDatabase> other = FTestDb->OpenAnother(
      {QStringLiteral("host/framework/catalogue/framework.json"), QStringLiteral("plugins/src/generalcalc/data/catalogue.json")});
  const auto insertElsewhere = [&](const char* ADescription) {
    TClientSQL sql(*other, QStringLiteral("nwmgc_commissions"), csaInsert);
    sql.AddField(QStringLiteral("descr"), QLatin1String(ADescription));
    sql.AddField(QStringLiteral("amountincome"), 20.0);
    sql.AddField(QStringLiteral("valdate"), EncodeDate(2026, 7, 3));
    return sql.Execute();
  };
  // Each row as its description and its pass id, space-separated.
  const auto shown = [&] {
    QStringList rows;
    for (int row = 0; row < list->model()->rowCount(); ++row)
      rows << list->model()->data(Cell(list, row, "descr")).toString() + u' ' + list->RecordSet()->Value(row, QStringLiteral("calcpassid")).toString();
    return rows;
  };
  // The refresh button, then processEvents to let the read finish.
  const auto refresh = [&] {
    QTest::mouseClick(list->NavigatorButton(TQVGridView::nbRefresh), Qt::LeftButton);
    QApplication::processEvents();
  };

  // Another connection imports one line and books the first one with pass 7.
  insertElsewhere("Importiert");
  TClientSQL booked(*other, QStringLiteral("nwmgc_commissions"), csaUpdate);
  booked.AddField(QStringLiteral("calcpassid"), 7);
  booked.Filters().AddFilter(QStringLiteral("id"), first);
  booked.Execute();
  refresh();
  // Nothing was edited, so the refresh asks no question, as the empty Shown list confirms.
  EXPECT_EQ(shown(), (QStringList{"Abschluss Huber 7", "Importiert 0"}));
  EXPECT_TRUE(FMessages->Shown().isEmpty()) << FMessages->Shown().join(u'\n').toStdString();

  const QString question = German() ? QStringLiteral("Möchten Sie Ihre Änderungen speichern, bevor die Daten neu gelesen werden?")
                                    : QStringLiteral("Do you want to save your changes before the data is read again?");
  // Types into row 1's description without posting. An ASSERT inside the lambda only leaves the
  // lambda, so the callers wrap it in ASSERT_NO_FATAL_FAILURE.
  const auto type = [&](const QString& AText) {
    list->setFocus();
    list->setCurrentIndex(Cell(list, 1, "descr"));
    list->edit(Cell(list, 1, "descr"));
    auto* editor = qobject_cast<QLineEdit*>(list->OpenCellEditor());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, AText);
  };
  // The stored descriptions before the second import, for the check after the cancelled refresh.
  const QString stored = TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"descr"}).join(u'|');
  insertElsewhere("Zweiter Import");
  ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("Getippt")));
  // Cancel: the typed text stays and nothing is read, so the second import is not listed.
  FMessages->Expect(question, mrCancel);
  refresh();
  EXPECT_EQ(list->model()->rowCount(), 2) << "nothing read";
  EXPECT_EQ(list->RecordSet()->Value(1, QStringLiteral("descr")).toString(), QStringLiteral("Getippt")) << "the typed text kept";
  // The second import is stored but not shown, and the typed text was not stored.
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"descr"}).join(u'|'), stored + QStringLiteral("|Zweiter Import"));

  // No: the typed text is dropped and the list is read again.
  FMessages->Expect(question, mrNo);
  refresh();
  EXPECT_EQ(shown(), (QStringList{"Abschluss Huber 7", "Importiert 0", "Zweiter Import 0"}));
  EXPECT_EQ(list->RecordSet()->State(), rsBrowse);

  // Types into row 1 again, then another line is imported before the refresh.
  ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("Gesehen")));
  insertElsewhere("Dritter Import");
  FMessages->Expect(question, mrYes);
  refresh();
  // Yes: the typed text is stored and everything is read, so row 1 now shows "Gesehen".
  EXPECT_EQ(shown(), (QStringList{"Abschluss Huber 7", "Gesehen 0", "Zweiter Import 0", "Dritter Import 0"}));
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Shown().join(u'\n').toStdString();
  // One question for each of the three refreshes that followed typing.
  EXPECT_EQ(FMessages->Shown().size(), 3) << FMessages->Shown().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, CalvaneCommissionsUiTest, ::testing::Values("de", "en"));

// The visible record editor window, nullptr when none shows.
TQVRecordEditorWindow* ShownEditor() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* editor = qobject_cast<TQVRecordEditorWindow*>(window); editor && editor->isVisible())
      return editor;
  return nullptr;
}

// The assignment pop-up's editors as the desktop client has them: "Kunde hinzufügen" opens the new-address
// dialog preset with the commission's customer name; cancelled, nothing changes; saved, the
// pop-up offers the new address and takes it over as the commission's customer. "Police öffnen" opens the
// contract in an editor that stays open; the number changed and saved there shows when the pop-up is next
// activated.
TEST_F(CalvaneCommissionFormsUiTest, TheAssignmentPopUpsEditors) {
  // German only: the button captions checked below are German.
  HostClock::setFixed(EncodeDateTime(2026, 7, 15, 9, 0, 0, 0));
  Start(QStringLiteral("de"));
  // The Qt record editor service lets the pop-up open address and contract editors as windows.
  FSession->Main().SetRecordEditor(std::make_unique<TQtRecordEditorService>());
  const qint64 type = Insert(QStringLiteral("nwm_payrecordtype"), {{"descr", "Abschluss"}});
  const qint64 comType = Insert(QStringLiteral("nwmgc_commissiontypes"), {{"descr", "Abschluss"}, {"payrecordtypeid", type}, {"isdefault", true}});
  const qint64 customer = Insert(QStringLiteral("adresses"), {{"name", "Huber"}, {"firstname", "Anna"}});
  const qint64 society = Insert(QStringLiteral("adresses"), {{"name", "Sicher AG"}, {"iscompany", true}});
  // A product type that names the products table as its schema, given to the contract below.
  const qint64 life = Insert(QStringLiteral("nwm_producttypes"), {{"descr", "Leben"}, {"dbschema", "nwm_products"}});
  const qint64 contract = Insert(QStringLiteral("nwm_products"), {{"pnumber", "P-1"}, {"startdate", EncodeDate(2026, 1, 1)}, {"prtypeid", life},
                                                                  {"customerid", customer}, {"societyid", society}});
  // A commission with a customer address and no guessed customer, so a new address can be made
  // from it.
  const qint64 fresh = Insert(QStringLiteral("nwmgc_commissions"),
                              {{"descr", "Abschluss Neu"}, {"customername", "NEU NORA"}, {"customeraddress", "Au 3"}, {"customerzip", "8020"},
                               {"customercity", "Graz"}, {"societyname", "SICHER AG"}, {"pnumber", "X-8"},
                               {"commissiontypeid", comType}, {"amount", 50.0}, {"amountincome", 50.0},
                               {"periodfrom", EncodeDate(2026, 3, 1)}, {"contractid", 0}, {"calcpassid", 0}});
  // The Huber commission, with guessed ids pointing at the customer and insurer of contract P-1.
  Insert(QStringLiteral("nwmgc_commissions"),
         {{"descr", "Abschluss Huber"}, {"customername", "HUBER ANNA"}, {"societyname", "SICHER AG"},
          {"guessedcustomerid", customer}, {"guessedsocietyid", society}, {"pnumber", "X-7"},
          {"commissiontypeid", comType}, {"amount", 80.0}, {"amountincome", 80.0},
          {"periodfrom", EncodeDate(2026, 3, 1)}, {"contractid", 0}, {"calcpassid", 0}});
  auto* form = ChooseForm<TfrmCalvaneContractBookings>(QStringLiteral("Vertrieb"), QStringLiteral("Kommissionen"),
                                                       QStringLiteral("frmCalvaneContractBookings"));
  ASSERT_NE(form, nullptr);
  form->PeriodKindButton(TCalvaneContractBookingsEditor::pkYear)->click();
  form->Pages()->setCurrentIndex(1);
  QApplication::processEvents();
  QTableView* control = form->ControlGrid();
  // Opens the pop-up for the row showing that name. It returns false instead of failing when no
  // row shows the name.
  const auto open = [&](const QString& AName) {
    const int row = ControlRow(control, AName);
    if (row < 0) return false;
    control->setCurrentIndex(control->model()->index(row, 1));
    QTest::mouseClick(form->AssignButton(), Qt::LeftButton);
    QApplication::processEvents();
    return form->AssignmentPopUp() && form->AssignmentPopUp()->PopUp()->isVisible();
  };
  using TForm = TfrmCommissionToContractAssignment;
  // The addresses before the test, to show that a cancelled dialog adds none.
  const QStringList addresses = TableRows(FSession->Database(), QStringLiteral("adresses"), {"id", "name"});

  // A new customer, first cancelled in its editor.
  ASSERT_TRUE(open(QStringLiteral("NEU NORA")));
  TfrmCommissionToContractAssignmentWidget* popUp = form->AssignmentPopUp();
  QPushButton* addCustomer = popUp->AddAddressButton(TForm::grCustomer);
  ASSERT_TRUE(addCustomer->isEnabled());
  EXPECT_EQ(addCustomer->text(), QStringLiteral("Kunde hinzufügen"));
  const QString before = popUp->GroupEdit(TForm::grCustomer)->currentText();
  QStringList preset;
  // The new-address dialog is modal, so this zero timer runs inside its loop. It reads the preset
  // fields and rejects. It does nothing when no such dialog is active.
  QTimer::singleShot(0, [&preset] {
    auto* dialog = qobject_cast<TQVNewAddressDialog*>(QApplication::activeModalWidget());
    if (dialog && dialog->Fields()->FieldEdit(QStringLiteral("name"))) {
      for (const char* field : {"firstname", "name", "adress", "zip", "city"})
        preset << dialog->Fields()->FieldEdit(QLatin1String(field))->Value().toString();
      dialog->reject();
    }
  });
  QTest::mouseClick(addCustomer, Qt::LeftButton);
  QApplication::processEvents();
  // "NEU NORA" is split into first name NEU and name NORA. Street, zip and city come from the
  // line.
  EXPECT_EQ(preset, (QStringList{"NEU", "NORA", "Au 3", "8020", "Graz"})) << "the editor shows the line's customer: first and last name, address";
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("adresses"), {"id", "name"}), addresses) << "cancelled: no address";
  EXPECT_EQ(popUp->GroupEdit(TForm::grCustomer)->currentText(), before);
  EXPECT_EQ(ShownEditor(), nullptr);

  // Saved: the new address is offered and taken over by the group's apply button.
  ASSERT_TRUE(popUp->PopUp()->isVisible()) << "the pop-up stays open";
  // Second round: the first name is changed to Nora and the dialog is accepted, which saves the
  // address.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<TQVNewAddressDialog*>(QApplication::activeModalWidget());
    if (dialog && dialog->Fields()->FieldEdit(QStringLiteral("firstname"))) {
      auto* first = qobject_cast<QLineEdit*>(dialog->Fields()->FieldEdit(QStringLiteral("firstname"))->Editor());
      if (first) {
        first->setText(QStringLiteral("Nora"));
        // setText alone does not emit textEdited, which only user edits emit. The field edit
        // learns of the change through this signal.
        Q_EMIT first->textEdited(first->text());
      }
      dialog->accept();
    }
  });
  QTest::mouseClick(popUp->AddAddressButton(TForm::grCustomer), Qt::LeftButton);
  QApplication::processEvents();
  // The addresses now, each row as id, name and first name.
  const QStringList now = TableRows(FSession->Database(), QStringLiteral("adresses"), {"id", "name", "firstname"});
  ASSERT_EQ(now.size(), addresses.size() + 1) << now.join(u'|').toStdString();
  // The name NORA stays as preset, and the first name is the edited Nora.
  ASSERT_TRUE(now.last().endsWith(QStringLiteral(" NORA Nora"))) << now.last().toStdString();
  // The new address's id is the first space-separated part of its row.
  const qint64 added = now.last().section(u' ', 0, 0).toLongLong();
  ASSERT_TRUE(popUp->PopUp()->isVisible());
  EXPECT_TRUE(popUp->GroupEdit(TForm::grCustomer)->currentText().contains(QStringLiteral("NORA")))
      << popUp->GroupEdit(TForm::grCustomer)->currentText().toStdString();
  QTest::mouseClick(popUp->ApplyButton(TForm::grCustomer), Qt::LeftButton);
  // The first row is the commission inserted first, and it now holds the new address as its
  // guessed customer.
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"id", "guessedcustomerid"}).first(),
            QStringLiteral("%1 %2").arg(fresh).arg(added));
  QTest::keyClick(popUp->PopUp(), Qt::Key_Escape);
  EXPECT_FALSE(popUp->PopUp()->isVisible());

  // The contract in its editor, which stays open; saved there, the pop-up reads it when next activated.
  QApplication::processEvents();
  // The Huber line, whose guessed customer already leads to contract P-1.
  ASSERT_TRUE(open(QStringLiteral("HUBER ANNA")));
  ASSERT_TRUE(popUp->GroupEdit(TForm::grContract)->currentText().startsWith(QStringLiteral("P-1")))
      << popUp->GroupEdit(TForm::grContract)->currentText().toStdString();
  ASSERT_TRUE(popUp->EditContractButton()->isEnabled());
  QTest::mouseClick(popUp->EditContractButton(), Qt::LeftButton);
  QApplication::processEvents();
  QPointer<TQVRecordEditorWindow> editor = ShownEditor();
  ASSERT_TRUE(editor) << "the contract editor stays open";
  // The contract editor is not modal, so the pop-up stays usable while it is open.
  EXPECT_FALSE(editor->isModal());
  auto* number = qobject_cast<QLineEdit*>(editor->FieldEdit(QStringLiteral("pnumber"))->Editor());
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->text(), QStringLiteral("P-1"));
  number->setText(QStringLiteral("P-1a"));
  // As with the address dialog, the signal tells the field edit that its text changed.
  Q_EMIT number->textEdited(number->text());
  editor->accept();
  QApplication::processEvents();
  // The QPointer turns null if the editor was deleted, and the check also accepts an editor that
  // was only hidden.
  EXPECT_TRUE(editor.isNull() || !editor->isVisible());
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwm_products"), {"id", "pnumber"}),
            QStringList{QStringLiteral("%1 P-1a").arg(contract)});
  ASSERT_TRUE(popUp->PopUp()->isVisible());
  // Activating the pop-up makes it read the changed contract number.
  popUp->PopUp()->activateWindow();
  QApplication::processEvents();
  EXPECT_TRUE(popUp->GroupEdit(TForm::grContract)->currentText().startsWith(QStringLiteral("P-1a")))
      << popUp->GroupEdit(TForm::grContract)->currentText().toStdString();
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u'|').toStdString();
}

// Commissions imported as a statement is read (the import of the running session).
bool ImportCommissions(TDatabase& ADatabase, const QString& AItems) {
  QByteArray document =
      (QStringLiteral("<qvxmldata>\n<nwm_contractrecord importsource=\"T\">\n") + AItems + QStringLiteral("\n</nwm_contractrecord>\n</qvxmldata>")).toUtf8();
  QBuffer buffer(&document);
  buffer.open(QIODevice::ReadOnly);
  IntfPtr<TQVXMLImportSession> session(NewInterfaced<TQVXMLImportSession>(ADatabase, TQVXMLImportOptions{}, [](const QString&) {}));
  TQVXMLReader reader(session.get());
  return reader.Read(&buffer, QStringLiteral("statement")) && !session->AnyFailure();
}

// An import while the form is open shows its commissions on the page shown, the list's or the control's;
// once the form is closed an import reaches no form. The control page's load shows the client's progress
// display; cancelled there, the load stops with the rows built so far and the form takes input again.
TEST_F(CalvaneCommissionFormsUiTest, ImportsRefreshTheOpenFormAndALoadIsCancelled) {
  // German only, because the progress window is found by its German title.
  HostClock::setFixed(EncodeDateTime(2026, 7, 15, 9, 0, 0, 0));
  Start(QStringLiteral("de"));
  // The Qt progress service makes the control page's load show a QProgressDialog.
  FSession->Main().SetProgress(std::make_unique<TQtProgressService>());
  // Three contracts give the control page's load more than one step, so a cancel can stop it
  // before the first one.
  for (const char* number : {"P-1", "P-2", "P-3"})
    Insert(QStringLiteral("nwm_products"), {{"pnumber", number}, {"startdate", EncodeDate(2026, 1, 1)}});
  auto* form = ChooseForm<TfrmCalvaneContractBookings>(QStringLiteral("Vertrieb"), QStringLiteral("Kommissionen"),
                                                       QStringLiteral("frmCalvaneContractBookings"));
  ASSERT_NE(form, nullptr);
  TQVGridView* list = form->CommissionList();
  // The list starts empty, since the contracts carry no commissions.
  EXPECT_EQ(list->model()->rowCount(), 0);
  // The import runs while the form is open, and the list reads its rows again on its own.
  ASSERT_TRUE(ImportCommissions(FSession->Database(),
                                QStringLiteral(R"(<nwm_contractrecord_item pnumber="X-1" customerlastname="Erste" amountincome="10" valdate="2026-07-01"/>)")));
  EXPECT_EQ(list->model()->rowCount(), 1) << "the list is read again";

  // The control page: its load cancelled in the progress window.
  QString seen;
  // A zero interval timer keeps firing inside any event loop the load runs. When the visible
  // progress dialog with that title appears, it saves a picture and clicks the dialog's first push
  // button, the cancel button.
  QTimer cancel;
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* shown = qobject_cast<QProgressDialog*>(window); shown && shown->isVisible() && shown->windowTitle() == u"Lade Vertragsdaten...") {
        seen = shown->windowTitle();
        Save(shown, QStringLiteral("CommissionsControlProgress_de"));
        if (auto* button = shown->findChild<QPushButton*>())
          QTest::mouseClick(button, Qt::LeftButton);
      }
  });
  cancel.start(0);
  // The year period and the switch to the control page start the load that the timer cancels.
  form->PeriodKindButton(TCalvaneContractBookingsEditor::pkYear)->click();
  form->Pages()->setCurrentIndex(1);
  QApplication::processEvents();
  // Stopped so the F5 load further down runs to its end.
  cancel.stop();
  EXPECT_EQ(seen, QStringLiteral("Lade Vertragsdaten...")) << "the client's progress display";
  QTableView* control = form->ControlGrid();
  // Cancelled before the first contract, so no rows were built.
  EXPECT_EQ(control->model()->rowCount(), 0) << "stopped before the first contract";
  EXPECT_TRUE(form->PeriodGroup()->isEnabled()) << "the form takes input again";
  for (QWidget* window : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<QProgressDialog*>(window) && window->isVisible()) << "the progress display is closed";
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << "a cancel is no error: " << FMessages->Unanswered().join(u'|').toStdString();
  // F5 loads the control page in full, with the imported line.
  QTest::keyClick(form, Qt::Key_F5);
  const int loaded = control->model()->rowCount();
  EXPECT_GE(ControlRow(control, QStringLiteral("Erste")), 0) << "F5 loads in full";
  QApplication::processEvents();
  for (QWidget* window : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<QProgressDialog*>(window) && window->isVisible()) << "no progress window stays after a load";

  // An import while the control page is shown loads it again.
  ASSERT_TRUE(ImportCommissions(FSession->Database(),
                                QStringLiteral(R"(<nwm_contractrecord_item pnumber="X-2" customerlastname="Zweite" amountincome="20" valdate="2026-07-02"/>)")));
  EXPECT_EQ(control->model()->rowCount(), loaded + 1);
  EXPECT_GE(ControlRow(control, QStringLiteral("Zweite")), 0);

  // Closed: an import reaches no form.
  ASSERT_TRUE(FWindow->Forms().Close(0));
  QApplication::processEvents();
  EXPECT_EQ(FWindow->findChild<QTabWidget*>()->count(), 0);
  EXPECT_TRUE(ImportCommissions(FSession->Database(),
                                QStringLiteral(R"(<nwm_contractrecord_item pnumber="X-3" customerlastname="Dritte" amountincome="30" valdate="2026-07-03"/>)")));
  // The import after the close still stores its line, which makes three commissions in all.
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"pnumber"}).size(), 3);
}

// A log line jumping to a booked and assigned commission opens the form on it with the hide boxes cleared;
// a second jump reaches the open form.
TEST_F(CalvaneCommissionFormsUiTest, ALogJumpOpensItsCommission) {
  // No fixed clock: the jump does not depend on the period.
  Start(QStringLiteral("en"));
  Insert(QStringLiteral("nwmgc_commissions"), {{"descr", "open"}});
  // Booked (pass 4) and assigned (contract 9). The hide options would hide such a row, so the jump
  // has to clear them.
  const qint64 booked = Insert(QStringLiteral("nwmgc_commissions"), {{"descr", "booked"}, {"calcpassid", 4}, {"contractid", 9}});
  void* obj = nullptr;
  // The run control interface is asked for through the host, which returns it through a void
  // pointer.
  ASSERT_TRUE(FSession->Main().GetPluginInterface(INWMCalcRunControl::IID, &obj));
  IntfPtr<INWMCalcRunControl> runControl = IntfPtr<INWMCalcRunControl>::adopt(static_cast<INWMCalcRunControl*>(obj));
  runControl->ExecuteCalcLogJump(cejCommissions, booked);
  QApplication::processEvents();
  auto* tabs = FWindow->findChild<QTabWidget*>();
  ASSERT_EQ(tabs->count(), 1);
  auto* form = static_cast<TfrmCalvaneContractBookings*>(tabs->currentWidget());
  ASSERT_EQ(form->objectName(), QStringLiteral("frmCalvaneContractBookings"));
  // The option is cleared so the booked row is listed.
  EXPECT_FALSE(form->OptionBox(TCalvaneContractBookingsEditor::opHideCalced)->isChecked());
  EXPECT_EQ(form->Pages()->currentIndex(), 0);
  TQVGridView* list = form->CommissionList();
  EXPECT_EQ(list->model()->rowCount(), 2);
  // Row 1 is the booked row, selected by the jump.
  EXPECT_EQ(list->currentIndex().row(), 1);
  // Relies on the open row having the id just below the booked one, since the two were inserted in
  // that order.
  runControl->ExecuteCalcLogJump(cejCommissions, booked - 1);
  QApplication::processEvents();
  // The open form is reused: still one tab.
  EXPECT_EQ(tabs->count(), 1);
  EXPECT_EQ(list->currentIndex().row(), 0) << "the open form shows the commission asked for";
}

// Without the right to see commissions the entry is not offered and a jump to a commission opens nothing.
TEST_F(CalvaneCommissionFormsUiTest, AClerkWithoutTheRightHasNoEntry) {
  Start(QStringLiteral("de"));
  // MenuOutline lists section captions unindented, each followed by its entries indented with
  // spaces. This collects the trimmed entries of one section.
  const auto entries = [this](const QString& ASection) {
    QStringList found;
    QString section;
    for (const QString& line : FWindow->MenuOutline())
      if (!line.startsWith(u' '))
        section = line;
      else if (section == ASection)
        found.append(line.trimmed());
    return found;
  };
  EXPECT_TRUE(entries(QStringLiteral("Vertrieb")).contains(QStringLiteral("Kommissionen")));
  // Takes away the administrator right. A new window is built because the menu is read when the
  // window is constructed, and the old window is destroyed by the assignment.
  TUserAccess::SetAdministrator(FSession->Database(), FSession->User()->UserID(), false);
  FWindow = std::make_unique<TClientMainWindow>(*FSession);
  EXPECT_FALSE(entries(QStringLiteral("Vertrieb")).contains(QStringLiteral("Kommissionen"))) << FWindow->MenuOutline().join(u'\n').toStdString();
  void* obj = nullptr;
  ASSERT_TRUE(FSession->Main().GetPluginInterface(INWMCalcRunControl::IID, &obj));
  // Jumps to commission id 1. Without the right, no form opens.
  IntfPtr<INWMCalcRunControl>::adopt(static_cast<INWMCalcRunControl*>(obj))->ExecuteCalcLogJump(cejCommissions, 1);
  QApplication::processEvents();
  EXPECT_EQ(FWindow->findChild<QTabWidget*>()->count(), 0) << "the jump opens nothing";
}

}  // namespace
