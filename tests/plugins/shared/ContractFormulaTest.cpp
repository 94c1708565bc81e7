// The contract formula processor on a small contract database: contract A (owner 1, customer C,
// insured person I) and contract B (owner 2, customer C, no insured person), each with two products.
#include "TestDatabase.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/formula/RecordFormulaFactory.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"
#include "plugins/src/shared/_ContractFormula.h"

#include <thread>

namespace {

// Records what the helper record sets look like when a formula asks for them, then moves their
// cursor to the last row: a set that was not reloaded still stands there at the next request.
class TProbeFormula : public TContractFormula {
public:
  using TContractFormula::TContractFormula;

  // One entry per GetHelper call: the set handed out, the row its cursor stood on before this
  // probe moved it, and the columns the set loads.
  struct TSeen {
    TQVCustomRecordSet* Set;
    int RecNo;
    QStringList Fields;
  };
  QList<TSeen> Seen;
  std::function<void()> OnLookup;  // runs inside an evaluation, when a formula reads a look-up field
  QList<qint64> ContractIDsSeen;

  // The snapshot is taken after the base call has loaded or reused the set. RecNo is therefore 0
  // after a fresh load and the last row index after a reuse. Moving to Last() here is what makes a
  // reuse visible at the next request.
  bool GetHelper(const QString& AName, TQVCustomRecordSet*& AData) override {
    const bool found = TContractFormula::GetHelper(AName, AData);
    Seen.append({AData, AData->RecNo(), AData->SelectFields()});
    AData->Last();
    return found;
  }

protected:
  // The hook runs before the id is read. A nested evaluation started by the hook must therefore
  // have ended and handed back the outer contract id before ContractIDsSeen records it.
  void GetLookupFieldValue(TQVCustomRecordSet* ARecord, int ARecNo, int AFieldIndex, QVariant& AValue) override {
    if (OnLookup) OnLookup();
    ContractIDsSeen.append(EvaluatingContractID());
    TContractFormula::GetLookupFieldValue(ARecord, ARecNo, AFieldIndex, AValue);
  }
};

class ContractFormulaTest : public DbTest {
protected:
  // Catalogues DbTest loads so that the tables inserted into below exist.
  QStringList Catalogues() const override {
    return {":/nwm/catalogue/formula.json", "host/modules/catalogue/addresses.json", "tests/plugins/shared/catalogues/contracts.json"};
  }

  // Birthdays are stored as plain day numbers, so helper-field results read back as 30000, 31000,
  // 20000 and 21000. Only A has an insured person and an option. Product premiums sum to 30 for A
  // and 11 for B. Only Owner 1 has an own parameter value, of Rate, so Bonus falls back to its
  // default of 4.
  void SetUp() override {
    DbTest::SetUp();
    Owner1 = AddAddress("Owner 1", 30000);
    Owner2 = AddAddress("Owner 2", 31000);
    Customer = AddAddress("Customer", 20000);
    Insured = AddAddress("Insured", 21000);
    Option = Insert("nwm_contracttypedlookupdata", {{"descr", "Dental"}, {"amount", 12.5}});
    ContractA = Insert("nwm_products", {{"pnumber", "A"}, {"ownerid", Owner1}, {"customerid", Customer}, {"insuredaddressid", Insured},
                                        {"premium", 100.0}, {"optionid", Option}});
    ContractB = Insert("nwm_products", {{"pnumber", "B"}, {"ownerid", Owner2}, {"customerid", Customer}, {"premium", 50.0}});
    for (auto [contract, premium] : {std::pair{ContractA, 10.0}, {ContractA, 20.0}, {ContractB, 5.0}, {ContractB, 6.0}})
      Insert("nwm_contracttypedproducts", {{"contractid", contract}, {"premium", premium}});
    Rate = Insert("nwm_calcparametertypes", {{"descr", "Rate"}, {"defparamvalue", 1.0}});
    Bonus = Insert("nwm_calcparametertypes", {{"descr", "Bonus"}, {"defparamvalue", 4.0}});
    Insert("nwm_vpcalcparameters", {{"ownerid", Owner1}, {"calcparametertypeid", Rate}, {"paramvalue", 2.5}});
    // Opened after all inserts, so that its rows 0 and 1 are contracts A and B, as Evaluate
    // assumes.
    Contracts = std::make_unique<TQVRecordSet>(db(), "nwm_products");
    Contracts->Open();
    Formula = NewInterfaced<TProbeFormula>(db());
  }
  // The formula is released first, then the record set, and only then does DbTest tear down the
  // database they use.
  void TearDown() override {
    Formula = nullptr;
    Contracts.reset();
    DbTest::TearDown();
  }

