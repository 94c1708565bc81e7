// The list forms as a user opens them from the desktop client's menu (offscreen), with the persons
// module's client flavour: a filter set, a button pressed, the rows read back. Only the widgets' inline
// accessors are used: the forms' code is the loaded module's. Pictures in English and German go to
// screenshots/ in the build folder.
#include "plugins/src/persons-ui/_NWMMasterDetailSettingsWidget.h"
#include "plugins/src/persons-ui/_frmNWMPaymentSplitterConfigWidget.h"
#include "plugins/src/persons-ui/_frmPluginContractDueListWidget.h"
#include "plugins/src/persons-ui/_frmPluginNWMAddressDetailWidget.h"
#include "plugins/src/persons-ui/_frmPluginNWMClaimsAddressDetailWidget.h"
#include "plugins/src/persons-ui/_frmPluginNWMContractDetailOverviewWidget.h"
#include "plugins/src/persons-ui/_frmPluginNWMProductTypesWidget.h"
#include "plugins/src/persons-ui/_frmPluginNWMStartPageContractListWidget.h"
#include "plugins/src/persons-ui/_frmPluginNWMStornoSettingsWidget.h"
#include "plugins/src/persons-ui/_frmPluginPersonsConfigWidget.h"
#include "plugins/src/persons-ui/_frmPluginPremiumInvoicesWidget.h"

#include "host/data/AccessScope.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostSession.h"
#include "host/framework/MappedLibraries.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/rtl/Clock.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Variant.h"
#include "host/ui/AddressCard.h"
#include "host/ui/QVRecordSearchDialog.h"
#include "host/ui/CVBRecordFilterBarWidget.h"
#include "host/ui/ClientMainWindow.h"
#include "host/ui/ClientStartPage.h"
#include "host/ui/PluginFormTabs.h"
#include "host/ui/QVDetailViewer.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordEditorWindow.h"

#include "support/ClientUiTest.h"
#include "support/TestDatabase.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <QLabel>
#include <gtest/gtest.h>

