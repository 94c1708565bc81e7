// The percent-earnings settlement item in whole runs beside the persons module's engine.
#include "../TradingSession.h"

namespace {
const QString PercentItem = QStringLiteral("{1BD1550F-C5F0-49EE-8312-CA10979D0AF6}");

// Contracts C1 EUR 10,000.00 and C2 EUR 20,000.00 of product type PCM (group 1, results as their sum),
// with texts "%TRNUMBER% %PERCENT% %PERCENTMODE% %INVESTMENT% %AMOUNTLEFT% %AMOUNTNEW%" in every mode.
class PercentSettlementTest : public TTradingSessionTest {
protected:
  void Contracts() override {
    Group = Insert("nwm_producttypegroups", {{"descr", "Percent funds"}});
    const QString text = QStringLiteral("%TRNUMBER%|%PERCENT%|%PERCENTMODE%|%INVESTMENT%|%AMOUNTLEFT%|%AMOUNTNEW%");
    PCM = Insert("nwm_producttypes", {{"descr", "PCM"}, {"dbschema", "nwm_products"}, {"bkdmode", 0}, {"currencyid", Eur},
                                      {"producttypegroupid", Group}, {"calc_module", PercentItem},
                                      {"pcm_bookingtype", 1}, {"pcm_invmode", 1}, {"pcm_bookingfmtstr", text},
                                      {"pcm_bookingfmtstri", text}, {"pcm_bookingfmtstrl", text}});
    C1 = Contract("C1", PCM, Eur, 1.0, 10000);
    C2 = Contract("C2", PCM, Eur, 1.0, 20000);
  }
  qint64 Result(const char* ACaption, double APercent, const QVariantMap& AChanges = {}) {
    QVariantMap row{{"descr", ACaption}, {"valdate", Day - 3}, {"percentval", APercent}, {"producttypeid", PCM}};
    for (auto it = AChanges.begin(); it != AChanges.end(); ++it)
      row.insert(it.key(), it.value());
    return Insert("pcm_bookings", row);
  }
  qint64 CalcRow(int AOrder, double AFrom, double ATo, int AMode, double APercent, int ABooking, bool ASplit = false) {
    return Insert("pcm_calcsettings", {{"producttypeid", PCM}, {"calcorder", AOrder}, {"validprcfrom", AFrom},
                                       {"validprcto", ATo}, {"percentmode", AMode}, {"percent", APercent},
                                       {"payrecordtypeid", Commission}, {"bookingmode", ABooking},
                                       {"handlersplit", ASplit}});
  }
  void SetType(const QVariantMap& AValues) { Update("nwm_producttypes", PCM, AValues); }
  bool Run() { return TTradingSessionTest::Run(PercentItem); }
  QString Failure() { return TTradingSessionTest::Failure(PercentItem); }
  QString Marked() { return Rows("pcm_bookings", {"calcpassid"}).join(u','); }
  // Rows of the last pass with the contracts' numbers in place of their ids.
  QStringList Named(const QString& ATable, const QStringList& AFields) {
    QStringList rows = Bookings(ATable, AFields);
    rows.replaceInStrings(QRegularExpression(QStringLiteral("^") + N(C1) + " "), QStringLiteral("C1 "));
    rows.replaceInStrings(QRegularExpression(QStringLiteral("^") + N(C2) + " "), QStringLiteral("C2 "));
    return rows;
  }

