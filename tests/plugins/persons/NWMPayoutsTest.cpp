// Payouts: the counter booking on the debit account type, the payout row, its currency, and what a
// failing insert or counter booking leaves.
#include "EngineTest.h"
#include "RecordingPersonBookings.h"

#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "plugins/src/persons/_NWMCalcGuard.h"
#include "plugins/src/persons/_NWMPayouts.h"

namespace {

const QStringList PayoutFields = {"addressid", "valdate", "amount", "currencyid", "payrecordtypeid", "descr",
                                  "calcpassid", "payoutrecordtypeid"};

class NWMPayoutsTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    FPersons = std::make_unique<TRecordingPersonBookings>(Calc());
    FPayouts = std::make_unique<TNWMPayouts>(Calc(), *FPersons);
    FPayoutType = PayRecordType(QStringLiteral("Payout"));
    FDebitType = PayRecordType(QStringLiteral("Debit"));
  }
  // As the call-back interface calls it.
  bool PayOut(qint64 APerson, double APayout, double ADebit, qint64 ACurrency, qint64 ADebitAccountType) {
    return RunGuarded(Calc(), nullptr, [&] {
      FPayouts->AddPayOutRecord(APerson, Day1, APayout, ADebit, ACurrency, ADebitAccountType, FDebitType, FPayoutType,
                                QStringLiteral("May"), 4);
      return true;
    });
  }
  qint64 Person(const QVariant& ACurrency) {
    const qint64 person = Insert(QStringLiteral("adresses"), {{"firstname", "Ann"}, {"name", "Ames"}});
    Insert(QStringLiteral("nwm_addressfields"), {{"addressid", person}, {"currencyid", ACurrency}});
    return person;
  }
  void RefusePayoutInserts() {
    const bool pg = FTestDb->IsPostgres();
    TDbConnection& connection = db().Connection();
    if (pg) {
      connection.Exec(QStringLiteral("CREATE FUNCTION nwm_test_refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                     "$$BEGIN RAISE EXCEPTION 'payouts refused'; END$$"));
      connection.Exec(QStringLiteral("CREATE TRIGGER nwm_test_refuse BEFORE INSERT ON nwm_payoutrecords FOR EACH ROW "
                                     "EXECUTE FUNCTION nwm_test_refuse()"));
    } else {
      connection.Exec(QStringLiteral("CREATE TRIGGER nwm_test_refuse BEFORE INSERT ON nwm_payoutrecords BEGIN "
                                     "SELECT RAISE(ABORT, 'payouts refused'); END"));
    }
  }

  std::unique_ptr<TRecordingPersonBookings> FPersons;
  std::unique_ptr<TNWMPayouts> FPayouts;
  qint64 FPayoutType = -1;
  qint64 FDebitType = -1;
};

TEST_F(NWMPayoutsTest, ACounterBookingGoesFirstOnlyWithADebitAccountTypeAndAnAmount) {
  const struct {
    qint64 DebitAccountType;
    double Debit;
    bool Booked;
  } cases[] = {{3, -100, true}, {0, -100, true}, {-1, -100, false}, {3, 0, false}};
  const qint64 person = Person(FCurrency);
  for (const auto& c : cases) {
    FPersons->Calls.clear();
    ASSERT_TRUE(Run([&](INWMCalcExtFunc&) { EXPECT_TRUE(PayOut(person, 100, c.Debit, -1, c.DebitAccountType)); }));
    const QStringList log = TakeLog();
    const QString payoutLine = QStringLiteral("Payout-booking: 100.00 Payout (May)");
    ASSERT_TRUE(log.contains(payoutLine)) << log.join(u'\n').toStdString();
    EXPECT_EQ(Rows(QStringLiteral("nwm_payoutrecords"), PayoutFields, "calcpassid", LastPass()),
              (QList<QVariantList>{{person, Day1, 100.0, FCurrency, FPayoutType, "May", LastPass(), 4}}));
    if (!c.Booked) {
      EXPECT_TRUE(FPersons->Calls.isEmpty()) << c.DebitAccountType << ' ' << c.Debit;
      continue;
    }
    ASSERT_EQ(FPersons->Calls.size(), 1);
    const auto& call = FPersons->Calls[0];
    EXPECT_TRUE(call.ThroughRules);
    EXPECT_EQ(call.StornoBookingRuleID, 0);
    const TNWMAccountBooking& b = call.Booking;
    EXPECT_EQ(std::tuple(b.ExecuteDBID, b.AddressID, b.Amount, b.ValDate, b.Descr, b.PayRecordType, b.ProductDBID,
                         b.ProductBruttoRecordDBID, b.StructBookingMode, b.AccountTypeID, b.IsPayOut, b.ProvisionsFactor,
                         b.ProvisionsPercent, b.PaymentSplitterTypeDBID, b.ContractInfos, b.CalcRecord),
              std::tuple(qint64(-1), person, c.Debit, Day1, QStringLiteral("May"), FDebitType, qint64(-1), qint64(-1),
                         sbmNone, c.DebitAccountType, true, 1.0, 0.0, qint64(0), nullptr, nullptr));
    EXPECT_LT(log.indexOf(QStringLiteral("person booking %1").arg(c.Debit)), log.indexOf(payoutLine))
        << "the counter booking before the payout";
  }
}

TEST_F(NWMPayoutsTest, ThePayoutCurrencyIsThePersonsOnlyForMinusOne) {
  const qint64 chf = Currency(QStringLiteral("CHF"));
  const struct {
    QVariant PersonCurrency;
    qint64 Given;
    qint64 Expected;
  } cases[] = {{QVariant(), -1, FCurrency}, {chf, -1, chf}, {chf, 0, 0}, {QVariant(), chf, chf}};
  for (const auto& c : cases) {
    const qint64 person = Person(c.PersonCurrency);
    ASSERT_TRUE(Run([&](INWMCalcExtFunc&) { EXPECT_TRUE(PayOut(person, 10, 0, c.Given, -1)); }));
    EXPECT_EQ(Rows(QStringLiteral("nwm_payoutrecords"), {"currencyid"}, "calcpassid", LastPass()),
              (QList<QVariantList>{{c.Expected}}))
        << c.Given;
  }
}

TEST_F(NWMPayoutsTest, AFailedInsertAnswersFalseAndTheAbortRollsThePassBackWithTheDebit) {
  const qint64 person = Person(FCurrency);
  RefusePayoutInserts();
  ExecuteResult = false;
  EXPECT_FALSE(Run([&](INWMCalcExtFunc&) {
    EXPECT_FALSE(PayOut(person, 100, -100, -1, 3));
    EXPECT_EQ(Rows(QStringLiteral("nwm_accountrecords"), {"amount", "ispayout"}),
              (QList<QVariantList>{{-100.0, true}}))
        << "the counter booking stays until the rollback";
  }));
  const QStringList errors = TakeErrors();
  ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
  EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Error adding record to payout-account"))) << errors[0].toStdString();
  EXPECT_TRUE(Rows(QStringLiteral("nwm_accountrecords"), {"id"}).isEmpty());
  EXPECT_TRUE(Rows(QStringLiteral("nwm_payoutrecords"), {"id"}).isEmpty());
  EXPECT_EQ(Rows(QStringLiteral("nwm_calcpasses"), {"calcpassstateid"}, "id", LastPass()),
            (QList<QVariantList>{{2}}));
}

TEST_F(NWMPayoutsTest, ARefusedCounterBookingWritesNoPayout) {
  const qint64 person = Person(FCurrency);
  FPersons->FailWith = QStringLiteral("no rate for CHF");
  ASSERT_TRUE(Run([&](INWMCalcExtFunc&) { EXPECT_FALSE(PayOut(person, 100, -100, -1, 3)); }));
  EXPECT_EQ(TakeErrors(), QStringList{QStringLiteral("no rate for CHF")});
  EXPECT_TRUE(Rows(QStringLiteral("nwm_payoutrecords"), {"id"}).isEmpty());
}

}  // namespace