namespace {

// Prints the text between double quotes, converted to UTF-8 by toStdString, so an empty text still
// shows as a visible pair of quotes.
void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

// Every picture goes through here. Where a test runs in both languages, the name ends in the
// language code (e.g. "ProductTypesForm_en"), so the English and German pictures do not overwrite
// each other.
void Save(QWidget* AWidget, const QString& AName) { SaveScreenshot(AWidget, AName); }

// Fixture that every suite below derives from. A test first calls Open (clock, database, session),
// then seeds rows with Insert, then calls ShowWindow, and only then opens a form, a card or the
// start page. Insert needs FSession and Choose needs FWindow, so this order cannot be swapped.
// TearDown releases the three owned objects in the reverse of their creation.
class ListFormsUiTest : public ::testing::Test {
protected:
  // Runs once per suite, before any test builds a widget, because Qt widgets need an application
  // object to exist first.
  static void SetUpTestSuite() { EnsureWidgetApplication("test_ListFormsUi"); }
  // Starts one client session in the given language ("en" or "de") on a database of its own, so no
  // test sees another test's rows.
  void Open(const QString& ALanguage) {
    // The clock is fixed before anything reads it. Every date the tests expect is counted from 15
    // March 2024 10:30: the default ranges, the approval stamp, and the days a claim or contract
    // is open or due.
    HostClock::setFixed(EncodeDateTime(2024, 3, 15, 10, 30, 0, 0));
    // A new, empty test database each time; the previous one was released in TearDown.
    FTestDb = std::make_unique<TestDatabase>();
    // StartClientSession fills both FSession and FMessages. The module library is loaded from the
    // build folder, and its forms and menu entries come with it.
    StartClientSession(FSession, FMessages, FTestDb->Url(), {BuildPath(QStringLiteral("plugins/Pertrix.so"))}, ALanguage);
    // StartClientSession may hit a fatal assertion, which only leaves that helper. Without this
    // return, FSession could be null on the next line. Callers test HasFatalFailure again
    // themselves.
    if (::testing::Test::HasFatalFailure()) return;
    // Later steps that press "Neu" or "Kunde anzeigen" look for a visible TQVRecordEditorWindow
    // among the top-level widgets, so the session gets this editor service before any form opens.
    FSession->Main().SetRecordEditor(std::make_unique<TQtRecordEditorService>());  // as nwmclient has it
  }
  // Builds the main window over the open session, so it must follow Open. The fixed size of 1100
  // by 700 keeps the screenshots the same size from run to run.
  void ShowWindow() {
    FWindow = std::make_unique<TClientMainWindow>(*FSession);
    FWindow->resize(1100, 700);
    // Shown, because isVisible() is false for any widget whose window was never shown, and several
    // checks read isVisible() on buttons and grids.
    FWindow->show();
  }
  // The window is reset first because it was built over *FSession. The session goes next, before
  // the database it is connected to.
  void TearDown() override {
    FWindow.reset();
    FSession.reset();
    FTestDb.reset();
    // The language override and the clock go back to their defaults, so the next test starts from
    // the same state whatever its language.
    TCVBLang::SetLanguageOverride(QString());
    HostClock::reset();
  }
  // The form the entry opens, when it is the one named (the forms' classes are the loaded module's).
  template <class TForm>
  TForm* Choose(const QString& AMenu, const QString& AEntry, const QString& AObjectName) {
    // Walks the menu bar's top-level menus for the caption exactly equal to AMenu, then, inside
    // it, for the first entry exactly equal to AEntry. Captions are translated, so a German test
    // passes the German texts.
    for (QAction* section : FWindow->menuBar()->actions())
      if (section->text() == AMenu && section->menu())
        for (QAction* action : section->menu()->actions())
          if (action->text() == AEntry) {
            // Triggering the action opens the form as a tab. processEvents lets the queued work
            // run, so the new tab is current before it is read.
            action->trigger();
            QApplication::processEvents();
            // The first QTabWidget found below the window is taken as the form tabs, and the form
            // is whatever page is current there.
            QWidget* form = FWindow->findChild<QTabWidget*>()->currentWidget();
            // The object name is checked before the static_cast, which does no type test of its
            // own. A wrong form yields a failure and nullptr, which callers meet with ASSERT_NE.
            EXPECT_EQ(form ? form->objectName() : QString(), AObjectName);
            return form && form->objectName() == AObjectName ? static_cast<TForm*>(form) : nullptr;
          }
    // No entry matched, so the failure carries the whole menu outline, one item per line, so a
    // renamed entry can be found in the log.
    ADD_FAILURE() << "no entry " << AEntry.toStdString() << " in " << FWindow->MenuOutline().join(u'\n').toStdString();
    return nullptr;
  }
  // Writes one seed row and returns what Execute returns, which every caller here keeps as the new
  // row's id for later foreign keys (e.g. Fund as prtypeid of the account rows). QVariantMap keeps
  // its keys sorted, so fields are added in alphabetical order, not in the order written.
  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TSystemAccessScope seeding;  // the rows the test starts from, whoever the test's user is
    TClientSQL sql(FSession->Database(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // A column of the grid as the user sees it.
  static QStringList Column(TQVGridView* AGrid, const QString& AField) {
    QStringList cells;
    // IndexOfField turns the field name into the model column, and the model is read whatever the
    // column's visibility. Rows come in the grid's current order and as display text, which is why
    // amounts appear formatted, e.g. "1,250.50" in English and "1.250,50" in German.
    const int column = AGrid->RecordSet()->IndexOfField(AField);
    for (int row = 0; row < AGrid->model()->rowCount(); ++row) cells << AGrid->model()->index(row, column).data().toString();
    return cells;
  }
  static QPushButton* BarButton(QWidget* ABar, const QString& AText) {
    // Searches all QPushButton descendants of the bar, nested ones included, and returns the first
    // whose caption is exactly AText. With no match it records a failure and returns nullptr.
    for (QPushButton* button : ABar->findChildren<QPushButton*>())
      if (button->text() == AText) return button;
    ADD_FAILURE() << "no button " << AText.toStdString();
    return nullptr;
  }
  static QStringList Headers(const QTableView* AGrid) {
    QStringList captions;
    // Walks visual positions and maps each to its logical column, so captions come in on-screen
    // order even after a column was moved; hidden columns are left out. Example: if logical column
    // 3 sits at visual position 0, its caption comes first.
    for (int visual = 0; visual < AGrid->model()->columnCount(); ++visual) {
      const int column = AGrid->horizontalHeader()->logicalIndex(visual);
      if (!AGrid->isColumnHidden(column)) captions << AGrid->model()->headerData(column, Qt::Horizontal).toString();
    }
    return captions;
  }

  // The columns the grid's header menu offers to show or hide.
  static QStringList MenuColumns(TQVGridView* AGrid) {
    QStringList entries;
    // The menu is built without a parent and owned by the unique_ptr, so it is deleted on return.
    // Only checkable actions are kept, which leaves out separators and plain commands and gives
    // the columns a user can show or hide.
    std::unique_ptr<QMenu> menu(AGrid->CreateHeaderMenu(nullptr));
    for (QAction* action : menu->actions())
      if (action->isCheckable()) entries << action->text();
    return entries;
  }

  // The session is connected to this database's Url, so the database must outlive FSession.
  std::unique_ptr<TestDatabase> FTestDb;
  // Set by StartClientSession, and set again when a test starts the client a second time.
  std::unique_ptr<THostSession> FSession;
  // Replaced by each ShowWindow call, which destroys the window before it.
  std::unique_ptr<TClientMainWindow> FWindow;
  // Set by StartClientSession. Tests queue expected messages on it with Expect, giving an answer
  // such as mrYes where a question is asked, and check Unanswered() or Shown() afterwards.
  TScriptedMessageService* FMessages = nullptr;
};

// Product types: a fund booked by share value with four account rows and a stock without chart.
class ProductTypesUiTest : public ListFormsUiTest {
protected:
  // Seeds a group "Fonds" holding the fund "Fonds A" with bkdmode 1, and the stock "Aktie B",
  // which has no group and gets no account rows. Both use the same field schema.
  void Fill() {
    const qint64 funds = Insert(QStringLiteral("nwm_producttypegroups"), {{QStringLiteral("descr"), QStringLiteral("Fonds")}});
    Fund = Insert(QStringLiteral("nwm_producttypes"),
                  {{QStringLiteral("descr"), QStringLiteral("Fonds A")}, {QStringLiteral("producttypegroupid"), funds}, {QStringLiteral("bkdmode"), 1},
                   {QStringLiteral("dbschema"), QStringLiteral("finance_productfields")}});
    Stock = Insert(QStringLiteral("nwm_producttypes"),
                   {{QStringLiteral("descr"), QStringLiteral("Aktie B")}, {QStringLiteral("dbschema"), QStringLiteral("finance_productfields")}});
    // Four valuations. Row i has 1000 + 10 * i shares and an amount of NAV times shares, e.g. i =
    // 1 gives 104.5 × 1010 = 105545. The dates are three quarter ends of 2023 and 29 February
    // 2024, all within a year before the fixed clock.
    const double navs[] = {100, 104.5, 101.25, 108};
    const TDateTime dates[] = {EncodeDate(2023, 6, 30), EncodeDate(2023, 9, 30), EncodeDate(2023, 12, 31), EncodeDate(2024, 2, 29)};
    for (int i = 0; i < 4; ++i)
      Insert(QStringLiteral("nwm_producttypeaccount"),
             {{QStringLiteral("prtypeid"), Fund}, {QStringLiteral("valdate"), dates[i]}, {QStringLiteral("descr"), QStringLiteral("Bewertung")},
              {QStringLiteral("nav"), navs[i]}, {QStringLiteral("shares"), 1000 + 10 * i}, {QStringLiteral("amount"), navs[i] * (1000 + 10 * i)}});
  }
  void Select(TfrmPluginNWMProductTypesWidget* AForm, const QString& AText) {
    // Looks the text up through the whole tree from the first root cell, exact match, and demands
    // a single hit. Making it current and processing events lets the form load the grid and the
    // charts for that node. A failed ASSERT here returns from Select only.
    const QModelIndexList found = AForm->TreeView()->model()->match(AForm->TreeView()->model()->index(0, 0), Qt::DisplayRole, AText, 1,
                                                                   Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1) << AText.toStdString();
    AForm->TreeView()->setCurrentIndex(found.first());
    QApplication::processEvents();
  }
  // Ids of the two product types; -1 until Fill has run.
  qint64 Fund = -1, Stock = -1;
};

TEST_F(ProductTypesUiTest, OpenedFromTheMenuInEnglish) {
  Open(QStringLiteral("en"));
  Fill();
  ShowWindow();
  auto* form = Choose<TfrmPluginNWMProductTypesWidget>(QStringLiteral("Sales"), QStringLiteral("Products"),
                                                            QStringLiteral("frmPluginNWMProductTypes"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->findChild<QGroupBox*>(QStringLiteral("grpProductTypes"))->title(), QStringLiteral("Product selection"));
  EXPECT_EQ(form->MonthBackButton()->text(), QStringLiteral("One month back"));
  EXPECT_TRUE(form->MonthBackButton()->isVisible());
  // The range starts on 1 March 2023, shown day first in the English locale; the fixed clock
  // stands at 15 March 2024.
  EXPECT_EQ(form->DateFromEdit()->date(), QDate(2023, 3, 1));
  EXPECT_EQ(form->DateFromEdit()->text(), QStringLiteral("01/03/2023"));

  Select(form, QStringLiteral("Fonds A"));
  TQVGridView* grid = form->AccountGrid();
  EXPECT_EQ(Headers(grid), (QStringList{"Value date", "Booking text", "Volume", "Shares", "NAV", "Calculation run"}));
  // Newest value date first: 108 (29 February 2024), then 101.25, 104.5 and 100, each with two
  // decimals.
  EXPECT_EQ(Column(grid, QStringLiteral("nav")), (QStringList{"108.00", "101.25", "104.50", "100.00"}));
  EXPECT_EQ(Column(grid, QStringLiteral("valdate")).first(), QStringLiteral("29/02/2024"));
  // A fund with account rows shows the first chart tab, and the chart there holds one series.
  EXPECT_TRUE(form->ChartTabs()->isTabVisible(0));
  EXPECT_EQ(form->ChartTabs()->tabText(2), QStringLiteral("Volume"));
  EXPECT_EQ(form->ChartView(0)->chart()->series().size(), 1);
  Save(form, QStringLiteral("ProductTypesForm_en"));

  // "One month back" from 1 March 2023: February 2023 to February 2024, read again.
  Insert(QStringLiteral("nwm_producttypeaccount"),
         {{QStringLiteral("prtypeid"), Fund}, {QStringLiteral("valdate"), EncodeDate(2023, 2, 15)}, {QStringLiteral("nav"), 99}});
  // The row added just before, dated 15 February 2023, lies before the range start of 1 March
  // 2023. It is listed only after the start moves one month back, and as the oldest row it comes
  // last as "99.00".
  form->MonthBackButton()->click();
  QApplication::processEvents();
  EXPECT_EQ(form->DateFromEdit()->date(), QDate(2023, 2, 1));
  // The button moves only the start; the end stays at 29 February 2024.
  EXPECT_EQ(form->DateToEdit()->date(), QDate(2024, 2, 29));
  EXPECT_EQ(Column(grid, QStringLiteral("nav")), (QStringList{"108.00", "101.25", "104.50", "100.00", "99.00"}));

  // The stock: one row, no chart, no "NAV" tab; the group node empties the grid.
  Select(form, QStringLiteral("Aktie B"));
  // The stock has no account rows, so the first two chart tabs are hidden and the volume chart
  // holds no series.
  EXPECT_FALSE(form->ChartTabs()->isTabVisible(0));
  EXPECT_FALSE(form->ChartTabs()->isTabVisible(1));
  EXPECT_TRUE(form->ChartView(2)->chart()->series().isEmpty());
  // The group node "Fonds" is no product type, so selecting it leaves the account grid empty.
  Select(form, QStringLiteral("Fonds"));
  EXPECT_EQ(grid->model()->rowCount(), 0);
}

TEST_F(ProductTypesUiTest, InGerman) {
  Open(QStringLiteral("de"));
  Fill();
  ShowWindow();
  auto* form = Choose<TfrmPluginNWMProductTypesWidget>(QStringLiteral("Vertrieb"), QStringLiteral("Produkte"),
                                                            QStringLiteral("frmPluginNWMProductTypes"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->WholeYearButton()->text(), QStringLiteral("Ganzes aktuelles Jahr"));
  Select(form, QStringLiteral("Fonds A"));
  // "Ganzes aktuelles Jahr" sets the range to the year of the fixed clock; its end shows as
  // 31.12.2024 in the German date format.
  form->WholeYearButton()->click();
  QApplication::processEvents();
  EXPECT_EQ(form->DateToEdit()->text(), QStringLiteral("31.12.2024"));
  TQVGridView* grid = form->AccountGrid();
  EXPECT_EQ(Headers(grid), (QStringList{"Valuta", "Buchungstext", "Volumen", "Anteile", "NAV", "Abrechnung"}));
  // Only the 29 February 2024 row falls in 2024; it shows with a decimal comma as "108,00".
  EXPECT_EQ(Column(grid, QStringLiteral("nav")), (QStringList{"108,00"}));
  // The form reacts to the new start date of 1 January 2023 without any button, and all four rows
  // come back.
  form->DateFromEdit()->setDate(QDate(2023, 1, 1));
  QApplication::processEvents();
  EXPECT_EQ(Column(grid, QStringLiteral("nav")), (QStringList{"108,00", "101,25", "104,50", "100,00"}));
  EXPECT_EQ(form->ChartTabs()->tabText(2), QStringLiteral("Volumen"));
  Save(form, QStringLiteral("ProductTypesForm_de"));
}

// The storno settings: a rule and an item added through the grids' navigators, read back.
class SettingsUiTest : public ListFormsUiTest {
protected:
  QStringList Rows(const QString& ATable, const QStringList& AFields) {
    // Reads every row of the table with the given fields, joining each row's values with single
    // spaces, e.g. "7 Leben" for id and descr. Rows come in the order the database returns them. A
    // value containing a space cannot be split back, so callers that split take only the first
    // field.
    TClientSQL sql(FSession->Database(), ATable, csaSelect);
    for (const QString& field : AFields) sql.AddField(field);
    sql.Execute();
    QStringList rows;
    for (const QVariantList& row : sql.Rows()) {
      QStringList values;
      for (const QVariant& value : row) values << value.toString();
      rows << values.join(u' ');
    }
    return rows;
  }
  // Sets the cell of the current row in the field's column, as the user's edit does.
  static void SetCell(TQVGridView* AGrid, const QString& AField, const QVariant& AValue) {
    // Writes through the model with EditRole on the current row, the way a committed cell edit
    // ends, without opening a cell editor. A refused write fails the test, naming the field.
    const QModelIndex cell = AGrid->model()->index(AGrid->currentIndex().row(), AGrid->RecordSet()->IndexOfField(AField));
    ASSERT_TRUE(AGrid->model()->setData(cell, AValue, Qt::EditRole)) << AField.toStdString();
  }
};

TEST_F(SettingsUiTest, StornoRulesInGerman) {
  Open(QStringLiteral("de"));
  ShowWindow();
  auto* form = Choose<TfrmPluginNWMStornoSettingsWidget>(QStringLiteral("Konfiguration"), QStringLiteral("Storno"),
                                                          QStringLiteral("frmPluginNWMStornoSettings"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Tabs()->tabText(0), QStringLiteral("Stornohaftung"));
  EXPECT_EQ(form->Tabs()->tabText(1), QStringLiteral("Stornokontoregelung"));
  TQVGridView* rules = form->RulesPanel()->MasterGrid();
  TQVGridView* items = form->RulesPanel()->DetailGrid();
  EXPECT_EQ(Headers(rules), (QStringList{"Bezeichnung"}));
  EXPECT_EQ(Headers(items), (QStringList{"Gesellschaft", "Bedingung", "Formel Prozentsatz", "Ab Jahren", "Ab Monaten", "Ab Tagen",
                                         "Priorität", "Prozent"}));
  // The master grid's Append must be visible, since the next steps click it.
  ASSERT_TRUE(rules->NavigatorButton(TQVGridView::nbAppend)->isVisible());

  // A part without a rule is refused; then a rule and its part.
  FMessages->Expect(QStringLiteral("Bitte wählen Sie zuerst den Eintrag"));
  items->NavigatorButton(TQVGridView::nbAppend)->click();
  // Then a rule is appended, named "Leben" and posted. processEvents lets the detail grid follow
  // the new master row before its own Append.
  rules->NavigatorButton(TQVGridView::nbAppend)->click();
  SetCell(rules, QStringLiteral("descr"), QStringLiteral("Leben"));
  rules->NavigatorButton(TQVGridView::nbPost)->click();
  QApplication::processEvents();
  // The test gives the detail row no rule id. Its stornoruleid is expected to be the new rule's
  // id, taken from the master row.
  items->NavigatorButton(TQVGridView::nbAppend)->click();
  SetCell(items, QStringLiteral("validfromyears"), 2);
  SetCell(items, QStringLiteral("percent"), 50);
  items->NavigatorButton(TQVGridView::nbPost)->click();
  QApplication::processEvents();
  // Every queued message was shown, the refusal included.
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
  const QStringList stored = Rows(QStringLiteral("nwm_stornorules"), {QStringLiteral("id"), QStringLiteral("descr")});
  ASSERT_EQ(stored.size(), 1);
  // The id is the first field of the joined row, so the text up to the first space is the rule id.
  const QString rule = stored.first().section(u' ', 0, 0);
  EXPECT_EQ(stored.first(), rule + QStringLiteral(" Leben"));
  EXPECT_EQ(Rows(QStringLiteral("nwm_stornoruleitems"), {QStringLiteral("stornoruleid"), QStringLiteral("validfromyears"), QStringLiteral("percent")}),
            (QStringList{rule + QStringLiteral(" 2 50")}));
  Save(form, QStringLiteral("StornoSettings_de"));
  // The second tab holds the booking rules; its detail grid is read after switching there.
  form->Tabs()->setCurrentIndex(1);
  QApplication::processEvents();
  EXPECT_EQ(Headers(form->BookingRulesPanel()->DetailGrid()),
            (QStringList{"Konto", "Vorzeichen", "Buchungsart", "Prozent", "Max. Saldo", "Buchungstext"}));
  Save(form, QStringLiteral("StornoSettingsAccount_de"));
}

// The booking splitters: a splitter a person names is not deleted, one nobody names goes with its parts.
TEST_F(SettingsUiTest, BookingSplittersInEnglish) {
  Open(QStringLiteral("en"));
  // Two splitters, each given one part that routes half (0.5) to the account type "Commission".
  // Only "Shared" is named by a person, through the address's nwm_addressfields row.
  const qint64 named = Insert(QStringLiteral("nwm_paymentsplittertypes"), {{QStringLiteral("descr"), QStringLiteral("Shared")}});
  const qint64 free = Insert(QStringLiteral("nwm_paymentsplittertypes"), {{QStringLiteral("descr"), QStringLiteral("Alone")}});
  const qint64 account = Insert(QStringLiteral("nwm_accounttypes"), {{QStringLiteral("descr"), QStringLiteral("Commission")}});
  for (qint64 master : {named, free})
    Insert(QStringLiteral("nwm_paymentsplittertypeitems"),
           {{QStringLiteral("paymentsplittertypeid"), master}, {QStringLiteral("destaccounttypeid"), account}, {QStringLiteral("splitfactor"), 0.5}});
  const qint64 person = Insert(QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Adviser")}});
  Insert(QStringLiteral("nwm_addressfields"), {{QStringLiteral("addressid"), person}, {QStringLiteral("paymentsplittertypeid"), named}});
  ShowWindow();
  auto* form = Choose<TfrmNWMPaymentSplitterConfigWidget>(QStringLiteral("Configuration"), QStringLiteral("Booking splitter"),
                                                           QStringLiteral("frmNWMPaymentSplitterConfig"));
  ASSERT_NE(form, nullptr);
  TQVGridView* splitters = form->Panel()->MasterGrid();
  TQVGridView* parts = form->Panel()->DetailGrid();
  EXPECT_EQ(Headers(splitters), (QStringList{"Description"}));
  EXPECT_EQ(Headers(parts).mid(0, 4), (QStringList{"Booking type", "Product", "Account", "Destination account"}));
  ASSERT_EQ(splitters->model()->rowCount(), 2);
  splitters->setCurrentIndex(splitters->model()->index(1, 0));  // "Shared"
  QApplication::processEvents();
  ASSERT_EQ(parts->model()->rowCount(), 1);
  // The part's destination account shows the account type's description, not its id.
  EXPECT_EQ(parts->model()->index(0, parts->RecordSet()->IndexOfField(QStringLiteral("destaccounttypeid"))).data().toString(),
            QStringLiteral("Commission"));
  Save(form, QStringLiteral("PaymentSplitterConfig_en"));

  // Two messages are queued before the delete: the confirmation, answered Yes, then the refusal,
  // which counts the one nwm_addressfields row naming "Shared".
  FMessages->Expect(QStringLiteral("Delete the current row?"), mrYes);
  FMessages->Expect(QStringLiteral("\"Shared\" is still used by 1 records"));
  splitters->NavigatorButton(TQVGridView::nbDelete)->click();
  // Deleting "Alone" needs only the confirmation; its part is expected to go with it.
  splitters->setCurrentIndex(splitters->model()->index(0, 0));  // "Alone"
  QApplication::processEvents();
  FMessages->Expect(QStringLiteral("Delete the current row?"), mrYes);
  splitters->NavigatorButton(TQVGridView::nbDelete)->click();
  QApplication::processEvents();
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
  // After both deletes the database holds only "Shared" and the one part whose master is that
  // splitter.
  EXPECT_EQ(Rows(QStringLiteral("nwm_paymentsplittertypes"), {QStringLiteral("descr")}), (QStringList{"Shared"}));
  EXPECT_EQ(Rows(QStringLiteral("nwm_paymentsplittertypeitems"), {QStringLiteral("paymentsplittertypeid")}),
            (QStringList{QString::number(named)}));
  EXPECT_EQ(parts->model()->rowCount(), 1) << "the parts of the splitter now focused";
}

// The claims overview: the status filter set in the bar, "Filter" pressed, a claim added in the claim
// editor and read back.
class ClaimsUiTest : public ListFormsUiTest {
protected:
  void Fill() {
    // S-1 belongs to contract P-100, was damaged on 12 March 2024 (three days before the fixed
    // clock) and is open with a total of 1250.5. S-2 has no contract and was finished on 15
    // January 2024.
    const qint64 contract = Insert(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), QStringLiteral("P-100")}});
    Insert(QStringLiteral("nwm_claims"), {{QStringLiteral("claimno"), QStringLiteral("S-1")}, {QStringLiteral("contractid"), contract},
                                          {QStringLiteral("demagedate"), EncodeDate(2024, 3, 12)}, {QStringLiteral("totalvalue"), 1250.5}});
    Insert(QStringLiteral("nwm_claims"), {{QStringLiteral("claimno"), QStringLiteral("S-2")}, {QStringLiteral("demagedate"), EncodeDate(2023, 11, 2)},
                                          {QStringLiteral("finishdate"), EncodeDate(2024, 1, 15)}});
  }
  static QStringList Numbers(TQVGridView* AGrid) {
    // Sorted, so the checks do not depend on the grid's row order.
    QStringList numbers = Column(AGrid, QStringLiteral("claimno"));
    numbers.sort();
    return numbers;
  }
  TfrmPluginNWMContractDetailOverviewWidget* OpenClaims(const QString& ALanguage) {
    // The menu and entry captions follow the language: "de" takes the German ones, any other code
    // the English ones. The result is nullptr when Choose failed.
    Open(ALanguage);
    Fill();
    ShowWindow();
    return Choose<TfrmPluginNWMContractDetailOverviewWidget>(ALanguage == u"de" ? QStringLiteral("Vertrieb") : QStringLiteral("Sales"),
                                                              ALanguage == u"de" ? QStringLiteral("Schadenfälle") : QStringLiteral("Claims"),
                                                              QStringLiteral("frmPluginNWMContractDetailOverview"));
  }
};

TEST_F(ClaimsUiTest, InGermanAClosedClaimFilteredAndANewClaimAdded) {
  auto* form = OpenClaims(QStringLiteral("de"));
  ASSERT_NE(form, nullptr);
  TQVGridView* grid = form->Grid();
  EXPECT_EQ(Numbers(grid), (QStringList{"S-1", "S-2"}));
  EXPECT_EQ(Headers(grid).mid(0, 4), (QStringList{"Schadennummer", "Titel", "Kunde", "Police"}));
  // Five user buttons, read by index 0 to 4. Index 2, the policy button, must also be visible.
  const QStringList buttons{grid->UserButton(0)->text(), grid->UserButton(1)->text(), grid->UserButton(2)->text(),
                            grid->UserButton(3)->text(), grid->UserButton(4)->text()};
  EXPECT_EQ(buttons, (QStringList{"Neu", "Bearbeiten", "Police öffnen", "Versand Schadenliste", "Versand Schadenfall"}));
  EXPECT_TRUE(grid->UserButton(2)->isVisible());

  // "Nur erledigte Fälle", then "Filtern".
  auto* closed = form->FilterBarWidget()->findChild<QRadioButton*>(QStringLiteral("rbClosed"));
  ASSERT_NE(closed, nullptr);
  EXPECT_EQ(closed->text(), QStringLiteral("Nur erledigte Fälle"));
  // Ticking the radio button alone does not filter; the list changes only once "Filtern" is
  // pressed.
  closed->setChecked(true);
  BarButton(form->FilterBarWidget(), QStringLiteral("Filtern"))->click();
  QApplication::processEvents();
  // S-2 is the only claim with a finish date.
  EXPECT_EQ(Numbers(grid), (QStringList{"S-2"}));
  grid->setCurrentIndex(grid->model()->index(0, 0));
  QApplication::processEvents();
  EXPECT_FALSE(grid->UserButton(2)->isEnabled()) << "no contract";
  // The period filter's first field is the damage date.
  auto* period = form->FilterBarWidget()->findChild<QListWidget*>(QStringLiteral("cbFilterFields"));
  ASSERT_NE(period, nullptr);
  EXPECT_EQ(period->item(0)->text(), QStringLiteral("Schadendatum"));
  Save(form, QStringLiteral("ClaimsOverview_de"));

  // "Neu" opens the claim editor; the claim saved there is in the database and, once the status is cleared,
  // in the list.
  grid->UserButton(0)->click();
  QApplication::processEvents();
  TQVRecordEditorWindow* editor = nullptr;
  // If more than one editor window is visible, the last one found among the top-level widgets is
  // taken.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* found = dynamic_cast<TQVRecordEditorWindow*>(window); found && found->isVisible()) editor = found;
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor->FieldEdit(QStringLiteral("claimno")), nullptr);
  // The value is set, then ValueChanged is emitted by hand, since nothing is typed into the field.
  // The editor is then accepted as its OK button would.
  editor->FieldEdit(QStringLiteral("claimno"))->SetValue(QStringLiteral("S-3"));
  Q_EMIT editor->FieldEdit(QStringLiteral("claimno"))->ValueChanged(QStringLiteral("S-3"));
  editor->accept();
  QApplication::processEvents();
  // Counted straight from the database: the select for claim number S-3 is expected to return one
  // row.
  TClientSQL sql(FSession->Database(), QStringLiteral("nwm_claims"), csaSelect);
  sql.AddField(QStringLiteral("claimno"));
  sql.Filters().AddFilter(QStringLiteral("claimno"), QStringLiteral("S-3"));
  EXPECT_EQ(sql.Execute(), 1);
  // The closed-only filter applies until it is cleared. Afterwards all three claims are listed, in
  // the sorted order Numbers gives.
  BarButton(form->FilterBarWidget(), QStringLiteral("Filter löschen"))->click();
  QApplication::processEvents();
  EXPECT_EQ(Numbers(grid), (QStringList{"S-1", "S-2", "S-3"}));
}

TEST_F(ClaimsUiTest, InEnglish) {
  auto* form = OpenClaims(QStringLiteral("en"));
  ASSERT_NE(form, nullptr);
  TQVGridView* grid = form->Grid();
  EXPECT_EQ(grid->UserButton(2)->text(), QStringLiteral("Open policy"));
  auto* open = form->FilterBarWidget()->findChild<QRadioButton*>(QStringLiteral("rbOpenSince"));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->text(), QStringLiteral("Claims open since:"));
  open->setChecked(true);
  // With the clock at 15 March 2024, S-1's damage date of 12 March lies three days back, matching
  // the value 3 set here. S-2 is finished, so after "Filter" only S-1 is expected.
  form->FilterBarWidget()->findChild<QSpinBox*>(QStringLiteral("edtOpenSinceDays"))->setValue(3);
  BarButton(form->FilterBarWidget(), QStringLiteral("Filter"))->click();
  QApplication::processEvents();
  ASSERT_EQ(Numbers(grid), (QStringList{"S-1"}));
  grid->setCurrentIndex(grid->model()->index(0, 0));
  QApplication::processEvents();
  // S-1 has contract P-100, so "Open policy" is enabled.
  EXPECT_TRUE(grid->UserButton(2)->isEnabled());
  const int total = grid->RecordSet()->IndexOfField(QStringLiteral("totalvalue"));
  // English grouping and decimals: 1250.5 shows as "1,250.50".
  EXPECT_EQ(grid->model()->index(0, total).data().toString(), QStringLiteral("1,250.50"));
  Save(form, QStringLiteral("ClaimsOverview_en"));
  // "Send claim list": the claims reports and the delivery to the customers.
  grid->UserButton(3)->click();
  // Button 3 is expected to open the form's report menu, whose last entry delivers to the
  // customers.
  QApplication::processEvents();
  ASSERT_NE(form->ReportMenu(), nullptr);
  const QList<QAction*> entries = form->ReportMenu()->actions();
  ASSERT_FALSE(entries.isEmpty());
  EXPECT_EQ(entries.last()->text(), QStringLiteral("Deliver to customers..."));
  // The menu is closed so it does not stay open over the rest of the test.
  form->ReportMenu()->close();
}

// Premium invoices: one ready for approval, one without contract.
class PremiumInvoicesUiTest : public ListFormsUiTest {
protected:
  TfrmPluginPremiumInvoicesWidget* OpenInvoices(const QString& ALanguage) {
    // Seeds a customer, contract P-100 of that customer, invoice R-1 assigned to it for March 2024
    // over 1250.5, and R-2 of 1 February 2024 over 80 with no contract. Returns nullptr when the
    // session did not start or the form did not open.
    Open(ALanguage);
    if (::testing::Test::HasFatalFailure()) return nullptr;
    const qint64 customer = Insert(QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Muster")}});
    const qint64 contract = Insert(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), QStringLiteral("P-100")}, {QStringLiteral("customerid"), customer}});
    Assigned = Insert(QStringLiteral("nwm_contractinvoices"),
                      {{QStringLiteral("invoiceno"), QStringLiteral("R-1")}, {QStringLiteral("contractid"), contract},
                       {QStringLiteral("invoicedate"), EncodeDate(2024, 3, 1)}, {QStringLiteral("periodfrom"), EncodeDate(2024, 3, 1)},
                       {QStringLiteral("periodto"), EncodeDate(2024, 3, 31)}, {QStringLiteral("contractamount"), 1250.5}});
    Insert(QStringLiteral("nwm_contractinvoices"), {{QStringLiteral("invoiceno"), QStringLiteral("R-2")}, {QStringLiteral("invoicedate"), EncodeDate(2024, 2, 1)},
                                                    {QStringLiteral("contractamount"), 80.0}});
    ShowWindow();
    return Choose<TfrmPluginPremiumInvoicesWidget>(ALanguage == u"de" ? QStringLiteral("Vertrieb") : QStringLiteral("Sales"),
                                                   ALanguage == u"de" ? QStringLiteral("Prämienrechnungen") : QStringLiteral("Premium invoices"),
                                                   QStringLiteral("frmPluginPremiumInvoices"));
  }
  // In grid order, unsorted, unlike the claims' Numbers.
  static QStringList Numbers(TQVGridView* AGrid) { return Column(AGrid, QStringLiteral("invoiceno")); }
  TDateTime StoredApproval() {
    // Reads R-1 with a record set of its own, filtered by id, so the value is what was stored
    // rather than what the form holds. VarToDateTimeDef converts the approval date, falling back
    // to its default where no date can be read.
    TQVRecordSet row(FSession->Database(), QStringLiteral("nwm_contractinvoices"));
    row.Filters().AddFilter(QStringLiteral("id"), Assigned);
    row.Open();
    return VarToDateTimeDef(row.Value(0, QStringLiteral("ackdate")));
  }
  // R-1's id; -1 until OpenInvoices has run.
  qint64 Assigned = -1;
};

