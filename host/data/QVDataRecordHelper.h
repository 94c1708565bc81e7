#pragma once
// A typed writer of one row of a record set, as field rules use it: writing to a row that is not the one
// being edited first moves there and edits it (the editor posts). An empty date (MinDateTime or earlier)
// is written as no date.
#include "host/data/DataExport.h"
#include "host/rtl/DateTime.h"

#include <QString>
#include <QVariant>

class TQVCustomRecordSet;

class NWM_DATA_EXPORT TQVDataRecordHelper {
public:
  TQVDataRecordHelper(TQVCustomRecordSet& ARecord, int ARecNo) : FRecord(ARecord), FRecNo(ARecNo) {}

  QVariant Value(const QString& AField) const;
  TDateTime AsDateTime(const QString& AField) const;  // MinDateTime for no date or no date value
  double AsFloat(const QString& AField) const;        // 0 for no number
  qint64 AsID(const QString& AField) const;           // -1 for none
  bool HasField(const QString& AField) const;

  void SetValue(const QString& AField, const QVariant& AValue);
  void SetAsDateTime(const QString& AField, TDateTime AValue);
  void Clear(const QString& AField) { SetValue(AField, QVariant()); }

private:
  void EnsureEditing();

  TQVCustomRecordSet& FRecord;
  int FRecNo;
};
