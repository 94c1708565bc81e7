/*
 * Keeps a contract's premium periods in an owned vector, ordered by calendar day once
 * SortAndSetupPeriods has run. It answers lookups by day, by index and by neighbour. CarryForward
 * walks the periods from a given index onward. Each period inherits the amount, parts and
 * commission rates entered before it, gets its end date and has its expected payments rebuilt.
 * Periods appended by AddPeriod or PeriodByDate have no end date or carried values until
 * SortAndSetupPeriods or CarryForward reaches them, and the exact lookup of PeriodOfDate depends
 * on those end dates. GetNextMainSettlement aligns a date to the contract's main-settlement grid.
 */
#include "_ContractPayModePeriodData.h"

#include "host/rtl/Exceptions.h"

#include <algorithm>
#include <cmath>

namespace {
// The calendar day of a date-time: its integer part, towards zero.
qint64 DayNo(TDateTime ADate) { return qint64(std::trunc(ADate)); }
}  // namespace

// The owner supplies the database, the lookup walk, the premium components and the last-period
// settings, so it must stay alive as long as this item.
TContractPayModeContractItem::TContractPayModeContractItem(TContractPayModePeriodData* AOwner) : FOwner(AOwner) {}

TContractPayModeContractItem::~TContractPayModeContractItem() = default;

// Appends without sorting; the item sits behind a unique_ptr, so the returned pointer stays valid
// when the vector grows.
TContractPayModePeriodItem* TContractPayModeContractItem::AddPeriod(TDateTime ADate) {
  FPeriods.push_back(std::make_unique<TContractPayModePeriodItem>(this, ADate));
  return FPeriods.back().get();
}

TContractPayModePeriodItem* TContractPayModeContractItem::PeriodByDate(TDateTime ADate, bool ACreateAsException) {
  // Matches by calendar day only and returns the first match in vector order.
  const qint64 day = DayNo(ADate);
  for (const auto& period : FPeriods)
    if (DayNo(period->PeriodDate) == day)
      return period.get();
  if (!ACreateAsException)
    return nullptr;
  // The new exception period goes to the end of the vector, unsorted and without an end date; it
  // is the only kind RemovePeriod will delete.
  TContractPayModePeriodItem* period = AddPeriod(ADate);
  period->IsException = true;
  return period;
}

// Days are compared without time, so a time on a period's last day lies in that period.
TContractPayModePeriodItem* TContractPayModeContractItem::PeriodOfDate(TDateTime ADate, bool AExactMatch) const {
  const qint64 day = DayNo(ADate);
  // Scans from the last period backwards and returns the latest one whose start day to end day
  // holds the day, so the end dates must already be set. Example: periods on days 100 to 149 and
  // 150 to 199; the date 149.75 is day 149, the first period.
  if (AExactMatch) {
    for (auto it = FPeriods.rbegin(); it != FPeriods.rend(); ++it)
      if (DayNo((*it)->PeriodDate) <= day && day <= DayNo((*it)->PeriodEndDate))
        return it->get();
    return nullptr;
  }
  if (FPeriods.empty())
    return nullptr;
  // The date-time sentinels pick the first or last period without scanning.
  if (ADate <= MinDateTime)
    return FPeriods.front().get();
  if (ADate >= MaxDateTime)
    return FPeriods.back().get();
  // Returns the latest period starting on or before the day. With periods starting on days 100 and
  // 150, day 120 gives the first and day 90 falls through to the fallback below.
  for (auto it = FPeriods.rbegin(); it != FPeriods.rend(); ++it)
    if (DayNo((*it)->PeriodDate) <= day)
      return it->get();
  return FPeriods.front().get();
}

// Compares pointers, not dates; a period of another contract gives -1.
int TContractPayModeContractItem::IndexOfPeriod(const TContractPayModePeriodItem* APeriodItem) const {
  for (size_t i = 0; i < FPeriods.size(); ++i)
    if (FPeriods[i].get() == APeriodItem)
      return int(i);
  return -1;
}

