/*
 * Books a person's amount through a storno booking rule before it reaches the payment splitter.
 * AddAccountRecord picks the rule, and ApplyRule walks the rule's items from ItemsOf. For each
 * item that keeps a non-zero part, ApplyRule writes one reserve row through the person account
 * records and reduces the booking it hands back to the remainder, whose text comes from
 * RemainderText. CappedPart asks the account services for the reserve account's balance so a
 * reserve stops at its cap. Without a rule the booking reaches the splitter unchanged.
 */
#include "plugins/src/persons/_NWMStornoRules.h"

#include "host/data/QVRecordSet.h"
#include "host/rtl/Format.h"
#include "host/rtl/Math.h"
#include "host/rtl/Variant.h"
#include "plugins/src/persons/_NWMPaymentSplitter.h"
#include "plugins/src/persons/_NWMPersonAccountRecords.h"
#include "plugins/src/persons/_NWMPersonAccountServices.h"
#include "plugins/src/persons/_NWMPersonCalcModeGroups.h"

// One item row of a storno booking rule: a sign mode (0 any amount, 1 positive, 2 negative,
// anything else none), an optional pay record type filter, the percent to hold back, a cap (0
// takes the account type's own "maxbalance"), the reserve account type and the text pattern for
// its row.
struct TNWMStornoRules::TItem {
  int AmountSignMode = 0;
  qint64 ValidPayRecordTypeID = 0;
  double Percent = 0;
  double MaxBalance = 0;
  qint64 AccountTypeID = 0;
  QString PmtDescr;
};

namespace {

bool SignAdmits(int AMode, double AAmount) {
  switch (AMode) {
    case 0: return true;
    case 1: return AAmount > 0;
    case 2: return AAmount < 0;
    default: return false;
  }
}

// Amounts within 1E-12 (relative to the smaller one) count as equal.
bool Above(double AValue, double ALimit) { return AValue > ALimit && !SameValue(AValue, ALimit); }

QString Placed(QString AText, const QString& APlaceholder, const QString& AValue) {
  return AText.replace(APlaceholder, AValue, Qt::CaseInsensitive);
}

}  // namespace

qint64 TNWMStornoRules::AddAccountRecord(const TNWMAccountBooking& ABooking, qint64 AStornoBookingRuleID) {
  qint64 rule = AStornoBookingRuleID;
  if (!ABooking.IsPayOut) {
    // Only non-payout bookings look at the group; a group rule above 0 replaces the caller's rule.
    const qint64 groupRule = TNWMPersonCalcModeGroups::GetPersonStornoBookingRuleID(FServices, ABooking.AddressID);
    if (groupRule > 0) rule = groupRule;
  }
  TNWMAccountBooking remainder = ABooking;
  if (rule > 0) ApplyRule(rule, remainder);
  return FSplitter.SplitPayment(remainder);
}

void TNWMStornoRules::ApplyRule(qint64 ARuleID, TNWMAccountBooking& ARemainder) {
  // Each item works on this copy of the original booking, so every percentage is of the full
  // amount, not of what earlier items left.
  const TNWMAccountBooking booking = ARemainder;
  double retained = 0;
  for (const TItem& item : ItemsOf(ARuleID)) {
    // The sign is tested exactly; the amounts below with the tolerance.
    if (!SignAdmits(item.AmountSignMode, booking.Amount)) continue;
    if (item.ValidPayRecordTypeID > 0 && item.ValidPayRecordTypeID != booking.PayRecordType) continue;
    // Example: amount 200 with item percent 10 gives 20. With a cap of 50 and a reserve balance of
    // 40, CappedPart returns 10, so share is 5 and the reserve row gets 5 percent of the
    // provisions percent. A zero amount gives a zero part and is skipped before the division.
    const double part = CappedPart(item, booking, item.Percent * booking.Amount / 100);
    if (SameValue(part, 0)) continue;
    const double share = part * 100 / booking.Amount;
    TNWMAccountBooking reserve = booking;
    reserve.Amount = part;
    reserve.AccountTypeID = item.AccountTypeID;
    reserve.ProvisionsPercent = booking.ProvisionsPercent * share / 100;
    // The volume is the booking's, once: the remainder carries it, so that a person's volume sum over his
    // accounts (a career level by volume, the statement's own volume) does not count it again for a reserve.
    // The row stays the person's own or structure booking, as amount sums by kind read it.
    reserve.DealedVolume = 0;
    // The caller's text goes in first, so placeholders in it are filled too.
    reserve.Descr = Placed(Placed(item.PmtDescr, QStringLiteral("%PMTDESCR%"), booking.Descr), QStringLiteral("%PERCENT%"), Percent(share)).trimmed();
    FRecords.AddPersonAccountRecord(reserve);
    retained += part;
  }
  // Continuing the example, the remainder is 190 with share 95. For a zero booking amount the
  // share is 0 instead of a division by zero.
  const bool noAmount = SameValue(booking.Amount, 0);
  ARemainder.Amount = booking.Amount - retained;
  const double share = noAmount ? 0 : ARemainder.Amount * 100 / booking.Amount;
  ARemainder.ProvisionsPercent = booking.ProvisionsPercent * share / 100;
  ARemainder.Descr = RemainderText(ARuleID, booking, retained, share);
}

