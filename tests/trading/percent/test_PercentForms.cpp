// The behaviour of the percent forms without a screen, over a session with the persons module's engine and
// the trading modules: the results list per product-type group, and the calculation rows' order and the
// trader-split column of the settings form.
#include "../TradingSession.h"

#include "host/rtl/Clock.h"
#include "trading/percent/_PCMBookingList.h"
#include "trading/percent/_PCMConfig.h"

namespace {
const QString PercentItem = QStringLiteral("{1BD1550F-C5F0-49EE-8312-CA10979D0AF6}");

// Groups "Fonds" (product types P1 settled here, P3 of another module) and "Aktien" (P2); today is
// 2023-04-15.
class PercentFormsTest : public TTradingSessionTest {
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
    Funds = Insert("nwm_producttypegroups", {{"descr", "Fonds"}});
    Shares = Insert("nwm_producttypegroups", {{"descr", "Aktien"}});
    P1 = Insert("nwm_producttypes", {{"descr", "P1"}, {"dbschema", "nwm_products"}, {"currencyid", Eur}, {"calc_module", PercentItem},
                                     {"producttypegroupid", Funds}, {"pcm_bookingtype", 1}, {"pcm_invmode", 1}});
    P2 = Insert("nwm_producttypes", {{"descr", "P2"}, {"dbschema", "nwm_products"}, {"currencyid", Eur}, {"calc_module", PercentItem},
                                     {"producttypegroupid", Shares}, {"pcm_bookingtype", 0}, {"pcm_invmode", 1}});
    P3 = Insert("nwm_producttypes", {{"descr", "P3"}, {"dbschema", "nwm_products"}, {"currencyid", Eur}, {"producttypegroupid", Funds}});
    Contract("C1", P1, Eur, 1.0, 10000);
  }
  qint64 Result(const char* AName, double AValDate, qint64 AGroup, qint64 AType, qint64 APass = 0) {
    return Insert("pcm_bookings", {{"descr", AName}, {"valdate", AValDate}, {"producttypegroupid", AGroup}, {"producttypeid", AType},
                                   {"percentval", 2.0}, {"calcpassid", APass}});
  }
  qint64 CalcRow(qint64 AType, int AOrder, double APercent) {
    return Insert("pcm_calcsettings", {{"producttypeid", AType}, {"calcorder", AOrder}, {"validprcfrom", -100.0}, {"validprcto", 100.0},
                                       {"percent", APercent}, {"bookingmode", 1}});
  }
  static QStringList Names(const TQVRecordSet& ASet) {
    QStringList names;
    for (int i = 0; i < ASet.RecordCount(); ++i)
      names.append(ASet.Value(i, QStringLiteral("descr")).toString());
    return names;
  }
  // The rows of P1 by their order: percent and number.
  QStringList Order(TPCMConfig& AConfig) {
    QStringList rows;
    const TQVRecordSet& set = AConfig.CalcSettings();
    for (int i = 0; i < set.RecordCount(); ++i)
      rows.append(QStringLiteral("%1:%2").arg(set.Value(i, QStringLiteral("percent")).toDouble()).arg(set.Value(i, QStringLiteral("calcorder")).toInt()));
    return rows;
  }

  qint64 Funds = -1, Shares = -1, P1 = -1, P2 = -1, P3 = -1;
};

// The results follow the current group and the period; without a current group they are closed. The
// product types offered are the group's that this module settles. A settled result cannot be changed;
// its copy is stored open.
TEST_F(PercentFormsTest, TheResultsFollowTheGroup) {
  qint64 settled = -1;
  Start([&] {
    Result("March", EncodeDate(2023, 3, 31), Funds, P1);
    Result("April", EncodeDate(2023, 4, 10), Funds, 0);
    settled = Result("Settled", EncodeDate(2023, 4, 11), Funds, P1, 9);
    Result("Shares April", EncodeDate(2023, 4, 12), Shares, P2);
  });
  TPCMBookingList list(Db());
  list.SetLanguage(QStringLiteral("en"));
  list.AfterShow();
  ASSERT_EQ(list.CurrentGroupID(), Shares);  // "Aktien" comes first
  EXPECT_EQ(Names(list.Bookings()), QStringList{"Shares April"});
  ASSERT_TRUE(list.Groups().Locate(QStringLiteral("id"), Funds));
  EXPECT_EQ(Names(list.Bookings()), QStringList{"April"});
  list.SetDontShowCalced(false);
  list.SetDateFrom({});
  EXPECT_EQ(Names(list.Bookings()), (QStringList{"March", "April", "Settled"}));
  list.MonthBack();
  EXPECT_EQ(Names(list.Bookings()), QStringList{"March"});

  QStringList choices;
  for (const auto& choice : list.LookupChoices(QStringLiteral("producttypeid")))
    choices.append(choice.second);
  EXPECT_EQ(choices, QStringList{"P1"});

  list.WholeYear();
  ASSERT_TRUE(list.Bookings().Locate(QStringLiteral("id"), settled));
  EXPECT_FALSE(list.CanEditCurrent());
  EXPECT_THROW(list.DeleteBookings(), EQVUserMessageException);
  list.CopyBooking();
  list.Bookings().Post();
  const qint64 copy = list.Bookings().AsInteger(QStringLiteral("id"));
  EXPECT_TRUE(list.CanEditCurrent());
  EXPECT_EQ(Rows("pcm_bookings", {"descr", "calcpassid", "producttypegroupid"}, QStringLiteral("id"), copy), QStringList{"Settled 0 " + N(Funds)});

  // A new result belongs to the current group.
  list.NewBooking();
  list.Bookings().SetValue(QStringLiteral("descr"), QStringLiteral("New"));
  list.Bookings().Post();
  EXPECT_EQ(Rows("pcm_bookings", {"producttypegroupid", "calcpassid"}, QStringLiteral("descr"), QStringLiteral("New")), QStringList{N(Funds) + " 0"});
  list.DeleteBookings();
  EXPECT_TRUE(Rows("pcm_bookings", {"id"}, QStringLiteral("descr"), QStringLiteral("New")).isEmpty());

  for (qint64 group : {Funds, Shares}) {
    TClientSQL remove(Db(), QStringLiteral("nwm_producttypegroups"), csaDelete);
    remove.Filters().AddFilter(QStringLiteral("id"), group);
    remove.Execute();
  }
  list.Groups().Refresh();
  EXPECT_EQ(list.CurrentGroupID(), 0);
  EXPECT_FALSE(list.Bookings().Active());
}

