// The module's executors in whole runs over the calcrun organisation: fixed bookings before the product
// calculation forwarded to a gross-step table, the product accounts, fixed bookings after it and the
// payouts; with the calcrun career item booking each gross amount to the contract's seller.
#include "CalvaneSession.h"

#include "host/data/DbConnection.h"
#include "host/framework/NeutralMessageService.h"
#include "host/framework/SettingsStore.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

const QString Before = QStringLiteral("{E55747E4-0ABC-4FA0-B958-732621B5E983}");
const QString After = QStringLiteral("{4CFAB06B-07BE-4192-932F-9415DCA8E391}");
const QString Accounts = QStringLiteral("{5F9403F1-B61A-4403-9EB7-4D5FE776997A}");
const QString Payouts = QStringLiteral("{C1636D33-AF64-4322-8E64-FB46A9F09A4A}");
const QString StepsItem = QStringLiteral("{5C7D1E00-0000-4000-8000-0000000000A3}");

const TDateTime January = EncodeDate(2024, 1, 31);
const TDateTime JanuaryEnd = January + 0.99999;
const TDateTime FebruaryEnd = EncodeDate(2024, 2, 29) + 0.99999;

class CalvaneExecutorsTest : public TCalvaneSessionTest {
protected:
  void SetUp() override {
    TCalvaneSessionTest::SetUp();
    HostClock::setFixed(EncodeDate(2024, 3, 1) + 0.5);
  }
  void TearDown() override {
    TCalvaneSessionTest::TearDown();
    HostClock::reset();
  }

  // The messages shown to the user from here on.
  const QStringList& RecordMessages() {
    struct TRecorded : TNeutralMessageService {
      QStringList Shown;
      void ShowMessage(TMsgDlgType, const QString& AText) override { Shown << AText; }
    };
    auto recorded = std::make_unique<TRecorded>();
    const QStringList& shown = recorded->Shown;
    FSession->Main().SetMessages(std::move(recorded));
    return shown;
  }

  // 30 persons with a commission balance of 100 each (the one at AOtherIndex: AOtherBalance) and a payout
  // template paying it out; the persons in order.
  QList<qint64> ThirtyPayoutPersons(int AOtherIndex = -1, double AOtherBalance = 0) {
    QList<qint64> persons;
    StartAll([&] {
      const TCalcRunFixture& f = *FFixture;
      for (int p = 1; p <= 30; ++p) {
        const qint64 id = Insert(QStringLiteral("adresses"), {{"firstname", "Q"}, {"name", QStringLiteral("Q%1").arg(p)}});
        Insert(QStringLiteral("nwm_addressfields"), {{"addressid", id}, {"currencyid", f.Eur}});
        Insert(QStringLiteral("nwm_persons"), {{"adressid", id}, {"bossid", 0}, {"ptypeid", 1}});
        Insert(QStringLiteral("nwm_accountrecords"), {{"adressid", id}, {"accounttypeid", f.CommissionAccount},
                                                      {"amount", p - 1 == AOtherIndex ? AOtherBalance : 100.0},
                                                      {"payrecordtypeid", f.Debit}, {"valdate", EncodeDate(2023, 12, 1)},
                                                      {"currencyid", f.Eur}, {"descr", "earlier"}});
        persons.append(id);
      }
      Insert(QStringLiteral("nwmgc_payoutsettings"),
             {{"source_accounttypeid", f.CommissionAccount}, {"balancesignmode", 1}, {"descr", "payout %PAYOUTMODE%"},
              {"payoutpayrecordtypeid", f.Payout}, {"reserved_payrecordtypeid", f.Debit}});
    });
    return persons;
  }

