/*
 * Books a person booking either unchanged or as one derived booking per applying splitter item.
 * SplitPayment picks the splitter type and ItemsOf copies that type's rows out of the shared item
 * record set. Applies filters those rows against the booking, and ItemBooking turns each remaining
 * item into a booking. BalanceShares corrects the last share, and only then are the parts written
 * through the account records, in item order. Formulas and conditions read contract data from the
 * calc record, or else from a products record set this object opens once and keeps between calls.
 */
#include "plugins/src/persons/_NWMPaymentSplitter.h"

#include "host/data/QVRecordSet.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "host/rtl/Math.h"
#include "host/rtl/Variant.h"
#include "plugins/src/persons/_NWMPersonAccountRecords.h"
#include "plugins/src/persons/_NWMPersonAccountServices.h"
#include "plugins/src/persons/_NWMPersonCalcModeGroups.h"
#include "plugins/src/shared/_ContractFormula.h"

#include <cmath>

// One splitter item row as ItemsOf copies it. A validity id of 0 or less matches anything. The
// three DontBook flags can only switch off a volume flag that the incoming booking already has.
struct TNWMPaymentSplitter::TItem {
  qint64 ID = 0;
  qint64 ValidPayRecordTypeID = 0;
  qint64 ValidProductTypeID = 0;
  qint64 ValidAccountTypeID = 0;
  bool IsPayOutRule = false;
  int AmountSignMode = 0;
  qint64 ConditionID = 0;
  double SplitFactor = 0;
  qint64 FactorFormulaID = 0;
  qint64 AmountFormulaID = 0;
  int ValDateModifierType = pimNoInterval;
  int ValDateModifierValue = 0;
  bool SplitAmount = false;
  bool SplitProvPercent = false;
  bool SplitDVol = false;
  qint64 DestAccountTypeID = 0;
  int AmountRoundingType = artNone;
  int AmountDecimals = 0;
  bool DontBookDVol = false;
  bool DontBookDVolEV = false;
  bool DontBookDVolUV = false;
};

namespace {

// Mode 0 admits every amount, 1 only positive and 2 only negative ones, so a zero amount passes
// only mode 0. Any other mode rejects every booking.
bool SignAdmits(int AMode, double AAmount) {
  switch (AMode) {
    case 0: return true;
    case 1: return AAmount > 0;
    case 2: return AAmount < 0;
    default: return false;
  }
}

// Any type other than day, week, month or year leaves the value date as it is, pimNoInterval
// included.
TDateTime ShiftValDate(TDateTime AValDate, int AType, int AValue) {
  switch (AType) {
    case pimDay: return IncDay(AValDate, AValue);
    case pimWeek: return IncWeek(AValDate, AValue);
    case pimMonth: return IncMonth(AValDate, AValue);
    case pimYear: return IncYear(AValDate, AValue);
    default: return AValDate;
  }
}

// Ties go to the even neighbour in both kinds.
double RoundSplitAmount(double AAmount, int AType, int ADecimals) {
  switch (AType) {
    // Rounds to a multiple of 0.05: 12.37 times 20 is 247.4, which rounds to 247, and 247 / 20
    // gives 12.35.
    case artToFive: return double(std::nearbyint((long double)AAmount * 20) / 20);
    case artRoundTo: return RoundTo(AAmount, -ADecimals);
    default: return AAmount;
  }
}

// A missing processor raises with the item's id, so an item that needs a formula or condition
// fails the whole split instead of being skipped.
TContractFormula& RequireFormula(TContractFormula* AFormula, qint64 AItemID) {
  if (!AFormula)
    throw Exception(QStringLiteral("Payment splitter item %1 needs the contract formula processor, which is not available").arg(AItemID));
  return *AFormula;
}

}  // namespace

TNWMPaymentSplitter::TNWMPaymentSplitter(TNWMPersonAccountServices& AServices, TNWMPersonAccountRecords& ARecords)
    : FServices(AServices), FRecords(ARecords) {}

TNWMPaymentSplitter::~TNWMPaymentSplitter() = default;

qint64 TNWMPaymentSplitter::SplitPayment(const TNWMAccountBooking& ABooking) {
  // For a non-payout booking the person's calculation mode group names the splitter type. A group
  // type of 0 or less, or any payout, keeps the type the caller passed.
  qint64 splitterType = ABooking.PaymentSplitterTypeDBID;
  if (!ABooking.IsPayOut) {
    const qint64 groupType = TNWMPersonCalcModeGroups::GetPersonPaymentSplitterTypeID(FServices, ABooking.AddressID);
    if (groupType > 0) splitterType = groupType;
  }
  if (splitterType <= 0) return FRecords.AddPersonAccountRecord(ABooking);

  // -1 without a calc record, so an item limited to a product type never applies then.
  const qint64 productType = ABooking.CalcRecord ? ABooking.CalcRecord->Get_ProductTypeDBID() : -1;
  // Every applying item's booking is made before the first is written: the last share of the amount must
  // be known to take what the rounded shares before it leave.
  QList<TPart> parts;
  for (const TItem& item : ItemsOf(splitterType))
    if (Applies(item, ABooking, productType)) parts.append(ItemBooking(item, ABooking));
  BalanceShares(parts);
  qint64 result = -1;
  // The result keeps only the last written id, so it stays -1 when no item applied and only the
  // warning below is written.
  for (const TPart& part : parts) result = FRecords.AddPersonAccountRecord(part.Booking);
  if (parts.isEmpty())
    FServices.WriteLog(FServices.GetTextFmt(QStringLiteral("IDS_PSNOITEM"),
                                            {splitterType,
                                             FormatFloat(QStringLiteral("#,##0.00"), ABooking.Amount, FServices.FormatSettings()),
                                             ABooking.AddressID}),
                       ltWarning);
  return result;
}

