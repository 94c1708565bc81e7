#pragma once
// One record filter: a field name and an expression that the field's whole text must satisfy. The
// syntax (docs/dataset.md): alternatives joined by "|", each a wildcard pattern or a comparison
// ("=", "<>", "<", "<=", ">", ">="); "/regex/" instead; a leading "!" negates; "\" escapes. Texts
// compare without regard to case, numbers as numbers.
#include "host/dataset/DataSetExport.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

class TField;

class NWM_DATASET_EXPORT TFilterExpressionItem
{
public:
  // Raises Exception naming the field when the expression cannot be read.
  TFilterExpressionItem(const QString& AFieldName, const QString& AExpression);

  const QString& FieldName() const { return FFieldName; }
  const QString& Expression() const { return FExpression; }
  // The bound field and its index; -1 and nullptr while unbound.
  int Index() const { return FIndex; }
  TField* Field() const { return FField; }
  void SetField(TField* AField);

  bool Accepts(const QString& AText) const;

private:
  enum TOperator { opPattern, opEqual, opNotEqual, opLess, opLessEqual, opGreater, opGreaterEqual };
  struct TAlternative {
    TOperator Operator = opPattern;
    QString Operand;             // unescaped, for comparisons
    QRegularExpression Pattern;  // for opPattern
  };

  void Parse();
  TAlternative ParseAlternative(const QString& AText) const;
  bool Matches(const TAlternative& AAlternative, const QString& AText) const;

  QString FFieldName;
  QString FExpression;
  int FIndex = -1;
  TField* FField = nullptr;
  bool FNegate = false;
  bool FAny = false;  // empty expression: no condition
  bool FIsRegex = false;
  QRegularExpression FRegex;
  QList<TAlternative> FAlternatives;
};