  // The value Execute returns serves as the new row's id throughout the fixture.
  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(db(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // An address with its detail row.
  qint64 AddAddress(const QString& AName, TDateTime ABirthday) {
    const qint64 id = Insert("adresses", {{"name", AName}});
    // The detail row takes the address id as its own id; birthday is the field the helper formulas
    // read.
    Insert("adrivo_addresses_det", {{"id", id}, {"birthday", ABirthday}});
    return id;
  }
  // A formula of one "set" item with the operand given.
  qint64 SetFormula(const QString& AName, int AKind, const QString& AField = {}, const QString& AHelper = {}, qint64 AID = 0) {
    // A single item needs no ordindex. Operands not given are stored as 0 or an empty string.
    const qint64 id = Insert("nwm_contractformulas", {{"descr", AName}});
    Insert("nwm_contractformulaitems", {{"parentformulaid", id}, {"operation", foSet}, {"operandkind", AKind}, {"operandfield", AField},
                                        {"operandhelper", AHelper}, {"operandid", AID}});
    return id;
  }
  // Rows: 0 is contract A, 1 is contract B.
  double Evaluate(qint64 AFormulaID, int ARow, double AStart = 0) { return Formula->Do_Evaluate(AFormulaID, Contracts.get(), ARow, AStart); }

  qint64 Owner1 = 0, Owner2 = 0, Customer = 0, Insured = 0, Option = 0, ContractA = 0, ContractB = 0, Rate = 0, Bonus = 0;
  std::unique_ptr<TQVRecordSet> Contracts;
  IntfPtr<TProbeFormula> Formula;
};

}  // namespace

TEST_F(ContractFormulaTest, HelperRowsOfCustomerOwnerAndProducts) {
  // The helper names are written in three different cases, and all of them resolve.
  const qint64 customer = SetFormula("customer", okHelperField, "birthday", "contract_customer");
  const qint64 owner = SetFormula("owner", okHelperField, "birthday", "CONTRACT_OWNER");
  const qint64 products = SetFormula("products", okHelperSum, "premium", "Contract_Products");
  // The insured person is the customer of A; B has none and uses its "customerid".
  EXPECT_DOUBLE_EQ(Evaluate(customer, 0), 21000);
  EXPECT_DOUBLE_EQ(Evaluate(customer, 1), 20000);
  EXPECT_DOUBLE_EQ(Evaluate(owner, 0), 30000);
  EXPECT_DOUBLE_EQ(Evaluate(owner, 1), 31000);
  // Sums of the product premiums: 10 + 20 for A, 5 + 6 for B.
  EXPECT_DOUBLE_EQ(Evaluate(products, 0), 30);
  EXPECT_DOUBLE_EQ(Evaluate(products, 1), 11);
  // Address rows load the id and the columns formulas read, nothing else.
  EXPECT_EQ(Formula->Seen.first().Fields, QStringList({"id", "birthday"}));
  // Once an evaluation has returned, both ids read 0 again.
  EXPECT_EQ(Formula->EvaluatingContractID(), 0);
  EXPECT_EQ(Formula->EvaluatingCustomerID(), 0);
}

TEST_F(ContractFormulaTest, HelperSetsReloadOnlyWhenTheIdOrTheirDataChange) {
  const qint64 products = SetFormula("products", okHelperSum, "premium", "contract_products");
  Evaluate(products, 0);
  Evaluate(products, 0);
  Evaluate(products, 1);
  Evaluate(products, 1);
  // A new product for B changes the helper's data, so the next call reloads: 5 + 6 + 7 = 18.
  Insert("nwm_contracttypedproducts", {{"contractid", ContractB}, {"premium", 7.0}});
  EXPECT_DOUBLE_EQ(Evaluate(products, 1), 18);
  // One helper request per evaluation, five in all.
  ASSERT_EQ(Formula->Seen.size(), 5);
  const QList<int> recNos{Formula->Seen[0].RecNo, Formula->Seen[1].RecNo, Formula->Seen[2].RecNo, Formula->Seen[3].RecNo, Formula->Seen[4].RecNo};
  // Fresh load, reused, another contract, reused, changed rows.
  EXPECT_EQ(recNos, QList<int>({0, 1, 0, 1, 0}));
  // Every reload refills the same set object rather than creating another.
  for (const auto& seen : Formula->Seen) EXPECT_EQ(seen.Set, Formula->Seen[0].Set);
}

TEST_F(ContractFormulaTest, NestedEvaluationKeepsTheOuterIds) {
  const qint64 inner = SetFormula("inner", okHelperField, "birthday", "contract_customer");
  const qint64 outer = Insert("nwm_contractformulas", {{"descr", "outer"}});
  // Item 1 reads a look-up field, which fires the hook. Item 2 then replaces the running value
  // with a helper birthday.
  Insert("nwm_contractformulaitems", {{"parentformulaid", outer}, {"ordindex", 1}, {"operation", foAdd}, {"operandkind", okLookupField}, {"operandfield", "customerid"}});
  Insert("nwm_contractformulaitems", {{"parentformulaid", outer}, {"ordindex", 2}, {"operation", foSet}, {"operandkind", okHelperField},
                                      {"operandfield", "birthday"}, {"operandhelper", "contract_customer"}});
  // While A is evaluated, a look-up evaluates another formula on B's row.
  double nested = 0;
  bool once = true;
  Formula->OnLookup = [&] {
    // std::exchange lets only the first look-up start the nested evaluation.
    if (std::exchange(once, false)) nested = Evaluate(inner, 1);
  };
  // The customerid added by item 1 is overwritten by item 2, giving A's insured person, 21000.
  EXPECT_DOUBLE_EQ(Evaluate(outer, 0), 21000);
  // The inner formula runs on B's row but inside A's evaluation. It still follows A's ids and gets
  // 21000, not B's 20000.
  EXPECT_DOUBLE_EQ(nested, 21000);
  // The single look-up, read after the nested call returned, still reports A.
  EXPECT_EQ(Formula->ContractIDsSeen, QList<qint64>{ContractA});
  EXPECT_EQ(Formula->EvaluatingContractID(), 0);
  // Outside any nesting, the same formula on B's row gives B's customer.
  EXPECT_DOUBLE_EQ(Evaluate(inner, 1), 20000);
}

TEST_F(ContractFormulaTest, ParametersFromTheOwnerElseTheTypesDefault) {
  struct {
    const char* Name;
    int Kind;
    QString Field;
    qint64 ID;
    int Row;
    double Expected;
  } const cases[] = {
      {"own value by id", okParameterByID, {}, Rate, 0, 2.5},
      {"own value by name", okParameterByName, "RATE", 0, 0, 2.5},
      {"default by id", okParameterByID, {}, Bonus, 0, 4},
      {"default by name", okParameterByName, "bonus", 0, 0, 4},
      {"another owner gets the default", okParameterByID, {}, Rate, 1, 1},
  };
  // A start value of -3 would come back if no item set anything. Names match regardless of case.
  // Owner 2 on row 1 has no own Rate, so it gets the type's default of 1.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Evaluate(SetFormula(c.Name, c.Kind, c.Field, {}, c.ID), c.Row, -3), c.Expected) << c.Name;
  // A name that names no parameter type gives an empty value, which nothing can be set to.
  const qint64 unknown = SetFormula("unknown name", okParameterByName, "nothing");
  try {
    Evaluate(unknown, 0, -3);
    FAIL() << "no error";
  } catch (const Exception& error) {
    // The message names the formula, its id and the item counted from 1.
    EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Formula \"unknown name\" (id %1), item 1: parameter \"nothing\" is empty").arg(unknown)))
        << error.Message().toStdString();
  }
}

