// Loading contracts with their premium periods from the database: pay-mode models and their
// assignments, stored period rows, the carry-forward of entered values and the premium components.
#include "plugins/src/shared/_ContractPayModePeriodData.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Format.h"
#include "support/TestDatabase.h"

#include <QThread>
#include <gtest/gtest.h>

namespace {

using TData = TContractPayModePeriodData;

// Calendar dates as TDateTime values without a time part, so they compare exactly with the period
// dates the loader builds.
TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// Dates at or below MinDateTime read "none"; the others use invariant settings, so expected
// strings such as "2025-04-14" don't vary with the locale.
QString Text(TDateTime ADate) {
  return ADate <= MinDateTime ? QStringLiteral("none")
                              : FormatDateTime(QStringLiteral("yyyy-mm-dd"), ADate, TFormatSettings::Invariant());
}

// Each test gets a database built from the catalogues below and a TContractPayModePeriodData bound
// to it; the helpers write rows straight into the tables, and the tests then load them back.
class ContractPayModeLoadTest : public DbTest {
protected:
  QStringList Catalogues() const override {
    return {QStringLiteral("host/modules/catalogue/addresses.json"), QStringLiteral("plugins/src/persons/data/catalogue.json"),
            QStringLiteral("plugins/src/persons/data/calculation.json"),
            QStringLiteral("tests/plugins/shared/catalogues/paymode.json")};
  }
  // The clock is fixed before Data exists, so anything reckoned from today, such as how far the
  // periods of a contract without stop date reach, is the same in every run.
  void SetUp() override {
    DbTest::SetUp();
    HostClock::setFixed(D(2025, 6, 1));
    Data = std::make_unique<TData>(&db());
  }
  void TearDown() override {
    // Data holds a pointer to db(), so it goes before the database is torn down; the clock is
    // reset so later tests see the real date.
    Data.reset();
    HostClock::reset();
    DbTest::TearDown();
  }

