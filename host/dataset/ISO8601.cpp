/*
 * Parses ISO 8601 dates and date-times into a TDateTime. It accepts calendar, ordinal and week
 * dates in basic or extended form, an optional time after "T" or a blank, and an optional zone.
 * TIsoScanner moves a position through the trimmed text. ReadDate, ReadTime and ReadZone each
 * consume their part and answer false on a mismatch, and the whole text must be consumed. The zone
 * offset is taken off the result; a text with no zone is used as it stands.
 */
#include "host/dataset/ISO8601.h"

#include <QDate>

#include <cmath>

namespace {

// A cursor over the text; every reader answers false when the text does not fit.
class TIsoScanner
{
public:
  explicit TIsoScanner(const QString& AText) : FText(AText) {}

  bool AtEnd() const { return FPos >= FText.size(); }
  QChar Peek() const { return AtEnd() ? QChar() : FText.at(FPos); }
  bool Skip(QChar AChar)
  {
    if (Peek() != AChar)
      return false;
    ++FPos;
    return true;
  }
  int DigitRun() const
  {
    int n = 0;
    // Only ASCII digits count, so a digit from another script ends the run.
    while (FPos + n < FText.size() && FText.at(FPos + n).isDigit() && FText.at(FPos + n).unicode() < 128)
      ++n;
    return n;
  }
  bool Digits(int ACount, int& AValue)
  {
    if (DigitRun() < ACount)
      return false;
    AValue = FText.mid(FPos, ACount).toInt();
    FPos += ACount;
    return true;
  }
  // A fraction ".5" or ",5" of the component before; 0 when there is none.
  bool Fraction(double& AValue)
  {
    AValue = 0;
    if (Peek() != QLatin1Char('.') && Peek() != QLatin1Char(','))
      return true;
    ++FPos;
    const int n = DigitRun();
    if (n == 0)
      return false;
    // The digits are read as a decimal fraction: ",25" gives 0.25.
    AValue = (QStringLiteral("0.") + FText.mid(FPos, n)).toDouble();
    FPos += n;
    return true;
  }

private:
  const QString& FText;
  int FPos = 0;
};

bool WeekDate(int AYear, int AWeek, int ADay, QDate& ADate)
{
  // dayOfWeek is 1 for Monday, so stepping back dayOfWeek-1 days from 4 January lands on the
  // Monday that starts week 1.
  const QDate jan4(AYear, 1, 4);
  const QDate monday = jan4.addDays(1 - jan4.dayOfWeek());
  // Weeks beyond the year's week count, and days outside 1 to 7, are refused.
  if (AWeek < 1 || AWeek > WeeksInAYear(AYear) || ADay < 1 || ADay > 7)
    return false;
  ADate = monday.addDays((AWeek - 1) * 7 + ADay - 1);
  return true;
}

bool ReadWeek(TIsoScanner& AScan, int AYear, bool AExtended, QDate& ADate)
{
  int week = 0, day = 1;
  if (!AScan.Digits(2, week))
    return false;
  // In extended form a day follows only after "-". In basic form exactly one more digit is the
  // day, so "2020W101" is week 10, day 1. With no day, Monday is used.
  if (AExtended ? AScan.Skip(QLatin1Char('-')) : AScan.DigitRun() == 1)
    if (!AScan.Digits(1, day))
      return false;
  return WeekDate(AYear, week, day, ADate);
}

bool ReadDate(TIsoScanner& AScan, QDate& ADate)
{
  int year = 0, month = 1, day = 1;
  if (!AScan.Digits(4, year))
    return false;
  // A "-" right after the year selects the extended form for the rest of the date.
  const bool extended = AScan.Skip(QLatin1Char('-'));
  if (AScan.Skip(QLatin1Char('W')))
    return ReadWeek(AScan, year, extended, ADate);
  const int run = AScan.DigitRun();
  // Exactly three digits make an ordinal day: "2020-060" is day 60. Day 0 is refused, and a day
  // past the year's end rolls into the next year, which the year check refuses.
  if (run == 3) {  // ordinal day
    int ordinal = 0;
    AScan.Digits(3, ordinal);
    ADate = QDate(year, 1, 1).addDays(ordinal - 1);
    return ordinal >= 1 && ADate.year() == year;
  }
  if (extended) {
    // Extended form needs two month digits; the day is optional, so "2020-05" is 1 May.
    if (run != 2 || !AScan.Digits(2, month))
      return false;
    if (AScan.Skip(QLatin1Char('-')) && !AScan.Digits(2, day))
      return false;
  } else if (run == 4) {
    AScan.Digits(2, month);
    AScan.Digits(2, day);
  } else if (run != 0) {
    return false;
  }
  ADate = QDate(year, month, day);
  return ADate.isValid();
}

// Milliseconds since midnight; 24:00 is allowed and gives a whole day.
bool ReadTime(TIsoScanner& AScan, qint64& AMSecs)
{
  int hour = 0, minute = 0, second = 0;
  double fraction = 0;
  // unit is the size of the last component read, so a fraction applies to that component: "10.5"
  // adds half an hour, and "10:30.5" adds half a minute.
  qint64 unit = 3600000;
  if (!AScan.Digits(2, hour))
    return false;
  const bool extended = AScan.Skip(QLatin1Char(':'));
  // Minutes are optional in basic form; in extended form a ":" must be followed by them.
  if (AScan.DigitRun() >= 2 && AScan.Digits(2, minute)) {
    unit = 60000;
    if ((extended ? AScan.Skip(QLatin1Char(':')) : AScan.DigitRun() >= 2) && AScan.Digits(2, second))
      unit = 1000;
    else if (extended && AScan.Peek() == QLatin1Char(':'))
      return false;
  } else if (extended) {
    return false;
  }
  if (!AScan.Fraction(fraction) || minute > 59 || second > 59)
    return false;
  AMSecs = hour * qint64(3600000) + minute * qint64(60000) + second * qint64(1000) + std::llround(fraction * unit);
  // Hour 24 is allowed only as exactly 24:00. Added to the date, it lands on the next day's
  // midnight; 24:30 is refused.
  return hour < 24 || AMSecs == MSecsPerDay;
}

// Minutes east of UTC.
bool ReadZone(TIsoScanner& AScan, int& AOffset)
{
  AOffset = 0;
  if (AScan.Skip(QLatin1Char('Z')))
    return true;
  int sign = 0;
  if (AScan.Skip(QLatin1Char('+')))
    sign = 1;
  else if (AScan.Skip(QLatin1Char('-')))
    sign = -1;
  else
    return true;
  int hours = 0, minutes = 0;
  if (!AScan.Digits(2, hours))
    return false;
  // Zone minutes are optional, so "+02", "+0230" and "+02:30" are all read. A ":" without two
  // digits after it fails.
  if ((AScan.Skip(QLatin1Char(':')) || AScan.DigitRun() == 2) && !AScan.Digits(2, minutes))
    return false;
  // "-05:30" gives -330.
  AOffset = sign * (hours * 60 + minutes);
  return hours < 24 && minutes < 60;
}

}  // namespace

bool TryISO8601ToDate(const QString& AText, TDateTime& AValue)
{
  const QString text = AText.trimmed();
  TIsoScanner scan(text);
  QDate date;
  qint64 msecs = 0;
  int offset = 0;
  if (!ReadDate(scan, date))
    return false;
  // A time follows only after "T" or a blank; a date alone means midnight.
  if (scan.Skip(QLatin1Char('T')) || scan.Skip(QLatin1Char(' '))) {
    if (!ReadTime(scan, msecs) || !ReadZone(scan, offset))
      return false;
  }
  // Any trailing text makes the whole parse fail.
  if (!scan.AtEnd())
    return false;
  // The offset's minutes are taken off, so "2020-01-01T10:00+02:00" gives the same value as
  // "2020-01-01T08:00".
  const qint64 total = DateTimeToMilliseconds(QDateToDateTime(date)) + msecs - offset * qint64(60000);
  AValue = MillisecondsToDateTime(total);
  return true;
}

TDateTime ISO8601ToDate(const QString& AText, TDateTime ADefault)
{
  TDateTime value = ADefault;
  // Any text that does not parse yields ADefault.
  return TryISO8601ToDate(AText, value) ? value : ADefault;
}