TEST_F(ContractFormulaTest, TypedOptionFieldsGiveTheOptionsAmount) {
  const qint64 option = SetFormula("option", okLookupField, "optionid");
  // Without SetTypedOptions, a typed option field cannot be valued and raises an error.
  try {
    Evaluate(option, 0);
    FAIL() << "no error";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Formula \"option\" (id %1), item 1: typed option amounts are not available (field \"optionid\")").arg(option));
  }
  TQVRecordSet options(db(), "nwm_contracttypedlookupdata");
  QList<TQVCustomRecordSet*> read;
  // The callback gets the contract set and row being evaluated, an options set and the option id.
  // Here it doubles the amount: 12.5 * 2 = 25.
  Formula->SetTypedOptions(&options, [&](TQVCustomRecordSet* ARecord, int ARecNo, TQVCustomRecordSet& AOptions, qint64 AOptionID) {
    read.append(&AOptions);
    EXPECT_EQ(ARecord, Contracts.get());
    EXPECT_EQ(ARecNo, 0);
    return AOptions.Locate("id", AOptionID) ? AOptions.AsFloat("amount") * 2 : -1.0;
  });
  EXPECT_DOUBLE_EQ(Evaluate(option, 0), 25);
  ASSERT_EQ(read.size(), 1);
  // The options set handed to the callback is not the one that was registered.
  EXPECT_NE(read[0], &options);
  // Other look-up fields give their stored value, the plain field its id.
  EXPECT_DOUBLE_EQ(Evaluate(SetFormula("customer", okLookupField, "customerid"), 0), Customer);
  EXPECT_DOUBLE_EQ(Evaluate(SetFormula("option id", okField, "optionid"), 0), Option);
}

