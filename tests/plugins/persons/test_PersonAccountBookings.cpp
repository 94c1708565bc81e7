// Person bookings on a test database: the storno reserve rules, the payment splitter and the rows of
// "nwm_accountrecords". Person 1 books in EUR (the base currency), person 2 in CHF (0.95 per EUR).
#include "PersonAccountTestServices.h"
#include "host/framework/HostSession.h"
#include "host/qvxml/NamedVariantList.h"
#include "plugins/src/persons/_NWMPaymentSplitter.h"
#include "plugins/src/persons/_NWMPersonAccountRecords.h"
#include "plugins/src/persons/_NWMStornoRules.h"
#include "support/TestDatabase.h"

#include <QRandomGenerator>

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Drives the person booking chain against a test database and checks what ends up in
// nwm_accountrecords. The fixture builds a service stub, then the account records on top of it,
// the payment splitter on both and the storno rules on all three, so a test can enter at the level
// it checks: Rules->AddAccountRecord, Splitter->SplitPayment or Records->AddPersonAccountRecord.
// Tests set up rule, splitter, formula and contract rows with Insert and clear shared tables
// between cases. They compare the rows read back through Rows(), taking the read order as the
// order of writing, and the log lines the stub collects.
struct TRow {
  double Amount;
  qint64 AccountType;
  QString Descr;
  qint64 Currency;
  TDateTime ValDate;
  double ProvPercent;
  double DVol, EVDVol, UVDVol;
  bool IsEV, IsUV, IsPayOut;
};

// Value date of every booking built by Booking(); the exchange rate stamp from 2024-01-01 in SetUp
// is already valid on it.
const TDateTime ValDate = EncodeDateTime(2024, 3, 15, 10, 30, 0, 0);

class PersonAccountBookingsTest : public DbTest {
protected:
  // The application is ensured before its catalogue files are listed, so the test database is
  // built from the same catalogues the host session uses.
  QStringList Catalogues() const override {
    TestDatabase::EnsureApplication();
    return THostSession::CatalogueFiles();
  }

  void SetUp() override {
    DbTest::SetUp();
    // EUR is flagged as the base currency, so only CHF needs a rate row: 0.95 CHF per EUR, which
    // turns 1000 EUR into 950 CHF.
    EUR = Insert("currencies", {{"code", "EUR"}, {"isbase", true}});
    CHF = Insert("currencies", {{"code", "CHF"}});
    const qint64 stamp = Insert("exratestamps", {{"validfrom", EncodeDate(2024, 1, 1)}});
    Insert("exrates", {{"exratestampid", stamp}, {"currencyid", CHF}, {"rate", 0.95}});
    Commission = Insert("nwm_accounttypes", {{"descr", "Commission"}});
    ReserveA = Insert("nwm_accounttypes", {{"descr", "Reserve A"}});
    ReserveB = Insert("nwm_accounttypes", {{"descr", "Reserve B"}});
    PayType = Insert("nwm_payrecordtype", {{"descr", "Bonus pay"}});
    // The stub takes the database; the objects below keep references to it and to one another, so
    // they are built in this order.
    Services = std::make_unique<TTestPersonAccountServices>(db());
    // Maps a person to its booking currency and calc mode group, with -1 for no group; person 2
    // books in CHF and persons 1 and 3 in EUR.
    Services->Persons = {{1, {EUR, -1}}, {2, {CHF, -1}}, {3, {EUR, -1}}};
    Records = std::make_unique<TNWMPersonAccountRecords>(*Services);
    Splitter = std::make_unique<TNWMPaymentSplitter>(*Services, *Records);
    Rules = std::make_unique<TNWMStornoRules>(*Services, *Records, *Splitter);
  }
  void TearDown() override {
    // Released before DbTest::TearDown, most dependent first, so no booking object outlives the
    // stub or records it refers to.
    Rules.reset();
    Splitter.reset();
    Records.reset();
    Services.reset();
    DbTest::TearDown();
  }