// Read before the first booking: the bookings and their formulas never see the shared record set move.
QList<TNWMPaymentSplitter::TItem> TNWMPaymentSplitter::ItemsOf(qint64 ASplitterTypeDBID) {
  TQVRecordSet& rows = FServices.PaymentSplitterItems();
  OpenOrRefresh(rows);
  const auto id = [&rows](int ARow, const char* AField) { return VarToInt64Def(rows.Value(ARow, QLatin1String(AField))); };
  const auto flag = [&rows](int ARow, const char* AField) { return rows.Value(ARow, QLatin1String(AField)).toBool(); };
  QList<TItem> items;
  for (int row = 0; row < rows.RecordCount(); ++row) {
    // All rows are scanned and only the requested type's rows are kept, in the set's row order.
    // That is the order in which the parts are balanced and written.
    if (id(row, "paymentsplittertypeid") != ASplitterTypeDBID) continue;
    TItem item;
    item.ID = id(row, "id");
    item.ValidPayRecordTypeID = id(row, "validpayrecordtypeid");
    item.ValidProductTypeID = id(row, "validproducttypeid");
    item.ValidAccountTypeID = id(row, "validaccounttypeid");
    item.IsPayOutRule = flag(row, "ispayoutrule");
    item.AmountSignMode = int(id(row, "amountsignmode"));
    item.ConditionID = id(row, "contractformulaconditionid");
    item.SplitFactor = VarToFloatDef(rows.Value(row, QStringLiteral("splitfactor")));
    item.FactorFormulaID = id(row, "factorcontractformulaid");
    item.AmountFormulaID = id(row, "amountcontractformulaid");
    item.ValDateModifierType = int(id(row, "valdatemodifiertype"));
    item.ValDateModifierValue = int(id(row, "valdatemodifiervalue"));
    item.SplitAmount = flag(row, "splitamount");
    item.SplitProvPercent = flag(row, "splitprovpercent");
    item.SplitDVol = flag(row, "splitdvol");
    item.DestAccountTypeID = id(row, "destaccounttypeid");
    item.AmountRoundingType = int(id(row, "amountroundingtype"));
    item.AmountDecimals = int(id(row, "amountdecimals"));
    item.DontBookDVol = flag(row, "dontbookdvol");
    item.DontBookDVolEV = flag(row, "dontbookdvolev");
    item.DontBookDVolUV = flag(row, "dontbookdvoluv");
    items.append(item);
  }
  return items;
}

bool TNWMPaymentSplitter::Applies(const TItem& AItem, const TNWMAccountBooking& ABooking, qint64 AProductTypeDBID) {
  if (AItem.ValidPayRecordTypeID > 0 && AItem.ValidPayRecordTypeID != ABooking.PayRecordType) return false;
  if (AItem.ValidProductTypeID > 0 && AItem.ValidProductTypeID != AProductTypeDBID) return false;
  if (AItem.ValidAccountTypeID > 0 && AItem.ValidAccountTypeID != ABooking.AccountTypeID) return false;
  // The payout flag has no wildcard: payout rules apply only to payouts and other rules only to
  // non-payouts.
  if (AItem.IsPayOutRule != ABooking.IsPayOut) return false;
  if (!SignAdmits(AItem.AmountSignMode, ABooking.Amount)) return false;
  // Without a positive condition id, or without a calc record to read contract data from, the
  // condition is not checked and the item applies.
  if (AItem.ConditionID <= 0 || !ABooking.CalcRecord) return true;
  return RequireFormula(FServices.ContractFormula(), AItem.ID)
      .EvaluateCondition(AItem.ConditionID, &ContractData(*ABooking.CalcRecord), 0, true);
}