TEST_F(PremiumInvoicesUiTest, InGermanReadyForApprovalFilteredAndApproved) {
  auto* form = OpenInvoices(QStringLiteral("de"));
  ASSERT_NE(form, nullptr);
  TQVGridView* grid = form->Grid();
  EXPECT_EQ(Numbers(grid), (QStringList{"R-1", "R-2"}));
  EXPECT_EQ(Headers(grid).mid(0, 4), (QStringList{"Rechnungs-Nr.", "Rechnungsdatum", "Police", "Policen-Nr. (Rechnung)"}));
  QStringList buttons;
  // All user buttons in order, as many as UserButtonCount reports; seven are expected.
  for (int i = 0; i < grid->UserButtonCount(); ++i) buttons << grid->UserButton(i)->text();
  EXPECT_EQ(buttons, (QStringList{"Freigeben", "Versenden", "Liste", "Police öffnen", "Automatisch Zuordnung ausführen", "Neu", "Bearbeiten"}));
  QStringList pages;
  // Only visible detail pages are listed.
  for (int i = 0; i < form->DetailPages()->count(); ++i)
    if (form->DetailPages()->isTabVisible(i)) pages << form->DetailPages()->tabText(i);
  EXPECT_EQ(pages, (QStringList{"Dokumente", "Details"}));

  // "Freigabestatus" switched on at "Bereit für Freigabe" lists the assigned invoice; "Freigeben" approves it.
  auto* approval = form->FilterBarWidget()->findChild<QGroupBox*>(QStringLiteral("edtFilterACK"));
  ASSERT_NE(approval, nullptr);
  EXPECT_EQ(approval->title(), QStringLiteral("Freigabestatus"));
  EXPECT_EQ(approval->findChild<QRadioButton*>(QStringLiteral("rbIsNotACK"))->text(), QStringLiteral("Bereit für Freigabe"));
  // Ticking the group box refilters at once, with no "Filtern" press, unlike the claims filter.
  approval->setChecked(true);
  QApplication::processEvents();
  // R-2 has no contract, so only R-1 is ready for approval.
  ASSERT_EQ(Numbers(grid), (QStringList{"R-1"}));
  grid->setCurrentIndex(grid->model()->index(0, 0));
  QApplication::processEvents();
  EXPECT_TRUE(grid->UserButton(3)->isEnabled());
  const int amount = grid->RecordSet()->IndexOfField(QStringLiteral("contractamount"));
  // German grouping and decimal comma: 1250.5 shows as "1.250,50".
  EXPECT_EQ(grid->model()->index(0, amount).data().toString(), QStringLiteral("1.250,50"));
  // The second detail page holds the record's field edits.
  form->DetailPages()->setCurrentIndex(1);
  ASSERT_NE(form->Details()->FieldEdit(QStringLiteral("invoiceno")), nullptr);
  Save(form, QStringLiteral("PremiumInvoices_de"));
  grid->UserButton(0)->click();
  QApplication::processEvents();
  // The stored approval is the fixed clock's time, 15 March 2024 10:30, so the stamp is taken from
  // HostClock.
  EXPECT_EQ(StoredApproval(), EncodeDateTime(2024, 3, 15, 10, 30, 0, 0));
  const int approved = grid->RecordSet()->IndexOfField(QStringLiteral("ackdate"));
  // Only the date is compared, since the display may carry the time as well.
  EXPECT_TRUE(grid->model()->index(0, approved).data().toString().startsWith(QStringLiteral("15.03.2024")));
  // Listed again: no longer ready for approval.
  BarButton(form->FilterBarWidget(), QStringLiteral("Filtern"))->click();
  // With R-1 approved, the ready-for-approval filter lists nothing, and "Freigeben" is disabled
  // with no row.
  QApplication::processEvents();
  EXPECT_TRUE(Numbers(grid).isEmpty());
  EXPECT_FALSE(grid->UserButton(0)->isEnabled());
}

