// Contract-account and gross bookings through the call-back interface: rows, booking values,
// forwarding through nested levels, group sums, book-backs and the guard of the interface.
#include "EngineTest.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbDialect.h"

#include "host/qvxml/NamedVariantList.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"
#include "plugins/src/persons/_NWMCalcRecord.h"

#include <chrono>
#include <future>

namespace {

// Exercises the engine's booking call-back interface against the database. Each test creates
// contracts and pay record types through the EngineTest helpers, then runs a pass with Run. The
// pass's lambda books through INWMCalcExtFunc or Bookings(), and the test reads the written rows
// back with Rows, comparing them column by column. Forwards to calculation items are checked in
// FReceived, log lines through TakeLog and error lines through TakeErrors. OnGross lets a test act
// on the record the gross item receives. AccountFields is the column list Account reads by
// default, in the order the expected rows give their values.
const QStringList AccountFields = {"productid", "payrecordtypeid", "amount", "groupamount", "paymenttype", "iswinpart",
                                   "executeid"};

// Fixture that only adds two shorthands over EngineTest: a contract-account booking and a read of
// the account table.
class NWMBookingsTest : public EngineTest {
protected:
  // Books AIncome as both amount and income, with -1 for the ids it leaves open. It returns the
  // interface's answer, which the tests below expect to be false when the booking is refused or
  // fails.
  bool Book(INWMCalcExtFunc& AExt, qint64 AContract, qint64 AType, double AIncome, TDateTime AValDate = Day1,
            const QString& ADescr = QStringLiteral("b")) {
    return AExt.Do_AddProductAccountRecord(nullptr, -1, AContract, AType, -1, AValDate, ADescr, AIncome, AIncome);
  }
  // Returns every row of nwm_productaccountrecords with the given columns, in the order Rows
  // yields them.
  QList<QVariantList> Account(const QStringList& AFields = AccountFields) {
    return Rows(QStringLiteral("nwm_productaccountrecords"), AFields);
  }
};

TEST_F(NWMBookingsTest, ATypeWithoutGrossItemIsWrittenAndNotForwardedAnIndirectOneOnlyForwarded) {
  const qint64 contract = Contract(QStringLiteral("C1"));
  const qint64 plain = PayRecordType(QStringLiteral("Plain"));
  const qint64 indirect = PayRecordType(QStringLiteral("Indirect"), {{"handlevirt", 1}, {"calc_module", Gross}});
  // The out parameters start at 0, so the expectations below show what each call wrote into them.
  qint64 plainPass = 0, forwardedPass = 0, offPass = 0;
  ASSERT_TRUE(Run([&](INWMCalcExtFunc&) {
    // The true after the out parameter and its -1 turns forwarding on. A type with no gross item
    // is written all the same.
    Bookings().AddProductAccountRecord(nullptr, 5, contract, plain, -1, Day1, "p", 10, 10, plainPass, -1, true, false,
                                       0, nullptr, 0, -1);
    // handlevirt 1 with a gross item: with forwarding on, the booking goes to Gross alone and no
    // account row is written.
    Bookings().AddProductAccountRecord(nullptr, 5, contract, indirect, -1, Day1, "i", 20, 20, forwardedPass, -1, true,
                                       false, 0, nullptr, 0, -1);
    // Forwarding off (a gross booking's counter booking): written like a direct type.
    Bookings().AddProductAccountRecord(nullptr, 5, contract, indirect, -1, Day1, "o", 30, 30, offPass, -1, false,
                                       false, 0, nullptr, 0, -1);
  }));
  // A written booking leaves -1 in the out parameter. Only the forwarded one gets the number of
  // the pass it went into.
  EXPECT_EQ(plainPass, -1);
  EXPECT_EQ(forwardedPass, LastPass());
  EXPECT_EQ(offPass, -1);
  // Two rows, 10 and 30, both stamped with the pass; the forwarded 20 has no row.
  EXPECT_EQ(Account({"payrecordtypeid", "amount", "calcpassid"}),
            (QList<QVariantList>{{plain, 10.0, LastPass()}, {indirect, 30.0, LastPass()}}));
  // AccountRecID is -1 because no row backs the forward, and a contract-account forward comes
  // without the person structure.
  ASSERT_EQ(FReceived.size(), 1);
  EXPECT_EQ(FReceived[0].ModuleID, QLatin1String(Gross));
  EXPECT_EQ(FReceived[0].AmountIncome, 20.0);
  EXPECT_EQ(FReceived[0].AccountRecID, -1);
  EXPECT_FALSE(FReceived[0].WithStructure);
}

TEST_F(NWMBookingsTest, GroupPartsAreSummedAfterTheItemAndTheSumIsForwarded) {
  const qint64 c1 = Contract(QStringLiteral("C1"));
  const qint64 c2 = Contract(QStringLiteral("C2"));
  // gouppayment 2 makes the type a group item, and iswinbook 3 makes only its sums win parts.
  const qint64 group =
      PayRecordType(QStringLiteral("Bonus"), {{"gouppayment", 2}, {"iswinbook", 3}, {"calc_module", Gross}});
  ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) {
    EXPECT_TRUE(Book(AExt, c1, group, 10));
    EXPECT_TRUE(Book(AExt, c1, group, 15));
    EXPECT_TRUE(Book(AExt, c2, group, 7));
    // No forward happens while the parts are booked; the sums and their forwards follow after the
    // lambda returns.
    EXPECT_TRUE(FReceived.isEmpty()) << "group parts are not forwarded";
  }));
  // Each part is stored with amount 0, its value in groupamount, paymenttype 1 and executeid -1.
  // After the parts comes one sum per contract with paymenttype 2, iswinpart 1 and executeid -2:
  // C1 gets 10 + 15 = 25 and C2 gets 7.
  EXPECT_EQ(Account(), (QList<QVariantList>{{c1, group, 0.0, 10.0, 1, 0, -1},
                                            {c1, group, 0.0, 15.0, 1, 0, -1},
                                            {c2, group, 0.0, 7.0, 1, 0, -1},
                                            {c1, group, 25.0, 0.0, 2, 1, -2},
                                            {c2, group, 7.0, 0.0, 2, 1, -2}}));
  // The sum row's text is "Sum " followed by the type's name.
  EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), {"descr"}, "paymenttype", 2).value(0).value(0),
            QStringLiteral("Sum Bonus"));
  // Two forwards, one per sum; the first carries C1's 25.
  ASSERT_EQ(FReceived.size(), 2);
  EXPECT_EQ(FReceived[0].AmountIncome, 25.0);
}

