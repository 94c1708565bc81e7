#pragma once
// A list of record filters (TFilterExpressionItem) bound to a dataset's fields by name. A record passes
// when every bound item accepts its field's current text; items whose field the dataset lacks are not
// tested.
#include "host/dataset/DataSetExport.h"
#include "host/dataset/FilterExpressionItem.h"

#include <deque>

class TMemDataSet;

class NWM_DATASET_EXPORT TFilterExpressions
{
public:
  virtual ~TFilterExpressions();

  int Count() const { return int(FItems.size()); }
  TFilterExpressionItem& Items(int AIndex) { return FItems.at(AIndex); }
  const TFilterExpressionItem& Items(int AIndex) const { return FItems.at(AIndex); }
  TFilterExpressionItem& Add(const QString& AFieldName, const QString& AExpression);
  void Clear() { FItems.clear(); }

  // Binds every item to the field of its name (any case); nullptr unbinds them all.
  void Bind(TMemDataSet* ADataSet);
  // Tested in order, stopping at the first refusal.
  bool AcceptsRecord() const;

private:
  std::deque<TFilterExpressionItem> FItems;
};
