// Each operation and operand kind of a formula item, on the first record: amount 200, count 3,
// factor 0.5, bonus empty, label "12.5", active, startdate 45000, typeid 7.
#include "FormulaTestSupport.h"

namespace {

// One formula case: name, start value, items and expected result.
struct ItemCase {
  const char* Name;
  double Start;
  QList<Item> Items;
  double Expected;
};

}  // namespace

// AddParameterType returns the type's id, used by the ParamID operands. Traces: 10 − amount 200 =
// −190; "FACTOR" matches factor ignoring case, 10 × 0.5 = 5; 1.125 rounds to 1.12 and 1250 to
// hundreds gives 1200, both ties to even; label "12.5" adds as 22.5; the first helper row holds
// 200 of the helper sum 250.
TEST_F(FormulaTest, EachOperationAndOperandKind) {
  const qint64 rate = AddParameterType("Bonus rate", 1.5);
  const qint64 noDefault = AddParameterType("Spare", QVariant());
  const QList<ItemCase> cases = {
      {"set a constant", 10, {{foSet, Const(5)}}, 5},
      {"add a constant", 10, {{foAdd, Const(2.5)}}, 12.5},
      {"subtract a field", 10, {{foSubtract, Field("amount")}}, -190},
      {"multiply by a field", 10, {{foMultiply, Field("FACTOR")}}, 5},
      {"divide by a constant", 10, {{foDivide, Const(4)}}, 2.5},
      {"minimum", 10, {{foMinimum, Const(3)}}, 3},
      {"maximum keeps the larger running value", 10, {{foMaximum, Field("count")}}, 10},
      {"maximum takes the larger operand", 1, {{foMaximum, Field("count")}}, 3},
      {"round a tie to even", 1.125, {{foRound, Const(2)}}, 1.12},
      {"round to whole numbers", 2.5, {{foRound, Const(0)}}, 2},
      {"round to hundreds", 1250, {{foRound, Const(-2)}}, 1200},
      {"text field holding a number", 10, {{foAdd, Field("label")}}, 22.5},
      {"boolean field", 10, {{foMultiply, Field("active")}}, 10},
      {"date field as days", 0, {{foSet, Field("startdate")}}, 45000},
      {"look-up field gives its stored id", 0, {{foSet, Lookup("typeid")}}, 7},
      {"an empty field adds and subtracts 0", 10, {{foAdd, Field("bonus")}, {foSubtract, Field("bonus")}}, 10},
      {"parameter by id gives the type's default", 10, {{foMultiply, ParamID(rate)}}, 15},
      {"parameter by name ignores case", 10, {{foMultiply, ParamName("bonus RATE")}}, 15},
      {"parameter without default adds 0", 10, {{foAdd, ParamID(noDefault)}}, 10},
      {"unknown parameter id subtracts 0", 10, {{foSubtract, ParamID(999)}}, 10},
      {"unknown parameter name adds 0", 10, {{foAdd, ParamName("nope")}}, 10},
      {"helper field reads the first row", 0, {{foSet, HelperField("Rows", "amount")}}, 200},
      {"helper sum adds every row", 0, {{foSet, HelperSum("rows", "amount")}}, 250},
      {"items apply in order", 0, {{foSet, Const(100)}, {foSubtract, Const(20)}, {foMultiply, Const(0.5)}}, 40},
      {"a stop item ends the collection", 0, {{foSet, Const(1)}, {foStop}, {foSet, Const(99)}}, 1},
      {"no items answer the start value", 42, {}, 42},
  };
  // Each case gets its own formula, evaluated on the fixture's record from its start value.
  for (const ItemCase& c : cases) {
    const qint64 id = AddFormula(c.Name, c.Items);
    EXPECT_DOUBLE_EQ(Evaluate(id, c.Start), c.Expected) << c.Name;
  }
}

TEST_F(FormulaTest, ErrorsNameTheCollectionAndItem) {
  const qint64 noDefault = AddParameterType("Spare", QVariant());
  struct ErrorCase {
    const char* Name;
    QList<Item> Items;
    const char* Fault;
  };
  const QList<ErrorCase> cases = {
      {"by zero", {{foAdd, Const(1)}, {foDivide, Const(0)}}, "item 2: division by zero"},
      {"by a zero sum", {{foDivide, HelperSum("rows", "bonus")}}, "item 1: division by zero"},
      {"no such field", {{foAdd, Field("nosuch")}}, "item 1: unknown field \"nosuch\" in the record of \"formulatest_records\""},
      {"no such look-up field", {{foAdd, Lookup("nosuch")}}, "unknown field \"nosuch\""},
      {"no such helper", {{foAdd, HelperField("nobody", "amount")}}, "unknown helper record set \"nobody\""},
      {"no such helper field", {{foAdd, HelperSum("rows", "nosuch")}}, "unknown field \"nosuch\" in helper \"rows\""},
      {"text", {{foAdd, HelperSum("rows", "label")}}, "field \"label\" of helper \"rows\" holds \"abc\", which is not a number"},
      {"overflow", {{foSet, Const(1e308)}, {foMultiply, Const(1e308)}}, "item 2: the result is not a finite number"},
      {"bad code", {{42, Const(1)}}, "unknown operation 42"},
      {"bad kind", {{foAdd, Operand{99, 0, {}, {}, 0}}}, "unknown operand kind 99"},
      {"rounding too far", {{foRound, Const(30)}}, "item 1: "},
      // An empty operand has no sound result but in an addition or subtraction.
      {"set to an empty field", {{foSet, Field("bonus")}}, "item 1: field \"bonus\" is empty in the record %1 of \"formulatest_records\""},
      {"multiply by an empty field", {{foAdd, Const(1)}, {foMultiply, Field("bonus")}}, "item 2: field \"bonus\" is empty in the record %1"},
      {"divide by a parameter without default", {{foDivide, ParamID(noDefault)}}, "item 1: parameter %2 is empty"},
      {"minimum of an unknown parameter", {{foMinimum, ParamName("nope")}}, "item 1: parameter \"nope\" is empty"},
      {"maximum of an empty helper field", {{foMaximum, HelperField("rows", "bonus")}}, "field \"bonus\" of helper \"rows\" is empty"},
      {"round to an empty field", {{foRound, Field("bonus")}}, "item 1: field \"bonus\" is empty"},
  };
  for (const ErrorCase& c : cases) {
    const qint64 id = AddFormula(c.Name, c.Items);
    const QString message = ErrorOf(id);
    // In the expected fault, %1 becomes the fixture's record id and %2 the id of the parameter
    // type without default.
    const QString fault = QString::fromUtf8(c.Fault).replace(QLatin1String("%1"), QString::number(RecordID)).replace(QLatin1String("%2"), QString::number(noDefault));
    EXPECT_TRUE(message.startsWith(QStringLiteral("Formula \"%1\" (id %2), ").arg(c.Name).arg(id))) << c.Name << ": " << qPrintable(message);
    EXPECT_TRUE(message.contains(fault)) << c.Name << ": " << qPrintable(message);
    // Evaluation depth is back at 0 after every error, so a failed evaluation leaves no nesting
    // behind.
    EXPECT_EQ(Formula->EvaluationDepth(), 0) << c.Name;
  }
}

