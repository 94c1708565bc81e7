// The behaviour of the forex forms without a screen, over a session with the persons module's engine and
// the trading modules: the trades list's filters, columns, settled-period check and copies, and the
// settings form's rules.
#include "../TradingSession.h"

#include "host/rtl/Clock.h"
#include "trading/forex/_ForexTradeList.h"
#include "trading/forex/_ForexaConfig.h"

#include "host/data/DatabaseRefusal.h"
#include "host/framework/HostDatabase.h"

namespace {
const QString ForexItem = QStringLiteral("{49289F7B-2126-442B-8A0C-B0464530897E}");

// Two forex product types (Beta FX, Alpha FX) and one of another module; Day is 2023-03-31, the host's
// today 2023-04-15.
class ForexFormsTest : public TTradingSessionTest {
protected:
  void SetUp() override {
    TTradingSessionTest::SetUp();
    HostClock::setFixed(EncodeDate(2023, 4, 15));
  }
  void TearDown() override {
    HostClock::reset();
    TTradingSessionTest::TearDown();
  }
  void Contracts() override {
    FX = Insert("nwm_producttypes", {{"descr", "Beta FX"}, {"dbschema", "nwm_products"}, {"currencyid", Eur},
                                     {"calc_module", ForexItem}, {"companypip", 2.0}, {"payrecordtypeid", Commission},
                                     {"bookingmode", 1}});
    FX2 = Insert("nwm_producttypes", {{"descr", "Alpha FX"}, {"dbschema", "nwm_products"}, {"currencyid", Eur},
                                      {"calc_module", ForexItem}, {"payrecordtypeid", Commission}, {"bookingmode", 1}});
    Other = Insert("nwm_producttypes", {{"descr", "Aaa other"}, {"dbschema", "nwm_products"}, {"currencyid", Eur}});
    Contract("C1", FX, Eur, 1.0, 10000);
    Setting("TRWPT", QString::number(Result));
    Setting("CM", QStringLiteral("0"));
  }
  void Setting(const char* AKey, const QString& AValue) {
    TGlobalSettings(Db()).WriteString(QStringLiteral("Forex"), QLatin1String(AKey), AValue);
  }
  QString Stored(const char* AKey) { return TGlobalSettings(Db()).ReadString(QStringLiteral("Forex"), QLatin1String(AKey)); }
  qint64 Trade(const char* AName, double AEnd, qint64 AProductType, const QVariantMap& AChanges = {}) {
    QVariantMap row{{"descr", AName}, {"producttypeid", AProductType}, {"currencyid", Eur}, {"tradedate", AEnd - 1},
                    {"tradeenddate", AEnd}, {"handlerid", Trader}, {"amount", 100.0}, {"payrecordtypeid", Result}};
    for (auto it = AChanges.begin(); it != AChanges.end(); ++it)
      row.insert(it.key(), it.value());
    return Insert("forex_trades", row);
  }
  static QStringList Names(const TQVRecordSet& ASet) {
    QStringList names;
    for (int i = 0; i < ASet.RecordCount(); ++i)
      names.append(ASet.Value(i, QStringLiteral("descr")).toString());
    return names;
  }
  std::unique_ptr<TForexTradeList> NewList() {
    auto list = std::make_unique<TForexTradeList>(Db(), HostGlobalSettingsRef());
    list->SetLanguage(QStringLiteral("en"));
    return list;
  }

