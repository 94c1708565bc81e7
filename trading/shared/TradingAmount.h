#pragma once
// A trading result is booked with at most four decimal places, the precision every other booking's amount
// fits (amounts of two places times percentages of two): a share of a result (16.6666666666667) is no
// more exact than the money it stands for. Ties go to the even neighbour. Header-only.
#include "host/rtl/Math.h"

inline double TradingAmount(double AAmount) { return RoundTo(AAmount, -4); }
