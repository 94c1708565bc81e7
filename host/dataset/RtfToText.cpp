#include "host/dataset/RtfConversions.h"

#include <QSet>

#include <vector>

namespace {

// Windows-1252 at 0x80..0x9F; the other bytes are Latin-1.
QChar Cp1252(uchar AByte)
{
  static const ushort high[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152,
    0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
    0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  // Bytes outside 0x80..0x9F map to the same code point; inside that range the table is indexed by
  // byte minus 0x80.
  return (AByte >= 0x80 && AByte < 0xA0) ? QChar(high[AByte - 0x80]) : QChar(AByte);
}

// Groups whose text is not part of the document's text.
bool IsSkippedDestination(const QString& AWord)
{
  static const QSet<QString> words = {
    QStringLiteral("fonttbl"), QStringLiteral("colortbl"), QStringLiteral("stylesheet"), QStringLiteral("info"),
    QStringLiteral("pict"), QStringLiteral("object"), QStringLiteral("header"), QStringLiteral("headerl"),
    QStringLiteral("headerr"), QStringLiteral("headerf"), QStringLiteral("footer"), QStringLiteral("footerl"),
    QStringLiteral("footerr"), QStringLiteral("footerf"), QStringLiteral("footnote"), QStringLiteral("listtable"),
    QStringLiteral("listoverridetable"), QStringLiteral("rsidtbl"), QStringLiteral("generator"),
    QStringLiteral("fldinst"), QStringLiteral("themedata"), QStringLiteral("colorschememapping"),
    QStringLiteral("latentstyles"), QStringLiteral("datastore"), QStringLiteral("xmlnstbl"),
    QStringLiteral("filetbl"), QStringLiteral("revtbl"), QStringLiteral("author"), QStringLiteral("operator")};
  // The skip flag is inherited by child groups, so their text is hidden too.
  return words.contains(AWord);
}

class TRtfTextReader
{
public:
  explicit TRtfTextReader(const QString& ARtf) : FRtf(ARtf) {}

  QString Read()
  {
    while (FPos < FRtf.size()) {
      const QChar c = FRtf.at(FPos++);
      if (c == QLatin1Char('{'))
        FGroups.push_back(FGroups.empty() ? TGroup{} : FGroups.back());
      else if (c == QLatin1Char('}'))
        PopGroup();
      else if (c == QLatin1Char('\\'))
        ReadControl();
      else if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
        Emit(c);
    }
    // The final paragraph break is removed, so "{\rtf1 a\par}" gives "a".
    if (FText.endsWith(QLatin1String("\r\n")))
      FText.chop(2);
    return FText;
  }

private:
  struct TGroup {
    bool Skip = false;
    int UnicodeSkip = 1;  // \ucN: fall-back characters after each \uN
  };

  void PopGroup()
  {
    // An unbalanced '}' is ignored.
    if (!FGroups.empty())
      FGroups.pop_back();
  }

  bool Skipping() const { return !FGroups.empty() && FGroups.back().Skip; }

  void Emit(QChar AChar)
  {
    if (FPendingSkip > 0) {
      --FPendingSkip;
      return;
    }
    if (!Skipping())
      FText += AChar;
  }

  void EmitText(const QString& AText)
  {
    FPendingSkip = 0;
    if (!Skipping())
      FText += AText;
  }

  void ReadControl()
  {
    // A backslash at the very end of the text is dropped.
    if (FPos >= FRtf.size())
      return;
    const QChar c = FRtf.at(FPos);
    // An ASCII letter starts a control word; any other character is a one-character control
    // symbol.
    if (c.isLetter() && c.unicode() < 128)
      return ReadWord();
    ++FPos;
    if (c == QLatin1Char('\'')) {
      bool ok = false;
      // The next two characters are read as hex and always consumed; if they are not hex, nothing
      // is emitted.
      const uchar byte = uchar(FRtf.mid(FPos, 2).toUInt(&ok, 16));
      FPos += 2;
      if (ok)
        Emit(Cp1252(byte));
    } else if (c == QLatin1Char('*')) {
      if (!FGroups.empty())
        FGroups.back().Skip = true;
    } else if (c == QLatin1Char('~')) {
      Emit(QChar(0x00A0));
    } else if (c == QLatin1Char('_')) {
      Emit(QLatin1Char('-'));
    } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      EmitText(QStringLiteral("\r\n"));
    } else if (c != QLatin1Char('-')) {
      Emit(c);  // \\ \{ \} and other symbols stand for themselves
    }
  }

  void ReadWord()
  {
    const int start = FPos;
    while (FPos < FRtf.size() && FRtf.at(FPos).isLetter() && FRtf.at(FPos).unicode() < 128)
      ++FPos;
    const QString word = FRtf.mid(start, FPos - start);
    const int numberStart = FPos;
    // An optional minus and then digits form the parameter, as in "\fs24" (word "fs", number 24);
    // one following space is the delimiter and is consumed.
    if (FPos < FRtf.size() && FRtf.at(FPos) == QLatin1Char('-'))
      ++FPos;
    while (FPos < FRtf.size() && FRtf.at(FPos).isDigit() && FRtf.at(FPos).unicode() < 128)
      ++FPos;
    bool hasNumber = false;
    const int number = FRtf.mid(numberStart, FPos - numberStart).toInt(&hasNumber);
    if (FPos < FRtf.size() && FRtf.at(FPos) == QLatin1Char(' '))
      ++FPos;
    ApplyWord(word, hasNumber ? number : 0, hasNumber);
  }

  void ApplyWord(const QString& AWord, int ANumber, bool AHasNumber)
  {
    if (IsSkippedDestination(AWord)) {
      if (!FGroups.empty())
        FGroups.back().Skip = true;
    } else if (AWord == QLatin1String("par") || AWord == QLatin1String("line")) {
      EmitText(QStringLiteral("\r\n"));
    } else if (AWord == QLatin1String("tab")) {
      EmitText(QStringLiteral("\t"));
    } else if (AWord == QLatin1String("uc") && !FGroups.empty()) {
      FGroups.back().UnicodeSkip = ANumber;
    } else if (AWord == QLatin1String("u") && AHasNumber) {
      // Parameters are signed 16-bit, so a negative value wraps: -1 + 65536 = 65535.
      EmitText(QString(QChar(ushort(ANumber < 0 ? ANumber + 65536 : ANumber))));
      FPendingSkip = FGroups.empty() ? 1 : FGroups.back().UnicodeSkip;
    } else {
      // Words that are not in the symbol table, such as formatting words, produce nothing.
      EmitSymbolWord(AWord);
    }
  }

  void EmitSymbolWord(const QString& AWord)
  {
    static const QHash<QString, QChar> symbols = {
      {QStringLiteral("emdash"), QChar(0x2014)},    {QStringLiteral("endash"), QChar(0x2013)},
      {QStringLiteral("bullet"), QChar(0x2022)},    {QStringLiteral("lquote"), QChar(0x2018)},
      {QStringLiteral("rquote"), QChar(0x2019)},    {QStringLiteral("ldblquote"), QChar(0x201C)},
      {QStringLiteral("rdblquote"), QChar(0x201D)}, {QStringLiteral("emspace"), QChar(0x2003)},
      {QStringLiteral("enspace"), QChar(0x2002)}};
    const auto it = symbols.constFind(AWord);
    if (it != symbols.constEnd())
      EmitText(QString(*it));
  }

  // Holds a reference to the caller's string, so the reader must not outlive it.
  const QString& FRtf;
  int FPos = 0;
  std::vector<TGroup> FGroups;
  int FPendingSkip = 0;
  QString FText;
};

}  // namespace

QString RTFToText(const QString& ARtf)
{
  // Leading whitespace before "{\rtf" is allowed.
  if (!ARtf.trimmed().startsWith(QLatin1String("{\\rtf")))
    return ARtf;
  return TRtfTextReader(ARtf).Read();
}