  // A trigger refusing ("inserts refused") each insert into ATable whose new row meets ACondition.
  void RefuseInserts(const QString& ATable, const QString& ACondition) {
    TDbConnection& connection = Db().Connection();
    const QString trigger = QStringLiteral("nwm_test_refuse_") + ATable;
    if (FTestDb->IsPostgres()) {
      connection.Exec(QStringLiteral("CREATE OR REPLACE FUNCTION nwm_test_refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                     "$$BEGIN RAISE EXCEPTION 'inserts refused'; END$$"));
      connection.Exec(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW WHEN (%3) EXECUTE FUNCTION nwm_test_refuse()")
                          .arg(trigger, ATable, ACondition));
    } else {
      connection.Exec(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 WHEN %3 BEGIN SELECT RAISE(ABORT, 'inserts refused'); END")
                          .arg(trigger, ATable, ACondition));
    }
  }

  // The organisation's additions: two contracts of 10,000 and 20,000 of a product type "Invest" sold by
  // P1 and P2 (no boss, no rules), P3 with a commission balance of 10, P1 with a reserve balance of 99;
  // the fixed rows, the gross steps and the payout templates.
  void Organisation() {
    const TCalcRunFixture& f = *FFixture;
    GlobalSettings().WriteString(QStringLiteral("NWMGenCalc"), QStringLiteral("MasterAmountFldUpdateState"), QStringLiteral("1"));
    GlobalSettings().WriteString(QStringLiteral("NWMGenCalc"), QStringLiteral("AllowSwingBackBKC"), QStringLiteral("1"));
    GlobalSettings().WriteString(QStringLiteral("CALCRUN"), QStringLiteral("SHARES"), QStringLiteral("100,0"));
    const auto person = [this, &f](const char* AName) {
      const qint64 id = Insert(QStringLiteral("adresses"), {{"firstname", AName}, {"name", "Person"}});
      Insert(QStringLiteral("nwm_addressfields"), {{"addressid", id}, {"currencyid", f.Eur}});
      Insert(QStringLiteral("nwm_persons"), {{"adressid", id}, {"bossid", 0}, {"ptypeid", 1}});
      return id;
    };
    P1 = person("P1");
    P2 = person("P2");
    P3 = person("P3");
    Invest = Insert(QStringLiteral("nwm_producttypes"), {{"descr", "Invest"}, {"dbschema", "nwm_products"}, {"currencyid", f.Eur}});
    NoCurrency = Insert(QStringLiteral("nwm_producttypes"), {{"descr", "NoCurrency"}, {"dbschema", "nwm_products"}});
    const auto contract = [&](const char* ANumber, qint64 AOwner, double AAmount) {
      const qint64 id = Insert(QStringLiteral("nwm_products"), {{"pnumber", ANumber}, {"prtypeid", Invest}, {"ownerid", AOwner},
                                                                {"currencyid", f.Eur}, {"leverage", 1.0},
                                                                {"startdate", EncodeDate(2023, 1, 1)}});
      Insert(QStringLiteral("nwm_productaccountrecords"), {{"productid", id}, {"payrecordtypeid", f.Debit},
                                                           {"valdate", EncodeDate(2023, 6, 1)}, {"amount", AAmount}, {"descr", "invest"}});
      return id;
    };
    C1 = contract("C1", P1, 10000);
    C2 = contract("C2", P2, 20000);
    Reserve2 = Insert(QStringLiteral("nwm_accounttypes"), {{"descr", "Reserve 2"}});
    for (const auto& [who, account, amount] : {std::tuple{P3, f.CommissionAccount, 10.0}, std::tuple{P1, f.ReserveAccount, 99.0}})
      Insert(QStringLiteral("nwm_accountrecords"), {{"adressid", who}, {"accounttypeid", account}, {"amount", amount},
                                                    {"payrecordtypeid", f.Debit}, {"valdate", EncodeDate(2023, 12, 1)},
                                                    {"currencyid", f.Eur}, {"descr", "earlier"}});

    Fee = Insert(QStringLiteral("nwm_payrecordtype"), {{"descr", "Fee"}, {"calc_module", StepsItem}});
    Plain = Insert(QStringLiteral("nwm_payrecordtype"), {{"descr", "Plain"}});
    const qint64 steps = Insert(QStringLiteral("nwmgc_scripts"), {{"globalrecuid", StepsItem}, {"title", "Steps"}, {"scripttypeid", 2}});
    for (const double percent : {60.0, 80.0})
      Insert(QStringLiteral("nwm_scriptfixed"), {{"scriptid", steps}, {"groupindex", 1}, {"sortpriority", int(percent)},
                                                 {"percent", percent}, {"payrecordtypeid", f.Career}, {"debaccountmode", 2},
                                                 {"pmtdescr", "%PMTDESCR% %PERCENTFMT%"}});
    Row1 = Insert(QStringLiteral("nwmgc_fixedcalcrecords"),
                  {{"producttypeid", Invest}, {"currencyid", f.Eur}, {"invdate", January}, {"valdate", January},
                   {"payrecordtypeid", Fee}, {"descr", "Fee"}, {"pmtdescr", "fee %CONTRACT%"}, {"amount", 1.0}, {"calcmode", 3},
                   {"invmode", 1}, {"bookingmode", 4}, {"executepos", 1}, {"schednextmode", 5}, {"schednext", 1}});
    Row2 = Insert(QStringLiteral("nwmgc_fixedcalcrecords"),
                  {{"producttypeid", Invest}, {"currencyid", f.Chf}, {"invdate", January}, {"valdate", January},
                   {"payrecordtypeid", Plain}, {"descr", "Charge"}, {"pmtdescr", "charge %CONTRACT%"}, {"amount", 10.0},
                   {"calcmode", 1}, {"invmode", 1}, {"bookingmode", 4}, {"executepos", 2}, {"schednextmode", 1}});
    // P3's template reserves the whole payout on a reserve type without a maximum balance.
    Insert(QStringLiteral("nwmgc_payoutsettings"),
           {{"priority", 1}, {"groupindex", 1}, {"destpersonid", P3}, {"source_accounttypeid", f.CommissionAccount},
            {"balancesignmode", 1}, {"payoutmode", 0}, {"descr", "payout %PAYOUTMODE%"}, {"payoutpayrecordtypeid", f.Payout},
            {"reserved_accounttypeid", Reserve2}, {"reserved_mode", 0}, {"reserved_payrecordtypeid", f.Debit},
            {"reserved_descr", "reserve %PAYOUTMODE%"}, {"reserved_debfrompayout", true}});
    Insert(QStringLiteral("nwmgc_payoutsettings"),
           {{"priority", 2}, {"groupindex", 1}, {"source_accounttypeid", f.CommissionAccount}, {"balancesignmode", 1},
            {"payoutmode", 1}, {"payoutamount", 50.0}, {"payoutmax", 50.0}, {"descr", "payout %PAYOUTMODE%"},
            {"payoutpayrecordtypeid", f.Payout}, {"reserved_accounttypeid", f.ReserveAccount}, {"reserved_mode", 1},
            {"reserved_amount", 10.0}, {"reserved_maxbalance", 100.0}, {"reserved_payrecordtypeid", f.Debit},
            {"reserved_descr", "reserve %PAYOUTMODE%"}, {"reserved_debfrompayout", true}});
  }
  TSettingsStore& GlobalSettings() { return HostGlobalSettingsRef(); }
  QList<qint64> IDs() const {
    const TCalcRunFixture& f = *FFixture;
    return {C1, C2, Fee, f.Career, P1, P2, P3, f.CommissionAccount, f.ReserveAccount, Reserve2, f.Debit, f.Payout, Plain, Invest,
            f.Fund, Row1, Row2};
  }
  QStringList Expected(const QStringList& ARows, const QList<qint64>& APasses) const { return Filled(ARows, IDs() + APasses); }
  // The table's rows in id order; with AFilter only those starting with it.
  QStringList Table(const char* ATable, const QStringList& AFields, const QString& AFilter = {}) {
    QStringList rows = Rows(QLatin1String(ATable), AFields);
    if (!AFilter.isEmpty())
      rows.removeIf([&](const QString& ARow) { return !ARow.startsWith(AFilter); });
    return rows;
  }
  QStringList Passes() { return Rows(QStringLiteral("nwm_calcpasses"), {"id", "calcmodule", "calcpassstateid"}); }

  qint64 P1 = -1, P2 = -1, P3 = -1, Invest = -1, NoCurrency = -1, C1 = -1, C2 = -1, Reserve2 = -1, Fee = -1, Plain = -1, Row1 = -1, Row2 = -1;
};

const QStringList AccountFields{"calcpassid", "executeid", "productid", "payrecordtypeid", "amount", "descr"};
const QStringList GrossFields{"calcpassid", "executeid", "productid", "payrecordtypeid", "amount_brutto", "amount_income",
                              "productaccountrecordid"};
const QStringList PersonFields{"calcpassid", "adressid", "amount", "accounttypeid", "payrecordtypeid", "ispayout", "descr"};
const QStringList PayoutFields{"calcpassid", "addressid", "amount", "payrecordtypeid", "descr"};
const QStringList FixedFields{"id", "valdate", "calcpassid", "schedsource_calcpassid"};

// The four executors in one request under German settings; the February run books the scheduled copy;
// deleting the passes newest first restores every table.
TEST_F(CalvaneExecutorsTest, TheFourExecutorsBookTheirRowsAndTheirPassesAreDeletedWhole) {
  FLanguage = QStringLiteral("de");
  FFormats = TFormatSettings::German();
  StartAll([this] { Organisation(); });
  const QStringList before = Table("nwm_accountrecords", PersonFields) + Table("nwm_productaccountrecords", AccountFields);
  ASSERT_TRUE(FRunControl->ExecuteCalcModules({Before, Accounts, After, Payouts}, JanuaryEnd))
      << LogOf(LastPass()).join(u'\n').toStdString();
  const QStringList passes = Passes();
  ASSERT_EQ(passes.size(), 4);
  QList<qint64> ids;
  for (const QString& pass : passes)
    ids.append(pass.section(u' ', 0, 0).toLongLong());
  // Passes: %18 before, %19 product accounts, %20 after, %21 payouts. 1 % of 10,000 and 20,000 booked on the
  // contract accounts and forwarded to the steps: 60 % of it as gross (the group's 80 % step not), debited
  // from the contract account and booked for the seller by the career item. 10 CHF converted per contract.
  // Payouts of 50 % (at most 50) with a reserve of 10 % from the payout up to a reserve balance of 100: P1
  // 60 with a reserve balance of 99, P2 120; P3's template reserves its whole payout of 10.
  EXPECT_EQ(Table("nwm_productaccountrecords", AccountFields, QStringLiteral("%1 ").arg(ids[0])),
            Expected({"%18 %16 %1 %3 100 fee C1", "%18 %16 %1 %4 -60 fee C1 60,00%", "%18 %16 %2 %3 200 fee C2",
                      "%18 %16 %2 %4 -120 fee C2 60,00%"},
                     ids));
  EXPECT_EQ(Table("nwm_productbruttorecords", GrossFields),
            Expected({"%18 %16 %1 %4 60 100 -1", "%18 %16 %2 %4 120 200 -1"}, ids));
  EXPECT_EQ(Table("nwm_producttypeaccount", {"calcpassid", "prtypeid", "amount"}),
            Expected({"%19 %15 0", "%19 %14 30120"}, ids));
  EXPECT_EQ(Table("nwm_productaccountrecords", AccountFields, QStringLiteral("%1 ").arg(ids[2])),
            Expected({"%20 %17 %1 %13 11.11 charge C1", "%20 %17 %2 %13 11.11 charge C2"}, ids));
  EXPECT_EQ(Table("nwm_payoutrecords", PayoutFields),
            Expected({"%21 %5 29 %12 payout 50,00%", "%21 %6 45 %12 payout 50,00% max. 50,00"}, ids));
  EXPECT_EQ(Table("nwm_accountrecords", PersonFields).mid(2),
            Expected({"%18 %5 60 %8 %4 false career own", "%18 %6 120 %8 %4 false career own",
                      "%21 %5 -30 %8 %11 true payout 50,00%", "%21 %5 1 %9 %11 false reserve 10,00% max. Kontostand 100,00",
                      "%21 %6 -50 %8 %11 true payout 50,00% max. 50,00", "%21 %6 5 %9 %11 false reserve 10,00% max. Kontostand 100,00",
                      "%21 %7 -10 %8 %11 true payout kompletter Kontostand", "%21 %7 10 %10 %11 false reserve kompletter Betrag"},
                     ids));
  EXPECT_EQ(Table("nwmgc_fixedcalcrecords", FixedFields),
            Expected({"%16 45322 %18 0", "%17 45322 %20 0", QStringLiteral("%1 45351 0 %18").arg(Row2 + 1)}, ids))
      << "the row of the first position has its copy on 29 February (day 45351), open";
  const QString log = LogOf(ids[1]).join(u'\n') + LogOf(ids[2]).join(u'\n') + LogOf(ids[3]).join(u'\n');
  EXPECT_TRUE(log.contains(QStringLiteral("Produkt NoCurrency hat keine Währung: kein Produkt-Konto"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Währungswechsel von 10,00 CHF nach 11,11 EUR mit"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("max. 50,00"))) << log.toStdString();

  ASSERT_TRUE(FRunControl->ExecuteCalcModules({Before}, FebruaryEnd)) << LogOf(LastPass()).join(u'\n').toStdString();
  const qint64 february = LastPass();
  EXPECT_EQ(Table("nwmgc_fixedcalcrecords", {"valdate", "calcpassid"}).mid(2),
            (QStringList{QStringLiteral("45351 %1").arg(february), "45382 0"}))
      << "the copy is booked and schedules 31 March";
  EXPECT_EQ(Table("nwm_productaccountrecords", {"calcpassid", "productid", "amount"}, QStringLiteral("%1 ").arg(february)).size(), 4);

  for (qint64 pass : QList<qint64>{february, ids[3], ids[2], ids[1], ids[0]})
    ASSERT_TRUE(FRunControl->DeleteCalculation(pass)) << pass;
  EXPECT_EQ(Table("nwm_accountrecords", PersonFields) + Table("nwm_productaccountrecords", AccountFields), before);
  for (const char* table : {"nwm_productbruttorecords", "nwm_payoutrecords", "nwm_producttypeaccount"})
    EXPECT_TRUE(Table(table, {"id"}).isEmpty()) << table;
  EXPECT_EQ(Table("nwmgc_fixedcalcrecords", {"calcpassid", "schedsource_calcpassid"}), (QStringList{"0 0", "0 0"}));
  for (const QString& pass : Passes())
    EXPECT_TRUE(pass.endsWith(QStringLiteral(" 2"))) << pass.toStdString();
}

// Which rows each fixed-booking item takes: "davor" only position 1, "danach" 2, 0 and empty; a row dated at
// the calc-to date is booked, one a second later is not. Deleting the passes reopens the rows of both
// positions; a refused deletion leaves them booked and their copies in place.
TEST_F(CalvaneExecutorsTest, FixedRowsByPositionAndDate) {
  const TDateTime calcTo = January + 0.5;
  StartAll([&] {
    Organisation();
    TClientSQL clear(Db(), QStringLiteral("nwmgc_fixedcalcrecords"), csaDelete);
    clear.Execute();
    const auto row = [&](const QVariant& APosition, TDateTime AValDate) {
      return Insert(QStringLiteral("nwmgc_fixedcalcrecords"),
                    {{"producttypeid", Invest}, {"currencyid", FFixture->Eur}, {"invdate", January}, {"valdate", AValDate},
                     {"payrecordtypeid", Plain}, {"descr", "row"}, {"amount", 1.0}, {"calcmode", 3}, {"invmode", 1},
                     {"bookingmode", 1}, {"executepos", APosition}, {"schednextmode", 2}, {"schednext", 10}});
    };
    row(1, calcTo);
    row(1, calcTo + 1.0 / 86400);
    row(2, calcTo);
    row(0, calcTo);
    row(QVariant(), calcTo);
  });
  ASSERT_TRUE(FRunControl->ExecuteCalcModules({Before, After}, calcTo)) << LogOf(LastPass()).join(u'\n').toStdString();
  const QStringList passes = Passes();
  const QString before = passes[0].section(u' ', 0, 0), after = passes[1].section(u' ', 0, 0);
  EXPECT_EQ(Table("nwmgc_fixedcalcrecords", {"executepos", "calcpassid", "schedsource_calcpassid"}),
            (QStringList{"1 " + before + " 0", "1 0 0", "2 " + after + " 0", "0 " + after + " 0", "- " + after + " 0",
                         "1 0 " + before, "2 0 " + after, "0 0 " + after, "- 0 " + after}));
  // The item of the first position undoes for both.
  GlobalSettings().WriteString(QStringLiteral("CALCRUN"), QStringLiteral("UNDO"), QStringLiteral("refuse"));
  EXPECT_FALSE(FRunControl->DeleteCalculation(after.toLongLong()));
  EXPECT_EQ(Table("nwmgc_fixedcalcrecords", {"id"}).size(), 9);
  GlobalSettings().WriteString(QStringLiteral("CALCRUN"), QStringLiteral("UNDO"), QString());
  ASSERT_TRUE(FRunControl->DeleteCalculation(after.toLongLong()));
  ASSERT_TRUE(FRunControl->DeleteCalculation(before.toLongLong()));
  EXPECT_EQ(Table("nwmgc_fixedcalcrecords", {"executepos", "calcpassid", "schedsource_calcpassid"}),
            (QStringList{"1 0 0", "1 0 0", "2 0 0", "0 0 0", "- 0 0"}));
}

// A monthly row first due in November, with December already calculated: the run to February books every
// occurrence due by then, one a month; those of the months calculated before (November, December) are booked
// on the first day after them, where the statements still to come show them, the others on their own dates.
// Deleting the pass reopens the row and removes every copy.
TEST_F(CalvaneExecutorsTest, ARepeatingRowBooksEveryOccurrenceDueAndTheLateOnesInTheOpenPeriod) {
  const TDateTime november = EncodeDate(2023, 11, 30);
  StartAll([&] {
    Organisation();
    TClientSQL clear(Db(), QStringLiteral("nwmgc_fixedcalcrecords"), csaDelete);
    clear.Execute();
    Insert(QStringLiteral("nwmgc_fixedcalcrecords"),
           {{"producttypeid", Invest}, {"currencyid", FFixture->Eur}, {"invdate", november}, {"valdate", november},
            {"payrecordtypeid", Plain}, {"descr", "Fee"}, {"pmtdescr", "fee %CONTRACT%"}, {"amount", 1.0}, {"calcmode", 3},
            {"invmode", 1}, {"bookingmode", 4}, {"executepos", 1}, {"schednextmode", 5}, {"schednext", 1}});
  });
  ASSERT_TRUE(FRunControl->ExecuteCalcModules({Accounts}, EncodeDate(2023, 12, 31) + 0.99999)) << LogOf(LastPass()).join(u'\n').toStdString();
  ASSERT_TRUE(FRunControl->ExecuteCalcModules({Before}, FebruaryEnd)) << LogOf(LastPass()).join(u'\n').toStdString();
  const qint64 pass = LastPass();
  // 1 % of the investment per occurrence: 1 January (twice), 31 January, 29 February. Each fee is booked on
  // the contract account, so a later occurrence takes 1 % of the investment the earlier ones raised.
  EXPECT_EQ(Table("nwm_productaccountrecords", {"calcpassid", "valdate", "productid", "amount"}, QStringLiteral("%1 ").arg(pass)),
            Filled({"%3 45292 %1 100", "%3 45292 %2 200", "%3 45292 %1 100", "%3 45292 %2 200", "%3 45322 %1 102", "%3 45322 %2 204",
                    "%3 45351 %1 103.02", "%3 45351 %2 206.04"},
                   {C1, C2, pass}));
  EXPECT_EQ(Table("nwmgc_fixedcalcrecords", {"valdate", "calcpassid"}),
            Filled({"45260 %1", "45291 %1", "45322 %1", "45351 %1", "45382 0"}, {pass}))
      << "March waits for its run";
  const QStringList log = LogOf(pass);
  for (const char* late : {"30/11/2023", "31/12/2023"})
    EXPECT_TRUE(log.contains(QStringLiteral("3 Fixed booking Fee of %1 falls in a period already calculated: booked on 01/01/2024").arg(QLatin1String(late))))
        << log.join(u'\n').toStdString();

  ASSERT_TRUE(FRunControl->DeleteCalculation(pass));
  EXPECT_EQ(Table("nwmgc_fixedcalcrecords", {"valdate", "calcpassid", "schedsource_calcpassid"}), QStringList({"45260 0 0"}));
  EXPECT_TRUE(Table("nwm_productaccountrecords", {"calcpassid", "amount"}, QStringLiteral("%1 ").arg(pass)).isEmpty());
}

// The calc modes with and without a performance window, in English: the window starts on the first of the
// next month for a value date at a month's end, else a moment after the shifted date; mode 2 without a
// window books 0, mode 4 books nothing where the high-water mark has not grown and 2 % of the growth once
// the rows before it have raised it (by 200 and 400).
TEST_F(CalvaneExecutorsTest, CalcModesAndPerformanceWindows) {
  StartAll([&] {
    Organisation();
    TClientSQL clear(Db(), QStringLiteral("nwmgc_fixedcalcrecords"), csaDelete);
    clear.Execute();
    const auto row = [&](const char* ADescr, int AMode, int AMonths, TDateTime AValDate, int ASchedule = 1) {
      Insert(QStringLiteral("nwmgc_fixedcalcrecords"),
             {{"producttypeid", Invest}, {"currencyid", FFixture->Eur}, {"invdate", AValDate}, {"valdate", AValDate},
              {"payrecordtypeid", Plain}, {"descr", ADescr}, {"pmtdescr", QStringLiteral("%1 %CONTRACT% %PERFORMANCE%").arg(ADescr)},
              {"amount", 2.0}, {"calcmode", AMode}, {"invmode", 1}, {"bookingmode", 4}, {"executepos", 1},
              {"minperformance_months", AMonths}, {"schednextmode", ASchedule}, {"schednext", 0}});
    };
    // Repeated every 0 days: its copy has the same date and waits for the next run.
    row("no growth yet", 4, 1, January, 2);
    row("return", 2, 0, January);
    row("window at month end", 3, 1, January);
    row("growth", 4, 1, January);
    row("window mid-month", 3, 1, EncodeDate(2024, 1, 15) + 0.5);
  });
  ASSERT_TRUE(FRunControl->ExecuteCalcModules({Before}, JanuaryEnd)) << LogOf(LastPass()).join(u'\n').toStdString();
  const qint64 pass = LastPass();
  EXPECT_EQ(Table("nwm_productaccountrecords", {"calcpassid", "productid", "amount", "descr"}, QStringLiteral("%1 ").arg(pass)),
            Filled({"%3 %1 0 return C1 0.0000", "%3 %2 0 return C2 0.0000", "%3 %1 200 window at month end C1 0.0000",
                    "%3 %2 400 window at month end C2 0.0000", "%3 %1 4 growth C1 0.0000", "%3 %2 8 growth C2 0.0000",
                    "%3 %1 200 window mid-month C1 0.0000",
                    "%3 %2 400 window mid-month C2 0.0000"},
                   {C1, C2, pass}));
  const QStringList log = LogOf(pass);
  EXPECT_TRUE(log.contains(QStringLiteral("3 Contract C1: performance 0.0000% reached (Plain, 01/01/2024 to 31/01/2024)")))
      << log.join(u'\n').toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("3 Contract C1: performance 0.0000% reached (Plain, 15/12/2023 12:00:00 to 15/01/2024 12:00:00)")))
      << log.join(u'\n').toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("1 Fixed booking no growth yet: the next date 31/01/2024 is not later, it is booked in the next run")))
      << log.join(u'\n').toStdString();
  EXPECT_EQ(Table("nwmgc_fixedcalcrecords", {"descr", "valdate", "calcpassid"}).last(), QStringLiteral("no growth yet 45322 0"));
}

// Percentages without a currency sum and book in the product type's currency (2 % of 10,000 and 20,000).
TEST_F(CalvaneExecutorsTest, APercentageWithoutCurrencyBooksInTheProductTypesCurrency) {
  StartAll([&] {
    Organisation();
    TClientSQL clear(Db(), QStringLiteral("nwmgc_fixedcalcrecords"), csaDelete);
    clear.Execute();
    for (const int mode : {2, 3})
      Insert(QStringLiteral("nwmgc_fixedcalcrecords"),
             {{"producttypeid", Invest}, {"invdate", January}, {"valdate", January}, {"payrecordtypeid", Plain},
              {"descr", "no currency"}, {"pmtdescr", "%CONTRACT%"}, {"amount", 2.0}, {"calcmode", mode}, {"invmode", 1},
              {"bookingmode", 4}, {"executepos", 1}, {"schednextmode", 1}});
  });
  ASSERT_TRUE(FRunControl->ExecuteCalcModules({Before}, JanuaryEnd)) << LogOf(LastPass()).join(u'\n').toStdString();
  const qint64 pass = LastPass();
  EXPECT_EQ(Table("nwm_productaccountrecords", {"calcpassid", "productid", "amount"}, QStringLiteral("%1 ").arg(pass)),
            Filled({"%3 %1 0", "%3 %2 0", "%3 %1 200", "%3 %2 400"}, {C1, C2, pass}));
}

// Payout templates per person (each person its own templates), in English: what is paid out, debited and
// reserved, and the texts.
TEST_F(CalvaneExecutorsTest, PayoutTemplates) {
  QList<qint64> ids;
  qint64 capped = -1;
  StartAll([&] {
    const TCalcRunFixture& f = *FFixture;
    capped = Insert(QStringLiteral("nwm_accounttypes"), {{"descr", "Capped"}, {"maxbalance", 50.0}});
    const auto person = [&](const QList<std::pair<qint64, double>>& ABalances, const QList<QVariantMap>& ATemplates) {
      const qint64 id = Insert(QStringLiteral("adresses"), {{"firstname", "Q"}, {"name", QStringLiteral("Q%1").arg(ids.size() + 1)}});
      Insert(QStringLiteral("nwm_addressfields"), {{"addressid", id}, {"currencyid", f.Eur}});
      Insert(QStringLiteral("nwm_persons"), {{"adressid", id}, {"bossid", 0}, {"ptypeid", 1}});
      for (const auto& [account, amount] : ABalances)
        Insert(QStringLiteral("nwm_accountrecords"), {{"adressid", id}, {"accounttypeid", account}, {"amount", amount},
                                                      {"payrecordtypeid", f.Debit}, {"valdate", EncodeDate(2023, 12, 1)},
                                                      {"currencyid", f.Eur}, {"descr", "earlier"}});
      int priority = 0;
      for (QVariantMap t : ATemplates) {
        for (const auto& [key, value] :
             {std::pair<const char*, QVariant>{"destpersonid", id}, {"priority", ++priority}, {"source_accounttypeid", f.CommissionAccount},
              {"descr", "payout %PAYOUTMODE%"}, {"payoutpayrecordtypeid", f.Payout}, {"reserved_payrecordtypeid", f.Debit},
              {"reserved_descr", "reserve %PAYOUTMODE%"}})
          if (!t.contains(QLatin1String(key)))
            t.insert(QLatin1String(key), value);
        Insert(QStringLiteral("nwmgc_payoutsettings"), t);
      }
      ids.append(id);
    };
    const qint64 commission = f.CommissionAccount, reserve = f.ReserveAccount;
    // %1: a template failing its sign test still takes its group.
    person({{commission, 100}}, {{{"groupindex", 2}, {"balancesignmode", 2}}, {{"groupindex", 2}}});
    // %2: a balance of 0 pays nothing but logs.
    person({{commission, 50}, {commission, -50}}, {{}});
    // %3: 333.333 is rounded before the percentage; the payout is not.
    person({{commission, 333.333}}, {{{"payoutmode", 1}, {"payoutamount", 50.0}}});
    // %4: a negative balance is not held back by the minimum.
    person({{commission, -100}}, {{{"balancesignmode", 2}, {"payoutrestrict_min", 50.0}}});
    // %5: a reserve of 300 limited by the maximum balance 1000 of a reserve account holding 900, debited on top.
    person({{commission, 1000}, {reserve, 900}}, {{{"reserved_accounttypeid", reserve}, {"reserved_mode", 2},
                                                   {"reserved_amount", 300.0}, {"reserved_maxbalance", 1000.0}}});
    // %6: the finishing template ends the person's payouts.
    person({{commission, 10}}, {{{"payoutmode", 2}, {"payoutamount", 4.0}, {"finishcalcpoint", true}},
                                {{"payoutmode", 2}, {"payoutamount", 3.0}}});
    // %7: a minimum payout; %8: the account type's own maximum balance, the reserve taken from the payout.
    person({{commission, 10}}, {{{"payoutmode", 1}, {"payoutamount", 10.0}, {"payoutmin", 5.0}}});
    person({{commission, 100}}, {{{"reserved_accounttypeid", capped}, {"reserved_debfrompayout", true}}});
    // %9: a minimum restriction holds back a small payout.
    person({{commission, 20}}, {{{"payoutrestrict_min", 50.0}}});
  });
  ASSERT_TRUE(FRunControl->ExecuteCalcModules({Payouts}, JanuaryEnd)) << LogOf(LastPass()).join(u'\n').toStdString();
  const qint64 pass = LastPass();
  const QList<qint64> all = ids + QList<qint64>{FFixture->CommissionAccount, FFixture->ReserveAccount, capped};
  EXPECT_EQ(Table("nwm_payoutrecords", {"addressid", "amount", "descr"}),
            Filled({"%3 166.665 payout 50.00%", "%4 -100 payout whole balance", "%5 1000 payout whole balance",
                    "%6 4 payout fixed amount 4.00", "%7 5 payout 10.00% min. 5.00", "%8 50 payout whole balance"},
                   all));
  EXPECT_EQ(Table("nwm_accountrecords", {"calcpassid", "adressid", "amount", "accounttypeid", "descr"}, QStringLiteral("%1 ").arg(pass)),
            Filled({"%13 %3 -166.665 %10 payout 50.00%", "%13 %4 100 %10 payout whole balance",
                    "%13 %5 -1100 %10 payout whole balance", "%13 %5 100 %11 reserve fixed amount 300.00 max. balance 1,000.00",
                    "%13 %6 -4 %10 payout fixed amount 4.00", "%13 %7 -5 %10 payout 10.00% min. 5.00",
                    "%13 %8 -100 %10 payout whole balance", "%13 %8 50 %12 reserve whole amount max. balance 50.00"},
                   all + QList<qint64>{pass}));
  const QStringList log = LogOf(pass);
  EXPECT_TRUE(log.contains(QStringLiteral("3 Payout Whole balance over 0.00 from Commission account all booking types to person "
                                          "Q2 Q (account balance: 0.00)")))
      << log.join(u'\n').toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("3 Payout for the person finished, no further steps needed.")));
}

