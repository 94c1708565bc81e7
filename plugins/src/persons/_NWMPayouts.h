#pragma once
// Payouts: one row of "nwm_payoutrecords" for a person, after the counter amount was booked onto the
// person's debit account type when the caller asks for it.
#include "host/rtl/DateTime.h"

#include <QString>

class TdmPluginNWMCalculations;

class TNWMPayouts {
public:
  explicit TNWMPayouts(TdmPluginNWMCalculations& AOwner) : FOwner(AOwner) {}

  // Raises on failure; a counter booking already written stays until the pass is rolled back.
  void AddPayOutRecord(qint64 AddressID, TDateTime ValDate, double APayOutAmount, double ADebAmount,
                       qint64 ACurrencyID, qint64 ADebAccountTypeID, qint64 ADebAccountPayRecordType,
                       qint64 APayRecordType, const QString& ADescr, qint64 APayOutRecordTypeID);

private:
  qint64 PayoutCurrency(qint64 AddressID, qint64 ACurrencyID);
  void BookDebit(qint64 AddressID, TDateTime ValDate, double ADebAmount, qint64 ADebAccountTypeID,
                 qint64 ADebAccountPayRecordType, const QString& ADescr);
  void InsertPayout(qint64 AddressID, TDateTime ValDate, double APayOutAmount, qint64 ACurrencyID,
                    qint64 APayRecordType, const QString& ADescr, qint64 APayOutRecordTypeID);

  TdmPluginNWMCalculations& FOwner;
};
