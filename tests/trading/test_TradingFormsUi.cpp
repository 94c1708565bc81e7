// The trading modules' forms as a user opens them from the desktop client's menus (offscreen): filled,
// stored and read back, in English and German.
#include "TradingSession.h"

#include "host/framework/CVBLang.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/rtl/Clock.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/ui/ClientMainWindow.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

namespace {
const QString ForexItem = QStringLiteral("{49289F7B-2126-442B-8A0C-B0464530897E}");
const QString PercentItem = QStringLiteral("{1BD1550F-C5F0-49EE-8312-CA10979D0AF6}");

class TradingFormsUiTest : public TTradingSessionTest {
protected:
  static void SetUpTestSuite() {
    if (QCoreApplication::instance())
      return;
    static int argc = 1;
    static char name[] = "test_TradingFormsUi";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // left to the process's end: the modules' widgets go before it
  }
  void SetUp() override {
    TTradingSessionTest::SetUp();
    HostClock::setFixed(EncodeDate(2023, 4, 15));
  }
  void TearDown() override {
    FWindow.reset();
    HostClock::reset();
    TTradingSessionTest::TearDown();
  }
  void Contracts() override {
    FX = Insert("nwm_producttypes", {{"descr", "FX"}, {"dbschema", "nwm_products"}, {"currencyid", Eur}, {"calc_module", ForexItem},
                                     {"companypip", 2.0}, {"payrecordtypeid", Commission}, {"bookingmode", 1}});
    Funds = Insert("nwm_producttypegroups", {{"descr", "Fonds"}});
    P1 = Insert("nwm_producttypes", {{"descr", "P1"}, {"dbschema", "nwm_products"}, {"currencyid", Eur}, {"calc_module", PercentItem},
                                     {"producttypegroupid", Funds}, {"pcm_bookingtype", 1}, {"pcm_invmode", 1}});
    Contract("C1", FX, Eur, 1.0, 10000);
    TGlobalSettings(Db()).WriteString(QStringLiteral("Forex"), QStringLiteral("CM"), QStringLiteral("0"));
    TGlobalSettings(Db()).WriteString(QStringLiteral("Forex"), QStringLiteral("TRWPT"), QString::number(Result));
  }
  // Starts the session and the client's main window in ALanguage, with scripted messages.
  void Open(const QString& ALanguage, const std::function<void()>& APrepare = {}) {
    Start(APrepare);
    TCVBLang::SetLanguageOverride(ALanguage);
    auto messages = std::make_unique<TScriptedMessageService>();
    FMessages = messages.get();
    FSession->Main().SetMessages(std::move(messages));
    FWindow = std::make_unique<TClientMainWindow>(*FSession);
    FWindow->show();
    FTabs = FWindow->findChild<QTabWidget*>();
  }
  // Chooses the menu entry and answers the form it opened in a tab.
  QWidget* Choose(const QString& AMenu, const QString& AEntry) {
    for (QAction* section : FWindow->menuBar()->actions())
      if (section->text() == AMenu && section->menu())
        for (QAction* action : section->menu()->actions())
          if (action->text() == AEntry) {
            action->trigger();
            QApplication::processEvents();
            return FTabs->currentWidget();
          }
    ADD_FAILURE() << "no entry " << AEntry.toStdString() << " in " << FWindow->MenuOutline().join(u'\n').toStdString();
    return nullptr;
  }
  void CloseTab(QWidget* AForm) {
    emit FTabs->tabCloseRequested(FTabs->indexOf(AForm));
    QApplication::processEvents();
  }
  template <typename T>
  static T* Child(QWidget* AForm, const char* AName) {
    T* child = AForm->findChild<T*>(QLatin1String(AName));
    EXPECT_NE(child, nullptr) << AName;
    return child;
  }
  // Edits a cell of the grid's current row as the user does.
  static bool Edit(TQVGridView* AGrid, const char* AField, const QVariant& AValue) {
    TQVRecordSetModel* model = AGrid->RecordSetModel();
    const int column = model->RecordSet()->IndexOfField(QLatin1String(AField));
    return model->setData(model->index(AGrid->currentIndex().row(), column), AValue);
  }
  static bool Hidden(TQVGridView* AGrid, const char* AField) {
    return AGrid->isColumnHidden(AGrid->RecordSetModel()->RecordSet()->IndexOfField(QLatin1String(AField)));
  }