// Thirty persons, each paid out their whole commission balance; the payout row of the twelfth is refused.
// The pass fails at that payout with its text, as when each row is written at once: the lines of the
// eleven persons before, the twelfth's counter booking and the error, each stored and shown once, nothing
// of the persons after; no row of the pass stays.
TEST_F(CalvaneExecutorsTest, ARefusedPayoutRowAmongManyFailsThePassAtThatPayout) {
  const QList<qint64> persons = ThirtyPayoutPersons();
  RefuseInserts(QStringLiteral("nwm_payoutrecords"), QStringLiteral("NEW.addressid = %1").arg(persons[11]));
  QStringList shown;
  FRunControl->SetOnWriteLog([&](const QString& AMsg, TLogType, TQVCalcErrorJumpType, qint64) {
    shown << AMsg.section(QStringLiteral(": "), 1);  // after the time
  });
  EXPECT_FALSE(FRunControl->ExecuteCalcModules({Payouts}, JanuaryEnd));
  FRunControl->SetOnWriteLog({});
  const qint64 pass = LastPass();
  QStringList stored;
  for (const QString& line : LogOf(pass))
    stored << line.section(u' ', 1);
  for (const QStringList& lines : {stored, shown}) {
    const auto count = [&](const QString& AStart) {
      return std::count_if(lines.begin(), lines.end(), [&](const QString& ALine) { return ALine.startsWith(AStart); });
    };
    EXPECT_EQ(count(QStringLiteral("Person-Accoount-Booking: -100.00")), 12) << lines.join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("Payout-booking: 100.00")), 11) << lines.join(u'\n').toStdString();
    const auto error = std::find_if(lines.begin(), lines.end(), [](const QString& ALine) {
      return ALine.startsWith(QStringLiteral("Error adding record to payout-account")) && ALine.contains(QStringLiteral("inserts refused"));
    });
    ASSERT_NE(error, lines.end()) << lines.join(u'\n').toStdString();
    EXPECT_TRUE((error - 1)->startsWith(QStringLiteral("Person-Accoount-Booking: -100.00")));
    EXPECT_TRUE(std::none_of(error + 1, lines.end(), [](const QString& ALine) {
      return ALine.startsWith(QStringLiteral("Person-Accoount-Booking")) || ALine.startsWith(QStringLiteral("Payout-booking"));
    })) << lines.join(u'\n').toStdString();
  }
  EXPECT_TRUE(Table("nwm_payoutrecords", {"id"}).isEmpty());
  EXPECT_TRUE(Table("nwm_accountrecords", {"calcpassid"}, QStringLiteral("%1").arg(pass)).isEmpty());
  EXPECT_EQ(Passes().last().section(u' ', 2), QStringLiteral("2"));
}

