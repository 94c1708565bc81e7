#pragma once
// Finds the rows of a table that are equal on a set of compared fields (doublets), for the host's
// doublet-check form.
#include "host/data/DataExport.h"

#include <QList>
#include <QString>
#include <QStringList>

class TDatabase;

class NWM_DATA_EXPORT TDoubletCheck {
public:
  TDoubletCheck(TDatabase& ADb, QString ASchema, QStringList ACompareFields);

  // Restricts the answer to the groups holding at least one of these ids (empty: every group).
  void SetCheckIDs(const QList<qint64>& AIDs) { FCheckIDs = AIDs; }

  // The groups of two or more rows whose compared fields are all equal (an empty field equals an empty
  // field), each as its ids ascending, the groups ordered by their first id. Reads in the caller's
  // access scope; raises Exception on an unknown schema or field.
  QList<QList<qint64>> Groups() const;

  const QString& Schema() const { return FSchema; }
  const QStringList& CompareFields() const { return FCompareFields; }

private:
  TDatabase& FDb;
  QString FSchema;
  QStringList FCompareFields;
  QList<qint64> FCheckIDs;
};
