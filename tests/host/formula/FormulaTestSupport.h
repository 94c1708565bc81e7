/*
 * Tests describe formulas and conditions as lists of Item and Check values built from the Operand
 * helpers. FormulaTest writes these lists as rows of the formula tables through TClientSQL and
 * returns the new ids. Every evaluation then runs through a TTestFormula on row 0 of the opened
 * record table. SetUp inserts the rows before it opens Records and creates the processor, and
 * TearDown releases them in reverse order.
 */
#pragma once
// A database with the formula tables and a small record table, writers for formula and condition
// collections, and a processor with two helper record sets.
#include "TestDatabase.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/formula/CustomFormula.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <QVariantMap>
#include <memory>

// Operand mirrors the five operand columns (kind, value, field, helper, id) that AddOperand
// writes. Each helper below fills only the members its kind uses and leaves the rest zero or
// empty.
struct Operand {
  int Kind = okConstant;
  double Value = 0;
  QString Field;
  QString Helper;
  qint64 ID = 0;
};
inline Operand Const(double AValue) { return {okConstant, AValue, {}, {}, 0}; }
inline Operand Field(const QString& AField) { return {okField, 0, AField, {}, 0}; }
inline Operand Lookup(const QString& AField) { return {okLookupField, 0, AField, {}, 0}; }
inline Operand ParamID(qint64 AID) { return {okParameterByID, 0, {}, {}, AID}; }
inline Operand ParamName(const QString& ADescr) { return {okParameterByName, 0, ADescr, {}, 0}; }
// Both helper operands carry the helper's name in Helper and the field in Field; ID is left at its
// default of 0.
inline Operand HelperField(const QString& AHelper, const QString& AField) { return {okHelperField, 0, AField, AHelper}; }
inline Operand HelperSum(const QString& AHelper, const QString& AField) { return {okHelperSum, 0, AField, AHelper}; }
inline Operand FormulaOf(qint64 AID) { return {okFormula, 0, {}, {}, AID}; }
inline Operand ConditionOf(qint64 AID) { return {okCondition, 0, {}, {}, AID}; }

// Item is one formula step: an operation applied to an operand. ConditionID 0 is written when the
// step has no condition.
struct Item {
  Item(int AOperation, Operand AValue = {}, qint64 AConditionID = 0) : Operation(AOperation), Value(AValue), ConditionID(AConditionID) {}
  int Operation;
  Operand Value;
  qint64 ConditionID;
};

// Check is one comparison of a condition. Link joins it to the checks before it, and Right
// defaults to an empty constant operand for comparisons that need only one side.
struct Check {
  Check(int ALink, Operand ALeft, int AComparison, Operand ARight = {}) : Link(ALink), Left(ALeft), Comparison(AComparison), Right(ARight) {}
  int Link;
  Operand Left;
  int Comparison;
  Operand Right;
};

// The host processor with helpers "rows" (the record table's rows, ascending id) and "abort" (a
// silent abort), and the deepest evaluation it saw.
class TTestFormula : public TCustomFormula {
public:
  // FRows is a second record set on the record table, separate from the fixture's Records, so the
  // helper has its own position and refresh state.
  TTestFormula(TDatabase& ADb) : TCustomFormula(ADb, QStringLiteral("formulatest_records")), FRows(ADb, QStringLiteral("formulatest_records")) {}

  // The name "abort" calls Abort before any other test. Names other than "rows" go to the base
  // class. "rows" refreshes FRows when needed and hands it out.
  bool GetHelper(const QString& AName, TQVCustomRecordSet*& AData) override {
    if (AName.compare(QLatin1String("abort"), Qt::CaseInsensitive) == 0) Abort();
    if (AName.compare(QLatin1String("rows"), Qt::CaseInsensitive) != 0) return TCustomFormula::GetHelper(AName, AData);
    FRows.CheckForRefresh();
    AData = &FRows;
    return true;
  }
  // DeepestEvaluation holds the largest EvaluationDepth seen so far; it never decreases during the
  // processor's life.
  int DeepestEvaluation = 0;

protected:
  // Clones are built as TTestFormula, so they keep the "rows" and "abort" helpers.
  IntfPtr<TCustomFormula> CreateInstance() const override { return NewInterfaced<TTestFormula>(Database()); }
  void SetEvaluatingContract(TQVCustomRecordSet* ARecord, int ARecNo) override {
    TCustomFormula::SetEvaluatingContract(ARecord, ARecNo);
    // The depth is read after the base class has set the record being evaluated.
    DeepestEvaluation = std::max(DeepestEvaluation, EvaluationDepth());
  }

private:
  TQVRecordSet FRows;
};

class FormulaTest : public DbTest {
protected:
  // The formula tables come from a resource catalogue; the record table comes from a catalogue
  // file in the source tree.
  QStringList Catalogues() const override {
    return {QStringLiteral(":/nwm/catalogue/formula.json"), QStringLiteral("tests/host/formula/catalogues/records.json")};
  }

