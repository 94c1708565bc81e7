/*
 * Exercises the date-time library on its serial-day values, where the integer part counts days
 * from 1899-12-30 and the fraction is the time of day. It covers calendar stepping, ISO weeks, day
 * and month bounds, SQL text and QDateTime round trips, spans and the host clock. The helper at
 * wraps EncodeDateTime so that each case reads as a calendar date. Invalid input is expected to
 * raise EConvertError. Two tests change the process time zone and must restore it, and the fixed
 * clock must be reset, because both states are process-wide and later tests read local time
 * through them.
 */
#include "host/rtl/Clock.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

namespace {
// Builds a serial value from calendar parts, with any omitted time parts at zero, so at(2024, 2,
// 29) is midnight on that day.
TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return EncodeDateTime(y, mo, d, h, mi, s, ms);
}
} // namespace

TEST(DateTime, NegativeValuesKeepTheDayTowardsZeroAndTheAbsoluteFractionAsTime)
{
    // -1.25 is day -1 plus a quarter day. The day is truncated towards zero to 1899-12-29, and the
    // fraction 0.25 is read as 06:00 whatever the sign, so the time never counts backwards from
    // midnight.
    EXPECT_EQ(at(1899, 12, 29, 6), -1.25);
    EXPECT_EQ(DateTimeToSqlText(-1.25), "1899-12-29 06:00:00.000");
    // -0.25 and 0.25 share day 0, which is 1899-12-30, because truncation towards zero maps both
    // to it, and both read as 06:00.
    EXPECT_EQ(DateTimeToSqlText(-0.25), "1899-12-30 06:00:00.000");
    EXPECT_EQ(DateTimeToSqlText(0.25), "1899-12-30 06:00:00.000");
    // DateOf keeps the sign on the day part while TimeOf returns the fraction as a positive value,
    // so -1.25 splits into -1.0 and 0.25.
    EXPECT_EQ(DateOf(-1.25), -1.0);
    EXPECT_EQ(TimeOf(-1.25), 0.25);
    // One day back from 0.25 must land on -1.25, not on the raw difference -0.75, because the date
    // moves while the 06:00 time is kept across the change of sign.
    EXPECT_EQ(DateTimeToSqlText(IncDay(0.25, -1)), "1899-12-29 06:00:00.000");
    EXPECT_EQ(DateTimeToSqlText(IncDay(-1.25, 2)), "1899-12-31 06:00:00.000");
}

TEST(DateTime, IncMonthAndIncYearClampToTheMonthsEndAndKeepTheTime)
{
    // When the target month is shorter, the day clamps to its last day: 31 Jan 2024 plus one month
    // gives 29 Feb in the leap year, while 2023 gives 28 Feb. The time of day passes through
    // unchanged, and -1.25 (1899-12-29 06:00) steps to 1900-01-29 06:00.
    struct Case
    {
        TDateTime from;
        int months;
        TDateTime expected;
    } cases[] = {
        {at(2024, 1, 31), 1, at(2024, 2, 29)},
        {at(2023, 1, 31), 1, at(2023, 2, 28)},
        {at(2024, 3, 31), -1, at(2024, 2, 29)},
        {at(2024, 5, 31), 1, at(2024, 6, 30)},
        {at(2024, 12, 15), 1, at(2025, 1, 15)},
        {at(2024, 2, 29), 12, at(2025, 2, 28)},
        {at(2024, 2, 29), 48, at(2028, 2, 29)},
        {at(2024, 2, 29), -12, at(2023, 2, 28)},
        {at(2024, 1, 31, 10, 30), 1, at(2024, 2, 29, 10, 30)},
        {-1.25, 1, at(1900, 1, 29, 6)},
    };
    for (const Case& c : cases) {
        // All cases share one EXPECT line, so the trace names the failing case by its start text
        // and step.
        SCOPED_TRACE(DateTimeToSqlText(c.from).toStdString() + " + " + std::to_string(c.months));
        EXPECT_EQ(IncMonth(c.from, c.months), c.expected);
    }
    // IncYear clamps the same way: 2025 has no 29 Feb, so the result is 28 Feb.
    EXPECT_EQ(IncYear(at(2024, 2, 29), 1), at(2025, 2, 28));
}

