/*
 * Keeps one payment period of a contract's pay mode: per-part amounts and commission rates that
 * may be shared with other periods until one of them writes, an entered ("real") set created only
 * when first written, and two bit masks saying which amount and commission fields are used.
 * Getters read the shared block, or a static empty one, without allocating. Setters first make the
 * block this period's own. Totals walk the contract item's premium components in order, applying
 * value, fixed and percentage components to the running sum.
 */
#include "_ContractPayModePeriodData.h"

#include "host/data/QVRecordSet.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Math.h"

namespace {
// Field numbers count from 1: field 1 is the whole amount and fields 2 to LastField are amount
// parts 0 to ContractAmountPartCount - 1, so field n reads part n - 2.
constexpr int FirstField = 1;
constexpr int LastField = ContractAmountPartCount + 1;

// Maps the stored "no rate" marker to an invalid QVariant, the inverse of RateOf, so a rate set
// from a null variant reads back as null.
QVariant RateValue(double ARate) { return TContractCommissionAmountPartRec::IsNull(ARate) ? QVariant() : QVariant(ARate); }

// A null or invalid variant is stored as NoRate rather than 0, which keeps "no rate" apart from a
// rate of zero.
double RateOf(const QVariant& AValue) {
  if (AValue.isNull() || !AValue.isValid())
    return TContractCommissionAmountPartRec::NoRate;
  return AValue.toDouble();
}

// A field number outside 1 to 21 has no bit: it never shifts a mask.
bool HasBit(int FieldNo) { return FieldNo >= FirstField && FieldNo <= LastField; }
// Bit 0 of a mask flags that the mask is kept, and bit 1 is never used; field 1 is bit 2 (value 4)
// and field 2 is bit 3 (value 8).
qint64 Bit(int FieldNo) { return qint64(1) << (FieldNo + 1); }
}  // namespace

TContractPayModePeriodItem::TContractPayModePeriodItem(TContractPayModeContractItem* AContractItem, TDateTime APeriodDate)
    : PeriodDate(APeriodDate), FContractItem(AContractItem) {}

// Creates the entered block on first write access; the const getters treat a missing block as
// zeros and null rates instead of creating it.
TContractPayModePeriodItem::TEntered& TContractPayModePeriodItem::Real() {
  if (!FReal)
    FReal = std::make_unique<TEntered>();
  return *FReal;
}

const TContractPayModePeriodItem::TEntered& TContractPayModePeriodItem::NoneEntered() {
  static const TEntered none;
  return none;
}

// Without an own block, the carried values are those of a default-constructed TCarried shared by
// all periods, so reading never allocates.
const TContractPayModePeriodItem::TCarried& TContractPayModePeriodItem::Carried() const {
  static const TCarried none;
  return FCarried ? *FCarried : none;
}

// Copy-on-write: when the block is missing or another holder shares it, the current values (the
// defaults when missing) are copied into a fresh block first, so a write never reaches another
// period. Carried() is evaluated before FCarried is replaced, so the copy sees the old values.
TContractPayModePeriodItem::TCarried& TContractPayModePeriodItem::OwnCarried() {
  if (!FCarried || FCarried.use_count() > 1)
    FCarried = std::make_shared<TCarried>(Carried());
  return *FCarried;
}

// Checks a 0-based part index, not a field number; callers holding field numbers pass FieldNo - 2.
void TContractPayModePeriodItem::CheckPartNo(int FieldNo) {
  if (FieldNo < 0 || FieldNo >= ContractAmountPartCount)
    throw EListError(QStringLiteral("Amount part %1 is outside 0 to %2").arg(FieldNo).arg(ContractAmountPartCount - 1));
}

double TContractPayModePeriodItem::GetContractAmountPart(int FieldNo, TContractAmountPartValueType AType) const {
  CheckPartNo(FieldNo);
  return Carried().Parts[size_t(FieldNo)].Values[AType];
}

QVariant TContractPayModePeriodItem::GetContractCommissionAmountPart(int FieldNo,
                                                                     TContractCommissionAmountPartValueType AType) const {
  CheckPartNo(FieldNo);
  return RateValue(Carried().Rates[size_t(FieldNo)].Values[AType]);
}

void TContractPayModePeriodItem::SetContractAmountPart(int FieldNo, TContractAmountPartValueType AType, double AValue) {
  CheckPartNo(FieldNo);
  OwnCarried().Parts[size_t(FieldNo)].Values[AType] = AValue;
}

void TContractPayModePeriodItem::SetContractCommissionAmountPart(int FieldNo, TContractCommissionAmountPartValueType AType,
                                                                 const QVariant& AValue) {
  CheckPartNo(FieldNo);
  OwnCarried().Rates[size_t(FieldNo)].Values[AType] = RateOf(AValue);
}

double TContractPayModePeriodItem::GetRealContractAmountPart(int FieldNo, TContractAmountPartValueType AType) const {
  CheckPartNo(FieldNo);
  // No entered block reads as 0 and is not created.
  return FReal ? FReal->Parts[size_t(FieldNo)].Values[AType] : 0;
}

QVariant TContractPayModePeriodItem::GetRealContractCommissionAmountPart(
    int FieldNo, TContractCommissionAmountPartValueType AType) const {
  CheckPartNo(FieldNo);
  return FReal ? RateValue(FReal->Rates[size_t(FieldNo)].Values[AType]) : QVariant();
}

