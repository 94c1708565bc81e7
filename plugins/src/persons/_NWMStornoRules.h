#pragma once
// Person bookings through the storno reserve rules: each applying item of the rule holds back its
// percentage of the amount on a reserve account type (up to a cap of that account's balance), and the
// remainder goes on to the payment splitter with a text telling how much was retained. The rule comes
// from the person's calculation mode group, or from the caller when the group names none or the
// booking is a payout.
#include "plugins/src/persons/_NWMAccountBooking.h"

#include <QList>

class TNWMPaymentSplitter;
class TNWMPersonAccountRecords;
class TNWMPersonAccountServices;

class TNWMStornoRules {
public:
  TNWMStornoRules(TNWMPersonAccountServices& AServices, TNWMPersonAccountRecords& ARecords, TNWMPaymentSplitter& ASplitter)
      : FServices(AServices), FRecords(ARecords), FSplitter(ASplitter) {}

  // The splitter's result for the remainder. Reserve rows already written stay when a later step fails.
  qint64 AddAccountRecord(const TNWMAccountBooking& ABooking, qint64 AStornoBookingRuleID);

private:
  struct TItem;
  QList<TItem> ItemsOf(qint64 ARuleID);
  // The part of the item's reserve account still below its cap, at most APart.
  double CappedPart(const TItem& AItem, const TNWMAccountBooking& ABooking, double APart);
  void ApplyRule(qint64 ARuleID, TNWMAccountBooking& ARemainder);
  QString RemainderText(qint64 ARuleID, const TNWMAccountBooking& ABooking, double ARetained, double AShare);
  QString Percent(double AValue);

  TNWMPersonAccountServices& FServices;
  TNWMPersonAccountRecords& FRecords;
  TNWMPaymentSplitter& FSplitter;
};
