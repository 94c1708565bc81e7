/*
 * Implements TDateTime arithmetic by mapping each value onto a straight line of milliseconds
 * (toLinear) and splitting that line into a day number and a time of day (fromLinear). Negative
 * values, whose time is a fraction counted away from zero, therefore order and add correctly. Days
 * convert to and from QDate through Julian day numbers, so month lengths, leap years and ISO weeks
 * come from QDate. compose turns a day and a time back into a value; it and fromLinear raise
 * EConvertError for any day outside 0001-01-01..9999-12-31.
 */
#include "host/rtl/DateTime.h"

#include "host/rtl/Exceptions.h"
#include "host/rtl/ReaderTexts.h"


#include <cmath>

namespace {
constexpr qint64 JulianDayOfZero = 2415019; // 1899-12-30
constexpr qint64 FirstDay = -693593;        // 0001-01-01
constexpr qint64 LastDay = 2958465;         // 9999-12-31

struct DayTime
{
    qint64 day;
    qint64 msec; // 0 .. MSecsPerDay - 1
};

[[noreturn]] void invalidValue(double value)
{
    throw EConvertError(
        QStringLiteral("Invalid date-time value %1 (outside 0001-01-01..9999-12-31)").arg(value, 0, 'g', 17));
}

// Division rounding towards minus infinity, unlike C++ truncation: floorDiv(-1, 86400000) is -1,
// not 0, so a moment before 1899-12-30 falls into the previous day.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Turns a position on the millisecond line into a day and a non-negative time of day: -1 gives day
// -1 at 86399999 ms, the last millisecond of 1899-12-29.
DayTime fromLinear(qint64 msecs)
{
    const qint64 day = floorDiv(msecs, MSecsPerDay);
    if (day < FirstDay || day > LastDay) invalidValue(double(day));
    return {day, msecs - day * MSecsPerDay};
}

// The integer part (towards zero) is the day, the absolute fraction the time; rounded to the millisecond,
// so a time that rounds up to 24:00 becomes the next day's midnight.
qint64 toLinear(TDateTime value)
{
    // These bounds leave a day of slack on either side; the exact range is checked only when the
    // result is split, so CompareDateTime and DaysBetween accept values just outside it.
    if (!std::isfinite(value) || value < FirstDay - 1 || value > LastDay + 1) invalidValue(value);
    const double whole = std::trunc(value);
    // -1.25 gives -86400000 + 21600000 = -64800000, which fromLinear turns back into day -1 at
    // 06:00; -0.25 and 0.25 both land at 06:00 on day 0, since trunc gives zero for both.
    return qint64(whole) * MSecsPerDay + std::llround(std::fabs(value - whole) * MSecsPerDay);
}

DayTime split(TDateTime value) { return fromLinear(toLinear(value)); }

TDateTime compose(qint64 day, qint64 msec)
{
    if (day < FirstDay || day > LastDay) invalidValue(double(day));
    const double time = double(msec) / MSecsPerDay;
    // For a negative day the time is added away from zero: day -1 with 21600000 ms gives -1.25,
    // which is how toLinear reads it.
    return day >= 0 ? double(day) + time : double(day) - time;
}

TDateTime compose(const DayTime& dt) { return compose(dt.day, dt.msec); }

QDate toQDate(qint64 day) { return QDate::fromJulianDay(day + JulianDayOfZero); }

qint64 toDay(const QDate& date) { return date.toJulianDay() - JulianDayOfZero; }

// Months as a 64-bit count: a step of years is multiplied out before it is checked.
TDateTime addMonths(TDateTime value, qint64 months)
{
    const DayTime dt = split(value);
    // Every month has at least 28 days, so a count above (LastDay - FirstDay) / 28 = 130430 cannot
    // land in range; refusing it first also keeps the cast to int below from overflowing.
    if (std::abs(months) > (LastDay - FirstDay) / 28) invalidValue(value);
    const QDate date = toQDate(dt.day).addMonths(int(months)); // clamps to the month's end
    // An invalid result is refused here; a valid one outside years 1..9999 is refused by compose
    // below.
    if (!date.isValid()) invalidValue(value);
    return compose(toDay(date), dt.msec);
}

// Steps on the millisecond line, so crossing 1899-12-30 keeps the time of day: adding a day to
// -1.25 (1899-12-29 06:00) gives 0.25.
TDateTime addMSecs(TDateTime value, qint64 msecs) { return compose(fromLinear(toLinear(value) + msecs)); }
} // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    // QDate takes years beyond this span, so the range is bounded here to match FirstDay and
    // LastDay.
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day)) return false;
    result = double(toDay(QDate(year, month, day)));
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result)
{
    if (!QTime::isValid(hour, min, sec, msec)) return false;
    result = double(QTime(hour, min, sec, msec).msecsSinceStartOfDay()) / MSecsPerDay;
    return true;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime& result)
{
    TDateTime date = 0;
    if (!TryEncodeDate(year, month, day, date) || !QTime::isValid(hour, min, sec, msec)) return false;
    // compose, not date plus time, so a date before 1899-12-30 gets its time subtracted:
    // 1899-12-29 06:00 becomes -1.25.
    result = compose(qint64(date), QTime(hour, min, sec, msec).msecsSinceStartOfDay());
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result))
        throw EConvertError(ReaderText("BadDate", "Invalid date: year %1, month %2, day %3").arg(year).arg(month).arg(day));
    return result;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime result = 0;
    if (!TryEncodeTime(hour, min, sec, msec, result))
        throw EConvertError(ReaderText("BadTime", "Invalid time: %1:%2:%3.%4").arg(hour).arg(min).arg(sec).arg(msec));
    return result;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec)
{
    TDateTime result = 0;
    if (!TryEncodeDateTime(year, month, day, hour, min, sec, msec, result))
        throw EConvertError(ReaderText("BadDateTime", "Invalid date and time: %1-%2-%3 %4:%5:%6.%7")
                                .arg(year)
                                .arg(month)
                                .arg(day)
                                .arg(hour)
                                .arg(min)
                                .arg(sec)
                                .arg(msec));
    return result;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    // Rounding in split can move 23:59:59.9996 onto the next day's date.
    toQDate(split(value).day).getDate(&year, &month, &day);
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec)
{
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(split(value).msec));
    hour = time.hour();
    min = time.minute();
    sec = time.second();
    msec = time.msec();
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec)
{
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
}

