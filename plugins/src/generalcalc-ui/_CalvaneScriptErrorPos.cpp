#include "plugins/src/generalcalc-ui/_CalvaneScriptErrorPos.h"

// Turns an engine error position text into a point. The part before the first colon becomes Y and
// the part after it becomes X; examples: '12:7' gives (7,12), ' 4 : x' gives (0,4), '5' gives
// (5,0).
void ParseScriptErrorPos(const QString& AText, QPoint& APoint) {
  const auto number = [](const QString& APart) {
    bool ok = false;
    const int value = APart.trimmed().toInt(&ok);
    return ok ? value : 0;
  };
  const qsizetype colon = AText.indexOf(u':');
  if (colon < 0) {
    APoint = QPoint(number(AText), 0);
    return;
  }
  APoint = QPoint(number(AText.mid(colon + 1)), number(AText.left(colon)));
}