TEST(DateTime, IsoWeeks)
{
    struct Case
    {
        int year;
        int weeks;
    } years[] = {{2004, 53}, {2015, 53}, {2020, 53}, {2021, 52}, {2023, 52}, {2026, 53}, {2100, 52}};
    for (const Case& c : years) {
        SCOPED_TRACE(c.year);
        // A June date keeps the ISO year equal to the calendar year. Under ISO 8601 a year has 53
        // weeks when it starts on a Thursday, or when it is a leap year starting on a Wednesday.
        EXPECT_EQ(WeeksInYear(at(c.year, 6, 1)), c.weeks);
    }
    // isoYear receives the ISO year the week belongs to, which can differ from the calendar year
    // at either end.
    int isoYear = 0;
    // 1 Jan 2021 is a Friday, so its week belongs to 2020 and is that year's week 53.
    EXPECT_EQ(WeekOfTheYear(at(2021, 1, 1), isoYear), 53);
    EXPECT_EQ(isoYear, 2020);
    // Monday 30 Dec 2024 shares its week with Thursday 2 Jan 2025, so it is week 1 of 2025.
    EXPECT_EQ(WeekOfTheYear(at(2024, 12, 30), isoYear), 1);
    EXPECT_EQ(isoYear, 2025);
    EXPECT_EQ(WeekOfTheYear(at(2026, 12, 31)), 53);
}

TEST(DateTime, EndOfTheDayIsTheLastMillisecondAndStaysOnItsDay)
{
    // A negative value and MinDateTime check that the day's end stays on the truncated day and
    // that it can be formed at the lower limit.
    for (TDateTime day : {at(2024, 2, 29, 13), -1.25, MinDateTime}) {
        const TDateTime end = EndOfTheDay(day);
        SCOPED_TRACE(DateTimeToSqlText(end).toStdString());
        EXPECT_TRUE(IsSameDay(end, day));
        EXPECT_TRUE(DateTimeToSqlText(end).endsWith(" 23:59:59.999"));
        EXPECT_EQ(MilliSecondOf(end), 999);
        // Comparing as whole milliseconds avoids fraction noise: one millisecond after the end
        // must be exactly the next midnight.
        EXPECT_EQ(DateTimeToMilliseconds(IncMilliSecond(end)), DateTimeToMilliseconds(IncDay(DateOf(day))));
    }
    // The last day of February 2024 is the 29th, taken at the last millisecond; StartOfTheMonth
    // also drops the time.
    EXPECT_EQ(DateTimeToSqlText(EndOfTheMonth(at(2024, 2, 10))), "2024-02-29 23:59:59.999");
    EXPECT_EQ(StartOfTheMonth(at(2024, 2, 10, 8)), at(2024, 2, 1));
}

