/*
 * Parses a date-time text. TryStrToDateTime splits it at its first blank, ParseDatePart reads the
 * date in the order found in ShortDateFormat, and ParseTimePart reads the optional time. The date
 * and time values are then joined into one value.
 */
#include "host/qvxml/DateTimeText.h"

#include <QRegularExpression>

namespace {

// Positions of day, month and year in the short date format ("dd.mm.yyyy" → 0, 1, 2).
void DateOrder(const QString& AFormat, int& ADay, int& AMonth, int& AYear)
{
  const QString f = AFormat.toLower();
  const qsizetype d = f.indexOf(QLatin1Char('d'));
  const qsizetype m = f.indexOf(QLatin1Char('m'));
  const qsizetype y = f.indexOf(QLatin1Char('y'));
  if (d < 0 || m < 0 || y < 0) {
    ADay = 2, AMonth = 1, AYear = 0;  // no usable format: ISO order
    return;
  }
  // Each rank counts how many of the other two letters come earlier: "mm/dd/yyyy" gives m=0, d=3,
  // y=6, so month 0, day 1, year 2.
  ADay = int((d > m) + (d > y));
  AMonth = int((m > d) + (m > y));
  AYear = int((y > d) + (y > m));
}

bool ParseDatePart(const QString& AText, const TFormatSettings& AFormat, TDateTime& ADate)
{
  QString separators = QStringLiteral("./-");
  // The DateSeparator joins the accepted separators only when it is not already one of them.
  if (!AFormat.DateSeparator.isNull() && !separators.contains(AFormat.DateSeparator))
    separators += AFormat.DateSeparator;
  const QStringList parts =
    AText.split(QRegularExpression(QLatin1Char('[') + QRegularExpression::escape(separators) + QLatin1Char(']')));
  if (parts.size() != 3)
    return false;
  int day, month, year;
  DateOrder(AFormat.ShortDateFormat, day, month, year);
  if (parts[0].size() == 4)
    day = 2, month = 1, year = 0;
  bool okD, okM, okY;
  const int d = parts[day].toInt(&okD);
  const int m = parts[month].toInt(&okM);
  int y = parts[year].toInt(&okY);
  if (!okD || !okM || !okY)
    return false;
  // Years of one or two digits get a century: "49" becomes 2049, "50" becomes 1950.
  if (parts[year].size() <= 2)
    y += y < 50 ? 2000 : 1900;
  return TryEncodeDate(y, m, d, ADate);
}

bool ParseTimePart(const QString& AText, TDateTime& ATime)
{
  static const QRegularExpression pattern(
    QStringLiteral("^(\\d{1,2})[:.](\\d{1,2})(?:[:.](\\d{1,2})(?:[.,](\\d{1,3}))?)?\\s*(am|pm)?$"),
    QRegularExpression::CaseInsensitiveOption);
  const auto match = pattern.match(AText.trimmed());
  if (!match.hasMatch())
    return false;
  int hour = match.captured(1).toInt();
  const QString half = match.captured(5).toLower();
  // With AM/PM the hour must be 1 to 12; then 3 pm becomes 15, 12 pm stays 12 and 12 am becomes 0.
  if (!half.isEmpty() && (hour < 1 || hour > 12))
    return false;
  if (half == QLatin1String("pm") && hour < 12)
    hour += 12;
  else if (half == QLatin1String("am") && hour == 12)
    hour = 0;
  // The fraction is padded on the right to milliseconds: ".5" gives 500, ".05" gives 50, and a
  // missing fraction gives 0.
  const int ms = match.captured(4).leftJustified(3, QLatin1Char('0')).toInt();
  return TryEncodeTime(hour, match.captured(2).toInt(), match.captured(3).toInt(), ms, ATime);
}

}  // namespace

bool TryStrToDateTime(const QString& AText, TDateTime& AValue, const TFormatSettings& AFormat)
{
  const QString text = AText.trimmed();
  // Only the first blank splits; further blanks before the time are trimmed by ParseTimePart.
  const qsizetype blank = text.indexOf(QLatin1Char(' '));
  TDateTime date = 0;
  TDateTime time = 0;
  if (!ParseDatePart(blank < 0 ? text : text.left(blank), AFormat, date))
    return false;
  if (blank >= 0 && !ParseTimePart(text.mid(blank + 1), time))
    return false;
  // For a negative date the time is subtracted, so the fraction keeps its size: date -1 with time
  // 0.25 gives -1.25.
  AValue = date < 0 ? date - time : date + time;
  return true;
}