TEST_F(NWMBookingsTest, WinPartsFollowTheTypeAndTheMaxFullItsMode) {
  const struct {
    int IsWinBook;
    int CalcMFDown;
    QList<QVariantList> Expected;  // iswinpart, maxfull, winpercent per booking of 100 then -30
  } cases[] = {
      {2, 1, {{1, 100.0, 0.0}, {1, 100.0, -30.0}}},
      {1, 1, {{0, 100.0, 0.0}, {0, 100.0, 0.0}}},
      {1, 2, {{0, 100.0, 0.0}, {0, 70.0, 0.0}}},
      // "On group" is a win part only in a group sum, never as a single booking.
      {3, 1, {{0, 100.0, 0.0}, {0, 100.0, 0.0}}},
  };
  // With iswinbook 2 both bookings are win parts, and the second has winpercent -30 * 100 / 100 =
  // -30. Types 1 and 3 give no win part and winpercent 0. calcmfdown 1 keeps maxfull at 100 after
  // the -30, while 2 lowers it to 100 - 30 = 70.
  for (const auto& c : cases) {
    // A contract per case keeps the cases' rows apart, as the read filters by productid.
    const qint64 contract = Contract(QStringLiteral("C%1%2").arg(c.IsWinBook).arg(c.CalcMFDown));
    const qint64 type = PayRecordType(QStringLiteral("T"), {{"iswinbook", c.IsWinBook}, {"calcmfdown", c.CalcMFDown}});
    ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) {
      EXPECT_TRUE(Book(AExt, contract, type, 100, Day1));
      // The minus booking a day later is worked out on the base of 100 left by the first.
      EXPECT_TRUE(Book(AExt, contract, type, -30, Day1 + 1));
    }));
    EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), {"iswinpart", "maxfull", "winpercent"}, "productid",
                   contract),
              c.Expected)
        << c.IsWinBook << c.CalcMFDown;
  }
  // No mode, 3 included, logs an error.
  EXPECT_TRUE(TakeErrors().isEmpty());
}

TEST_F(NWMBookingsTest, TheWinPercentPlaceholderTakesFifteenDecimalsInTheUsersNumberFormat) {
  const struct {
    TFormatSettings Format;
    const char* Second;
  } cases[] = {{TFormatSettings::English(), "12.500000000000000 %"},
               {TFormatSettings::German(), "12,500000000000000 %"}};
  for (const auto& c : cases) {
    // The format is set before the pass, so the text written into descr follows it.
    SetFormat(c.Format);
    // A new contract and type per case, so the first booking of each case starts from no base.
    const qint64 contract = Contract(QStringLiteral("W"));
    const qint64 win = PayRecordType(QStringLiteral("Win"), {{"iswinbook", 2}});
    ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) {
      // The first booking has no base: its percentage is 0, never a division by zero.
      EXPECT_TRUE(Book(AExt, contract, win, 100, Day1, QStringLiteral("%winpercent% %")));
      // The placeholder is replaced whatever its letter case. 12.5 on the base of 100 is 12.5
      // percent, printed with 15 decimals.
      EXPECT_TRUE(Book(AExt, contract, win, 12.5, Day1 + 1, QStringLiteral("%WinPercent% %")));
    }));
    const auto rows = Rows(QStringLiteral("nwm_productaccountrecords"), {"descr", "winpercent"}, "productid", contract);
    ASSERT_EQ(rows.size(), 2);
    // The expected text for the first row follows the format's decimal separator: a comma for
    // German, a point for English.
    EXPECT_EQ(rows[0][0].toString(), QString(c.Format.DecimalSeparator == u',' ? "0,000000000000000 %"
                                                                               : "0.000000000000000 %"));
    EXPECT_EQ(rows[0][1].toDouble(), 0.0);
    EXPECT_EQ(rows[1][0].toString(), QLatin1String(c.Second));
  }
}

TEST_F(NWMBookingsTest, ABookingDatedBeforeLaterRowsRecomputesTheirBookingValues) {
  const qint64 contract = Contract(QStringLiteral("C1"));
  const qint64 win = PayRecordType(QStringLiteral("Win"), {{"iswinbook", 2}});
  // Rows stay in the order they were written, so the 200 booked on Day1 comes last in the list. In
  // value-date order it is first: maxfull 200. Then 200 + 100 = 300 with 100 * 100 / 200 = 50
  // percent, then 300 + 50 = 350 with 50 * 100 / 300.
  ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) {
    Book(AExt, contract, win, 100, Day1 + 10);
    Book(AExt, contract, win, 50, Day1 + 20);
    Book(AExt, contract, win, 200, Day1);  // earlier than both
  }));
  // In value-date order: 200 (base 0), 100 on 200, 50 on 300.
  EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), {"amount", "maxfull", "winpercent"}),
            (QList<QVariantList>{{100.0, 300.0, 50.0}, {50.0, 350.0, 50.0 * 100 / 300}, {200.0, 200.0, 0.0}}));
}

