/*
 * Applies named text manipulations to field values. LoadFormINI maps each lower-cased attribute
 * name to an ordered list of manipulation names and reads the RTF font defaults. ManipulateValue
 * looks up the attribute and passes the value through Apply once per name, each step seeing the
 * result of the one before. Names Apply does not know change nothing.
 */
#include "src/components/FieldValueManipulator.h"

#include "host/dataset/RtfConversions.h"
#include "host/qvxml/MemIniFile.h"
#include "host/rtl/Format.h"

#include <QRegularExpression>

#include <climits>

namespace {

QString Trimmed(const QString& AText)
{
  // Blanks and control characters, as the run-time's Trim takes them.
  qsizetype start = 0, end = AText.size();
  while (start < end && AText.at(start).unicode() <= 32)
    ++start;
  while (end > start && AText.at(end - 1).unicode() <= 32)
    --end;
  return AText.mid(start, end - start);
}

QString CapitalFirst(const QString& AText)
{
  // Values of up to two characters are upper-cased whole. Longer ones are lowered, and each letter
  // at the start or after a space, '-', '_' or '&' is raised: jean-luc o'neil becomes Jean-Luc
  // O'neil.
  if (AText.size() <= 2)
    return AText.toUpper();
  QString result = AText.toLower();
  for (qsizetype i = 0; i < result.size(); ++i) {
    const QChar before = i == 0 ? QLatin1Char(' ') : result.at(i - 1);
    if (i == 0 || before == QLatin1Char(' ') || before == QLatin1Char('-') || before == QLatin1Char('_') ||
        before == QLatin1Char('&'))
      result[i] = result.at(i).toUpper();
  }
  return result;
}

QString FixWrongUtf8Umlauts(QString AText)
{
  static const char* const pairs[][2] = {{"Ã¤", "ä"}, {"Ã¶", "ö"}, {"Ã¼", "ü"}, {"Ã„", "Ä"}, {"Ã–", "Ö"}, {"Ãœ", "Ü"}};
  // Each pair replaces its first string by its second, without regard to case, in table order.
  for (const auto& pair : pairs)
    AText.replace(QString::fromUtf8(pair[0]), QString::fromUtf8(pair[1]), Qt::CaseInsensitive);
  return AText;
}

QString UpperFirst(const QString& AText)
{
  return AText.size() <= 2 ? AText.toUpper() : AText.left(1).toUpper() + AText.mid(1);
}

}  // namespace

QString TFieldValueManipulator::CapitalizeWords(const QString& AText, QChar ASeparator)
{
  if (AText.size() < 2)
    return AText;
  QStringList pieces = AText.split(ASeparator);
  // A piece containing '-', '&' or '_' (checked in that order) is capitalised by recursing with
  // that separator. Any other piece is raised only when it is first or last, and UpperFirst
  // upper-cases short pieces whole, so "ab cd" gives "AB CD".
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    QString piece = pieces.at(i).toLower();
    if (piece.contains(QLatin1Char('-')))
      piece = CapitalizeWords(piece, QLatin1Char('-'));
    else if (piece.contains(QLatin1Char('&')))
      piece = CapitalizeWords(piece, QLatin1Char('&'));
    else if (piece.contains(QLatin1Char('_')))
      piece = CapitalizeWords(piece, QLatin1Char('_'));
    else if (i == 0 || i == pieces.size() - 1)
      piece = UpperFirst(piece);  // pieces between stay lower case: "von", "der"
    pieces[i] = piece;
  }
  return pieces.join(ASeparator);
}

void TFieldValueManipulator::LoadFormINI(const TMemIniFile& AIniFile, const QString& ADetailConfigPartName)
{
  // Names may be separated by ';' or whitespace, and empty names are skipped.
  static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
  FFieldManipulators.clear();
  for (const QString& line : AIniFile.ReadSectionValues(ADetailConfigPartName + QStringLiteral("Manipulation"))) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // A line whose key is empty or missing is ignored. A later line for the same attribute, in any
    // case, replaces the earlier list.
    if (eq > 0)
      FFieldManipulators[line.left(eq).toLower()] = line.mid(eq + 1).split(separators, Qt::SkipEmptyParts);
  }
  // The global [RTF] values, or 10 and Arial when absent, are the defaults for the prefixed
  // section, so a table keeps them unless it overrides them.
  const int size = AIniFile.ReadInteger(QStringLiteral("RTF"), QStringLiteral("DefaultFontSize"), 10);
  const QString name = AIniFile.ReadString(QStringLiteral("RTF"), QStringLiteral("DefaultFontName"), QStringLiteral("Arial"));
  const QString section = ADetailConfigPartName + QStringLiteral("RTF");
  FDefaultFontSize = AIniFile.ReadInteger(section, QStringLiteral("DefaultFontSize"), size);
  FDefaultFontName = AIniFile.ReadString(section, QStringLiteral("DefaultFontName"), name);
}

void TFieldValueManipulator::ManipulateValue(QString& AData, const QString& AFieldName) const
{
  const auto it = FFieldManipulators.constFind(AFieldName.toLower());
  if (it == FFieldManipulators.constEnd())
    return;
  // Manipulation names are compared case-sensitively with lower-case literals and are not lowered
  // on loading, so they only take effect when written in lower case.
  for (const QString& name : *it)
    Apply(name, AData);
}

void TFieldValueManipulator::Apply(const QString& AName, QString& AData) const
{
  // These apply to empty values too; every other manipulation leaves an empty value alone.
  if (AName == QLatin1String("text_to_rtf"))
    AData = TextToRTF(AData, FDefaultFontName, FDefaultFontSize);
  else if (AName == QLatin1String("html_to_rtf"))
    AData = HTMLToRTF(AData, FDefaultFontName, FDefaultFontSize);
  else if (AName == QLatin1String("hascontenttrue"))
    AData = AData.isEmpty() ? QStringLiteral("0") : QStringLiteral("1");
  else if (AName == QLatin1String("hascontentfalse"))
    AData = AData.isEmpty() ? QStringLiteral("1") : QStringLiteral("0");
  // This return comes after the first group, so hascontenttrue still turns an empty value into 0.
  if (AData.isEmpty())
    return;
  // For tryasint, a value that TryStrToInt accepts is rewritten through QString::number; otherwise
  // it stays as it was. remove_crlf drops only CR LF pairs, so a\r\nb\rc becomes ab\rc.
  int number = 0;
  if (AName == QLatin1String("remove_cr"))
    AData.remove(QLatin1Char('\r'));
  else if (AName == QLatin1String("remove_lf"))
    AData.remove(QLatin1Char('\n'));
  else if (AName == QLatin1String("remove_crlf"))
    AData.remove(QStringLiteral("\r\n"));
  else if (AName == QLatin1String("remove_spaces"))
    AData.remove(QLatin1Char(' '));
  else if (AName == QLatin1String("trim"))
    AData = Trimmed(AData);
  else if (AName == QLatin1String("tryasint") && TryStrToInt(AData, number) && number != INT_MIN)
    AData = QString::number(number);
  else if (AName == QLatin1String("captialfirst"))
    AData = CapitalFirst(AData);
  else if (AName == QLatin1String("uppercase"))
    AData = AData.toUpper();
  else if (AName == QLatin1String("lowercase"))
    AData = AData.toLower();
  else if (AName == QLatin1String("fix_wrong_utf8_umlauts"))
    AData = FixWrongUtf8Umlauts(AData);
  else if (AName == QLatin1String("captialfirst_ex"))
    AData = CapitalizeWords(AData);
  else if (AName == QLatin1String("rtf_to_text"))
    AData = RTFToText(AData);
}
