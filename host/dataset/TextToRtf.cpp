/*
 * Writes plain text as RTF, one paragraph per line; a CRLF counts as one break, and empty text
 * still gives one empty paragraph.
 */
#include "host/dataset/RtfConversions.h"
#include "host/dataset/RtfWriter.h"

#include <QRegularExpression>

QString TextToRTF(const QString& AText, const QString& AFontName, int AFontSize)
{
  static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
  TRtfWriter rtf(AFontName, AFontSize);
  for (const QString& line : AText.split(lineBreak)) {
    rtf.Text(line);
    rtf.Paragraph();
  }
  return rtf.Finish();
}
