/*
 * Evaluates one formula or condition collection against the record row held by the evaluation,
 * calling back into the owning TCustomFormula for look-up values, parameters, helper record sets
 * and nested collections. A formula runs its items in order over a running value, and each item
 * may be gated by a condition. A condition folds its items left to right with And/Or and skips
 * items that cannot change the result. Errors other than EAbort are tagged with the collection and
 * the 1-based item number, then rethrown.
 */
#include "host/formula/FormulaEvaluation.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/formula/CustomFormula.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Math.h"
#include "host/rtl/Variant.h"

#include <cmath>

namespace {

bool IsBlank(const QVariant& AValue) {
  return VarIsNullOrEmpty(AValue) || (AValue.typeId() == QMetaType::QString && AValue.toString().trimmed().isEmpty());
}

// The value as a number; nothing for text that is no number.
std::optional<double> TryNumber(const QVariant& AValue) {
  bool ok = false;
  double number = 0;
  // Booleans count as 1 and 0. Text is trimmed before parsing, so " 12.5 " reads as 12.5 while
  // "12a" gives nothing.
  if (AValue.typeId() == QMetaType::Bool)
    return AValue.toBool() ? 1.0 : 0.0;
  if (AValue.typeId() == QMetaType::QString)
    number = AValue.toString().trimmed().toDouble(&ok);
  else
    number = AValue.toDouble(&ok);
  if (!ok) return std::nullopt;
  return number;
}

QString Describe(const TFormulaOperand& AOperand) {
  switch (AOperand.Kind) {
    case okField:
    case okLookupField: return QStringLiteral("field \"%1\"").arg(AOperand.Field);
    case okParameterByID: return QStringLiteral("parameter %1").arg(AOperand.ID);
    case okParameterByName: return QStringLiteral("parameter \"%1\"").arg(AOperand.Field);
    case okHelperField:
    case okHelperSum: return QStringLiteral("field \"%1\" of helper \"%2\"").arg(AOperand.Field, AOperand.Helper);
    case okFormula: return QStringLiteral("formula %1").arg(AOperand.ID);
    case okCondition: return QStringLiteral("condition %1").arg(AOperand.ID);
    default: return QStringLiteral("the constant");
  }
}

// A number, or nothing for an empty value; other text raises.
std::optional<double> Number(const QVariant& AValue, const TFormulaOperand& AOperand) {
  if (IsBlank(AValue)) return std::nullopt;
  std::optional<double> number = TryNumber(AValue);
  if (!number)
    throw Exception(QStringLiteral("%1 holds \"%2\", which is not a number").arg(Describe(AOperand), VarToStr(AValue)));
  // Infinity or NaN read from a field stops here rather than flowing into the running value.
  if (!std::isfinite(*number)) throw Exception(QStringLiteral("%1 is not a finite number").arg(Describe(AOperand)));
  return number;
}

// foRound rounds the operand to an integer, negates it and passes it as RoundTo's digit argument,
// so an operand of 2.6 becomes -3. Division by zero raises instead of producing infinity.
double Apply(int AOperation, double AValue, double AOperand) {
  switch (AOperation) {
    case foSet: return AOperand;
    case foAdd: return AValue + AOperand;
    case foSubtract: return AValue - AOperand;
    case foMultiply: return AValue * AOperand;
    case foDivide:
      if (AOperand == 0) throw Exception(QStringLiteral("division by zero"));
      return AValue / AOperand;
    case foMinimum: return std::min(AValue, AOperand);
    case foMaximum: return std::max(AValue, AOperand);
    case foRound: return RoundTo(AValue, -int(std::lround(AOperand)));
    default: throw Exception(QStringLiteral("unknown operation %1").arg(AOperation));
  }
}

// Empty and NotEmpty look only at the left value. Two values that both parse as numbers compare
// numerically within SameValue's tolerance, so the texts "10" and "9" give 10 > 9. Otherwise both
// sides are compared as text, with case counting.
bool Compare(int AComparison, const QVariant& ALeft, const QVariant& ARight) {
  if (AComparison == ccEmpty) return IsBlank(ALeft);
  if (AComparison == ccNotEmpty) return !IsBlank(ALeft);
  if (AComparison < ccEqual || AComparison > ccGreater)
    throw Exception(QStringLiteral("unknown comparison %1").arg(AComparison));
  // An empty value equals only another empty value and is neither less nor greater than anything.
  if (IsBlank(ALeft) || IsBlank(ARight)) {
    const bool same = IsBlank(ALeft) && IsBlank(ARight);
    // A blank against 5 gives false for Equal, true for NotEqual, and false for every ordering
    // comparison.
    return AComparison == ccEqual ? same : AComparison == ccNotEqual ? !same : false;
  }
  int order = 0;
  std::optional<double> left = TryNumber(ALeft), right = TryNumber(ARight);
  if (left && right)
    order = SameValue(*left, *right) ? 0 : *left < *right ? -1 : 1;
  else
    order = VarToStr(ALeft).compare(VarToStr(ARight));
  switch (AComparison) {
    case ccEqual: return order == 0;
    case ccNotEqual: return order != 0;
    case ccLess: return order < 0;
    case ccGreaterOrEqual: return order >= 0;
    case ccLessOrEqual: return order <= 0;
    default: return order > 0;
  }
}

}  // namespace

