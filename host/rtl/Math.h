#pragma once

#include "host/rtl/RtlExport.h"

#include <type_traits>

// digit -2 rounds to hundredths, 2 to hundreds (-20..20, else EConvertError). Ties go to the even
// neighbour; the double's exact value decides what is a tie, so 2.675 (stored just below) gives 2.67.
NWM_RTL_EXPORT double RoundTo(double value, int digit);
// The same rule on the extended value, for sums kept in long double; the double form cuts the
// value to double first.
NWM_RTL_EXPORT long double RoundTo(long double value, int digit);
// Integers round as doubles (without this an int argument would fit both forms equally).
template <class T>
    requires std::is_integral_v<T>
double RoundTo(T value, int digit)
{
    return RoundTo(double(value), digit);
}
// As RoundTo, ties away from zero.
NWM_RTL_EXPORT double SimpleRoundTo(double value, int digit = -2);

// eps 0 picks a tolerance relative to the smaller magnitude (at least 1e-12).
NWM_RTL_EXPORT bool SameValue(double a, double b, double eps = 0);
NWM_RTL_EXPORT bool IsZero(double value, double eps = 0);