// A refused log line and, later in the same stretch of persons, a refused payout row: the pass fails at the
// payout as before, and the log line's refusal reaches the user once, as when every row is written at once.
TEST_F(CalvaneExecutorsTest, ALogLineRefusedBeforeARefusedPayoutRowIsReportedOnce) {
  const QList<qint64> persons = ThirtyPayoutPersons(4, 105.0);
  RefuseInserts(QStringLiteral("nwm_payoutrecords"), QStringLiteral("NEW.addressid = %1").arg(persons[11]));
  RefuseInserts(QStringLiteral("nwm_calclog"), QStringLiteral("NEW.logmessage LIKE 'Payout-booking: 105.00%'"));
  const QStringList& messages = RecordMessages();
  EXPECT_FALSE(FRunControl->ExecuteCalcModules({Payouts}, JanuaryEnd));
  const auto refusedLine = [](const QString& AText) { return AText.contains(QStringLiteral("nwm_calclog")); };
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(), refusedLine), 1) << messages.join(u'\n').toStdString();
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const QString& AText) {
    return refusedLine(AText) && AText.contains(QStringLiteral("inserts refused"));
  }));
  EXPECT_EQ(Passes().last().section(u' ', 2), QStringLiteral("2"));
}

// The first batch's rows are read back while the second books: its refused log line (the fifth person's)
// undoes the second batch's work, the first runs again unbatched and the second anew; the second is last,
// and its refused payout row (the 28th person's) is read back after it. Both fail as when each row is
// written at once: the log line's refusal reaches the user once, the pass fails at the payout, and every
// line before it is stored and shown once, no booking's after it.
TEST_F(CalvaneExecutorsTest, FailuresFoundAfterTheNextBatchBookedAreThoseOfAnUnbatchedRun) {
  const QList<qint64> persons = ThirtyPayoutPersons(4, 105.0);
  RefuseInserts(QStringLiteral("nwm_payoutrecords"), QStringLiteral("NEW.addressid = %1").arg(persons[27]));
  RefuseInserts(QStringLiteral("nwm_calclog"), QStringLiteral("NEW.logmessage LIKE 'Payout-booking: 105.00%'"));
  const QStringList& messages = RecordMessages();
  QStringList shown;
  FRunControl->SetOnWriteLog([&](const QString& AMsg, TLogType, TQVCalcErrorJumpType, qint64) {
    shown << AMsg.section(QStringLiteral(": "), 1);  // after the time
  });
  EXPECT_FALSE(FRunControl->ExecuteCalcModules({Payouts}, JanuaryEnd));
  FRunControl->SetOnWriteLog({});
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [](const QString& AText) { return AText.contains(QStringLiteral("nwm_calclog")); }),
            1)
      << messages.join(u'\n').toStdString();
  const qint64 pass = LastPass();
  QStringList stored;
  for (const QString& line : LogOf(pass))
    stored << line.section(u' ', 1);
  const struct {
    const QStringList& Lines;
    int RefusedLines;  // the fifth person's payout line: shown, not stored
  } logs[] = {{shown, 1}, {stored, 0}};
  for (const auto& [lines, refused] : logs) {
    const auto count = [&](const QString& AStart) {
      return std::count_if(lines.begin(), lines.end(), [&](const QString& ALine) { return ALine.startsWith(AStart); });
    };
    EXPECT_EQ(count(QStringLiteral("Person-Accoount-Booking: -100.00")), 27) << lines.join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("Person-Accoount-Booking: -105.00")), 1) << lines.join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("Payout-booking: 100.00")), 26) << lines.join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("Payout-booking: 105.00")), refused) << lines.join(u'\n').toStdString();
    const auto error = std::find_if(lines.begin(), lines.end(), [](const QString& ALine) {
      return ALine.startsWith(QStringLiteral("Error adding record to payout-account")) && ALine.contains(QStringLiteral("inserts refused"));
    });
    ASSERT_NE(error, lines.end()) << lines.join(u'\n').toStdString();
    EXPECT_TRUE((error - 1)->startsWith(QStringLiteral("Person-Accoount-Booking: -100.00")));
    EXPECT_TRUE(std::none_of(error + 1, lines.end(), [](const QString& ALine) {
      return ALine.startsWith(QStringLiteral("Person-Accoount-Booking")) || ALine.startsWith(QStringLiteral("Payout-booking"));
    })) << lines.join(u'\n').toStdString();
  }
  EXPECT_TRUE(Table("nwm_payoutrecords", {"id"}).isEmpty());
  EXPECT_EQ(Passes().last().section(u' ', 2), QStringLiteral("2"));
}

