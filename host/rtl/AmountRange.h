#pragma once
// What an amount may be: finite and below one trillion in size (at most 999,999,999,999.99 either side
// of zero). Up to there a sum of many amounts still keeps every cent; a value a file gives beyond it
// (1e300) is a broken value, not money, and is refused where it is read.
#include "host/rtl/RtlExport.h"

#include <QString>

inline constexpr double AmountLimit = 1e12;

NWM_RTL_EXPORT bool IsAmountInRange(double value);
// EConvertError naming the text unless the value is an amount in range.
NWM_RTL_EXPORT void CheckAmountRange(double value, const QString& text);
