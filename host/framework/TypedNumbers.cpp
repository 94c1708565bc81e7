/*
 * Turns text a user typed into field values, read in the user's format settings: numbers go
 * through TryReadTypedNumber, dates through a pattern and the short date's letter order, and text
 * fields are flattened to one line. TypedFieldValue picks one of these paths by the catalogue
 * field's type and checks amounts with IsAmountInRange and the 15-digit limit. Each refusal it
 * raises is an EQVUserMessageException whose text begins with the field's caption.
 */
#include "host/framework/TypedNumbers.h"

#include "host/framework/CVBLang.h"
#include "host/framework/HostGlobalTexts.h"
#include "host/framework/MainInterface.h"

#include "host/data/CatalogueSchema.h"
#include "host/rtl/AmountRange.h"
#include "host/rtl/Exceptions.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

TFormatSettings UserFormatSettings() {
  if (IMainInterface* main = HostMainInterface()) return main->FormatSettings();
  // Without a main interface the language decides: exactly "en" gives English formats, and any
  // other language gives German ones.
  return TCVBLang::ActiveLanguage() == u"en" ? TFormatSettings::English() : TFormatSettings::German();
}

namespace {
// "Field: " ahead of a refusal; nothing for a field without caption.
QString FieldPrefix(const QString& AField) { return AField.isEmpty() ? QString() : AField + QStringLiteral(": "); }
}  // namespace

QString NotANumberText(const QString& AField, const QString& AText, const TFormatSettings& AFormat) {
  return FieldPrefix(AField) +
         GetGlobalText(QStringLiteral("IDS_NOTANUMBER")).arg(AText.trimmed(), FormatFloat(QStringLiteral("#,##0.00"), 1234.5, AFormat));
}

namespace {
[[noreturn]] void Refuse(const QString& AField, const QString& AText, const TFormatSettings& AFormat) {
  throw EQVUserMessageException(NotANumberText(AField, AText, AFormat));
}
}  // namespace

bool ReadTypedNumber(const QVariant& AValue, const QString& AField, double& ANumber) {
  if (!AValue.isValid() || AValue.isNull()) return false;
  if (AValue.typeId() != QMetaType::QString) {
    bool ok = false;
    ANumber = AValue.toDouble(&ok);
    // A non-text variant is converted directly; one that does not convert, or gives infinity or
    // NaN, is refused with its text in the message.
    if (!ok || !std::isfinite(ANumber)) Refuse(AField, AValue.toString(), UserFormatSettings());
    return true;
  }
  const QString text = AValue.toString();
  if (text.trimmed().isEmpty()) return false;
  const TFormatSettings format = UserFormatSettings();
  if (!TryReadTypedNumber(text, ANumber, format)) Refuse(AField, text, format);
  return true;
}

bool TypedNumberKeepsDigits(const QString& AText) {
  // The digits without the zeros ahead of the first and after the last other digit.
  QString digits;
  for (const QChar c : AText)
    if (c.isDigit() && c.unicode() < 128 && !(digits.isEmpty() && c == u'0')) digits += c;
  while (digits.endsWith(u'0')) digits.chop(1);
  // Zeros between other digits still count: "1000000000000001" keeps 16 digits and fails.
  return digits.size() <= 15;
}

bool TypedNumberFits(const QString& AText, double AValue) { return IsAmountInRange(AValue) && TypedNumberKeepsDigits(AText); }

bool TryReadTypedDate(const QString& AText, TDateTime& AValue, const TFormatSettings& AFormat, bool AWithTime) {
  static const QRegularExpression shape(QStringLiteral("^\\s*(\\d{1,4})[./-](\\d{1,2})[./-](\\d{1,4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?\\s*$"));
  const QRegularExpressionMatch match = shape.match(AText);
  if (!match.hasMatch()) return false;
  const QStringList parts{match.captured(1), match.captured(2), match.captured(3)};
  int day = 0, month = 0, year = 0;
  QString yearText;
  // A first group of four digits always means year, month, day, whatever the format says.
  if (parts[0].size() == 4) {  // ISO: year, month, day
    yearText = parts[0];
    month = parts[1].toInt();
    day = parts[2].toInt();
  } else {
    // The order of the short date's letters: d, m and y.
    const QString order = AFormat.ShortDateFormat.toLower();
    QList<QPair<int, QChar>> letters;
    for (const QChar letter : {u'd', u'm', u'y'}) {
      const int at = order.indexOf(letter);
      if (at < 0) return false;
      letters.append({at, letter});
    }
    // Sorting by position gives the order of the groups: "dd.mm.yyyy" has d at 0, m at 3 and y at
    // 6, so the groups read as day, month, year, while "m/d/yyyy" reads the month first.
    std::sort(letters.begin(), letters.end());
    for (int i = 0; i < 3; ++i) {
      const QChar letter = letters[i].second;
      if (letter == u'd') day = parts[i].toInt();
      else if (letter == u'm') month = parts[i].toInt();
      else yearText = parts[i];
    }
  }
  if (yearText.size() != 2 && yearText.size() != 4) return false;
  year = yearText.toInt();
  // Two-digit years pivot at 50: "24" is 2024, "49" is 2049 and "50" is 1950; three-digit years
  // were refused just above.
  if (yearText.size() == 2) year += year < 50 ? 2000 : 1900;
  TDateTime date = 0;
  if (!TryEncodeDate(year, month, day, date)) return false;
  // The days up to the first of January 100 are where a date field holds nothing: such a year ("0024"),
  // taken, would empty the field without a word.
  if (date <= MinDateTime) return false;
  if (!match.captured(4).isEmpty()) {
    if (!AWithTime) return false;
    // A missing seconds group captures empty text, which converts to 0.
    const int hour = match.captured(4).toInt(), minute = match.captured(5).toInt(), second = match.captured(6).toInt();
    if (hour > 23 || minute > 59 || second > 59) return false;
    // The time is added as a fraction of a day: 12:00:00 is 43200 / 86400 = 0.5.
    date += (hour * 3600 + minute * 60 + second) / 86400.0;
  }
  AValue = date;
  return true;
}

