#pragma once
// Special provisions: the provision participants of a person receive their parts of a booking that an
// item handles for that person, each part as one person account record of the participant; the item
// learns the total passed on. An information query only reports the parts.
#include "host/calc/CalcTypes.h"
#include "host/calc/INWMCalcRecord.h"

#include <QString>

class TdmPluginNWMCalculations;
class TQVRecordSet;

class TNWMSpecialProvisions {
public:
  explicit TNWMSpecialProvisions(TdmPluginNWMCalculations& AOwner) : FOwner(AOwner) {}

  // AAmountUsed receives the sum of the parts, also of those reported to an information query.
  // Errors of the participants' bookings propagate; parts booked before stay.
  void AddSpecialProvision(INWMCalcRecord* ANWMCalcRecord, qint64 AddressID, double Amount, const QString& Descr,
                           qint64 PayRecordType, TStructBookingMode AStructBookingMode, double& AAmountUsed,
                           qint64 AccountTypeID, double AProvisionsFactor, double AProvisionsPercent,
                           INamedVariantListData* AAccountRecAdvInfo);

private:
  struct TBooking;
  struct TPart {
    double Amount;
    double Percent;
  };
  // The booking record's product type group and type, read when a row first asks for them.
  class TRecordProductTypes;

  static TQVRecordSet& Participants();
  static bool StructModeApplies(int ARowMode, TStructBookingMode ABookingMode);
  static bool SignApplies(int ASignMode, double AAmount);
  static TPart PartOf(int AAmountMode, double ARowAmount, double AAmount, double AProvisionsPercent);
  void BookPart(const TBooking& ABooking, qint64 AParticipant, const TPart& APart, const QString& AText);

  TdmPluginNWMCalculations& FOwner;
};