// A pass works out a booking from the contract's rows it keeps; it must come to what a booking outside
// a pass works out from the database, also when a row was written beside the engine after the rows
// were read, or a row has no date.
TEST_F(NWMBookingsTest, ABookingInAPassComesToWhatTheDatabaseGivesOutsideAPass) {
  const qint64 win = PayRecordType(QStringLiteral("Win"), {{"iswinbook", 2}});
  // Writes a row straight into the table, past the engine, with pay record type 1 and no booking
  // values.
  const auto beside = [this](qint64 AContract, double AAmount, const QVariant& AValDate) {
    Insert(QStringLiteral("nwm_productaccountrecords"),
           {{"productid", AContract}, {"payrecordtypeid", 1}, {"amount", AAmount}, {"valdate", AValDate}});
  };
  const struct {
    const char* Name;
    // Each case's steps run twice: once in a pass for one contract and once outside any pass for
    // another. The two sets of rows must match.
    std::function<void(INWMCalcExtFunc&, qint64)> Steps;
  } cases[] = {
      {"a later row written beside the engine",
       [&](INWMCalcExtFunc& AExt, qint64 AContract) {
         EXPECT_TRUE(Book(AExt, AContract, win, 100, Day1));
         // Written after the pass read the contract's rows for the first booking, and dated after
         // the next booking.
         beside(AContract, 50, Day1 + 20);
         EXPECT_TRUE(Book(AExt, AContract, win, 200, Day1 + 10));  // the later row is worked out again
         EXPECT_TRUE(Book(AExt, AContract, win, 25, Day1 + 30));
       }},
      {"a row without a date",
       [&](INWMCalcExtFunc& AExt, qint64 AContract) {
         // A row without a value date stands before the bookings; both ways of working out must
         // treat it alike.
         beside(AContract, 30, QVariant());
         EXPECT_TRUE(Book(AExt, AContract, win, 100, Day1));
         EXPECT_TRUE(Book(AExt, AContract, win, 50, Day1 - 5));
       }},
  };
  for (const auto& c : cases) {
    // Fresh contracts per case, so each comparison holds only that case's rows.
    const qint64 inPass = Contract(QStringLiteral("P"));
    const qint64 outside = Contract(QStringLiteral("O"));
    ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) { c.Steps(AExt, inPass); })) << c.Name;
    // ExtFunc() called outside Run books without a pass; this is the reference the pass must
    // match.
    c.Steps(ExtFunc(), outside);
    const QStringList fields{"valdate", "amount", "maxfull", "winpercent", "iswinpart"};
    const QList<QVariantList> rows = Rows(QStringLiteral("nwm_productaccountrecords"), fields, "productid", inPass);
    EXPECT_EQ(rows, Rows(QStringLiteral("nwm_productaccountrecords"), fields, "productid", outside)) << c.Name;
    // At least three rows, so equal lists cannot come from two empty reads.
    EXPECT_GE(rows.size(), 3) << c.Name;
  }
  // The later row written beside the engine, worked out on the 300 before it.
  EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), {"amount", "maxfull", "winpercent"}, "valdate",
                 Day1 + 20),
            (QList<QVariantList>{{50.0, 350.0, 50.0 * 100 / 300}, {50.0, 350.0, 50.0 * 100 / 300}}));
  EXPECT_TRUE(TakeErrors().isEmpty());
}

// On PostgreSQL the rows a booking's recomputation reads are locked from that read until the pass ends,
// also those it does not write again (its own writes lock the others anyway): another user's change of
// an amount waits, so it cannot fall between the read and the values the pass derives from it. Another
// contract's rows are not held. (SQLite's pass holds the only writer's lock.)
TEST_F(NWMBookingsTest, RowsReadForARecomputationWaitForThePassOfAnotherConnection) {
  if (!db().Dialect().IsPostgres())
    GTEST_SKIP() << "SQLite allows one writer at a time";
  const qint64 c1 = Contract(QStringLiteral("C1"));
  const qint64 c2 = Contract(QStringLiteral("C2"));
  const qint64 win = PayRecordType(QStringLiteral("Win"), {{"iswinbook", 2}});
  ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) {
    Book(AExt, c1, win, 100, Day1);
    Book(AExt, c1, win, 100, Day1 + 10);
    Book(AExt, c2, win, 100, Day1);
  }));
  const auto rows = [&](qint64 AContract) {
    return Rows(QStringLiteral("nwm_productaccountrecords"), {"id"}, "productid", AContract);
  };
  // value(0) and value(1) rely on Rows giving C1's rows in the order written: Day1 first, then
  // Day1 + 10.
  const qint64 sameDay = rows(c1).value(0).value(0).toLongLong();  // read again, not written again
  const qint64 later = rows(c1).value(1).value(0).toLongLong();    // read and written again
  const qint64 other = rows(c2).value(0).value(0).toLongLong();
  // Changes one row's amount through an update statement of its own; below it runs on other
  // threads.
  const auto setAmount = [this](qint64 AID, double AAmount) {
    TClientSQL update(db(), QStringLiteral("nwm_productaccountrecords"), csaUpdate);
    update.AddField(QStringLiteral("amount"), AAmount);
    update.Filters().AddFilter(QStringLiteral("id"), AID);
    update.Execute();
  };
  std::future<void> onRead;
  // readWaited starts false and otherWaited true, so a lambda that never reaches its measurements
  // fails both expectations.
  bool readWaited = false;
  bool otherWaited = true;
  ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) {
    EXPECT_TRUE(Book(AExt, c1, win, 50, Day1));  // the rows of C1 from Day1 on are read, the later one rewritten
    // The future is declared outside the pass because the update stays blocked until the pass
    // ends. A std::async future blocks in its destructor, so a local one would wait on the pass
    // from within it.
    onRead = std::async(std::launch::async, [&] { setAmount(sameDay, 150); });
    // Still running after 500 ms counts as waiting on the lock.
    readWaited = onRead.wait_for(std::chrono::milliseconds(500)) == std::future_status::timeout;
    std::future<void> onOther = std::async(std::launch::async, [&] { setAmount(other, 150); });
    // The other contract's update must finish within 20 s while the pass still holds C1's rows.
    otherWaited = onOther.wait_for(std::chrono::seconds(20)) != std::future_status::ready;
    onOther.get();
  }));
  // Joined after Run has ended the pass, when the held update can go through.
  onRead.get();
  EXPECT_TRUE(readWaited);
  EXPECT_FALSE(otherWaited);
  // The other user's change came after the pass: it stands.
  EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), {"amount"}, "id", sameDay), (QList<QVariantList>{{150.0}}));
  // maxfull 250 = 100 + 50 + 100 comes from the amount 100 the pass read, not from the 150 written
  // after it.
  EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), {"amount", "maxfull"}, "id", later),
            (QList<QVariantList>{{100.0, 250.0}}));
  EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), {"amount"}, "id", other), (QList<QVariantList>{{150.0}}));
}

