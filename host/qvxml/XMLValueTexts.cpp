/*
 * Converts booleans, doubles and TDateTime values to and from fixed text forms. Writers build
 * texts from decoded fields with zero padding. Readers trim the input, match it against exact
 * patterns and encode the fields again, raising through RaiseBadText with the untrimmed text when
 * anything does not fit. Float texts go through the C locale, so the user's settings never change
 * them.
 */
#include "host/qvxml/XMLValueTexts.h"

#include "host/rtl/Exceptions.h"
#include "host/rtl/ReaderTexts.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

// AKey names the refusal's text: "XMLBoolean", "XMLFloat", "XMLDate", "XMLTime" or "XMLDateTime".
[[noreturn]] void RaiseBadText(const QString& AText, const char* AKey, const char* AEnglish)
{
  // %1 takes the text as the caller passed it, before any trimming.
  throw EConvertError(ReaderText(AKey, AEnglish).arg(AText));
}

QString TwoDigits(int AValue) { return QString::number(AValue).rightJustified(2, QLatin1Char('0')); }

QString TimeText(TDateTime AValue)
{
  int h, mi, s, ms;
  DecodeTime(AValue, h, mi, s, ms);
  QString text = TwoDigits(h) + ':' + TwoDigits(mi) + ':' + TwoDigits(s);
  // Milliseconds appear only when nonzero: 13:45:00 stays short, while 250 ms gives
  // "13:45:00.250".
  if (ms != 0)
    text += '.' + QString::number(ms).rightJustified(3, QLatin1Char('0'));
  return text;
}

// yyyy-MM-dd; false when the text has another shape or names no day.
bool ParseDate(const QString& AText, TDateTime& ADate)
{
  static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
  const auto match = pattern.match(AText);
  if (!match.hasMatch())
    return false;
  // The pattern checks only the shape; TryEncodeDate refuses days that do not exist, such as
  // 2023-02-30.
  return TryEncodeDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(), ADate);
}

// HH:mm[:ss[.zzz]]; the fraction has one to three digits.
bool ParseTime(const QString& AText, TDateTime& ATime)
{
  static const QRegularExpression pattern(QStringLiteral("^(\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?$"));
  const auto match = pattern.match(AText);
  if (!match.hasMatch())
    return false;
  // The fraction is padded on the right, so ".5" means 500 ms and ".25" means 250 ms; absent
  // seconds or fraction give empty captures, which read as 0.
  const int ms = match.captured(4).leftJustified(3, QLatin1Char('0')).toInt();
  return TryEncodeTime(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(), ms, ATime);
}

// Joins a day and a time the way TDateTime does for days before 1899-12-30 too.
TDateTime Combine(TDateTime ADate, TDateTime ATime)
{
  // For negative days the time is subtracted: day -1 with 06:00 (0.25) becomes -1.25.
  return ADate < 0 ? ADate - ATime : ADate + ATime;
}

}  // namespace

QString BoolToXMLStr(bool AValue) { return AValue ? QStringLiteral("1") : QStringLiteral("0"); }

QString FloatToXMLStr(double AValue)
{
  if (std::isnan(AValue))
    return QStringLiteral("NaN");
  if (std::isinf(AValue))
    return AValue < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  // Gives the shortest text that reads back to the same double: 12.5 gives "12.5" and 1e20 gives
  // "1e+20".
  return QString::number(AValue, 'g', QLocale::FloatingPointShortest);
}

QString DateToXMLStr(TDateTime AValue)
{
  int y, m, d;
  DecodeDate(AValue, y, m, d);
  // Years below 1000 are padded to four digits, e.g. "0033".
  return QString::number(y).rightJustified(4, QLatin1Char('0')) + '-' + TwoDigits(m) + '-' + TwoDigits(d);
}

QString TimeToXMLStr(TDateTime AValue) { return TimeText(AValue); }

QString DateTimeToXMLStr(TDateTime AValue)
{
  // Any value at or below MinDateTime is written as empty text, which XMLStrToDateTime reads back
  // as MinDateTime.
  if (AValue <= MinDateTime)
    return QString();
  return DateToXMLStr(AValue) + 'T' + TimeText(AValue);
}

bool XMLStrToBool(const QString& AText)
{
  const QString text = AText.trimmed();
  if (text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
    return true;
  if (text == QLatin1String("0") || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
    return false;
  RaiseBadText(AText, "XMLBoolean", "'%1' is not a valid XML Boolean value");
}

double XMLStrToFloat(const QString& AText)
{
  const QString text = AText.trimmed();
  // The special texts are matched exactly as FloatToXMLStr writes them.
  if (text == QLatin1String("NaN"))
    return std::nan("");
  if (text == QLatin1String("INF"))
    return HUGE_VAL;
  if (text == QLatin1String("-INF"))
    return -HUGE_VAL;
  bool ok = false;
  const double value = QLocale::c().toDouble(text, &ok);
  if (!ok)
    RaiseBadText(AText, "XMLFloat", "'%1' is not a valid XML float value");
  return value;
}

TDateTime XMLStrToDate(const QString& AText)
{
  TDateTime date = 0;
  if (!ParseDate(AText.trimmed(), date))
    RaiseBadText(AText, "XMLDate", "'%1' is not a valid XML date value");
  return date;
}

TDateTime XMLStrToTime(const QString& AText)
{
  TDateTime time = 0;
  if (!ParseTime(AText.trimmed(), time))
    RaiseBadText(AText, "XMLTime", "'%1' is not a valid XML time value");
  return time;
}

TDateTime XMLStrToDateTime(const QString& AText)
{
  const QString text = AText.trimmed();
  if (text.isEmpty())
    return MinDateTime;
  TDateTime date = 0;
  TDateTime time = 0;
  static const QRegularExpression separator(QStringLiteral("[T ]"));  // compiled once: dates are many
  const qsizetype split = text.indexOf(separator);
  // With no separator the text may be a date alone or a time alone; whichever part is not parsed
  // stays 0.
  if (split < 0) {
    if (ParseDate(text, date) || ParseTime(text, time))
      return date + time;
    RaiseBadText(AText, "XMLDateTime", "'%1' is not a valid XML date-time value");
  }
  // Splits at the first "T" or blank, so "2024-01-31 13:45" is read as a date and a time.
  if (!ParseDate(text.left(split), date) || !ParseTime(text.mid(split + 1), time))
    RaiseBadText(AText, "XMLDateTime", "'%1' is not a valid XML date-time value");
  return Combine(date, time);
}
