// Condition collections: comparisons, links, empty values, and conditions that gate formula items.
#include "FormulaTestSupport.h"

namespace {

// One named condition: its checks and whether it should hold.
struct ConditionCase {
  const char* Name;
  QList<Check> Checks;
  bool Expected;
};

}  // namespace

TEST_F(FormulaTest, ComparisonsAndLinks) {
  // A Check is link, left operand, comparison and, for most comparisons, a right operand.
  const Check amountIs200{clAnd, Field("amount"), ccEqual, Const(200)};
  const Check countAbove5{clAnd, Field("count"), ccGreater, Const(5)};
  const QList<ConditionCase> cases = {
      {"equal", {amountIs200}, true},
      {"not equal", {{clAnd, Field("amount"), ccNotEqual, Const(200)}}, false},
      {"less", {{clAnd, Field("count"), ccLess, Const(4)}}, true},
      {"greater or equal", {{clAnd, Field("count"), ccGreaterOrEqual, Const(3)}}, true},
      {"less or equal", {{clAnd, Field("count"), ccLessOrEqual, Const(2)}}, false},
      {"greater", {countAbove5}, false},
      {"two fields", {{clAnd, Field("factor"), ccLess, Field("count")}}, true},
      {"equal within rounding", {{clAnd, Field("factor"), ccEqual, Const(0.1 + 0.4)}}, true},
      {"text holding a number compares as a number", {{clAnd, Field("label"), ccEqual, Const(12.5)}}, true},
      {"empty field is empty", {{clAnd, Field("bonus"), ccEmpty}}, true},
      {"filled field is not empty", {{clAnd, Field("amount"), ccNotEmpty}}, true},
      {"empty equals nothing but empty", {{clAnd, Field("bonus"), ccEqual, Const(0)}}, false},
      {"empty is not less than anything", {{clAnd, Field("bonus"), ccLess, Const(1)}}, false},
      {"empty differs from a value", {{clAnd, Field("bonus"), ccNotEqual, Const(0)}}, true},
      {"parameter by name", {{clAnd, ParamName("limit"), ccLess, Field("amount")}}, true},
      {"and", {amountIs200, countAbove5}, false},
      {"or", {countAbove5, {clOr, Field("amount"), ccGreater, Const(100)}}, true},
      // Links apply left to right: (true or false) and false.
      {"left to right", {amountIs200, {clOr, countAbove5.Left, ccGreater, Const(5)}, {clAnd, countAbove5.Left, ccGreater, Const(5)}}, false},
      {"a formula as operand", {{clAnd, FormulaOf(-5), ccEqual, Const(0)}}, true},
  };
  // The parameter type's default 150 is found by the name "limit" ignoring case, and 150 < amount
  // 200 holds.
  AddParameterType("Limit", 150);
  for (const ConditionCase& c : cases) {
    const qint64 id = AddCondition(c.Name, c.Checks);
    // Each condition starts from the opposite of its expected result, so one that only answered
    // its start value would fail.
    EXPECT_EQ(Holds(id, !c.Expected), c.Expected) << c.Name;
  }
}

// A condition with no checks answers its start value, and so does an id that was never added
// (4711).
TEST_F(FormulaTest, ConditionWithoutItemsAnswersTheStartValue) {
  const qint64 empty = AddCondition("empty", {});
  EXPECT_TRUE(Holds(empty, true));
  EXPECT_FALSE(Holds(empty, false));
  EXPECT_TRUE(Holds(4711, true));
  EXPECT_FALSE(Holds(4711, false));
}

TEST_F(FormulaTest, ConditionGatesAnItem) {
  const qint64 large = AddCondition("large", {{clAnd, Field("amount"), ccGreaterOrEqual, Const(100)}});
  const qint64 huge = AddCondition("huge", {{clAnd, Field("amount"), ccGreater, Const(500)}});
  // Trace: set 1. "large" holds (200 ≥ 100), so add 10 gives 11. "huge" fails (200 is not > 500),
  // so the add of 100 is skipped.
  const qint64 id = AddFormula("gated", {{foSet, Const(1)}, {foAdd, Const(10), large}, {foAdd, Const(100), huge}});
  EXPECT_DOUBLE_EQ(Evaluate(id, 0), 11);
  // A gated stop item stops only when its condition holds.
  const qint64 stops = AddFormula("stops", {{foSet, Const(1)}, {foStop, {}, huge}, {foAdd, Const(1)}, {foStop, {}, large}, {foAdd, Const(5)}});
  // Trace: set 1; the first stop is skipped because "huge" fails; add 1 gives 2; the second stop
  // fires because "large" holds, so the add of 5 never runs.
  EXPECT_DOUBLE_EQ(Evaluate(stops, 0), 2);
}

TEST_F(FormulaTest, NestedConditionsAsOperands) {
  const qint64 large = AddCondition("large", {{clAnd, Field("amount"), ccGreater, Const(100)}});
  // A condition used as an operand gives 1 when it holds, so it is compared with 1 here.
  const qint64 both = AddCondition("both", {{clAnd, ConditionOf(large), ccEqual, Const(1)}, {clAnd, Field("active"), ccEqual, Const(1)}});
  EXPECT_TRUE(Holds(both));
  const qint64 flag = AddFormula("flag", {{foSet, ConditionOf(large)}, {foMultiply, Const(7)}});
  // The condition "large" as operand gives 1, and 1 × 7 = 7.
  EXPECT_DOUBLE_EQ(Evaluate(flag, 0), 7);
}

TEST_F(FormulaTest, ConditionErrorsNameTheCondition) {
  const qint64 bad = AddCondition("bad", {{clAnd, Field("amount"), ccEqual, Const(200)}, {clAnd, Field("nosuch"), ccEqual, Const(1)}});
  try {
    Holds(bad);
    FAIL() << "no error";
  } catch (const Exception& error) {
    // The message names the condition, its id and the 1-based item; item 1 passed before item 2
    // failed.
    EXPECT_EQ(error.Message(), QStringLiteral("Condition \"bad\" (id %1), item 2: unknown field \"nosuch\" in the record of \"formulatest_records\"").arg(bad));
  }
  const qint64 badCode = AddCondition("bad code", {{clAnd, Field("amount"), 99, Const(1)}});
  // An unknown comparison code (99) throws, and so does an unknown link code (7) in the next case.
  EXPECT_THROW(Holds(badCode), Exception);
  const qint64 badLink = AddCondition("bad link", {{clAnd, Field("amount"), ccEqual, Const(200)}, {7, Field("amount"), ccEqual, Const(1)}});
  EXPECT_THROW(Holds(badLink), Exception);
}

TEST_F(FormulaTest, ItemsThatCannotChangeTheResultAreSkipped) {
  // The failing item is never read: false and ... stays false.
  const qint64 id = AddCondition("short", {{clAnd, Field("count"), ccGreater, Const(5)}, {clAnd, Field("nosuch"), ccEqual, Const(1)}});
  // Starting from true, the first check makes it false. An "and" cannot turn false to true, so the
  // second check, which would throw on its unknown field, is never evaluated.
  EXPECT_FALSE(Holds(id, true));
}