TEST_F(NWMBookingsTest, TheUserInterfaceCallUpdatesAnExistingRowAndAnswersTheNestedPass) {
  const qint64 contract = Contract(QStringLiteral("C1"));
  const qint64 win = PayRecordType(QStringLiteral("Win"), {{"iswinbook", 2}, {"calc_module", Gross}});
  // A row of a plain type on the day before gives the win booking a base of 100.
  ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) { Book(AExt, contract, PayRecordType("Base"), 100, Day1 - 1); }));
  // The row is inserted directly and then handed to the call by its id.
  const qint64 row = Insert(QStringLiteral("nwm_productaccountrecords"),
                            {{"productid", contract}, {"payrecordtypeid", win}, {"valdate", Day1}, {"amount", 25.0}});
  qint64 calcPass = -5;
  // Both the id and the account record argument name the existing row, so the call updates it
  // instead of inserting.
  Bookings().AddProductAccountRecord(nullptr, row, contract, win, -1, Day1, "entered", 25, 25, calcPass, row, true,
                                     false, 0, nullptr, 0, -1);
  // Outside Run the forward to Gross opens a new pass, numbered above the last run's.
  EXPECT_GT(calcPass, LastPass()) << "outside a run the forward opens a pass of its own";
  // 25 on the base of 100 gives winpercent 25 * 100 / 100 = 25 and maxfull 125.
  EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), {"iswinpart", "winpercent", "maxfull"}, "id", row),
            (QList<QVariantList>{{1, 25.0, 125.0}}));
  EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), {"id"}).size(), 2) << "no row inserted";
  EXPECT_EQ(FReceived.size(), 1);
}

TEST_F(NWMBookingsTest, GrossBookingsWriteCounterBookingsAndForwardToTheCareerItem) {
  const struct {
    const char* Name;
    bool DebAccount, DebAccountOnly, ForwardOnly;
    int GrossRows, CounterRows, Forwards;
  } cases[] = {
      {"plain", false, false, false, 1, 0, 1},
      {"with counter booking", true, false, false, 1, 1, 1},
      {"counter booking only", true, true, false, 0, 1, 0},
      {"counter booking and forward", true, true, true, 0, 1, 1},
      {"forward only", false, false, true, 0, 0, 1},
  };
  // calc_modulecareer names the Career item, so forwards from these gross bookings go there.
  const qint64 type = PayRecordType(QStringLiteral("Career"), {{"calc_modulecareer", Career}});
  for (const auto& c : cases) {
    const qint64 contract = Contract(QLatin1String(c.Name));
    FReceived.clear();
    // gross starts at -7, to show whether the call wrote a gross row id into it.
    qint64 gross = -7;
    ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) {
      // Per the table, DebAccount adds a counter booking on the contract account. DebAccountOnly
      // drops the gross row, and ForwardOnly forwards without a gross row.
      EXPECT_TRUE(AExt.Do_AddProductBruttoRecord(nullptr, 3, -1, contract, type, -1, Day1, "g", 80, 40, gross,
                                                 c.DebAccount, c.DebAccountOnly, 5, {}, {}, abbmDefault, c.ForwardOnly));
    }));
    EXPECT_EQ(Rows(QStringLiteral("nwm_productbruttorecords"), {"id"}, "productid", contract).size(), c.GrossRows)
        << c.Name;
    const auto counter = Rows(QStringLiteral("nwm_productaccountrecords"), {"amount"}, "productid", contract);
    EXPECT_EQ(counter.size(), c.CounterRows) << c.Name;
    if (!counter.isEmpty()) {
      // The counter booking carries the gross amount negated: 80 becomes -80.
      EXPECT_EQ(counter[0][0].toDouble(), -80.0) << c.Name;
    }
    ASSERT_EQ(FReceived.size(), c.Forwards) << c.Name;
    if (c.Forwards) {
      EXPECT_EQ(FReceived[0].ModuleID, QLatin1String(Career));
      EXPECT_TRUE(FReceived[0].WithStructure) << "career items get the pass's person structure";
      // With a gross row the forward carries its id; without one it carries the -7 the out
      // parameter held on entry.
      EXPECT_EQ(FReceived[0].BruttoRecID, c.GrossRows ? gross : -7);
    }
  }
}

