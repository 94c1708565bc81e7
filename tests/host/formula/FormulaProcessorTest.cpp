// The processor as other modules use it: names and ids, required fields, fresh definitions after a
// change, its sources, clones for other threads, and the factory.
#include "FormulaTestSupport.h"

#include "host/formula/RecordFormulaFactory.h"

#include <thread>

// Names are looked up in both directions for formulas and for conditions. A formula and a
// condition may both be called "Commission" because each is written to its own table. The test
// expects lookups to ignore case, so "commission" and "COMMISSION" both find it. An unknown name
// gives -1 and an unknown id gives an empty name.
TEST_F(FormulaTest, CollectionsByNameAndId) {
  const qint64 formula = AddFormula("Commission", {});
  const qint64 condition = AddCondition("Commission", {});
  EXPECT_EQ(Formula->Get_CollectionIDByName("commission"), formula);
  EXPECT_EQ(Formula->Get_CollectionIDByName("nothing"), -1);
  EXPECT_EQ(Formula->Get_NameByCollectionID(formula), "Commission");
  EXPECT_EQ(Formula->Get_NameByCollectionID(999), "");
  IntfPtr<IRecordConditions> conditions = Formula->Get_Conditions();
  EXPECT_EQ(conditions->Get_CollectionIDByName("COMMISSION"), condition);
  EXPECT_EQ(conditions->Get_NameByCollectionID(condition), "Commission");
  EXPECT_EQ(conditions->Get_SchemaName(), "formulatest_records");
  EXPECT_EQ(Formula->Get_SchemaName(), "formulatest_records");
}

TEST_F(FormulaTest, RequiredFieldsAreThoseTheItemsRead) {
  // The formula reads a plain field, a look-up field, a field of the "rows" helper and a parameter
  // named "factor". The condition compares "Amount" with the record field "factor".
  AddFormula("a", {{foSet, Field("amount")}, {foAdd, Lookup("typeid")}, {foAdd, HelperField("rows", "count")}, {foAdd, ParamName("factor")}});
  AddCondition("c", {{clAnd, Field("Amount"), ccLess, Field("factor")}});
  QStringList fields{"pnumber", "FACTOR"};
  // Do_FillRequiredFields appends to the list it is given and keeps what is already there. The
  // test expects only "amount" and "typeid" to be added: "Amount" matches "amount", and "factor"
  // is already present as "FACTOR". The helper's field shows up under CalculationFields of that
  // helper instead.
  Formula->Do_FillRequiredFields(fields);
  EXPECT_EQ(fields, QStringList({"pnumber", "FACTOR", "amount", "typeid"}));
  EXPECT_EQ(Formula->CalculationFields("ROWS"), QStringList{"count"});
}

// Definitions must not be cached between evaluations. Items written with ordindex 200 after the
// first ones at 100 join at the end, so 1 becomes 1 + 1 = 2. Raising the parameter type's default
// from 2 to 5 turns 3 * 2 = 6 into 3 * 5 = 15.
TEST_F(FormulaTest, ChangedDefinitionsAreReadAtTheNextEvaluation) {
  const qint64 id = AddFormula("growing", {{foSet, Const(1)}});
  EXPECT_DOUBLE_EQ(Evaluate(id, 0), 1);
  AddItems(id, {{foAdd, Const(1)}}, 200);
  EXPECT_DOUBLE_EQ(Evaluate(id, 0), 2);
  const qint64 rate = AddParameterType("rate", 2);
  const qint64 scaled = AddFormula("scaled", {{foSet, Const(3)}, {foMultiply, ParamID(rate)}});
  EXPECT_DOUBLE_EQ(Evaluate(scaled, 0), 6);
  // The update goes straight to the table, bypassing the processor, so the later 15 shows the
  // parameter default is read again.
  TClientSQL update(db(), "nwm_calcparametertypes", csaUpdate);
  update.AddField("defparamvalue", 5.0);
  update.Filters().AddFilter("id", rate);
  update.Execute();
  EXPECT_DOUBLE_EQ(Evaluate(scaled, 0), 15);
}

// SetSources takes record sets for five tables in a fixed order: formulas, formula items,
// conditions, condition items, then parameter types.
TEST_F(FormulaTest, GivenSourcesAndCopiedDefinitions) {
  const qint64 id = AddFormula("given", {{foSet, Const(3)}});
  std::vector<std::unique_ptr<TQVRecordSet>> sets;
  for (const char* table : {"nwm_contractformulas", "nwm_contractformulaitems", "nwm_contractformulaconditions",
                            "nwm_contractformulaconditionitems", "nwm_calcparametertypes"})
    sets.push_back(std::make_unique<TQVRecordSet>(db(), table));
  IntfPtr<TCustomFormula> given = NewInterfaced<TCustomFormula>(db(), "formulatest_records");
  given->SetSources({sets[0].get(), sets[1].get(), sets[2].get(), sets[3].get(), sets[4].get()});
  EXPECT_DOUBLE_EQ(given->Evaluate(id, Records.get(), 0, 0), 3);
  // The processor opened the given item set itself; the test only created it.
  EXPECT_TRUE(sets[1]->Active());

  IntfPtr<TCustomFormula> copy = NewInterfaced<TCustomFormula>(db(), "formulatest_records");
  // AssignDefinitions gives copy the definitions given has loaded, so copy evaluates without any
  // sources or reads of its own.
  copy->AssignDefinitions(*given);
  AddItems(id, {{foAdd, Const(1)}}, 200);
  // The copy keeps what it was given; the processor on the record sets sees the change.
  EXPECT_DOUBLE_EQ(copy->Evaluate(id, Records.get(), 0, 0), 3);
  EXPECT_DOUBLE_EQ(given->Evaluate(id, Records.get(), 0, 0), 4);
  // A source list shorter than the five sets raises an Exception.
  EXPECT_THROW(given->SetSources({sets[0].get()}), Exception);
}

