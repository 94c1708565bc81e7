#pragma once

#include "host/rtl/DateTime.h"
#include "host/rtl/RtlExport.h"

// The one host clock: the local wall clock, or a fixed moment that tests set.
NWM_RTL_EXPORT TDateTime Now();
NWM_RTL_EXPORT TDateTime Date();

class NWM_RTL_EXPORT HostClock
{
public:
    // Thread-safe; Now() answers value until reset().
    static void setFixed(TDateTime value);
    static void reset();
    static bool isFixed();
};