TEST_F(PremiumInvoicesUiTest, InEnglishAnUnassignedInvoiceIsNotApproved) {
  auto* form = OpenInvoices(QStringLiteral("en"));
  ASSERT_NE(form, nullptr);
  TQVGridView* grid = form->Grid();
  auto* unassigned = form->FilterBarWidget()->findChild<QCheckBox*>(QStringLiteral("cbMissingContractAssignment"));
  ASSERT_NE(unassigned, nullptr);
  EXPECT_EQ(unassigned->text(), QStringLiteral("Unassigned"));
  // Ticking "Unassigned" refilters at once and leaves only R-2.
  unassigned->setChecked(true);
  QApplication::processEvents();
  ASSERT_EQ(Numbers(grid), (QStringList{"R-2"}));
  grid->setCurrentIndex(grid->model()->index(0, 0));
  QApplication::processEvents();
  EXPECT_EQ(grid->UserButton(3)->text(), QStringLiteral("Open policy"));
  EXPECT_FALSE(grid->UserButton(3)->isEnabled()) << "no contract";
  const int amount = grid->RecordSet()->IndexOfField(QStringLiteral("contractamount"));
  // In English, 80 shows as "80.00".
  EXPECT_EQ(grid->model()->index(0, amount).data().toString(), QStringLiteral("80.00"));
  Save(form, QStringLiteral("PremiumInvoices_en"));
  // Approving R-2 is expected to be refused with this message and nothing else.
  FMessages->Expect(QStringLiteral("is not assigned to a contract yet"));
  grid->UserButton(0)->click();
  QApplication::processEvents();
  EXPECT_TRUE(FMessages->Unanswered().isEmpty());
  // "Send": the single-invoice reports and the delivery to the customers.
  grid->UserButton(1)->click();
  // Button 1, "Send", opens the report menu just as the claims overview does.
  QApplication::processEvents();
  ASSERT_NE(form->ReportMenu(), nullptr);
  const QList<QAction*> entries = form->ReportMenu()->actions();
  ASSERT_FALSE(entries.isEmpty());
  EXPECT_EQ(entries.last()->text(), QStringLiteral("Deliver to customers..."));
  form->ReportMenu()->close();
}

// The due list: a contract with its task due in three days and one ending in two weeks.
class DueListUiTest : public ListFormsUiTest {
protected:
  TfrmPluginContractDueListWidget* OpenDueList(const QString& ALanguage) {
    // P-1 has a task due on 18 March 2024, three days after the fixed clock. P-2, which has a
    // customer, ends on 31 March 2024, sixteen days after. Ending keeps P-2's id.
    Open(ALanguage);
    if (::testing::Test::HasFatalFailure()) return nullptr;
    const qint64 customer = Insert(QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Muster")}});
    Insert(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), QStringLiteral("P-1")}, {QStringLiteral("duedate"), EncodeDate(2024, 3, 18)}});
    Ending = Insert(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), QStringLiteral("P-2")}, {QStringLiteral("customerid"), customer},
                                                     {QStringLiteral("startdate"), EncodeDate(2020, 4, 1)}, {QStringLiteral("stopdate"), EncodeDate(2024, 3, 31)}});
    ShowWindow();
    // The entry is found by part of its text in any menu. "xpiration" leaves out the first letter,
    // so the match holds whether the caption starts in upper or lower case. The first match is
    // triggered and checked as in Choose.
    for (QAction* section : FWindow->menuBar()->actions())
      if (section->menu())
        for (QAction* action : section->menu()->actions())
          if (action->text().contains(ALanguage == u"de" ? QStringLiteral("Ablaufliste") : QStringLiteral("xpiration"))) {
            action->trigger();
            QApplication::processEvents();
            QWidget* form = FWindow->findChild<QTabWidget*>()->currentWidget();
            EXPECT_EQ(form ? form->objectName() : QString(), QStringLiteral("frmPluginContractDueList"));
            return form && form->objectName() == u"frmPluginContractDueList" ? static_cast<TfrmPluginContractDueListWidget*>(form) : nullptr;
          }
    // No entry matched, so the failure lists the menu outline.
    ADD_FAILURE() << FWindow->MenuOutline().join(u'\n').toStdString();
    return nullptr;
  }
  // P-2's id; -1 until OpenDueList has run.
  qint64 Ending = -1;
};

TEST_F(DueListUiTest, InGermanTheEndingContractExtended) {
  auto* form = OpenDueList(QStringLiteral("de"));
  ASSERT_NE(form, nullptr);
  TQVGridView* grid = form->Grid();
  EXPECT_EQ(Column(grid, QStringLiteral("pnumber")), (QStringList{"P-1", "P-2"}));
  // The list box's title carries the record count, two here.
  EXPECT_EQ(form->ListGroup()->title(), QStringLiteral("Ablaufliste — 2 Datensätze"));
  QStringList buttons;
  for (int i = 0; i < grid->UserButtonCount(); ++i) buttons << grid->UserButton(i)->text();
  EXPECT_EQ(buttons, (QStringList{"Abschliessen", "Liste drucken", "Kunde öffnen", "Versenden"}));
  // "Aufgabe fällig am" off: the ending contract alone.
  auto* due = form->FilterBarWidget()->findChild<QCheckBox*>(QStringLiteral("cbDueDate"));
  ASSERT_NE(due, nullptr);
  // Unticking refilters at once and leaves only the contract that ends.
  due->setChecked(false);
  QApplication::processEvents();
  ASSERT_EQ(Column(grid, QStringLiteral("pnumber")), (QStringList{"P-2"}));
  grid->setCurrentIndex(grid->model()->index(0, 0));
  QApplication::processEvents();
  EXPECT_TRUE(grid->UserButton(2)->isEnabled()) << "a customer";
  Save(form, QStringLiteral("ContractDueList_de"));
  // "Abschliessen": the quit dialog extends the contract by a year.
  QTimer::singleShot(0, [] {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* extend = window->findChild<QToolButton*>(QStringLiteral("btnExtend")); extend && extend->isVisible()) extend->click();
  });
  grid->UserButton(0)->click();
  QApplication::processEvents();
  TQVRecordSet contract(FSession->Database(), QStringLiteral("nwm_products"));
  contract.Filters().AddFilter(QStringLiteral("id"), Ending);
  contract.Open();
  // Extended by one year: 31 March 2024 becomes 31 March 2025. With P-1 still filtered out by the
  // unticked due date, the list is then empty.
  EXPECT_EQ(contract.AsDateTime(QStringLiteral("stopdate")), EncodeDate(2025, 3, 31));
  EXPECT_TRUE(Column(grid, QStringLiteral("pnumber")).isEmpty()) << "no longer ending";
}

TEST_F(DueListUiTest, InEnglishNothingTickedLeavesTheListClosed) {
  auto* form = OpenDueList(QStringLiteral("en"));
  ASSERT_NE(form, nullptr);
  TQVGridView* grid = form->Grid();
  EXPECT_EQ(grid->UserButton(2)->text(), QStringLiteral("Open customer"));
  auto* main = form->FilterBarWidget()->findChild<QCheckBox*>(QStringLiteral("cbMainSettlement"));
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->text(), QStringLiteral("Main settlement"));
  Save(form, QStringLiteral("ContractDueList_en"));
  // Both period boxes are unticked; each untick refilters at once.
  for (const char* name : {"cbDueDate", "cbEndDate"}) form->FilterBarWidget()->findChild<QCheckBox*>(QLatin1String(name))->setChecked(false);
  QApplication::processEvents();
  EXPECT_EQ(grid->model()->rowCount(), 0);
  // With nothing ticked, no rows are read and the title carries no record count.
  EXPECT_EQ(form->ListGroup()->title(), QStringLiteral("Expiry list"));
  // "Send" is disabled with no row.
  EXPECT_FALSE(grid->UserButton(3)->isEnabled());
}

}  // namespace

