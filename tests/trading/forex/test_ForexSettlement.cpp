// The forex settlement item in whole runs beside the persons module's engine.
#include "../TradingSession.h"
#include "host/apps/HostProgram.h"
#include "host/framework/UserAccess.h"

namespace {
const QString ForexItem = QStringLiteral("{49289F7B-2126-442B-8A0C-B0464530897E}");
const QString Texts = QStringLiteral("%TICKETNR%|%WINPERCENTTRADE%|%TRADER%|%DVOL%|%LEVERAGE%");

// Contract C1 holds EUR 10,000.00 (leverage 1), C2 CHF 20,000.00 (leverage 2), both of product type FX
// (company PIP 2.0, commissions of pay record type "Company commission" booked as gross income).
class ForexSettlementTest : public TTradingSessionTest {
protected:
  void Contracts() override {
    FX = Insert("nwm_producttypes", {{"descr", "FX"}, {"dbschema", "nwm_products"}, {"bkdmode", 0}, {"currencyid", Eur},
                                     {"calc_module", ForexItem}, {"companypip", 2.0}, {"payrecordtypeid", Commission},
                                     {"bookingmode", 1}});
    C1 = Contract("C1", FX, Eur, 1.0, 10000);
    C2 = Contract("C2", FX, Chf, 2.0, 20000);
    Setting("TRWPT", QString::number(Result));
    Setting("PMTD", Texts);
    Setting("CM", QStringLiteral("2"));
  }
  void Setting(const char* AKey, const QString& AValue) {
    TGlobalSettings(Db()).WriteString(QStringLiteral("Forex"), QLatin1String(AKey), AValue);
  }
  // A long EUR trade 1.1000 → 1.1050 of 60,000 by the trader, closed on the run's day.
  qint64 Trade(const char* AName, const QVariantMap& AChanges = {}) {
    QVariantMap row{{"descr", AName}, {"producttypeid", FX}, {"currencyid", Eur}, {"exratestampid", 0},
                    {"tradedate", Day - 10}, {"tradeenddate", Day - 2}, {"handlerid", Trader}, {"sideid", 1},
                    {"exrate1", 1.1}, {"exrate2", 1.105}, {"dealedvol", 60000.0}};
    for (auto it = AChanges.begin(); it != AChanges.end(); ++it)
      row.insert(it.key(), it.value());
    return Insert("forex_trades", row);
  }
  QString TradeState(qint64 ATrade) {
    return Rows("forex_trades", {"calcpassid", "bkdsum", "pipwin"}, QStringLiteral("id"), ATrade).value(0);
  }
  bool Run() { return TTradingSessionTest::Run(ForexItem); }
  QString Failure() { return TTradingSessionTest::Failure(ForexItem); }

