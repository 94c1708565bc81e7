/*
 * Holds the filter items in a deque, so references returned by Add and Items stay valid as more
 * items are added. Bind ties each item to a dataset field by name. AcceptsRecord reads each bound
 * field's AsString, so it tests whatever record is current in the dataset. Items not yet bound are
 * skipped, including every item before Bind runs.
 */
#include "host/dataset/FilterExpressions.h"

#include "host/dataset/MemDataSet.h"

TFilterExpressions::~TFilterExpressions() = default;

TFilterExpressionItem& TFilterExpressions::Add(const QString& AFieldName, const QString& AExpression)
{
  FItems.emplace_back(AFieldName, AExpression);
  return FItems.back();
}

void TFilterExpressions::Bind(TMemDataSet* ADataSet)
{
  for (TFilterExpressionItem& item : FItems)
    item.SetField(ADataSet ? ADataSet->FindField(item.FieldName()) : nullptr);
}

bool TFilterExpressions::AcceptsRecord() const
{
  for (const TFilterExpressionItem& item : FItems)
    if (item.Field() && !item.Accepts(item.Field()->AsString()))
      return false;
  return true;
}