// An empty collection answers AStartValue. An item that answers nothing (foStop) ends the run with
// the value so far. EAbort passes through unlabelled, and other errors name the item 1-based, so
// Items[2] is reported as "item 3".
double TFormulaEvaluation::RunFormula(const TFormulaCollection& ACollection, double AStartValue) {
  double value = AStartValue;
  for (qsizetype i = 0; i < ACollection.Items.size(); ++i) {
    try {
      std::optional<double> next = ApplyItem(ACollection.Items[i], value);
      if (!next) break;
      value = *next;
    } catch (const EAbort&) {
      throw;
    } catch (Exception& error) {
      FFormula.LocateError(error, QStringLiteral("Formula \"%1\" (id %2), item %3").arg(ACollection.Name).arg(ACollection.ID).arg(i + 1));
      throw;
    }
  }
  return value;
}

std::optional<double> TFormulaEvaluation::ApplyItem(const TFormulaItem& AItem, double AValue) {
  // An item whose condition fails leaves the value unchanged and the run goes on. The condition is
  // checked before foStop, so a gated stop only stops when its condition holds.
  if (AItem.ConditionID > 0 && !FFormula.EvaluateCondition(AItem.ConditionID, FRecord, FRecNo, true)) return AValue;
  if (AItem.Operation == foStop) return std::nullopt;
  std::optional<double> operand = Number(OperandValue(AItem.Operand, AValue), AItem.Operand);
  if (!operand) {
    // An empty operand (a field without value, a parameter without value or default) adds or subtracts 0.
    // Any other operation has no sound result without it: skipping the item would book a full amount
    // where a factor was missing.
    if (AItem.Operation == foAdd || AItem.Operation == foSubtract) return AValue;
    // Set, multiply, divide, minimum, maximum and round raise here on an empty operand, naming the
    // record.
    if (AItem.Operation >= foSet && AItem.Operation <= foRound)
      throw Exception(QStringLiteral("%1 is empty%2").arg(Describe(AItem.Operand), RecordText()));
    operand = 0;  // an unknown operation raises below
  }
  const double result = Apply(AItem.Operation, AValue, *operand);
  // This catches overflow such as 1e308 * 10, which gives infinity.
  if (!std::isfinite(result)) throw Exception(QStringLiteral("the result is not a finite number"));
  return result;
}

// An empty collection answers false. The first item's link is ignored. There is no precedence
// between links: "A or B and C" means "(A or B) and C", and with A true, B is skipped while C is
// still evaluated.
bool TFormulaEvaluation::RunCondition(const TConditionCollection& ACollection) {
  bool result = false;
  for (qsizetype i = 0; i < ACollection.Items.size(); ++i) {
    const TConditionItem& item = ACollection.Items[i];
    try {
      if (i > 0 && item.Link != clAnd && item.Link != clOr) throw Exception(QStringLiteral("unknown link %1").arg(item.Link));
      // An item that cannot change the result is not evaluated.
      if (i == 0)
        result = CompareItem(item);
      else if (item.Link == clAnd ? result : !result)
        result = CompareItem(item);
    } catch (const EAbort&) {
      throw;
    } catch (Exception& error) {
      FFormula.LocateError(error, QStringLiteral("Condition \"%1\" (id %2), item %3").arg(ACollection.Name).arg(ACollection.ID).arg(i + 1));
      throw;
    }
  }
  return result;
}

// The right operand is read only for binary comparisons. Both operands start from a running value
// of 0, so a nested formula used as an operand begins at 0.
bool TFormulaEvaluation::CompareItem(const TConditionItem& AItem) {
  const QVariant left = OperandValue(AItem.Left, 0);
  const bool unary = AItem.Comparison == ccEmpty || AItem.Comparison == ccNotEmpty;
  return Compare(AItem.Comparison, left, unary ? QVariant() : OperandValue(AItem.Right, 0));
}

