#pragma once
// The formula and condition collections and the calculation parameter types, read once from their
// tables into memory. A loaded set never changes, so processors on several threads share one.
#include "host/formula/FormulaExport.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class TQVCustomRecordSet;

// Codes as stored in "operation" (ORDER: the value list of the catalogue).
enum TFormulaOperation { foSet = 0, foAdd, foSubtract, foMultiply, foDivide, foMinimum, foMaximum, foRound, foStop };
// Codes as stored in "operandkind", "leftkind" and "rightkind".
enum TFormulaOperandKind {
  okConstant = 0,
  okField,            // a field of the record
  okLookupField,      // a look-up field of the record, valued by the processor
  okParameterByID,    // a calculation parameter type by id
  okParameterByName,  // a calculation parameter type by its "descr"
  okHelperField,      // a field of a helper record set's first row
  okHelperSum,        // a field of a helper record set summed over its rows
  okFormula,          // another formula collection, started from the running value
  okCondition         // a condition collection: 1 when it holds, else 0
};
// Codes as stored in "comparison": the host's filter codes, and two of our own for empty values.
enum TConditionComparison {
  ccEqual = 1, ccNotEqual = 2, ccLess = 3, ccGreaterOrEqual = 4, ccLessOrEqual = 5, ccGreater = 6,
  ccEmpty = 11, ccNotEmpty = 12
};
enum TConditionLink { clAnd = 1, clOr = 2 };

struct TFormulaOperand {
  int Kind = okConstant;
  double Value = 0;      // okConstant
  QString Field;         // field of the record or helper; the parameter's "descr" for okParameterByName
  QString Helper;        // okHelperField, okHelperSum
  qint64 ID = 0;         // parameter type, formula or condition

  bool ReadsRecord() const { return Kind == okField || Kind == okLookupField; }
  bool ReadsHelper() const { return Kind == okHelperField || Kind == okHelperSum; }
};

struct TFormulaItem {
  qint64 ID = 0;
  int Operation = foSet;
  TFormulaOperand Operand;
  qint64 ConditionID = 0;  // above 0: the item applies only when this condition holds
};

struct TConditionItem {
  qint64 ID = 0;
  int Link = clAnd;        // joins the item to the result of the items before it
  TFormulaOperand Left;
  int Comparison = ccEqual;
  TFormulaOperand Right;
};

template <class TItem>
struct TCollection {
  qint64 ID = 0;
  QString Name;
  QList<TItem> Items;      // by "ordindex", then id
};
using TFormulaCollection = TCollection<TFormulaItem>;
using TConditionCollection = TCollection<TConditionItem>;

struct TCalcParameterType {
  qint64 ID = 0;
  QString Descr;
  QVariant DefaultValue;   // Null when the type has none
};

// The record sets the definitions are read from; their rows may come in any order.
struct TFormulaSources {
  TQVCustomRecordSet* Formulas = nullptr;           // "nwm_contractformulas"
  TQVCustomRecordSet* FormulaItems = nullptr;       // "nwm_contractformulaitems"
  TQVCustomRecordSet* Conditions = nullptr;         // "nwm_contractformulaconditions"
  TQVCustomRecordSet* ConditionItems = nullptr;     // "nwm_contractformulaconditionitems"
  TQVCustomRecordSet* CalcParameterTypes = nullptr; // "nwm_calcparametertypes"

  QList<TQVCustomRecordSet*> All() const { return {Formulas, FormulaItems, Conditions, ConditionItems, CalcParameterTypes}; }
};

class NWM_FORMULA_EXPORT TFormulaDefinitions {
public:
  // Reads the open record sets.
  static std::shared_ptr<const TFormulaDefinitions> Load(const TFormulaSources& ASources);

  const TFormulaCollection* Formula(qint64 AID) const;
  const TConditionCollection* Condition(qint64 AID) const;
  qint64 FormulaIDByName(const QString& AName) const;
  qint64 ConditionIDByName(const QString& AName) const;
  const TCalcParameterType* ParameterType(qint64 AID) const;
  const TCalcParameterType* ParameterTypeByName(const QString& ADescr) const;

  // The record fields that the items read (AHelper empty), or the fields read from helper AHelper;
  // each once, in the order first met.
  QStringList Fields(const QString& AHelper = {}) const;

private:
  void AddFieldsOf(const TFormulaOperand& AOperand, const QString& AHelper, QStringList& AFields) const;

  QHash<qint64, TFormulaCollection> FFormulas;
  QHash<qint64, TConditionCollection> FConditions;
  QHash<qint64, TCalcParameterType> FParameterTypes;
};