// Bad rows fail the pass with their text: nothing of the pass stays and the fixed rows stay open.
TEST_F(CalvaneExecutorsTest, BadRowsFailThePass) {
  StartAll([&] {
    Organisation();
    TClientSQL clear(Db(), QStringLiteral("nwmgc_fixedcalcrecords"), csaDelete);
    clear.Execute();
  });
  const auto fixed = [&](const QVariantMap& AValues) {
    QVariantMap row{{"producttypeid", Invest}, {"currencyid", FFixture->Eur}, {"invdate", January}, {"valdate", January},
                    {"payrecordtypeid", Plain}, {"descr", "row"}, {"amount", 1.0}, {"calcmode", 3}, {"invmode", 1},
                    {"bookingmode", 1}, {"executepos", 1}, {"schednextmode", 1}};
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      row.insert(it.key(), it.value());
    Insert(QStringLiteral("nwmgc_fixedcalcrecords"), row);
  };
  const auto payout = [&](const QVariantMap& AValues) {
    QVariantMap row{{"source_accounttypeid", FFixture->CommissionAccount}, {"destpersonid", P3}};
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      row.insert(it.key(), it.value());
    Insert(QStringLiteral("nwmgc_payoutsettings"), row);
  };
  const struct {
    const char* Name;
    std::function<void()> Row;
    QString Item;
    const char* Text;
  } cases[] = {
      {"fixed amount without currency", [&] { fixed({{"calcmode", 1}, {"currencyid", 0}}); }, Before,
       "A currency is required to calculate a fixed amount, but no currency was specified."},
      {"percentage without currency on a product type without one",
       [&] { fixed({{"currencyid", 0}, {"producttypeid", NoCurrency}}); }, Before,
       "Neither the fixed booking nor its product type has a currency."},
      {"calc mode", [&] { fixed({{"calcmode", 5}}); }, Before, "Not implemented calcmode found!"},
      {"booking mode", [&] { fixed({{"bookingmode", 7}}); }, Before, "wrong bookingmode found!"},
      {"scheduler mode", [&] { fixed({{"schednextmode", 9}}); }, Before, "Wrong scheduler-mode!"},
      {"payout mode", [&] { payout({{"payoutmode", 3}}); }, Payouts, "Payment mode on person 'Person P3' unknown!"},
      {"reserve mode", [&] { payout({{"reserved_accounttypeid", FFixture->ReserveAccount}, {"reserved_mode", 4}}); }, Payouts,
       "Payment mode on person 'Person P3' unknown!"},
  };
  for (const auto& c : cases) {
    for (const char* table : {"nwmgc_fixedcalcrecords", "nwmgc_payoutsettings"}) {
      TClientSQL clear(Db(), QLatin1String(table), csaDelete);
      clear.Execute();
    }
    c.Row();
    try {
      FRunControl->ExecuteCalcModules({c.Item}, JanuaryEnd);
      ADD_FAILURE() << c.Name << ": no error";
    } catch (const Exception& e) {
      // A fixed booking's refusal names its row first.
      const QString fixedRow = QStringLiteral("Fixed booking 'row' (no. %1): ")
                                   .arg(Rows(QStringLiteral("nwmgc_fixedcalcrecords"), {"id"}).value(0));
      EXPECT_EQ(e.Message(), (c.Item == Payouts ? QString() : fixedRow) + QLatin1String(c.Text)) << c.Name;
    }
    EXPECT_EQ(Passes().last().section(u' ', 2), QStringLiteral("2")) << c.Name;
    EXPECT_TRUE(Table("nwm_productaccountrecords", {"calcpassid"}).filter(QRegularExpression(QStringLiteral("^\\d"))).isEmpty())
        << c.Name;
    EXPECT_TRUE(Table("nwm_payoutrecords", {"id"}).isEmpty()) << c.Name;
    for (const QString& row : Table("nwmgc_fixedcalcrecords", {"calcpassid"}))
      EXPECT_EQ(row, QStringLiteral("0")) << c.Name;
  }
}