// An unknown parameter name gives Null, which Number treats as empty. A nested formula starts from
// the caller's running value, and a nested condition gives 1.0 or 0.0.
QVariant TFormulaEvaluation::OperandValue(const TFormulaOperand& AOperand, double ARunningValue) {
  switch (AOperand.Kind) {
    case okConstant: return AOperand.Value;
    case okField:
    case okLookupField: return RecordValue(AOperand);
    case okParameterByID: return ParameterValue(AOperand.ID);
    case okParameterByName: {
      const TCalcParameterType* type = FDefinitions.ParameterTypeByName(AOperand.Field);
      return type ? ParameterValue(type->ID) : Null();
    }
    case okHelperField:
    case okHelperSum: return HelperValue(AOperand);
    case okFormula: return FFormula.Evaluate(AOperand.ID, FRecord, FRecNo, ARunningValue);
    case okCondition: return FFormula.EvaluateCondition(AOperand.ID, FRecord, FRecNo, true) ? 1.0 : 0.0;
    default: throw Exception(QStringLiteral("unknown operand kind %1").arg(AOperand.Kind));
  }
}

QVariant TFormulaEvaluation::RecordValue(const TFormulaOperand& AOperand) {
  // The index is resolved for both kinds first, so a missing record, an unknown field or a row out
  // of range raises before any value is read.
  const int index = RecordFieldIndex(AOperand.Field);
  if (AOperand.Kind == okField) return FRecord->Value(FRecNo, AOperand.Field);
  QVariant value;
  FFormula.GetLookupFieldValue(FRecord, FRecNo, index, value);
  return value;
}

// Which record the evaluation ran on, for errors: its id where it has one (a contract's, for contracts).
QString TFormulaEvaluation::RecordText() const {
  // Answers empty text when there is no valid row, so the message simply ends there. Row numbers
  // are reported 0-based.
  if (!FRecord || FRecNo < 0 || FRecNo >= FRecord->RecordCount()) return {};
  const QString id = FRecord->IndexOfField(QStringLiteral("id")) >= 0 ? VarToStr(FRecord->Value(FRecNo, QStringLiteral("id"))) : QString();
  if (id.isEmpty()) return QStringLiteral(" in row %1 of \"%2\"").arg(FRecNo).arg(FRecord->SchemaName());
  return QStringLiteral(" in the record %1 of \"%2\"").arg(id, FRecord->SchemaName());
}

int TFormulaEvaluation::RecordFieldIndex(const QString& AField) const {
  if (!FRecord) throw Exception(QStringLiteral("no record to read field \"%1\" from").arg(AField));
  const int index = FRecord->IndexOfField(AField);
  if (index < 0) throw Exception(QStringLiteral("unknown field \"%1\" in the record of \"%2\"").arg(AField, FRecord->SchemaName()));
  if (FRecNo < 0 || FRecNo >= FRecord->RecordCount())
    throw Exception(QStringLiteral("row %1 of \"%2\" does not exist").arg(FRecNo).arg(FRecord->SchemaName()));
  return index;
}

// An unknown helper or field raises. okHelperField reads row 0 and answers Null for an empty
// helper. okHelperSum adds every row, counting blanks as 0, so the rows 5, blank and 2.5 sum to
// 7.5, while non-numeric text raises.
QVariant TFormulaEvaluation::HelperValue(const TFormulaOperand& AOperand) {
  TQVCustomRecordSet* helper = nullptr;
  if (!FFormula.GetHelper(AOperand.Helper, helper) || !helper)
    throw Exception(QStringLiteral("unknown helper record set \"%1\"").arg(AOperand.Helper));
  if (helper->IndexOfField(AOperand.Field) < 0)
    throw Exception(QStringLiteral("unknown field \"%1\" in helper \"%2\"").arg(AOperand.Field, AOperand.Helper));
  if (AOperand.Kind == okHelperField) return helper->RecordCount() > 0 ? helper->Value(0, AOperand.Field) : Null();
  double sum = 0;
  for (int row = 0; row < helper->RecordCount(); ++row)
    sum += Number(helper->Value(row, AOperand.Field), AOperand).value_or(0);
  return sum;
}

// Answers whatever GetCalcParameterValue leaves in the variant, which is a default-constructed
// QVariant if the hook sets nothing.
QVariant TFormulaEvaluation::ParameterValue(qint64 ATypeID) {
  QVariant value;
  FFormula.GetCalcParameterValue(FRecord, FRecNo, value, ATypeID);
  return value;
}
