/*
 * Both booking entries of the engine's person-account interface throw an Exception on every call,
 * so no record is added and no id is returned.
 */
#include "_NWMEnginePersonBookings.h"

#include "host/rtl/Exceptions.h"

qint64 TNWMEnginePersonBookings::AddAccountRecord(const TNWMAccountBooking&, qint64) {
  throw Exception(QStringLiteral("Person account bookings through storno rules are not available yet"));
}

qint64 TNWMEnginePersonBookings::AddPersonAccountRecord(const TNWMAccountBooking&) {
  throw Exception(QStringLiteral("Person account records are not available yet"));
}