// Runs its tests with TZ set to Europe/Berlin. After the suite it restores the earlier value, or
// unsets TZ if it had none.
class SqlTextRoundTrip : public testing::Test
{
protected:
    // A zone with a daylight-saving gap: 2024-03-31 02:30 does not exist there as local time.
    static void SetUpTestSuite()
    {
        previousTz = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        // tzset makes the C runtime read TZ again, so local-time conversions see the new zone.
        tzset();
    }
    static void TearDownTestSuite()
    {
        // A null value means TZ was unset before, so it is removed again instead of being set.
        if (previousTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", previousTz);
        tzset();
    }
    // Both suite hooks are static, so the saved value has to be a static member shared across the
    // suite.
    static inline QByteArray previousTz;
};

TEST_F(SqlTextRoundTrip, TextAndValueSurviveTheTripExactly)
{
    // The cases span year 1, MinDateTime and the day after it, the last millisecond of 2024 and of
    // 9999, a negative value, and 02:30 on the day Berlin's clocks skip that hour.
    struct Case
    {
        TDateTime value;
        const char* text;
    } cases[] = {
        {at(1, 1, 1), "0001-01-01 00:00:00.000"},
        {MinDateTime, "0100-01-01 00:00:00.000"},
        {-657433.0, "0100-01-02 00:00:00.000"},
        {at(2024, 12, 31, 23, 59, 59, 999), "2024-12-31 23:59:59.999"},
        {at(2024, 3, 31, 2, 30), "2024-03-31 02:30:00.000"},
        {-1.25, "1899-12-29 06:00:00.000"},
        {at(9999, 12, 31, 23, 59, 59, 999), "9999-12-31 23:59:59.999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DateTimeToSqlText(c.value), c.text);
        bool ok = false;
        // Parsing the text back must give the same double exactly, so no rounding may creep in in
        // either direction.
        EXPECT_EQ(SqlTextToDateTime(c.text, &ok), c.value);
        EXPECT_TRUE(ok);
        // The QDateTime must show the same wall-clock text, even for the skipped 02:30, and must
        // convert back to the identical value.
        const QDateTime qt = DateTimeToQDateTime(c.value);
        EXPECT_EQ(qt.toString("yyyy-MM-dd HH:mm:ss.zzz"), c.text);
        EXPECT_EQ(QDateTimeToDateTime(qt), c.value);
    }
}

TEST(DateTime, SqlTextAcceptsShorterFormsAndRejectsImpossibleOnes)
{
    struct Case
    {
        const char* text;
        const char* normalised;
    } good[] = {
        {"2024-03-01", "2024-03-01 00:00:00.000"},
        {"2024-03-01T10:20", "2024-03-01 10:20:00.000"},
        {"2024-03-01 10:20:30", "2024-03-01 10:20:30.000"},
        {"2024-03-01 10:20:30.5", "2024-03-01 10:20:30.500"},
        {"2024-03-01 10:20:30.123456", "2024-03-01 10:20:30.123"},
        {"2024-12-31 23:59:59.9996", "2025-01-01 00:00:00.000"},
        {" 2024-03-01 10:20:30.123456789 ", "2024-03-01 10:20:30.123"},
    };
    // Accepted forms are date only, a T or space before the time, optional seconds, and up to nine
    // fraction digits rounded to milliseconds. For example, .9996 at the last second of 2024
    // rounds up into 2025.
    for (const Case& c : good) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DateTimeToSqlText(SqlTextToDateTime(c.text)), c.normalised);
    }
    // Rejected forms are empty text, impossible dates or hours, other layouts, trailing
    // characters, a rounding that passes the end of 9999, one-digit months, an hour alone, a dot
    // or colon with nothing after it, ten fraction digits and a leading sign.
    for (const char* bad : {"", "2024-02-30", "2024-13-01", "2024-01-01 24:00", "01.02.2024", "2024-01-01x",
                            "9999-12-31 23:59:59.9999", "2024-3-01", "2024-03-01T10", "2024-03-01 10:20:30.",
                            "2024-03-01 10:20:30.1234567890", "+2024-03-01", "2024-03-01 10:20:"}) {
        SCOPED_TRACE(bad);
        // ok starts true so the test can see it being cleared.
        bool ok = true;
        // With ok given, a failure returns MinDateTime and sets ok false; without it, the same
        // text throws.
        EXPECT_EQ(SqlTextToDateTime(bad, &ok), MinDateTime);
        EXPECT_FALSE(ok);
        EXPECT_THROW(SqlTextToDateTime(bad), EConvertError);
    }
}

TEST(DateTime, ImpossibleValuesRaiseConvertErrors)
{
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    // NaN and values far outside the calendar have no date text, so formatting them raises.
    EXPECT_THROW(DateTimeToSqlText(std::numeric_limits<double>::quiet_NaN()), EConvertError);
    EXPECT_THROW(DateTimeToSqlText(1e12), EConvertError);
    // One month past December 9999 leaves the supported range.
    EXPECT_THROW(IncMonth(at(9999, 12, 1), 1), EConvertError);
}

// Steps whose count, multiplied out in 32 bits, would wrap round to a small one (357913942 years are
// 8 months, 613566757 weeks 3 days).
TEST(DateTime, StepsTooLargeForTheCalendarRaiseInsteadOfWrapping)
{
    const TDateTime day = at(2024, 1, 1);
    EXPECT_THROW(IncYear(day, 357913942), EConvertError);
    // int's minimum cannot be negated or multiplied by twelve within 32 bits, so it must raise as
    // well.
    EXPECT_THROW(IncYear(day, std::numeric_limits<int>::min()), EConvertError);
    EXPECT_THROW(IncWeek(day, 613566757), EConvertError);
    EXPECT_THROW(IncWeek(day, std::numeric_limits<int>::min()), EConvertError);
    // 7975 years on from 2024 reaches 9999, the last year allowed, so this step still succeeds.
    EXPECT_EQ(IncYear(day, 7975), at(9999, 1, 1));
}

