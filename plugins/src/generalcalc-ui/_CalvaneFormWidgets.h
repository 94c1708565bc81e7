#pragma once
// Small pieces the module's editor windows share: their texts and the grids' captions and number formats.
#include <QString>

class QLabel;
class TQVCustomRecordSet;
class TQVGridView;

// A text of the module's language table in the active language.
QString CalvaneText(const char* AKey);
// Column captions from the module's texts ("COL_" and the field name, else the catalogue's caption) and
// the host's number and date formats.
void SetUpCalvaneEditorGrid(TQVGridView& AGrid);
// Before a window closes: a row being edited is stored; false (the error shown) when it cannot be, which
// keeps the window open with the row.
bool PostPendingRow(TQVCustomRecordSet& ARecords);
// A window's caption line: bold and larger than the text.
void SetCaptionFont(QLabel& ALabel);
