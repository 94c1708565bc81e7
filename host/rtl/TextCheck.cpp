/*
 * Checks UTF-8 byte by byte and escapes control characters for messages. TUtf8Scan::Next keeps the
 * state of one sequence between calls. FindBadTextByte runs it over a whole buffer while counting
 * lines, and Escape backs both public escape functions.
 */
#include "host/rtl/TextCheck.h"
#include "host/rtl/ReaderTexts.h"

bool TUtf8Scan::Next(unsigned char AByte)
{
  // Inside a sequence each byte must lie in [Low, High]. Once a byte is accepted the range goes
  // back to 0x80..0xBF, because only the byte after E0, ED, F0 or F4 has a narrower range. A
  // refused byte leaves Following above 0, so Culprit names Lead.
  if (Following > 0) {
    if (AByte < Low || AByte > High)
      return false;
    --Following;
    Low = 0x80;
    High = 0xBF;
    return true;
  }
  if (AByte < 0x80)
    return true;
  Lead = AByte;
  // C0 and C1 could only start overlong two-byte forms, and 0x80..0xBF and F5..FF cannot start a
  // sequence. All of these reach the final false.
  if (AByte >= 0xC2 && AByte <= 0xDF) {
    Following = 1;
  } else if (AByte == 0xE0) {
    Following = 2;
    Low = 0xA0;  // no overlong form
  } else if (AByte == 0xED) {
    Following = 2;
    High = 0x9F;  // no surrogate
  } else if (AByte >= 0xE1 && AByte <= 0xEF) {
    Following = 2;
  } else if (AByte == 0xF0) {
    Following = 3;
    Low = 0x90;
  } else if (AByte >= 0xF1 && AByte <= 0xF3) {
    Following = 3;
  } else if (AByte == 0xF4) {
    Following = 3;
    High = 0x8F;  // nothing above U+10FFFF
  } else {
    return false;
  }
  return true;
}

QString BadByteText(unsigned char AByte)
{
  // The byte is written as two upper-case hex digits: 0xE4 gives E4, 0x09 gives 09.
  return AByte == 0 ? ReaderText("NulByte", "a NUL byte")
                    : ReaderText("NotUtf8", "a byte that is not UTF-8 (0x%1)").arg(QString::number(AByte, 16).toUpper().rightJustified(2, u'0'));
}

qsizetype FindBadTextByte(QByteArrayView AText, QString& AProblem, qint64& ALine)
{
  TUtf8Scan scan;
  qint64 line = 1;
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const auto byte = static_cast<unsigned char>(AText[i]);
    // NUL is tested first because Next accepts it as an ASCII byte.
    if (byte == 0 || !scan.Next(byte)) {
      AProblem = BadByteText(scan.Culprit(byte));
      ALine = line;
      return i;
    }
    // Lines are counted after the check, so a bad byte reports the line it stands on.
    if (byte == '\n')
      ++line;
  }
  // A sequence still open at the end is reported at offset AText.size(), on the last line.
  if (scan.InSequence()) {
    AProblem = QStringLiteral("a UTF-8 sequence that breaks off at the end");
    ALine = line;
    return AText.size();
  }
  return -1;
}

namespace {
QString Escape(const QString& AText, bool AKeepLineBreaks)
{
  const auto escaped = [](char32_t ACode) {
    // Matches C0 controls, DEL, C1 controls, the embedding and override marks U+202A..U+202E, the
    // isolates U+2066..U+2069, and the marks U+200E, U+200F and U+061C.
    return ACode < 0x20 || ACode == 0x7F || (ACode >= 0x80 && ACode < 0xA0) || (ACode >= 0x202A && ACode <= 0x202E) ||
           (ACode >= 0x2066 && ACode <= 0x2069) || ACode == 0x200E || ACode == 0x200F || ACode == 0x061C;
  };
  QString result;
  // Walks UTF-16 units. Surrogate halves are not in the set, so characters outside the BMP are
  // copied unchanged.
  for (const QChar c : AText) {
    const char16_t code = c.unicode();
    if ((AKeepLineBreaks && (code == u'\t' || code == u'\n' || code == u'\r')) || !escaped(code)) {
      result += c;
    } else if (code < 0x80) {
      result += QStringLiteral("\\x%1").arg(QString::number(code, 16).toUpper().rightJustified(2, u'0'));
    } else {
      result += QStringLiteral("\\u%1").arg(QString::number(code, 16).toUpper().rightJustified(4, u'0'));
    }
  }
  return result;
}
}  // namespace

QString EscapeControlCharacters(const QString& AText) { return Escape(AText, true); }

QString EscapeLineControlCharacters(const QString& AText) { return Escape(AText, false); }