// The settlement configuration: a product line's typed products, one added through the navigator, the
// settings chosen and stored when the tab closes (an emptied choice writes -1).
class ConfigUiTest : public SettingsUiTest {
protected:
  QString Setting(const QString& AName) {
    // Reads one value of section "NWM" from the global settings table as text. A name with no row
    // yields an empty QString, which differs from the "-1" an emptied choice writes.
    TClientSQL sql(FSession->Database(), QStringLiteral("nwm_globalsettings"), csaSelect);
    sql.AddField(QStringLiteral("value"));
    sql.Filters().AddFilter(QStringLiteral("section"), QStringLiteral("NWM"));
    sql.Filters().AddFilter(QStringLiteral("name"), AName);
    sql.Execute();
    return sql.Rows().isEmpty() ? QString() : sql.Rows().first().first().toString();
  }
  static void ChooseText(QComboBox* ACombo, const QString& AText) {
    // findText uses Qt's default exact, case-sensitive match. A missing text fails before
    // setCurrentIndex, which emits currentIndexChanged but not activated.
    const int index = ACombo->findText(AText);
    ASSERT_GE(index, 0) << AText.toStdString();
    ACombo->setCurrentIndex(index);
  }
  static QStringList Cells(TQVGridView* AGrid, const QString& AField) {
    // Like Column, but sorted, so the checks hold whatever order the grid shows.
    QStringList cells;
    const int column = AGrid->RecordSet()->IndexOfField(AField);
    for (int row = 0; row < AGrid->model()->rowCount(); ++row) cells << AGrid->model()->index(row, column).data().toString();
    cells.sort();
    return cells;
  }
  void Fill() {
    // Two product lines, "Leben" and "Kfz", with the same field schema. Three typed products:
    // "Risiko" for Leben, "Haftpflicht" for Kfz, and "Alle Sparten" with prtypeid 0 rather than a
    // line's id. Also two assignments, one account type with accountfunction 1, and the claim
    // states "offen" and "geschlossen".
    const QString fields = QStringLiteral("insurance_productfields");
    Life = Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), QStringLiteral("Leben")}, {QStringLiteral("dbschema"), fields}});
    Car = Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), QStringLiteral("Kfz")}, {QStringLiteral("dbschema"), fields}});
    Insert(QStringLiteral("nwm_contracttypedproducttypes"), {{QStringLiteral("descr"), QStringLiteral("Risiko")}, {QStringLiteral("prtypeid"), Life}});
    Insert(QStringLiteral("nwm_contracttypedproducttypes"), {{QStringLiteral("descr"), QStringLiteral("Alle Sparten")}, {QStringLiteral("prtypeid"), 0}});
    Insert(QStringLiteral("nwm_contracttypedproducttypes"), {{QStringLiteral("descr"), QStringLiteral("Haftpflicht")}, {QStringLiteral("prtypeid"), Car}});
    Partners = Insert(QStringLiteral("adr_assignments"), {{QStringLiteral("descr"), QStringLiteral("Vertriebspartner")}});
    Dealers = Insert(QStringLiteral("adr_assignments"), {{QStringLiteral("descr"), QStringLiteral("Händler")}});
    Insert(QStringLiteral("nwm_accounttypes"), {{QStringLiteral("descr"), QStringLiteral("Storno")}, {QStringLiteral("accountfunction"), 1}});
    for (const char* state : {"offen", "geschlossen"}) Insert(QStringLiteral("nwm_claimstates"), {{QStringLiteral("descr"), QLatin1String(state)}});
  }
  // A row with this description, added through the grid's navigator as a user adds it.
  static void AddRow(TQVGridView* AGrid, const QString& ADescr) {
    ASSERT_NE(AGrid, nullptr);
    // The grid gets focus before Append, as a click into it would give. The description is written
    // through SetCell and posted, and processEvents lets the form react to the posted row.
    AGrid->setFocus();
    AGrid->NavigatorButton(TQVGridView::nbAppend)->click();
    SetCell(AGrid, QStringLiteral("descr"), ADescr);
    AGrid->NavigatorButton(TQVGridView::nbPost)->click();
    QApplication::processEvents();
  }
  TfrmPluginPersonsConfigWidget* OpenForm(const QString& AMenu, const QString& AEntry) {
    // Each call builds a new main window, destroying any earlier one, before the form is chosen
    // from its menu.
    ShowWindow();
    return Choose<TfrmPluginPersonsConfigWidget>(AMenu, AEntry, QStringLiteral("frmPluginPersonsConfig"));
  }
  // "Neu" then "Speichern" on the contract states without a name: refused naming the field, nothing stored,
  // the row still being edited.
  void CheckUnnamedStateRefused(const QString& ALanguage, const QString& AMenu, const QString& AEntry, const QString& AMessage) {
    // Runs in either language, taking that language's menu captions and the message text the
    // refusal must contain.
    Open(ALanguage);
    Fill();
    auto* form = OpenForm(AMenu, AEntry);
    ASSERT_NE(form, nullptr);
    // ShowPage switches to the states page; processEvents lets its grid be built before it is
    // looked up by name.
    form->ShowPage(TfrmPluginPersonsConfig::cpStates);
    QApplication::processEvents();
    TQVGridView* states = form->Grid(QStringLiteral("gvContractStates"));
    ASSERT_NE(states, nullptr);
    // The ids before the attempt, to show afterwards that the refused post stored nothing.
    const QStringList before = Rows(QStringLiteral("nwm_contractstates"), {QStringLiteral("id")});
    states->setFocus();
    states->NavigatorButton(TQVGridView::nbAppend)->click();
    // Queued between Append and Post, since only posting the nameless row shows it.
    FMessages->Expect(AMessage);
    states->NavigatorButton(TQVGridView::nbPost)->click();
    QApplication::processEvents();
    EXPECT_TRUE(FMessages->Unanswered().isEmpty());
    // The refused row stays in insert mode, so naming it and posting again works on the same row.
    EXPECT_EQ(states->RecordSet()->State(), rsInsert);
    EXPECT_EQ(Rows(QStringLiteral("nwm_contractstates"), {QStringLiteral("id")}), before);
    Save(form, QStringLiteral("PersonsConfigStateRefused_") + ALanguage);
    SetCell(states, QStringLiteral("descr"), QStringLiteral("Ruhend"));
    states->NavigatorButton(TQVGridView::nbPost)->click();
    QApplication::processEvents();
    EXPECT_TRUE(Rows(QStringLiteral("nwm_contractstates"), {QStringLiteral("descr")}).contains(QStringLiteral("Ruhend")));
  }
  qint64 Life = -1, Car = -1, Partners = -1, Dealers = -1;
};

TEST_F(ConfigUiTest, InGermanTypedProductsAndSettingsStoredOnClose) {
  Open(QStringLiteral("de"));
  Fill();
  auto* form = OpenForm(QStringLiteral("Konfiguration"), QStringLiteral("Produkte"));
  ASSERT_NE(form, nullptr);
  QStringList tabs;
  for (int i = 0; i < form->Pages()->count(); ++i) tabs << form->Pages()->tabText(i);
  // Sixteen tabs in this order. The second, "Status", is the contract states page that the
  // typed-text test opens by index 1.
  EXPECT_EQ(tabs, (QStringList{"Produktsparten", "Status", "Buchungsarten", "Zuordnungen", "Kontoauszüge", "Produktgruppen", "Kontoarten",
                               "Prämienmodelle", "Formeln", "Berechnungsparameter", "Abrechnung", "Begründung", "Abrechnungsarten",
                               "Schadenfälle", "Auszahlungsarten", "Prämienkomponenten"}));
  TQVGridView* products = form->Grid(QStringLiteral("gvProducts"));
  TQVGridView* typed = form->Grid(QStringLiteral("gvTypedProducts"));
  ASSERT_TRUE(products && typed);
  EXPECT_EQ(Headers(typed).mid(0, 2), (QStringList{"Bezeichnung", "Gesellschafts-Code"}));
  // "Kfz" comes first by name; "Leben" shows its own and every line's typed products.
  ASSERT_EQ(Cells(products, QStringLiteral("descr")), (QStringList{"Kfz", "Leben"}));
  products->setCurrentIndex(products->model()->index(1, 0));
  QApplication::processEvents();
  // Leben shows its own typed product and "Alle Sparten", but not Kfz's "Haftpflicht".
  EXPECT_EQ(Cells(typed, QStringLiteral("descr")), (QStringList{"Alle Sparten", "Risiko"}));
  typed->setFocus();
  // The new typed product is appended while Leben is the current line.
  typed->NavigatorButton(TQVGridView::nbAppend)->click();
  SetCell(typed, QStringLiteral("descr"), QStringLiteral("Berufsunfähigkeit"));
  typed->NavigatorButton(TQVGridView::nbPost)->click();
  QApplication::processEvents();
  // Stored with Leben's id as prtypeid, e.g. "Berufsunfähigkeit 5" if Life is 5; the id comes from
  // the current line, not from the test.
  EXPECT_TRUE(Rows(QStringLiteral("nwm_contracttypedproducttypes"), {QStringLiteral("descr"), QStringLiteral("prtypeid")})
                  .contains(QStringLiteral("Berufsunfähigkeit %1").arg(Life)));
  // The current line's details panel lists the dbschema field among the fields it shows.
  EXPECT_TRUE(form->ProductDetails()->ShownFields().contains(QStringLiteral("dbschema")));
  // The product lines offer their details' fields as columns, each under its own caption.
  QStringList lineColumns = MenuColumns(products);
  // Only "Bezeichnung" is shown, while the header menu offers eleven columns taken from the line's
  // details.
  EXPECT_EQ(Headers(products), QStringList{"Bezeichnung"});
  EXPECT_EQ(lineColumns, (QStringList{"Bezeichnung", "Kunden-Zuordnung", "Berater-Zuordnung", "Händler", "Abrechnungsmodul", "Feldansicht",
                                      "Gesellschafts-Zuordnung", "Produktgruppe", "Kontobewertung", "Währung", "Status neuer Verträge"}));
  Save(form, QStringLiteral("PersonsConfig_de"));

  // Settings: the structure and dealer assignments, a booking text, the first claim state; then emptied again.
  form->ShowPage(TfrmPluginPersonsConfig::cpAssignments);
  QApplication::processEvents();
  // The two assignment combos are set by caption; nothing is stored until the tab closes.
  ChooseText(form->StructAssignment(), QStringLiteral("Vertriebspartner"));
  ChooseText(form->HandlerAssignment(), QStringLiteral("Händler"));
  Save(form, QStringLiteral("PersonsConfigAssignments_de"));
  form->ShowPage(TfrmPluginPersonsConfig::cpCalculation);
  form->DefaultBookingText()->setText(QStringLiteral("Provision"));
  // setText does not emit textEdited, which is what typing emits, so the signal is emitted by hand
  // as typing would.
  Q_EMIT form->DefaultBookingText()->textEdited(QStringLiteral("Provision"));
  form->ShowPage(TfrmPluginPersonsConfig::cpAccountTypes);
  QApplication::processEvents();
  // The account types page carries the storno account settings group, and it is shown.
  EXPECT_EQ(form->AccountSettingsGroup()->title(), QStringLiteral("Storno-Kontoeinstellungen"));
  EXPECT_TRUE(form->AccountSettingsShown());
  form->ShowPage(TfrmPluginPersonsConfig::cpClaims);
  QApplication::processEvents();
  Save(form, QStringLiteral("PersonsConfigClaims_de"));
  form->ShowPage(TfrmPluginPersonsConfig::cpFormulas);
  QApplication::processEvents();
  Save(form, QStringLiteral("PersonsConfigFormulas_de"));
  form->ShowPage(TfrmPluginPersonsConfig::cpPayModeModels);
  QApplication::processEvents();
  EXPECT_EQ(Headers(form->Grid(QStringLiteral("gvPayTypeConditions"))),
            (QStringList{"Produktsparte", "Buchungsart der Quelle", "Bedingung", "Buchungsart des Ziels"}));
  Save(form, QStringLiteral("PersonsConfigPremiumModels_de"));
  // Closing the tab stores the settings: VPAss and HandAss then hold the chosen assignments' ids,
  // and DefBKText holds the typed text, all read straight from the database.
  ASSERT_TRUE(FWindow->Forms().Close(FWindow->findChild<QTabWidget*>()->currentIndex()));
  QApplication::processEvents();
  EXPECT_EQ(Setting(QStringLiteral("VPAss")), QString::number(Partners));
  EXPECT_EQ(Setting(QStringLiteral("HandAss")), QString::number(Dealers));
  EXPECT_EQ(Setting(QStringLiteral("DefBKText")), QStringLiteral("Provision"));

  // Opening again, in a new window, reads the stored settings back into the combos.
  form = OpenForm(QStringLiteral("Konfiguration"), QStringLiteral("Produkte"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->StructAssignment()->currentText(), QStringLiteral("Vertriebspartner"));
  // Index 0 is the empty choice, and closing then writes "-1" for it while the untouched structure
  // assignment keeps its id. The values are read right after Close, without processing events.
  form->HandlerAssignment()->setCurrentIndex(0);
  ASSERT_TRUE(FWindow->Forms().Close(FWindow->findChild<QTabWidget*>()->currentIndex()));
  EXPECT_EQ(Setting(QStringLiteral("HandAss")), QStringLiteral("-1"));
  EXPECT_EQ(Setting(QStringLiteral("VPAss")), QString::number(Partners));
}

TEST_F(ConfigUiTest, InEnglishThePremiumComponentsOfATickedLine) {
  Open(QStringLiteral("en"));
  Fill();
  const qint64 ofLife = Insert(QStringLiteral("nwm_productpremiumcomp"), {{QStringLiteral("descr"), QStringLiteral("Life premium")}});
  Insert(QStringLiteral("nwm_productpremiumcomp"), {{QStringLiteral("descr"), QStringLiteral("Car premium")}});
  // Only "Life premium" is assigned to Leben; "Car premium" has no assignment.
  Insert(QStringLiteral("nwm_productpremiumcompassignments"), {{QStringLiteral("productpremiumcompid"), ofLife}, {QStringLiteral("prtypeid"), Life}});
  auto* form = OpenForm(QStringLiteral("Configuration"), QStringLiteral("Products"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Pages()->tabText(0), QStringLiteral("Product lines"));
  Save(form, QStringLiteral("PersonsConfig_en"));
  form->ShowPage(TfrmPluginPersonsConfig::cpPremiumComponents);
  QApplication::processEvents();
  TQVGridView* components = form->Grid(QStringLiteral("gvPremiumComponents"));
  ASSERT_NE(components, nullptr);
  EXPECT_EQ(Cells(components, QStringLiteral("descr")), (QStringList{"Car premium", "Life premium"}));
  // With the product-line filter on and no line ticked, no component is listed.
  form->PremiumFilter()->setChecked(true);
  QApplication::processEvents();
  EXPECT_EQ(components->model()->rowCount(), 0);  // no line ticked: none
  QListWidget* lines = form->PremiumProductTypes();
  // The line is found by its exact caption and ticked; ticking refilters at once.
  const QList<QListWidgetItem*> life = lines->findItems(QStringLiteral("Leben"), Qt::MatchExactly);
  ASSERT_EQ(life.size(), 1);
  life.first()->setCheckState(Qt::Checked);
  QApplication::processEvents();
  EXPECT_EQ(Cells(components, QStringLiteral("descr")), (QStringList{"Life premium"}));
  Save(form, QStringLiteral("PersonsConfigPremiumComponents_en"));
}

// A product line left in edit that another clerk changed meanwhile: closing the tab asks first, then says
// why the change was not stored, and the tab, the row and the user's text stay; No drops it and closes.
TEST_F(ConfigUiTest, InEnglishALineAnotherClerkChangedKeepsTheTabOpenWithTheChange) {
  Open(QStringLiteral("en"));
  Fill();
  auto* form = OpenForm(QStringLiteral("Configuration"), QStringLiteral("Products"));
  ASSERT_NE(form, nullptr);
  TQVGridView* products = form->Grid(QStringLiteral("gvProducts"));
  ASSERT_NE(products, nullptr);
  TQVCustomRecordSet* lines = products->RecordSet();
  // Leben's row is put into edit and its description changed in memory only; nothing is posted
  // yet.
  ASSERT_TRUE(lines->Locate(QStringLiteral("id"), Life));
  lines->Edit();
  lines->SetValue(QStringLiteral("descr"), QStringLiteral("Life insurance"));
  {
    // A second connection to the same database, opened with the listed catalogue files, changes
    // Leben's description while the form still edits it. The block closes that connection before
    // the tab is closed, and Execute reports the one updated row.
    auto other = FTestDb->OpenAnother({QStringLiteral(":/nwm/catalogue/addresses.json"), QStringLiteral("plugins/src/persons/data/catalogue.json"),
                                      QStringLiteral("plugins/src/persons/data/calculation.json")});
    TClientSQL theirs(*other, QStringLiteral("nwm_producttypes"), csaUpdate);
    theirs.AddField(QStringLiteral("descr"), QStringLiteral("Leben und Rente"));
    theirs.Filters().AddFilter(QStringLiteral("id"), Life);
    ASSERT_EQ(theirs.Execute(), 1);
  }
  auto* tabs = FWindow->findChild<QTabWidget*>();
  // Two messages are queued: the save question, answered Yes, then the report that the row changed
  // meanwhile.
  FMessages->Expect(QStringLiteral("You like to save your changes before close?"), mrYes);
  FMessages->Expect(QStringLiteral("The row was changed by another user meanwhile"));
  // Storing the edit meets the other connection's update, so Close returns false and the tab stays
  // open.
  EXPECT_FALSE(FWindow->Forms().Close(tabs->indexOf(form)));
  QApplication::processEvents();
  // Exactly the two queued messages were shown.
  EXPECT_EQ(FMessages->Shown().size(), 2);
  EXPECT_EQ(tabs->indexOf(form), tabs->currentIndex());
  // The record set stays in edit with the user's text, so nothing typed is lost.
  EXPECT_EQ(lines->State(), rsEdit);
  EXPECT_EQ(lines->Value(QStringLiteral("descr")).toString(), "Life insurance");
  // Answering No drops the change. The tab closes, and the database keeps the other connection's
  // text.
  FMessages->Expect(QStringLiteral("before close"), mrNo);
  EXPECT_TRUE(FWindow->Forms().Close(tabs->indexOf(form)));
  EXPECT_TRUE(Rows(QStringLiteral("nwm_producttypes"), {QStringLiteral("descr")}).contains(QStringLiteral("Leben und Rente")));
}

TEST_F(ConfigUiTest, AContractStateWithoutANameIsRefusedInGerman) {
  CheckUnnamedStateRefused(QStringLiteral("de"), QStringLiteral("Konfiguration"), QStringLiteral("Produkte"),
                           QStringLiteral("'Bezeichnung' muss ausgefüllt werden"));
}

TEST_F(ConfigUiTest, AContractStateWithoutANameIsRefusedInEnglish) {
  CheckUnnamedStateRefused(QStringLiteral("en"), QStringLiteral("Configuration"), QStringLiteral("Products"),
                           QStringLiteral("'Description' must be filled in"));
}
// Text typed into a cell of "Status" after "Bearbeiten" and not confirmed with Enter is a pending change:
// a switch of language asks first (Cancel keeps the language and the text), closing the tab asks whether
// to save, and Yes stores the typed text.
class TypedTextUiTest : public ConfigUiTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TypedTextUiTest, TextTypedIntoACellIsAskedAboutBeforeTheLanguageSwitchesOrTheTabCloses) {
  const QString language = QLatin1String(GetParam());
  const bool german = language == u"de";
  Open(language);
  Fill();
  Insert(QStringLiteral("nwm_contractstates"), {{QStringLiteral("descr"), QStringLiteral("aktiv")}});
  auto* form = OpenForm(german ? QStringLiteral("Konfiguration") : QStringLiteral("Configuration"), german ? QStringLiteral("Produkte") : QStringLiteral("Products"));
  ASSERT_NE(form, nullptr);
  // Tab 1 is "Status", the contract states page.
  form->Pages()->setCurrentIndex(1);
  QApplication::processEvents();
  TQVGridView* states = form->Grid(QStringLiteral("gvContractStates"));
  ASSERT_NE(states, nullptr);
  ASSERT_TRUE(states->isVisible());
  // One state, "aktiv", seeded before the form opened.
  ASSERT_EQ(states->model()->rowCount(), 1);
  states->setFocus();
  // The current cell is that row's description, so the cell editor opens on it.
  states->setCurrentIndex(states->model()->index(0, states->RecordSet()->IndexOfField(QStringLiteral("descr"))));
  QAbstractButton* edit = states->NavigatorButton(TQVGridView::nbEdit);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), german ? QStringLiteral("Bearbeiten") : QStringLiteral("Edit"));
  edit->click();
  QApplication::processEvents();
  // The open cell editor is a QLineEdit; what is typed into it is not yet in the record.
  auto* editor = qobject_cast<QLineEdit*>(states->OpenCellEditor());
  ASSERT_NE(editor, nullptr);
  // selectAll makes the typed "ruhend" replace "aktiv" rather than be appended to it.
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("ruhend"));
  // Text typed but not confirmed with Enter counts as a pending change.
  EXPECT_TRUE(form->HasPendingChanges());
  Save(form, QStringLiteral("PersonsConfigTypedText_") + language);

  FMessages->Expect(german ? QStringLiteral("noch nicht mit Enter übernommen") : QStringLiteral("not yet confirmed with Enter"), mrCancel);
  // The action for the other language ("actLanguage_en" from German, "actLanguage_de" from
  // English) asks first. Cancel keeps the active language, the same editor and its text.
  FWindow->menuBar()->findChild<QAction*>(german ? QStringLiteral("actLanguage_en") : QStringLiteral("actLanguage_de"))->trigger();
  QApplication::processEvents();
  EXPECT_EQ(TCVBLang::ActiveLanguage(), language);
  ASSERT_EQ(states->OpenCellEditor(), editor);
  EXPECT_EQ(editor->text(), QStringLiteral("ruhend"));

  FMessages->Expect(german ? QStringLiteral("vor dem Schliessen speichern") : QStringLiteral("save your changes before close"), mrYes);
  auto* tabs = FWindow->findChild<QTabWidget*>();
  // Closing asks whether to save, and Yes posts the typed text, which replaces the one row rather
  // than adding a second.
  EXPECT_TRUE(FWindow->Forms().Close(tabs->indexOf(form)));
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
  EXPECT_EQ(Rows(QStringLiteral("nwm_contractstates"), {QStringLiteral("descr")}), (QStringList{"ruhend"}));
}

