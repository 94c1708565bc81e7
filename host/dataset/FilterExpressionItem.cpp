/*
 * Parses a filter expression once, in the constructor, into a negation flag plus one of three
 * forms: an empty condition, one anchored regular expression, or a list of alternatives. Accepts
 * then tests a text against that parsed form. The body is split at unescaped "|" before any
 * unescaping, so an escaped bar stays inside its piece. Each piece is a comparison when it starts
 * with an operator; otherwise it is a case-insensitive wildcard pattern that must cover the whole
 * text. SetField only records the binding, and parsing does not depend on it.
 */
#include "host/dataset/FilterExpressionItem.h"

#include "host/dataset/Field.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"

namespace {

// Splits at every "|" that no "\" escapes; escapes stay in the pieces.
QStringList SplitAlternatives(const QString& AText)
{
  QStringList pieces;
  QString current;
  for (int i = 0; i < AText.size(); ++i) {
    const QChar c = AText.at(i);
    // A backslash carries the next character along untouched, so "a\|b" stays one piece. A
    // trailing backslash is kept as it is.
    if (c == QLatin1Char('\\') && i + 1 < AText.size()) {
      current += c;
      current += AText.at(++i);
    } else if (c == QLatin1Char('|')) {
      pieces << current;
      current.clear();
    } else {
      current += c;
    }
  }
  // The last piece is always added. So "a|" gives "a" and "", and the empty piece becomes a
  // pattern that matches only an empty text.
  pieces << current;
  return pieces;
}

QString Unescape(const QString& AText)
{
  QString result;
  // A backslash is dropped and the character after it is kept literally: "\*5" becomes "*5". A
  // lone trailing backslash is kept.
  for (int i = 0; i < AText.size(); ++i)
    if (AText.at(i) != QLatin1Char('\\') || i + 1 == AText.size())
      result += AText.at(i);
    else
      result += AText.at(++i);
  return result;
}

// "*" any run, "?" one character; escaped ones are literal.
QRegularExpression WildcardPattern(const QString& AText)
{
  QString pattern;
  for (int i = 0; i < AText.size(); ++i) {
    const QChar c = AText.at(i);
    // An escaped character is quoted for the regex, so "\*" matches only a star.
    if (c == QLatin1Char('\\') && i + 1 < AText.size())
      pattern += QRegularExpression::escape(AText.at(++i));
    else if (c == QLatin1Char('*'))
      pattern += QLatin1String(".*");
    else if (c == QLatin1Char('?'))
      pattern += QLatin1Char('.');
    else
      pattern += QRegularExpression::escape(c);
  }
  // The pattern is anchored, so "ab*" matches "abc" but not "xabc". DotMatchesEverything lets "*"
  // span line breaks.
  return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

// Numbers compare as numbers, anything else as text without regard to case.
int CompareValues(const QString& AText, const QString& AOperand)
{
  double left = 0, right = 0;
  const TFormatSettings invariant = TFormatSettings::Invariant();
  // Both sides must parse in invariant format to compare as numbers: "10" against "9" gives 1,
  // where text order would give -1. If either side is not a number, the comparison falls back to
  // text.
  if (TryStrToFloat(AText, left, invariant) && TryStrToFloat(AOperand, right, invariant))
    return left < right ? -1 : (left > right ? 1 : 0);
  return AText.compare(AOperand, Qt::CaseInsensitive);
}

}  // namespace

TFilterExpressionItem::TFilterExpressionItem(const QString& AFieldName, const QString& AExpression)
  : FFieldName(AFieldName), FExpression(AExpression)
{
  Parse();
}

void TFilterExpressionItem::SetField(TField* AField)
{
  FField = AField;
  FIndex = AField ? AField->Index() : -1;
}

void TFilterExpressionItem::Parse()
{
  QString body = FExpression;
  // Only one leading "!" is taken. "!!x" negates and then reads "!x" as a wildcard body.
  FNegate = body.startsWith(QLatin1Char('!'));
  if (FNegate)
    body.remove(0, 1);
  // A bare "!" also reaches here. An empty expression then accepts every text, and "!" refuses
  // every text.
  if (body.isEmpty()) {
    FAny = true;
    return;
  }
  // The length test keeps a lone "/" from being read as an empty regex; it becomes a wildcard
  // piece instead.
  if (body.size() >= 2 && body.startsWith(QLatin1Char('/')) && body.endsWith(QLatin1Char('/'))) {
    FIsRegex = true;
    // The regex is anchored and ignores case, so "/ab/" must match the whole text.
    FRegex = QRegularExpression(QRegularExpression::anchoredPattern(body.mid(1, body.size() - 2)),
                                QRegularExpression::CaseInsensitiveOption);
    if (!FRegex.isValid())
      throw Exception(QStringLiteral("Filter expression for field '%1' is invalid: %2 at offset %3")
                          .arg(FFieldName, FRegex.errorString())
                          .arg(FRegex.patternErrorOffset()));
    return;
  }
  for (const QString& piece : SplitAlternatives(body))
    FAlternatives.append(ParseAlternative(piece));
}

TFilterExpressionItem::TAlternative TFilterExpressionItem::ParseAlternative(const QString& AText) const
{
  // Longest operators first, so that "<=" is not read as "<".
  static const struct { const char* Text; TOperator Operator; } operators[] = {
    {"<=", opLessEqual}, {">=", opGreaterEqual}, {"<>", opNotEqual},
    {"<", opLess}, {">", opGreater}, {"=", opEqual},
  };
  TAlternative alternative;
  for (const auto& op : operators) {
    // A piece is a comparison only if it literally starts with an operator. "\<5" does not, so it
    // becomes a pattern matching the text "<5".
    if (AText.startsWith(QLatin1String(op.Text))) {
      alternative.Operator = op.Operator;
      // The operand is the rest of the piece, unescaped: "<=10" gives opLessEqual with "10".
      alternative.Operand = Unescape(AText.mid(int(qstrlen(op.Text))));
      return alternative;
    }
  }
  alternative.Pattern = WildcardPattern(AText);
  return alternative;
}

bool TFilterExpressionItem::Matches(const TAlternative& AAlternative, const QString& AText) const
{
  if (AAlternative.Operator == opPattern)
    return AAlternative.Pattern.match(AText).hasMatch();
  // Only comparisons get here; order is the sign that CompareValues returns.
  const int order = CompareValues(AText, AAlternative.Operand);
  switch (AAlternative.Operator) {
  case opEqual: return order == 0;
  case opNotEqual: return order != 0;
  case opLess: return order < 0;
  case opLessEqual: return order <= 0;
  case opGreater: return order > 0;
  case opGreaterEqual: return order >= 0;
  case opPattern: break;
  }
  return false;
}

bool TFilterExpressionItem::Accepts(const QString& AText) const
{
  // FAny is set only when there is nothing else to test. For any other expression, the regex or an
  // alternative decides the result.
  bool result = FAny;
  if (FIsRegex)
    result = FRegex.match(AText).hasMatch();
  // Alternatives are ORed, and the first match stops the loop. For a regex expression this list is
  // empty.
  for (const TAlternative& alternative : FAlternatives)
    if (Matches(alternative, AText)) {
      result = true;
      break;
    }
  // Comparing with FNegate flips the result when the expression is negated: "!a*" accepts "b" and
  // refuses "abc".
  return result != FNegate;
}