TEST(DateTime, SpansCountWholeUnitsInEitherOrder)
{
    // Only whole units are counted. 31 Jan 12:00 to 29 Feb 11:00 is an hour short of 29 days, so
    // it gives 28 days and no month, while at midnight it is one month. From -1.25 to 1899-12-31
    // 06:00 the doubles differ by 2.5, yet the span is 2 days because the negative value's
    // fraction counts forward.
    struct Case
    {
        TDateTime a, b;
        int days, months, years;
    } cases[] = {
        {at(2024, 1, 31), at(2024, 2, 29), 29, 1, 0}, {at(2024, 1, 31, 12), at(2024, 2, 29, 11), 28, 0, 0},
        {at(2021, 3, 1), at(2022, 3, 1), 365, 12, 1}, {at(2024, 2, 29), at(2025, 2, 28), 365, 12, 1},
        {at(2022, 3, 2), at(2021, 3, 1), 366, 12, 1}, {-1.25, at(1899, 12, 31, 6), 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DateTimeToSqlText(c.a).toStdString() + " .. " + DateTimeToSqlText(c.b).toStdString());
        EXPECT_EQ(DaysBetween(c.a, c.b), c.days);
        EXPECT_EQ(MonthsBetween(c.a, c.b), c.months);
        EXPECT_EQ(YearsBetween(c.a, c.b), c.years);
    }
}

TEST(DateTime, DateRangeBetweenCountsTotalsWhicheverComesFirst)
{
    // Each unit is a separate total, not a years-months-days breakdown: 15 Jan 2023 to 15 Feb 2024
    // is 396 days, 13 months and 1 year. Ending on 14 Sep gives 7 months because the eighth is one
    // day short, and swapped ends count the same.
    struct Case
    {
        TDateTime from, to;
        qint64 days, months, years;
    } cases[] = {
        {at(2023, 1, 15), at(2024, 2, 15), 396, 13, 1}, {at(2023, 1, 15), at(2023, 9, 14), 242, 7, 0},
        {at(2024, 2, 15), at(2023, 1, 15), 396, 13, 1}, {at(2024, 1, 1), at(2024, 1, 1), 0, 0, 0},
        {at(2024, 1, 10), at(2024, 1, 5), 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DateTimeToSqlText(c.from).toStdString() + " .. " + DateTimeToSqlText(c.to).toStdString());
        qint64 days = 0, months = 0, years = 0;
        GetDateRangeBetween(c.from, c.to, days, months, years);
        EXPECT_EQ(days, c.days);
        EXPECT_EQ(months, c.months);
        EXPECT_EQ(years, c.years);
    }
}

TEST(DateTime, DayOfWeekCountsFromSunday)
{
    EXPECT_EQ(DayOfWeek(at(2024, 3, 3)), 1); // a Sunday
    // DayOfTheWeek gives the same Sunday as 7 and Monday follows as 1, so it counts from Monday,
    // unlike DayOfWeek.
    EXPECT_EQ(DayOfTheWeek(at(2024, 3, 3)), 7);
    EXPECT_EQ(DayOfWeek(at(2024, 3, 4)), 2);
}

TEST(Clock, FixedMomentUntilReset)
{
    const TDateTime moment = at(2024, 6, 15, 14, 30);
    // While fixed, Now returns the moment and Date returns its day; reset must follow so later
    // tests see the running clock.
    HostClock::setFixed(moment);
    EXPECT_EQ(Now(), moment);
    EXPECT_EQ(Date(), at(2024, 6, 15));
    HostClock::reset();
    EXPECT_FALSE(HostClock::isFixed());
    // The running clock is checked only loosely, by being later than a past date.
    EXPECT_GT(Now(), at(2024, 1, 1));
}

// The running clock is the local wall clock of the zone set now, including zones half an hour off UTC
// and a zone changed within the same second.
TEST(Clock, RunningClockFollowsTheZoneAtOnce)
{
    const QByteArray previousTz = qgetenv("TZ");
    for (const char* zone : {"UTC", "Asia/Kolkata", "America/St_Johns", "Europe/Berlin", "UTC"}) {
        SCOPED_TRACE(zone);
        qputenv("TZ", zone);
        tzset();
        // Now is bracketed by Qt's local time read just before and just after, so a clock still
        // using an earlier zone's offset would fall outside the bracket.
        const TDateTime before = QDateTimeToDateTime(QDateTime::currentDateTime());
        const TDateTime now = Now();
        const TDateTime after = QDateTimeToDateTime(QDateTime::currentDateTime());
        EXPECT_LE(before, now);
        EXPECT_LE(now, after);
    }
    if (previousTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previousTz);
    tzset();
}