// Keeps the day and drops the time; for -1.25 this gives -1.0, not the -2.0 a floor would give.
TDateTime DateOf(TDateTime value) { return compose(split(value).day, 0); }

TDateTime TimeOf(TDateTime value) { return compose(0, split(value).msec); }

int YearOf(TDateTime value) { return DateTimeToQDate(value).year(); }

int MonthOf(TDateTime value) { return DateTimeToQDate(value).month(); }

int DayOf(TDateTime value) { return DateTimeToQDate(value).day(); }

int HourOf(TDateTime value) { return DateTimeToQTime(value).hour(); }

int MinuteOf(TDateTime value) { return DateTimeToQTime(value).minute(); }

int SecondOf(TDateTime value) { return DateTimeToQTime(value).second(); }

int MilliSecondOf(TDateTime value) { return DateTimeToQTime(value).msec(); }

// Maps ISO numbering to a Sunday-first week: Sunday (7) becomes 1, Monday (1) becomes 2.
int DayOfWeek(TDateTime value) { return DayOfTheWeek(value) % 7 + 1; }

int DayOfTheWeek(TDateTime value) { return DateTimeToQDate(value).dayOfWeek(); }

bool IsLeapYear(int year) { return QDate::isLeapYear(year); }

int DaysInAMonth(int year, int month) { return QDate(year, month, 1).daysInMonth(); }

TDateTime IncDay(TDateTime value, int days) { return addMSecs(value, days * MSecsPerDay); }

TDateTime IncWeek(TDateTime value, int weeks) { return addMSecs(value, qint64(weeks) * 7 * MSecsPerDay); }

TDateTime IncMonth(TDateTime value, int months) { return addMonths(value, months); }

TDateTime IncYear(TDateTime value, int years) { return addMonths(value, qint64(years) * 12); }

TDateTime IncHour(TDateTime value, qint64 hours) { return addMSecs(value, hours * 3600000); }

TDateTime IncMinute(TDateTime value, qint64 minutes) { return addMSecs(value, minutes * 60000); }

TDateTime IncSecond(TDateTime value, qint64 seconds) { return addMSecs(value, seconds * 1000); }

TDateTime IncMilliSecond(TDateTime value, qint64 msecs) { return addMSecs(value, msecs); }

TDateTime StartOfTheDay(TDateTime value) { return DateOf(value); }

