// Payouts: the counter booking on the debit account type, the payout row, its currency, and what a
// failing insert or counter booking leaves.
#include "EngineTest.h"

#include "host/data/Database.h"
#include "host/data/DbConnection.h"

namespace {

// Payout row columns, in the order the expected rows list them; the last one receives the 4 that
// PayOut passes.
const QStringList PayoutFields = {"addressid", "valdate", "amount", "currencyid", "payrecordtypeid", "descr",
                                  "calcpassid", "payoutrecordtypeid"};
const QStringList DebitFields = {"adressid", "amount", "valdate", "descr", "payrecordtypeid", "productid",
                                 "accounttypeid", "ispayout", "executeid", "calcpassid", "provfactor", "provpercent"};

class NWMPayoutsTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    FPayoutType = PayRecordType(QStringLiteral("Payout"));
    FDebitType = PayRecordType(QStringLiteral("Debit"));
    // This account type's description, Commission, is the name the counter-booking log line ends
    // with.
    FDebitAccount = Insert(QStringLiteral("nwm_accounttypes"), {{"descr", "Commission"}});
  }
  bool PayOut(qint64 APerson, double APayout, double ADebit, qint64 ACurrency, qint64 ADebitAccountType) {
    // Value date Day1 and description May are fixed; ADebit is the counter-booking amount, and a
    // currency of -1 takes the person's currency.
    return ExtFunc().Do_AddPayOutRecord(APerson, Day1, APayout, ADebit, ACurrency, ADebitAccountType, FDebitType,
                                        FPayoutType, QStringLiteral("May"), 4);
  }
  qint64 Person(const QVariant& ACurrency) {
    const qint64 person = Insert(QStringLiteral("adresses"), {{"firstname", "Ann"}, {"name", "Ames"}});
    // A null ACurrency stores a person without a currency, which the currency test expects to fall
    // back to FCurrency.
    Insert(QStringLiteral("nwm_addressfields"), {{"addressid", person}, {"currencyid", ACurrency}});
    return person;
  }
  // Inserts into the table fail from now on, on either backend.
  void RefuseInserts(const QString& ATable) {
    TDbConnection& connection = db().Connection();
    // PostgreSQL needs a trigger function that raises, while SQLite raises ABORT in the trigger
    // body; either way every later insert into the table fails. The fixed names allow one call per
    // test database.
    if (FTestDb->IsPostgres()) {
      connection.Exec(QStringLiteral("CREATE FUNCTION nwm_test_refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                     "$$BEGIN RAISE EXCEPTION 'inserts refused'; END$$"));
      connection.Exec(QStringLiteral("CREATE TRIGGER nwm_test_refuse BEFORE INSERT ON %1 FOR EACH ROW "
                                     "EXECUTE FUNCTION nwm_test_refuse()")
                          .arg(ATable));
    } else {
      connection.Exec(QStringLiteral("CREATE TRIGGER nwm_test_refuse BEFORE INSERT ON %1 BEGIN "
                                     "SELECT RAISE(ABORT, 'inserts refused'); END")
                          .arg(ATable));
    }
  }

  qint64 FPayoutType = -1;
  qint64 FDebitType = -1;
  qint64 FDebitAccount = -1;
};

TEST_F(NWMPayoutsTest, ACounterBookingGoesFirstOnlyWithADebitAccountTypeAndAnAmount) {
  const struct {
    qint64 DebitAccountType;
    double Debit;
    bool Booked;
  } cases[] = {{FDebitAccount, -100, true}, {0, -100, true}, {-1, -100, false}, {FDebitAccount, 0, false}};
  const qint64 person = Person(FCurrency);
  for (const auto& c : cases) {
    // Each case runs a pass of its own, and every row check filters on LastPass so earlier cases
    // do not count.
    ASSERT_TRUE(Run([&](INWMCalcExtFunc&) { EXPECT_TRUE(PayOut(person, 100, c.Debit, -1, c.DebitAccountType)); }));
    const QStringList log = TakeLog();
    const QString payoutLine = QStringLiteral("Payout-booking: 100.00 Payout (May)");
    ASSERT_TRUE(log.contains(payoutLine)) << log.join(u'\n').toStdString();
    EXPECT_EQ(Rows(QStringLiteral("nwm_payoutrecords"), PayoutFields, "calcpassid", LastPass()),
              (QList<QVariantList>{{person, Day1, 100.0, FCurrency, FPayoutType, "May", LastPass(), 4}}));
    const auto debits = Rows(QStringLiteral("nwm_accountrecords"), DebitFields, "calcpassid", LastPass());
    if (!c.Booked) {
      EXPECT_TRUE(debits.isEmpty()) << c.DebitAccountType << ' ' << c.Debit;
      continue;
    }
    // One person account record of the payout, whatever the person's group says: no rule, no splitter.
    EXPECT_EQ(debits, (QList<QVariantList>{{person, c.Debit, Day1, "May", FDebitType, -1, c.DebitAccountType, true, -1,
                                            LastPass(), 1.0, 0.0}}));
    // With account type 0 there is no account type name, so the expected line ends right after "to
    // account ".
    const qsizetype debitLine = log.indexOf(
        QStringLiteral("Person-Accoount-Booking: -100.00 Debit (May) to account %1")
            .arg(c.DebitAccountType == FDebitAccount ? QStringLiteral("Commission") : QString()));
    EXPECT_GE(debitLine, 0) << log.join(u'\n').toStdString();
    // Both indexes are known to be found here, so the comparison proves the order in the log.
    EXPECT_LT(debitLine, log.indexOf(payoutLine)) << "the counter booking before the payout";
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
    // No debit and account type -1, so only the payout row is written.
    ASSERT_TRUE(Run([&](INWMCalcExtFunc&) { EXPECT_TRUE(PayOut(person, 10, 0, c.Given, -1)); }));
    EXPECT_EQ(Rows(QStringLiteral("nwm_payoutrecords"), {"currencyid"}, "calcpassid", LastPass()),
              (QList<QVariantList>{{c.Expected}}))
        << c.Given;
  }
}

TEST_F(NWMPayoutsTest, AFailedInsertAnswersFalseAndTheAbortRollsThePassBackWithTheDebit) {
  const qint64 person = Person(FCurrency);
  RefuseInserts(QStringLiteral("nwm_payoutrecords"));
  ExecuteResult = false;
  // Run answers false because the pass aborts, and the checks after it see the state after the
  // rollback.
  EXPECT_FALSE(Run([&](INWMCalcExtFunc&) {
    EXPECT_FALSE(PayOut(person, 100, -100, -1, FDebitAccount));
    EXPECT_EQ(Rows(QStringLiteral("nwm_accountrecords"), {"amount", "ispayout"}),
              (QList<QVariantList>{{-100.0, true}}))
        << "the counter booking stays until the rollback";
  }));
  const QStringList errors = TakeErrors();
  ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
  EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Error adding record to payout-account"))) << errors[0].toStdString();
  // Both tables are empty after the rollback, while the pass row itself remains with the state
  // expected below.
  EXPECT_TRUE(Rows(QStringLiteral("nwm_accountrecords"), {"id"}).isEmpty());
  EXPECT_TRUE(Rows(QStringLiteral("nwm_payoutrecords"), {"id"}).isEmpty());
  EXPECT_EQ(Rows(QStringLiteral("nwm_calcpasses"), {"calcpassstateid"}, "id", LastPass()),
            (QList<QVariantList>{{2}}));
}

TEST_F(NWMPayoutsTest, ARefusedCounterBookingWritesNoPayout) {
  const qint64 person = Person(FCurrency);
  RefuseInserts(QStringLiteral("nwm_accountrecords"));
  // Here Run still answers true: PayOut answers false, one error is logged and no payout row
  // exists after the pass.
  ASSERT_TRUE(Run([&](INWMCalcExtFunc&) { EXPECT_FALSE(PayOut(person, 100, -100, -1, FDebitAccount)); }));
  EXPECT_EQ(TakeErrors().size(), 1);
  EXPECT_TRUE(Rows(QStringLiteral("nwm_payoutrecords"), {"id"}).isEmpty());
}

}  // namespace
