/*
 * Tests the number, argument and date formatters and the text-to-number parsers under German and
 * English settings built once at namespace scope. Most tests run tables of pattern, value and
 * expected text through one EXPECT each, with SCOPED_TRACE naming the failing row. Error paths are
 * judged by the text of the EConvertError thrown, which messageOf captures. The typed-number
 * reader is checked both for the texts it accepts and by reading back what TypedNumberText writes.
 */
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "host/rtl/PercentFormat.h"
#include "host/rtl/TypedNumberText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using testing::AllOf;
using testing::HasSubstr;

namespace {
// Shared read-only by all tests; tests that need another convention copy one of these and change
// separators.
const TFormatSettings German = TFormatSettings::German();
const TFormatSettings English = TFormatSettings::English();

// Returns the message of the EConvertError thrown by call. If nothing is thrown it returns a
// marker text, so a HasSubstr match fails instead of passing; other exception types propagate.
std::string messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const EConvertError& e) {
        return e.what();
    }
    return "(no EConvertError)";
}
} // namespace

TEST(FormatFloat, GermanAndEnglishSettings)
{
    // The comma and dot in a pattern stand for grouping and decimals and are replaced by the
    // settings' characters. A second section after ';' formats negatives without a sign, an empty
    // one falls back to the first with '-', and a third applies when the value rounds to zero, as
    // 0.001 does.
    struct Case
    {
        const char* fmt;
        double value;
        const char* german;
        const char* english;
    } cases[] = {
        {"#,##0.00", 1234567.891, "1.234.567,89", "1,234,567.89"},
        {"#,##0.00", -1234567.891, "-1.234.567,89", "-1,234,567.89"},
        {"#,##0.00", 0, "0,00", "0.00"},
        {"#,##0.00", 999.999, "1.000,00", "1,000.00"},
        {"#,##0.00", 1e15, "1.000.000.000.000.000,00", "1,000,000,000,000,000.00"},
        {"#,##0", 123, "123", "123"},
        {"0.00", 1.125, "1,13", "1.13"},  // an exact tie: away from zero
        {"0.00", 2.675, "2,67", "2.67"},  // stored just below the tie
        {"0.00", -0.001, "0,00", "0.00"}, // no "-0,00"
        {"0.###", 1.5, "1,5", "1.5"},
        {"0.###", 2, "2", "2"},
        {"#.##", 0.5, ",5", ".5"},
        {"000", 7, "007", "007"},
        {"00-00", 1234, "12-34", "12-34"},
        {"0.00;(0.00)", -3.456, "(3,46)", "(3.46)"},
        {"0.00;(0.00);\"nil\"", 0.001, "nil", "nil"},
        {"0.00;;'nil'", -5, "-5,00", "-5.00"},
        {"0.0000000000\"%\"", 12.5, "12,5000000000%", "12.5000000000%"},
        {"0.00E+00", 1234.5, "1,23E+03", "1.23E+03"},
        {"0.00E-00", 0.000123, "1,23E-04", "1.23E-04"},
        {"##0.0E+0", 12345, "123,5E+2", "123.5E+2"},
        {"\"EUR \"#,##0.00", 1234.5, "EUR 1.234,50", "EUR 1,234.50"},
        {"", 0.1, "0,1", "0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fmt) + " / " + std::to_string(c.value));
        EXPECT_EQ(FormatFloat(c.fmt, c.value, German), c.german);
        EXPECT_EQ(FormatFloat(c.fmt, c.value, English), c.english);
    }
}

TEST(FormatFloat, SettingsFromAGermanLocaleMatchTheBuiltInOnes)
{
    // For de_DE the settings from QLocale must match the built-in German ones. Month names are
    // indexed from January at 0, so index 2 is March, and day names start at Sunday.
    const TFormatSettings fromLocale = TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatFloat("#,##0.00", -1234567.891, fromLocale), "-1.234.567,89");
    EXPECT_EQ(fromLocale.LongMonthNames.value(2), QString::fromUtf8("März"));
    EXPECT_EQ(fromLocale.LongDayNames.value(0), "Sonntag");
    // Only the first six characters are compared, leaving the year's width open.
    EXPECT_EQ(FormatDateTime("ddddd", EncodeDate(2024, 3, 5), fromLocale).left(6), "05.03.");
    EXPECT_EQ(FormatDateTime("hh:nn", EncodeTime(7, 8, 0, 0), fromLocale), "07:08");
}

