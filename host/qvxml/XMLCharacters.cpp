/*
 * Checks names and text against what XML 1.0 can carry; both the check and the repair scan UTF-16
 * code units through one helper.
 */
#include "host/qvxml/XMLCharacters.h"

namespace {

// Index of the first character at or after AFrom that XML cannot carry, or -1.
qsizetype IndexOfBadCharacter(const QString& AText, qsizetype AFrom)
{
  for (qsizetype i = AFrom; i < AText.size(); ++i) {
    const char16_t c = AText[i].unicode();
    // A well-formed surrogate pair is skipped as a unit; a surrogate outside such a pair falls to
    // the test below and counts as bad.
    if (QChar::isHighSurrogate(c) && i + 1 < AText.size() && QChar::isLowSurrogate(AText[i + 1].unicode())) {
      ++i;
      continue;
    }
    if ((c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF || QChar::isSurrogate(c))
      return i;
  }
  return -1;
}

}  // namespace

bool IsValidXMLName(const QString& AName)
{
  if (AName.isEmpty() || !(AName[0].isLetter() || AName[0] == QLatin1Char('_')))
    return false;
  for (QChar c : AName)
    if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.')))
      return false;
  return true;
}

bool IsXMLCharacterText(const QString& AText)
{
  return IndexOfBadCharacter(AText, 0) < 0;
}

QString ToXMLCharacterText(const QString& AText)
{
  QString text = AText;
  for (qsizetype i = IndexOfBadCharacter(text, 0); i >= 0; i = IndexOfBadCharacter(text, i + 1))
    text[i] = QChar::ReplacementCharacter;
  return text;
}
