#pragma once
// The two ways into a person's accounts that payouts and special provisions book through: a person
// booking through the storno reserve rules and the payment splitter, and one single person account
// record without rule or splitter. The calculation data module gives the engine's own.
#include "plugins/src/persons/_NWMAccountBooking.h"

class INWMPersonBookings {
public:
  virtual ~INWMPersonBookings() = default;
  // The splitter's result for the remainder (the id of the last row written, -1 when none).
  virtual qint64 AddAccountRecord(const TNWMAccountBooking& ABooking, qint64 AStornoBookingRuleID) = 0;
  // The new row's id.
  virtual qint64 AddPersonAccountRecord(const TNWMAccountBooking& ABooking) = 0;
};