// Runs the test once per language, the parameter being the language code.
INSTANTIATE_TEST_SUITE_P(Languages, TypedTextUiTest, ::testing::Values("de", "en"));

// A new contract state confirmed with Enter is shown unsaved ("Speichern" and "Verwerfen" on); "Verwerfen"
// drops it and stores nothing, and the tab then closes without a question.
class DiscardUiTest : public ConfigUiTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DiscardUiTest, DiscardDropsANewStateConfirmedWithEnter) {
  const QString language = QLatin1String(GetParam());
  const bool german = language == u"de";
  Open(language);
  Fill();
  Insert(QStringLiteral("nwm_contractstates"), {{QStringLiteral("descr"), QStringLiteral("aktiv")}});
  auto* form = OpenForm(german ? QStringLiteral("Konfiguration") : QStringLiteral("Configuration"), german ? QStringLiteral("Produkte") : QStringLiteral("Products"));
  ASSERT_NE(form, nullptr);
  form->ShowPage(TfrmPluginPersonsConfig::cpStates);
  QApplication::processEvents();
  TQVGridView* states = form->Grid(QStringLiteral("gvContractStates"));
  ASSERT_NE(states, nullptr);
  states->setFocus();
  states->NavigatorButton(TQVGridView::nbAppend)->click();
  QApplication::processEvents();
  // After Append, the cell editor opens on the new row.
  auto* editor = qobject_cast<QLineEdit*>(states->OpenCellEditor());
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("DiscardPG2"));
  // Return confirms the text into the row but does not post it, so the record set is still
  // inserting, with Post and Discard enabled.
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(states->RecordSet()->State(), rsInsert);
  QAbstractButton* discard = states->NavigatorButton(TQVGridView::nbCancel);
  EXPECT_EQ(discard->text(), german ? QStringLiteral("Verwerfen") : QStringLiteral("Discard"));
  EXPECT_TRUE(discard->isEnabled());
  EXPECT_TRUE(states->NavigatorButton(TQVGridView::nbPost)->isEnabled());
  Save(form, QStringLiteral("PersonsConfigDiscard_") + language);
  // A real mouse click on Discard rather than click(), as a user presses it.
  QTest::mouseClick(discard, Qt::LeftButton);
  QApplication::processEvents();
  // Back in browse mode with only the seeded "aktiv", in the grid and in the database.
  EXPECT_EQ(states->RecordSet()->State(), rsBrowse);
  EXPECT_EQ(states->model()->rowCount(), 1);
  EXPECT_EQ(Rows(QStringLiteral("nwm_contractstates"), {QStringLiteral("descr")}), QStringList{"aktiv"});
  // Nothing is pending, so the tab closes with no message shown.
  EXPECT_TRUE(FWindow->Forms().Close(FWindow->findChild<QTabWidget*>()->indexOf(form)));
  EXPECT_TRUE(FMessages->Shown().isEmpty()) << FMessages->Shown().join(u'\n').toStdString();
  EXPECT_EQ(Rows(QStringLiteral("nwm_contractstates"), {QStringLiteral("descr")}), QStringList{"aktiv"});
}

// Runs the discard test once per language.
INSTANTIATE_TEST_SUITE_P(Languages, DiscardUiTest, ::testing::Values("de", "en"));