// An id that names no registered item (a deleted career type's) forwards nowhere, and the log says so
// with the pay record type, the contract and the id.
TEST_F(NWMBookingsTest, CareerItemsAreChosenByIdOrByTypeWithFallbacks) {
  const qint64 contract = Contract(QStringLiteral("C1"));
  const struct {
    const char* Name;
    QVariantMap Type;
    double Amount;
    const char* Forward;
    const char* ForwardNeg;
    const char* Expected;  // "" = no forward
    const char* Missing;   // the id the warning names; "" = none
  } cases[] = {
      {"negative to the negative item", {{"calc_modulecareerneg", CareerNeg}, {"calc_modulecareer", Career}}, -5, "", "",
       CareerNeg, ""},
      {"negative without one to the career item", {{"calc_modulecareerneg", "{NONE}"}, {"calc_modulecareer", Career}},
       -5, "", "", Career, ""},
      {"then to the calculation item", {{"calc_module", Career}}, -5, "", "", Career, ""},
      {"an item of the wrong type gives none", {{"calc_modulecareer", Gross}}, 5, "", "", "", ""},
      {"an explicit id wins", {{"calc_modulecareer", Career}}, 5, CareerNeg, "", CareerNeg, ""},
      {"an unregistered explicit id gives none", {{"calc_modulecareer", Career}}, 5, "{NONE}", "", "", "{NONE}"},
      {"the negative explicit id for negative amounts", {{"calc_modulecareer", Career}}, -5, "", CareerNeg, CareerNeg, ""},
      {"a deleted career type's item", {{"calc_modulecareer", "{GONE}"}}, 5, "", "", "", "{GONE}"},
  };
  // Negative amounts try calc_modulecareerneg first, then calc_modulecareer, then calc_module.
  // "{NONE}" in calc_modulecareerneg falls through without a warning. A set but unregistered id,
  // explicit or from the type, gives no forward and one warning. An item of the wrong kind gives
  // neither.
  for (const auto& c : cases) {
    // A type per case, named after it, so the warning can be matched by name.
    const qint64 type = PayRecordType(QLatin1String(c.Name), c.Type);
    FReceived.clear();
    // Drops earlier log lines, so only this case's warning is filtered.
    TakeLog();
    qint64 gross = -1;
    ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) {
      // The last two arguments are explicit ids, the second used for negative amounts; either wins
      // over the type's items.
      AExt.Do_AddProductBruttoRecord(nullptr, 3, -1, contract, type, -1, Day1, "g", c.Amount, c.Amount, gross, false,
                                     false, 0, QLatin1String(c.Forward), QLatin1String(c.ForwardNeg));
    })) << c.Name;
    EXPECT_EQ(FReceived.isEmpty() ? QString() : FReceived[0].ModuleID, QLatin1String(c.Expected)) << c.Name;
    const QStringList warned = TakeLog().filter(QStringLiteral("which does not exist"));
    const QString expected = QStringLiteral("The pay record type \"%1\" of contract %2 forwards to the calculation item %3, "
                                            "which does not exist: the booking is not forwarded")
                                 .arg(QLatin1String(c.Name))
                                 .arg(contract)
                                 .arg(QLatin1String(c.Missing));
    // An empty Missing means no warning line at all.
    EXPECT_EQ(warned, *c.Missing ? QStringList{expected} : QStringList{}) << c.Name;
  }
  // A contract-account booking whose gross item is gone: kept, not forwarded, logged.
  const qint64 gone = PayRecordType(QStringLiteral("Gone"), {{"calc_module", "{GONE}"}});
  FReceived.clear();
  TakeLog();
  ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) {
    // The booking still answers true and its row is kept; only the forward is dropped.
    EXPECT_TRUE(AExt.Do_AddProductAccountRecord(nullptr, -1, contract, gone, -1, Day1, "a", 12, 12));
  }));
  EXPECT_TRUE(FReceived.isEmpty());
  EXPECT_EQ(TakeLog().filter(QStringLiteral("which does not exist")).size(), 1);
  const qint64 type = PayRecordType(QStringLiteral("Q"), {{"calc_modulecareerneg", CareerNeg}, {"calc_module", Gross}});
  // With motCareer the third argument picks the negative item. True gives CareerNeg; false finds
  // no calc_modulecareer and does not fall back to the Gross in calc_module.
  EXPECT_EQ(ExtFunc().Get_CalcModuleByPayRecordType(type, motCareer, true), QLatin1String(CareerNeg));
  EXPECT_EQ(ExtFunc().Get_CalcModuleByPayRecordType(type, motCareer, false), QString()) << "Gross is no career item";
  EXPECT_EQ(ExtFunc().Get_CalcModuleByPayRecordType(type, motBruttoCalculation), QLatin1String(Gross));
  // An id with no pay record type gives an empty name.
  EXPECT_EQ(ExtFunc().Get_CalcModuleByPayRecordType(999), QString());
}

