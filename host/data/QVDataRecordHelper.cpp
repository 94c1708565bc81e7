/*
 * Reads and writes one row of a record set by its row number: reads ask the set for that row's
 * value, and writes first make that row the set's current edited row, then set the field through
 * it.
 */
#include "host/data/QVDataRecordHelper.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/rtl/Variant.h"

QVariant TQVDataRecordHelper::Value(const QString& AField) const { return FRecord.Value(FRecNo, AField); }

TDateTime TQVDataRecordHelper::AsDateTime(const QString& AField) const {
  const QVariant value = Value(AField);
  // No date is a Null value, and a value that does not convert to a number also answers
  // MinDateTime.
  if (value.isNull())
    return MinDateTime;
  bool ok = false;
  const double date = value.toDouble(&ok);
  return ok ? TDateTime(date) : MinDateTime;
}

double TQVDataRecordHelper::AsFloat(const QString& AField) const { return VarToFloatDef(Value(AField), 0); }

qint64 TQVDataRecordHelper::AsID(const QString& AField) const { return VarToInt64Def(Value(AField), -1); }

bool TQVDataRecordHelper::HasField(const QString& AField) const { return FRecord.IndexOfField(AField) >= 0; }

void TQVDataRecordHelper::EnsureEditing() {
  const bool editing = FRecord.State() == rsEdit || FRecord.State() == rsInsert;
  // Already editing or appending this very row: a second Edit is skipped.
  if (editing && FRecord.RecNo() == FRecNo)
    return;
  FRecord.SetRecNo(FRecNo);
  FRecord.Edit();
}

void TQVDataRecordHelper::SetValue(const QString& AField, const QVariant& AValue) {
  EnsureEditing();
  FRecord.SetValue(AField, AValue);
}

void TQVDataRecordHelper::SetAsDateTime(const QString& AField, TDateTime AValue) {
  // Dates at or below MinDateTime are written as Null, which AsDateTime reads back as MinDateTime.
  SetValue(AField, AValue <= MinDateTime ? QVariant() : QVariant::fromValue(AValue));
}
