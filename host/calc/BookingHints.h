#pragma once
// Extra values of a booking (its AInfo) that are no columns: the engine reads them while it books and
// writes them into no row. Every other extra value names a column of the rows the booking writes.
#include <QString>

namespace BookingHints {

// The exchange-rate stamp (an id) at which the booking's person rows are converted from the contract's
// currency into the person's, in place of the stamp valid at each row's value date. A correction's new
// version books at the rate its replaced version was booked at, so that only the changed amount meets a
// new rate.
inline QString RateStamp() { return QStringLiteral("exratestampid"); }

inline bool IsHint(const QString& AName) { return AName.compare(RateStamp(), Qt::CaseInsensitive) == 0; }

}  // namespace BookingHints