// nwmhost calc naming the four executors books what the run in the host books, in English.
TEST_F(CalvaneExecutorsTest, TheCommandLineRunsTheFourExecutors) {
  StartAll([this] { Organisation(); });
  FRunControl.reset();
  FSession.reset();
  QStringList args{"--db", FTestDb->Url(), "--language", "en", "--user", "tester", "--today", "2024-03-01", "--no-default-modules"};
  for (const char* module : {"plugins/PertrixServer.so", "plugins/CalvaneServer.so", "tests/plugins/CalcRunExecutorModule.so",
                             "tests/plugins/CalcRunForwardModule.so"})
    args << QStringLiteral("--module") << BuildPath(QLatin1String(module));
  args << QStringLiteral("calc") << QStringLiteral("--to") << QStringLiteral("2024-01-31");
  for (const QString& item : {Before, Accounts, After, Payouts})
    args << QStringLiteral("--module") << item;
  args << QStringLiteral("--summary");
  const THostProgramRun run = RunHostProgram(QStringLiteral("nwmhost"), args);
  ASSERT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
  // The summary shows each person's payout as paid: the sum of the payout records.
  for (const auto& [person, payout] : {std::pair{P1, "29.00"}, std::pair{P2, "45.00"}}) {
    const QStringList lines = run.Out.split(u'\n').filter(QStringLiteral("(%1): ").arg(person));
    ASSERT_FALSE(lines.isEmpty()) << run.Out.toStdString();
    EXPECT_TRUE(lines.last().contains(QStringLiteral("payout %1,").arg(QLatin1String(payout)))) << run.Out.toStdString();
  }
  for (const char* line : {"Product NoCurrency has no currency: no product account", "Exchange 10.00 CHF to 11.11 EUR (",
                           "Payout Percent of balance over 50.00 from Commission account all booking types to person"})
    EXPECT_TRUE(run.Out.contains(QLatin1String(line))) << line << "\n" << run.Out.toStdString();
  THostOptions options;
  options.DatabaseUrl = FTestDb->Url();
  for (const char* module : {"plugins/PertrixServer.so", "plugins/CalvaneServer.so"})
    options.Modules.append(BuildPath(QLatin1String(module)));
  THostSession reader(options);
  reader.LoadModules();
  reader.OpenDatabase(false);
  const QStringList passes = TCalcRunFixture::Rows(reader.Database(), QStringLiteral("nwm_calcpasses"), {"id"});
  ASSERT_EQ(passes.size(), 4);
  EXPECT_EQ(TCalcRunFixture::Rows(reader.Database(), QStringLiteral("nwm_payoutrecords"), PayoutFields),
            Filled({"%21 %5 29 %12 payout 50.00%", "%21 %6 45 %12 payout 50.00% max. 50.00"},
                   IDs() + QList<qint64>{0, 0, 0, passes[3].toLongLong()}));
  EXPECT_EQ(TCalcRunFixture::Rows(reader.Database(), QStringLiteral("nwm_productbruttorecords"), {"productid", "amount_brutto"}),
            Filled({"%1 60", "%2 120"}, IDs()));
}

}  // namespace