TEST_F(FormulaTest, ItemOrderComesFromOrdindexThenId) {
  const qint64 id = AddFormula("ordered", {{foSet, Const(2)}, {foMultiply, Const(10)}});
  // A third item with the first item's index comes after it (larger id) and before the second.
  AddItems(id, {{foAdd, Const(1)}}, 100);
  // Order is set 2, then add 1 (same index as set 2, larger id), then multiply by 10: (2 + 1) × 10
  // = 30.
  EXPECT_DOUBLE_EQ(Evaluate(id, 0), 30);
}

TEST_F(FormulaTest, NestedCollectionsStartFromTheRunningValue) {
  const qint64 twice = AddFormula("twice", {{foMultiply, Const(2)}});
  const qint64 stopping = AddFormula("stopping", {{foAdd, Const(1)}, {foStop}, {foAdd, Const(100)}});
  const qint64 outer = AddFormula("outer", {{foSet, Const(5)}, {foAdd, FormulaOf(twice)}, {foSet, FormulaOf(stopping)}, {foAdd, Const(1)}});
  // 5 + twice(5) = 15; stopping(15) = 16 ends only the inner collection; + 1.
  EXPECT_DOUBLE_EQ(Evaluate(outer, 0), 17);
  // The outer collection plus one nested level gives a deepest evaluation of 2.
  EXPECT_EQ(Formula->DeepestEvaluation, 2);
  EXPECT_EQ(Formula->EvaluationDepth(), 0);
}

// An unknown id, including a negative one, answers the start value. As an operand, the unknown 999
// gives the running value 4, so 4 + 4 = 8.
TEST_F(FormulaTest, UnknownCollectionsAnswerTheStartValue) {
  EXPECT_DOUBLE_EQ(Evaluate(12345, 7.5), 7.5);
  EXPECT_DOUBLE_EQ(Evaluate(-1, 3), 3);
  const qint64 outer = AddFormula("outer", {{foSet, Const(4)}, {foAdd, FormulaOf(999)}});
  EXPECT_DOUBLE_EQ(Evaluate(outer, 0), 8);
}

TEST_F(FormulaTest, ErrorInANestedCollectionNamesItOnce) {
  const qint64 inner = AddFormula("inner", {{foDivide, Const(0)}});
  const qint64 outer = AddFormula("outer", {{foSet, Const(1)}, {foAdd, FormulaOf(inner)}});
  // The inner error passes up unchanged: the outer formula adds no second prefix.
  EXPECT_EQ(ErrorOf(outer), QStringLiteral("Formula \"inner\" (id %1), item 1: division by zero").arg(inner));
  EXPECT_EQ(Formula->EvaluationDepth(), 0);
}

TEST_F(FormulaTest, AFormulaThatUsesItselfFails) {
  const qint64 id = AddFormula("loop", {});
  // The formula's only item uses the formula itself, so evaluation nests until the 64-level limit
  // stops it.
  AddItems(id, {{foAdd, FormulaOf(id)}});
  const QString message = ErrorOf(id);
  EXPECT_TRUE(message.startsWith(QStringLiteral("Formula \"loop\" (id %1), item 1: formulas nest deeper than 64 levels").arg(id)))
      << qPrintable(message);
  // The name appears once although the error passed through every level.
  EXPECT_EQ(message.count(QLatin1String("Formula \"loop\"")), 1);
  EXPECT_EQ(Formula->EvaluationDepth(), 0);
}

TEST_F(FormulaTest, SilentAbortPassesUnchanged) {
  const qint64 id = AddFormula("aborting", {{foAdd, HelperField("abort", "amount")}});
  EXPECT_THROW(
      try { Evaluate(id, 0); } catch (const EAbort& abort) {
        EXPECT_EQ(abort.Message(), QStringLiteral("Operation aborted"));
        throw;
      },
      EAbort);
  EXPECT_EQ(Formula->EvaluationDepth(), 0);
}
