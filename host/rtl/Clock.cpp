#include "host/rtl/Clock.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace {
// NaN: the clock runs; any other value: the fixed moment.
std::atomic<double> fixedMoment{std::numeric_limits<double>::quiet_NaN()};
} // namespace

TDateTime Now()
{
    const double fixed = fixedMoment.load();
    return std::isnan(fixed) ? QDateTimeToDateTime(QDateTime::currentDateTime()) : fixed;
}

TDateTime Date() { return DateOf(Now()); }

void HostClock::setFixed(TDateTime value) { fixedMoment.store(value); }

void HostClock::reset() { fixedMoment.store(std::numeric_limits<double>::quiet_NaN()); }

bool HostClock::isFixed() { return !std::isnan(fixedMoment.load()); }