  qint64 FX = -1, C1 = -1, C2 = -1;
};

const QStringList AccountFields = {"executeid", "productid", "payrecordtypeid", "valdate", "amount", "dvol", "descr"};
const QStringList GrossFields = {"executeid", "productid", "payrecordtypeid", "valdate", "amount_brutto",
                                 "amount_income", "dvol"};

// 50 PIP less the company's 2.0 and the trader's 1.0 on 60,000 gives 282.00, the company's 3.0 give
// 18.00; both are broken down over 30,000 (10,000 + 10,000 x 2): 0.94 % and 0.06 %.
TEST_F(ForexSettlementTest, APIPTradeIsBrokenDownToTheCentAndItsPassUndone) {
  qint64 trade = -1;
  Start([&] {
    Insert("forex_producthandlerpip", {{"prtypeid", FX}, {"handlerid", Trader}, {"companypip", 1.0}, {"bookingmode", 0}});
    trade = Trade("T-1");
  });
  ASSERT_TRUE(Run()) << Log().toStdString();
  const qint64 pass = LastPass();
  const QString valdate = QString::number(Day - 2, 'f', 2);
  EXPECT_EQ(Bookings("nwm_productaccountrecords", AccountFields),
            QStringList({N(trade) + " " + N(C1) + " " + N(Result) + " " + valdate +
                             " 94.00 20000.00 T-1|0.940000000000000|Trader|EUR 20,000.00|2.0000",
                         N(trade) + " " + N(C2) + " " + N(Result) + " " + valdate +
                             " 376.00 80000.00 T-1|0.940000000000000|Trader|CHF 80,000.00|2.0000"}));
  EXPECT_EQ(Bookings("nwm_productbruttorecords", GrossFields),
            QStringList({N(trade) + " " + N(C1) + " " + N(Commission) + " " + valdate + " 6.00 6.00 20000.00",
                         N(trade) + " " + N(C2) + " " + N(Commission) + " " + valdate + " 24.00 24.00 80000.00"}));
  EXPECT_EQ(TradeState(trade), N(pass) + " 30000.00 50.00");
  const QString log = Log();
  for (const char* line : {"Total profit/loss: 50.0 PIP", "Trade result 47.0 PIP on 60,000.00 trade volume gives 282.00 EUR",
                           "Commission 3.0 PIP on 60,000.00 trade volume gives 18.00 EUR",
                           "Profit/loss for all contracts: 0.940000000000000%", "Contract C2 receives 376.00 CHF",
                           "End calculateing trade T-1"})
    EXPECT_TRUE(log.contains(QLatin1String(line))) << line << "\n" << log.toStdString();

  ASSERT_TRUE(FRunControl->DeleteCalculation(pass));
  EXPECT_TRUE(Rows("nwm_productaccountrecords", {"id"}, QStringLiteral("calcpassid"), pass).isEmpty());
  EXPECT_TRUE(Rows("nwm_productbruttorecords", {"id"}, QStringLiteral("calcpassid"), pass).isEmpty());
  EXPECT_EQ(TradeState(trade), "0 0.00 0.00");
}

// By shares (100 and 300) the contracts get EUR 282 / 400 per share times their leverage: more than 282 in
// all, as the leverage is applied as written; C2's EUR 423.00 are booked as CHF 846.00.
TEST_F(ForexSettlementTest, InShareModeEachContractGetsItsSharesTimesItsLeverage) {
  Start([&] {
    Update("nwm_producttypes", FX, {{"bkdmode", 1}});
    TClientSQL shares(Db(), QStringLiteral("nwm_productaccountrecords"), csaUpdate);
    shares.AddField(QStringLiteral("shares"), 100.0);
    shares.Filters().AddFilter(QStringLiteral("productid"), C1);
    shares.Execute();
    TClientSQL more(Db(), QStringLiteral("nwm_productaccountrecords"), csaUpdate);
    more.AddField(QStringLiteral("shares"), 300.0);
    more.Filters().AddFilter(QStringLiteral("productid"), C2);
    more.Execute();
    Insert("forex_producthandlerpip", {{"prtypeid", FX}, {"handlerid", Trader}, {"companypip", 1.0}});
    Trade("T-1");
  });
  ASSERT_TRUE(Run()) << Log().toStdString();
  EXPECT_EQ(Bookings("nwm_productaccountrecords", {"productid", "amount", "dvol"}),
            QStringList({N(C1) + " 70.50 100.00", N(C2) + " 846.00 600.00"}));
  EXPECT_TRUE(Log().contains(QLatin1String("Profit/loss for all contracts: 70.500000000000000 / share")));
  EXPECT_TRUE(Log().contains(QLatin1String("Contract C2 receives 846.00 CHF"))) << Log().toStdString();
}

// C2 at leverage 1 with as many shares as C1 holds the same value (CHF 20,000 = EUR 10,000): both modes
// give it half of the 282.00 in its own currency, CHF 282.00.
TEST_F(ForexSettlementTest, AContractInAnotherCurrencyGetsTheSameAmountByShares) {
  for (const int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    TearDown();
    Start([&] {
      Update("nwm_producttypes", FX, {{"bkdmode", mode}});
      Update("nwm_products", C2, {{"leverage", 1.0}});
      TClientSQL shares(Db(), QStringLiteral("nwm_productaccountrecords"), csaUpdate);
      shares.AddField(QStringLiteral("shares"), 100.0);
      shares.Execute();
      Insert("forex_producthandlerpip", {{"prtypeid", FX}, {"handlerid", Trader}, {"companypip", 1.0}});
      Trade("T-1");
    });
    ASSERT_TRUE(Run()) << Log().toStdString();
    QStringList amounts;
    for (const QString& row : Bookings("nwm_productaccountrecords", {"productid", "amount"}))
      amounts.append(row.section(u' ', 1));
    EXPECT_EQ(amounts, QStringList({"141.00", "282.00"})) << Log().toStdString();
  }
}

// Rules of the company PIP and the booking modes, each a run over one trade.
TEST_F(ForexSettlementTest, CompanyPIPAndBookingModes) {
  struct TCase {
    const char* Name;
    QVariantMap Product;  // changes to the product type
    QList<QVariantMap> Handlers;
    QStringList Gross;       // productid amount (of the gross rows)
    int ContractDebits;      // contract-account debits the flags add (modes 3 and 4 book no gross row)
  };
  // A trader row for every product type (prtypeid 0) loses against one for the trade's product type.
  const QList<TCase> cases = {
      {"product only", {}, {}, {"C1 4.00", "C2 16.00"}, 0},
      {"every product row", {}, {{{"prtypeid", 0}, {"companypip", 4.0}}}, {"C1 12.00", "C2 48.00"}, 0},
      {"own product row wins", {},
       {{{"prtypeid", 0}, {"companypip", 4.0}}, {{"prtypeid", -2}, {"companypip", 1.0}}}, {"C1 6.00", "C2 24.00"}, 0},
      {"mode 2 books and debits", {{"bookingmode", 2}}, {}, {"C1 4.00", "C2 16.00"}, 2},
      {"mode 4 debits only, as 3", {{"bookingmode", 4}}, {}, {}, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    Start([&] {
      if (!c.Product.isEmpty())
        Update("nwm_producttypes", FX, c.Product);
      for (QVariantMap handler : c.Handlers) {
        if (handler.value("prtypeid").toLongLong() == -2)
          handler["prtypeid"] = FX;
        handler["handlerid"] = Trader;
        Insert("forex_producthandlerpip", handler);
      }
      Trade("T-1");
    });
    ASSERT_TRUE(Run()) << Log().toStdString();
    QStringList gross = Bookings("nwm_productbruttorecords", {"productid", "amount_brutto"});
    gross.replaceInStrings(QRegularExpression(QStringLiteral("^") + N(C1) + " "), QStringLiteral("C1 "));
    gross.replaceInStrings(QRegularExpression(QStringLiteral("^") + N(C2) + " "), QStringLiteral("C2 "));
    EXPECT_EQ(gross, c.Gross);
    const int accountRows = Bookings("nwm_productaccountrecords", {"id"}).size();
    EXPECT_EQ(accountRows, 2 + c.ContractDebits);
  }
}

// What stops a run stops it before anything is booked, and a failing run leaves every trade open.
TEST_F(ForexSettlementTest, RefusalsBookNothing) {
  struct TCase {
    const char* Name;
    QString Mode;
    QVariantMap Second;  // a second trade after a good one
    const char* Message;
  };
  const QList<TCase> cases = {
      {"no product", "2", {{"producttypeid", 0}}, "No Product on Trade T-2"},
      {"no open date", "2", {{"tradedate", 0.0}}, "No StartDate on Trade T-2"},
      {"no side", "2", {{"sideid", 0}}, "No side on trade T-2"},
      {"unknown mode", "7", {}, "The forex settlement mode 7 is unknown (allowed: 0 to 3)"},
      {"zero investment", "2", {{"producttypeid", -3}}, "Can't breakdown a trade to a zero (0.00) investment"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    qint64 first = -1, second = -1;
    Start([&] {
      Setting("CM", c.Mode);
      first = Trade("T-1", {{"tradeenddate", Day - 5}});
      QVariantMap changes = c.Second;
      if (changes.value("producttypeid").toLongLong() == -3) {
        const qint64 empty = Insert("nwm_producttypes", {{"descr", "Empty"}, {"dbschema", "nwm_products"}, {"currencyid", Eur}});
        changes["producttypeid"] = empty;
      }
      second = Trade("T-2", changes);
    });
    EXPECT_TRUE(Failure().contains(QLatin1String(c.Message))) << Log().toStdString();
    EXPECT_TRUE(Rows("nwm_productaccountrecords", {"id"}, QStringLiteral("executeid"), first).isEmpty());
    EXPECT_EQ(TradeState(first), "0 0.00 0.00");
    EXPECT_EQ(TradeState(second).section(u' ', 0, 1), "0 0.00");
  }
}

// Results in currency: without PIP the trade's amount and its own pay record type; with commissions
// a trade whose amount is all commission books the commission alone.
TEST_F(ForexSettlementTest, ModesWithoutPIP) {
  qint64 plain = -1, commissionOnly = -1;
  Start([&] {
    Setting("CM", QStringLiteral("0"));
    plain = Trade("T-1", {{"amount", 300.0}, {"payrecordtypeid", TraderCommission}, {"sideid", 0}});
  });
  ASSERT_TRUE(Run()) << Log().toStdString();
  EXPECT_EQ(Bookings("nwm_productaccountrecords", {"productid", "payrecordtypeid", "amount"}),
            QStringList({N(C1) + " " + N(TraderCommission) + " 100.00", N(C2) + " " + N(TraderCommission) + " 400.00"}));
  EXPECT_TRUE(Bookings("nwm_productbruttorecords", {"id"}).isEmpty());
  EXPECT_EQ(TradeState(plain).section(u' ', 1), "30000.00 0.00");

  TearDown();
  Start([&] {
    Setting("CM", QStringLiteral("3"));
    commissionOnly = Trade("T-2", {{"amount", 30.0}, {"amountcom", 30.0}, {"tradedate", 0.0}});
  });
  ASSERT_TRUE(Run()) << Log().toStdString();
  EXPECT_TRUE(Bookings("nwm_productaccountrecords", {"id"}).isEmpty());
  EXPECT_EQ(Bookings("nwm_productbruttorecords", {"productid", "payrecordtypeid", "amount_brutto"}),
            QStringList({N(C1) + " " + N(Commission) + " 10.00", N(C2) + " " + N(Commission) + " 40.00"}));
  EXPECT_TRUE(Log().contains(QLatin1String("Trade T-2 holds no profit or loss. Only the commission is settled.")));
}

// A result of 100.00 broken down over 30,000 gives thirds: each contract's share is booked to the
// ten-thousandth, as the other bookings' amounts are, not with fifteen digits.
TEST_F(ForexSettlementTest, SharesOfAResultAreBookedToTheTenThousandth) {
  Start([&] {
    Setting("CM", QStringLiteral("0"));
    Trade("T-1", {{"amount", 100.0}, {"payrecordtypeid", TraderCommission}, {"sideid", 0}});
  });
  ASSERT_TRUE(Run()) << Log().toStdString();
  TClientSQL sql(Db(), QStringLiteral("nwm_productaccountrecords"), csaSelect);
  sql.AddField(QStringLiteral("amount"));
  sql.Filters().AddFilter(QStringLiteral("calcpassid"), LastPass());
  sql.Execute();
  QList<double> amounts;
  for (const QVariantList& row : sql.Rows()) amounts << row[0].toDouble();
  EXPECT_EQ(amounts, (QList<double>{33.3333, 133.3333}));
}

// Undoing a pass reopens its trades (keeping the PIP when the mode changed since) and deletes the trades
// imported in it; pass 0 deletes no imported trade.
TEST_F(ForexSettlementTest, UndoReopensAndDeletesTheImportedTrades) {
  qint64 trade = -1, importedElsewhere = -1;
  Start([&] {
    trade = Trade("T-1");
    importedElsewhere = Trade("T-9", {{"importcalcpassid", 999}, {"tradeenddate", Day + 20}});
  });
  ASSERT_TRUE(Run()) << Log().toStdString();
  const qint64 pass = LastPass();
  const qint64 imported = Trade("T-2", {{"importcalcpassid", pass}, {"tradeenddate", Day + 20}});
  Setting("CM", QStringLiteral("1"));
  ASSERT_TRUE(FRunControl->DeleteCalculation(pass)) << Log().toStdString();
  EXPECT_EQ(TradeState(trade), "0 0.00 50.00");
  EXPECT_TRUE(TradeState(imported).isEmpty());
  EXPECT_FALSE(TradeState(importedElsewhere).isEmpty());
}

// Without a factor for the trade's currency the factor is 10000, with a warning naming the currency.
TEST_F(ForexSettlementTest, AMissingPIPFactorFallsBackWithAWarning) {
  Start([&] { Update("currencies", Eur, {{"pipfactor", 0.0}}); Trade("T-1"); });
  ASSERT_TRUE(Run()) << Log().toStdString();
  EXPECT_TRUE(Log().contains(QLatin1String("No PIP factor for the currency EUR: 10000 is used")));
  EXPECT_EQ(Bookings("nwm_productaccountrecords", {"amount"}), QStringList({"96.00", "384.00"}));
}
// As a user runs it: nwmhost loads both trading modules, settles a trade and a percent result in one run
// (a pass per item) and deletes the passes again.
TEST_F(ForexSettlementTest, TheCommandLineSettlesWithBothItemsAndDeletesThePasses) {
  qint64 trade = -1, result = -1;
  Start([&] {
    trade = Trade("T-1");
    const qint64 percentType =
        Insert("nwm_producttypes", {{"descr", "PCM"}, {"dbschema", "nwm_products"}, {"currencyid", Eur},
                                    {"calc_module", "{1BD1550F-C5F0-49EE-8312-CA10979D0AF6}"}});
    Contract("P1", percentType, Eur, 1.0, 5000);
    Insert("pcm_calcsettings", {{"producttypeid", percentType}, {"validprcfrom", -100.0}, {"validprcto", 100.0},
                                {"percentmode", 0}, {"percent", 100.0}, {"payrecordtypeid", Commission}, {"bookingmode", 1}});
    result = Insert("pcm_bookings", {{"descr", "R-1"}, {"valdate", Day - 1}, {"percentval", 2.0}, {"producttypeid", percentType}});
    TUserAccess::AddUser(Db(), QStringLiteral("tester"), true);
  });
  FRunControl.reset();
  FSession.reset();
  QStringList args{"--db", FTestDb->Url(), "--language", "en", "--user", "tester", "--no-default-modules"};
  for (const char* module : {"plugins/PertrixServer.so", "plugins/Forexa.so", "plugins/Pecuma.so"})
    args << QStringLiteral("--module") << BuildPath(QLatin1String(module));
  const THostProgramRun run = RunHostProgram(
      QStringLiteral("nwmhost"), args + QStringList{"calc", "--to", "2023-03-31", "--module", ForexItem, "--module",
                                                    "{1BD1550F-C5F0-49EE-8312-CA10979D0AF6}"});
  ASSERT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
  EXPECT_TRUE(run.Out.contains(QLatin1String("Contract C2 receives 384.00 CHF"))) << run.Out.toStdString();

  auto reopen = [&] {
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    options.Modules = {BuildPath(QStringLiteral("plugins/PertrixServer.so")), BuildPath(QStringLiteral("plugins/Forexa.so")),
                       BuildPath(QStringLiteral("plugins/Pecuma.so"))};
    options.UserLogin = QStringLiteral("tester");
    FSession = std::make_unique<THostSession>(options);
    ASSERT_TRUE(FSession->LoadModules().isEmpty());
    FSession->OpenDatabase(true);
  };
  reopen();
  const QStringList passes = Rows("nwm_calcpasses", {"id"});
  ASSERT_EQ(passes.size(), 2);
  EXPECT_EQ(TradeState(trade), passes[0] + " 30000.00 50.00");
  EXPECT_EQ(Rows("pcm_bookings", {"calcpassid"}, QStringLiteral("id"), result), QStringList({passes[1]}));
  EXPECT_EQ(Rows("nwm_productbruttorecords", {"amount_brutto"}, QStringLiteral("calcpassid"), passes[1].toLongLong()),
            QStringList({"100.00"}));
  FSession.reset();

  const THostProgramRun deleted = RunHostProgram(QStringLiteral("nwmhost"), args + QStringList{"delete-pass", passes[0]});
  ASSERT_EQ(deleted.ExitCode, 0) << deleted.Out.toStdString() << deleted.Err.toStdString();
  reopen();
  EXPECT_EQ(TradeState(trade), "0 0.00 0.00");
  EXPECT_EQ(Rows("pcm_bookings", {"calcpassid"}, QStringLiteral("id"), result), QStringList({"0"}));
  EXPECT_EQ(Rows("nwm_productaccountrecords", {"id"}).size(), 3);  // the deposits alone
  EXPECT_TRUE(Rows("nwm_productbruttorecords", {"id"}).isEmpty());
}
}  // namespace
