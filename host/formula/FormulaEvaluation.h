#pragma once
// One walk over the items of a formula or condition collection on one row of a record. Internal to
// the processor: TCustomFormula makes one for each collection it evaluates.
#include "host/formula/FormulaDefinitions.h"

#include <optional>

class TCustomFormula;
class TQVCustomRecordSet;

class TFormulaEvaluation {
public:
  TFormulaEvaluation(TCustomFormula& AFormula, const TFormulaDefinitions& ADefinitions, TQVCustomRecordSet* ARecord, int ARecNo)
      : FFormula(AFormula), FDefinitions(ADefinitions), FRecord(ARecord), FRecNo(ARecNo) {}

  // Applies the items in order until a stop item or the last one.
  double RunFormula(const TFormulaCollection& ACollection, double AStartValue);
  // The first item's comparison, joined left to right with the next ones by their links.
  bool RunCondition(const TConditionCollection& ACollection);

private:
  // The running value after the item, nothing when a stop item ends the collection.
  std::optional<double> ApplyItem(const TFormulaItem& AItem, double AValue);
  bool CompareItem(const TConditionItem& AItem);
  QVariant OperandValue(const TFormulaOperand& AOperand, double ARunningValue);
  QVariant RecordValue(const TFormulaOperand& AOperand);
  QVariant HelperValue(const TFormulaOperand& AOperand);
  QVariant ParameterValue(qint64 ATypeID);
  int RecordFieldIndex(const QString& AField) const;
  QString RecordText() const;

  TCustomFormula& FFormula;
  const TFormulaDefinitions& FDefinitions;
  TQVCustomRecordSet* FRecord;
  int FRecNo;
};
