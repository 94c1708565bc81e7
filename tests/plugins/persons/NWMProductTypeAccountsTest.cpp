// Product-type accounts: the row with its value per share, the conversion of the total, and the shares
// that contract bookings without shares receive; a deletion of the pass resets them.
#include "EngineTest.h"

namespace {

class NWMProductTypeAccountsTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    FUsd = Currency(QStringLiteral("USD"));
    // The stamp gives USD a rate of 2.0 from 50 days before Day1; the fund type uses bkdmode 1 in
    // FCurrency, and only the Deposit type has calcshares set.
    FStamp = RateStamp(Day1 - 50, {{FUsd, 2.0}});
    FFund = Insert(QStringLiteral("nwm_producttypes"), {{"descr", "Fund"}, {"bkdmode", 1}, {"currencyid", FCurrency}});
    FShareType = PayRecordType(QStringLiteral("Deposit"), {{"calcshares", true}});
    FPlainType = PayRecordType(QStringLiteral("Fee"));
  }
  // Contract-account bookings of the fund, in a pass of their own.
  void Deposits(const QList<std::tuple<qint64, qint64, double, TDateTime>>& ABookings) {
    // All bookings go into one pass; a failing booking stops the lambda at its ASSERT.
    ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) {
      for (const auto& [contract, type, amount, valDate] : ABookings)
        ASSERT_TRUE(AExt.Do_AddProductAccountRecord(nullptr, -1, contract, type, -1, valDate, "d", amount, amount));
    }));
  }
  // amount shares pass sharevaldate, per booking ("-" for no value).
  QStringList Shares() {
    QStringList lines;
    for (const QVariantList& row :
         Rows(QStringLiteral("nwm_productaccountrecords"), {"amount", "shares", "sharecalcpassid", "sharevaldate"})) {
      QStringList values;
      for (const QVariant& value : row)
        values.append(value.isNull() ? QStringLiteral("-") : value.toString());
      lines.append(values.join(u' '));
    }
    return lines;
  }

  qint64 FUsd = -1;
  qint64 FStamp = -1;
  qint64 FFund = -1;
  qint64 FShareType = -1;
  qint64 FPlainType = -1;
};

TEST_F(NWMProductTypeAccountsTest, TheRowCarriesTheValuePerShareAndBookingsWithoutSharesGetTheirs) {
  const qint64 contract = Contract(QStringLiteral("F-1"), {{"prtypeid", FFund}});
  Deposits({{contract, FShareType, 300, Day1}, {contract, FPlainType, 40, Day1}, {contract, FShareType, 100, Day1 + 5}});
  ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) {
    // 1000 over 50 shares gives a value per share of 20, and the value date Day1 + 1.5 is stored
    // as Day1 + 1.
    EXPECT_TRUE(AExt.Do_AddProductTypeAccountRecord(nullptr, FFund, Day1 + 1.5, 1000, 50));
  }));
  const qint64 pass = LastPass();
  EXPECT_EQ(Rows(QStringLiteral("nwm_producttypeaccount"), {"prtypeid", "valdate", "amount", "shares", "nav", "calcpassid"}),
            (QList<QVariantList>{{FFund, Day1 + 1, 1000.0, 50.0, 20.0, pass}}));
  EXPECT_EQ(Rows(QStringLiteral("nwm_producttypeaccount"), {"descr"}).value(0).value(0).toString(), QString())
      << "no conversion, no rate text";
  // Only the share type's booking up to the value date; the fee and the later deposit keep none.
  const QString day = QString::number(Day1 + 1);
  // The deposit of 300 up to that date gets 300 / 20 = 15 shares.
  EXPECT_EQ(Shares(), (QStringList{QStringLiteral("300 15 %1 %2").arg(pass).arg(day), "40 0 - -", "100 0 - -"}));
  const QStringList log = TakeLog();
  EXPECT_TRUE(log.contains(QStringLiteral("Product-account-bookings: 1,000.00 (50.00 shares)")));
  EXPECT_TRUE(log.contains(QStringLiteral("Booking about 300.00 for contract F-1 gets 15.00 shares")));

  // A later call gives shares only to bookings that hold none.
  ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) {
    // Now 2000 / 50 = 40 per share, so the deposit of 100 at Day1 + 5 gets 100 / 40 = 2.5 with the
    // new pass and date, while the 300 keeps its 15.
    EXPECT_TRUE(AExt.Do_AddProductTypeAccountRecord(nullptr, FFund, Day1 + 10, 2000, 50));
  }));
  const qint64 later = LastPass();
  EXPECT_EQ(Shares(), (QStringList{QStringLiteral("300 15 %1 %2").arg(pass).arg(day), "40 0 - -",
                                   QStringLiteral("100 2.5 %1 %2").arg(later).arg(Day1 + 10)}));

  // Deleting the later pass also removes its product-type account row, as the last check shows;
  // the earlier pass's shares stay.
  ASSERT_TRUE(Calc().DeleteCalculation(later, true));
  // Reset: no shares, no share date; the pass id stays as the deletion leaves it.
  EXPECT_EQ(Shares(), (QStringList{QStringLiteral("300 15 %1 %2").arg(pass).arg(day), "40 0 - -",
                                   QStringLiteral("100 0 %1 -").arg(later)}));
  EXPECT_EQ(Rows(QStringLiteral("nwm_producttypeaccount"), {"calcpassid"}), (QList<QVariantList>{{pass}}));
}