  void SetUp() override {
    DbTest::SetUp();
    Insert(QStringLiteral("formulatest_types"), {{"id", 7}, {"descr", "gold"}});
    // The first row fills every column the tests read, and its id is kept in RecordID. The second
    // row has only an amount of 50 and a non-numeric label.
    RecordID = Insert(QStringLiteral("formulatest_records"), {{"amount", 200.0}, {"count", 3}, {"factor", 0.5},
                                                              {"label", "12.5"}, {"active", true}, {"typeid", 7},
                                                              {"startdate", 45000.0}});
    Insert(QStringLiteral("formulatest_records"), {{"amount", 50.0}, {"label", "abc"}});
    // Records is opened after both inserts, so it holds both rows.
    Records = std::make_unique<TQVRecordSet>(db(), QStringLiteral("formulatest_records"));
    Records->Open();
    Formula = NewInterfaced<TTestFormula>(db());
  }
  void TearDown() override {
    // The processor is released before the record set it was used with, and both before the
    // database goes.
    Formula = nullptr;
    Records.reset();
    DbTest::TearDown();
  }

  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(db(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    // For an insert, the value of Execute is used as the new row's id.
    return sql.Execute();
  }

  static void AddOperand(TClientSQL& ASql, const QString& APrefix, const Operand& AOperand) {
    ASql.AddField(APrefix + "kind", AOperand.Kind);
    ASql.AddField(APrefix + "value", AOperand.Value);
    ASql.AddField(APrefix + "field", AOperand.Field);
    ASql.AddField(APrefix + "helper", AOperand.Helper);
    ASql.AddField(APrefix + "id", AOperand.ID);
  }

  qint64 AddFormula(const QString& AName, const QList<Item>& AItems) {
    const qint64 id = Insert(QStringLiteral("nwm_contractformulas"), {{"descr", AName}});
    AddItems(id, AItems);
    return id;
  }
  // Items go in with descending "ordindex" and ascending ids, so the order comes from "ordindex".
  void AddItems(qint64 AFormulaID, const QList<Item>& AItems, int AFirstIndex = 100) {
    // Items are inserted last first, each with ordindex AFirstIndex + i. For three items the
    // inserts carry 102, 101, 100 with ascending ids, so list order can only come from ordindex.
    for (qsizetype i = AItems.size() - 1; i >= 0; --i) {
      TClientSQL sql(db(), QStringLiteral("nwm_contractformulaitems"), csaInsert);
      sql.AddField("parentformulaid", AFormulaID);
      sql.AddField("ordindex", AFirstIndex + i);
      sql.AddField("operation", AItems[i].Operation);
      sql.AddField("contractformulaconditionid", AItems[i].ConditionID);
      AddOperand(sql, QStringLiteral("operand"), AItems[i].Value);
      sql.Execute();
    }
  }

  qint64 AddCondition(const QString& AName, const QList<Check>& AChecks) {
    const qint64 id = Insert(QStringLiteral("nwm_contractformulaconditions"), {{"descr", AName}});
    // Checks go in in list order with ordindex 0, 1, 2 and so on; both operands are always
    // written, including an empty Right.
    for (qsizetype i = 0; i < AChecks.size(); ++i) {
      TClientSQL sql(db(), QStringLiteral("nwm_contractformulaconditionitems"), csaInsert);
      sql.AddField("parentconditionid", id);
      sql.AddField("ordindex", i);
      sql.AddField("link", AChecks[i].Link);
      sql.AddField("comparison", AChecks[i].Comparison);
      AddOperand(sql, QStringLiteral("left"), AChecks[i].Left);
      AddOperand(sql, QStringLiteral("right"), AChecks[i].Right);
      sql.Execute();
    }
    return id;
  }

  qint64 AddParameterType(const QString& ADescr, const QVariant& ADefault) {
    // The default is written as given, so a test can store a number or any other variant.
    return Insert(QStringLiteral("nwm_calcparametertypes"), {{"descr", ADescr}, {"defparamvalue", ADefault}});
  }

  // Evaluations run on the first record (row 0).
  double Evaluate(qint64 AID, double AStart) { return Formula->Do_Evaluate(AID, Records.get(), 0, AStart); }
  // Holds evaluates a condition on row 0 through the processor's conditions, with AStart as the
  // starting truth value.
  bool Holds(qint64 AID, bool AStart = false) { return Formula->Get_Conditions()->Do_Evaluate(AID, Records.get(), 0, AStart); }
  // The message of the error an evaluation raises, empty when none.
  QString ErrorOf(qint64 AID) {
    try {
      // The evaluation starts at 1, and its value is discarded; only a raised Exception's message
      // is kept.
      Evaluate(AID, 1);
    } catch (const Exception& error) {
      return error.Message();
    }
    return {};
  }

  qint64 RecordID = 0;
  std::unique_ptr<TQVRecordSet> Records;
  IntfPtr<TTestFormula> Formula;
};
