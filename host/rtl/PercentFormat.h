#pragma once

#include "host/rtl/Format.h"

// A percentage as texts show it: "0.00" (12.5 gives "12.50"), with withFormat followed by "%" ("12.50%").
NWM_RTL_EXPORT QString FormatFloatAsPercent(double value, bool withFormat, const TFormatSettings& settings);