  qint64 FX = -1, FX2 = -1, Other = -1;
};

// Which columns each settlement mode shows; pipwin is edited only in the simple mode.
TEST(ForexTradeColumns, EachModeShowsItsColumns) {
  const struct {
    const char* Column;
    const char* Shown;  // cmNoPIP, cmSimplePIP, cmPIP, cmNoPIPCom
  } cases[] = {{"dealedvol", "-xxx"}, {"pipwin", "-xx-"},   {"sideid", "--xx"},   {"exrate1", "--xx"},
               {"exrate2", "--x-"},   {"fromcurrencyid", "--x-"}, {"amount", "x--x"}, {"importcalcpassid", "x---"},
               {"payrecordtypeid", "x---"}, {"amountcom", "---x"}, {"posdescr", "---x"}, {"ordertype", "---x"},
               {"tradedate", "xxx-"},  {"descr", "xxxx"}, {"handlerid", "xxxx"}};
  for (const auto& c : cases)
    for (int mode = cmNoPIP; mode <= cmNoPIPCom; ++mode)
      EXPECT_EQ(TForexTradeList::ColumnVisible(TCalcMode(mode), QLatin1String(c.Column)), c.Shown[mode] == 'x')
          << c.Column << " in mode " << mode;
  EXPECT_EQ(TForexTradeList::ModeColumns.size(), 13);
  EXPECT_TRUE(TForexTradeList::PipWinEditable(cmSimplePIP));
  EXPECT_FALSE(TForexTradeList::PipWinEditable(cmPIP));
}

// The list shows open trades ending from the start of the current month at the first show; the month
// buttons step by whole months, the year button takes the current year; empty dates do not restrict;
// settled trades show when asked; the product filter switched on chooses the first product type (by
// name) and reads once.
TEST_F(ForexFormsTest, TheFiltersSelectTheTrades) {
  Start([&] {
    Trade("March", EncodeDate(2023, 3, 31) + 0.75, FX);
    Trade("April", EncodeDate(2023, 4, 1), FX);
    Trade("April alpha", EncodeDate(2023, 4, 30) + 0.5, FX2);
    Trade("May", EncodeDate(2023, 5, 2), FX);
    Trade("Settled", EncodeDate(2023, 4, 3), FX, {{"calcpassid", 7}, {"bkdsum", 500.0}});
  });
  auto list = NewList();
  int loads = 0;
  TQVRecordSetNotifier counter(&list->Trades());
  counter.OnRecordSetNotify = [&](TQVRecordSetNotifier*, int ACode) {
    if (ACode == rsnOpened || ACode == rsnRefreshed)
      ++loads;
  };
  list->AfterShow();
  EXPECT_EQ(list->Period().From, QDate(2023, 4, 1));
  EXPECT_FALSE(list->Period().To.isValid());
  EXPECT_EQ(Names(list->Trades()), (QStringList{"April", "April alpha", "May"}));

  list->MonthBack();
  EXPECT_EQ(list->Period().From, QDate(2023, 3, 1));
  EXPECT_EQ(list->Period().To, QDate(2023, 3, 31));
  EXPECT_EQ(Names(list->Trades()), QStringList{"March"});  // the end of the last day counts
  list->MonthForward();
  EXPECT_EQ(list->Period().To, QDate(2023, 4, 30));
  EXPECT_EQ(Names(list->Trades()), (QStringList{"April", "April alpha"}));
  list->WholeYear();
  EXPECT_EQ(list->Period().From, QDate(2023, 1, 1));
  EXPECT_EQ(list->Period().To, QDate(2023, 12, 31));

  list->SetDateFrom({});
  list->SetDateTo({});
  EXPECT_EQ(Names(list->Trades()), (QStringList{"March", "April", "April alpha", "May"}));
  list->SetDontShowCalced(false);
  EXPECT_EQ(Names(list->Trades()), (QStringList{"March", "April", "Settled", "April alpha", "May"}));

  loads = 0;
  list->SetProdFilter(true);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(list->ProductTypeID(), Other);  // the first product type by name
  EXPECT_TRUE(Names(list->Trades()).isEmpty());
  list->SetProductTypeID(FX2);
  EXPECT_EQ(Names(list->Trades()), QStringList{"April alpha"});
  list->SetProdFilter(false);
  EXPECT_EQ(Names(list->Trades()).size(), 5);

  // The grid's product types are only those this module settles.
  QStringList choices;
  for (const auto& choice : list->LookupChoices(QStringLiteral("producttypeid")))
    choices.append(choice.second);
  EXPECT_EQ(choices, (QStringList{"Alpha FX", "Beta FX"}));
}

// After a run up to Day, a trade ending on Day cannot be stored from the list, one ending a day later
// can. A settled trade cannot be edited or deleted; its copy is open (no pass, no breakdown total, not
// imported) from its first store on.
TEST_F(ForexFormsTest, ASettledPeriodRefusesTradesAndCopiesAreStoredOpen) {
  qint64 settled = -1;
  Start([&] { settled = Trade("Settled", Day - 2, FX); });
  ASSERT_TRUE(Run(ForexItem)) << Log().toStdString();
  const qint64 pass = LastPass();
  auto list = NewList();
  list->SetDontShowCalced(false);
  list->AfterShow();
  list->SetDateFrom({});
  ASSERT_TRUE(list->Trades().Locate(QStringLiteral("id"), settled));
  EXPECT_FALSE(list->CanEditCurrent());
  try {
    list->DeleteTrades();
    ADD_FAILURE() << "a settled trade was deleted";
  } catch (const EQVUserMessageException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("The trade Settled is settled and cannot be deleted."));
  }

