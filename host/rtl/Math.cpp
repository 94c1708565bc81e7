#include "host/rtl/Math.h"

#include "host/rtl/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

// The extended form relies on the x87 80-bit format: 10^20 and the scaled values must be exact.
static_assert(std::numeric_limits<long double>::digits >= 64, "long double needs a 64-bit mantissa");

namespace {
constexpr double DoubleResolution = 1e-12;

// Exact for the digits allowed here (10^20 needs 47 bits of mantissa).
long double powerOfTen(int exponent)
{
    long double result = 1;
    for (int i = 0; i < exponent; ++i) result *= 10;
    return result;
}

// Scales by an exact power of ten in long double, rounds with roundFn and scales back. The final
// division is done in double when the rounded value is exact there, so 112 / 100 gives the double
// nearest 1.12.
template<class RoundFn>
double roundAtDigit(double value, int digit, RoundFn roundFn)
{
    if (digit < -20 || digit > 20)
        throw EConvertError(QStringLiteral("RoundTo: digit %1 is outside -20..20").arg(digit));
    if (!std::isfinite(value)) return value;
    const long double factor = powerOfTen(std::abs(digit));
    if (digit > 0) return double(roundFn(value / factor) * factor);
    const long double rounded = roundFn(static_cast<long double>(value) * factor);
    if (std::fabs(rounded) < 0x1p53L) return double(rounded) / double(factor);
    return double(rounded / factor);
}
} // namespace

double RoundTo(double value, int digit)
{
    return roundAtDigit(value, digit, [](long double x) { return std::nearbyint(x); });
}

double SimpleRoundTo(double value, int digit)
{
    return roundAtDigit(value, digit, [](long double x) { return std::round(x); });
}

long double RoundTo(long double value, int digit)
{
    if (digit < -20 || digit > 20)
        throw EConvertError(QStringLiteral("RoundTo: digit %1 is outside -20..20").arg(digit));
    if (!std::isfinite(value)) return value;
    const long double factor = powerOfTen(std::abs(digit));
    if (digit > 0) return std::nearbyint(value / factor) * factor;
    return std::nearbyint(value * factor) / factor;
}

bool SameValue(double a, double b, double eps)
{
    if (eps == 0) eps = std::max(std::min(std::fabs(a), std::fabs(b)) * DoubleResolution, DoubleResolution);
    return std::fabs(a - b) <= eps;
}

bool IsZero(double value, double eps) { return std::fabs(value) <= (eps == 0 ? DoubleResolution : eps); }
