#pragma once

#include "host/rtl/RtlExport.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// Days since 1899-12-30; the fraction is the time of day. For negative values the integer part
// (towards zero) is the day and the absolute fraction the time: -1.25 is 1899-12-29 06:00.
using TDateTime = double;

// Means "no date" (0100-01-01). The open-ended stop date -657433.0 is an ordinary value.
constexpr TDateTime MinDateTime = -657434.0;
// The largest date-time: 9999-12-31 23:59:59.999.
constexpr TDateTime MaxDateTime = 2958465.99999999;
constexpr qint64 MSecsPerDay = 86400000;

// Encoders raise EConvertError on an impossible date or time; the Try forms answer false instead.
NWM_RTL_EXPORT TDateTime EncodeDate(int year, int month, int day);
NWM_RTL_EXPORT TDateTime EncodeTime(int hour, int min, int sec, int msec);
NWM_RTL_EXPORT TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
NWM_RTL_EXPORT bool TryEncodeDate(int year, int month, int day, TDateTime& result);
NWM_RTL_EXPORT bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
NWM_RTL_EXPORT bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec,
                                      TDateTime& result);

// Decoders round to the nearest millisecond; a value outside 0001-01-01..9999-12-31 or not finite
// raises EConvertError.
NWM_RTL_EXPORT void DecodeDate(TDateTime value, int& year, int& month, int& day);
NWM_RTL_EXPORT void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
NWM_RTL_EXPORT void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec,
                                   int& msec);

NWM_RTL_EXPORT TDateTime DateOf(TDateTime value);
NWM_RTL_EXPORT TDateTime TimeOf(TDateTime value);
NWM_RTL_EXPORT int YearOf(TDateTime value);
NWM_RTL_EXPORT int MonthOf(TDateTime value);
NWM_RTL_EXPORT int DayOf(TDateTime value);
NWM_RTL_EXPORT int HourOf(TDateTime value);
NWM_RTL_EXPORT int MinuteOf(TDateTime value);
NWM_RTL_EXPORT int SecondOf(TDateTime value);
NWM_RTL_EXPORT int MilliSecondOf(TDateTime value);
// 1 = Sunday .. 7 = Saturday.
NWM_RTL_EXPORT int DayOfWeek(TDateTime value);
// ISO: 1 = Monday .. 7 = Sunday.
NWM_RTL_EXPORT int DayOfTheWeek(TDateTime value);
NWM_RTL_EXPORT bool IsLeapYear(int year);
NWM_RTL_EXPORT int DaysInAMonth(int year, int month);

// The time of day is kept. IncMonth and IncYear clamp the day to the end of the target month.
NWM_RTL_EXPORT TDateTime IncDay(TDateTime value, int days = 1);
NWM_RTL_EXPORT TDateTime IncWeek(TDateTime value, int weeks = 1);
NWM_RTL_EXPORT TDateTime IncMonth(TDateTime value, int months = 1);
NWM_RTL_EXPORT TDateTime IncYear(TDateTime value, int years = 1);
NWM_RTL_EXPORT TDateTime IncHour(TDateTime value, qint64 hours = 1);
NWM_RTL_EXPORT TDateTime IncMinute(TDateTime value, qint64 minutes = 1);
NWM_RTL_EXPORT TDateTime IncSecond(TDateTime value, qint64 seconds = 1);
NWM_RTL_EXPORT TDateTime IncMilliSecond(TDateTime value, qint64 msecs = 1);

NWM_RTL_EXPORT TDateTime StartOfTheDay(TDateTime value);
// 23:59:59.999 of the day.
NWM_RTL_EXPORT TDateTime EndOfTheDay(TDateTime value);
NWM_RTL_EXPORT TDateTime StartOfTheMonth(TDateTime value);
NWM_RTL_EXPORT TDateTime EndOfTheMonth(TDateTime value);
NWM_RTL_EXPORT TDateTime StartOfTheYear(TDateTime value);
NWM_RTL_EXPORT TDateTime EndOfTheYear(TDateTime value);

// ISO weeks: 52 or 53 in the year of value; the week number of value (a day early in January may be in
// the previous year's last week, one late in December in week 1 of the next year).
NWM_RTL_EXPORT int WeeksInYear(TDateTime value);
NWM_RTL_EXPORT int WeeksInAYear(int year);
NWM_RTL_EXPORT int WeekOfTheYear(TDateTime value);
NWM_RTL_EXPORT int WeekOfTheYear(TDateTime value, int& isoYear);

// Whole units between two moments, never negative, whichever comes first.
// Months and years are calendar steps (as IncMonth counts them), not average lengths.
NWM_RTL_EXPORT int DaysBetween(TDateTime a, TDateTime b);
NWM_RTL_EXPORT int MonthsBetween(TDateTime a, TDateTime b);
NWM_RTL_EXPORT int YearsBetween(TDateTime a, TDateTime b);
// The span in years of 365.25 days between two moments (times of day count), never negative.
NWM_RTL_EXPORT double YearSpan(TDateTime a, TDateTime b);
// The time between AFrom and ATo as three whole totals, each counted on its own (13 months are 1 year,
// 13 months and about 395 days); like the counts above, never negative, whichever comes first.
NWM_RTL_EXPORT void GetDateRangeBetween(TDateTime AFrom, TDateTime ATo, qint64& ADays, qint64& AMonths, qint64& AYears);
NWM_RTL_EXPORT bool IsSameDay(TDateTime value, TDateTime basis);
// -1, 0 or 1 at millisecond precision.
NWM_RTL_EXPORT int CompareDateTime(TDateTime a, TDateTime b);

// Milliseconds since 1899-12-30 00:00 on a straight time line, and back.
NWM_RTL_EXPORT qint64 DateTimeToMilliseconds(TDateTime value);
NWM_RTL_EXPORT TDateTime MillisecondsToDateTime(qint64 msecs);

// Naive wall-clock conversions: never shifted by a time zone. A QDateTime made here has Qt::UTC as its
// time zone so that no daylight-saving gap can move it; one read here is taken as the wall clock it shows.
// An invalid QDate or QDateTime gives MinDateTime.
NWM_RTL_EXPORT QDate DateTimeToQDate(TDateTime value);
NWM_RTL_EXPORT QTime DateTimeToQTime(TDateTime value);
NWM_RTL_EXPORT QDateTime DateTimeToQDateTime(TDateTime value);
NWM_RTL_EXPORT TDateTime QDateToDateTime(const QDate& date);
NWM_RTL_EXPORT TDateTime QDateTimeToDateTime(const QDateTime& dateTime);
NWM_RTL_EXPORT TDateTime QDateTimeToDateTime(const QDate& date, const QTime& time);

// "yyyy-MM-dd HH:mm:ss.zzz", the form the data layer binds and reads.
NWM_RTL_EXPORT QString DateTimeToSqlText(TDateTime value);
// Also takes "T" for the blank and a missing time, seconds or milliseconds (extra fraction digits are
// rounded). On bad text: sets *ok false and answers MinDateTime, or raises EConvertError when ok is null.
NWM_RTL_EXPORT TDateTime SqlTextToDateTime(const QString& text, bool* ok = nullptr);
