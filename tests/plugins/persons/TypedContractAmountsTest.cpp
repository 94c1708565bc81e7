// Typed option and typed product amounts by the insured person's age class, the premium of typed
// products per amount number and its update into the premium period, and the pay-mode model's formulas
// for provisions, volumes, units and the pay record type to book.
#include "EngineTest.h"

#include "host/data/QVRecordSet.h"
#include "host/formula/FormulaDefinitions.h"
#include "host/qvxml/NamedVariantList.h"
#include "host/rtl/Clock.h"
#include "host/script/TSystemScriptRepository.h"
#include "plugins/src/persons/_NWMTypedContractAmounts.h"
#include "plugins/src/shared/_ContractPayModePeriodData.h"

namespace {

// Shorthand for a calendar date without a time of day, so the cases below read as plain dates.
TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

class TypedContractAmountsTest : public EngineTest {
protected:
  // The clock is fixed at noon on 2024-06-01, and every age that uses the current time is measured
  // from it; for example, someone born 2005-01-01 is 19 here.
  void SetUp() override {
    EngineTest::SetUp();
    HostClock::setFixed(EncodeDateTime(2024, 6, 1, 12, 0, 0, 0));
  }
  // The repository is detached from FMain before FScripts frees it, because FMain holds only the
  // raw pointer handed over in the script test. The clock is then reset so later tests see real
  // time.
  void TearDown() override {
    FMain->SetSystemScriptRepository(nullptr);
    FScripts.reset();
    HostClock::reset();
    EngineTest::TearDown();
  }
  TNWMTypedContractAmounts& Amounts() { return Calc().TypedAmounts(); }