TEST_F(NWMProductTypeAccountsTest, NoSharesWithoutSharesOrForAccountValueTypes) {
  const qint64 byValue = Insert(QStringLiteral("nwm_producttypes"), {{"descr", "Value"}, {"bkdmode", 0}});
  const struct {
    const char* Name;
    qint64 ProductType;
    double TotalShares;
    double Nav;
  } cases[] = {{"no shares", FFund, 0, 0}, {"account value", byValue, 10, 100}};
  for (const auto& c : cases) {
    // Each case makes a new contract, so filtering on productid sees only that case's deposit.
    const qint64 contract = Contract(QStringLiteral("X"), {{"prtypeid", c.ProductType}});
    Deposits({{contract, FShareType, 300, Day1}});
    ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) {
      EXPECT_TRUE(AExt.Do_AddProductTypeAccountRecord(nullptr, c.ProductType, Day1, 1000, c.TotalShares));
    }));
    EXPECT_EQ(Rows(QStringLiteral("nwm_producttypeaccount"), {"nav"}, "calcpassid", LastPass()),
              (QList<QVariantList>{{c.Nav}}))
        << c.Name;
    EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), {"shares"}, "productid", contract),
              (QList<QVariantList>{{0.0}}))
        << c.Name;
  }
}

TEST_F(NWMProductTypeAccountsTest, TotalsAndContractsInOtherCurrenciesAreConverted) {
  const qint64 dollars = Contract(QStringLiteral("U-1"), {{"prtypeid", FFund}, {"currencyid", FUsd}});
  Deposits({{dollars, FShareType, 400, Day1}});
  // Takes the deposit pass's lines out of the log so only this pass's lines are checked.
  TakeLog();
  ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) {
    // 2000 USD are 1000 EUR at 2 USD per EUR: 10 shares of 100 EUR.
    EXPECT_TRUE(AExt.Do_AddProductTypeAccountRecord(nullptr, FFund, Day1, 2000, 10, FUsd));
  }));
  const auto rows = Rows(QStringLiteral("nwm_producttypeaccount"), {"amount", "nav", "descr"});
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0][0].toDouble(), 1000.0);
  EXPECT_EQ(rows[0][1].toDouble(), 100.0);
  EXPECT_FALSE(rows[0][2].toString().isEmpty()) << "the rate text";
  // The contract's 400 USD are 200 EUR: 2 shares.
  EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), {"shares"}), (QList<QVariantList>{{2.0}}));
  const QStringList log = TakeLog();
  const QString rateText = rows[0][2].toString();
  // The row's rate text also appears in both exchange lines, so the total and the contract booking
  // are converted with the same rate.
  EXPECT_TRUE(log.contains(QStringLiteral("Exchange 2,000.00 to 1,000.00 (%1)").arg(rateText))) << log.join(u'\n').toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Exchange 400.00 to 200.00 (%1)").arg(rateText)));
  EXPECT_TRUE(log.contains(QStringLiteral("Booking about 200.00 for contract U-1 gets 2.00 shares")));
}

TEST_F(NWMProductTypeAccountsTest, ARefusedConversionAnswersFalseWithAnErrorLineAndWritesNothing) {
  const qint64 yen = Currency(QStringLiteral("JPY"));  // no rate
  ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) {
    // The call answers false while Run still succeeds; one error is logged and no row is written.
    EXPECT_FALSE(AExt.Do_AddProductTypeAccountRecord(nullptr, FFund, Day1, 2000, 10, yen));
  }));
  EXPECT_EQ(TakeErrors().size(), 1);
  EXPECT_TRUE(Rows(QStringLiteral("nwm_producttypeaccount"), {"id"}).isEmpty());
}

}  // namespace
