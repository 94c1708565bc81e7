/*
 * Tests for the XML value texts. Floats, dates, times and booleans must be written in a form that
 * ignores the locale and must read back to the same value. Malformed text must raise
 * EConvertError.
 */
#include "host/qvxml/XMLValueTexts.h"
#include "host/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>

TEST(XMLValueTexts, FloatsReadBackExactlyWhateverTheLocale)
{
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Covers negative zero, fractions a double cannot hold exactly, a literal above 2^53 that
  // already rounds when parsed, the largest finite double and the smallest denormal; EXPECT_EQ
  // treats -0.0 as equal to 0.0, so the sign of zero is not checked.
  for (double value : {0.0, -0.0, 12.5, 0.1, 1.0 / 3.0, -1234567.891, 1e20, 1e-5, 9007199254740993.0,
                       std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()}) {
    const QString text = FloatToXMLStr(value);
    EXPECT_FALSE(text.contains(',')) << text.toStdString();
    EXPECT_EQ(XMLStrToFloat(text), value) << text.toStdString();
  }
  // NaN never compares equal to itself, so the result is checked with isnan.
  EXPECT_TRUE(std::isnan(XMLStrToFloat(FloatToXMLStr(std::nan("")))));
  EXPECT_EQ(XMLStrToFloat(FloatToXMLStr(-HUGE_VAL)), -HUGE_VAL);
  QLocale::setDefault(saved);
}

TEST(XMLValueTexts, DatesAndTimesReadBackToTheMillisecond)
{
  struct Case {
    TDateTime value;
    const char* text;
  };
  const Case cases[] = {
    {EncodeDateTime(2024, 1, 31, 0, 0, 0, 0), "2024-01-31T00:00:00"},
    {EncodeDateTime(2024, 2, 29, 13, 45, 7, 250), "2024-02-29T13:45:07.250"},
    {EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), "1899-12-29T06:00:00"},
    {EncodeDateTime(9999, 12, 31, 23, 59, 59, 999), "9999-12-31T23:59:59.999"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateTimeToXMLStr(c.value), QString::fromLatin1(c.text));
    EXPECT_EQ(XMLStrToDateTime(DateTimeToXMLStr(c.value)), c.value) << c.text;
  }
  EXPECT_EQ(DateToXMLStr(EncodeDate(2024, 3, 1)), QStringLiteral("2024-03-01"));
  EXPECT_EQ(XMLStrToDate(QStringLiteral("2024-03-01")), EncodeDate(2024, 3, 1));
  EXPECT_EQ(XMLStrToTime(TimeToXMLStr(EncodeTime(8, 5, 3, 7))), EncodeTime(8, 5, 3, 7));
  // MinDateTime is written as an empty string, and an empty string reads back as MinDateTime.
  EXPECT_EQ(DateTimeToXMLStr(MinDateTime), QString());
  EXPECT_EQ(XMLStrToDateTime(QString()), MinDateTime);
  // When reading, a space instead of "T" and missing seconds are accepted.
  EXPECT_EQ(XMLStrToDateTime(QStringLiteral("2024-03-01 10:00")), EncodeDateTime(2024, 3, 1, 10, 0, 0, 0));
}

TEST(XMLValueTexts, BooleansAndBadTexts)
{
  EXPECT_EQ(BoolToXMLStr(true), QStringLiteral("1"));
  EXPECT_TRUE(XMLStrToBool(QStringLiteral("TRUE")));
  EXPECT_FALSE(XMLStrToBool(QStringLiteral("0")));
  for (const char* bad : {"yes", "", "2"})
    EXPECT_THROW(XMLStrToBool(QString::fromLatin1(bad)), EConvertError) << bad;
  for (const char* bad : {"1,5", "abc", ""})
    EXPECT_THROW(XMLStrToFloat(QString::fromLatin1(bad)), EConvertError) << bad;
  // In order: an impossible day, day-first order, hour 25, and trailing text.
  for (const char* bad : {"2024-02-30", "31.01.2024", "2024-01-31T25:00:00", "2024-01-31X"})
    EXPECT_THROW(XMLStrToDateTime(QString::fromLatin1(bad)), EConvertError) << bad;
}