  // Newborn 10, baby 20 from 1, child 30 from 3, adolescent 40 from 14, adult 50 from 18, retired 60 from 65.
  qint64 Option(QVariantMap AValues = {}) {
    // A default is inserted only for a key the caller left out, so a case can override one field,
    // such as retiredage, and keep the rest of the age table.
    const QVariantMap defaults{{"descr", "option"}, {"amountnewborn", 10}, {"amountbaby", 20}, {"amountchild", 30},
                               {"amountadolescent", 40}, {"amountadult", 50}, {"amountretired", 60}, {"babyage", 1},
                               {"childage", 3}, {"adolescentage", 14}, {"adultage", 18}, {"retiredage", 65}};
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
      if (!AValues.contains(it.key()))
        AValues.insert(it.key(), it.value());
    return Insert("nwm_contracttypedlookupdata", AValues);
  }
  // The address and its detail row share one id. A null ABirthday stores a detail row without a
  // birthday.
  qint64 Person(const QVariant& ABirthday) {
    const qint64 id = Insert("adresses", {{"name", "insured"}});
    Insert("adrivo_addresses_det", {{"id", id}, {"birthday", ABirthday}});
    return id;
  }
  // A constant condition: 1 = 1 holds, 1 = 2 does not.
  qint64 Condition(bool AHolds) {
    // The condition row carries only a description. Its single item, joined through
    // parentconditionid, holds the comparison.
    const qint64 id = Insert("nwm_contractformulaconditions", {{"descr", "c"}});
    Insert("nwm_contractformulaconditionitems", {{"parentconditionid", id}, {"ordindex", 1}, {"link", clAnd}, {"leftkind", okConstant},
                                                 {"leftvalue", 1}, {"comparison", ccEqual}, {"rightkind", okConstant},
                                                 {"rightvalue", AHolds ? 1 : 2}});
    return id;
  }
  // A formula: the running value times AFactor.
  qint64 Times(double AFactor) {
    // As with conditions, the formula row is a header and its one item, with ordindex 1, does the
    // multiplication.
    const qint64 id = Insert("nwm_contractformulas", {{"descr", "times"}});
    Insert("nwm_contractformulaitems", {{"parentformulaid", id}, {"ordindex", 1}, {"operation", foMultiply},
                                        {"operandkind", okConstant}, {"operandvalue", AFactor}});
    return id;
  }
  // Opens nwm_products and passes the located contract's record number along with the record set.
  // Locate is checked with EXPECT, so a missing contract is reported but the call still runs on
  // the current row.
  double OptionAmount(qint64 AContract, qint64 AOption) {
    TQVRecordSet products(db(), "nwm_products");
    products.Open();
    EXPECT_TRUE(products.Locate("id", AContract));
    return Amounts().CalculateTypedOptionAmountValue(&products, products.RecNo(), AOption, nullptr);
  }
  // Owned by the fixture because FMain receives only FScripts.get(); it must outlive every call
  // that may run a script.
  std::unique_ptr<TSystemScriptRepository> FScripts;
};

// Born 2001-03-01, on the 18th anniversary the age is 17 at 11:59 and 18 at 12:00. A base date
// before the birth or a MinDateTime birthday yields 0, never a negative age.
TEST_F(TypedContractAmountsTest, TheAgeIsWholeYearsOfTheYearSpan) {
  const TDateTime born = D(2001, 3, 1);
  EXPECT_EQ(TNWMTypedContractAmounts::AgeYears(born, EncodeDateTime(2019, 3, 1, 11, 59, 0, 0)), 17);
  EXPECT_EQ(TNWMTypedContractAmounts::AgeYears(born, EncodeDateTime(2019, 3, 1, 12, 0, 0, 0)), 18);
  EXPECT_EQ(TNWMTypedContractAmounts::AgeYears(born, D(1990, 1, 1)), 0) << "a base before the birthday";
  EXPECT_EQ(TNWMTypedContractAmounts::AgeYears(MinDateTime, D(2019, 1, 1)), 0);
}

TEST_F(TypedContractAmountsTest, TheAgeClassChoosesTheAmount) {
  // Option holds only the overrides merged by Option(); Expected is the amount of the age class
  // reached, or the formula's result.
  struct {
    const char* Name;
    QVariant Birthday;
    QVariantMap Option;
    double Expected;
  } cases[] = {
      {"newborn", D(2024, 1, 1), {}, 10},
      {"17", D(2006, 6, 10), {}, 40},
      {"18", D(2006, 6, 1), {}, 50},
      {"retired", D(1950, 1, 1), {}, 60},
      {"retired limit 0", D(1950, 1, 1), {{"retiredage", 0}}, 50},
      {"no birthday: adult", QVariant(), {{"adultage", 99}}, 50},
      {"shift mode: 17 at the end of 2024", D(2007, 1, 1), {{"agebasecontractfield", "stopdate"}, {"agebaseshiftmode", 1}}, 40},
      {"shift mode: 18 at the end of 2024", D(2006, 12, 31), {{"agebasecontractfield", "stopdate"}, {"agebaseshiftmode", 1}}, 50},
      {"base date without shift", D(2006, 12, 31), {{"agebasecontractfield", "stopdate"}}, 40},
      {"kvgstartdate falls back to the start", D(2005, 1, 1), {{"agebasecontractfield", "kvgstartdate"}}, 40},
      {"an empty base field: the current age", D(2005, 1, 1), {{"agebasecontractfield", "quitdate"}}, 50},
      {"a failing condition", D(2005, 1, 1), {{"contractconditionid", Condition(false)}}, 0},
      {"a holding condition", D(2005, 1, 1), {{"contractconditionid", Condition(true)}}, 50},
      {"a formula", D(2005, 1, 1), {{"contractformulaid", Times(3)}}, 150},
  };
  // Traced against the defaults: born 2006-06-10 is 17 on 2024-06-01, adolescent 40. Born
  // 2006-06-01 turns 18 that day, adult 50. With retiredage 0 a 74-year-old stays adult, 50. Shift
  // mode measures at the end of the stop date's year, so born 2007-01-01 is 17 (40) and born
  // 2006-12-31 is 18 (50). Without the shift, at 2024-03-01 the latter is 17 (40). kvgstartdate is
  // unset and falls back to 2022-07-01, so born 2005 gives 17 (40). The formula case gives 50
  // times 3, 150.
  for (const auto& c : cases) {
    // Each case gets its own contract and person. Its start and stop dates are the ones the
    // base-field cases measure from.
    const qint64 contract = Contract(c.Name, {{"insuredaddressid", Person(c.Birthday)}, {"startdate", D(2022, 7, 1)},
                                              {"stopdate", D(2024, 3, 1)}});
    EXPECT_DOUBLE_EQ(OptionAmount(contract, Option(c.Option)), c.Expected) << c.Name;
  }
  // An option id of -1 and an id with no row both give 0 rather than failing.
  EXPECT_EQ(OptionAmount(Contract("none"), -1), 0);
  EXPECT_EQ(OptionAmount(Contract("missing"), 999), 0);
}

TEST_F(TypedContractAmountsTest, CalculationParametersAndScriptMethodsChangeTheAmount) {
  // Type a has only its default 7. Type b has default 1, and the owner below overrides it with 5.
  const qint64 typeA = Insert("nwm_calcparametertypes", {{"descr", "a"}, {"defparamvalue", 7}});
  const qint64 typeB = Insert("nwm_calcparametertypes", {{"descr", "b"}, {"defparamvalue", 1}});
  const qint64 owner = Insert("adresses", {{"name", "owner"}});
  Insert("nwm_vpcalcparameters", {{"ownerid", owner}, {"calcparametertypeid", typeB}, {"paramvalue", 5}});
  const qint64 contract = Contract("P", {{"insuredaddressid", Person(D(1980, 1, 1))}, {"ownerid", owner}});
  // The insured person, born 1980, is adult, so the amount is 50 plus the parameter. The default
  // gives 57, and the owner's own value gives 55 instead of 51.
  EXPECT_DOUBLE_EQ(OptionAmount(contract, Option({{"amountadultcalcparamtypeid", typeA}})), 57) << "the type's default";
  EXPECT_DOUBLE_EQ(OptionAmount(contract, Option({{"amountadultcalcparamtypeid", typeB}})), 55) << "the owner's value";
  // The interface takes the type first, the person second.
  EXPECT_DOUBLE_EQ(ExtFunc().Get_CalculationParameterValueForPerson(typeB, owner), 5);
  EXPECT_NE(ExtFunc().Get_CalculationParameterValueForPerson(owner, typeB), 5);

  // The repository reads scripts from the test database. TearDown detaches it again.
  FScripts = std::make_unique<TSystemScriptRepository>(db());
  FMain->SetSystemScriptRepository(FScripts.get());
  // The script is stored under the nwm_products table namespace. Its Bonus method adds 0.5 to the
  // var parameter AAmount.
  Insert("main_systemscripts", {{"namespace", TSystemScriptRepository::TableNameSpace("nwm_products")}, {"name", "bonus"},
                                {"scripttext", "procedure Bonus(AContract: DIQVDataRecordEx; ARecNo: Integer; AOption: "
                                               "DIQVDataRecordEx; AOptionRecNo: Integer; ABirthday: Double; var AAmount: Double);\n"
                                               "begin\n  AAmount := AAmount + 0.5;\nend;\n\nbegin\nend.\n"}});
  EXPECT_DOUBLE_EQ(OptionAmount(contract, Option({{"systemscriptmethodname", "Bonus"}})), 50.5);
  // An unknown method name leaves the adult amount at 50 instead of raising an error.
  EXPECT_DOUBLE_EQ(OptionAmount(contract, Option({{"systemscriptmethodname", "NoSuchMethod"}})), 50);
}

TEST_F(TypedContractAmountsTest, TypedProductsSumTheirPremiumPerAmountNumber) {
  // Every product type has adult amount 5. Only the amount number differs between types.
  const auto productType = [&](int ANumber) {
    return Insert("nwm_contracttypedproducttypes", {{"descr", "t"}, {"contractamounttypeno", ANumber}, {"amountadult", 5}});
  };
  // Statemode 1 counts as active; the product with statemode 2 is left out of the premium below.
  const qint64 active = Insert("nwm_contracttypedproductstates", {{"descr", "active"}, {"statemode", 1}});
  const qint64 inactive = Insert("nwm_contracttypedproductstates", {{"descr", "inactive"}, {"statemode", 2}});
  const qint64 contract = Contract("T", {{"insuredaddressid", Person(QVariant())}});
  const auto product = [&](qint64 AType, const QVariant& AState, double APremium) {
    Insert("nwm_contracttypedproducts", {{"contractid", contract}, {"contracttypedproductid", AType},
                                         {"contracttypedproductstateid", AState}, {"premiumamount", APremium}});
  };
  // Number 0 gets 100. Number 3 sums the state-less 30 and the active 3, giving 33, while the
  // inactive 1000 is dropped. Number 9 is absent from the result.
  product(productType(0), active, 100);
  product(productType(3), QVariant(), 30);
  product(productType(3), active, 3);
  product(productType(3), inactive, 1000);
  product(productType(9), active, 2000);

  IntfPtr<TNamedVariantList> list(NewInterfaced<TNamedVariantList>());
  ASSERT_TRUE(ExtFunc().Do_CalcPremiumByTypedContractProducts(contract, list.get()));
  // The list holds slots 0 to 3. Numbers without a product stay null instead of 0, and number 9's
  // 2000 appears in no slot.
  ASSERT_EQ(list->GetCount(), 4);
  EXPECT_EQ(list->GetValue(0), QVariant(100.0));
  EXPECT_TRUE(list->GetValue(1).isNull());
  EXPECT_TRUE(list->GetValue(2).isNull());
  EXPECT_EQ(list->GetValue(3), QVariant(33.0));
  // Contract id 0 is answered with false rather than an exception.
  EXPECT_FALSE(ExtFunc().Do_CalcPremiumByTypedContractProducts(0, list.get()));

  // The amounts of the products' types, by age class (no birthday: adult).
  TQVRecordSet products(db(), "nwm_products");
  products.Open();
  ASSERT_TRUE(products.Locate("id", contract));
  // 25 is the five products times the adult amount 5, since the person has no birthday; neither
  // state nor number removes a product from this sum.
  EXPECT_DOUBLE_EQ(ExtFunc().Do_CalcAmountByTypedContractProducts(&products, products.RecNo()), 25);

  // A missing or read-only destination list is refused naming the operation.
  const QString operation = QStringLiteral("INWMCalcExtFunc.Do_CalcPremiumByTypedContractProducts");
  // A null destination raises an Exception whose message starts with the operation name, so
  // ADD_FAILURE marks a call that returns normally.
  try {
    ExtFunc().Do_CalcPremiumByTypedContractProducts(contract, nullptr);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith(operation)) << e.Message().toStdString();
  }
  // Exposes only INamedVariantListData, so the list can be read but offers nothing to write
  // through. Being uncounted, it can live on the stack.
  class TReadOnly : public TUncountedInterfacedObject, public INamedVariantListData {
  public:
    int GetCount() override { return 0; }
    QString GetName(int) override { return {}; }
    QVariant GetValue(int) override { return {}; }
    QVariant GetValueByName(const QString&) override { return {}; }

