#pragma once

#include <QByteArray>

// The decimal digits of a double after rounding half away from zero, as the number formatters need
// them: value = 0.d1d2d3... x 10^Exponent. Internal to the run-time library.
struct FloatDigits
{
    bool Negative = false;
    QByteArray Digits; // significant digits, no leading or trailing zeros; empty for zero
    int Exponent = 0;  // digits before the decimal point (may be 0 or negative)

    bool isZero() const { return Digits.isEmpty(); }
    // Digit i counted from the first significant one, '0' past the end.
    char digit(int i) const { return i >= 0 && i < Digits.size() ? Digits[i] : '0'; }

    // Rounded at `decimals` places after the point, but to no more than 17 significant digits, the
    // most a double carries; beyond them zeros follow.
    static FloatDigits fixed(double value, int decimals);
    // Rounded to `precision` significant digits (1..17; more give zeros).
    static FloatDigits significant(double value, int precision);

    // An extended-precision value's digits rounded half away from zero at `precision` significant digits
    // (1..40), from its exact binary value.
    static FloatDigits significantExtended(long double value, int precision);
    // These digits rounded half away from zero to `count` significant digits (0 or less: to the digit
    // before the first one).
    FloatDigits rounded(int count) const;
};