  // Adds one field per map entry to an insert statement; the tests treat the result of Execute as
  // the new row's id, for example to compare it with a period's DBID.
  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(db(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // One pay-mode model per call; by default it does not use the main settlement and ends its
  // forecast at the contract's stop date.
  qint64 Model(int AShipPeriod, bool AUseMainSettlement = false, bool AEndAtStop = true) {
    return Insert("nwm_contractpaymodemodels", {{"descr", "model"}, {"shipperiodid", AShipPeriod},
                                                {"usemainsettlement", AUseMainSettlement}, {"endforecastonstopdate", AEndAtStop}});
  }
  // A monthly contract from 1 January 2025 to 30 June 2025 unless AValues say otherwise.
  qint64 Contract(const QString& ANumber, QVariantMap AValues = {}) {
    AValues.insert("pnumber", ANumber);
    if (!AValues.contains("startdate"))
      AValues.insert("startdate", D(2025, 1, 1));
    if (!AValues.contains("stopdate"))
      AValues.insert("stopdate", D(2025, 6, 30));
    // The default model (ship period 1) is created on first use and then reused, so every contract
    // of a test that names no model shares one row; a null value in AValues still counts as given
    // and leaves the contract without model.
    if (!AValues.contains("contractpaymodemodelid"))
      AValues.insert("contractpaymodemodelid", MonthlyModel ? MonthlyModel : (MonthlyModel = Model(1)));
    return Insert("nwm_products", AValues);
  }
  qint64 PeriodRow(qint64 AContract, TDateTime ADate, QVariantMap AValues = {}) {
    AValues.insert("contractid", AContract);
    AValues.insert("perioddate", ADate);
    // Tests that store a contract amount add FieldBit(1) to this default of 1; when 0 is stored
    // the loader derives a mask of its own, as the May row in
    // StoredRowsFillPeriodsAndMakeExceptionPeriods shows.
    if (!AValues.contains("usedamountfieldsmask"))
      AValues.insert("usedamountfieldsmask", 1);
    return Insert("nwm_contractpaymodeperioddata", AValues);
  }
  // Bit of field AField, one place above its number: field 1 ("contractamount") is 1 << 2 = 4 and
  // field 2 ("contractamount2", part 0) is 1 << 3 = 8; the commission mask counts the same way,
  // FieldBit(3) marking "commissionrate3", which is read back as part 1.
  static qint64 FieldBit(int AField) { return qint64(1) << (AField + 1); }

  TContractPayModeContractItem& LoadOne(qint64 AContract) {
    // Clearing first makes the loaded contract number 0; with an id, no record set and row -1,
    // only that contract is read.
    Data->ClearContracts();
    Data->Load(AContract, nullptr, -1, false);
    EXPECT_EQ(Data->ContractCount(), 1);
    return *Data->GetContract(0);
  }
  // "start net" of every period.
  static QStringList Amounts(const TContractPayModeContractItem& AContract) {
    QStringList rows;
    // Each period as date and net amount, so a whole schedule, carried values included, is checked
    // in one comparison.
    for (int i = 0; i < AContract.PeriodCount(); ++i)
      rows << Text(AContract.GetPeriod(i)->PeriodDate) + QLatin1Char(' ') +
                  QString::number(AContract.GetPeriod(i)->GetContractAmount(apvNetto));
    return rows;
  }

  std::unique_ptr<TData> Data;
  // 0 until Contract first needs the default model.
  qint64 MonthlyModel = 0;
};

TEST_F(ContractPayModeLoadTest, TheMostSpecificAssignmentGivesTheModel) {
  // Without any assignment row the lookup gives -1.
  EXPECT_EQ(Data->GetPaymentModel(5, 9), -1);
  const qint64 both = Model(1), typeOnly = Model(3), societyOnly = Model(4), any = Model(6);
  // Rows go in out of order of specificity, so the expected choices can't come from insertion
  // order; a prtypeid of -1 or a societyid of 0 matches any value, as does the row that leaves
  // both unset.
  Insert("nwm_paymentmodelassignments", {{"prtypeid", -1}, {"societyid", 9}, {"contractpaymodemodelid", societyOnly}});
  Insert("nwm_paymentmodelassignments", {{"contractpaymodemodelid", any}});
  Insert("nwm_paymentmodelassignments", {{"prtypeid", 5}, {"societyid", 0}, {"contractpaymodemodelid", typeOnly}});
  Insert("nwm_paymentmodelassignments", {{"prtypeid", 5}, {"societyid", 9}, {"contractpaymodemodelid", both}});
  struct {
    qint64 Type, Society, Expected;
  } cases[] = {{5, 9, both}, {5, 8, typeOnly}, {5, -1, typeOnly}, {6, 9, societyOnly}, {6, 8, any}, {-1, -1, any}};
  for (const auto& c : cases)
    EXPECT_EQ(Data->GetPaymentModel(c.Type, c.Society), c.Expected) << c.Type << "/" << c.Society;

  // A contract without a model of its own takes the assignment's.
  const qint64 contract = Contract("A", {{"prtypeid", 5}, {"societyid", 9}, {"contractpaymodemodelid", QVariant()}});
  EXPECT_EQ(LoadOne(contract).PayModeModelID, both);
}

TEST_F(ContractPayModeLoadTest, AContractWithoutModelIsPaidYearlyOnItsMainSettlement) {
  const qint64 contract = Contract("A", {{"contractpaymodemodelid", QVariant()}, {"startdate", D(2024, 3, 15)},
                                        {"stopdate", QVariant()}, {"mainsettlementday", 1}, {"mainsettlementmonth", 1}});
  const TContractPayModeContractItem& item = LoadOne(contract);
  // No model of its own and no assignment: the id stays -1, while ship period 5 and the
  // main-settlement flag are still set.
  EXPECT_EQ(item.PayModeModelID, -1);
  EXPECT_EQ(item.PayModeModelShipPeriodID, 5);
  EXPECT_TRUE(item.PayModeModelUseMainSettlement);
  EXPECT_EQ(item.ShipPeriodID, 5);
  // From 2024-03-15 with main settlement on 1 January, the first period is cut off at 2024-12-31
  // and yearly periods start each 1 January; with no stop date and the clock at 2025-06-01 they
  // run until the one of 2035-01-01.
  ASSERT_GE(item.PeriodCount(), 3);
  EXPECT_EQ(Text(item.GetPeriod(0)->PeriodEndDate), QStringLiteral("2024-12-31"));
  EXPECT_EQ(Text(item.GetPeriod(1)->PeriodDate), QStringLiteral("2025-01-01"));
  EXPECT_EQ(Text(item.GetPeriod(item.PeriodCount() - 1)->PeriodDate), QStringLiteral("2035-01-01"));
}

TEST_F(ContractPayModeLoadTest, ShipPeriodComesFromThePayMode) {
  // A pay mode with ship period 6; the cases also use a pay mode id that has no row and a null
  // one, and both of these give 1.
  const qint64 weekly = Insert("nwm_paymentmods", {{"descr", "weekly"}, {"shipperiodid", 6}});
  struct {
    const char* Name;
    QVariant PayMode;
    int Expected;
  } cases[] = {{"pay mode", weekly, 6}, {"pay mode not there", weekly + 100, 1}, {"no pay mode", QVariant(), 1}};
  for (const auto& c : cases)
    EXPECT_EQ(LoadOne(Contract(c.Name, {{"paymentmodid", c.PayMode}})).ShipPeriodID, c.Expected) << c.Name;

  // A contract record that carries the pay mode's ship period takes it as it stands.
  TQVRecordSet products(db(), "nwm_products_paymode");
  products.Open();
  ASSERT_TRUE(products.Locate("pnumber", "pay mode"));
  Data->ClearContracts();
  // An id below 0 with a record set and its current row number loads the contract from that row;
  // the ship period is taken as the record carries it.
  Data->Load(-1, &products, products.RecNo(), false);
  EXPECT_EQ(Data->GetContract(0)->ShipPeriodID, 6);
  EXPECT_EQ(Data->GetContract(0)->Number, QStringLiteral("pay mode"));
}

TEST_F(ContractPayModeLoadTest, StoredRowsFillPeriodsAndMakeExceptionPeriods) {
  const qint64 contract = Contract("A");
  // An on-grid row fills March; the April row on the 15th falls between two monthly dates and so
  // makes an extra period.
  PeriodRow(contract, D(2025, 3, 1), {{"contractamount", 100.0}, {"usedamountfieldsmask", 1 | FieldBit(1)}});
  const qint64 offGrid =
      PeriodRow(contract, D(2025, 4, 15), {{"contractamount", 150.0}, {"usedamountfieldsmask", 1 | FieldBit(1)}});
  // Saved before masks existed: only part 0 has a value, so the mask becomes bits 0 and 3.
  PeriodRow(contract, D(2025, 5, 1), {{"contractamount2", 12.5}, {"usedamountfieldsmask", 0}, {"commissionrate2", 2.0}});
  const TContractPayModeContractItem& item = LoadOne(contract);
  // Traced: January and February have no row and the contract no start amount, so 0; April 1
  // carries March's 100; the exception on April 15 shows its own 150; May shows 0 and June carries
  // it.
  EXPECT_EQ(Amounts(item), QStringList({"2025-01-01 0", "2025-02-01 0", "2025-03-01 100", "2025-04-01 100",
                                        "2025-04-15 150", "2025-05-01 0", "2025-06-01 0"}));
  const TContractPayModePeriodItem& exception = *item.GetPeriod(4);
  // The off-grid period is flagged and keeps the id of its stored row.
  EXPECT_TRUE(exception.IsException);
  EXPECT_EQ(exception.DBID, offGrid);
  // The period before it now ends the day before the exception starts, not at the end of April.
  EXPECT_EQ(Text(item.GetPeriod(3)->PeriodEndDate), QStringLiteral("2025-04-14"));
  const TContractPayModePeriodItem& old = *item.GetPeriod(5);
  // Bits 0 and 3, bit 3 being FieldBit(2), the field of "contractamount2".
  EXPECT_EQ(old.UsedAmountFieldsMask, 0b1001);
  EXPECT_DOUBLE_EQ(old.GetContractAmountPart(0, apvNetto), 12.5);
  // "commissionrate2" is read back as part 0's acquisition rate; the recurring rate was never
  // stored and stays null rather than 0.
  EXPECT_EQ(old.GetRealContractCommissionAmountPart(0, ccvRateAcquisition), QVariant(2.0));
  EXPECT_TRUE(old.GetRealContractCommissionAmountPart(0, ccvRateRecurring).isNull());
  // The last period ends on the contract's stop date, 30 June.
  EXPECT_EQ(Text(item.GetPeriod(6)->PeriodEndDate), QStringLiteral("2025-06-30"));
}

TEST_F(ContractPayModeLoadTest, AContractWithoutStartHasOnePeriodFilledByTheFirstUndatedRow) {
  // Without start date the contract has one period, dated MinDateTime.
  const qint64 contract = Contract("A", {{"startdate", QVariant()}, {"coastnet", 40.0}});
  const qint64 first = PeriodRow(contract, MinDateTime, {{"contractamount", 70.0}, {"usedamountfieldsmask", 1 | FieldBit(1)}});
  // A second undated row for the same contract; the period takes the first one's id and amount.
  PeriodRow(contract, MinDateTime, {{"contractamount", 80.0}, {"usedamountfieldsmask", 1 | FieldBit(1)}});
  const TContractPayModeContractItem& item = LoadOne(contract);
  ASSERT_EQ(item.PeriodCount(), 1);
  EXPECT_EQ(item.GetPeriod(0)->PeriodDate, MinDateTime);
  EXPECT_EQ(item.GetPeriod(0)->DBID, first);
  // 70 from the first row, in place of the contract's own start amount of 40.
  EXPECT_DOUBLE_EQ(item.GetPeriod(0)->GetContractAmount(apvNetto), 70);
}

TEST_F(ContractPayModeLoadTest, EachContractOfARecordSetGetsOnlyItsOwnRows) {
  // c stores no rows and has only its start amount 5; "other" is never part of the record set.
  const qint64 a = Contract("A"), b = Contract("B"), c = Contract("C", {{"coastnet", 5.0}});
  const qint64 other = Contract("other");
  // Rows stored interleaved, so that only the order by contract groups them.
  const QHash<qint64, int> day{{a, 10}, {b, 20}, {other, 15}};
  // a and b each get two rows on one day, and still only one extra period each, as the counts
  // below expect.
  for (qint64 contract : {b, a, other, b, a})
    PeriodRow(contract, D(2025, 2, day[contract]),
              {{"contractamount", double(contract * 10)}, {"usedamountfieldsmask", 1 | FieldBit(1)}});
  TQVRecordSet products(db(), "nwm_products");
  products.Filters().AddFilter("id", QVariantList{a, b, c}, qftIn);
  products.Open();
  // Row -1 with a record set loads every row of it, one contract per row.
  Data->Load(-1, &products, -1, false);
  ASSERT_EQ(Data->ContractCount(), 3);
  for (qint64 contract : {a, b, c}) {
    const TContractPayModeContractItem* item = Data->ByContractID(contract);
    ASSERT_NE(item, nullptr);
    // a and b each get one exception period from their off-grid February day, so 7 against c's 6;
    // for a and b index 5 is May, carrying contract * 10, for c it is June with its start amount
    // 5.
    EXPECT_EQ(item->PeriodCount(), contract == c ? 6 : 7) << contract;
    EXPECT_DOUBLE_EQ(item->GetPeriod(5)->GetContractAmount(apvNetto), contract == c ? 5 : contract * 10) << contract;
    // Only exception periods carry a stored row's id; periods on the grid stay at -1 even where a
    // row's values carried into them.
    for (int i = 0; i < item->PeriodCount(); ++i)
      EXPECT_EQ(item->GetPeriod(i)->DBID == -1, !item->GetPeriod(i)->IsException) << contract;
  }
  // The given record set itself is kept as the contract record.
  EXPECT_EQ(Data->ContractRecord(), &products);

  // One contract by id reads its own rows only, through a record set of exactly the fields it needs.
  const TContractPayModeContractItem& one = LoadOne(b);
  // Loaded by id, the number still comes from the contract row.
  EXPECT_EQ(one.DBID, b);
  EXPECT_EQ(one.Number, QStringLiteral("B"));
  EXPECT_EQ(one.PeriodCount(), 7);
  EXPECT_EQ(Data->RequiredContractFields().size(), 12);  // the eleven columns of the periods and "ownerid" of the commission tables
  // The record set built inside selects exactly the required fields.
  EXPECT_EQ(Data->ContractRecord()->SelectFields(), Data->RequiredContractFields());

  // Without record set and with an id below 0, every contract of the table.
  Data->ClearContracts();
  Data->Load(-1, nullptr, -1, false);
  // a, b, c and "other".
  EXPECT_EQ(Data->ContractCount(), 4);
}

TEST_F(ContractPayModeLoadTest, AnUnsavedContractRowReadsNoRows) {
  // A stored row under contract id 0; the loop below expects none of its 9.0 to reach the new
  // record's periods.
  PeriodRow(0, D(2025, 1, 1), {{"contractamount", 9.0}, {"usedamountfieldsmask", 1 | FieldBit(1)}});
  TQVRecordSet products(db(), "nwm_products");
  products.Open();
  // Appended and not posted, so the row has no id yet.
  products.Append();
  products.SetValue("pnumber", "new");
  products.SetValue("startdate", D(2025, 1, 1));
  products.SetValue("stopdate", D(2025, 3, 31));
  Data->Load(-1, &products, products.RecNo(), false);
  ASSERT_EQ(Data->ContractCount(), 1);
  const TContractPayModeContractItem& item = *Data->GetContract(0);
  EXPECT_EQ(item.DBID, -1);
  ASSERT_GT(item.PeriodCount(), 0);
  for (int i = 0; i < item.PeriodCount(); ++i) {
    EXPECT_EQ(item.GetPeriod(i)->DBID, -1);
    EXPECT_EQ(item.GetPeriod(i)->GetContractAmount(apvNetto), 0);
  }
  EXPECT_TRUE(Data->RequiredContractFields().isEmpty());  // a record set was given
}

// Entered values carry forward: the contract amount resets the parts, parts make the amount their total,
// rates carry on regardless.
TEST_F(ContractPayModeLoadTest, EnteredValuesCarryForward) {
  // Component "Share" on field 2, that is part 0, assigned to the contract's type; the amounts
  // below show the net then follows part 0.
  const qint64 type = Insert("nwm_producttypes", {{"descr", "Funds"}});
  const qint64 share = Insert("nwm_productpremiumcomp", {{"descr", "Share"}, {"contractamounttypeno", 2}, {"sortorder", 1}});
  Insert("nwm_productpremiumcompassignments", {{"prtypeid", type}, {"productpremiumcompid", share}});
  // The start amount 50 shows in January, before any stored row.
  const qint64 contract = Contract("A", {{"coastnet", 50.0}, {"prtypeid", type}});
  PeriodRow(contract, D(2025, 2, 1), {{"contractamount", 100.0}, {"usedamountfieldsmask", 1 | FieldBit(1)}});
  // March stores only part 0 (30) and part 1's acquisition rate (4.0).
  PeriodRow(contract, D(2025, 3, 1),
            {{"contractamount2", 30.0}, {"commissionrate3", 4.0}, {"usedamountfieldsmask", 1 | FieldBit(2)},
             {"usedcommissionfieldsmask", 1 | FieldBit(3)}});
  PeriodRow(contract, D(2025, 5, 1), {{"contractamount", 200.0}, {"usedamountfieldsmask", 1 | FieldBit(1)}});
  const TContractPayModeContractItem& item = LoadOne(contract);
  // Traced: February's 100 is entered; March's part 0 makes the amount 30 and April carries it;
  // May's entered 200 replaces it and June carries that.
  EXPECT_EQ(Amounts(item), QStringList({"2025-01-01 50", "2025-02-01 100", "2025-03-01 30", "2025-04-01 30",
                                        "2025-05-01 200", "2025-06-01 200"}));
  EXPECT_DOUBLE_EQ(item.GetPeriod(3)->GetContractAmountPart(0, apvNetto), 30);
  // April still holds March's part 0, while May's entered amount resets the part to 0.
  EXPECT_DOUBLE_EQ(item.GetPeriod(4)->GetContractAmountPart(0, apvNetto), 0);
  // March's rate holds from March to June, past May's reset of the amount; February, before it,
  // has none.
  for (int i : {2, 3, 4, 5})
    EXPECT_EQ(item.GetPeriod(i)->GetContractCommissionAmountPart(1, ccvRateAcquisition), QVariant(4.0)) << i;
  EXPECT_TRUE(item.GetPeriod(1)->GetContractCommissionAmountPart(1, ccvRateAcquisition).isNull());
  // April carries March's part and rate as they are: a write to April's leaves March's alone.
  TContractPayModePeriodItem& april = *Data->ByContractID(contract)->GetPeriod(3);
  april.SetContractAmountPart(0, apvNetto, 7);
  april.SetContractCommissionAmountPart(1, ccvRateAcquisition, 5.0);
  EXPECT_DOUBLE_EQ(april.GetContractAmountPart(0, apvNetto), 7);
  EXPECT_EQ(april.GetContractCommissionAmountPart(1, ccvRateAcquisition), QVariant(5.0));
  EXPECT_DOUBLE_EQ(item.GetPeriod(2)->GetContractAmountPart(0, apvNetto), 30);
  EXPECT_EQ(item.GetPeriod(2)->GetContractCommissionAmountPart(1, ccvRateAcquisition), QVariant(4.0));
}

// Every test gets product type "Funds" in group 3 with schema "funds", the three keys the
// assignments of these tests name.
class PremiumComponentsTest : public ContractPayModeLoadTest {
protected:
  void SetUp() override {
    ContractPayModeLoadTest::SetUp();
    Group = 3;
    Type = Insert("nwm_producttypes", {{"descr", "Funds"}, {"producttypegroupid", Group}, {"dbschema", "funds"}});
  }
  // AField is the amount field (part AField - 2); the total applies components in ASortOrder.
  qint64 Component(const char* ADescr, int AField, TContractPremiumComponenteType AType, int ASortOrder) {
    return Insert("nwm_productpremiumcomp", {{"descr", ADescr}, {"contractamounttypeno", AField},
                                             {"premiumcomptypeid", int(AType)}, {"sortorder", ASortOrder}});
  }
  void Assign(qint64 AComponent, const QVariantMap& AHow) {
    QVariantMap values = AHow;
    values.insert("productpremiumcompid", AComponent);
    Insert("nwm_productpremiumcompassignments", values);
  }
  // The total of one period whose parts 0 to 2 hold the values.
  double Total(std::initializer_list<double> AParts) {
    // Each call adds a new contract with one period of Type, so it reads the component setup as it
    // stands at that moment.
    TContractPayModeContractItem& contract = *Data->AddContract();
    contract.ProductTypeID = Type;
    TContractPayModePeriodItem& period = *contract.AddPeriod(D(2025, 1, 1));
    int part = 0;
    for (double value : AParts)
      period.SetContractAmountPart(part++, apvNetto, value);
    // The sum of the parts, combined by the components assigned to Type.
    return period.ContractTotalAmount().Values[apvNetto];
  }

  qint64 Group = 0;
  qint64 Type = 0;
};

TEST_F(PremiumComponentsTest, TheTotalAppliesPercentagesToTheSumSoFar) {
  // Parts 0, 1 and 2 carry a value, a deduction percent and a fee percent; the sort orders put the
  // fee first.
  const qint64 value = Component("Share", 2, cpctValue, 2);
  const qint64 deduction = Component("Costs", 3, cpctDeductionPercent, 3);
  const qint64 fee = Component("Fee", 4, cpctFeePercent, 1);
  for (qint64 c : {value, deduction, fee})
    Assign(c, {{"prtypeid", Type}});
  EXPECT_DOUBLE_EQ(Total({1000, 10, 2.5}), 900);  // fee first: 0 + 0 + 1000 - 100
  // The sort order is changed in the table behind Data's back; the next Total already uses the new
  // order.
  TQVRecordSet order(db(), "nwm_productpremiumcomp");
  order.Open();
  order.Locate("id", fee);
  order.Edit();
  order.SetValue("sortorder", 4);
  order.Post();
  EXPECT_DOUBLE_EQ(Total({1000, 10, 2.5}), 922.5);  // 1000 - 100 + 22.5
  // Halves of a cent go to the even neighbour: 0.125 -> 0.12, 0.375 -> 0.38.
  EXPECT_DOUBLE_EQ(Total({12.5, 0, 1}), 12.62);
  EXPECT_DOUBLE_EQ(Total({37.5, 0, 1}), 37.88);
}

TEST_F(PremiumComponentsTest, ComponentsApplyByTypeGroupAndSchemaOncePerField) {
  // Field 2 direct by type, 3 through the group, 4 through the schema; "second" also sits on field
  // 2 and "foreign" is assigned to another group.
  const qint64 direct = Component("direct", 2, cpctValue, 1);
  const qint64 byGroup = Component("group", 3, cpctValue, 2);
  const qint64 bySchema = Component("schema", 4, cpctValue, 3);
  const qint64 second = Component("second for 2", 2, cpctDeductionFixed, 4);
  const qint64 foreign = Component("other group", 5, cpctValue, 5);
  Assign(direct, {{"prtypeid", Type}});
  Assign(byGroup, {{"producttypegroupid", Group}});
  Assign(bySchema, {{"dbschema", "funds"}});
  Assign(second, {{"prtypeid", Type}});
  Assign(foreign, {{"producttypegroupid", Group + 1}});
  const auto list = Data->TypedPremiumComps().ByProductTypeID(Type);
  QStringList captions;
  for (const auto& item : *list)
    captions << item->Caption + QString::number(item->AmountTypeNo);
  // Field 2 appears once, with "direct", and "foreign" is not in the list.
  EXPECT_EQ(captions, QStringList({"direct:2", "group:3", "schema:4"}));
  EXPECT_EQ(list->ByAmountTypeNo(3)->ID, byGroup);
  EXPECT_EQ(list->ByAmountTypeNo(5), nullptr);
  // An unknown type gives an empty list, not null.
  const auto none = Data->TypedPremiumComps().ByProductTypeID(Type + 100);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Count(), 0);
}

// A change made elsewhere empties the cache at the next access; a list handed out stays as it was,
// also on another thread while this one reloads.
TEST_F(PremiumComponentsTest, ListsHandedOutOutliveReloads) {
  const qint64 first = Component("first", 2, cpctValue, 1);
  Assign(first, {{"prtypeid", Type}});
  // held keeps the list of one component as it was before the change.
  const auto held = Data->TypedPremiumComps().ByProductTypeID(Type);
  ASSERT_EQ(held->Count(), 1);

  // A second data object on the same database makes the change, so for Data it comes from
  // elsewhere.
  TData second(&db());
  const qint64 added = Component("added", 3, cpctValue, 2);
  TQVCustomRecordSet& assignments = second.PremiumCompPartAssignmentRS();
  assignments.Append();
  assignments.SetValue("prtypeid", Type);
  assignments.SetValue("productpremiumcompid", added);
  // Posting through second's assignment record set adds the assignment.
  assignments.Post();
  // second sees its own change at once.
  EXPECT_EQ(second.TypedPremiumComps().ByProductTypeID(Type)->Count(), 2);

  std::shared_ptr<const TPremiumCompPartList> onThread;
  int countOnThread = -1;
  // Another thread builds its own data object and reads the list while this thread reloads.
  QThread* thread = QThread::create([&] {
    TData own(&db());
    onThread = own.TypedPremiumComps().ByProductTypeID(Type);
    countOnThread = onThread->Count();
  });
  thread->start();
  EXPECT_EQ(Data->TypedPremiumComps().Count(), 0);  // emptied by the reload
  // The reload gives both components.
  EXPECT_EQ(Data->TypedPremiumComps().ByProductTypeID(Type)->Count(), 2);
  thread->wait();
  delete thread;
  EXPECT_EQ(countOnThread, 2);
  EXPECT_EQ(onThread->Count(), 2);
  // held and the list read on the thread are shared pointers and stay valid; held still shows the
  // state before the change.
  EXPECT_EQ(held->Count(), 1);
  EXPECT_EQ(held->Item(0).ID, first);
}

}  // namespace