  list->CopyTrade();
  list->Trades().SetValue(QStringLiteral("descr"), QStringLiteral("Copy"));
  try {
    list->Trades().Post();
    ADD_FAILURE() << "a trade was stored into a settled period";
  } catch (const EQVUserMessageException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Trades have been settled up to %1.\nNo trade can be entered into a settled period!")
                               .arg(DateToStr(Day, TFormatSettings::English())));
  }
  int wrongField = -1;
  QString message;
  list->SetLanguage(QStringLiteral("de"));
  EXPECT_FALSE(list->CheckRecord(list->Trades().RecNo(), wrongField, message));
  EXPECT_EQ(wrongField, list->Trades().IndexOfField(QStringLiteral("tradeenddate")));
  EXPECT_TRUE(message.startsWith(QStringLiteral("Es wurde bereits bis "))) << message.toStdString();
  EXPECT_TRUE(message.endsWith(QStringLiteral("abgerechnet.\nEs kann keine Trade in eine bereits abgerechnete Periode eingefügt werden!")));
  list->Trades().SetValue(QStringLiteral("tradeenddate"), Day + 1);
  list->Trades().Post();
  EXPECT_TRUE(list->CanEditCurrent());
  const qint64 copy = list->Trades().AsInteger(QStringLiteral("id"));
  EXPECT_EQ(Rows("forex_trades", {"descr", "calcpassid", "bkdsum", "importcalcpassid", "producttypeid"}, QStringLiteral("id"), copy),
            QStringList{"Copy 0 0.00 0 " + N(FX)});
  EXPECT_EQ(Rows("forex_trades", {"calcpassid"}, QStringLiteral("id"), settled), QStringList{N(pass)});

  // A new trade of the product filter ends today.
  list->SetProdFilter(true);
  list->SetProductTypeID(FX2);
  list->NewTrade();
  list->Trades().SetValue(QStringLiteral("descr"), QStringLiteral("New"));
  list->Trades().Post();
  EXPECT_EQ(Rows("forex_trades", {"producttypeid", "tradeenddate", "calcpassid"}, QStringLiteral("descr"), QStringLiteral("New")),
            QStringList{N(FX2) + " " + QString::number(EncodeDate(2023, 4, 15), 'f', 2) + " 0"});
}

// A trade's amounts hold to an amount's range as every form's money columns do: a number beyond it is
// refused naming the column, the largest is taken.
TEST_F(ForexFormsTest, TradeAmountsBeyondTheRangeAreRefused) {
  Start();
  auto list = NewList();
  list->AfterShow();
  list->NewTrade();
  for (const char* field : {"amount", "amountcom"})
    for (const double beyond : {1e15, -1e12}) {
      try {
        list->Trades().SetValue(QLatin1String(field), beyond);
        ADD_FAILURE() << field << " took " << beyond;
      } catch (const EDatabaseRefusal& e) {
        EXPECT_EQ(e.Kind(), EDatabaseRefusal::drOutOfRange);
        EXPECT_EQ(e.Field(), QLatin1String(field));
      }
      EXPECT_NO_THROW(list->Trades().SetValue(QLatin1String(field), -999999999999.99));
    }
  list->Trades().Cancel();
}

// A trade imported in a pass and copied by a user: deleting the pass deletes the imported trade and keeps
// the copy.
TEST_F(ForexFormsTest, UndoingAnImportPassKeepsAUsersCopy) {
  Start([&] { Trade("Old", Day - 2, FX); });
  ASSERT_TRUE(Run(ForexItem)) << Log().toStdString();
  const qint64 pass = LastPass();
  const qint64 imported = Trade("Imported", Day + 5, FX, {{"importcalcpassid", pass}});
  auto list = NewList();
  list->AfterShow();
  ASSERT_TRUE(list->Trades().Locate(QStringLiteral("id"), imported));
  list->CopyTrade();
  list->Trades().Post();
  const qint64 copy = list->Trades().AsInteger(QStringLiteral("id"));
  ASSERT_NE(copy, imported);
  ASSERT_TRUE(FRunControl->DeleteCalculation(pass));
  EXPECT_TRUE(Rows("forex_trades", {"id"}, QStringLiteral("id"), imported).isEmpty());
  EXPECT_EQ(Rows("forex_trades", {"descr", "importcalcpassid", "calcpassid"}, QStringLiteral("id"), copy), QStringList{"Imported 0 0"});
}

