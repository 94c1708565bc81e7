#pragma once
// Finds the rows of a table that are equal on a set of compared fields (doublets), for the host's
// doublet-check form.
#include "host/data/DataExport.h"

#include <QAbstractTableModel>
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

// What a doublet check compares and shows, and the records it checks.
struct TDoubletCheckSettings {
  QString Schema;
  QStringList CompareFields;
  QStringList ShownFields;   // empty: the compared fields
  QList<qint64> CheckIDs;    // empty: every row
};

// The doublets as a table for a view: one row per record, the records of a group together (groups in the
// check's order), a first column with the group's number (from 1), then the shown fields as text (look-ups
// by their display value, dates as dates). Headers: the fields' captions, else their names.
class NWM_DATA_EXPORT TDoubletCheckList : public QAbstractTableModel {
public:
  TDoubletCheckList(TDatabase& ADb, TDoubletCheckSettings ASettings, QObject* AParent = nullptr);

  const TDoubletCheckSettings& Settings() const { return FSettings; }
  void SetGroupCaption(const QString& ACaption) { FGroupCaption = ACaption; }
  // Runs the check again and reads the doublets in the caller's access scope; raises Exception on an
  // unknown schema or field (the list is then empty).
  void Load();
  int GroupCount() const { return FGroupCount; }
  qint64 ID(int ARow) const { return FRows[ARow].ID; }
  int Group(int ARow) const { return FRows[ARow].Group; }
  QString Text(int ARow, int AColumn) const;

  int rowCount(const QModelIndex& AParent = {}) const override;
  int columnCount(const QModelIndex& AParent = {}) const override;
  QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;

private:
  struct TRow {
    qint64 ID = 0;
    int Group = 0;
    QStringList Texts;
  };
  QStringList ShownFields() const;

  TDatabase& FDb;
  TDoubletCheckSettings FSettings;
  QString FGroupCaption = QStringLiteral("#");
  QStringList FHeaders;
  QList<TRow> FRows;
  int FGroupCount = 0;
};