QList<TNWMStornoRules::TItem> TNWMStornoRules::ItemsOf(qint64 ARuleID) {
  TQVRecordSet& rows = FServices.StornoBookingRuleItems();
  OpenOrRefresh(rows);
  QList<TItem> items;
  for (int row = 0; row < rows.RecordCount(); ++row) {
    if (VarToInt64Def(rows.Value(row, QStringLiteral("stornobookingruleid"))) != ARuleID) continue;
    TItem item;
    item.AmountSignMode = int(VarToInt64Def(rows.Value(row, QStringLiteral("amountsignmode"))));
    item.ValidPayRecordTypeID = VarToInt64Def(rows.Value(row, QStringLiteral("validpayrecordtypeid")));
    item.Percent = VarToFloatDef(rows.Value(row, QStringLiteral("percent")));
    item.MaxBalance = VarToFloatDef(rows.Value(row, QStringLiteral("maxbalance")));
    item.AccountTypeID = VarToInt64Def(rows.Value(row, QStringLiteral("accounttypeid")));
    item.PmtDescr = rows.Value(row, QStringLiteral("pmtdescr")).toString();
    items.append(item);
  }
  return items;
}

double TNWMStornoRules::CappedPart(const TItem& AItem, const TNWMAccountBooking& ABooking, double APart) {
  const double cap = AItem.MaxBalance != 0 ? AItem.MaxBalance
                                           : VarToFloatDef(FServices.GetAccountTypeInfo(AItem.AccountTypeID, QStringLiteral("maxbalance")));
  // Only what is booked onto the reserve is capped: a negative part takes from it freely.
  if (!Above(cap, 0) || !Above(APart, 0)) return APart;
  const double balance = FServices.PersonAccountBalance(ABooking.AddressID, AItem.AccountTypeID, ABooking.ValDate);
  // A balance already at or above the cap gives 0; otherwise the part is limited to the room left,
  // so cap 50 and balance 40 allow at most 10.
  return Above(cap, balance) ? qMin(cap - balance, APart) : 0.0;
}

QString TNWMStornoRules::RemainderText(qint64 ARuleID, const TNWMAccountBooking& ABooking, double ARetained, double AShare) {
  TQVRecordSet& rules = FServices.StornoBookingRules();
  OpenOrRefresh(rules);
  // A missing rule row is logged as a warning, and the remainder keeps the caller's text.
  if (!rules.Locate(QStringLiteral("id"), ARuleID)) {
    FServices.WriteLog(FServices.GetTextFmt(QStringLiteral("IDS_SBRNOROW"), {ARuleID}), ltWarning);
    return ABooking.Descr;
  }
  // "pmtdescrruled" when anything was retained, "pmtdescrfull" otherwise.
  QString text = rules.AsString(Above(ARetained, 0) ? QStringLiteral("pmtdescrruled") : QStringLiteral("pmtdescrfull"));
  // For a zero or negative amount both percent placeholders are replaced by empty text.
  const bool positive = Above(ABooking.Amount, 0);
  text = Placed(text, QStringLiteral("%PMTDESCR%"), ABooking.Descr);
  text = Placed(text, QStringLiteral("%PERCENT%"), positive ? Percent(AShare) : QString());
  return Placed(text, QStringLiteral("%RULEPERCENT%"), positive ? Percent(ARetained * 100 / ABooking.Amount) : QString()).trimmed();
}

// Two decimals in the services' format settings, so 5 becomes 5.00 with those settings' decimal
// separator.
QString TNWMStornoRules::Percent(double AValue) { return FormatFloat(QStringLiteral("0.00"), AValue, FServices.FormatSettings()); }