// The report filter: the period's dates (an empty side the smallest date) and the product type (-1
// without product filter).
TEST_F(ForexFormsTest, TheReportFilterFollowsTheControls) {
  Start();
  auto list = NewList();
  list->AfterShow();
  TForexTradeList::TReportFilter filter = list->ReportFilter();
  EXPECT_EQ(filter.From, EncodeDate(2023, 4, 1));
  EXPECT_EQ(filter.To, MinDateTime);
  EXPECT_EQ(filter.ProductTypeDBID, -1);
  list->SetProdFilter(true);
  list->SetProductTypeID(FX);
  list->SetDateTo(QDate(2023, 4, 20));
  filter = list->ReportFilter();
  EXPECT_EQ(filter.To, EncodeDate(2023, 4, 20));
  EXPECT_EQ(filter.ProductTypeDBID, FX);
}

// The settings form shows the stored settings with the visibility rules of the stored mode at once,
// follows the mode chosen and stores on closing: no pay type is 0, the mode chosen, the text and the
// month-start booking. A stored mode it does not know checks no button and stays.
TEST_F(ForexFormsTest, TheSettingsFormAppliesItsRulesAndStoresOnClose) {
  Start([&] { Insert("forex_producthandlerpip", {{"prtypeid", FX}, {"handlerid", Trader}, {"companypip", 1.0}}); });
  TForexaConfig config(Db(), HostGlobalSettingsRef());
  config.AfterShow();
  EXPECT_EQ(config.TradeWinPayTypeID, Result);
  EXPECT_TRUE(config.ModeChecked(cmNoPIP));
  const struct {
    TCalcMode Mode;
    bool PIPSettings, CompanyPIP, NoPRealDate;
  } cases[] = {{cmNoPIP, false, false, true}, {cmSimplePIP, true, true, false}, {cmPIP, true, true, false}, {cmNoPIPCom, true, false, false}};
  for (const auto& c : cases) {
    config.CheckMode(c.Mode);
    EXPECT_EQ(config.Visibility().PIPSettings, c.PIPSettings) << c.Mode;
    EXPECT_EQ(config.Visibility().CompanyPIP, c.CompanyPIP) << c.Mode;
    EXPECT_EQ(config.Visibility().NoPRealDateEnabled, c.NoPRealDate) << c.Mode;
  }
  // The product table lists the module's product types; traders' rows are added and deleted.
  EXPECT_EQ(Names(config.ProductSettings()), (QStringList{"Alpha FX", "Beta FX"}));
  ASSERT_EQ(config.HandlerSettings().RecordCount(), 1);
  config.AddHandlerSetting();
  config.HandlerSettings().Edit();
  config.HandlerSettings().SetValue(QStringLiteral("prtypeid"), FX2);
  config.HandlerSettings().SetValue(QStringLiteral("companypip"), 0.5);
  config.HandlerSettings().Post();
  config.HandlerSettings().First();
  config.DeleteHandlerSetting();
  EXPECT_EQ(Rows("forex_producthandlerpip", {"prtypeid", "companypip"}), QStringList{N(FX2) + " 0.50"});
  EXPECT_EQ(config.BookingModes(true).first().second, QStringLiteral("<Take from the product>"));
  EXPECT_EQ(config.BookingModes(false).size(), 4);

  config.TradeWinPayTypeID = 0;
  config.PmtDescr = QStringLiteral("Trade %TICKETNR%");
  config.NoPRealDate = true;
  config.CheckMode(cmPIP);
  config.Close();
  EXPECT_EQ(Stored("TRWPT"), QStringLiteral("0"));
  EXPECT_EQ(Stored("CM"), QStringLiteral("2"));
  EXPECT_EQ(Stored("PMTD"), QStringLiteral("Trade %TICKETNR%"));
  EXPECT_TRUE(TGlobalSettings(Db()).ReadBoolean(QStringLiteral("Forex"), QStringLiteral("NOPRD")));

  Setting("CM", QStringLiteral("7"));
  TForexaConfig unknown(Db(), HostGlobalSettingsRef());
  unknown.AfterShow();
  for (int mode = cmNoPIP; mode <= cmNoPIPCom; ++mode)
    EXPECT_FALSE(unknown.ModeChecked(TCalcMode(mode)));
  EXPECT_FALSE(unknown.Visibility().PIPSettings);
  unknown.Close();
  EXPECT_EQ(Stored("CM"), QStringLiteral("7"));
}

}  // namespace
