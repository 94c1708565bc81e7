#pragma once
// The engine's own way into the person accounts for payouts and special provisions: the storno
// reserve rules with the payment splitter, and single person account records.
#include "_NWMPersonBookings.h"

class TdmPluginNWMCalculations;

class TNWMEnginePersonBookings : public INWMPersonBookings {
public:
  explicit TNWMEnginePersonBookings(TdmPluginNWMCalculations& AOwner) : FOwner(AOwner) {}

  qint64 AddAccountRecord(const TNWMAccountBooking& ABooking, qint64 AStornoBookingRuleID) override;
  qint64 AddPersonAccountRecord(const TNWMAccountBooking& ABooking) override;

private:
  TdmPluginNWMCalculations& FOwner;
};
