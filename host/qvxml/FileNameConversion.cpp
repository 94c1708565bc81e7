/*
 * Replaces characters a file name cannot hold with "_", drops trailing blanks and dots, and cuts
 * the result to the given length.
 */
#include "host/qvxml/FileNameConversion.h"

namespace {

bool IsForbidden(QChar AChar)
{
  static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
  return AChar.unicode() < 0x20 || AChar.unicode() == 0x7F || forbidden.contains(AChar);
}

}  // namespace

QString MakeValidFileName(const QString& AText, int AMaxLength)
{
  QString name = AText;
  for (QChar& c : name)
    if (IsForbidden(c))
      c = QLatin1Char('_');
  while (!name.isEmpty() && (name.endsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char('.'))))
    name.chop(1);
  // A non-empty text that trims to nothing, such as "..", becomes "_"; an empty text stays empty.
  if (name.isEmpty() && !AText.isEmpty())
    name = QStringLiteral("_");
  return name.left(AMaxLength);
}