TEST(Format, ArgumentsWithIndexWidthAndPrecision)
{
    // Specifiers take an optional index and colon, '-', a width and a precision. An index also
    // moves where the next plain specifier reads, and '*' takes the width from the arguments. %x
    // and %u show negatives as 32-bit unsigned, and %f, %n and %m default to two decimals with the
    // settings' separators.
    struct Case
    {
        const char* fmt;
        QVariantList args;
        const char* expected;
    } cases[] = {
        {"%1:s %0:s", {"world", "hello"}, "hello world"},
        {"%1:s %s", {"a", "b", "c"}, "b c"}, // an index moves the next argument on
        {"%s has %d items", {"list", 3}, "list has 3 items"},
        {"[%5d|%-5d]", {42, 42}, "[   42|42   ]"},
        {"%.3d %d", {7, qint64(-9223372036854775807LL - 1)}, "007 -9223372036854775808"},
        {"%x %x %.4x", {255, -1, 10}, "FF FFFFFFFF 000A"},
        {"%u", {-1}, "4294967295"},
        {"%*d", {5, 42}, "   42"},
        {"[%10.4s]", {"abcdefg"}, "[      abcd]"},
        {"%.2f|%f", {3.14159, 2}, "3,14|2,00"},
        {"%n", {1234567.891}, "1.234.567,89"},
        {"%.0n", {-1234.5}, "-1.235"},
        {"%m|%m", {1234.5, -2}, "1.234,50 \u20AC|-2,00 \u20AC"},
        {"%g|%g", {0.5, 1e20}, "0,5|1E20"},
        {"%e", {1234.5}, "1,23450000000000E+003"},
        {"100%% %s", {QVariant::fromValue(nullptr)}, "100% "},
        {"%s %s", {true, 1.5}, "True 1,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fmt);
        // German is passed throughout, hence the decimal commas and the euro sign.
        EXPECT_EQ(Format(c.fmt, c.args, German), QString::fromUtf8(c.expected));
    }
}

TEST(Format, MissingOrMistypedArgumentsRaiseClearErrors)
{
    // Each message quotes the format or the failing specifier and states the argument's index and
    // what was wrong with it.
    EXPECT_THAT(messageOf([] { Format("%s and %s", {"one"}, German); }),
                AllOf(HasSubstr("%s and %s"), HasSubstr("no argument 1"), HasSubstr("1 given")));
    EXPECT_THAT(messageOf([] { Format("%2:s", {"a", "b"}, German); }), HasSubstr("no argument 2 for \"%2:s\""));
    EXPECT_THAT(messageOf([] { Format("%d items", {"many"}, German); }),
                AllOf(HasSubstr("argument 0 for \"%d\""), HasSubstr("many"), HasSubstr("not an integer")));
    EXPECT_THAT(messageOf([] { Format("%.2f", {"x"}, German); }), HasSubstr("not a number"));
    EXPECT_THAT(messageOf([] { Format("%d", {1.5}, German); }), HasSubstr("not an integer"));
    EXPECT_THAT(messageOf([] { Format("%q", {1}, German); }), HasSubstr("unknown type in \"%q\""));
    // A trailing '%' with no type letter raises.
    EXPECT_THAT(messageOf([] { Format("50%", {}, German); }), HasSubstr("has no type"));
}

// Scripts pass formats and widths; none may ask for gigabytes of padding.
TEST(Format, WidthsAndPrecisionsPastTheBoundRaise)
{
    EXPECT_THAT(messageOf([] { Format("%999999999d", {1}, German); }),
                AllOf(HasSubstr("width 999999999"), HasSubstr("\"%999999999d\"")));
    EXPECT_THAT(messageOf([] { Format("%.999999999x", {1}, German); }), HasSubstr("precision 999999999"));
    // A width taken through '*' is bounded like one written in the format.
    EXPECT_THAT(messageOf([] { Format("%*s", {std::numeric_limits<int>::max(), "a"}, German); }),
                HasSubstr("width 2147483647"));
    EXPECT_THAT(messageOf([] { IntToHex(1, std::numeric_limits<int>::max()); }), HasSubstr("2147483647 digits"));
    // MaxFormatWidth itself is allowed and yields exactly that many characters.
    EXPECT_EQ(Format("%*d", {MaxFormatWidth, 1}, German).size(), MaxFormatWidth);
}

TEST(FormatDateTime, LettersOfTheRunTime)
{
    const TDateTime morning = EncodeDateTime(2024, 3, 5, 7, 8, 9, 45);
    const TDateTime afternoon = EncodeDateTime(2024, 3, 5, 15, 4, 0, 0);
    struct Case
    {
        const char* fmt;
        TDateTime value;
        // Held by reference to the namespace-scope settings, which exist for the whole run.
        const TFormatSettings& settings;
        const char* expected;
    } cases[] = {
        {"dd.mm.yyyy hh:nn:ss", morning, German, "05.03.2024 07:08:09"},
        {"d/m/yy", morning, German, "5.3.24"},
        {"dddd, d. mmmm yyyy", morning, German, "Dienstag, 5. März 2024"},
        {"ddd d mmm", morning, English, "Tue 5 Mar"},
        {"hh:mm", morning, German, "07:08"}, // m after h is the minute
        {"h:nn am/pm", afternoon, English, "3:04 pm"},
        {"h:nn AMPM", afternoon, English, "3:04 PM"},
        {"s.zzz|z", morning, German, "9.045|45"},
        {"yyyy'T'hh\"h\"", morning, German, "2024T07h"},
        {"c", morning, German, "05.03.2024 07:08:09"},
        {"c", DateOf(morning), German, "05.03.2024"},
        {"ddddd t", morning, English, "05/03/2024 07:08"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fmt);
        EXPECT_EQ(FormatDateTime(c.fmt, c.value, c.settings), QString::fromUtf8(c.expected));
    }
}

TEST(FloatToStr, GeneralAndFixedForms)
{
    // Without settings, '.' is the decimal separator. The general form keeps 15 significant digits
    // and switches to an exponent for very large or small values, yet 0.00001 stays fixed.
    struct Case
    {
        QString actual;
        const char* expected;
    } cases[] = {
        {FloatToStr(0.1), "0.1"},
        {FloatToStr(-0.5), "-0.5"},
        {FloatToStr(100), "100"},
        {FloatToStr(1e20), "1E20"},
        {FloatToStr(1.5e-7), "1.5E-7"},
        {FloatToStr(0.00001), "0.00001"},
        {FloatToStr(123456789012345678.0), "1.23456789012346E17"},
        {FloatToStr(1.0 / 3, German), "0,333333333333333"},
        {FloatToStrF(1234.5678, ffFixed, 15, 2), "1234.57"},
        {FloatToStrF(1234.5678, ffNumber, 15, 2), "1,234.57"},
        {FloatToStrF(1234.5, ffExponent, 4, 2), "1.235E+03"},
        {FloatToStrF(-1234.5, ffCurrency, 15, 2, German), "-1.234,50 \u20AC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
    }
}

TEST(StrToNumber, ParsesWhatScriptAuthorsWriteAndRejectsTheRest)
{
    // Only the settings' decimal separator is read, with no grouping. A sign, an exponent and
    // surrounding spaces are accepted, while 'inf' and an exponent overflowing double fail.
    struct FloatCase
    {
        const char* text;
        const TFormatSettings& settings;
        bool valid;
        double value;
    } floats[] = {
        {"1234,5", German, true, 1234.5}, {" -12 ", German, true, -12}, {"1.5e3", English, true, 1500},
        {"+.5", English, true, 0.5},      {"1234.5", German, false, 0}, {"1,234.5", English, false, 0},
        {"", English, false, 0},          {"abc", English, false, 0},   {"inf", English, false, 0},
        {"1e999", English, false, 0},
    };
    for (const FloatCase& c : floats) {
        SCOPED_TRACE(c.text);
        double value = 0;
        EXPECT_EQ(TryStrToFloat(c.text, value, c.settings), c.valid);
        if (c.valid) {
            EXPECT_EQ(value, c.value);
        }
    }
    EXPECT_THAT(messageOf([] { StrToFloat("abc"); }), HasSubstr("'abc' is not a valid floating point value"));

    struct IntCase
    {
        const char* text;
        bool valid;
        qint64 value;
    } ints[] = {
        {"42", true, 42},
        {" -12 ", true, -12},
        {"$FF", true, 255},
        {"0x10", true, 16},
        {"-9223372036854775808", true, std::numeric_limits<qint64>::min()},
        {"9223372036854775808", false, 0},
        {"$FFFFFFFFFFFFFFFF", true, -1},
        {"1.5", false, 0},
        {"", false, 0},
        {"12a", false, 0},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.text);
        qint64 value = 0;
        EXPECT_EQ(TryStrToInt64(c.text, value), c.valid);
        if (c.valid) {
            EXPECT_EQ(value, c.value);
        }
    }
    // StrToIntDef works in 32 bits: 2147483648 is one past int's maximum, so the default -1 is
    // returned.
    EXPECT_EQ(StrToIntDef("2147483648", -1), -1);
    EXPECT_THAT(messageOf([] { StrToInt("x1"); }), HasSubstr("'x1' is not a valid integer value"));
}

// Numbers as people type them into forms: the formats' grouping in threes and decimal separator, nothing
// read in the other convention; the edit text reads back to the same number.
TEST(TypedNumbers, GroupingAndDecimalsOfTheFormatsOnly)
{
    // Variants copy German and swap separators. The Swiss-style one groups with U+2019 and also
    // reads a plain apostrophe; the French-style one groups with U+202F and also reads a plain or
    // no-break space.
    TFormatSettings swiss = German;
    swiss.ThousandSeparator = QChar(0x2019);
    swiss.DecimalSeparator = u'.';
    TFormatSettings french = German;
    french.ThousandSeparator = QChar(0x202F);
    struct Case
    {
        const char* text;
        const TFormatSettings& settings;
        bool valid;
        double value;
    } cases[] = {
        {"1.000", German, true, 1000},         {"1.000,50", German, true, 1000.5},     {"1,5", German, true, 1.5},
        {"-1.234.567,891", German, true, -1234567.891}, {" 1000,5 ", German, true, 1000.5}, {",5", German, true, 0.5},
        {"1.5", German, false, 0},             {"10.00", German, false, 0},            {"1.0000", German, false, 0},
        {"1,000.50", German, false, 0},        {"1,5,0", German, false, 0},            {".000", German, false, 0},
        {"1,000", English, true, 1000},        {"1,000.50", English, true, 1000.5},    {"1.5", English, true, 1.5},
        {"+12", English, true, 12},            {"1,5", English, false, 0},             {"1.000,50", English, false, 0},
        {"1e3", English, false, 0},            {"", English, false, 0},                {"-", English, false, 0},
        {"abc", English, false, 0},            {"12 34", English, false, 0},           {"1'000.5", swiss, true, 1000.5},
        {"1\u2019000", swiss, true, 1000},    {"1 000,5", french, true, 1000.5},      {"1\u00a0000", french, true, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting at -7 shows that a rejected text leaves value untouched.
        double value = -7;
        EXPECT_EQ(TryReadTypedNumber(QString::fromUtf8(c.text), value, c.settings), c.valid);
        EXPECT_EQ(value, c.valid ? c.value : -7);
    }
    // Text written by TypedNumberText must read back within a relative 1e-15, including zero and a
    // 17-digit value.
    for (double number : {0.0, 0.1, -1234.5, 12.345, 1e15, 0.30000000000000004, 123456789.125})
        for (const TFormatSettings* settings : {&German, &English}) {
            const QString text = TypedNumberText(number, *settings);
            double back = 0;
            EXPECT_TRUE(TryReadTypedNumber(text, back, *settings)) << text.toStdString();
            EXPECT_NEAR(back, number, std::fabs(number) * 1e-15) << text.toStdString();
        }
    // No grouping is written, only the settings' decimal separator.
    EXPECT_EQ(TypedNumberText(-1234.5, German), "-1234,5");
    EXPECT_EQ(TypedNumberText(12.345, English), "12.345");
}

TEST(FormatFloatAsPercent, PlainAndWithPercentSignInTheGivenSettings)
{
    // Without the flag the value prints as a two-decimal number; with it, a percent sign is
    // appended. Either way the value is not scaled by 100 and has no grouping.
    const struct {
        double Value;
        bool WithFormat;
        const char* English;
        const char* German;
    } cases[] = {{60, false, "60.00", "60,00"}, {12.346, true, "12.35%", "12,35%"}, {-0.5, true, "-0.50%", "-0,50%"},
                 {1234.5, false, "1234.50", "1234,50"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFloatAsPercent(c.Value, c.WithFormat, TFormatSettings::English()), QLatin1String(c.English));
        EXPECT_EQ(FormatFloatAsPercent(c.Value, c.WithFormat, TFormatSettings::German()), QLatin1String(c.German));
    }
}