TEST_F(NWMBookingsTest, BookBackNegatesTheGrossSumsOrBooksNothingForZeroSums) {
  const qint64 contract = Contract(QStringLiteral("C1"));
  const qint64 type =
      PayRecordType(QStringLiteral("Back"), {{"calc_modulecareer", Career}, {"calc_modulecareerneg", CareerNeg}});
  ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) {
    double amount = 1, income = 2;
    qint64 gross = 9;
    // With no gross rows yet, the book-back writes nothing: gross becomes -1 and amount stays 1.
    AExt.Do_BookBackContractBookings(nullptr, 1, contract, type, Day1, amount, income, gross, "back");
    EXPECT_EQ(gross, -1);
    EXPECT_EQ(amount, 1.0);
    qint64 first = -1;
    // Dated before Day1 with amount 30, income 20 and the 4 that shows up in dvol.
    AExt.Do_AddProductBruttoRecord(nullptr, 1, -1, contract, type, -1, Day1 - 2, "g", 30, 20, first, false, false, 4);
    // Dated after Day1, so the book-back up to Day1 leaves it out.
    AExt.Do_AddProductBruttoRecord(nullptr, 1, -1, contract, type, -1, Day1 + 5, "later", 99, 99, first);
    // Clears the two gross bookings' forwards, so only the book-back's is counted.
    FReceived.clear();
    AExt.Do_BookBackContractBookings(nullptr, 1, contract, type, Day1, amount, income, gross, "back");
    EXPECT_GT(gross, 0);
    // The sums are added to what amount and income held: 1 + 30 = 31 and 2 + 20 = 22.
    EXPECT_EQ(amount, 31.0);
    EXPECT_EQ(income, 22.0);
  }));
  // The book-back row negates the earlier booking's sums: -30, -20 and dvol -4.
  EXPECT_EQ(Rows(QStringLiteral("nwm_productbruttorecords"), {"amount_brutto", "amount_income", "dvol"}).last(),
            (QVariantList{-30.0, -20.0, -4.0}));
  ASSERT_EQ(FReceived.size(), 1);
  // The negative amount goes to the type's negative career item.
  EXPECT_EQ(FReceived[0].ModuleID, QLatin1String(CareerNeg));
}

// The records of a pass share the contract's row while it stands; a record made after the pass changed
// the row reads it again.
TEST_F(NWMBookingsTest, ARecordReadsTheContractRowAsItStandsWhenTheRecordIsMade) {
  const qint64 contract = Contract(QStringLiteral("C1"));
  const qint64 commission = PayRecordType(QStringLiteral("Commission"), {{"calc_module", Gross}});
  QStringList seen;
  // Records the contract number the record reads on each forward to Gross, and accepts the
  // booking.
  OnGross = [&](INWMCalcRecord* ARecord) {
    seen.append(ARecord->Get_Value(QStringLiteral("pnumber")));
    return true;
  };
  ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) {
    EXPECT_TRUE(Book(AExt, contract, commission, 10));
    EXPECT_TRUE(Book(AExt, contract, commission, 20));
    // Renames the contract inside the same pass, between the second and third bookings.
    TClientSQL rename(db(), QStringLiteral("nwm_products"), csaUpdate);
    rename.AddField(QStringLiteral("pnumber"), QStringLiteral("C1 renamed"));
    rename.Filters().AddFilter(QStringLiteral("id"), contract);
    rename.Execute();
    EXPECT_TRUE(Book(AExt, contract, commission, 30));
  }));
  // The first two records share the row read before the rename; the third reads it again.
  EXPECT_EQ(seen, (QStringList{"C1", "C1", "C1 renamed"}));
}

// The whole road: the executor books, the gross item books a gross booking through its record, which
// reaches the career item; every row carries the pass, the log shows the nested levels.
TEST_F(NWMBookingsTest, ABookingTravelsThroughNestedLevelsAndARefusalAbortsSilently) {
  const qint64 contract = Contract(QStringLiteral("C1"));
  const qint64 career = PayRecordType(QStringLiteral("Career"), {{"calc_modulecareer", Career}});
  const qint64 commission = PayRecordType(QStringLiteral("Commission"), {{"calc_module", Gross}});
  OnGross = [&](INWMCalcRecord* ARecord) {
    qint64 gross = -1;
    // The record books a gross booking on the career type with its own execute, account record,
    // contract, date and text. The amount is doubled and the income kept: 50 becomes 100 and 50.
    return ARecord->Do_AddProductBruttoRecord(nullptr, ARecord->Get_Pay_ExecuteDBID(), ARecord->Get_Pay_AccountRecDBID(),
                                              ARecord->Get_ProductDBID(), career, -1, ARecord->Get_Pay_ValDate(),
                                              ARecord->Get_Pay_Descr(false), ARecord->Get_Pay_Amount() * 2,
                                              ARecord->Get_Pay_AmountIncome(), gross);
  };
  ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) { EXPECT_TRUE(Book(AExt, contract, commission, 50)); }));
  // Both rows carry the number of the same pass.
  EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), {"amount", "calcpassid"}),
            (QList<QVariantList>{{50.0, LastPass()}}));
  EXPECT_EQ(Rows(QStringLiteral("nwm_productbruttorecords"), {"amount_brutto", "amount_income", "calcpassid"}),
            (QList<QVariantList>{{100.0, 50.0, LastPass()}}));
  // First the forward to Gross, then the one to Career.
  ASSERT_EQ(FReceived.size(), 2);
  EXPECT_EQ(FReceived[1].ModuleID, QLatin1String(Career));
  const QStringList log = TakeLog();
  EXPECT_TRUE(log.contains(QStringLiteral("Forward payment to module gross")));
  EXPECT_TRUE(log.contains(QStringLiteral("Forward payment to module career")));

  // Refused: False without an error line; the row stays until the pass is rolled back.
  OnGross = [](INWMCalcRecord*) { return false; };
  // With ExecuteResult false the run is expected to answer false, and the pass's rows are checked
  // to be gone afterwards.
  ExecuteResult = false;
  EXPECT_FALSE(Run([&](INWMCalcExtFunc& AExt) {
    EXPECT_FALSE(Book(AExt, contract, commission, 5));
    // A refusal by the item logs no error line.
    EXPECT_TRUE(TakeErrors().isEmpty());
    // Inside the pass the refused booking's row still exists.
    EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), {"id"}, "calcpassid", LastPass()).size(), 1);
  }));
  EXPECT_TRUE(Rows(QStringLiteral("nwm_productaccountrecords"), {"id"}, "calcpassid", LastPass()).isEmpty())
      << "gone with the rolled-back pass";
}

