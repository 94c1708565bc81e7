/*
 * Tests rounding to a decimal digit in double and long double, tolerant comparison of doubles, and
 * the range check for amounts.
 */
#include "host/rtl/AmountRange.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Math.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

TEST(RoundTo, HalfCentsGoToTheEvenNeighbourOnTheExactValue)
{
    struct Case
    {
        double value;
        int digit;
        double rounded;
        // The expected SimpleRoundTo value. rounded is RoundTo's value, whose ties go to the even
        // neighbour only when the stored value is an exact tie.
        double simpleRounded; // ties away from zero
    } cases[] = {
        {1.125, -2, 1.12, 1.13},
        {0.125, -2, 0.12, 0.13},
        {1.375, -2, 1.38, 1.38},
        {-1.125, -2, -1.12, -1.13},
        {2.675, -2, 2.67, 2.67}, // 2.675 is stored as 2.67499999...
        {1.135, -2, 1.14, 1.14}, // stored as 1.13500000...9
        {2.5, 0, 2, 3},
        {3.5, 0, 4, 4},
        {1250, 2, 1200, 1300},
        {1350, 2, 1400, 1400},
        {1234.5678, -3, 1234.568, 1234.568},
        {0.1 + 0.2, -2, 0.3, 0.3},
        {123456789.125, -2, 123456789.12, 123456789.13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " at " << c.digit);
        // 1.125 is exactly representable, so it is a true tie: RoundTo gives 1.12 and
        // SimpleRoundTo 1.13. 2.675 is stored just below its tie, so both give 2.67.
        EXPECT_EQ(RoundTo(c.value, c.digit), c.rounded);
        EXPECT_EQ(SimpleRoundTo(c.value, c.digit), c.simpleRounded);
    }
    // Digit -21 here and 21 in the long double test are both refused with EConvertError.
    EXPECT_THROW(RoundTo(1, -21), EConvertError);
}

TEST(RoundTo, TheExtendedFormJudgesTheExtendedValue)
{
    EXPECT_EQ(RoundTo(0.125L, -2), 0.12L);
    EXPECT_EQ(RoundTo(0.375L, -2), 0.38L);
    EXPECT_EQ(RoundTo(-2.5L, 0), -2.0L);
    // Just above the tie in long double; the double form cuts it to the tie first.
    const long double above = 0.125L + 0x1p-60L;
    EXPECT_EQ(RoundTo(above, -2), 0.13L);
    // Converting to double lands on 0.125 exactly, a tie that goes to even. The long double value
    // lies above it and rounds up.
    EXPECT_EQ(RoundTo(double(above), -2), 0.12);
    EXPECT_EQ(RoundTo(1250.0L, 2), 1200.0L);
    EXPECT_THROW(RoundTo(1.0L, 21), EConvertError);
}

TEST(SameValue, ToleranceFollowsTheSmallerMagnitude)
{
    EXPECT_TRUE(SameValue(0.1 + 0.2, 0.3));
    EXPECT_TRUE(SameValue(1e6 + 1e-7, 1e6));
    // A relative gap of 1e-4 fails the default tolerance but passes an explicit 0.001.
    EXPECT_FALSE(SameValue(1, 1.0001));
    EXPECT_TRUE(SameValue(1, 1.0001, 0.001));
    EXPECT_TRUE(IsZero(1e-13));
    EXPECT_FALSE(IsZero(1e-9));
}

TEST(AmountRange, AnAmountIsFiniteAndBelowOneTrillion)
{
    const struct
    {
        double value;
        bool inRange;
    } cases[] = {
        {0, true},
        {999999999999.99, true},
        {-999999999999.99, true},
        {1e12, false},
        {-1e12, false},
        {1e300, false},
        {-1e308, false},
        {std::numeric_limits<double>::infinity(), false},
        {std::nan(""), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(IsAmountInRange(c.value), c.inRange);
        if (c.inRange)
            EXPECT_NO_THROW(CheckAmountRange(c.value, QStringLiteral("x")));
        else
            EXPECT_THROW(CheckAmountRange(c.value, QStringLiteral("x")), EConvertError);
    }
    try {
        CheckAmountRange(1e300, QStringLiteral(" 1E300 "));
        ADD_FAILURE() << "refused";
    } catch (const EConvertError& e) {
        // The message quotes the text it was given, trimmed of spaces, not the parsed number.
        EXPECT_EQ(e.Message(), QStringLiteral("'1E300' is beyond the range of an amount (at most 999,999,999,999.99 either side of zero)"));
    }
}