TContractPayModePeriodItem* TContractPayModeContractItem::GetPrevPeriod(const TContractPayModePeriodItem* APeriodItem) const {
  const int index = IndexOfPeriod(APeriodItem);
  // The first period and unknown periods have no predecessor.
  return index > 0 ? FPeriods[size_t(index - 1)].get() : nullptr;
}

TContractPayModePeriodItem* TContractPayModeContractItem::GetNextPeriod(const TContractPayModePeriodItem* APeriodItem) const {
  const int index = IndexOfPeriod(APeriodItem);
  // The index >= 0 test stops an unknown period (-1) from returning the first period as its
  // successor.
  return index >= 0 && index + 1 < PeriodCount() ? FPeriods[size_t(index + 1)].get() : nullptr;
}

// Periods on the same calendar day keep the order they had.
void TContractPayModeContractItem::SortAndSetupPeriods() {
  std::stable_sort(FPeriods.begin(), FPeriods.end(),
                   [](const auto& a, const auto& b) { return DayNo(a->PeriodDate) < DayNo(b->PeriodDate); });
  // Index -1 restarts the carry from the defaults and sets every end date.
  CarryForward(-1, true);
}

// Entering the contract amount resets the carried parts; entered rates carry on regardless.
void TContractPayModeContractItem::CarryForward(int AFromIndex, bool ASetupPeriodEnds) {
  const TContractPayModePeriodData::TLookUpWalk walk(*FOwner);
  TContractAmountPartRec amount;
  // The parts and rates carried on, and the block the periods share while they stay the same (none: the
  // defaults).
  std::shared_ptr<TContractPayModePeriodItem::TCarried> shared;
  bool detailed = false;
  // Starting before the first period: the whole amount starts from OldPremium in its first value,
  // and no parts or rates are carried.
  if (AFromIndex < 0) {
    AFromIndex = -1;
    amount.Values = {OldPremium, 0, 0};
  } else {
    // Starting after a period takes that period's own results, so it and the periods before it
    // stay untouched; at() throws for an index past the end.
    const TContractPayModePeriodItem& from = *FPeriods.at(size_t(AFromIndex));
    amount = from.FAmount;
    shared = from.FCarried;
    detailed = from.HasDetailedContractAmounts();
  }
  // The working copy is changed freely; a new shared block is made only when a period changes
  // something, so a run of unchanged periods shares one block.
  TContractPayModePeriodItem::TCarried carried = shared ? *shared : TContractPayModePeriodItem::TCarried();
  auto& parts = carried.Parts;
  auto& rates = carried.Rates;
  std::shared_ptr<const TPremiumCompPartList> components;
  for (size_t i = size_t(AFromIndex + 1); i < FPeriods.size(); ++i) {
    TContractPayModePeriodItem& period = *FPeriods[i];
    // Field 1 is the whole contract amount; fields 2 onward are the parts, so part n is field n +
    // 2.
    const bool amountEntered = period.GetAmountFieldUsed(1);
    const TContractPayModePeriodItem::TEntered& entered =
        period.FReal ? *period.FReal : TContractPayModePeriodItem::NoneEntered();
    bool changed = false;
    if (amountEntered) {
      amount = entered.Amount;
      detailed = false;
      parts.fill(TContractAmountPartRec());
      // Clearing the parts changes nothing when no block is shared yet, because the defaults
      // already have empty parts.
      changed = shared != nullptr;
    }
    for (size_t n = 0; n < size_t(ContractAmountPartCount); ++n) {
      if (period.GetAmountFieldUsed(int(n) + 2)) {
        parts[n] = entered.Parts[n];
        detailed = true;
        changed = true;
      }
      if (period.GetCommissionAmountFieldUsed(int(n) + 2)) {
        rates[n] = entered.Rates[n];
        changed = true;
      }
    }
    if (changed)
      shared = std::make_shared<TContractPayModePeriodItem::TCarried>(carried);
    period.FCarried = shared;
    // A period that carries detailed parts but has no amount of its own gets the total of its
    // parts. The component list is fetched once, on the first such period.
    if (detailed && !amountEntered) {
      if (!components)
        components = PremiumCompPartList();
      period.FAmount = period.ContractTotalAmount(*components);
    } else
      period.FAmount = amount;
    if (ASetupPeriodEnds) {
      // Each period ends the day before the next one starts, for example on the 31st when the next
      // starts on the 1st of the following month. The last period's end comes from LastPeriodEnd.
      period.PeriodEndDate = i + 1 < FPeriods.size() ? IncDay(FPeriods[i + 1]->PeriodDate, -1) : LastPeriodEnd(period);
      // A period never ends before it starts (a stored period after the quit date, two on one day).
      if (DayNo(period.PeriodEndDate) < DayNo(period.PeriodDate))
        period.PeriodEndDate = period.PeriodDate;
    }
    // Payments are rebuilt only after the carried values and end date are in place, since
    // commission amounts read them.
    period.FillExpectedPayments();
  }
}