TEST_F(NWMBookingsTest, ForwardingIsBoundedAndAKeptRecordAnswersFalse) {
  const qint64 contract = Contract(QStringLiteral("C1"));
  const qint64 loop = PayRecordType(QStringLiteral("Loop"), {{"calc_module", Gross}});
  IntfPtr<INWMCalcRecord> kept;
  // Each forward to Gross books the same type again, which forwards again; the record is kept for
  // use after the pass.
  OnGross = [&](INWMCalcRecord* ARecord) {
    kept = ARecord;
    return ARecord->Do_AddProductAccountRecord(nullptr, -1, contract, loop, -1, Day1, "again", 1, 1);
  };
  // The loop stops at the forward limit and the booking answers false.
  ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) { EXPECT_FALSE(Book(AExt, contract, loop, 1)); }));
  const QStringList errors = TakeErrors();
  ASSERT_EQ(errors.size(), 1);
  // The one error names the type and the item it could not reach.
  EXPECT_TRUE(errors[0].contains(QStringLiteral("\"Loop\""))) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].contains(QStringLiteral("\"gross\""))) << errors[0].toStdString();
  // One forward per level, up to the limit.
  EXPECT_EQ(FReceived.size(), TNWMBookings::MaxForwardLevels);

  ASSERT_TRUE(kept);
  // A record kept past its pass refuses bookings with one error line and throws on reads.
  EXPECT_FALSE(kept->Do_AddProductAccountRecord(nullptr, -1, contract, loop, -1, Day1, "late", 1, 1));
  EXPECT_EQ(TakeErrors().size(), 1);
  EXPECT_THROW(kept->Get_CalcName(), Exception);
}

// Every catalogue column that the insert does not write is the caller's, initial shares among them.
TEST_F(NWMBookingsTest, ExtraValuesMustNameColumnsABookingMaySet) {
  const qint64 contract = Contract(QStringLiteral("C1"));
  const qint64 type = PayRecordType(QStringLiteral("T"));
  const struct {
    const char* Name;
    QVariant Value;
    bool Booked;
  } cases[] = {{"sourcecommissionid", 4711, true},
               {"SourceCommissionID", 4712, true},
               {"shares", 2.5, true},
               {"sharevaldate", Day1 - 10, true},
               {"sharecalcpassid", 7, true},
               {"calcpassid", 4711, false},
               {"id", 4711, false},
               {"nosuchcolumn", 4711, false},
               {"amount\"; DROP TABLE nwm_products; --", 4711, false}};
  // Each case puts one extra value into a new list and books with it. Names are matched to columns
  // whatever their letter case.
  for (const auto& c : cases) {
    IntfPtr<TNamedVariantList> info(NewInterfaced<TNamedVariantList>());
    info->SetValue(QLatin1String(c.Name), c.Value);
    // Row count before, to show that a refused booking adds no row.
    const qsizetype before = Account({"id"}).size();
    ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) {
      EXPECT_EQ(AExt.Do_AddProductAccountRecord(nullptr, -1, contract, type, -1, Day1, "x", 1, 1, 0, info.get()),
                c.Booked)
          << c.Name;
    }));
    const QStringList errors = TakeErrors();
    // A refused name gives an error and a booked one none.
    EXPECT_EQ(errors.isEmpty(), c.Booked) << c.Name;
    if (!c.Booked) {
      // The error names the refused value exactly as given, and no row is added.
      EXPECT_TRUE(errors.value(0).contains(QLatin1String(c.Name))) << errors.value(0).toStdString();
      EXPECT_EQ(Account({"id"}).size(), before) << c.Name;
      continue;
    }
    // The column is read under its lower-case name, which is where "SourceCommissionID" lands.
    const QVariant stored = Account({QString::fromLatin1(c.Name).toLower()}).last().value(0);
    // A double above 1000 here can only be Day1 - 10 and is compared as a date. 2.5 and the
    // integers compare as numbers.
    if (c.Value.typeId() == QMetaType::Double && c.Value.toDouble() > 1000)
      EXPECT_EQ(VarToDateTimeDef(stored), c.Value.toDouble()) << c.Name;
    else
      EXPECT_DOUBLE_EQ(VarToFloatDef(stored), c.Value.toDouble()) << c.Name;
  }
}

TEST_F(NWMBookingsTest, GuardedOperationsLogAndAnswerFalseUnguardedOnesLetErrorsThrough) {
  const qint64 contract = Contract(QStringLiteral("C1"));
  ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) {
    // 999 names no pay record type: the guarded call logs one line and answers false.
    EXPECT_FALSE(Book(AExt, contract, 999, 1));
    EXPECT_EQ(TakeErrors(), QStringList{QStringLiteral("Undefined paymenttype")});
    double maxFull = 5;
    TDateTime at = 0;
    // Mode 7 is not a known TWinPartMode. The out value is reset from 5 to 0 and the call answers
    // false.
    EXPECT_FALSE(AExt.Get_ContractMaxFull(contract, Day1, at, TWinPartMode(7), false, maxFull));
    EXPECT_EQ(maxFull, 0.0);
    EXPECT_EQ(TakeErrors(), QStringList{QStringLiteral("Not implemented WinPartMode!")});
    const qint64 type = PayRecordType(QStringLiteral("T"));
    qint64 gross = -1;
    double amount = 0, income = 0;
    // A gross row for the book-back below to find.
    ASSERT_TRUE(AExt.Do_AddProductBruttoRecord(nullptr, 1, -1, contract, type, -1, Day1, "g", 5, 5, gross));
    IntfPtr<TNamedVariantList> info(NewInterfaced<TNamedVariantList>());
    info->SetValue(QStringLiteral("calcpassid"), 1);
    // The extra values name calcpassid, which a booking may not set; the book-back lets that error
    // out as an exception.
    EXPECT_THROW(AExt.Do_BookBackContractBookings(nullptr, 1, contract, type, Day1, amount, income, gross, "b",
                                                  abbmDefault, {}, {}, info.get()),
                 Exception)
        << "book-back is not guarded";
    // An unknown field of the account type throws rather than answering false.
    EXPECT_THROW(AExt.Get_AccountTypeInfo(1, QStringLiteral("nosuchfield")), Exception);
    // 987654 names no contract: the call logs that it cannot read the contract and answers false.
    EXPECT_FALSE(AExt.Do_AddAccountRecord(nullptr, -1, 1, 1, Day1, "x", 1, 987654, -1, sbmBoth));
    EXPECT_EQ(TakeErrors(), QStringList{QStringLiteral("Can't query informations for contract id 987654")});
  }));
}

