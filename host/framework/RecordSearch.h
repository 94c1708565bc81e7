#pragma once
// Finding a row of a table for the user to choose (the record search of the table actions): the quick-search
// modes offered for a list of the table or, where it offers none, a text looked for in its text fields; the
// rows found as the user sees them, each with its id.
#include "host/framework/FrameworkExport.h"
#include "host/framework/HostDeclarations.h"
#include "host/rtl/Guid.h"

#include "host/data/QVRecordSet.h"

#include <QList>
#include <QString>

class NWM_FRAMEWORK_EXPORT TRecordSearch {
public:
  struct TMode {
    TGUID Identifier;  // null: the text in any text field
    TLangText Caption;  // empty for the text-field search
    bool UseAsDefault = false;
  };

  // Raises for an unknown table or one without key.
  TRecordSearch(TDatabase& ADatabase, const QString& ATable);

  const QString& Table() const { return FTable; }
  // The table's caption (its name when it has none).
  QString Caption() const;
  const QString& KeyField() const { return FKey; }
  // The modes offered, at least one.
  const QList<TMode>& Modes() const { return FModes; }
  // The mode marked as default, else the first.
  int DefaultMode() const;

  // Reads the rows mode AMode finds for AText; an empty text reads every row. Raises on a bad mode.
  void Search(int AMode, const QString& AText);
  // Reads the one row of that id (an id preset by the caller); no row when it is not there.
  void ShowRow(qint64 AID);
  // The rows found (read-only).
  TQVRecordSet& Rows() { return FRows; }
  // The id of row ARecNo, -1 outside the rows.
  qint64 RowID(int ARecNo) const;
  // The row number of an id among the rows, -1 when it is not among them.
  int RecNoOf(qint64 AID) const;

private:
  void Read();

  TDatabase& FDatabase;
  QString FTable;
  QString FKey;
  QStringList FTextFields;
  QList<TMode> FModes;
  TQVRecordSet FRows;
};