  protected:
    bool GetInterface(const TGUID& iid, void** obj) override {
      return GetInterfaceOf<INamedVariantListData>(this, iid, obj) || TUncountedInterfacedObject::GetInterface(iid, obj);
    }
  } readOnly;
  try {
    ExtFunc().Do_CalcPremiumByTypedContractProducts(contract, &readOnly);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), operation + ": the destination list (ADestList) is read-only");
  }
}

TEST_F(TypedContractAmountsTest, ThePremiumUpdateWritesThePeriodOnlyWhenPartsChange) {
  // The yearly model sets how the update date is turned into a period date below.
  const qint64 model = Insert("nwm_contractpaymodemodels", {{"descr", "yearly"}, {"shipperiodid", 5}, {"usemainsettlement", false}});
  const qint64 contract = Contract("U", {{"contractpaymodemodelid", model}, {"startdate", D(2024, 1, 1)}, {"stopdate", D(2026, 12, 31)}});
  // Amount number 2 fills contractamount2, and number 0 is the whole amount in contractamount.
  const qint64 part0 = Insert("nwm_contracttypedproducttypes", {{"descr", "p0"}, {"contractamounttypeno", 2}});
  const qint64 whole = Insert("nwm_contracttypedproducttypes", {{"descr", "w"}, {"contractamounttypeno", 0}});
  Insert("nwm_contracttypedproducts", {{"contractid", contract}, {"contracttypedproductid", part0}, {"premiumamount", 120}});
  // Includes rowversion, so a rewritten row with equal amounts still differs from the earlier
  // snapshot.
  const auto periodRows = [&] {
    QStringList rows;
    for (const QVariantList& row : Rows("nwm_contractpaymodeperioddata", {"perioddate", "contractamount", "contractamount2", "contractamount3", "rowversion"}))
      rows << QStringLiteral("%1 %2 %3 %4 v%5").arg(FormatDateTime("yyyy-mm-dd", row[0].toDouble(), TFormatSettings::Invariant()))
                  .arg(row[1].toDouble()).arg(row[2].toDouble()).arg(row[3].toDouble()).arg(row[4].toLongLong());
    return rows;
  };
  // 2025-03-01 10:00 falls in the yearly period dated 2025-01-01, so one row holds 0, 120 and 0.
  ASSERT_TRUE(ExtFunc().Do_UpdatePremiumByTypedContractProducts(contract, EncodeDateTime(2025, 3, 1, 10, 0, 0, 0)));
  const QStringList first = periodRows();
  ASSERT_EQ(first.size(), 1);
  EXPECT_TRUE(first[0].startsWith("2025-01-01 0 120 0 ")) << first[0].toStdString();
  // A second update in the same period with unchanged parts leaves the row, including its
  // rowversion, untouched.
  ASSERT_TRUE(ExtFunc().Do_UpdatePremiumByTypedContractProducts(contract, D(2025, 6, 1)));
  EXPECT_EQ(periodRows(), first) << "unchanged: nothing written";

  // A whole amount differing from the period's net amount is entered (which clears the parts).
  Insert("nwm_contracttypedproducts", {{"contractid", contract}, {"contracttypedproductid", whole}, {"premiumamount", 99}});
  // The whole amount 99 differs from the stored net 0, so it is written and the part amounts drop
  // to 0.
  ASSERT_TRUE(ExtFunc().Do_UpdatePremiumByTypedContractProducts(contract, D(2025, 6, 1)));
  EXPECT_TRUE(periodRows().value(0).startsWith("2025-01-01 99 0 0 ")) << periodRows().value(0).toStdString();
  // Both an id of -1 and an id with no contract are answered with false.
  EXPECT_FALSE(ExtFunc().Do_UpdatePremiumByTypedContractProducts(-1, D(2025, 6, 1)));
  EXPECT_FALSE(ExtFunc().Do_UpdatePremiumByTypedContractProducts(contract + 100, D(2025, 6, 1)));
}