TNWMPaymentSplitter::TPart TNWMPaymentSplitter::ItemBooking(const TItem& AItem, const TNWMAccountBooking& ABooking) {
  // The copy inherits every field of the incoming booking. Only amount, value date, provision
  // percent, dealed volume, account type and the three volume flags may change below.
  TNWMAccountBooking booking = ABooking;
  // A share of the booking's own amount: split by the factor, not replaced by an amount formula.
  bool share = AItem.SplitAmount;
  double factor = AItem.SplitFactor;
  // Formulas run only when the booking has a calc record. Without one, the stored factor and the
  // booking's own amount are used even when formula ids are set.
  if (ABooking.CalcRecord && (AItem.FactorFormulaID > 0 || AItem.AmountFormulaID > 0)) {
    TContractFormula& formula = RequireFormula(FServices.ContractFormula(), AItem.ID);
    TQVCustomRecordSet& contract = ContractData(*ABooking.CalcRecord);
    if (AItem.FactorFormulaID > 0) factor = formula.Evaluate(AItem.FactorFormulaID, &contract, 0, factor);
    if (AItem.AmountFormulaID > 0) {
      booking.Amount = formula.Evaluate(AItem.AmountFormulaID, &contract, 0, booking.Amount);
      // An amount formula's result stops being a share, so BalanceShares leaves it out, although
      // SplitAmount still multiplies it by the factor below.
      share = false;
    }
  }
  booking.ValDate = ShiftValDate(ABooking.ValDate, AItem.ValDateModifierType, AItem.ValDateModifierValue);
  // This is the whole that BalanceShares adds up. Example: 334.82 split by 0.7 gives 234.374 here,
  // and 234.37 once it is rounded to two decimals.
  const long double unrounded = AItem.SplitAmount ? (long double)booking.Amount * factor : (long double)booking.Amount;
  if (AItem.SplitAmount) booking.Amount *= factor;
  if (AItem.SplitProvPercent) booking.ProvisionsPercent *= factor;
  if (AItem.SplitDVol) booking.DealedVolume *= factor;
  if (AItem.DestAccountTypeID > 0) booking.AccountTypeID = AItem.DestAccountTypeID;
  // Rounding comes after the factor and applies to items that do not split the amount too.
  booking.Amount = RoundSplitAmount(booking.Amount, AItem.AmountRoundingType, AItem.AmountDecimals);
  booking.BookVol = ABooking.BookVol && !AItem.DontBookDVol;
  booking.BookEVVol = ABooking.BookEVVol && !AItem.DontBookDVolEV;
  booking.BookUVVol = ABooking.BookUVVol && !AItem.DontBookDVolUV;
  // Rounded only says that the item names a rounding type, not that the amount actually changed.
  return {booking, unrounded, share, AItem.AmountRoundingType != artNone};
}

// Shares rounded each on their own need not add up to the amount they split (70 % and 30 % of 334.82 to
// the cent and unrounded: 234.37 + 100.446). The last share takes what the shares before it leave of the
// unrounded whole, so a cent is neither made nor lost. One share alone, or shares none of which rounds,
// stay as they are.
void TNWMPaymentSplitter::BalanceShares(QList<TPart>& AParts) {
  int last = -1, shares = 0;
  bool rounded = false;
  long double whole = 0, booked = 0;
  for (int i = 0; i < AParts.size(); ++i) {
    if (!AParts[i].Share) continue;
    whole += AParts[i].Unrounded;
    booked += AParts[i].Booking.Amount;
    rounded = rounded || AParts[i].Rounded;
    last = i;
    ++shares;
  }
  if (shares < 2 || !rounded) return;
  // In the example, whole is 334.82 and the share before the last books 234.37, so the last share
  // becomes 100.45 instead of 100.446. Parts that are not shares never enter these sums.
  TNWMAccountBooking& booking = AParts[last].Booking;
  // Nine decimals take away the noise of binary fractions (0.7 + 0.3 is not quite 1) and keep any cent.
  booking.Amount = RoundTo(double(whole - (booked - booking.Amount)), -9);
}

TQVCustomRecordSet& TNWMPaymentSplitter::ContractData(INWMCalcRecord& ACalcRecord) {
  // The calc record's own contract data is used when it has some. Otherwise the products record
  // set is created once and reused for later calls.
  if (TQVCustomRecordSet* data = ACalcRecord.Get_ContractData()) return *data;
  if (!FContractRow) FContractRow = std::make_unique<TQVRecordSet>(FServices.Database(), QStringLiteral("nwm_products"));
  const qint64 contract = ACalcRecord.Get_ProductDBID();
  const int filter = FContractRow->Filters().IndexOf(QStringLiteral("id"));
  // The set is requeried only when it is closed, has no id filter or is filtered on another
  // contract. For the same contract it is just checked for a refresh.
  if (!FContractRow->Active() || filter < 0 || VarToInt64Def(FContractRow->Filters()[filter].Value, -1) != contract) {
    FContractRow->SetFilter(QStringLiteral("id"), contract);
    FContractRow->Refresh();
  } else {
    FContractRow->CheckForRefresh();
  }
  // An empty result raises, so the formulas never read a contract row that does not exist.
  if (FContractRow->RecordCount() == 0)
    throw Exception(QStringLiteral("Can't query informations for contract id ") + QString::number(contract));
  return *FContractRow;
}
