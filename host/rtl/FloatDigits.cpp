#include "host/rtl/FloatDigits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {
constexpr int MaxSignificant = 17;

// True when the exact value of v lies halfway between two multiples of 10^-decimals. A double
// m * 2^-k (m odd) has exactly k decimals, the last one a 5; so for decimals >= 0 it is a tie only
// when k == decimals + 1. fmod is exact, so no rounding error enters either test.
bool isTie(double v, int decimals)
{
    v = std::fabs(v);
    if (decimals >= 0) return std::fmod(std::ldexp(v, decimals + 1), 2.0) == 1.0;
    if (decimals < -22) return false; // 10^23 is not exact as a double; no practical ties there
    const double unit = std::pow(10.0, -decimals);
    return std::fmod(v, unit) == unit / 2;
}

// to_chars rounds ties to even; a tie nudged one step away from zero rounds away from zero instead.
double awayFromZeroAtTies(double v, int decimals)
{
    return isTie(v, decimals) ? std::nextafter(v, std::copysign(std::numeric_limits<double>::infinity(), v)) : v;
}

// Reads the output of to_chars (fixed or scientific) into digits and exponent.
FloatDigits parse(const char* begin, const char* end, bool negative)
{
    FloatDigits result;
    result.Digits.reserve(end - begin);
    int exponent10 = 0;
    int beforePoint = 0;
    bool afterPoint = false;
    for (const char* p = begin; p != end; ++p) {
        if (*p == '-') continue;
        if (*p == '.') {
            afterPoint = true;
        } else if (*p == 'e') {
            std::from_chars(p[1] == '+' ? p + 2 : p + 1, end, exponent10);
            break;
        } else {
            result.Digits.append(*p);
            if (!afterPoint) ++beforePoint;
        }
    }
    result.Exponent = beforePoint + exponent10;
    qsizetype leading = 0;
    while (leading < result.Digits.size() && result.Digits[leading] == '0') ++leading;
    result.Digits.remove(0, leading);
    result.Exponent -= int(leading);
    while (!result.Digits.isEmpty() && result.Digits.endsWith('0')) result.Digits.chop(1);
    if (result.Digits.isEmpty()) result.Exponent = 0;
    result.Negative = negative && !result.Digits.isEmpty();
    return result;
}

// The decimal exponent of v (digits before the point), without rounding it up.
int exponentOf(double v)
{
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific, 25);
    // "d.ddd...e+XX" with a first digit other than zero: one digit before the point, then the exponent.
    const char* const last = end;
    const char* const first = buffer[0] == '-' ? buffer + 1 : buffer;
    const char* const e = std::find(first, last, 'e');
    if (first == last || *first == '0' || e == last)
        return parse(buffer, end, false).Exponent;
    int exponent10 = 0;
    std::from_chars(e[1] == '+' ? e + 2 : e + 1, last, exponent10);
    return 1 + exponent10;
}
} // namespace

FloatDigits FloatDigits::significant(double value, int precision)
{
    if (value == 0 || !std::isfinite(value)) return {};
    precision = std::clamp(precision, 1, MaxSignificant);
    const int decimals = precision - exponentOf(value);
    const double v = awayFromZeroAtTies(value, decimals);
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific, precision - 1);
    return parse(buffer, end, value < 0);
}

FloatDigits FloatDigits::fixed(double value, int decimals)
{
    if (value == 0 || !std::isfinite(value)) return {};
    if (exponentOf(value) + decimals > MaxSignificant) return significant(value, MaxSignificant);
    const double v = awayFromZeroAtTies(value, decimals);
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    return parse(buffer, end, value < 0);
}

FloatDigits FloatDigits::significantExtended(long double value, int precision)
{
    if (value == 0 || !std::isfinite(value)) return {};
    // 60 correctly rounded digits: the first `precision` of them and the rounding digit are exact unless
    // the value lies within 10^-60 of a tie, which no 64-bit mantissa in range comes near
    char buffer[96];
    const int length = std::snprintf(buffer, sizeof buffer, "%.59Le", value);
    return parse(buffer, buffer + length, value < 0).rounded(std::clamp(precision, 1, 40));
}

FloatDigits FloatDigits::rounded(int count) const
{
    if (count >= Digits.size()) return *this;
    FloatDigits result;
    result.Negative = Negative;
    result.Exponent = Exponent;
    const bool up = count >= 0 && digit(count) >= '5';
    if (count > 0) result.Digits = Digits.left(count);
    if (up) {
        qsizetype i = result.Digits.size() - 1;
        while (i >= 0 && result.Digits[i] == '9') result.Digits[i--] = '0';
        if (i >= 0) {
            ++result.Digits[i];
        } else {
            result.Digits.prepend('1');
            ++result.Exponent;
        }
    }
    while (!result.Digits.isEmpty() && result.Digits.endsWith('0')) result.Digits.chop(1);
    if (result.Digits.isEmpty()) result = {};
    return result;
}
