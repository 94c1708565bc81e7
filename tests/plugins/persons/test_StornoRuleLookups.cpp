// Storno rule look-ups and the valid products of a contract, on the persons catalogues.
#include "host/calc/CalcTypes.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/HostSession.h"
#include "plugins/src/persons/_NWMStornoRuleLookups.h"
#include "plugins/src/shared/_ContractFormula.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// This is the value date of every storno look-up in these tests; the booking dates in the cases
// are measured against 2024-06-15.
const TDateTime Valut = EncodeDate(2024, 6, 15);

class StornoRuleLookupsTest : public DbTest {
protected:
  QStringList Catalogues() const override {
    TestDatabase::EnsureApplication();
    return THostSession::CatalogueFiles();
  }
  void SetUp() override {
    DbTest::SetUp();
    // The lookups object works on these three record sets. Items are ordered by the three
    // threshold fields and then by sortpriority before they are handed over.
    Rules = std::make_unique<TQVRecordSet>(db(), "nwm_stornorules");
    Items = std::make_unique<TQVRecordSet>(db(), "nwm_stornoruleitems");
    for (const char* field : {"validfromyears", "validfrommonths", "validfromdays"}) Items->AddOrder(QLatin1String(field), true);
    Items->AddOrder("sortpriority");
    States = std::make_unique<TQVRecordSet>(db(), "nwm_contracttypedproductstates");
    Lookups = std::make_unique<TNWMStornoRuleLookups>(*Rules, *Items, *States);
    Formula = NewInterfaced<TContractFormula>(db());
    Contracts = std::make_unique<TQVRecordSet>(db(), "nwm_products");
  }
  // Contracts, the formula and the lookups are released before the base class tears down the
  // database they use.
  void TearDown() override {
    Contracts.reset();
    Formula = nullptr;
    Lookups.reset();
    DbTest::TearDown();
  }
  // Execute's result is used as the new row's id by every caller.
  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(db(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // AValues is taken by value, so adding the rule id and percent leaves the caller's map
  // unchanged.
  qint64 Item(qint64 ARule, double APercent, QVariantMap AValues = {}) {
    AValues.insert("stornoruleid", ARule);
    AValues.insert("percent", APercent);
    return Insert("nwm_stornoruleitems", AValues);
  }
  // The contract's row in the contract record set.
  int Contract(qint64 ASociety, double ALeverage = 1) {
    // A refresh is needed before Locate can find the new row; the returned RecNo is the row the
    // lookup evaluates.
    const qint64 id = Insert("nwm_products", {{"pnumber", "C"}, {"societyid", ASociety}, {"leverage", ALeverage}});
    Contracts->Refresh();
    Contracts->Locate("id", id);
    return Contracts->RecNo();
  }
  // The rule's items are evaluated against the contract row ARecNo, with Valut as the value date.
  bool Settings(qint64 ARule, TDateTime ABooked, double& APercent, int ARecNo) {
    return Lookups->GetStornoRuleSettings(ARule, ABooked, Valut, APercent, Contracts.get(), ARecNo, Formula.get());
  }

  std::unique_ptr<TQVRecordSet> Rules, Items, States, Contracts;
  std::unique_ptr<TNWMStornoRuleLookups> Lookups;
  IntfPtr<TContractFormula> Formula;
};

// The rule has a 1-year item at 50% and a 6-month item at 80%; the 5% item belongs to another rule
// and is never used.
TEST_F(StornoRuleLookupsTest, TheLargestReachedThresholdDecides) {
  const qint64 rule = Insert("nwm_stornorules", {{"descr", "Life"}});
  Item(rule, 50, {{"validfromyears", 1}});
  Item(rule, 80, {{"validfrommonths", 6}});
  Item(Insert("nwm_stornorules", {{"descr", "Other"}}), 5);
  const int contract = Contract(0);
  const struct {
    TDateTime Booked;
    bool Found;
    double Percent;
  } cases[] = {{EncodeDate(2023, 10, 15), true, 80}, {EncodeDate(2023, 5, 15), true, 50}, {EncodeDate(2024, 3, 15), false, 100},
               {EncodeDate(2023, 12, 16), false, 100}, {EncodeDate(2023, 12, 15), true, 80}};
  for (const auto& c : cases) {
    // The -1 start value shows that the lookup writes a percent in every case, found or not.
    double percent = -1;
    EXPECT_EQ(Settings(rule, c.Booked, percent, contract), c.Found) << DateTimeToSqlText(c.Booked).toStdString();
    EXPECT_DOUBLE_EQ(percent, c.Percent);
  }
}

// A value date before the booking counts the time between them as well, never below 0: a day-0 item
// always applies.
TEST_F(StornoRuleLookupsTest, ABackDatedValueDateTakesTheItemItsDistanceReaches) {
  const qint64 rule = Insert("nwm_stornorules", {{"descr", "Life"}});
  // This item has no threshold fields, so it is the day-0 item.
  Item(rule, 30);
  Item(rule, 80, {{"validfrommonths", 6}});
  const int contract = Contract(0);
  const struct {
    TDateTime Booked;
    double Percent;
  } cases[] = {{EncodeDate(2024, 6, 16), 30}, {EncodeDate(2024, 9, 1), 30}, {EncodeDate(2025, 1, 15), 80}};
  for (const auto& c : cases) {
    double percent = -1;
    EXPECT_TRUE(Settings(rule, c.Booked, percent, contract)) << DateTimeToSqlText(c.Booked).toStdString();
    EXPECT_DOUBLE_EQ(percent, c.Percent) << DateTimeToSqlText(c.Booked).toStdString();
  }
}

TEST_F(StornoRuleLookupsTest, SocietyConditionAndFormulaOfAnItem) {
  // The cases below show that this condition holds for a contract with leverage 2 and fails for
  // leverage 1.
  const qint64 leveraged = Insert("nwm_contractformulaconditions", {{"descr", "Leveraged"}});
  Insert("nwm_contractformulaconditionitems", {{"parentconditionid", leveraged}, {"leftkind", 1}, {"leftfield", "leverage"},
                                               {"comparison", 6}, {"rightkind", 0}, {"rightvalue", 1.0}});
  const qint64 halved = Insert("nwm_contractformulas", {{"descr", "Halved"}});
  // The cases below expect this formula to turn the item's 30% into 15%.
  Insert("nwm_contractformulaitems", {{"parentformulaid", halved}, {"operation", 4}, {"operandkind", 0}, {"operandvalue", 2.0}});
  const qint64 rule = Insert("nwm_stornorules", {{"descr", "Mixed"}});
  // All three items have threshold 0, and sortpriority 1 to 3 sets the order in which they are
  // tried.
  Item(rule, 10, {{"validsocietyid", 77}, {"sortpriority", 1}});
  Item(rule, 20, {{"contractformulaconditionid", leveraged}, {"sortpriority", 2}});
  Item(rule, 30, {{"percentcontractformulaid", halved}, {"sortpriority", 3}});
  const struct {
    const char* Name;
    qint64 Society;
    double Leverage;
    double Percent;
  } cases[] = {{"the item of the society", 77, 1, 10}, {"another society's item skipped, condition holds", 55, 2, 20},
               {"the formula's value", 55, 1, 15}, {"no society: every item of the society's", 0, 1, 15}};
  for (const auto& c : cases) {
    double percent = -1;
    // Each case inserts its own contract, so the contract record set grows by one row per case.
    EXPECT_TRUE(Settings(rule, EncodeDate(2024, 1, 1), percent, Contract(c.Society, c.Leverage))) << c.Name;
    EXPECT_DOUBLE_EQ(percent, c.Percent) << c.Name;
  }
}

TEST_F(StornoRuleLookupsTest, RulesAreFoundByName) {
  Insert("nwm_stornorules", {{"descr", "Life"}});
  const qint64 health = Insert("nwm_stornorules", {{"descr", "Health"}});
  EXPECT_EQ(Lookups->GetStornoRuleIDByName("Health"), health);
  // An unknown name yields -1, not an exception.
  EXPECT_EQ(Lookups->GetStornoRuleIDByName("Motor"), -1);
}

// The product cases are measured against 2024-06-15.
TEST_F(StornoRuleLookupsTest, ValidProductsRunFromStartToBeforeStopInAStateNotInactive) {
  const TDateTime day = EncodeDate(2024, 6, 15);
  const qint64 active = Insert("nwm_contracttypedproductstates", {{"descr", "active"}, {"statemode", cpsmActive}});
  const qint64 inactive = Insert("nwm_contracttypedproductstates", {{"descr", "ended"}, {"statemode", cpsmInactive}});
  const auto product = [&](qint64 AContract, qint64 AProduct, QVariant AStart, QVariant AStop, QVariant AState) {
    Insert("nwm_contracttypedproducts", {{"contractid", AContract}, {"contracttypedproductid", AProduct}, {"startdate", AStart},
                                         {"stopdate", AStop}, {"contracttypedproductstateid", AState}});
  };
  // Start is inclusive: a product starting on the day is valid that day.
  product(1, 11, day, {}, active);          // starts that day
  // Stop is exclusive: a product that stops on the day is no longer valid.
  product(1, 12, day - 10, day, active);    // stopped that day
  product(1, 13, {}, {}, inactive);
  product(1, 14, day + 1, {}, active);      // starts later
  product(2, 15, {}, {}, 999);              // an unknown state counts as undefined
  // A stop half a day after midnight is still after the day, so product 16 is valid.
  product(1, 16, {}, day + 0.5, {});
  product(1, 11, {}, {}, {});               // listed once
  TQVRecordSet products(db(), "nwm_contracttypedproducts");
  products.Open();
  // For contract 1 only 11 and 16 qualify, and the second row for 11 adds no duplicate. A contract
  // id of -1 takes every contract, which adds 15 from contract 2. Contract 3 has no rows, so it
  // gives an empty string.
  EXPECT_EQ(Lookups->GetCurrentAGGProductValue(&products, day, 1), QStringLiteral("11;16"));
  EXPECT_EQ(Lookups->GetCurrentAGGProductValue(&products, day, -1), QStringLiteral("11;15;16"));
  EXPECT_EQ(Lookups->GetCurrentAGGProductValue(&products, day, 3), QString());
  // The filter leaves the record set empty, so even the all-contracts call returns an empty
  // string.
  products.Filters().AddFilter("contractid", 4711);
  products.Refresh();
  EXPECT_EQ(Lookups->GetCurrentAGGProductValue(&products, day, -1), QString());
}

}  // namespace
