/*
 * Splits text into trimmed, non-empty lines and counts them. CRLF, CR and LF all end a line, so
 * "a\r\n\r\nb" gives two lines and counts as a list.
 */
#include "host/dataset/FileNameList.h"

#include <QRegularExpression>

QStringList FileNameListLines(const QString& AText)
{
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
  QStringList lines;
  for (const QString& line : AText.split(lineEnd))
    if (!line.trimmed().isEmpty())
      lines.append(line.trimmed());
  return lines;
}

bool IsFileNameList(const QString& AText)
{
  return FileNameListLines(AText).size() > 1;
}