TEST_F(TypedContractAmountsTest, ThePayModeModelTurnsTheIncomingCommission) {
  const qint64 model = Insert("nwm_contractpaymodemodels", {{"descr", "m"}, {"shipperiodid", 5}});
  const qint64 source = PayRecordType("incoming"), dest = PayRecordType("booked"), other = PayRecordType("other");
  // The assignment pairs society 77 with the test's product type, and contract A below reaches the
  // model through it.
  Insert("nwm_paymentmodelassignments", {{"prtypeid", FProductType}, {"societyid", 77}, {"contractpaymodemodelid", model}});
  // The arguments are society, then product type.
  EXPECT_EQ(Amounts().FindPaymentModelByAssignment(77, FProductType), model);
  // With the arguments swapped, the model is found only if FProductType happens to equal 77.
  EXPECT_EQ(Amounts().FindPaymentModelByAssignment(FProductType, 77), FProductType == 77 ? model : -1);

  // This row applies only to the source pay record type. The amount formula reads the incoming
  // volume and the volume formula reads the incoming provision.
  Insert("nwm_contractpaymodemodelformulas", {{"contractpaymodemodelid", model}, {"sourcepayrecordtypeid", source},
                                              {"amountcontractformulaid", Times(2)}, {"dvolcontractformulaid", Times(10)},
                                              {"amountcontractformulainput", fpisIncommingVolumen},
                                              {"dvolcontractformulainput", fpisIncommingProvision}});
  // This row has no source type and supplies the units and score formulas.
  Insert("nwm_contractpaymodemodelformulas", {{"contractpaymodemodelid", model}, {"unitcontractformulaid", Times(4)},
                                              {"scorecontractformulaid", Times(5)}});
  // The failing condition is listed first and its target other is not taken. The holding one books
  // dest.
  Insert("nwm_contractpaymodemodelpaytypeconditions", {{"contractpaymodemodelid", model}, {"sourcepayrecordtypeid", source},
                                                       {"contractformulaconditionid", Condition(false)}, {"destpayrecordtypeid", other}});
  Insert("nwm_contractpaymodemodelpaytypeconditions", {{"contractpaymodemodelid", model}, {"sourcepayrecordtypeid", source},
                                                       {"contractformulaconditionid", Condition(true)}, {"destpayrecordtypeid", dest}});
  const qint64 byAssignment = Contract("A", {{"societyid", 77}});
  const qint64 without = Contract("B", {{"societyid", 78}});
  TQVRecordSet products(db(), "nwm_products");
  products.Open();
  struct {
    const char* Name;
    qint64 Contract, PayRecordType;
    bool Answer;
    double Amount, Volume;
    qint64 Booked;
  } cases[] = {{"both ways", byAssignment, source, true, 2 * 300, 10 * 100, dest},
               {"another source: units rows only", byAssignment, other, true, 100, 300, other},
               {"no model: values left", without, source, false, 100, 300, source}};
  for (const auto& c : cases) {
    ASSERT_TRUE(products.Locate("id", c.Contract));
    double amount = 100, volume = 300;
    qint64 payRecordType = c.PayRecordType;
    EXPECT_EQ(ExtFunc().Do_CalcContractProvision(&products, products.RecNo(), amount, payRecordType, volume), c.Answer) << c.Name;
    EXPECT_DOUBLE_EQ(amount, c.Amount) << c.Name;
    EXPECT_DOUBLE_EQ(volume, c.Volume) << c.Name;
    EXPECT_EQ(payRecordType, c.Booked) << c.Name;
  }
  ASSERT_TRUE(products.Locate("id", byAssignment));
  // The same variable is reused across calls. Units 3 × 4 = 12, then the score formula turns 12
  // into 60, and the stock units type has no formula, so 60 is kept while the answer stays true.
  double units = 3;
  EXPECT_TRUE(ExtFunc().Do_CalcContractUnits(&products, products.RecNo(), units, cutUnits));
  EXPECT_DOUBLE_EQ(units, 12);
  EXPECT_TRUE(ExtFunc().Do_CalcContractUnits(&products, products.RecNo(), units, cutScore));
  EXPECT_DOUBLE_EQ(units, 60);
  EXPECT_TRUE(ExtFunc().Do_CalcContractUnits(&products, products.RecNo(), units, cutUnitsStock));
  EXPECT_DOUBLE_EQ(units, 60) << "no formula for that unit type";

  double child = -1, adult = -1;
  const qint64 option = Option({{"amountchild", 3}, {"amountadult", 4}});
  // Returns the option's child and adult amounts through the references; an unknown id gives
  // false.
  EXPECT_TRUE(ExtFunc().Get_ContractTypedOptionValues(option, child, adult));
  EXPECT_EQ(child, 3);
  EXPECT_EQ(adult, 4);
  EXPECT_FALSE(ExtFunc().Get_ContractTypedOptionValues(option + 100, child, adult));
}

}  // namespace