TEST_F(ContractFormulaTest, RequiredAndValidFields) {
  SetFormula("premium", okField, "premium");
  QStringList fields{"pnumber"};
  // Appended after the existing entry: the field the formula reads, then id and the three address
  // ids the helpers follow.
  Formula->Do_FillRequiredFields(fields);
  EXPECT_EQ(fields, QStringList({"pnumber", "premium", "id", "ownerid", "insuredaddressid", "customerid"}));
  EXPECT_EQ(Formula->ValidSchemaFields(), QStringList({"id", "premium", "optionid"}));
  EXPECT_EQ(Formula->Get_SchemaName(), "nwm_products");
}

TEST_F(ContractFormulaTest, UnInitFreesTheHelpersUntilTheirNextUse) {
  const qint64 owner = SetFormula("owner", okHelperField, "birthday", "contract_owner");
  EXPECT_DOUBLE_EQ(Evaluate(owner, 0), 30000);
  // UnInit drops the loaded helpers. The next evaluation loads afresh, so the snapshot shows row 0
  // instead of the last row.
  Formula->UnInit();
  EXPECT_DOUBLE_EQ(Evaluate(owner, 0), 30000);
  EXPECT_EQ(Formula->Seen.last().RecNo, 0);
}

TEST_F(ContractFormulaTest, RegisteredForContractsAndClonedForAnotherThread) {
  TRecordFormulaFactory factory;
  TQVRecordSet options(db(), "nwm_contracttypedlookupdata");
  int dataModule = 0;
  // Registered under the contract table, with dataModule's address as the owner key. The second
  // callback configures the formulas the factory creates, here with typed options worth ten times
  // the option id.
  factory.RegisterFormulaClass(
      "nwm_products", &dataModule, [](TDatabase& ADb) -> IntfPtr<TCustomFormula> { return NewInterfaced<TContractFormula>(ADb); },
      [&](TCustomFormula& AFormula) {
        static_cast<TContractFormula&>(AFormula).SetTypedOptions(&options, [](TQVCustomRecordSet*, int, TQVCustomRecordSet&, qint64 AID) { return AID * 10.0; });
      });
  IntfPtr<TCustomFormula> contracts = factory.CreateFormula("nwm_products", db());
  const qint64 sum = Insert("nwm_contractformulas", {{"descr", "sum"}});
  Insert("nwm_contractformulaitems", {{"parentformulaid", sum}, {"ordindex", 1}, {"operation", foSet}, {"operandkind", okHelperField},
                                      {"operandfield", "birthday"}, {"operandhelper", "contract_customer"}});
  Insert("nwm_contractformulaitems", {{"parentformulaid", sum}, {"ordindex", 2}, {"operation", foAdd}, {"operandkind", okLookupField}, {"operandfield", "optionid"}});
  // Item 1 sets A's insured person's birthday, 21000; item 2 adds the option through the typed
  // options, Option * 10.
  EXPECT_DOUBLE_EQ(contracts->Do_Evaluate(sum, Contracts.get(), 0, 0), 21000 + Option * 10.0);

  // The clone is evaluated on another thread, with a record set opened there, and must give the
  // same result.
  IntfPtr<IRecordFormulas> clone = contracts->Do_CreateClone(true);
  double result = 0;
  QString error;
  std::thread worker([&] {
    try {
      TQVRecordSet records(db(), "nwm_products");
      records.Open();
      result = clone->Do_Evaluate(sum, &records, 0, 0);
    } catch (const Exception& e) {
      error = e.Message();
    }
  });
  worker.join();
  EXPECT_EQ(error, "");
  EXPECT_DOUBLE_EQ(result, 21000 + Option * 10.0);
  // Unregistered by the same owner key that was used at registration.
  factory.UnRegisterFormulaClasses(&dataModule);
}