// The order of choice: the exact quit date, unless the forecast ends at an earlier stop date; the
// stop date; one model period from the start, less a day; otherwise ten years after the start, or
// the stop date if that is later.
TDateTime TContractPayModeContractItem::LastPeriodEnd(const TContractPayModePeriodItem& APeriod) const {
  const bool endsAtStop = HasStopDate() && PayModeModelEndForeCaseOnStopDate;
  if (FOwner->EndLastPeriodAtExactQuitDate && HasQuitDate() && !(endsAtStop && StopDate < QuitDate))
    return QuitDate;
  if (endsAtStop)
    return StopDate;
  // Example: a yearly model (code 5) starting on the 1st of a month ends on the last day before
  // the same date a year later.
  if (PayModeModelShipPeriodID != 0)
    return IncDay(TContractPayModePeriodData::IncDateByPeriodValue(APeriod.PeriodDate, PayModeModelShipPeriodID), -1);
  return std::max(IncYear(APeriod.PeriodDate, 10), StopDate);
}

TDateTime TContractPayModeContractItem::GetNextMainSettlement(TDateTime ADate, int AShipPeriod) const {
  if (AShipPeriod == 0)
    return ADate;
  // Throws for codes outside 0 to 6; code 0 has already returned ADate.
  TContractPayModePeriodData::CheckShipPeriod(AShipPeriod);
  // From a grid date P after ADate, back by whole periods to ADate or before, then one period on.
  const auto nextAfterStepBack = [&](TDateTime P) {
    while (P > ADate) {
      const TDateTime earlier = TContractPayModePeriodData::IncDateByPeriodValue(P, AShipPeriod, true);
      if (earlier >= P)
        break;
      P = earlier;
    }
    return TContractPayModePeriodData::IncDateByPeriodValue(P, AShipPeriod);
  };
  TDateTime result = ADate;
  if (TContractPayModePeriodData::GetMainSettlementSettingsValidForPeriod(AShipPeriod, MainSettlement)) {
    TDateTime P;
    try {
      // Example: monthly (code 1) with settlement day 15. From the 10th, P is the 15th of that
      // month; it lies after ADate, so it steps back to the 15th of the previous month, then
      // forward to the 15th of this month.
      P = TContractPayModePeriodData::GetMainSettlementDateForPeriod(ADate, AShipPeriod, MainSettlement);
    } catch (const EConvertError&) {
      // A settlement month outside 1 to 12 falls back to the stop date, or to the day before
      // ADate, as the grid anchor.
      P = HasStopDate() ? StopDate : IncDay(ADate, -1);
    }
    result = nextAfterStepBack(P);
  } else if (HasStopDate()) {
    // Without valid settlement settings, the stop date anchors the grid; with neither, ADate is
    // returned as it is.
    result = nextAfterStepBack(StopDate);
  }
  // Pushes the result forward a period at a time until it is no longer before ADate, stopping at
  // the open sentinel or at a step that does not move.
  while (result < ADate && result > MinDateTime) {
    const TDateTime later = TContractPayModePeriodData::IncDateByPeriodValue(result, AShipPeriod);
    if (later <= result)
      break;
    result = later;
  }
  return result;
}

std::shared_ptr<const TPremiumCompPartList> TContractPayModeContractItem::PremiumCompPartList() const {
  // The components depend on the contract's product type; CarryForward and the commission code
  // both read them here.
  return FOwner->TypedPremiumComps().ByProductTypeID(ProductTypeID);
}