// The booking record's reads of its contract: a missing row (id -1, 0 or a deleted contract) reads as empty,
// values read as text come in the user's formats, and the data type follows the catalogue's column.
TEST_F(NWMBookingsTest, TheBookingRecordReadsItsContractAsTheUserSeesIt) {
  // 3000000001 is above the 32-bit signed maximum of 2147483647, so the expected text shows
  // Get_AsInteger keeps it whole. startdate Day1 + 0.5 is noon of Day1.
  const qint64 contract = Contract(QStringLiteral("C1"), {{"leverage", 1234.5}, {"startdate", Day1 + 0.5}, {"ownerid", 3000000001LL}});
  const qint64 deleted = Contract(QStringLiteral("C2"));
  // Deletes C2 again, so its id names no row.
  TClientSQL remove(db(), QStringLiteral("nwm_products"), csaDelete);
  remove.Filters().AddFilter(QStringLiteral("id"), deleted);
  remove.Execute();
  // A new record per read with only FProductDBID set; the seven reads are joined with '|'.
  const auto reads = [&](qint64 AContract) {
    IntfPtr<TNWMCalcRecord> record(NewInterfaced<TNWMCalcRecord>(&Calc()));
    record->FProductDBID = AContract;
    // Text reads follow the user's format (1234,5 in German), while Get_AsFloat returns a number
    // that arg prints with a point.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(record->Get_Value("pnumber"), record->Get_Value("leverage"), record->Get_Value("startdate"))
        .arg(record->Get_AsInteger("ownerid", false))
        .arg(record->Get_AsFloat("leverage"))
        .arg(record->Get_AsDate("startdate") == MinDateTime ? QStringLiteral("no date") : QStringLiteral("date"))
        .arg(record->Get_AsTime("startdate") == MinDateTime ? QStringLiteral("no time") : QStringLiteral("time"));
  };
  const struct {
    const char* Name;
    qint64 Contract;
    TFormatSettings Settings;
    QString Expected;
  } cases[] = {
      {"German", contract, TFormatSettings::German(), "C1|1234,5|15.03.2023 12:00:00|3000000001|1234.5|date|time"},
      {"English", contract, TFormatSettings::English(), "C1|1234.5|15/03/2023 12:00:00|3000000001|1234.5|date|time"},
      {"contract -1", -1, TFormatSettings::English(), "|||0|0|no date|no time"},
      {"contract 0", 0, TFormatSettings::English(), "|||0|0|no date|no time"},
      {"deleted contract", deleted, TFormatSettings::English(), "|||0|0|no date|no time"},
  };
  // For -1, 0 and a deleted contract, every read gives empty text, 0 or MinDateTime instead of an
  // error.
  for (const auto& c : cases) {
    SetFormat(c.Settings);
    EXPECT_EQ(reads(c.Contract), c.Expected) << c.Name;
  }
  // With no contract set, an unknown field name still throws.
  IntfPtr<TNWMCalcRecord> missing(NewInterfaced<TNWMCalcRecord>(&Calc()));
  EXPECT_THROW(missing->Get_Value("nosuchfield"), Exception) << "an unknown field is still an error";
}

TEST_F(NWMBookingsTest, TheBookingRecordsDataTypeFollowsTheColumn) {
  // Inserts a row into a table made for this test: a date, a time of day of 0.5 (noon) and a date
  // with time.
  const qint64 row = Insert(QStringLiteral("nwm_test_recordtypes"), {{"day", Day1}, {"clock", 0.5}, {"moment", Day1 + 0.5}});
  IntfPtr<TNWMCalcRecord> record(NewInterfaced<TNWMCalcRecord>(&Calc()));
  record->FProductDBID = row;
  // Points the record at that table instead of the contracts, so its columns decide the data
  // types.
  record->Set_SchemaName(QStringLiteral("@table:nwm_test_recordtypes"));
  // Columns left out of the insert still report their catalogue type.
  const QList<QPair<const char*, TCalcRecordDataType>> cases{
      {"day", crdtDate}, {"clock", crdtTime}, {"moment", crdtDateTime}, {"amount", crdtFloat},
      {"big", crdtInteger}, {"flag", crdtString}, {"note", crdtString}};
  for (const auto& [field, type] : cases)
    EXPECT_EQ(record->Get_DataType(QLatin1String(field)), type) << field;
  SetFormat(TFormatSettings::German());
  // Date and time columns read as text in the German format: a date without time, a time without
  // date.
  EXPECT_EQ(record->Get_Value("day"), "15.03.2023");
  EXPECT_EQ(record->Get_Value("clock"), "12:00:00");
}

}  // namespace
