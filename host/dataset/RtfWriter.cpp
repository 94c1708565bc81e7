/*
 * Builds an RTF document as one string: the constructor writes the header with a single font, Text
 * and the control calls append to it, and Finish closes the outer group.
 */
#include "host/dataset/RtfWriter.h"

TRtfWriter::TRtfWriter(const QString& AFontName, int AFontSize)
{
  QString font = AFontName;
  // Braces, backslashes and semicolons would end the font table entry early, so they are dropped
  // from the name.
  font.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('\\')).remove(QLatin1Char(';'));
  // \fs counts half points.
  FRtf = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 %1;}}\r\n"
                        "\\viewkind4\\uc1\\pard\\f0\\fs%2 ")
             .arg(font)
             .arg(AFontSize * 2);
}

void TRtfWriter::Text(const QString& AText)
{
  for (const QChar c : AText) {
    const ushort code = c.unicode();
    if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}'))
      FRtf += QLatin1Char('\\') + c;
    else if (c == QLatin1Char('\t'))
      FRtf += QLatin1String("\\tab ");
    else if (code >= 0x20 && code < 0x80)
      FRtf += c;
    else if (code >= 0x80)  // \uN takes a signed 16-bit number; "?" is the skipped fall-back
      FRtf += QStringLiteral("\\u%1?").arg(qint16(code));
  }
}

void TRtfWriter::Control(const char* AWord)
{
  FRtf += QLatin1Char('\\') + QLatin1String(AWord) + QLatin1Char(' ');
}

void TRtfWriter::Paragraph()
{
  FRtf += QLatin1String("\\par\r\n");
}

void TRtfWriter::LineBreak()
{
  FRtf += QLatin1String("\\line\r\n");
}

QString TRtfWriter::Finish()
{
  return FRtf + QLatin1String("}");
}