// A premium model's payment type conditions and formulas show their columns, the formulas and conditions
// by name; the default states offer a state added on the page while the form is open.
TEST_F(ConfigUiTest, InEnglishPremiumModelRowsAndStatesAddedMeanwhile) {
  Open(QStringLiteral("en"));
  Fill();
  const qint64 model = Insert(QStringLiteral("nwm_contractpaymodemodels"), {{QStringLiteral("descr"), QStringLiteral("Annual")}});
  const qint64 payType = Insert(QStringLiteral("nwm_payrecordtype"), {{QStringLiteral("descr"), QStringLiteral("Commission")}});
  const qint64 formula = Insert(QStringLiteral("nwm_contractformulas"), {{QStringLiteral("descr"), QStringLiteral("Premium times rate")}});
  const qint64 condition = Insert(QStringLiteral("nwm_contractformulaconditions"), {{QStringLiteral("descr"), QStringLiteral("Only adults")}});
  // One payment type condition row and one formula row, both for Leben under the premium model.
  // The one booking type serves as both source and target.
  Insert(QStringLiteral("nwm_contractpaymodemodelpaytypeconditions"),
         {{QStringLiteral("contractpaymodemodelid"), model}, {QStringLiteral("producttypeid"), Life}, {QStringLiteral("sourcepayrecordtypeid"), payType},
          {QStringLiteral("contractformulaconditionid"), condition}, {QStringLiteral("destpayrecordtypeid"), payType}});
  Insert(QStringLiteral("nwm_contractpaymodemodelformulas"),
         {{QStringLiteral("contractpaymodemodelid"), model}, {QStringLiteral("producttypeid"), Life}, {QStringLiteral("amountcontractformulaid"), formula}});
  auto* form = OpenForm(QStringLiteral("Configuration"), QStringLiteral("Products"));
  ASSERT_NE(form, nullptr);

  form->ShowPage(TfrmPluginPersonsConfig::cpPayModeModels);
  QApplication::processEvents();
  TQVGridView* conditions = form->Grid(QStringLiteral("gvPayTypeConditions"));
  TQVGridView* formulas = form->Grid(QStringLiteral("gvPayModeFormulas"));
  ASSERT_TRUE(conditions && formulas);
  EXPECT_EQ(Headers(conditions), (QStringList{"Product line", "Source booking type", "Condition", "Target booking type"}));
  EXPECT_EQ(Headers(formulas), (QStringList{"Product line", "Source booking type", "Amount formula", "Dealed volume formula", "Units formula",
                                            "Score formula"}));
  // Foreign keys show the referenced descriptions: "Only adults", "Commission", "Premium times
  // rate".
  EXPECT_EQ(Cells(conditions, QStringLiteral("contractformulaconditionid")), QStringList{"Only adults"});
  EXPECT_EQ(Cells(conditions, QStringLiteral("destpayrecordtypeid")), QStringList{"Commission"});
  EXPECT_EQ(Cells(formulas, QStringLiteral("amountcontractformulaid")), QStringList{"Premium times rate"});
  // The formulas' inputs and the other unit formulas are the formula editor's: the grid offers none of them.
  EXPECT_EQ(MenuColumns(formulas), Headers(formulas));
  EXPECT_EQ(MenuColumns(conditions), Headers(conditions));
  Save(form, QStringLiteral("PersonsConfigPremiumModels_en"));

  form->ShowPage(TfrmPluginPersonsConfig::cpStates);
  QApplication::processEvents();
  AddRow(form->Grid(QStringLiteral("gvContractStates")), QStringLiteral("Cancelled by the insurer"));
  // The quit default combo offers the state added a moment ago, without the form being reopened.
  auto* quit = form->findChild<QComboBox*>(QStringLiteral("edtDefaultContractStateQuit"));
  ASSERT_NE(quit, nullptr);
  ChooseText(quit, QStringLiteral("Cancelled by the insurer"));
  form->ShowPage(TfrmPluginPersonsConfig::cpClaims);
  QApplication::processEvents();
  // Likewise, a claim state added on the claims page is offered by the initial claim state combo.
  AddRow(form->Grid(QStringLiteral("gvnwm_claimstates")), QStringLiteral("reopened"));
  ChooseText(form->findChild<QComboBox*>(QStringLiteral("edtInitialClaimStateID")), QStringLiteral("reopened"));
  Save(form, QStringLiteral("PersonsConfigStates_en"));
  ASSERT_TRUE(FWindow->Forms().Close(FWindow->findChild<QTabWidget*>()->currentIndex()));
  // The stored quit default is the id of the state whose description contains "insurer". Rows
  // yields "id descr", and the first space-separated field is the id.
  EXPECT_EQ(Setting(QStringLiteral("DefaultContractStateQuit")),
            Rows(QStringLiteral("nwm_contractstates"), {QStringLiteral("id"), QStringLiteral("descr")}).filter(QStringLiteral("insurer")).value(0).section(u' ', 0, 0));
}

// The address card's claims page: the address's claims, finished ones hidden by the view option; a clerk
// sees the page only with the claims overview's right.
class AddressCardUiTest : public SettingsUiTest {
protected:
  QWidget* ClaimsPage(TQVAddressCard* ACard) {
    // Finds the claims page among the card's pages by object name. It returns nullptr when the
    // card has none, which is what the rights checks test for.
    for (int i = 0; i < ACard->PageCount(); ++i)
      if (ACard->Page(i)->objectName() == u"frmPluginNWMClaimsAddressDetail") return ACard->Page(i);
    return nullptr;
  }
  void CheckClaimsPage(const QString& ALanguage, const QString& AHide, const QString& ACaption) {
    // Runs the whole claims-page story in one language: seeding, the view option, moving a claim
    // to another customer, and the rights. Each step builds on the state the one before left.
    Open(ALanguage);
    const qint64 customer = Insert(QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Muster")}});
    // S-1 open and S-2 finished, both for the customer.
    Insert(QStringLiteral("nwm_claims"), {{QStringLiteral("claimno"), QStringLiteral("S-1")}, {QStringLiteral("customerid"), customer}});
    Insert(QStringLiteral("nwm_claims"), {{QStringLiteral("claimno"), QStringLiteral("S-2")}, {QStringLiteral("customerid"), customer},
                                          {QStringLiteral("finishdate"), EncodeDate(2024, 1, 5)}});
    ShowWindow();
    // ShowAddress opens the address's card as a tab and returns it.
    TQVAddressCard* card = FWindow->ShowAddress(customer);
    ASSERT_NE(card, nullptr);
    QTabWidget* tabs = FWindow->findChild<QTabWidget*>();
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QStringLiteral("Muster"));  // the card's tab: the address's name
    auto* page = static_cast<TfrmPluginNWMClaimsAddressDetailWidget*>(ClaimsPage(card));
    ASSERT_NE(page, nullptr);
    // The page's caption is read from the card's own tab widget.
    EXPECT_EQ(card->findChild<QTabWidget*>()->tabText(card->findChild<QTabWidget*>()->indexOf(page)), ACaption);
    ASSERT_EQ(page->Grid()->model()->rowCount(), 2);
    // aboutToShow is emitted by hand, so the view menu fills its entries without popping up.
    Q_EMIT page->ViewMenu()->aboutToShow();
    QAction* hide = page->ViewMenu()->findChild<QAction*>(QStringLiteral("mnuHideQuitedClaims"));
    ASSERT_NE(hide, nullptr);
    EXPECT_EQ(hide->text(), AHide);
    // Hiding finished claims leaves S-1 only.
    hide->trigger();
    QApplication::processEvents();
    EXPECT_EQ(page->Grid()->model()->rowCount(), 1);
    Save(FWindow.get(), QStringLiteral("AddressCardClaims_") + ALanguage);

    // "Kunde umteilen": the related address, then "Kunde suchen..." opening the address search, in which
    // the new customer is found by name and chosen.
    const bool german = ALanguage == u"de";
    // The search dialog opened later comes from this service, installed on the running session.
    // The new addresses and the relation are added while the card is open.
    FSession->Main().SetRecordSearch(std::make_unique<TQtRecordSearchService>());
    const qint64 partner = Insert(QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Partner")}});
    const qint64 newCustomer = Insert(QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Neukunde")}, {QStringLiteral("firstname"), QStringLiteral("Nora")}});
    Insert(QStringLiteral("adr_relations"), {{QStringLiteral("addressid"), customer}, {QStringLiteral("relatedaddressid"), partner}});
    // Filled on aboutToShow: the related address, a separator (written as "-") and the search
    // entry.
    Q_EMIT page->CustomerMenu()->aboutToShow();
    QStringList items;
    for (QAction* action : page->CustomerMenu()->actions()) items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    const QString find = german ? QStringLiteral("Kunde suchen...") : QStringLiteral("Find customer...");
    EXPECT_EQ(items, (QStringList{QStringLiteral("Partner"), QStringLiteral("-"), find}));
    // Row 0 is S-1, the only claim still shown.
    page->Grid()->selectRow(0);
    QString title, text, mode;
    QStringList columns;
    // Queued before the menu entry fires. It finds the active modal search dialog and copies its
    // title, label text, mode and column captions into the locals. It then searches for "nora
    // neukunde" and accepts; with no modal dialog active it does nothing and the checks below
    // fail.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TQVRecordSearchDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      title = dialog->windowTitle();
      text = dialog->TextLabel()->text();
      mode = dialog->ModeBox()->currentText();
      for (int i = 0; i < dialog->Grid()->model()->columnCount(); ++i) columns << dialog->Grid()->model()->headerData(i, Qt::Horizontal).toString();
      dialog->TextEdit()->setText(QStringLiteral("nora neukunde"));
      dialog->RunSearch();
      Save(dialog, QStringLiteral("AddressSearch_") + ALanguage);
      dialog->accept();
    });
    // The confirmation names the customer as "name, first name" and is answered Yes.
    FMessages->Expect(german ? QStringLiteral("auf den Kunden 'Neukunde, Nora' umteilen") : QStringLiteral("change customer to 'Neukunde, Nora'"), mrYes);
    // The search entry is the last one in the menu.
    page->CustomerMenu()->actions().last()->trigger();
    EXPECT_EQ(title, german ? QStringLiteral("Kunde suchen") : QStringLiteral("Find customer"));
    EXPECT_EQ(text, german ? QStringLiteral("Markierte Schadenfälle auf anderen Kunde umteilen") : QStringLiteral("Move the selected claims to another customer"));
    EXPECT_EQ(mode, german ? QStringLiteral("Suche nach Name") : QStringLiteral("Search by name"));
    // The columns carry captions, not field names such as "firstname".
    EXPECT_TRUE(columns.contains(german ? QStringLiteral("Vorname") : QStringLiteral("First name"))) << columns.join(u',').toStdString();
    EXPECT_FALSE(columns.contains(QStringLiteral("firstname")));
    EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
    // S-1 went to the new customer and S-2 is hidden, so the card lists nothing.
    EXPECT_EQ(page->Grid()->model()->rowCount(), 0) << "the claim went to the customer found";
    // TableRows joins each row's fields with a space; the first row is S-1 with the new customer's
    // id.
    EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwm_claims"), {"claimno", "customerid"}).value(0),
              QStringLiteral("S-1 %1").arg(newCustomer));

