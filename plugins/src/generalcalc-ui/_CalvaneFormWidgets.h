#pragma once
// Small pieces the module's editor windows share: their texts and the grids' captions and number formats.
#include <QString>
#include <QtGlobal>

class QLabel;
class TQVCustomRecordSet;
class TQVGridView;

// A text of the module's language table in the active language.
QString CalvaneText(const char* AKey);
// A field's caption from the module's texts: "COL_schema.field", else "COL_field", else ACaption.
QString CalvaneFieldCaption(const QString& ASchema, const QString& AField, const QString& ACaption);
// Column captions by CalvaneFieldCaption and the host's number and date formats.
void SetUpCalvaneEditorGrid(TQVGridView& AGrid);
// Before a window closes: a row being edited is stored; false (the error shown) when it cannot be, which
// keeps the window open with the row.
bool PostPendingRow(TQVCustomRecordSet& ARecords);
// A window's caption line: bold and larger than the text.
void SetCaptionFont(QLabel& ALabel);
// The id of the record set's current row; -1 without one or while it is not stored.
qint64 CurrentRowID(const TQVCustomRecordSet& ARecords);
