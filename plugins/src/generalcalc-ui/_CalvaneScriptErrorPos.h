#pragma once
// Where a script editor puts its caret for a script error position "line:column".
#include <QPoint>
#include <QString>

// Y is the number before the first ":", X the number after it; a part that is no number gives 0. A text
// without ":" is all line, and its column is the same text read as a number.
void ParseScriptErrorPos(const QString& AText, QPoint& APoint);