TEST_F(FormulaTest, ThreadedCloneEvaluatesOnAnotherThread) {
  // On row 0, amount 200 * 2 gives 400.
  const qint64 id = AddFormula("threaded", {{foSet, Field("amount")}, {foMultiply, Const(2)}});
  // Passing true asks for a clone to be used from another thread; the worker opens its own record
  // set there instead of sharing Records.
  IntfPtr<IRecordFormulas> clone = Formula->Do_CreateClone(true);
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->Get_SchemaName(), "formulatest_records");
  double result = 0;
  QString error;
  // The exception is caught inside the thread and kept as a message, because an exception leaving
  // a std::thread body would terminate the process.
  std::thread worker([&] {
    try {
      TQVRecordSet records(db(), "formulatest_records");
      records.Open();
      result = clone->Do_Evaluate(id, &records, 0, 0);
    } catch (const Exception& e) {
      error = e.Message();
    }
  });
  worker.join();
  EXPECT_EQ(error, "");
  EXPECT_DOUBLE_EQ(result, 400);
  // A clone of the same class: the helpers of the test processor answer.
  IntfPtr<IRecordFormulas> sameThread = Formula->Do_CreateClone(false);
  const qint64 helper = AddFormula("helper", {{foSet, HelperSum("rows", "amount")}});
  // HelperSum over "rows" adds the amounts of both inserted rows: 200 + 50 = 250.
  EXPECT_DOUBLE_EQ(sameThread->Do_Evaluate(helper, Records.get(), 0, 0), 250);
}

TEST_F(FormulaTest, ConditionsKeepTheirFormulasAlive) {
  const qint64 id = AddCondition("large", {{clAnd, Field("amount"), ccGreater, Const(100)}});
  IntfPtr<IRecordConditions> conditions = Formula->Get_Conditions();
  IntfPtr<IRecordProcessor> processor = IntfPtr<IRecordProcessor>::queryFrom(conditions.get());
  ASSERT_TRUE(processor);
  // Dropping the fixture's reference leaves the conditions object and the processor interface
  // queried from it as the only holders. The condition still evaluates (200 > 100) and still
  // answers its schema name.
  Formula = nullptr;
  EXPECT_TRUE(conditions->Do_Evaluate(id, Records.get(), 0, false));
  EXPECT_EQ(processor->Get_SchemaName(), "formulatest_records");
}

// The expected list leaves out the text column "label" and the look-up "typeid"; "active" and
// "startdate" are counted among the number fields.
TEST_F(FormulaTest, ValidSchemaFieldsAreNumbersNotLookUps) {
  EXPECT_EQ(Formula->ValidSchemaFields(), QStringList({"id", "amount", "count", "factor", "bonus", "active", "startdate"}));
}

namespace {

// The only addition is a flag that the factory's load step sets, so the test can see that step ran
// on the object it made.
class TFlaggedFormula : public TCustomFormula {
public:
  using TCustomFormula::TCustomFormula;
  bool Loaded = false;
};

}  // namespace

// A registration ties a schema name to an owner pointer, a creator and a load step run on what the
// creator makes. A second registration of the same schema raises an Exception.
// UnRegisterFormulaClasses removes what that owner registered.
TEST_F(FormulaTest, FactoryMakesTheRegisteredClassOrTheHostsOwn) {
  TRecordFormulaFactory factory;
  int owner = 0;
  factory.RegisterFormulaClass(
      "formulatest_records", &owner, [](TDatabase& ADb) -> IntfPtr<TCustomFormula> { return NewInterfaced<TFlaggedFormula>(ADb, "formulatest_records"); },
      [](TCustomFormula& AFormula) { static_cast<TFlaggedFormula&>(AFormula).Loaded = true; });
  // The schema is found regardless of case.
  EXPECT_TRUE(factory.IsRegistered("FORMULATEST_RECORDS"));
  EXPECT_THROW(factory.RegisterFormulaClass("formulatest_records", &owner, [](TDatabase& ADb) { return NewInterfaced<TCustomFormula>(ADb, "x"); }), Exception);

  IntfPtr<TCustomFormula> made = factory.CreateFormula("formulatest_records", db());
  EXPECT_TRUE(static_cast<TFlaggedFormula*>(made.get())->Loaded);
  const qint64 id = AddFormula("made", {{foSet, Field("count")}});
  EXPECT_DOUBLE_EQ(made->Do_Evaluate(id, Records.get(), 0, 0), 3);

  // A schema nobody registered still gets a processor, built for that schema name.
  IntfPtr<TCustomFormula> plain = factory.CreateFormula("other_schema", db());
  EXPECT_EQ(plain->Get_SchemaName(), "other_schema");
  factory.UnRegisterFormulaClasses(&owner);
  EXPECT_FALSE(factory.IsRegistered("formulatest_records"));
  // RecordFormulaFactory() hands out the same instance on every call.
  EXPECT_EQ(&RecordFormulaFactory(), &RecordFormulaFactory());
}
