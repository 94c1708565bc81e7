/*
 * Records a payout for a person. The currency is resolved first, and a counter amount is booked
 * onto the debit account type when the caller asks for one. Then the payout row is inserted and an
 * info line is logged against the person. The debit comes before the insert, so when the insert
 * fails the counter booking has already been written.
 */
#include "_NWMPayouts.h"

#include "_NWMAmountText.h"
#include "_NWMCalcLookups.h"
#include "_NWMPayRecordTypes.h"
#include "_NWMAccountBooking.h"
#include "_NWMBookingBatch.h"
#include "_NWMStornoRules.h"
#include "_dmPluginNWMCalculations.h"
#include "host/data/ClientSQL.h"
#include "host/rtl/Exceptions.h"

void TNWMPayouts::AddPayOutRecord(qint64 AddressID, TDateTime ValDate, double APayOutAmount, double ADebAmount,
                                  qint64 ACurrencyID, qint64 ADebAccountTypeID, qint64 ADebAccountPayRecordType,
                                  qint64 APayRecordType, const QString& ADescr, qint64 APayOutRecordTypeID) {
  const qint64 currency = PayoutCurrency(AddressID, ACurrencyID);
  // A negative account type or a zero amount skips the counter booking, but the payout row is
  // still inserted.
  if (ADebAccountTypeID >= 0 && ADebAmount != 0)
    BookDebit(AddressID, ValDate, ADebAmount, ADebAccountTypeID, ADebAccountPayRecordType, ADescr);
  InsertPayout(AddressID, ValDate, APayOutAmount, currency, APayRecordType, ADescr, APayOutRecordTypeID);
  FOwner.WriteLog(FOwner.GetTextFmt(QStringLiteral("IDS_APAYOUTRADD"),
                                    {CalcAmountText(FOwner, APayOutAmount),
                                     FOwner.PayRecordTypes().GetPayRecordTypeDescr(APayRecordType), ADescr}),
                  ltInfo, lvNone, nullptr, cejSellingPartner, AddressID);
}

// -1 stands for the person's own currency; any other id, 0 too, is the payout's currency as given.
qint64 TNWMPayouts::PayoutCurrency(qint64 AddressID, qint64 ACurrencyID) {
  if (ACurrencyID != -1)
    return ACurrencyID;
  qint64 currency = FOwner.Lookups().GetPersonCurrencyDBID(AddressID);
  // The looked-up id is resolved in place, so the function returns the resolved id.
  FOwner.Lookups().ResolveCurrencyDBID(currency);
  return currency;
}

// A payout's counter booking keeps the caller's (empty) rule and splitter: one person account record.
void TNWMPayouts::BookDebit(qint64 AddressID, TDateTime ValDate, double ADebAmount, qint64 ADebAccountTypeID,
                            qint64 ADebAccountPayRecordType, const QString& ADescr) {
  TNWMAccountBooking debit;
  debit.ExecuteDBID = -1;
  debit.AddressID = AddressID;
  debit.Amount = ADebAmount;
  debit.ValDate = ValDate;
  debit.Descr = ADescr;
  debit.PayRecordType = ADebAccountPayRecordType;
  debit.StructBookingMode = sbmNone;
  debit.AccountTypeID = ADebAccountTypeID;
  debit.IsPayOut = true;
  FOwner.StornoRules().AddAccountRecord(debit, 0);
}

// An insert that raises answers no id either: both fail the payout with the same text.
void TNWMPayouts::InsertPayout(qint64 AddressID, TDateTime ValDate, double APayOutAmount, qint64 ACurrencyID,
                               qint64 APayRecordType, const QString& ADescr, qint64 APayOutRecordTypeID) {
  bool written = false;
  QString cause;
  try {
    TClientSQL insert(FOwner.DatabaseRef(), QStringLiteral("nwm_payoutrecords"), csaInsert);
    insert.AddField(QStringLiteral("valdate"), ValDate);
    insert.AddField(QStringLiteral("amount"), APayOutAmount);
    insert.AddField(QStringLiteral("currencyid"), ACurrencyID);
    insert.AddField(QStringLiteral("payrecordtypeid"), APayRecordType);
    insert.AddField(QStringLiteral("addressid"), AddressID);
    insert.AddField(QStringLiteral("descr"), ADescr);
    insert.AddField(QStringLiteral("calcpassid"), FOwner.CurrentCalcPass());
    insert.AddField(QStringLiteral("payoutrecordtypeid"), APayOutRecordTypeID);
    qint64 id = -1;
    // Insert reports success as its result; false without an exception leaves cause empty.
    written = TNWMBookingBatch::Insert(FOwner.DatabaseRef(), insert, QStringLiteral("nwm_payoutrecords"), id);
  } catch (const EAbort&) {
    throw;
  } catch (const Exception& e) {
    cause = e.Message();
  }
  if (written)
    return;
  const QString text = FOwner.GetText(QStringLiteral("IDS_EAPAYO"));
  // The message is the IDS_EAPAYO text, followed by ": " and the exception's message when there
  // was one.
  throw Exception(cause.isEmpty() ? text : text + QStringLiteral(": ") + cause);
}
