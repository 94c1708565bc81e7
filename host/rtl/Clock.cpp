#include "host/rtl/Clock.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {
// NaN: the clock runs; any other value: the fixed moment.
std::atomic<double> fixedMoment{std::numeric_limits<double>::quiet_NaN()};

// The local date and time of one UTC second, per thread. The offset from UTC changes only at a whole
// second, so every moment of that second is its start plus the milliseconds since; converting to local
// time anew (a zone look-up under a lock) costs more than a log line's other work. A changed TZ
// variable converts anew.
struct TLocalSecond {
    qint64 UtcSecond = std::numeric_limits<qint64>::min();
    QDate LocalDate;
    int LocalMSecs = 0; // since the start of the local day
    std::string Zone;
    bool HasZone = false;
};
thread_local TLocalSecond localSecond;
} // namespace

TDateTime Now()
{
    const double fixed = fixedMoment.load();
    if (!std::isnan(fixed))
        return fixed;
    const qint64 msecs = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = msecs / 1000 - (msecs % 1000 < 0);
    const char* zone = std::getenv("TZ");
    TLocalSecond& kept = localSecond;
    if (second != kept.UtcSecond || (zone != nullptr) != kept.HasZone || (zone && kept.Zone != zone)) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::LocalTime);
        kept.UtcSecond = second;
        kept.LocalDate = local.date();
        kept.LocalMSecs = local.time().msecsSinceStartOfDay();
        kept.HasZone = zone != nullptr;
        kept.Zone = zone ? zone : "";
    }
    return QDateTimeToDateTime(kept.LocalDate, QTime::fromMSecsSinceStartOfDay(kept.LocalMSecs + int(msecs - second * 1000)));
}

TDateTime Date() { return DateOf(Now()); }

void HostClock::setFixed(TDateTime value) { fixedMoment.store(value); }

void HostClock::reset() { fixedMoment.store(std::numeric_limits<double>::quiet_NaN()); }

bool HostClock::isFixed() { return !std::isnan(fixedMoment.load()); }