// MSecsPerDay - 1 is the last millisecond the split form can hold; for a negative day compose
// subtracts it, so the result stays on the same date.
TDateTime EndOfTheDay(TDateTime value) { return compose(split(value).day, MSecsPerDay - 1); }

TDateTime StartOfTheMonth(TDateTime value)
{
    const QDate date = DateTimeToQDate(value);
    return QDateToDateTime(QDate(date.year(), date.month(), 1));
}

TDateTime EndOfTheMonth(TDateTime value)
{
    const QDate date = DateTimeToQDate(value);
    return EndOfTheDay(QDateToDateTime(QDate(date.year(), date.month(), date.daysInMonth())));
}

TDateTime StartOfTheYear(TDateTime value) { return EncodeDate(YearOf(value), 1, 1); }

TDateTime EndOfTheYear(TDateTime value) { return EndOfTheDay(EncodeDate(YearOf(value), 12, 31)); }

// 28 December always lies in the year's last ISO week.
int WeeksInAYear(int year) { return QDate(year, 12, 28).weekNumber(); }

int WeeksInYear(TDateTime value) { return WeeksInAYear(YearOf(value)); }

int WeekOfTheYear(TDateTime value) { return DateTimeToQDate(value).weekNumber(); }

int WeekOfTheYear(TDateTime value, int& isoYear) { return DateTimeToQDate(value).weekNumber(&isoYear); }

// Whole days on the millisecond line, truncated: from 23:00 to 01:00 the next day is 0 days, since
// only two hours pass.
int DaysBetween(TDateTime a, TDateTime b) { return int(std::abs(toLinear(a) - toLinear(b)) / MSecsPerDay); }

double YearSpan(TDateTime a, TDateTime b) { return double(std::abs(toLinear(a) - toLinear(b))) / MSecsPerDay / 365.25; }

int MonthsBetween(TDateTime a, TDateTime b)
{
    if (CompareDateTime(a, b) > 0) std::swap(a, b);
    const QDate from = DateTimeToQDate(a);
    const QDate to = DateTimeToQDate(b);
    // This calendar difference is one too many when a's day or time lies later in its month than
    // b's.
    int months = (to.year() - from.year()) * 12 + to.month() - from.month();
    // Stepping a forward by the count must not pass b: from the 15th at 12:00 to the next month's
    // 15th at 08:00, the first guess 1 lands past b, so the answer is 0. From the 31st to the 28th
    // of a 28-day February it stays 1, because IncMonth clamps to the 28th.
    if (months > 0 && CompareDateTime(IncMonth(a, months), b) > 0) --months;
    return months;
}

int YearsBetween(TDateTime a, TDateTime b) { return MonthsBetween(a, b) / 12; }

void GetDateRangeBetween(TDateTime AFrom, TDateTime ATo, qint64& ADays, qint64& AMonths, qint64& AYears)
{
    ADays = DaysBetween(AFrom, ATo);
    AMonths = MonthsBetween(AFrom, ATo);
    AYears = YearsBetween(AFrom, ATo);
}

// Compares day numbers after rounding to the millisecond, so 23:59:59.9996 counts as the next day.
bool IsSameDay(TDateTime value, TDateTime basis) { return split(value).day == split(basis).day; }

int CompareDateTime(TDateTime a, TDateTime b)
{
    // Compared on the millisecond line, not as doubles: -1.5 (12:00 on 1899-12-29) is later than
    // -1.25 (06:00), though its double is smaller.
    const qint64 la = toLinear(a);
    const qint64 lb = toLinear(b);
    return la < lb ? -1 : la > lb ? 1 : 0;
}

qint64 DateTimeToMilliseconds(TDateTime value) { return toLinear(value); }

TDateTime MillisecondsToDateTime(qint64 msecs) { return compose(fromLinear(msecs)); }

QDate DateTimeToQDate(TDateTime value) { return toQDate(split(value).day); }

QTime DateTimeToQTime(TDateTime value) { return QTime::fromMSecsSinceStartOfDay(int(split(value).msec)); }

QDateTime DateTimeToQDateTime(TDateTime value)
{
    const DayTime dt = split(value);
    return QDateTime(toQDate(dt.day), QTime::fromMSecsSinceStartOfDay(int(dt.msec)), Qt::UTC);
}

TDateTime QDateToDateTime(const QDate& date)
{
    if (!date.isValid()) return MinDateTime;
    return compose(toDay(date), 0);
}