QString TypedDateText(TDateTime AValue, const TFormatSettings& AFormat, bool AWithTime) {
  return FormatDateTime(AWithTime ? AFormat.ShortDateFormat + u' ' + AFormat.LongTimeFormat : AFormat.ShortDateFormat, AValue, AFormat);
}

QString NotADateText(const QString& AField, const QString& AText, const TFormatSettings& AFormat) {
  return FieldPrefix(AField) +
         GetGlobalText(QStringLiteral("IDS_NOTADATE")).arg(AText.trimmed(), FormatDateTime(AFormat.ShortDateFormat, EncodeDate(2024, 12, 31), AFormat));
}

QString OneLineText(const QString& AText) {
  static const QRegularExpression breaks(QStringLiteral("[ ]*[\\t\\n\\r\\v\\f\\x{85}\\x{2028}\\x{2029}]+[ ]*"));
  // Text without any break is returned untouched, so its leading and trailing blanks stay; only
  // text that had a break is trimmed.
  if (!AText.contains(breaks)) return AText;
  // The blanks around each run are swallowed with it: "a \n\t b" becomes "a b".
  return QString(AText).replace(breaks, QStringLiteral(" ")).trimmed();
}

QVariant TypedFieldValue(const TCatalogueField& AField, const QVariant& AValue, const QString& ACaption) {
  // A text typed or pasted into a form's one-line editor (a grid cell, a field of a record window).
  if (AField.Type == TDbType::Text && AValue.typeId() == QMetaType::QString) return OneLineText(AValue.toString());
  if (AField.Type == TDbType::DateTime && AField.DateKind != TDateKind::Time && AValue.typeId() == QMetaType::QString) {
    const QString text = AValue.toString();
    if (text.trimmed().isEmpty()) return QVariant();
    const TFormatSettings format = UserFormatSettings();
    TDateTime date = 0;
    // A date-only field refuses a typed time, while a date-time field accepts one.
    if (!TryReadTypedDate(text, date, format, AField.DateKind != TDateKind::Date))
      throw EQVUserMessageException(NotADateText(ACaption.isEmpty() ? AField.Name : ACaption, text, format));
    return date;
  }
  // Lookup integer fields are not whole numbers here, so their values pass through as given at the
  // check below.
  const bool whole = (AField.Type == TDbType::Integer || AField.Type == TDbType::Id) && !AField.IsLookup();
  const QString caption = ACaption.isEmpty() ? AField.Name : ACaption;
  // An amount emptied where the column takes no empty value is refused, naming the field: it never keeps
  // its old value silently.
  if (AField.Type == TDbType::Float && AField.NotNull &&
      (!AValue.isValid() || AValue.isNull() || (AValue.typeId() == QMetaType::QString && AValue.toString().trimmed().isEmpty())))
    throw EQVUserMessageException(FieldPrefix(caption) + GetGlobalText(QStringLiteral("IDS_AMOUNTREQUIRED"))
                                                           .arg(FormatFloat(QStringLiteral("#,##0.00"), 0.0, UserFormatSettings())));
  // A non-text amount is range-checked here; infinity and NaN are quoted as their variant text
  // rather than formatted.
  if (AField.Type == TDbType::Float && AValue.typeId() != QMetaType::QString && AValue.isValid() && !AValue.isNull()) {
    bool ok = false;
    const double number = AValue.toDouble(&ok);
    if (ok && !IsAmountInRange(number))
      throw EQVUserMessageException(
          FieldPrefix(caption) + GetGlobalText(QStringLiteral("IDS_AMOUNTRANGE"))
                                     .arg(std::isfinite(number) ? FormatFloat(QStringLiteral("#,##0.00"), number, UserFormatSettings()) : AValue.toString()));
  }
  if (AValue.typeId() != QMetaType::QString || !(AField.Type == TDbType::Float || whole)) return AValue;
  // Ids and whole numbers without grouping keep all their 64 bits (a double holds 53).
  qint64 exact = 0;
  // An integer text that TryStrToInt64 accepts is kept exactly, unless it holds a '$' or an 'x',
  // which sends it down the typed-number path below.
  if (whole && TryStrToInt64(AValue.toString(), exact) && !AValue.toString().contains(u'$') && !AValue.toString().contains(u'x', Qt::CaseInsensitive))
    return exact;
  double number = 0;
  // Blank text yields Null here.
  if (!ReadTypedNumber(AValue, caption, number)) return QVariant();
  if (!whole) {
    const QString text = AValue.toString().trimmed();
    if (!IsAmountInRange(number))
      throw EQVUserMessageException(FieldPrefix(caption) + GetGlobalText(QStringLiteral("IDS_AMOUNTRANGE")).arg(text));
    if (!TypedNumberKeepsDigits(text))
      throw EQVUserMessageException(FieldPrefix(caption) + GetGlobalText(QStringLiteral("IDS_TOOMANYDIGITS")).arg(text));
    return number;
  }
  // A whole-number field refuses fractions such as "2,5" in German, and any magnitude beyond
  // 9.2e18, which keeps the cast inside qint64's range; "1.000" reads as 1000 and passes.
  if (std::trunc(number) != number || std::fabs(number) > 9.2e18)
    throw EQVUserMessageException(FieldPrefix(caption) + GetGlobalText(QStringLiteral("IDS_NOTAWHOLENUMBER")).arg(AValue.toString().trimmed()));
  return qint64(number);
}