  qint64 Group = -1, PCM = -1, C1 = -1, C2 = -1;
};

// +3 % of trader 7 and −1 % of trader 8 as their sum: 2 % of each account value. Row r0 books 20 % of it
// as gross income split by the traders' shares (3/2 and −1/2); row r1 books 50 % of what r0 left onto
// the contract account, without trader; both at the end of the calc-to day.
TEST_F(PercentSettlementTest, SummedResultsAreSplitByTraderToTheCent) {
  qint64 r0 = -1, r1 = -1, seven = -1, eight = -1;
  Start([&] {
    seven = Insert("adresses", {{"name", "Seven"}});
    eight = Insert("adresses", {{"name", "Eight"}});
    Result("TR-1", 3, {{"handlerid", seven}});
    Result("TR-2", -1, {{"handlerid", eight}, {"valdate", Day - 1}});
    r0 = CalcRow(0, -100, 100, 0, 20, 1, true);
    r1 = CalcRow(1, -100, 100, 2, 50, 4);
  });
  ASSERT_TRUE(Run()) << Log().toStdString();
  const QString endOfDay = QString::number(EndOfTheDay(CalcTo), 'f', 2);
  EXPECT_EQ(Named("nwm_productbruttorecords", {"productid", "executeid", "valdate", "amount_brutto", "amount_income"}),
            QStringList({"C1 " + N(r0) + " " + endOfDay + " 60.00 200.00", "C1 " + N(r0) + " " + endOfDay + " -20.00 200.00",
                         "C2 " + N(r0) + " " + endOfDay + " 120.00 400.00", "C2 " + N(r0) + " " + endOfDay + " -40.00 400.00"}));
  EXPECT_EQ(Named("nwm_productaccountrecords", {"productid", "executeid", "amount", "descr"}),
            QStringList({"C1 " + N(r1) + " 80.00 |50.00|Amount left|10000.00|160.00|200.00",
                         "C2 " + N(r1) + " 160.00 |50.00|Amount left|20000.00|320.00|400.00"}));
  const QString pass = N(LastPass());
  EXPECT_EQ(Marked(), pass + "," + pass);
  EXPECT_TRUE(Log().contains(QLatin1String("The amount is split over 2 traders by their shares.")));

  ASSERT_TRUE(FRunControl->DeleteCalculation(LastPass()));
  EXPECT_EQ(Marked(), "0,0");
  EXPECT_TRUE(Rows("nwm_productbruttorecords", {"id"}, QStringLiteral("calcpassid"), pass.toLongLong()).isEmpty());
}

// Results one by one: range bounds (a percent equal to the lower bound is outside, to the upper one
// inside), a chain of rows on what is left, and a result for the group booked for its product type.
TEST_F(PercentSettlementTest, SingleResultsRangesAndChains) {
  qint64 outside = -1;
  Start([&] {
    SetType({{"pcm_bookingtype", 0}});
    Result("TR-1", 2);                                          // rows 2 and 3
    Result("TR-2", 5, {{"producttypeid", 0}, {"producttypegroupid", Group}, {"valdate", Day - 5}});  // upper bound
    outside = Result("TR-3", 10, {{"producttypeid", 0}, {"producttypegroupid", Group + 100}});
    CalcRow(0, 2, 5, 0, 100, 1);        // (2, 5]
    CalcRow(1, -100, 2, 2, 50, 4);      // (−100, 2]: half of the result
    CalcRow(2, -100, 2, 2, 50, 4);      // then half of what is left
  });
  ASSERT_TRUE(Run()) << Log().toStdString();
  EXPECT_EQ(Named("nwm_productaccountrecords", {"productid", "amount"}),
            QStringList({"C1 100.00", "C1 50.00", "C2 200.00", "C2 100.00"}));
  EXPECT_EQ(Named("nwm_productbruttorecords", {"productid", "amount_brutto"}), QStringList({"C1 500.00", "C2 1000.00"}));
  // The result for a group no product type of this item belongs to stays open, with a warning naming it
  // and its group; the others are marked.
  EXPECT_EQ(Rows("pcm_bookings", {"calcpassid"}, QStringLiteral("id"), outside), QStringList({"0"}));
  EXPECT_EQ(Rows("pcm_bookings", {"calcpassid"}).count(N(LastPass())), 2);
  const QString warning = QStringLiteral("The trade result TR-3 of product type group %1 names no product type this item "
                                         "settles; it stays open.").arg(Group + 100);
  EXPECT_EQ(Rows("nwm_calclog", {"entrytype"}, QStringLiteral("logmessage"), warning), QStringList({N(ltWarning)}))
      << Log().toStdString();
}

// A third of a percent gives results of fifteen digits (33.333333333333336): they and the rows booked
// from them are stored to the ten-thousandth, as the other bookings' amounts are.
TEST_F(PercentSettlementTest, ResultsAreBookedToTheTenThousandth) {
  Start([&] {
    SetType({{"pcm_bookingtype", 0}});
    Result("TR-1", 1.0 / 3);
    CalcRow(0, -100, 100, 0, 50, 1);
  });
  ASSERT_TRUE(Run()) << Log().toStdString();
  TClientSQL sql(Db(), QStringLiteral("nwm_productbruttorecords"), csaSelect);
  sql.AddField(QStringLiteral("amount_brutto"));
  sql.AddField(QStringLiteral("amount_income"));
  sql.Filters().AddFilter(QStringLiteral("calcpassid"), LastPass());
  sql.Execute();
  QList<double> amounts;
  for (const QVariantList& row : sql.Rows()) amounts << row[0].toDouble() << row[1].toDouble();
  EXPECT_EQ(amounts, (QList<double>{16.6667, 33.3333, 33.3333, 66.6667}));
}

// C2 held in CHF (CHF 20,000 = EUR 10,000) with as many shares as C1: by account value and by shares alike
// 1 % gives it CHF 200.00, its own currency.
TEST_F(PercentSettlementTest, AContractInAnotherCurrencyGetsTheSameAmountByShares) {
  for (const int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    TearDown();
    Start([&] {
      SetType({{"bkdmode", mode}, {"pcm_bookingtype", 0}});
      Update("nwm_products", C2, {{"currencyid", Chf}});
      TClientSQL shares(Db(), QStringLiteral("nwm_productaccountrecords"), csaUpdate);
      shares.AddField(QStringLiteral("shares"), 100.0);
      shares.Execute();
      Result("TR-1", 1);
      CalcRow(0, -100, 100, 0, 100, 1);
    });
    ASSERT_TRUE(Run()) << Log().toStdString();
    EXPECT_EQ(Named("nwm_productbruttorecords", {"productid", "amount_brutto"}), QStringList({"C1 100.00", "C2 200.00"}))
        << Log().toStdString();
  }
}

// In share mode without shares every contract's result is 0 and the rows book 0; a summed percent of 0
// with a split by trader books the whole amount without trader.
TEST_F(PercentSettlementTest, NoSharesAndASumOfZero) {
  Start([&] {
    SetType({{"bkdmode", 1}});
    Result("TR-1", 1, {{"handlerid", Trader}});
    Result("TR-2", -1, {{"handlerid", Seller}});
    CalcRow(0, -100, 100, 1, 10, 1, true);
  });
  ASSERT_TRUE(Run()) << Log().toStdString();
  EXPECT_EQ(Named("nwm_productbruttorecords", {"productid", "amount_brutto"}), QStringList({"C1 1000.00", "C2 2000.00"}));
  EXPECT_TRUE(Log().contains(QLatin1String("The trade results sum to 0%: the amount is not split over the traders.")));
}

// What the configuration gets wrong stops the run, and nothing stays booked or marked.
TEST_F(PercentSettlementTest, ConfigurationFaultsStopTheRun) {
  struct TCase {
    const char* Name;
    int Mode, Booking;
    bool ForeignType;
    const char* Message;
  };
  const QList<TCase> cases = {
      {"percent mode 3", 3, 1, false, "wrong percentmode found in configuration!"},
      {"booking mode 0", 0, 0, false, "wrong bookingmode found in configuration!"},
      {"booking mode 5", 0, 5, false, "wrong bookingmode found in configuration!"},
      {"type without settings", 0, 1, true, "The trade result TR-X names product type Other, which is not settled by percent earnings."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    Start([&] {
      SetType({{"pcm_bookingtype", 0}});
      Result("TR-1", 2);
      CalcRow(0, -100, 100, c.Mode, 10, c.Booking);
      if (c.ForeignType) {
        const qint64 other = Insert("nwm_producttypes", {{"descr", "Other"}, {"dbschema", "nwm_products"}});
        Result("TR-X", 2, {{"producttypeid", other}});
      }
    });
    EXPECT_TRUE(Failure().contains(QLatin1String(c.Message))) << Log().toStdString();
    EXPECT_TRUE(Rows("nwm_productbruttorecords", {"id"}).isEmpty());
    EXPECT_EQ(Rows("nwm_productaccountrecords", {"id"}).size(), 2);
    EXPECT_EQ(Marked(), c.ForeignType ? "0,0" : "0");
  }
}
}  // namespace
