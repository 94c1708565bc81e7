#pragma once
// Person bookings for tests of what books through them: each booking is kept, written as a plain row of
// "nwm_accountrecords" of the running pass (so that a rollback removes it) and logged; FailWith makes
// the next booking raise instead.
#include "plugins/src/persons/_NWMPersonBookings.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"

#include "host/data/ClientSQL.h"
#include "host/rtl/Exceptions.h"

#include <QList>

class TRecordingPersonBookings : public INWMPersonBookings {
public:
  struct TCall {
    bool ThroughRules;  // AddAccountRecord, else a single AddPersonAccountRecord
    qint64 StornoBookingRuleID;
    TNWMAccountBooking Booking;
  };

  explicit TRecordingPersonBookings(TdmPluginNWMCalculations& ACalc) : FCalc(ACalc) {}

  qint64 AddAccountRecord(const TNWMAccountBooking& ABooking, qint64 AStornoBookingRuleID) override {
    return Write({true, AStornoBookingRuleID, ABooking});
  }
  qint64 AddPersonAccountRecord(const TNWMAccountBooking& ABooking) override { return Write({false, 0, ABooking}); }

  QList<TCall> Calls;
  QString FailWith;

private:
  qint64 Write(const TCall& ACall) {
    if (!FailWith.isEmpty())
      throw Exception(std::exchange(FailWith, QString()));
    Calls.append(ACall);
    const TNWMAccountBooking& b = ACall.Booking;
    TClientSQL insert(FCalc.DatabaseRef(), QStringLiteral("nwm_accountrecords"), csaInsert);
    insert.AddField(QStringLiteral("adressid"), b.AddressID);
    insert.AddField(QStringLiteral("amount"), b.Amount);
    insert.AddField(QStringLiteral("descr"), b.Descr);
    insert.AddField(QStringLiteral("accounttypeid"), b.AccountTypeID);
    insert.AddField(QStringLiteral("ispayout"), b.IsPayOut);
    insert.AddField(QStringLiteral("calcpassid"), FCalc.CurrentCalcPass());
    const qint64 id = insert.Execute();
    FCalc.WriteLog(QStringLiteral("person booking %1").arg(b.Amount), ltInfo);
    return id;
  }

  TdmPluginNWMCalculations& FCalc;
};