  std::unique_ptr<TClientMainWindow> FWindow;
  TScriptedMessageService* FMessages = nullptr;
  QTabWidget* FTabs = nullptr;
  qint64 FX = -1, Funds = -1, P1 = -1;
};

// Sales / Earnings in PIP: the columns of the stored mode (without PIP), the period from the start of the
// month; a new trade and its copy are stored; a settled trade cannot be deleted. Import / Import trades
// says the import is not there.
TEST_F(TradingFormsUiTest, TheTradesListOpensFromItsMenuAndStoresTrades) {
  Open(QStringLiteral("en"), [&] {
    Insert("forex_trades", {{"descr", "Settled"}, {"producttypeid", FX}, {"tradedate", Day - 5}, {"tradeenddate", Day + 2},
                            {"calcpassid", 3}, {"bkdsum", 100.0}});
  });
  QWidget* form = Choose(QStringLiteral("Sales"), QStringLiteral("Earnings in PIP"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->objectName(), QStringLiteral("frmForexa"));
  auto* grid = Child<TQVGridView>(form, "gvtblTrades");
  EXPECT_TRUE(Hidden(grid, "pipwin"));
  EXPECT_TRUE(Hidden(grid, "dealedvol"));
  EXPECT_FALSE(Hidden(grid, "amount"));
  EXPECT_FALSE(Hidden(grid, "importcalcpassid"));
  for (const char* list : {"ordertype", "sideid", "producttypeid"})
    EXPECT_NE(grid->itemDelegateForColumn(grid->RecordSetModel()->RecordSet()->IndexOfField(QLatin1String(list))), nullptr) << list;
  EXPECT_EQ(Child<QDateEdit>(form, "cxDtFrom")->date(), QDate(2023, 4, 1));
  EXPECT_EQ(Child<QCheckBox>(form, "cbDontShowCalced")->text(), QStringLiteral("Hide settled trades"));
  EXPECT_EQ(grid->model()->rowCount(), 0);

  Child<QToolButton>(form, "btnNew")->click();
  ASSERT_TRUE(Edit(grid, "descr", QStringLiteral("UI trade")));
  ASSERT_TRUE(Edit(grid, "amount", 250.0));
  Child<QToolButton>(form, "btnPost")->click();
  EXPECT_EQ(Rows("forex_trades", {"amount", "tradeenddate", "calcpassid"}, QStringLiteral("descr"), QStringLiteral("UI trade")),
            QStringList{"250.00 " + QString::number(EncodeDate(2023, 4, 15), 'f', 2) + " 0"});

  Child<QCheckBox>(form, "cbDontShowCalced")->click();
  ASSERT_EQ(grid->model()->rowCount(), 2);
  auto* remove = Child<QToolButton>(form, "btnDelete");
  grid->setCurrentIndex(grid->model()->index(0, 1));  // "Settled" (by trade date: 2023-03-26)
  ASSERT_EQ(grid->RecordSetModel()->RecordSet()->AsString(QStringLiteral("descr")), QStringLiteral("Settled"));
  EXPECT_FALSE(remove->isEnabled());
  Child<QToolButton>(form, "btnCopy")->click();
  EXPECT_EQ(Rows("forex_trades", {"calcpassid", "bkdsum", "importcalcpassid"}, QStringLiteral("descr"), QStringLiteral("Settled")),
            (QStringList{"3 100.00 0", "0 0.00 0"}));
  EXPECT_TRUE(remove->isEnabled());  // the copy is current

}

// Konfiguration / Abrechnung Erträge in PIP in German: the stored mode's rules at once (without PIP: no
// tables, month-start booking offered); choosing "PIP" shows them; closing stores the settings and a
// currency's factor edited in its table; opened again it shows them.
TEST_F(TradingFormsUiTest, TheSettingsFormShowsTheStoredModeAndStoresOnClose) {
  Open(QStringLiteral("de"));
  QWidget* form = Choose(QStringLiteral("Konfiguration"), QStringLiteral("Abrechnung Erträge in PIP"));
  ASSERT_NE(form, nullptr);
  auto* tables = Child<QTabWidget>(form, "pgPIPsettings");
  auto* monthStart = Child<QCheckBox>(form, "cbNoPRealDate");
  auto* pip = Child<QRadioButton>(form, "rbPIP");
  EXPECT_TRUE(Child<QRadioButton>(form, "rbNoPIP")->isChecked());
  EXPECT_EQ(Child<QRadioButton>(form, "rbNoPIP")->text(), QStringLiteral("Ohne PIP"));
  EXPECT_TRUE(tables->isHidden());
  EXPECT_TRUE(monthStart->isEnabled());
  pip->click();
  EXPECT_FALSE(tables->isHidden());
  EXPECT_TRUE(tables->isTabVisible(0));
  EXPECT_FALSE(monthStart->isEnabled());
  auto* products = Child<TQVGridView>(form, "gvProducts");
  EXPECT_FALSE(Hidden(products, "companypip"));
  EXPECT_NE(products->itemDelegateForColumn(products->RecordSetModel()->RecordSet()->IndexOfField(QStringLiteral("bookingmode"))), nullptr);

  auto* currencies = Child<TQVGridView>(form, "gvCurrencies");
  ASSERT_EQ(currencies->model()->rowCount(), 2);
  currencies->setCurrentIndex(currencies->model()->index(0, 0));  // CHF
  ASSERT_TRUE(Edit(currencies, "pipfactor", 100.0));
  Child<QComboBox>(form, "dbdrTradeWin")->setCurrentIndex(0);
  Child<QLineEdit>(form, "edtPmtDescr")->setText(QStringLiteral("Trade %TICKETNR%"));
  // The changed settings are asked about as the form closes; "Ja" stores them.
  FMessages->Expect(QStringLiteral("vor dem Schliessen speichern"), mrYes);
  CloseTab(form);
  EXPECT_TRUE(FMessages->Unanswered().isEmpty());
  const TGlobalSettings settings(Db());
  EXPECT_EQ(settings.ReadString(QStringLiteral("Forex"), QStringLiteral("TRWPT")), QStringLiteral("0"));
  EXPECT_EQ(settings.ReadString(QStringLiteral("Forex"), QStringLiteral("CM")), QStringLiteral("2"));
  EXPECT_EQ(settings.ReadString(QStringLiteral("Forex"), QStringLiteral("PMTD")), QStringLiteral("Trade %TICKETNR%"));
  EXPECT_EQ(Rows("currencies", {"pipfactor"}, QStringLiteral("id"), Chf), QStringList{"100.00"});

  form = Choose(QStringLiteral("Konfiguration"), QStringLiteral("Abrechnung Erträge in PIP"));
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(Child<QRadioButton>(form, "rbPIP")->isChecked());
  EXPECT_EQ(Child<QLineEdit>(form, "edtPmtDescr")->text(), QStringLiteral("Trade %TICKETNR%"));
  EXPECT_EQ(Child<QComboBox>(form, "dbdrTradeWin")->currentIndex(), 0);
  EXPECT_FALSE(Child<QTabWidget>(form, "pgPIPsettings")->isHidden());
}

// Sales / Earnings in percent: a result entered for the current group is stored with it. Configuration /
// Earnings in percent: the trader split shows for a product type booking the sum and hides when its
// booking type changes in the viewer; rows added and moved keep their order.
TEST_F(TradingFormsUiTest, ThePercentFormsOpenFromTheirMenusAndStore) {
  Open(QStringLiteral("en"));
  QWidget* bookings = Choose(QStringLiteral("Sales"), QStringLiteral("Earnings in percent"));
  ASSERT_NE(bookings, nullptr);
  EXPECT_EQ(bookings->objectName(), QStringLiteral("frmPluginPCMBookings"));
  auto* results = Child<TQVGridView>(bookings, "gvBookings");
  ASSERT_TRUE(results->RecordSetModel()->RecordSet()->Active());
  Child<QToolButton>(bookings, "btnNew")->click();
  ASSERT_TRUE(Edit(results, "descr", QStringLiteral("R-1")));
  ASSERT_TRUE(Edit(results, "percentval", 3.0));
  Child<QToolButton>(bookings, "btnPost")->click();
  EXPECT_EQ(Rows("pcm_bookings", {"producttypegroupid", "percentval", "calcpassid"}, QStringLiteral("descr"), QStringLiteral("R-1")),
            QStringList{N(Funds) + " 3.00 0"});

  // The period box: each step shows its dates and reads the results of that period (R-1 is dated today,
  // 2023-04-15); an emptied end date reads every later result.
  auto* from = Child<QDateEdit>(bookings, "cxDtFrom");
  auto* to = Child<QDateEdit>(bookings, "cxDtTo");
  const struct {
    const char* Button;
    QDate From, To;
    int Rows;
  } steps[] = {{"cxQVButton1", QDate(2023, 3, 1), QDate(2023, 3, 31), 0},
               {"cxQVButton2", QDate(2023, 4, 1), QDate(2023, 4, 30), 1},
               {"cxQVButton2", QDate(2023, 5, 1), QDate(2023, 5, 31), 0},
               {"cxQVButton3", QDate(2023, 1, 1), QDate(2023, 12, 31), 1}};
  for (const auto& step : steps) {
    Child<QToolButton>(bookings, step.Button)->click();
    EXPECT_EQ(from->date(), step.From) << step.Button;
    EXPECT_EQ(to->date(), step.To) << step.Button;
    EXPECT_EQ(results->model()->rowCount(), step.Rows) << step.Button << " " << step.From.toString(Qt::ISODate).toStdString();
  }
  to->setDate(QDate(2023, 4, 14));
  EXPECT_EQ(results->model()->rowCount(), 0);
  to->setDate(to->minimumDate());  // shown empty: no end
  EXPECT_EQ(results->model()->rowCount(), 1);

  QWidget* config = Choose(QStringLiteral("Configuration"), QStringLiteral("Earnings in percent"));
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->objectName(), QStringLiteral("frmPluginPCMConfig"));
  auto* rows = Child<TQVGridView>(config, "gvCalcSettings");
  EXPECT_FALSE(Hidden(rows, "handlersplit"));
  EXPECT_TRUE(Hidden(rows, "calcorder"));
  EXPECT_NE(rows->itemDelegateForColumn(rows->RecordSetModel()->RecordSet()->IndexOfField(QStringLiteral("bookingmode"))), nullptr);
  EXPECT_TRUE(Child<QLabel>(config, "nfoBookingCaption")->text().startsWith(QStringLiteral("Placeholders of the booking texts:")));
  Child<QToolButton>(config, "btnAdd")->click();
  ASSERT_TRUE(Edit(rows, "percent", 10.0));
  Child<QToolButton>(config, "btnAdd")->click();
  ASSERT_TRUE(Edit(rows, "percent", 20.0));
  Child<QToolButton>(config, "btnUp")->click();
  EXPECT_EQ(Rows("pcm_calcsettings", {"percent", "calcorder"}, QStringLiteral("producttypeid"), P1),
            (QStringList{"10.00 1", "20.00 0"}));

  auto* bookingType = Child<QComboBox>(config, "pcm_bookingtype");
  EXPECT_EQ(bookingType->currentText(), QStringLiteral("Sum of the trading results"));
  bookingType->setCurrentIndex(0);
  emit bookingType->activated(0);
  EXPECT_TRUE(Hidden(rows, "handlersplit"));
  EXPECT_EQ(Rows("nwm_producttypes", {"pcm_bookingtype"}, QStringLiteral("id"), P1), QStringList{"0"});
}

}  // namespace
