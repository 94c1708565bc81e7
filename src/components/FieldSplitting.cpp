/*
 * Splits one field's import value into a fixed number of parts. LoadFromINI builds one
 * TSplittedFieldData per readable config line. Pieces cuts a value, and GetValue picks one part
 * from it. The name lookups tell real split fields apart from their generated part names.
 */
#include "src/components/FieldSplitting.h"

#include "host/qvxml/MemIniFile.h"

QString TSplittedFieldData::GetFieldName(int AIndex) const
{
  // Part names count from 1, so index 0 of field Name gives Name_PART1.
  return FFieldName + QStringLiteral("_PART") + QString::number(AIndex + 1);
}

// Cut at the split character, CR and LF outside quotes; quotes that enclose a piece go, empty pieces too.
QStringList TSplittedFieldData::Pieces(const QString& AText) const
{
  QStringList pieces;
  QString current;
  QChar quote;
  auto flush = [&] {
    // A piece wrapped in the same quote character on both ends loses both quotes: "x;y" becomes
    // x;y.
    if (current.size() >= 2 && (current.front() == QLatin1Char('"') || current.front() == QLatin1Char('\'')) &&
        current.back() == current.front())
      current = current.mid(1, current.size() - 2);
    // Dropping empty pieces means a;;b yields a and b, so part indexes count only non-empty
    // pieces.
    if (!current.isEmpty())
      pieces << current;
    current.clear();
  };
  for (const QChar c : AText) {
    // While a quote is open, every character is kept, including the split character, CR and LF,
    // until the same quote character comes again.
    if (!quote.isNull()) {
      if (c == quote)
        quote = QChar();
      current += c;
    } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      quote = c;
      current += c;
    } else if (c == FSplitChar || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      flush();
    } else {
      current += c;
    }
  }
  flush();
  return pieces;
}

QString TSplittedFieldData::GetValue(int AIndex, const QString& AImportValue) const
{
  const QStringList pieces = Pieces(AImportValue);
  if (AIndex < 0 || AIndex >= pieces.size())
    return QString();
  // With count 2 and ';', the value a;b;c gives "a" for part 0 and "b;c" for part 1. An index past
  // the pieces gives an empty string.
  if (AIndex < FCount - 1)
    return pieces.at(AIndex);
  return pieces.mid(AIndex).join(FSplitChar);
}

void TFieldSplitting::LoadFromINI(const TMemIniFile& AIniFile, const QString& ADetailConfigPartName)
{
  FItems.clear();
  for (const QString& line : AIniFile.ReadSectionValues(ADetailConfigPartName + QStringLiteral("FieldSplitting"))) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const QStringList numbers = eq < 0 ? QStringList() : line.mid(eq + 1).split(QLatin1Char(','));
    bool countOk = false, charOk = false;
    const int count = numbers.value(0).trimmed().toInt(&countOk);
    const uint code = numbers.value(1).trimmed().toUInt(&charOk);
    // Name=3,59 means three parts cut at character code 59 (';'). A line is skipped if it lacks
    // '=', has other than two numbers, has a count below 1, or has a code of 0 or beyond one
    // UTF-16 unit.
    if (numbers.size() != 2 || !countOk || !charOk || count < 1 || code == 0 || code > 0xFFFF)
      continue;  // a line that cannot be read is skipped
    FItems.append(TSplittedFieldData(line.left(eq), QChar(char16_t(code)), count));
  }
}

int TFieldSplitting::IndexOfSplittedField(const QString& AFieldName) const
{
  for (int i = 0; i < FItems.size(); ++i)
    if (FItems.at(i).FieldName() == AFieldName)
      return i;
  return -1;
}

const TSplittedFieldData* TFieldSplitting::GetSplitData(int AIndex) const
{
  return AIndex >= 0 && AIndex < FItems.size() ? &FItems.at(AIndex) : nullptr;
}

const TSplittedFieldData* TFieldSplitting::GetSplitData(const QString& AFieldName) const
{
  return GetSplitData(IndexOfSplittedField(AFieldName));
}

bool TFieldSplitting::IsVirtualSplitField(const QString& AFieldName) const
{
  for (const TSplittedFieldData& data : FItems)
    for (int i = 0; i < data.Count(); ++i)
      if (data.GetFieldName(i) == AFieldName)
        return true;
  return false;
}
