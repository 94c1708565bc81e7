/*
 * Backs the manual payout dialog: InitializeUIState fills defaults from the calculation module's
 * lookups, the widget writes the user's edits into the public fields, and SavePayOut checks them,
 * books the negated amount through the calculation engine and appends the payout row that points
 * at that booking. Both writes run inside one scoped transaction that is committed only at the
 * end. The person is the payout record set's "addressid" variable, so the set must be handed over
 * before any of these calls.
 */
#include "plugins/src/persons-ui/_frmPluginPersonAddManualPayOutDialog.h"

#include "plugins/src/persons-ui/_PersonsFormTexts.h"
#include "plugins/src/persons/_NWMCalcLookups.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/TypedNumbers.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

namespace {
// Every engine call goes through here, so a missing calculation module raises a message instead of
// a null dereference.
TdmPluginNWMCalculations& Engine() {
  if (!dmPluginNWMCalculations) throw Exception(QStringLiteral("The calculation data module is not loaded"));
  return *dmPluginNWMCalculations;
}
}  // namespace

QString TfrmPluginPersonAddManualPayOutDialog::Text(const QString& AKey) const { return PersonsFormTexts().Text(AKey, FLanguage); }

qint64 TfrmPluginPersonAddManualPayOutDialog::PayOutAddressID() const {
  if (!FPayOutRecordSet) return -1;
  const QVariant value = FPayOutRecordSet->SchemaVariable(QStringLiteral("addressid"));
  // A Null or unconvertible variable also gives -1.
  return value.isNull() ? -1 : VarToInt64Def(value, -1);
}

void TfrmPluginPersonAddManualPayOutDialog::InitializeUIState() {
  const qint64 currency = Engine().Lookups().GetPersonCurrencyDBID(PayOutAddressID());
  // A person without a currency, reported as 0 or less, leaves the currency Null.
  CurrencyID = currency > 0 ? QVariant(currency) : QVariant();
  ValDate = Date();
  const TSortedIntegerList accounts = Engine().Lookups().GetAccountTypeIDListByFunction(acfProfit);
  AccountTypeID = accounts.Count() > 0 ? QVariant(accounts[0]) : QVariant();
  Descr = Text(QStringLiteral("DefaultPayOutText"));
}

double TfrmPluginPersonAddManualPayOutDialog::TypedAmount() const {
  // As the user writes numbers: text that is no number is refused naming the field; none is 0.
  double amount = 0;
  QString caption = Text(QStringLiteral("lblAmount"));
  // A trailing colon is dropped so a refusal names the field cleanly, e.g. a caption "Amount:"
  // becomes "Amount".
  if (caption.endsWith(u':')) caption.chop(1);
  return ReadTypedNumber(Amount, caption, amount) ? amount : 0;
}

void TfrmPluginPersonAddManualPayOutDialog::ValidatePayOut() {
  if (ValDate <= MinDateTime) ValDate = Now();
  // The checks run in this order, so only the first missing value is reported.
  if (VarToInt64Def(PayRecordTypeID, -1) < 1) throw EQVUserMessageException(Text(QStringLiteral("IDS_NOPTID")));
  if (TypedAmount() <= 0) throw EQVUserMessageException(Text(QStringLiteral("IDS_NOAMOUNT")));
  if (VarToInt64Def(AccountTypeID, -1) < 1) throw EQVUserMessageException(Text(QStringLiteral("IDS_NOACTP")));
}

void TfrmPluginPersonAddManualPayOutDialog::SavePayOut() {
  // Validation comes before the transaction, so a refusal begins nothing.
  ValidatePayOut();
  TQVCustomRecordSet& payouts = *FPayOutRecordSet;
  const qint64 person = PayOutAddressID();
  const double amount = TypedAmount();
  // If anything below raises before Commit, the scoped transaction is left uncommitted, taking the
  // booking with it.
  TScopedTransaction transaction(payouts.Database());
  const qint64 accountRecord =
      Engine().AddAccountRecord(nullptr, -1, person, -amount, ValDate, Descr, VarToInt64Def(PayRecordTypeID, -1), -1, -1, sbmNone, 0,
                                VarToInt64Def(AccountTypeID, -1), false, 1, 0, false, nullptr, 0, 0, true, true, true, nullptr);
  // A booking id below 1 means nothing was booked; raising here leaves the transaction
  // uncommitted.
  if (accountRecord < 1) throw EQVUserMessageException(Text(QStringLiteral("IDS_NOPAYOUTBOOKED")));
  payouts.Append();
  try {
    payouts.SetValue(QStringLiteral("addressid"), person);
    payouts.SetValue(QStringLiteral("valdate"), ValDate);
    payouts.SetValue(QStringLiteral("amount"), amount);
    payouts.SetValue(QStringLiteral("currencyid"), CurrencyID);
    payouts.SetValue(QStringLiteral("payrecordtypeid"), PayRecordTypeID);
    payouts.SetValue(QStringLiteral("descr"), Descr);
    payouts.SetValue(QStringLiteral("accountrecordid"), accountRecord);
    payouts.Post();
  } catch (...) {
    // A row still being inserted is cancelled so the set is not left half-filled before the error
    // passes on.
    if (payouts.State() == rsInsert) payouts.Cancel();
    throw;
  }
  transaction.Commit();
  // Set only after the commit, so the widget ends the dialog only on a complete save.
  FModalResult = mrOK;
}