TDateTime QDateTimeToDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid()) return MinDateTime;
    return QDateTimeToDateTime(dateTime.date(), dateTime.time());
}

TDateTime QDateTimeToDateTime(const QDate& date, const QTime& time)
{
    if (!date.isValid()) return MinDateTime;
    return compose(toDay(date), time.isValid() ? time.msecsSinceStartOfDay() : 0);
}

QString DateTimeToSqlText(TDateTime value)
{
    int year, month, day, hour, min, sec, msec;
    DecodeDateTime(value, year, month, day, hour, min, sec, msec);
    // Written digit by digit: every bound date value goes through here (years are 1..9999).
    QChar text[23];
    const auto put = [&text](int at, int number, int digits) {
        for (int i = at + digits - 1; i >= at; --i, number /= 10)
            text[i] = QChar(u'0' + number % 10);
    };
    put(0, year, 4);
    text[4] = u'-';
    put(5, month, 2);
    text[7] = u'-';
    put(8, day, 2);
    text[10] = u' ';
    put(11, hour, 2);
    text[13] = u':';
    put(14, min, 2);
    text[16] = u':';
    put(17, sec, 2);
    text[19] = u'.';
    put(20, msec, 3);
    return QString(text, 23);
}

TDateTime SqlTextToDateTime(const QString& text, bool* ok)
{
    // yyyy-MM-dd, then optionally [ T]HH:mm, :ss and .f to .fffffffff, read by hand: record sets read
    // every date of every row through here.
    const QString t = text.trimmed();
    qsizetype pos = 0;
    // Reads exactly ACount digits, advancing pos past each; any other character, or the end of the
    // text, fails the whole match.
    const auto digits = [&](int ACount, int& AValue) {
        AValue = 0;
        for (int i = 0; i < ACount; ++i, ++pos) {
            if (pos >= t.size() || t[pos] < u'0' || t[pos] > u'9')
                return false;
            AValue = AValue * 10 + (t[pos].unicode() - u'0');
        }
        return true;
    };
    // Consumes the expected character only when it is there, so an optional part can be tried
    // without moving pos on failure.
    const auto sign = [&](char16_t AChar) { return pos < t.size() && t[pos] == AChar ? (++pos, true) : false; };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool matched = digits(4, year) && sign(u'-') && digits(2, month) && sign(u'-') && digits(2, day);
    qint64 nanos = 0;
    int fraction = 0;
    // Anything after the date must be a full time with at least hours and minutes: a date followed
    // by a lone "T" fails.
    if (matched && pos < t.size()) {
        matched = (sign(u' ') || sign(u'T')) && digits(2, hour) && sign(u':') && digits(2, minute);
        if (matched && sign(u':')) {
            matched = digits(2, second);
            if (matched && sign(u'.')) {
                // At most nine fraction digits are taken; a tenth is left unread, so the end check
                // below fails.
                for (; pos < t.size() && t[pos] >= u'0' && t[pos] <= u'9' && fraction < 9; ++pos, ++fraction)
                    nanos = nanos * 10 + (t[pos].unicode() - u'0');
                matched = fraction > 0;
                for (int i = fraction; i < 9; ++i)
                    nanos *= 10;
            }
        }
        // Any text after the last recognised part, such as a zone suffix, fails the match.
        matched = matched && pos == t.size();
    }
    TDateTime result = MinDateTime;
    // Milliseconds are left out here and added on the line below, because rounding can give 1000
    // ms, which QTime would refuse.
    bool valid = matched && TryEncodeDateTime(year, month, day, hour, minute, second, 0, result);
    if (valid && fraction > 0) {
        // Nanoseconds rounded to the millisecond; 23:59:59.9996 carries into the next day.
        const qint64 linear = toLinear(result) + (nanos + 500000) / 1000000;
        // The carry can push 9999-12-31 past LastDay; that case is reported as invalid text rather
        // than raised by fromLinear.
        valid = floorDiv(linear, MSecsPerDay) <= LastDay;
        if (valid) result = MillisecondsToDateTime(linear);
    }
    if (ok) *ok = valid;
    if (!valid) {
        if (!ok)
            throw EConvertError(
                ReaderText("NotDateTime", "\"%1\" is not a valid date and time (yyyy-MM-dd HH:mm:ss.zzz)").arg(text));
        return MinDateTime;
    }
    return result;
}
