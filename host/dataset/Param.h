#pragma once
// Named parameters of a dataset: what a detail dataset is bound by (the master's key, a last-changed
// date). What a parameter means is the dataset's own.
#include "host/dataset/DataSetExport.h"
#include "host/dataset/FieldTypes.h"

#include <QString>
#include <QVariant>

#include <deque>

class NWM_DATASET_EXPORT TParam
{
public:
  TParam(const QString& AName, TFieldType AType);

  const QString& Name() const { return FName; }
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType AType) { FDataType = AType; }
  // Null until set.
  const QVariant& Value() const { return FValue; }
  void SetValue(const QVariant& AValue) { FValue = AValue; }
  bool IsNull() const;
  void Clear();
  QString AsString() const;

private:
  QString FName;
  TFieldType FDataType;
  QVariant FValue;
};

class NWM_DATASET_EXPORT TParams
{
public:
  int Count() const { return int(FItems.size()); }
  TParam& Items(int AIndex) { return FItems[AIndex]; }
  const TParam& Items(int AIndex) const { return FItems.at(AIndex); }
  // A second parameter of the same name (any case) is refused.
  TParam& CreateParam(TFieldType AType, const QString& AName);
  // Names compare without regard to case.
  TParam* FindParam(const QString& AName);
  // Raises Exception "Parameter 'X' not found".
  TParam& ParamByName(const QString& AName);
  void Clear() { FItems.clear(); }

private:
  // A deque: references handed out stay valid while parameters are added.
  std::deque<TParam> FItems;
};
