/*
 * Wraps a source device and checks each byte it hands on. readData reads from the source into the
 * caller's buffer and runs every byte through Scan. Scan holds the first bytes in FHead until
 * Decide settles the encoding; after that, Check tests each byte for NUL and UTF-8 and counts
 * lines, while ScanMarkup follows tags to count their attributes. A refusal only sets FProblem;
 * from then on readData answers -1, and atEnd answers true once Qt's buffer is drained.
 */
#include "host/rtl/XMLInputGuard.h"
#include "host/rtl/ReaderTexts.h"

#include "host/rtl/TextCheck.h"

#include <QRegularExpression>

#include <utility>

TXMLInputGuard::TXMLInputGuard(QIODevice* ASource, int AMaxAttributes) : FSource(ASource), FMax(AMaxAttributes)
{
  // The device is opened read-only at once so the reader can use it straight away. Only a pointer
  // to the source is kept.
  open(QIODevice::ReadOnly);
}

// Counts the bytes Qt has already buffered plus those the source still holds.
qint64 TXMLInputGuard::bytesAvailable() const { return QIODevice::bytesAvailable() + FSource->bytesAvailable(); }

bool TXMLInputGuard::atEnd() const { return QIODevice::bytesAvailable() == 0 && (Refused() || FSource->atEnd()); }

qint64 TXMLInputGuard::readData(char* AData, qint64 AMaxSize)
{
  if (Refused())
    return -1;
  const qint64 read = FSource->read(AData, AMaxSize);
  // The bytes are already in the caller's buffer, but one refused byte makes the whole read answer
  // -1.
  for (qint64 i = 0; i < read; ++i)
    if (!Scan(static_cast<unsigned char>(AData[i])))
      return -1;
  // Both end-of-input checks wait until the source has nothing more, because a later read could
  // still complete a sequence.
  if (read <= 0 && FSource->atEnd()) {
    // A document shorter than its head: checked now.
    if (FEncoding == Undecided) {
      FEncoding = Utf8;
      const QByteArray head = std::exchange(FHead, {});
      for (char c : head)
        if (!Check(static_cast<unsigned char>(c)))
          return -1;
    }
    if (FEncoding == Utf8 && FUtf8.InSequence()) {
      FProblem = ReaderText("Utf8BreaksOff", "a UTF-8 sequence that breaks off at the end");
      return -1;
    }
  }
  return read;
}

bool TXMLInputGuard::Scan(unsigned char AByte)
{
  if (FEncoding == Undecided) {
    FHead += char(AByte);
    Decide();
    if (FEncoding == Undecided)
      return ScanMarkup(char(AByte));
    // Decided: the head's earlier bytes are checked in their order, then this one.
    const QByteArray head = std::exchange(FHead, {});
    // The last byte of the head is AByte itself, which is checked at the end of the function.
    for (qsizetype i = 0; i + 1 < head.size(); ++i)
      if (!Check(static_cast<unsigned char>(head[i])))
        return false;
  }
  // Check runs before the markup scan, so a bad byte is reported before it can count toward an
  // attribute.
  return Check(AByte) && ScanMarkup(char(AByte));
}

bool TXMLInputGuard::Check(unsigned char AByte)
{
  // UTF-16 and UTF-32 contain NUL bytes, so their bytes are not tested. An encoding other than
  // UTF-8 is tested for NUL only. Newlines are counted in every encoding.
  if (FEncoding != Wide) {
    if (AByte == 0 || (FEncoding == Utf8 && !FUtf8.Next(AByte))) {
      FProblem = BadByteText(FUtf8.Culprit(AByte));
      return false;
    }
  }
  if (AByte == '\n')
    ++FLine;
  return true;
}

// The encoding from the document's first bytes: UTF-16 or UTF-32 by a byte order mark or a NUL among
// the first two bytes, else the XML declaration's, else UTF-8.
void TXMLInputGuard::Decide()
{
  const QByteArray& head = FHead;
  if (head.size() < 2)
    return;
  // "<\0" (UTF-16 little-endian) and "\0<" both have a NUL among the first two bytes.
  if (head.startsWith("\xFE\xFF") || head.startsWith("\xFF\xFE") || head[0] == 0 || head[1] == 0) {
    FEncoding = Wide;
    return;
  }
  const qsizetype bom = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
  const QByteArray declaration("<?xml");
  const QByteArray start = head.mid(bom, declaration.size());
  // While the head is a prefix of <?xml, e.g. "<?x", the decision waits. "<r" decides UTF-8 at
  // once.
  if (!declaration.startsWith(start)) {
    FEncoding = Utf8;
    return;
  }
  if (start.size() < declaration.size())
    return;
  const qsizetype end = head.indexOf("?>");
  if (end < 0) {
    // A declaration that does not close within 256 bytes is taken as UTF-8.
    if (head.size() >= 256)
      FEncoding = Utf8;
    return;
  }
  static const QRegularExpression encoding(QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
  const QRegularExpressionMatch match = encoding.match(QString::fromLatin1(head.left(end)));
  const QString name = match.hasMatch() ? match.captured(1).toLower() : QStringLiteral("utf-8");
  // An encoding name of utf-8 or utf8 in any case, or no encoding attribute at all, means UTF-8.
  // Any other name, e.g. ISO-8859-1, means Other, which is checked for NUL only.
  FEncoding = name == u"utf-8" || name == u"utf8" ? Utf8 : Other;
}

bool TXMLInputGuard::ScanMarkup(char AChar)
{
  // <? runs to ?>, </ to >, <!- to -->, <![ to ]]>, and other <! declarations to >. Any other
  // character after < opens a start tag. Each = outside quotes counts one attribute, so with the
  // default limit the 1001st one refuses.
  switch (FState) {
  case Text:
    if (AChar == '<')
      FState = Lt;
    break;
  case Lt:
    if (AChar == '?') {
      Skipping("?>");
    } else if (AChar == '!') {
      FState = Bang;
    } else if (AChar == '/') {
      Skipping(">");
    } else {
      FState = InTag;
      FCount = 0;
    }
    break;
  case Bang:
    Skipping(AChar == '-' ? "-->" : AChar == '[' ? "]]>" : ">");
    break;
  case InTag:
    if (AChar == '"' || AChar == '\'') {
      FQuote = AChar;
      FState = InQuote;
    } else if (AChar == '=') {
      if (++FCount > FMax) {
        FProblem = ReaderText("TooManyAttributes", "an element with more than %1 attributes").arg(FMax);
        return false;
      }
    } else if (AChar == '>') {
      FState = Text;
    }
    break;
  case InQuote:
    if (AChar == FQuote)
      FState = InTag;
    break;
  case Skip:
    // FTail keeps the last FEnd.size() characters, e.g. the last three while waiting for -->. The
    // state returns to Text when they equal FEnd.
    FTail.append(AChar);
    if (FTail.size() > FEnd.size())
      FTail.remove(0, 1);
    if (FTail == FEnd)
      FState = Text;
    break;
  }
  return true;
}

void TXMLInputGuard::Skipping(const char* AEnd)
{
  FState = Skip;
  FEnd = AEnd;
  FTail.clear();
}
