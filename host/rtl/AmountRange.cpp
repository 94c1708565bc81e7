/*
 * Tests and enforces the amount bound: finite and strictly below AmountLimit in size, so exactly
 * 1e12 fails.
 */
#include "host/rtl/AmountRange.h"

#include "host/rtl/Exceptions.h"
#include "host/rtl/ReaderTexts.h"

#include <cmath>

bool IsAmountInRange(double value)
{
    return std::isfinite(value) && std::fabs(value) < AmountLimit;
}

void CheckAmountRange(double value, const QString& text)
{
    // NaN and infinities fail here too.
    if (!IsAmountInRange(value))
        throw EConvertError(
            ReaderText("AmountRange", "'%1' is beyond the range of an amount (at most 999,999,999,999.99 either side of zero)")
                .arg(text.trimmed()));
}