// The returned reference lets the caller change an entered part in place; it creates the entered
// block when there is none.
TContractAmountPartRec& TContractPayModePeriodItem::RealContractAmountPart(int FieldNo) {
  CheckPartNo(FieldNo);
  return Real().Parts[size_t(FieldNo)];
}

TContractCommissionAmountPartRec& TContractPayModePeriodItem::RealContractCommissionAmountPart(int FieldNo) {
  CheckPartNo(FieldNo);
  return Real().Rates[size_t(FieldNo)];
}

// With bit 0 set, only the mask decides, and out-of-range fields count as unused. Without it, use
// is taken from the entered netto values: field 1 from the whole amount, and field 5, for example,
// from part 3. An out-of-range field then counts as used.
bool TContractPayModePeriodItem::GetAmountFieldUsed(int FieldNo) const {
  if (UsedAmountFieldsMask & 1)
    return HasBit(FieldNo) && (UsedAmountFieldsMask & Bit(FieldNo)) != 0;
  // A mask not kept: rows saved before masks existed say by their values.
  if (FieldNo == FirstField)
    return GetRealContractAmount(apvNetto) != 0;
  if (HasBit(FieldNo))
    return GetRealContractAmountPart(FieldNo - 2, apvNetto) != 0;
  return true;
}

// Out-of-range fields are ignored. While bit 0 is clear, the bits written here are not read by
// GetAmountFieldUsed.
void TContractPayModePeriodItem::SetAmountFieldUsed(int FieldNo, bool Value) {
  if (!HasBit(FieldNo))
    return;
  UsedAmountFieldsMask = Value ? (UsedAmountFieldsMask | Bit(FieldNo)) : (UsedAmountFieldsMask & ~Bit(FieldNo));
}

// Unlike the amount mask, this one has no fallback to values: a clear bit or an out-of-range field
// is simply unused.
bool TContractPayModePeriodItem::GetCommissionAmountFieldUsed(int FieldNo) const {
  return HasBit(FieldNo) && (UsedCommissionAmountFieldsMask & Bit(FieldNo)) != 0;
}

void TContractPayModePeriodItem::SetCommissionAmountFieldUsed(int FieldNo, bool Value) {
  if (!HasBit(FieldNo))
    return;
  UsedCommissionAmountFieldsMask =
      Value ? (UsedCommissionAmountFieldsMask | Bit(FieldNo)) : (UsedCommissionAmountFieldsMask & ~Bit(FieldNo));
}

// Starts at field 2, so only parts count; a used whole amount (field 1) alone gives false.
bool TContractPayModePeriodItem::HasDetailedContractAmounts() const {
  for (int field = 2; field <= LastField; ++field)
    if (GetAmountFieldUsed(field))
      return true;
  return false;
}

bool TContractPayModePeriodItem::IsFirst() const { return FContractItem->IndexOfPeriod(this) == 0; }

bool TContractPayModePeriodItem::IsLast() const {
  return FContractItem->IndexOfPeriod(this) == FContractItem->PeriodCount() - 1;
}

// Fixes the value-derived answers into a kept mask so later value changes no longer change them; a
// mask already kept is left as it is. Example: with only the whole amount and part 0 non-zero, the
// mask becomes 1 | 4 | 8 = 13.
void TContractPayModePeriodItem::InvalidateAmountFieldMask() {
  if (UsedAmountFieldsMask & 1)
    return;
  qint64 mask = 1;
  for (int field = FirstField; field <= LastField; ++field)
    if (GetAmountFieldUsed(field))
      mask |= Bit(field);
  UsedAmountFieldsMask = mask;
}

TContractAmountPartRec TContractPayModePeriodItem::ContractTotalAmount() const {
  const auto list = FContractItem->PremiumCompPartList();
  return ContractTotalAmount(*list);
}

// Percentages apply to the sum built so far, so the component order decides the result. The sum is kept
// in long double and each percentage rounded to cents there, ties to even.
TContractAmountPartRec TContractPayModePeriodItem::ContractTotalAmount(const TPremiumCompPartList& AComponents) const {
  TContractAmountPartRec total;
  const auto& parts = Carried().Parts;
  // Each value type from apvNetto to apvComPremium is totalled separately over the same
  // components.
  for (int type = apvNetto; type <= apvComPremium; ++type)
    total.Values[size_t(type)] =
        ComponentsTotal(AComponents, [&](int APart) { return parts[size_t(APart)].Values[size_t(type)]; });
  return total;
}

// Components whose AmountTypeNo lies outside 2 to LastField add nothing, and neither does a
// PremCompType outside the four cases. Example: value 100, fee 10 %, fixed deduction 5 gives 100 +
// 10 - 5 = 105. With the fee listed first, it applies to 0, and the result is 95.
double TContractPayModePeriodItem::ComponentsTotal(const TPremiumCompPartList& AComponents,
                                                   const std::function<double(int APart)>& APartValue) {
  long double result = 0;
  for (const auto& component : AComponents) {
    if (component->AmountTypeNo < 2 || component->AmountTypeNo > LastField)
      continue;
    const long double x = APartValue(component->AmountTypeNo - 2);
    switch (component->PremCompType) {
    case cpctValue: result += x; break;
    case cpctDeductionPercent: result -= RoundTo(result * x / 100, -2); break;
    case cpctDeductionFixed: result -= x; break;
    case cpctFeePercent: result += RoundTo(result * x / 100, -2); break;
    }
  }
  return double(result);
}
