#pragma once
// One field of a TMemDataSet: typed access to the value of the dataset's current record. Values are
// converted to the field's type when set; a text that does not convert raises EConvertError.
#include "host/dataset/DataSetExport.h"
#include "host/dataset/FieldDef.h"
#include "host/rtl/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

class TMemDataSet;

class NWM_DATASET_EXPORT TField
{
public:
  TField(TMemDataSet* ADataSet, const TFieldDef& ADef, int AIndex);

  TMemDataSet* DataSet() const { return FDataSet; }
  const QString& FieldName() const { return FDef.Name(); }
  TFieldType DataType() const { return FDef.DataType(); }
  int Size() const { return FDef.Size(); }
  int Index() const { return FIndex; }
  const TFieldDef& Def() const { return FDef; }
  // The caption shown for the field: the display label, else the name.
  QString DisplayName() const;
  void SetDisplayLabel(const QString& ALabel) { FDisplayLabel = ALabel; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool AValue) { FReadOnly = AValue; }

  bool IsNull() const;
  void Clear();
  // Null() when null; dates as QDate, times as QTime, date-times as QDateTime.
  QVariant Value() const;
  void SetValue(const QVariant& AValue);

  // Null reads as "", 0, 0.0, false, MinDateTime (no date) and empty bytes.
  QString AsString() const;
  void SetAsString(const QString& AValue);
  int AsInteger() const;
  void SetAsInteger(int AValue) { SetValue(AValue); }
  qint64 AsLargeInt() const;
  void SetAsLargeInt(qint64 AValue) { SetValue(AValue); }
  double AsFloat() const;
  void SetAsFloat(double AValue) { SetValue(AValue); }
  bool AsBoolean() const;
  void SetAsBoolean(bool AValue) { SetValue(AValue); }
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime AValue);
  // Text fields give their UTF-8 bytes.
  QByteArray AsBytes() const;
  void SetAsBytes(const QByteArray& AValue) { SetValue(AValue); }

private:
  friend class TMemDataSet;  // Locate converts its key values as the field would

  const QVariant& Stored() const;
  QVariant ToStorage(const QVariant& AValue) const;
  [[noreturn]] void ConvertError(const QVariant& AValue) const;

  TMemDataSet* FDataSet;
  TFieldDef FDef;
  int FIndex;
  QString FDisplayLabel;
  bool FReadOnly = false;
};
