/*
 * Keeps the running sums and merged bookings that proportional back-bookings work from, and
 * derives a grouped earlier booking's weighted provision. TAccountBruttoSumHelper::Add takes one
 * gross row at a time and adds it to totals kept apart by sign. TBookingGroupList::AddBooking uses
 * IndexOf to find an item with the same key and merges into it, or appends a new one.
 * GroupedProvision uses only its arguments and keeps no state.
 */
#include "plugins/src/generalcalc/_ProportionallyBookings.h"

#include <algorithm>

void TAccountBruttoSumHelper::Add(double ABrutto, double AIncome, double AVolume) {
  // Each value goes into its total and, by its sign, into the positive or the negative total; a 0
  // goes into neither. Example: Add(10, -4, 0) raises FTotalBrutto and FTotalBruttoPos by 10,
  // FTotalIncome and FTotalIncomeNeg by -4, and changes no volume total.
  const auto add = [](double AValue, double& ATotal, double& APos, double& ANeg) {
    ATotal += AValue;
    if (AValue > 0)
      APos += AValue;
    else if (AValue < 0)
      ANeg += AValue;
  };
  add(ABrutto, FTotalBrutto, FTotalBruttoPos, FTotalBruttoNeg);
  add(AIncome, FTotalIncome, FTotalIncomePos, FTotalIncomeNeg);
  add(AVolume, FTotalVolume, FTotalVolumePos, FTotalVolumeNeg);
}

int TBookingGroupList::IndexOf(qint64 APersonID, qint64 AAccountTypeID, qint64 APayRecordTypeDBID, bool AIsEV,
                               bool AIsUV, bool AIsOverrun) const {
  // A linear scan over all six key parts: the same person and types with any flag different is a
  // separate item.
  for (int i = 0; i < FItems.size(); ++i) {
    const TBookingGroupItem& item = *FItems[i];
    if (item.FPersonID == APersonID && item.FAccountTypeID == AAccountTypeID &&
        item.FPayRecordTypeDBID == APayRecordTypeDBID && item.FIsEV == AIsEV && item.FIsUV == AIsUV &&
        item.FIsOverrun == AIsOverrun)
      return i;
  }
  return -1;
}

void TBookingGroupList::AddBooking(qint64 APersonID, qint64 AAccountTypeID, qint64 APayRecordTypeDBID,
                                   TStructBookingMode AStructBookingMode, bool AIsEV, bool AIsUV, bool AIsOverrun,
                                   double AAmount, double AVolume, const QString& APmtDescr,
                                   double APercentPersonOwn, int APropBackBookMode) {
  const int index = IndexOf(APersonID, AAccountTypeID, APayRecordTypeDBID, AIsEV, AIsUV, AIsOverrun);
  if (index >= 0) {
    TBookingGroupItem& item = *FItems[index];
    item.FAmount += AAmount;
    // Volumes are not summed. The larger by value is kept: 5 and then -8 keep 5.
    item.FVolume = std::max(item.FVolume, AVolume);
    // Once an item is sbmBoth it stays so, since a later booking either has the same mode or sets
    // sbmBoth again.
    if (item.FStructBookingMode != AStructBookingMode)
      item.FStructBookingMode = sbmBoth;
    return;
  }
  auto item = std::make_shared<TBookingGroupItem>();
  item->FPersonID = APersonID;
  item->FAccountTypeID = AAccountTypeID;
  item->FPayRecordTypeDBID = APayRecordTypeDBID;
  item->FStructBookingMode = AStructBookingMode;
  item->FIsEV = AIsEV;
  item->FIsUV = AIsUV;
  item->FIsOverrun = AIsOverrun;
  item->FAmount = AAmount;
  item->FVolume = AVolume;
  item->FPmtDescr = APmtDescr;
  item->FPercentPersonOwn = APercentPersonOwn;
  item->FPropBackBookMode = APropBackBookMode;
  FItems.append(item);
}

TGroupedProvision GroupedProvision(double AAmount, double AAmountFactor, double AAmountPercent, double AFactorSum,
                                   qint64 AFactorSetCount, double APercentSum, qint64 ARowCount) {
  TGroupedProvision result;
  // With no rows the factor and percent both stay 0.
  if (ARowCount <= 0)
    return result;
  if (AAmount != 0) {
    // Amount-weighted means. Example: amounts 100 at factor 2 and 300 at factor 1 give
    // AAmountFactor 500 and AAmount 400, so Factor 1.25.
    result.Factor = AAmountFactor / AAmount;
    result.Percent = AAmountPercent / AAmount;
  } else {
    // Amounts that cancel out, such as 50 and -50, would divide by 0, so the rows' plain means are
    // used instead.
    result.Factor = AFactorSum / double(ARowCount);
    result.Percent = APercentSum / double(ARowCount);
  }
  // This overrides both branches. Without it the effective factors, which count a factor of 0 as
  // 1, would give 1 instead of 0.
  if (AFactorSetCount <= 0)
    result.Factor = 0;
  return result;
}