    // A clerk without the claims overview's right gets no claims page; with it, the page again.
    const qint64 user = FSession->User()->UserID();
    // From here on the user is no administrator, so only granted rights count.
    TUserAccess::SetAdministrator(FSession->Database(), user, false);
    {
      TSystemAccessScope setup;  // the card's clerk reads addresses
      TUserAccess::Grant(FSession->Database(), user, TGUID("{5C3A6E1D-8B2F-4C7A-9E41-2D6F0B8A7C15}"), 101);
    }
    const qint64 other = Insert(QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Andere")}});
    // A new address each time, so each check builds a card of its own. With only the first grant,
    // the card has no claims page.
    EXPECT_EQ(ClaimsPage(FWindow->ShowAddress(other)), nullptr);
    {
      TSystemAccessScope setup;  // the user is no administrator any more: the grant is the test's setup
      TUserAccess::Grant(FSession->Database(), user, TGUID("{14003704-5069-4B18-AA23-A71F76B231C2}"), 6);
    }
    const qint64 third = Insert(QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Dritte")}});
    // After the second grant, a new card shows the claims page again.
    EXPECT_NE(ClaimsPage(FWindow->ShowAddress(third)), nullptr);
  }
};

TEST_F(AddressCardUiTest, ClaimsPageInGerman) {
  CheckClaimsPage(QStringLiteral("de"), QStringLiteral("Erledigte Schadenfälle ausblenden"), QStringLiteral("Schadenfälle"));
}

TEST_F(AddressCardUiTest, ClaimsPageInEnglish) {
  CheckClaimsPage(QStringLiteral("en"), QStringLiteral("Hide finished claims"), QStringLiteral("Claims"));
}

// The address card's contracts page: the address's contracts (archived ones hidden), two selected by
// mouse and set to a state through "Status ändern", cancelled ones hidden through "Ansicht", an option that
// is still set after the client is started again.
class AddressCardContractsUiTest : public ListFormsUiTest {
protected:
  TfrmPluginNWMAddressDetailWidget* ContractsPage(TQVAddressCard* ACard) {
    // Finds the contracts page by object name. A null card gives nullptr, so ShowAddress's result
    // can be passed straight in.
    for (int i = 0; ACard && i < ACard->PageCount(); ++i)
      if (ACard->Page(i)->objectName() == u"frmPluginNWMAddressDetail") return static_cast<TfrmPluginNWMAddressDetailWidget*>(ACard->Page(i));
    return nullptr;
  }
  static QAction* MenuAction(QMenu* AMenu, const QString& AText) {
    // Emits aboutToShow so the menu fills its entries, then takes the first entry whose caption or
    // object name is AText.
    Q_EMIT AMenu->aboutToShow();
    for (QAction* action : AMenu->actions())
      if (action->text() == AText || action->objectName() == AText) return action;
    ADD_FAILURE() << "no entry " << AText.toStdString();
    return nullptr;
  }
  QString Stored(const char* AField, qint64 AID) {
    // Reads one field of a contract by id straight from the database; empty text when no row
    // matches.
    TClientSQL sql(FSession->Database(), QStringLiteral("nwm_products"), csaSelect);
    sql.AddField(QLatin1String(AField));
    sql.Filters().AddFilter(QStringLiteral("id"), AID);
    sql.Execute();
    return sql.Rows().isEmpty() ? QString() : sql.Rows().first().value(0).toString();
  }
  void CheckContractsPage(const QString& ALanguage, const QString& ACaption, const QStringList& AHeaders, const QString& AHide) {
    // Runs the contracts-page story in one language: seeding, mouse selection, state change, the
    // view option, and a restart that must keep the option.
    Open(ALanguage);
    const qint64 customer = Insert(QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Muster")}});
    const qint64 active = Insert(QStringLiteral("nwm_contractstates"), {{QStringLiteral("descr"), QStringLiteral("aktiv")}});
    // V-1 is plain, and V-2 has a quit date of 31 January 2024. V-3, archived on 1 February 2024,
    // is never listed.
    const qint64 v1 = Insert(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), QStringLiteral("V-1")}, {QStringLiteral("customerid"), customer}});
    const qint64 v2 = Insert(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), QStringLiteral("V-2")}, {QStringLiteral("customerid"), customer},
                                                             {QStringLiteral("quitdate"), EncodeDate(2024, 1, 31)}});
    Insert(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), QStringLiteral("V-3")}, {QStringLiteral("customerid"), customer},
                                            {QStringLiteral("archiveddate"), EncodeDate(2024, 2, 1)}});
    ShowWindow();
    TQVAddressCard* card = FWindow->ShowAddress(customer);
    ASSERT_NE(card, nullptr);
    TfrmPluginNWMAddressDetailWidget* page = ContractsPage(card);
    ASSERT_NE(page, nullptr);
    QTabWidget* pages = card->findChild<QTabWidget*>();
    EXPECT_EQ(pages->indexOf(page), 0);  // before the claims
    EXPECT_EQ(pages->tabText(0), ACaption);
    // Page 0 is made current so its grid is laid out and can be clicked.
    pages->setCurrentIndex(0);
    QApplication::processEvents();
    TQVGridView* grid = page->Grid();
    EXPECT_EQ(Headers(grid), AHeaders);
    EXPECT_EQ(Column(grid, QStringLiteral("pnumber")), (QStringList{"V-1", "V-2"}));  // the archived one hidden

    // Both contracts selected with the mouse, then set to "aktiv" (confirmed).
    const int number = grid->RecordSet()->IndexOfField(QStringLiteral("pnumber"));
    // A plain click selects V-1 and a Ctrl click adds V-2, so both rows are selected as a user
    // selects them.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, number)).center());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, grid->visualRect(grid->model()->index(1, number)).center());
    // The list's selection holds two records, which enables "Status ändern".
    EXPECT_EQ(page->Form().List().SelectedRecNos().size(), 2);
    EXPECT_TRUE(page->Button("btnChangeState")->isEnabled());
    // The confirmation names the state in quotes and is answered Yes. Both contracts then get the
    // state's id.
    FMessages->Expect(QStringLiteral("'aktiv'"), mrYes);
    QAction* state = MenuAction(page->StateMenu(), QStringLiteral("aktiv"));
    ASSERT_NE(state, nullptr);
    state->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
    EXPECT_EQ(Stored("contractstateid", v1), QString::number(active));
    EXPECT_EQ(Stored("contractstateid", v2), QString::number(active));

    // Hiding cancelled contracts leaves V-1, the one without a quit date.
    QAction* hide = MenuAction(page->ViewMenu(), QStringLiteral("mnuHideQuitedContracts"));
    ASSERT_NE(hide, nullptr);
    EXPECT_EQ(hide->text(), AHide);
    hide->trigger();
    QApplication::processEvents();
    EXPECT_EQ(Column(grid, QStringLiteral("pnumber")), (QStringList{"V-1"}));
    Save(FWindow.get(), QStringLiteral("AddressCardContracts_") + ALanguage);

    // The client started again: the option is still set.
    FWindow.reset();
    FSession.reset();
    // FMessages is set anew for the new session.
    StartClientSession(FSession, FMessages, FTestDb->Url(), {BuildPath(QStringLiteral("plugins/Pertrix.so"))}, ALanguage);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ShowWindow();
    // ContractsPage copes with nullptr, so the card from ShowAddress is passed straight in.
    page = ContractsPage(FWindow->ShowAddress(customer));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(MenuAction(page->ViewMenu(), QStringLiteral("mnuHideQuitedContracts"))->isChecked());
    EXPECT_EQ(Column(page->Grid(), QStringLiteral("pnumber")), (QStringList{"V-1"}));
  }
};

TEST_F(AddressCardContractsUiTest, InGerman) {
  CheckContractsPage(QStringLiteral("de"), QStringLiteral("Verträge"),
                     {"Sparte", "Status", "Policennummer", "Antragsnummer", "Berater", "Beginn", "Ablauf", "Gesellschaft", "Kunde"},
                     QStringLiteral("Gekündigte Policen ausblenden"));
}

TEST_F(AddressCardContractsUiTest, InEnglish) {
  CheckContractsPage(QStringLiteral("en"), QStringLiteral("Contracts"),
                     {"Product line", "State", "Policy number", "Proposal number", "Sales partner", "Start", "Expiry", "Society", "Customer"},
                     QStringLiteral("Hide canceled policies"));
}

// The start page, the first tab as nwmclient shows it: the adviser's due list and contract list (an
// administrator sees everybody's; the archived contract nowhere), "Kunde anzeigen" opening the customer,
// whose name is changed there and read back.
class StartPageUiTest : public ListFormsUiTest {
protected:
  TClientStartPage* OpenStartPage(const QString& ALanguage) {
    Open(ALanguage);
    if (::testing::Test::HasFatalFailure()) return nullptr;
    // P-1, the customer's contract, ends on 30 April 2024, 46 days after the fixed clock. P-2 ends
    // on 31 January 2026. P-3 ends on 1 April 2024 but is archived.
    Customer = Insert(QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Muster")}});
    Insert(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), QStringLiteral("P-1")}, {QStringLiteral("customerid"), Customer},
                                            {QStringLiteral("stopdate"), EncodeDate(2024, 4, 30)}});
    Insert(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), QStringLiteral("P-2")}, {QStringLiteral("stopdate"), EncodeDate(2026, 1, 31)}});
    Insert(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), QStringLiteral("P-3")}, {QStringLiteral("stopdate"), EncodeDate(2024, 4, 1)},
                                            {QStringLiteral("archiveddate"), EncodeDate(2024, 1, 2)}});
    ShowWindow();
    TClientStartPage* page = FWindow->ShowStartPage();
    QApplication::processEvents();  // the lists read after they were painted
    return page;
  }
  static QStringList Numbers(TQVGridView* AGrid) {
    QStringList numbers;
    // Reads the record set rather than the model, so the numbers are the loaded rows in record
    // order.
    for (int row = 0; row < AGrid->RecordSet()->RecordCount(); ++row) numbers << AGrid->RecordSet()->Value(row, QStringLiteral("pnumber")).toString();
    return numbers;
  }
  void Check(const QString& ALanguage, const QStringList& ATitles, const QString& AButton, const QStringList& AHeaders) {
    // Runs the whole start-page story in one language: the layout, the two lists, a refresh after
    // another tab, and a customer renamed through the due list's button.
    TClientStartPage* page = OpenStartPage(ALanguage);
    ASSERT_NE(page, nullptr);
    QTabWidget* tabs = FWindow->findChild<QTabWidget*>();
    EXPECT_EQ(tabs->indexOf(page), 0);
    EXPECT_EQ(tabs->currentWidget(), page);
    EXPECT_EQ(tabs->tabText(0), ALanguage == u"de" ? QStringLiteral("Startseite") : QStringLiteral("Start page"));
    // Exactly two items, the due list first and the contract list second.
    ASSERT_EQ(page->ItemCount(), 2);
    EXPECT_EQ((QStringList{page->ItemBox(0)->title(), page->ItemBox(1)->title()}), ATitles);
    ASSERT_EQ(page->ItemForm(0)->objectName(), QStringLiteral("frmPluginNWMStartPageContractDueList"));
    ASSERT_EQ(page->ItemForm(1)->objectName(), QStringLiteral("frmPluginNWMStartPageContractList"));
    auto* due = static_cast<TfrmPluginNWMStartPageContractDueListWidget*>(page->ItemForm(0));
    auto* list = static_cast<TfrmPluginNWMStartPageContractListWidget*>(page->ItemForm(1));
    // P-1 ends 46 days ahead, inside 90, while P-2 ends far later.
    EXPECT_EQ(Numbers(due->Grid()), (QStringList{"P-1"})) << "ending within 90 days";
    EXPECT_EQ(Numbers(list->Grid()), (QStringList{"P-1", "P-2"})) << "by end; the archived one in neither";
    EXPECT_EQ(Headers(list->Grid()), AHeaders);
    EXPECT_EQ(due->Grid()->UserButton(0)->text(), AButton);
    EXPECT_FALSE(page->findChild<QTabWidget*>()) << "one page, no tabs of its own";
    Save(FWindow.get(), QStringLiteral("StartPage_") + ALanguage);

    // Another tab and back: a list reads again only when its rows went stale.
    FWindow->ShowAddress(Customer);
    // P-4 ends on 20 March 2024, five days after the fixed clock, and is added while the address
    // tab is current.
    Insert(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), QStringLiteral("P-4")}, {QStringLiteral("stopdate"), EncodeDate(2024, 3, 20)}});
    EXPECT_EQ(Numbers(due->Grid()), (QStringList{"P-1"})) << "not while hidden";
    FWindow->ShowStartPage();
    QApplication::processEvents();
    // Back on the start page, the due list reads again: P-4 first, as it ends before P-1.
    EXPECT_EQ(Numbers(due->Grid()), (QStringList{"P-4", "P-1"}));

    // "Kunde anzeigen" on the customer's contract: his record, renamed there and saved.
    due->Grid()->setCurrentIndex(due->Grid()->model()->index(1, 0));
    QApplication::processEvents();
    // Row 1 is P-1, the contract with a customer, so the button is enabled.
    ASSERT_TRUE(due->Grid()->UserButton(0)->isEnabled());
    bool shown = false;
    // Queued before the click. It takes the visible editor window with a "name" field and records
    // whether it shows "Muster". It then renames to "Muster-Meier", emits ValueChanged by hand and
    // accepts.
    QTimer::singleShot(0, [&shown] {
      for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* editor = dynamic_cast<TQVRecordEditorWindow*>(window); editor && editor->isVisible() && editor->FieldEdit(QStringLiteral("name"))) {
          shown = editor->FieldEdit(QStringLiteral("name"))->Value().toString() == u"Muster";
          editor->FieldEdit(QStringLiteral("name"))->SetValue(QStringLiteral("Muster-Meier"));
          Q_EMIT editor->FieldEdit(QStringLiteral("name"))->ValueChanged(QStringLiteral("Muster-Meier"));
          editor->accept();
        }
    });
    due->Grid()->UserButton(0)->click();
    QApplication::processEvents();
    EXPECT_TRUE(shown) << "the customer's record";
    // The new name is read straight from the database.
    TClientSQL sql(FSession->Database(), QStringLiteral("adresses"), csaSelect);
    sql.AddField(QStringLiteral("name"));
    sql.Filters().AddFilter(QStringLiteral("id"), Customer);
    sql.Execute();
    ASSERT_EQ(sql.Rows().size(), 1);
    EXPECT_EQ(sql.Rows().first().first().toString(), QStringLiteral("Muster-Meier"));
    // P-2's row is found through Numbers, so the check does not rest on the row order.
    list->Grid()->setCurrentIndex(list->Grid()->model()->index(Numbers(list->Grid()).indexOf(QStringLiteral("P-2")), 0));
    QApplication::processEvents();
    EXPECT_FALSE(list->Grid()->UserButton(0)->isEnabled()) << "P-2 has no customer";
  }
  qint64 Customer = -1;
};

TEST_F(StartPageUiTest, InGerman) {
  Check(QStringLiteral("de"), {"Berater Policenablaufliste", "Berater Policenliste"}, QStringLiteral("Kunde anzeigen"),
        {"Produkt", "Kunde", "Ablauf", "Hauptfälligkeit Monat", "Hauptfälligkeit Tag", "Status", "Gesellschaft"});
}

TEST_F(StartPageUiTest, InEnglish) {
  Check(QStringLiteral("en"), {"Consultant policy expiry list", "Consultant contract list"}, QStringLiteral("Show customer"),
        {"Product", "Customer", "Expiry", "Main settlement month", "Main settlement day", "State", "Company"});
}