  // Returns what Execute gives back for the insert, which the tests use as the new row's id for
  // later foreign keys and filters.
  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(db(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // No filter is added, so every row of the table is deleted; cases that share a table call it
  // first so that earlier rows do not shift the row indexes.
  void Clear(const QString& ATable) {
    TClientSQL sql(db(), ATable, csaDelete);
    sql.Execute();
  }
  // A person in group AGroup naming the rule and splitter type (0: none).
  void Group(qint64 APerson, qint64 ARule, qint64 ASplitter) {
    // Every call inserts a new group row, so a person's earlier group is replaced rather than
    // edited.
    Services->Persons[APerson].Group =
        Insert("nwm_personcalcmodegroups", {{"descr", "Group"}, {"stornobookingruleid", ARule}, {"paymentsplittertypeid", ASplitter}});
  }
  qint64 SplitterItem(qint64 AType, QVariantMap AValues) {
    AValues.insert("paymentsplittertypeid", AType);
    // An item with no factor of its own gets 1.0 and books the whole line, as the rounding and
    // value date tests rely on.
    if (!AValues.contains("splitfactor")) AValues.insert("splitfactor", 1.0);
    return Insert("nwm_paymentsplittertypeitems", AValues);
  }
  // Defaults shared by most tests: person 1, the Commission account type, the Bonus pay record
  // type and a 40 % provision share that the storno rules split in proportion to the amounts.
  TNWMAccountBooking Booking(double AAmount, qint64 APerson = 1) {
    TNWMAccountBooking booking;
    booking.AddressID = APerson;
    booking.Amount = AAmount;
    booking.ValDate = ValDate;
    booking.Descr = QStringLiteral("Bonus");
    booking.PayRecordType = PayType;
    booking.AccountTypeID = Commission;
    booking.ProvisionsPercent = 40;
    return booking;
  }
  // Rows are read in the order the record set returns them; assertions such as rows[1] or
  // rows.last() take that as the order in which the bookings were written.
  QList<TRow> Rows() {
    TQVRecordSet rows(db(), QStringLiteral("nwm_accountrecords"));
    rows.Open();
    QList<TRow> result;
    for (rows.First(); !rows.Eof(); rows.Next())
      result.append({rows.AsFloat("amount"), rows.AsInteger("accounttypeid"), rows.AsString("descr"), rows.AsInteger("currencyid"),
                     rows.AsDateTime("valdate"), rows.AsFloat("provpercent"), rows.AsFloat("dvol"), rows.AsFloat("evdvol"),
                     rows.AsFloat("uvdvol"), rows.AsBoolean("isevbooking"), rows.AsBoolean("isuvbooking"), rows.AsBoolean("ispayout")});
    return result;
  }
  // Only ltWarning lines are kept; hints such as the exchange message are left out, and the stub's
  // log is never cleared here, so lines pile up across calls within a test.
  QStringList Warnings() const {
    QStringList lines;
    for (const auto& line : Services->Log)
      if (line.Type == ltWarning) lines.append(line.Message);
    return lines;
  }

  // -1 until SetUp stores the ids returned by Insert.
  qint64 EUR = -1, CHF = -1, Commission = -1, ReserveA = -1, ReserveB = -1, PayType = -1;
  std::unique_ptr<TTestPersonAccountServices> Services;
  std::unique_ptr<TNWMPersonAccountRecords> Records;
  std::unique_ptr<TNWMPaymentSplitter> Splitter;
  std::unique_ptr<TNWMStornoRules> Rules;
};

// ---- storno reserve rules ----

TEST_F(PersonAccountBookingsTest, ReservesAndTheRemainderCarryTheirSharesInTheUsersFormat) {
  // Each case switches the stub's number format through a member function pointer and lists the
  // expected texts of both reserves and the remainder.
  const struct {
    void (TTestPersonAccountServices::*Set)();
    const char* ReserveA;
    const char* ReserveB;
    const char* Remainder;
  } cases[] = {
      {&TTestPersonAccountServices::SetEnglish, "10.00 % of Bonus", "5.00 % of Bonus", "Bonus: 85.00 % paid, 15.00 % retained"},
      {&TTestPersonAccountServices::SetGerman, "10,00 % of Bonus", "5,00 % of Bonus", "Bonus: 85,00 % paid, 15,00 % retained"},
  };
  // The ruled text is given with spaces at both ends and mixed case placeholders; the expected
  // remainder "Bonus: 85.00 % paid, 15.00 % retained" shows that names match regardless of case
  // and the result is trimmed.
  const qint64 rule = Insert("nwm_stornobookingrules", {{"descr", "Reserve"},
                                                        {"pmtdescrruled", " %pmtdescr%: %PERCENT% % paid, %RulePercent% % retained "},
                                                        {"pmtdescrfull", "%PMTDESCR% in full"}});
  // Two reserve items, 10 % to Reserve A and 5 % to Reserve B, so 15 % of the booking is retained.
  for (auto [account, percent] : {std::pair{ReserveA, 10.0}, {ReserveB, 5.0}})
    Insert("nwm_stornobookingruleitems",
           {{"stornobookingruleid", rule}, {"percent", percent}, {"accounttypeid", account}, {"pmtdescr", "%PERCENT% % of %PMTDESCR%"}});
  for (const auto& c : cases) {
    Clear("nwm_accountrecords");
    (Services.get()->*c.Set)();
    // 200 splits into 20 for Reserve A, 10 for Reserve B and 170 left for the booking's own
    // account type, written in that order.
    const qint64 id = Rules->AddAccountRecord(Booking(200), rule);
    const QList<TRow> rows = Rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_DOUBLE_EQ(rows[0].Amount, 20);
    EXPECT_EQ(rows[0].AccountType, ReserveA);
    EXPECT_EQ(rows[0].Descr, QLatin1String(c.ReserveA));
    // The 40 % provision share is split like the amount: 40 × 20 / 200 = 4 here and 40 × 170 / 200
    // = 34 on the remainder.
    EXPECT_DOUBLE_EQ(rows[0].ProvPercent, 4);
    EXPECT_DOUBLE_EQ(rows[1].Amount, 10);
    EXPECT_EQ(rows[1].AccountType, ReserveB);
    EXPECT_EQ(rows[1].Descr, QLatin1String(c.ReserveB));
    EXPECT_DOUBLE_EQ(rows[2].Amount, 170);
    EXPECT_EQ(rows[2].AccountType, Commission);
    EXPECT_EQ(rows[2].Descr, QLatin1String(c.Remainder));
    EXPECT_DOUBLE_EQ(rows[2].ProvPercent, 34);
    EXPECT_GT(id, 0);
  }
}

// The caller's text goes in first: its own placeholders take the line's share.
TEST_F(PersonAccountBookingsTest, PlaceholdersInTheCallersTextAreFilledWithTheLinesShare) {
  // The full text is just the caller's text, so when no item applies the booking keeps its own
  // wording, with its placeholders emptied.
  const qint64 rule = Insert("nwm_stornobookingrules", {{"descr", "Reserve"}, {"pmtdescrruled", "%PMTDESCR% (%RULEPERCENT% % retained)"},
                                                        {"pmtdescrfull", "%PMTDESCR%"}});
  Insert("nwm_stornobookingruleitems", {{"stornobookingruleid", rule}, {"percent", 10.0}, {"accounttypeid", ReserveA},
                                        {"pmtdescr", "Reserve: %PMTDESCR%"}, {"amountsignmode", 1}});
  Services->SetEnglish();
  // For 200 the reserve line's caller text gets its 10 % share and the remainder's gets 90 %; for
  // -50 no line has a share, so %PERCENT% becomes empty and the text reads "Bonus  %" with two
  // spaces.
  const struct {
    double Amount;
    QStringList Texts;
  } cases[] = {{200, {"Reserve: Bonus 10.00 %", "Bonus 90.00 % (10.00 % retained)"}}, {-50, {"Bonus  %"}}};
  for (const auto& c : cases) {
    Clear("nwm_accountrecords");
    TNWMAccountBooking booking = Booking(c.Amount);
    booking.Descr = QStringLiteral("Bonus %PERCENT% %");
    Rules->AddAccountRecord(booking, rule);
    QStringList texts;
    for (const TRow& row : Rows()) texts.append(row.Descr);
    EXPECT_EQ(texts, c.Texts) << c.Amount;
  }
}

TEST_F(PersonAccountBookingsTest, AReserveFillsItsAccountUpToTheCap) {
  // NaN marks a case where no reserve line is written, which std::isnan below turns into the
  // expected row count.
  const double NoReserve = NAN;
  // Booking 500 at 10 % asks for a reserve of 50; the cap is the item's maxbalance, or the account
  // type's when the item's is 0. With a balance of 70 and a cap of 100 only 30 is reserved and the
  // remainder is 470.
  const struct {
    const char* Name;
    double Balance;
    TDateTime BalanceDate;
    double ItemCap, TypeCap;
    double Amount;
    int SignMode;
    double Reserve;
  } cases[] = {
      {"30 below the cap", 70, ValDate, 100, 0, 500, 0, 30},
      {"at the cap", 100, ValDate, 100, 0, 500, 0, NoReserve},
      {"within the tolerance of the cap", 100 - 1E-13, ValDate, 100, 0, 500, 0, NoReserve},
      {"above the cap", 130, ValDate, 100, 0, 500, 0, NoReserve},
      {"the account type's cap", 70, ValDate, 0, 100, 500, 0, 30},
      {"no cap", 70, ValDate, 0, 0, 500, 0, 50},
      {"a balance booked after the value date", 70, ValDate + 1, 100, 0, 500, 0, 50},
      {"a negative amount is never capped", 100, ValDate, 100, 0, -500, 2, -50},
  };
  // Each case needs a fresh rule, item and balance, and the type cap is written to ReserveA before
  // the rule is used.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Clear("nwm_accountrecords");
    Clear("nwm_stornobookingruleitems");
    TClientSQL update(db(), "nwm_accounttypes", csaUpdate);
    update.AddField("maxbalance", c.TypeCap);
    update.Filters().AddFilter("id", ReserveA);
    update.Execute();
    const qint64 rule = Insert("nwm_stornobookingrules", {{"descr", "Capped"}, {"pmtdescrruled", "rest"}, {"pmtdescrfull", "all"}});
    Insert("nwm_stornobookingruleitems", {{"stornobookingruleid", rule}, {"percent", 10.0}, {"accounttypeid", ReserveA},
                                          {"maxbalance", c.ItemCap}, {"amountsignmode", c.SignMode}});
    // The existing Reserve A balance of person 1 is row 0, so a reserve line, if any, is row 1 and
    // the remainder is last; with BalanceDate after ValDate that balance is not counted against
    // the cap and the full 50 is reserved.
    Insert("nwm_accountrecords", {{"adressid", 1}, {"accounttypeid", ReserveA}, {"amount", c.Balance}, {"valdate", c.BalanceDate}});
    Rules->AddAccountRecord(Booking(c.Amount), rule);
    const QList<TRow> rows = Rows();
    const bool reserved = !std::isnan(c.Reserve);
    // Two rows are the balance and the remainder, three add the reserve line.
    ASSERT_EQ(rows.size(), reserved ? 3 : 2);
    if (reserved) {
      EXPECT_DOUBLE_EQ(rows[1].Amount, c.Reserve);
      EXPECT_EQ(rows[1].AccountType, ReserveA);
    }
    // A balance of 100 - 1E-13 counts as at the cap, and a negative amount under sign mode 2
    // reserves -50 with no cap check, leaving -450.
    EXPECT_DOUBLE_EQ(rows.last().Amount, c.Amount - (reserved ? c.Reserve : 0));
    // A negative reserve retains nothing: the remainder keeps the full text.
    EXPECT_EQ(rows.last().Descr, reserved && c.Reserve > 0 ? QStringLiteral("rest") : QStringLiteral("all"));
  }
}

TEST_F(PersonAccountBookingsTest, SignModeAndPayRecordTypeChooseTheItems) {
  // Sign mode 0 applies to both signs, 1 to positive amounts only, 2 to negative only, and 3 to
  // the positive amount it is tried with; a valid pay record type other than the booking's turns
  // the item off, while 0 accepts any.
  const struct {
    int Mode;
    double Amount;
    bool OtherPayType;
    bool Applies;
  } cases[] = {{0, 100, false, true}, {0, -100, false, true}, {1, 100, false, true}, {1, -100, false, false}, {2, 100, false, false},
               {2, -100, false, true}, {3, 100, false, false}, {0, 100, true, false}};
  const qint64 other = Insert("nwm_payrecordtype", {{"descr", "Other"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(QString("mode %1, amount %2, other type %3").arg(c.Mode).arg(c.Amount).arg(c.OtherPayType).toStdString());
    Clear("nwm_accountrecords");
    // The rule row has no texts, as only the number of rows is checked.
    const qint64 rule = Insert("nwm_stornobookingrules", {{"descr", "Signs"}});
    Insert("nwm_stornobookingruleitems", {{"stornobookingruleid", rule}, {"percent", 10.0}, {"accounttypeid", ReserveA},
                                          {"amountsignmode", c.Mode}, {"validpayrecordtypeid", c.OtherPayType ? other : 0}});
    Rules->AddAccountRecord(Booking(c.Amount), rule);
    // Two rows mean the reserve line and the remainder, one row the remainder alone.
    EXPECT_EQ(Rows().size(), c.Applies ? 2 : 1);
  }
}

TEST_F(PersonAccountBookingsTest, TheGroupsRuleWinsUnlessTheBookingIsAPayout) {
  // Each rule retains with one Reserve A item, and its ruled text names the rule and its percent,
  // so the remainder's text shows which rule ran: "group 10.00" or "caller 20.00".
  const auto rule = [this](const char* AName, double APercent) {
    const qint64 id = Insert("nwm_stornobookingrules", {{"descr", AName}, {"pmtdescrruled", QString(AName) + " %RULEPERCENT%"}});
    Insert("nwm_stornobookingruleitems", {{"stornobookingruleid", id}, {"percent", APercent}, {"accounttypeid", ReserveA}});
    return id;
  };
  const qint64 groupRule = rule("group", 10), callerRule = rule("caller", 20);
  // Person 1's group names groupRule and no splitter, so AddAccountRecord takes the rule path.
  Group(1, groupRule, 0);
  Services->Persons[3].Group = 999;  // no such group row: no group
  // Person 1 with a normal booking gets the group's rule over the caller's; a payout uses the
  // caller's rule, and with caller rule 0 no rule runs and the text stays "Bonus". Person 3's
  // group id matches no row, so only the caller's rule counts.
  const struct {
    qint64 Person;
    bool PayOut;
    qint64 CallerRule;
    const char* Remainder;
  } cases[] = {{1, false, callerRule, "group 10.00"}, {1, true, callerRule, "caller 20.00"}, {1, true, 0, "Bonus"},
               {3, false, callerRule, "caller 20.00"}, {3, false, 0, "Bonus"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Remainder);
    Clear("nwm_accountrecords");
    TNWMAccountBooking booking = Booking(100, c.Person);
    booking.IsPayOut = c.PayOut;
    Rules->AddAccountRecord(booking, c.CallerRule);
    EXPECT_EQ(Rows().last().Descr, QLatin1String(c.Remainder));
    // The payout flag is copied onto the written row.
    EXPECT_EQ(Rows().last().IsPayOut, c.PayOut);
  }
}

TEST_F(PersonAccountBookingsTest, RemainderTextsWhenNothingIsRetainedNothingIsBookedOrTheRuleIsGone) {
  const qint64 rule = Insert("nwm_stornobookingrules", {{"descr", "Texts"}, {"pmtdescrruled", "ruled"},
                                                        {"pmtdescrfull", "%PMTDESCR% full %PERCENT%|%RULEPERCENT%"}});
  Insert("nwm_stornobookingruleitems", {{"stornobookingruleid", rule}, {"percent", 10.0}, {"accounttypeid", ReserveA}, {"amountsignmode", 1}});
  // Sign mode 1 skips -100, so nothing is retained and the full text is used with %PERCENT% and
  // %RULEPERCENT% left empty.
  Rules->AddAccountRecord(Booking(-100), rule);
  EXPECT_EQ(Rows().last().Descr, QStringLiteral("Bonus full |"));
  // A zero amount still writes a row of 0, again with the full text.
  Rules->AddAccountRecord(Booking(0), rule);
  EXPECT_DOUBLE_EQ(Rows().last().Amount, 0);
  EXPECT_EQ(Rows().last().Descr, QStringLiteral("Bonus full |"));
  Clear("nwm_accountrecords");
  // Items point at rule 4711, which has no row: they still apply and book 10 to Reserve A and 90
  // to the remainder, which keeps "Bonus" and logs one warning.
  Insert("nwm_stornobookingruleitems", {{"stornobookingruleid", 4711}, {"percent", 10.0}, {"accounttypeid", ReserveA}});
  Rules->AddAccountRecord(Booking(100), 4711);
  ASSERT_EQ(Rows().size(), 2);
  EXPECT_DOUBLE_EQ(Rows()[1].Amount, 90);
  EXPECT_EQ(Rows()[1].Descr, QStringLiteral("Bonus"));
  EXPECT_EQ(Warnings(), QStringList{"Storno booking rule 4711 not found: the remainder keeps its booking text"});
}

// ---- payment splitter ----

TEST_F(PersonAccountBookingsTest, ADestinationAccountTypeHoldsForItsItemOnly) {
  // The three items are checked against the booking's Commission account type: the first has no
  // condition and books 0.7 × 100 = 70 to Reserve A, the second books 30 on Commission, and the
  // third, valid for Reserve A only, does not apply though the first item booked to that type.
  const qint64 splitter = Insert("nwm_paymentsplittertypes", {{"descr", "70/30"}});
  SplitterItem(splitter, {{"splitfactor", 0.7}, {"destaccounttypeid", ReserveA}});
  SplitterItem(splitter, {{"splitfactor", 0.3}, {"validaccounttypeid", Commission}});
  SplitterItem(splitter, {{"splitfactor", 0.5}, {"validaccounttypeid", ReserveA}});
  Group(1, 0, splitter);
  // Rule 0 with person 1's group splitter sends the booking through the splitter; the returned id
  // is compared with the last row written.
  const qint64 id = Rules->AddAccountRecord(Booking(100), 0);
  const QList<TRow> rows = Rows();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_DOUBLE_EQ(rows[0].Amount, 70);
  EXPECT_EQ(rows[0].AccountType, ReserveA);
  EXPECT_DOUBLE_EQ(rows[1].Amount, 30);
  EXPECT_EQ(rows[1].AccountType, Commission);
  TQVRecordSet last(db(), "nwm_accountrecords");
  last.Open();
  last.Last();
  EXPECT_EQ(id, last.AsInteger("id"));
}

TEST_F(PersonAccountBookingsTest, SplitAmountsAreRoundedTiesToEven) {
  // artToFive rounds to 0.05 with ties to even: 1.125 is 22.5 twentieths and becomes 22, so 1.10,
  // while 1.175 is 23.5 and becomes 24, so 1.20. artRoundTo with 2 decimals turns the tie 0.125
  // into 0.12, with 0 decimals 2.5 into 2, and artNone leaves the amount as it is.
  const struct {
    int Type;
    int Decimals;
    double Amount;
    double Booked;
  } cases[] = {{artToFive, 0, 12.34, 12.35}, {artToFive, 0, 12.32, 12.30}, {artToFive, 0, 1.125, 1.10}, {artToFive, 0, 1.175, 1.20},
               {artRoundTo, 2, 0.125, 0.12},  {artRoundTo, 2, 0.135, 0.14}, {artRoundTo, 0, 2.5, 2},    {artNone, 2, 0.125, 0.125}};
  // One item with factor 1.0, so the booked amount is the line itself after the item's rounding.
  const qint64 splitter = Insert("nwm_paymentsplittertypes", {{"descr", "Rounding"}});
  const qint64 item = SplitterItem(splitter, {});
  for (const auto& c : cases) {
    SCOPED_TRACE(QString("type %1, %2").arg(c.Type).arg(c.Amount).toStdString());
    Clear("nwm_accountrecords");
    // Only the rounding columns of the same item change between cases.
    TClientSQL update(db(), "nwm_paymentsplittertypeitems", csaUpdate);
    update.AddField("amountroundingtype", c.Type);
    update.AddField("amountdecimals", c.Decimals);
    update.Filters().AddFilter("id", item);
    update.Execute();
    TNWMAccountBooking booking = Booking(c.Amount);
    booking.PaymentSplitterTypeDBID = splitter;
    Splitter->SplitPayment(booking);
    ASSERT_EQ(Rows().size(), 1);
    EXPECT_DOUBLE_EQ(Rows()[0].Amount, c.Booked);
  }
}

// Shares of a line rounded each on their own add up to the line: the last share takes what the shares
// before it leave. An item that books the whole amount (no split) is no share and is left alone, wherever
// it stands.
TEST_F(PersonAccountBookingsTest, SplitSharesAddUpToTheLine) {
  // Each case gives the rounding of the first share and of the last; artNone first leaves the
  // first share unrounded and artToFive last is overridden by what the first share leaves.
  const struct {
    int First, Last;
  } cases[] = {{artRoundTo, artNone}, {artRoundTo, artRoundTo}, {artToFive, artRoundTo}, {artNone, artToFive}};
  const qint64 splitter = Insert("nwm_paymentsplittertypes", {{"descr", "70/30"}});
  // A fixed seed makes the 60 lines the same on every run.
  QRandomGenerator random(20240430);
  QList<double> lines;
  // bounded(250000) gives 0 to 249999; less 50000 and divided by 100 this spans both signs.
  for (int i = 0; i < 60; ++i) lines << (random.bounded(250000) - 50000) / 100.0;  // -500.00 to 1,999.99
  // True when the value is a whole number of cents, within 1e-6 for binary fractions.
  const auto cents = [](double AValue) { return std::fabs(AValue * 100 - std::nearbyint(AValue * 100)) < 1e-6; };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString("rounding %1 then %2").arg(c.First).arg(c.Last).toStdString());
    Clear("nwm_accountrecords");
    Clear("nwm_paymentsplittertypeitems");
    // Per line the items write three rows in this order: 70 % to Reserve A, 30 % on the booking's
    // Commission type, then the whole line to Reserve B.
    SplitterItem(splitter, {{"splitfactor", 0.7}, {"destaccounttypeid", ReserveA}, {"amountroundingtype", c.First}, {"amountdecimals", 2}});
    SplitterItem(splitter, {{"splitfactor", 0.3}, {"amountroundingtype", c.Last}, {"amountdecimals", 2}});
    // splitamount false makes this item book the unsplit line, rounded to 0.05, so it takes no
    // part in adding up the shares.
    SplitterItem(splitter, {{"splitamount", false}, {"destaccounttypeid", ReserveB}, {"amountroundingtype", artToFive}});
    for (double line : lines) {
      TNWMAccountBooking booking = Booking(line);
      booking.PaymentSplitterTypeDBID = splitter;
      Splitter->SplitPayment(booking);
    }
    const QList<TRow> rows = Rows();
    ASSERT_EQ(rows.size(), 3 * lines.size());
    for (int i = 0; i < lines.size(); ++i) {
      // Rows of line i sit at 3i, 3i + 1 and 3i + 2, as every line writes all three items.
      const double first = rows[3 * i].Amount, last = rows[3 * i + 1].Amount, whole = rows[3 * i + 2].Amount;
      // The last share is the line less the first share, so the two add up to the line whatever
      // rounding the last share has.
      EXPECT_NEAR(first + last, lines[i], 1e-9) << "line " << i << ": " << lines[i] << " split into " << first << " and " << last;
      if (c.First != artNone) EXPECT_TRUE(cents(first)) << "the first share keeps its rounding: " << first;
      // The first share stays within half a rounding step of 0.7 × line: 0.005 for cents, 0.025
      // for steps of 0.05.
      EXPECT_NEAR(first, lines[i] * 0.7, c.First == artToFive ? 0.025 + 1e-9 : 0.005 + 1e-9);
      EXPECT_NEAR(whole, std::nearbyint(lines[i] * 20) / 20, 1e-9) << "the whole amount is no share";
      EXPECT_EQ(rows[3 * i + 1].AccountType, Commission);
    }
  }
  // One share alone keeps its own rounding: there is nothing to add up with.
  Clear("nwm_accountrecords");
  Clear("nwm_paymentsplittertypeitems");
  // A lone 70 % item is the last share of its line, yet keeps its rounding: 0.7 × 334.82 = 234.374
  // is booked as 234.37, not 334.82.
  SplitterItem(splitter, {{"splitfactor", 0.7}, {"amountroundingtype", artRoundTo}, {"amountdecimals", 2}});
  TNWMAccountBooking booking = Booking(334.82);
  booking.PaymentSplitterTypeDBID = splitter;
  Splitter->SplitPayment(booking);
  ASSERT_EQ(Rows().size(), 1);
  EXPECT_DOUBLE_EQ(Rows()[0].Amount, 234.37);
}

TEST_F(PersonAccountBookingsTest, ValueDatesShiftByTheItemsInterval) {
  // Month and year shifts keep the time of day and move to the last day of a shorter month, so Jan
  // 31 plus one month is Feb 29 in 2024 and Feb 28 in 2023; a negative value moves back, and
  // pimNoInterval ignores its value.
  const struct {
    TDateTime From;
    int Type, Value;
    TDateTime To;
  } cases[] = {
      {EncodeDateTime(2024, 1, 31, 9, 15, 0, 0), pimMonth, 1, EncodeDateTime(2024, 2, 29, 9, 15, 0, 0)},
      {EncodeDate(2023, 1, 31), pimMonth, 1, EncodeDate(2023, 2, 28)},
      {EncodeDate(2024, 2, 29), pimYear, 1, EncodeDate(2025, 2, 28)},
      {EncodeDate(2024, 1, 31), pimDay, 3, EncodeDate(2024, 2, 3)},
      {EncodeDate(2024, 1, 31), pimWeek, -1, EncodeDate(2024, 1, 24)},
      {EncodeDate(2024, 1, 31), pimNoInterval, 5, EncodeDate(2024, 1, 31)},
  };
  // The item keeps factor 1.0, so only the value date of the single row is checked, compared as
  // SQL text.
  const qint64 splitter = Insert("nwm_paymentsplittertypes", {{"descr", "Later"}});
  for (const auto& c : cases) {
    Clear("nwm_accountrecords");
    Clear("nwm_paymentsplittertypeitems");
    SplitterItem(splitter, {{"valdatemodifiertype", c.Type}, {"valdatemodifiervalue", c.Value}});
    TNWMAccountBooking booking = Booking(10);
    booking.ValDate = c.From;
    booking.PaymentSplitterTypeDBID = splitter;
    Splitter->SplitPayment(booking);
    ASSERT_EQ(Rows().size(), 1);
    EXPECT_EQ(DateTimeToSqlText(Rows()[0].ValDate), DateTimeToSqlText(c.To));
  }
}

// Both splitters have one normal and one payout item with different factors, so the booked amount
// shows which splitter and which item ran.
TEST_F(PersonAccountBookingsTest, APayoutUsesThePayoutItemsOfTheCallersSplitter) {
  const qint64 groupSplitter = Insert("nwm_paymentsplittertypes", {{"descr", "Group"}});
  SplitterItem(groupSplitter, {{"splitfactor", 0.5}});
  SplitterItem(groupSplitter, {{"splitfactor", 0.25}, {"ispayoutrule", true}});
  const qint64 callerSplitter = Insert("nwm_paymentsplittertypes", {{"descr", "Caller"}});
  SplitterItem(callerSplitter, {{"splitfactor", 0.1}});
  SplitterItem(callerSplitter, {{"splitfactor", 0.2}, {"ispayoutrule", true}});
  Group(1, 0, groupSplitter);
  // A payout books 0.2 × 100 = 20 from the caller's payout item; a normal booking books 0.5 × 100
  // = 50 from the group splitter's normal item, and one row is written in either case.
  const struct {
    bool PayOut;
    double Booked;
  } cases[] = {{true, 20}, {false, 50}};
  for (const auto& c : cases) {
    Clear("nwm_accountrecords");
    TNWMAccountBooking booking = Booking(100);
    booking.IsPayOut = c.PayOut;
    booking.PaymentSplitterTypeDBID = callerSplitter;
    Splitter->SplitPayment(booking);
    ASSERT_EQ(Rows().size(), 1);
    EXPECT_DOUBLE_EQ(Rows()[0].Amount, c.Booked);
  }
}

TEST_F(PersonAccountBookingsTest, ProductTypeConditionAndFormulasNeedTheBookingRecord) {
  const qint64 productType = Insert("nwm_producttypes", {{"descr", "Life"}});
  // The contract carries leverage 2 and the product type the first splitter item asks for.
  const qint64 contract = Insert("nwm_products", {{"pnumber", "C-1"}, {"ownerid", 1}, {"currencyid", EUR}, {"leverage", 2.0},
                                                  {"prtypeid", productType}});
  const qint64 leveraged = Insert("nwm_contractformulaconditions", {{"descr", "Leveraged"}});
  Insert("nwm_contractformulaconditionitems", {{"parentconditionid", leveraged}, {"leftkind", 1}, {"leftfield", "leverage"},
                                               {"comparison", 6}, {"rightkind", 0}, {"rightvalue", 1.0}});
  const qint64 byLeverage = Insert("nwm_contractformulas", {{"descr", "By leverage"}});
  Insert("nwm_contractformulaitems", {{"parentformulaid", byLeverage}, {"operation", 3}, {"operandkind", 1}, {"operandfield", "leverage"}});
  const qint64 splitter = Insert("nwm_paymentsplittertypes", {{"descr", "Products"}});
  // With the booking record the first item applies and books 100 from factor 0.5 and a leverage of
  // 2; the second passes the leverage condition and its amount formula gives 100 × 2 = 200.
  SplitterItem(splitter, {{"validproducttypeid", productType}, {"splitfactor", 0.5}, {"factorcontractformulaid", byLeverage}});
  SplitterItem(splitter, {{"contractformulaconditionid", leveraged}, {"amountcontractformulaid", byLeverage}, {"destaccounttypeid", ReserveA}});
  // Built from the contract and its product type; a case without it expects a single row of 100.
  TTestCalcRecord record{int(contract), int(productType)};
  const struct {
    INWMCalcRecord* Record;
    QList<double> Booked;
  } cases[] = {{&record, {100, 200}}, {nullptr, {100}}};
  for (const auto& c : cases) {
    Clear("nwm_accountrecords");
    TNWMAccountBooking booking = Booking(100);
    booking.ProductDBID = contract;
    booking.PaymentSplitterTypeDBID = splitter;
    booking.CalcRecord = c.Record;
    Splitter->SplitPayment(booking);
    QList<double> booked;
    for (const TRow& row : Rows()) booked.append(row.Amount);
    EXPECT_EQ(booked, c.Booked) << (c.Record ? "with" : "without") << " a booking record";
  }
}

// An amount formula on an empty contract field: an addition counts it as 0, a multiplication fails the
// booking naming the formula, its item and the contract, and books nothing.
TEST_F(PersonAccountBookingsTest, AnEmptyContractFieldInAnAmountFormula) {
  const qint64 contract = Insert("nwm_products", {{"pnumber", "C-1"}, {"ownerid", 1}, {"currencyid", EUR}});
  // Operation 1 adds the empty quitdate as 0 and books 100; operation 3 throws, books nothing, and
  // its message holds the formula id and the contract id filled in through arg.
  const struct {
    int Operation;
    QList<double> Booked;
    const char* Error;
  } cases[] = {{1, {100}, nullptr},
               {3, {}, "Formula \"On quit date\" (id %1), item 1: field \"quitdate\" is empty in the record %2 of \"nwm_products\""}};
  for (const auto& c : cases) {
    // Formulas and splitters pile up across cases with new ids; only the formula items and booked
    // rows are cleared.
    Clear("nwm_contractformulaitems");
    Clear("nwm_accountrecords");
    const qint64 formula = Insert("nwm_contractformulas", {{"descr", "On quit date"}});
    Insert("nwm_contractformulaitems", {{"parentformulaid", formula}, {"operation", c.Operation}, {"operandkind", 1}, {"operandfield", "quitdate"}});
    const qint64 splitter = Insert("nwm_paymentsplittertypes", {{"descr", "By formula"}});
    SplitterItem(splitter, {{"amountcontractformulaid", formula}});
    TTestCalcRecord record{int(contract), -1};
    TNWMAccountBooking booking = Booking(100);
    booking.ProductDBID = contract;
    booking.PaymentSplitterTypeDBID = splitter;
    booking.CalcRecord = &record;
    QString error;
    // The exception is caught so both the message and the absence of rows can be checked.
    try {
      Splitter->SplitPayment(booking);
    } catch (const Exception& e) {
      error = e.Message();
    }
    QList<double> booked;
    for (const TRow& row : Rows()) booked.append(row.Amount);
    EXPECT_EQ(booked, c.Booked) << c.Operation;
    EXPECT_EQ(error, c.Error ? QString::fromUtf8(c.Error).arg(formula).arg(contract) : QString()) << c.Operation;
  }
}

TEST_F(PersonAccountBookingsTest, ASplitterWithNoApplyingItemBooksNothingAndWarns) {
  const qint64 splitter = Insert("nwm_paymentsplittertypes", {{"descr", "Positive only"}});
  // Sign mode 1 admits positive amounts only, so the negative booking matches no item.
  SplitterItem(splitter, {{"amountsignmode", 1}});
  TNWMAccountBooking booking = Booking(-1234.5);
  booking.PaymentSplitterTypeDBID = splitter;
  // -1 is returned when no row is written, with a warning instead of an exception.
  EXPECT_EQ(Splitter->SplitPayment(booking), -1);
  EXPECT_TRUE(Rows().isEmpty());
  EXPECT_EQ(Warnings(), QStringList{QString("Payment splitter %1: no item applies to the booking of -1,234.50 for person 1, nothing booked").arg(splitter)});
  // The second call logs the same warning in German with German number format, so -1,234.50
  // becomes -1.234,50.
  Services->SetGerman();
  Splitter->SplitPayment(booking);
  EXPECT_EQ(Warnings().last(),
            QString("Buchungsaufteiler %1: kein Eintrag passt auf die Buchung von -1.234,50 für Person 1, nichts gebucht").arg(splitter));
}

// ---- person account records ----

TEST_F(PersonAccountBookingsTest, AContractAmountIsConvertedIntoThePersonsCurrency) {
  // Person 2 books in CHF while the contract is in EUR, so amount and volume are converted at
  // 0.95.
  const qint64 contract = Insert("nwm_products", {{"pnumber", "C-1"}, {"ownerid", 2}, {"currencyid", EUR}});
  // The rate is shown with four decimals and appended to the row's text; the hint, logged first,
  // lists both amounts in the user's format.
  const struct {
    void (TTestPersonAccountServices::*Set)();
    const char* Descr;
    const char* Hint;
  } cases[] = {
      {&TTestPersonAccountServices::SetEnglish, "Bonus (1 EUR = 0.9500 CHF)", "Exchange 1,000.00 to 950.00 (1 EUR = 0.9500 CHF)"},
      {&TTestPersonAccountServices::SetGerman, "Bonus (1 EUR = 0,9500 CHF)", "Währungswechsel von 1.000,00 nach 950,00 mit 1 EUR = 0,9500 CHF"},
  };
  for (const auto& c : cases) {
    Clear("nwm_accountrecords");
    Services->Log.clear();
    (Services.get()->*c.Set)();
    TNWMAccountBooking booking = Booking(1000, 2);
    booking.ProductDBID = contract;
    booking.DealedVolume = 200;
    Records->AddPersonAccountRecord(booking);
    const QList<TRow> rows = Rows();
    ASSERT_EQ(rows.size(), 1);
    // 1000 × 0.95 = 950 and the dealed volume 200 × 0.95 = 190, both in CHF.
    EXPECT_DOUBLE_EQ(rows[0].Amount, 950);
    EXPECT_EQ(rows[0].Currency, CHF);
    EXPECT_DOUBLE_EQ(rows[0].DVol, 190);
    EXPECT_EQ(rows[0].Descr, QLatin1String(c.Descr));
    ASSERT_FALSE(Services->Log.isEmpty());
    EXPECT_EQ(Services->Log[0].Message, QString::fromUtf8(c.Hint));
    EXPECT_EQ(Services->Log[0].Type, ltHint);
  }
}

TEST_F(PersonAccountBookingsTest, ARefusedConversionWritesNothing) {
  // No exchange rate row is inserted for USD, so converting the contract's currency to the
  // person's throws.
  const qint64 usd = Insert("currencies", {{"code", "USD"}});
  const qint64 contract = Insert("nwm_products", {{"pnumber", "C-2"}, {"ownerid", 2}, {"currencyid", usd}});
  TNWMAccountBooking booking = Booking(100, 2);
  booking.ProductDBID = contract;
  // The booking is rejected as a whole: no row is left behind.
  EXPECT_THROW(Records->AddPersonAccountRecord(booking), Exception);
  EXPECT_TRUE(Rows().isEmpty());
}

TEST_F(PersonAccountBookingsTest, DealedVolumeCountsAsOwnStructureOrNoVolume) {
  // 1 is the boss of 3, which sold the contract; 4 is elsewhere.
  TTestPersonStructure structure;
  // Add takes a person and its boss, with 0 for none.
  structure.Add(1, 0);
  structure.Add(3, 1);
  structure.Add(4, 0);
  Services->Persons[4] = {EUR, -1};
  const qint64 contract = Insert("nwm_products", {{"pnumber", "C-3"}, {"ownerid", 3}, {"currencyid", EUR}});
  // With sbmBoth, the contract owner 3 books its volume as EV and its boss 1 as UV, while person 4
  // off that upline, or any person without a structure, gets DVol only. sbmEV and sbmUV force
  // their kind, sbmNone books neither, and with both volume flags off every volume is 0.
  const struct {
    qint64 Person;
    TStructBookingMode Mode;
    bool WithStructure, BookEV, BookVol;
    double DVol, EV, UV;
  } cases[] = {
      {3, sbmBoth, true, true, true, 50, 50, 0}, {1, sbmBoth, true, true, true, 50, 0, 50},
      {4, sbmBoth, true, true, true, 50, 0, 0},  {1, sbmBoth, false, true, true, 50, 0, 0},
      {1, sbmEV, true, true, true, 50, 50, 0},   {3, sbmUV, true, true, true, 50, 0, 50},
      {3, sbmNone, true, true, true, 50, 0, 0},  {3, sbmBoth, true, false, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString("person %1, mode %2").arg(c.Person).arg(int(c.Mode)).toStdString());
    Clear("nwm_accountrecords");
    // A null structure makes every person other than the owner count as off the upline.
    Services->Structure = c.WithStructure ? &structure : nullptr;
    TNWMAccountBooking booking = Booking(100, c.Person);
    booking.ProductDBID = contract;
    booking.StructBookingMode = c.Mode;
    booking.DealedVolume = 50;
    booking.BookEVVol = c.BookEV;
    booking.BookVol = c.BookVol;
    Records->AddPersonAccountRecord(booking);
    // value(0) returns a zeroed row if none was written, so the checks still run.
    const TRow row = Rows().value(0);
    EXPECT_DOUBLE_EQ(row.DVol, c.DVol);
    EXPECT_DOUBLE_EQ(row.EVDVol, c.EV);
    EXPECT_DOUBLE_EQ(row.UVDVol, c.UV);
    EXPECT_EQ(row.IsEV, c.EV != 0);
    EXPECT_EQ(row.IsUV, c.UV != 0);
  }
}

TEST_F(PersonAccountBookingsTest, TheUplineWalkEndsOnBossCycles) {
  TTestPersonStructure cycle;
  // Persons 1, 2 and 3 are each other's bosses in a ring and 4 is its own boss, so a walk that did
  // not stop on a repeated person would never end.
  cycle.Add(1, 2);
  cycle.Add(2, 3);
  cycle.Add(3, 1);
  cycle.Add(4, 4);
  // Walking from 1 reaches 3 through 2, and a person is on its own upline; 9 is not in the ring,
  // and 1 is not on the upline of 4, whose walk stays at 4.
  const struct {
    qint64 Person, Start;
    bool OnUpline;
  } cases[] = {{3, 1, true}, {1, 1, true}, {9, 1, false}, {1, 4, false}, {4, 4, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(TNWMPersonAccountRecords::IsPersonOnUpline(&cycle, c.Person, c.Start), c.OnUpline) << c.Person << " from " << c.Start;
    // Without a structure only the start person itself is found.
    EXPECT_EQ(TNWMPersonAccountRecords::IsPersonOnUpline(nullptr, c.Person, c.Start), c.Person == c.Start);
  }
  // Counting lookups shows the walk for a missing person stops after at most one lookup per entry
  // plus one.
  const int before = cycle.Lookups();
  TNWMPersonAccountRecords::IsPersonOnUpline(&cycle, 9, 1);
  EXPECT_LE(cycle.Lookups() - before, cycle.GetCount() + 1);
}

TEST_F(PersonAccountBookingsTest, ExtraValuesMayNameOnlyColumnsTheEngineLeavesToThem) {
  // sourcecommissionid is a column the caller may fill; an unknown column and calcpassid, which
  // the engine sets itself, are refused with an exception naming the value.
  const struct {
    const char* Name;
    bool Accepted;
  } cases[] = {{"sourcecommissionid", true}, {"nosuchcolumn", false}, {"calcpassid", false}};
  for (const auto& c : cases) {
    Clear("nwm_accountrecords");
    IntfPtr<TNamedVariantList> info(NewInterfaced<TNamedVariantList>());
    info->SetValue(QLatin1String(c.Name), 12);
    TNWMAccountBooking booking = Booking(10);
    booking.Info = info.get();
    // An accepted value only has to pass without throwing; its row is not checked.
    if (c.Accepted) {
      EXPECT_NO_THROW(Records->AddPersonAccountRecord(booking)) << c.Name;
      continue;
    }
    try {
      Records->AddPersonAccountRecord(booking);
      ADD_FAILURE() << c.Name << " was accepted";
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().contains(QLatin1String(c.Name))) << e.Message().toStdString();
    }
    // A refused extra value leaves no row.
    EXPECT_TRUE(Rows().isEmpty());
  }
}

}  // namespace