// Rows whose numbers have gaps and repeats are numbered 0, 1, 2, ... by the first move; up on the first
// row and down on the last only renumber; adding, copying and deleting leave no gaps.
TEST_F(PercentFormsTest, CalculationRowsKeepTheirNumbering) {
  Start([&] {
    CalcRow(P1, 5, 10);
    CalcRow(P1, 5, 20);
    CalcRow(P1, 9, 30);
    CalcRow(P2, 0, 99);
  });
  TPCMConfig config(Db());
  config.AfterShow();
  ASSERT_TRUE(config.ProductTypes().Locate(QStringLiteral("id"), P1));
  EXPECT_EQ(Order(config), (QStringList{"10:5", "20:5", "30:9"}));
  config.CalcSettings().First();
  config.MoveCalcSetting(TPCMConfig::mdUp);
  EXPECT_EQ(Order(config), (QStringList{"10:0", "20:1", "30:2"}));
  config.MoveCalcSetting(TPCMConfig::mdDown);
  EXPECT_EQ(Order(config), (QStringList{"20:0", "10:1", "30:2"}));
  EXPECT_EQ(config.CalcSettings().AsFloat(QStringLiteral("percent")), 10.0);  // the moved row stays current
  config.CalcSettings().Last();
  config.MoveCalcSetting(TPCMConfig::mdDown);
  EXPECT_EQ(Order(config), (QStringList{"20:0", "10:1", "30:2"}));
  config.MoveCalcSetting(TPCMConfig::mdUp);
  EXPECT_EQ(Order(config), (QStringList{"20:0", "30:1", "10:2"}));

  config.CalcSettings().First();
  config.CopyCalcSetting();
  EXPECT_EQ(Order(config), (QStringList{"20:0", "30:1", "10:2", "20:3"}));
  config.CalcSettings().First();
  config.DeleteCalcSetting();
  EXPECT_EQ(Order(config), (QStringList{"30:0", "10:1", "20:2"}));
  config.AddCalcSetting();
  EXPECT_EQ(Order(config), (QStringList{"30:0", "10:1", "20:2", "0:3"}));
  EXPECT_EQ(Rows("pcm_calcsettings", {"percent", "calcorder"}, QStringLiteral("producttypeid"), P2), QStringList{"99.00 0"});
}

// The trader split shows for a product type that books the sum of its results, and follows a change of
// its booking type; the viewer's lists in both languages.
TEST_F(PercentFormsTest, TheTraderSplitFollowsTheBookingType) {
  Start();
  TPCMConfig config(Db());
  QList<bool> told;
  config.OnHandlerSplitVisibleChanged = [&](bool AVisible) { told.append(AVisible); };
  config.AfterShow();
  ASSERT_TRUE(config.ProductTypes().Locate(QStringLiteral("id"), P1));
  EXPECT_TRUE(config.HandlerSplitVisible());
  config.SetProductTypeValue(QStringLiteral("pcm_bookingtype"), 0);
  EXPECT_FALSE(config.HandlerSplitVisible());
  EXPECT_EQ(Rows("nwm_producttypes", {"pcm_bookingtype"}, QStringLiteral("id"), P1), QStringList{"0"});
  ASSERT_TRUE(config.ProductTypes().Locate(QStringLiteral("id"), P2));
  config.SetProductTypeValue(QStringLiteral("pcm_bookingtype"), 1);
  EXPECT_TRUE(config.HandlerSplitVisible());
  EXPECT_EQ(told.last(), true);
  EXPECT_EQ(config.ProductTypes().RecordCount(), 2);  // P3 belongs to another module

  config.SetLanguage(QStringLiteral("de"));
  EXPECT_EQ(config.ValueList(QStringLiteral("pcm_bookingtype")).value(1).second, QStringLiteral("Summe der Handelsergebnisse"));
  EXPECT_TRUE(config.InfoText().startsWith(QStringLiteral("Platzhalter für Buchungstext:\n%TRNUMBER% - Transaktions-Nummer")));
  config.SetLanguage(QStringLiteral("en"));
  EXPECT_EQ(config.ValueList(QStringLiteral("percentmode")).value(2).second, QStringLiteral("Percent of the amount left"));
  EXPECT_EQ(config.InfoText().count(u'\n'), 6);
}

}  // namespace
