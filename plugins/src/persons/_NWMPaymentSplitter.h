#pragma once
// The payment splitter: the items of a splitter type each book a factor (or a formula's result) of a
// person booking onto an account type, with a shifted value date and rounding if they say so. The type
// comes from the person's calculation mode group, or from the caller when the group names none or
// the booking is a payout.
#include "plugins/src/persons/_NWMAccountBooking.h"

#include <QList>
#include <memory>

class TNWMPersonAccountRecords;
class TNWMPersonAccountServices;
class TQVRecordSet;
class TQVCustomRecordSet;

class TNWMPaymentSplitter {
public:
  TNWMPaymentSplitter(TNWMPersonAccountServices& AServices, TNWMPersonAccountRecords& ARecords);
  ~TNWMPaymentSplitter();

  // The id of the last row written; -1 when none. No applying item books nothing and writes a warning.
  qint64 SplitPayment(const TNWMAccountBooking& ABooking);

private:
  struct TItem;
  // One item's booking, with its amount before rounding and whether it is a share of the booking's amount.
  struct TPart {
    TNWMAccountBooking Booking;
    long double Unrounded = 0;
    bool Share = false;
    bool Rounded = false;
  };
  QList<TItem> ItemsOf(qint64 ASplitterTypeDBID);
  bool Applies(const TItem& AItem, const TNWMAccountBooking& ABooking, qint64 AProductTypeDBID);
  TPart ItemBooking(const TItem& AItem, const TNWMAccountBooking& ABooking);
  // The last share of the amount takes what the rounded shares before it leave.
  static void BalanceShares(QList<TPart>& AParts);
  // The booking record's contract row (row 0) that the items' formulas read.
  TQVCustomRecordSet& ContractData(INWMCalcRecord& ACalcRecord);

  TNWMPersonAccountServices& FServices;
  TNWMPersonAccountRecords& FRecords;
  std::unique_ptr<TQVRecordSet> FContractRow;
};
