// The date arithmetic of premium periods by ship-period code, and the column names of the period table.
#include "_ContractPayModePeriodData.h"

#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"

// Valid codes are 0 to 6; most date helpers call this first, so an unknown code throws
// EAssertionFailed instead of falling through a switch.
void TContractPayModePeriodData::CheckShipPeriod(int AShipPeriod) {
  if (AShipPeriod < 0 || AShipPeriod > 6)
    throw EAssertionFailed(QStringLiteral("ShipPeriod-Code %1 not implemented!").arg(AShipPeriod));
}

// Month and year steps clamp the day to the target month's length.
TDateTime TContractPayModePeriodData::IncDateByPeriodValue(TDateTime ADate, int AShipPeriod, bool ADecrement) {
  CheckShipPeriod(AShipPeriod);
  const int sign = ADecrement ? -1 : 1;
  switch (AShipPeriod) {
  case 1:
  // Codes 1 and 2 both step one month.
  case 2: return IncMonth(ADate, sign);
  case 3: return IncMonth(ADate, 3 * sign);
  case 4: return IncMonth(ADate, 6 * sign);
  case 5: return IncYear(ADate, sign);
  case 6: return IncWeek(ADate, sign);
  // Code 0 returns MinDateTime, which GetInfinityDateByPeriod and FillExpectedPaymentDates treat
  // as a step that does not move and stop on.
  default: return MinDateTime;  // a single payment has no next date
  }
}

TDateTime TContractPayModePeriodData::GetInfinityDateByPeriod(TDateTime ADate, int AShipPeriod) {
  // The horizon is ten years from today. The result is the first grid date from ADate at or past
  // the horizon; an ADate already past it comes back unchanged.
  const TDateTime horizon = IncYear(Date(), 10);
  if (AShipPeriod == 0)
    return horizon;
  while (ADate < horizon) {
    const TDateTime later = IncDateByPeriodValue(ADate, AShipPeriod);
    if (later <= ADate)
      break;
    ADate = later;
  }
  return ADate;
}

// Payments per year: 12 for codes 1 and 2, 4 for quarterly, 2 for half-yearly, and 52 or 53 for
// weekly depending on the year of APeriodDate. Yearly and single payments give 1.
double TContractPayModePeriodData::GetShipPeriodYPFactor(int AShipPeriodID, TDateTime APeriodDate) {
  CheckShipPeriod(AShipPeriodID);
  switch (AShipPeriodID) {
  case 1:
  case 2: return 12;
  case 3: return 4;
  case 4: return 2;
  case 6: return WeeksInYear(APeriodDate);
  default: return 1;
  }
}

// Contract payments per model period. Example: yearly model (5) with monthly contract (1) gives
// 12; quarterly model (3) with monthly contract gives 12 / 4 = 3; monthly model with yearly
// contract gives 1/12. A contract code of 0 always gives 1.
double TContractPayModePeriodData::GetPaymentFactorForShipPeriodID(int PriceModelShipPeriodID, int ContractShipPeriodID,
                                                                   TDateTime APeriodDate,
                                                                   bool AllowContractPayPeriodGreaterThanModel) {
  CheckShipPeriod(PriceModelShipPeriodID);
  double result = 1;
  if (ContractShipPeriodID != 0) {
    // Asks for the contract's payments per year by recursing with model code 5, which goes to
    // GetShipPeriodYPFactor and so checks the contract code.
    const auto perYear = [&] { return GetPaymentFactorForShipPeriodID(5, ContractShipPeriodID, APeriodDate, false); };
    switch (PriceModelShipPeriodID) {
    case 0: result = 1; break;
    case 5: result = GetShipPeriodYPFactor(ContractShipPeriodID, APeriodDate); break;
    case 3: result = perYear() / 4; break;
    case 4: result = perYear() / 2; break;
    case 1:
    case 2: result = perYear() / 12; break;
    case 6: result = perYear() / WeeksInYear(APeriodDate); break;
    }
  }
  // Unless allowed, a contract that pays less often than the model counts as one payment per
  // period, so 1/12 becomes 1.
  if (!AllowContractPayPeriodGreaterThanModel && result < 1)
    result = 1;
  return result;
}

bool TContractPayModePeriodData::GetMainSettlementSettingsValidForPeriod(int AShipPeriod,
                                                                         const TContractMainSettlement& AMainSettlement) {
  // Yearly settlement needs a day and a month; codes 1, 3 and 4 need a day only. Code 2, weekly
  // and single payments never use main settlement.
  switch (AShipPeriod) {
  case 5: return AMainSettlement.Day >= 1 && AMainSettlement.Month >= 1;
  case 1:
  case 3:
  case 4: return AMainSettlement.Day >= 1;
  default: return false;
  }
}

TDateTime TContractPayModePeriodData::GetMainSettlementDateForPeriod(TDateTime ADate, int AShipPeriod,
                                                                     const TContractMainSettlement& AMainSettlement) {
  int year, month, day;
  switch (AShipPeriod) {
  case 5:
  case 1:
  case 3:
  case 4: {
    // Takes ADate's year and month; yearly settlement replaces the month. The day clamp then
    // gives, for example, the 30th when day 31 falls in a 30-day month.
    DecodeDate(ADate, year, month, day);
    if (AShipPeriod == 5)
      month = AMainSettlement.Month;
    if (month < 1 || month > 12)
      throw EConvertError(QStringLiteral("Main settlement month %1 is outside 1 to 12").arg(month));
    // A day the month lacks (31 in April, 29 in February of a common year) is its last day.
    return EncodeDate(year, month, qBound(1, AMainSettlement.Day, DaysInAMonth(year, month)));
  }
  // Unreachable for callers that checked GetMainSettlementSettingsValidForPeriod; ADate is
  // returned as it is.
  default: return ADate;
  }
}

// Dates from StartDate on, one per period of AShipPeriod. StopDate at or before the open-end sentinel
// is an open end: dates then run up to about ten years ahead of today.
void TContractPayModePeriodData::FillExpectedPaymentDates(const TContractPayModeContractItem& AContractItem, int AShipPeriod,
                                                          TDateTime StartDate, TDateTime StopDate, QList<TDateTime>& ADates,
                                                          bool EnablePayModeModelUseMainSettlement) {
  // Cleared first, so every early return leaves the list empty.
  ADates.clear();
  if (AShipPeriod < 0 || AShipPeriod > 6)
    return;
  const bool openEnd = StopDate <= OpenEndStopDate;
  // Open end: the dates run to the first grid date from today at or past the ten-year horizon.
  const TDateTime horizon = openEnd ? GetInfinityDateByPeriod(Date(), AShipPeriod) : StopDate;
  const auto valid = [&](TDateTime D) { return D >= StartDate && D <= horizon; };
  if (!valid(StartDate))
    return;
  ADates << StartDate;
  // Main settlement inserts the aligned settlement date right after the start. If the forecast
  // ends on the stop date and that settlement date lies after it, the start date stays the only
  // date.
  if (EnablePayModeModelUseMainSettlement && AContractItem.PayModeModelUseMainSettlement) {
    const TDateTime next = AContractItem.GetNextMainSettlement(StartDate, AShipPeriod);
    if (next != StartDate) {
      if (AContractItem.PayModeModelEndForeCaseOnStopDate && !openEnd && next > StopDate)
        return;
      ADates << next;
    }
  }
  // The loop continues from the last date added. Example: quarterly from the 1st with the stop
  // date nine months later gives four dates, since the horizon itself counts as valid.
  for (TDateTime D = IncDateByPeriodValue(ADates.last(), AShipPeriod); D > MinDateTime && valid(D);
       D = IncDateByPeriodValue(D, AShipPeriod)) {
    if (D <= ADates.last())
      break;  // a step that does not move would never end
    ADates << D;
  }
}

QString TContractPayModePeriodData::GetContractAmountFieldName(int AType) {
  switch (AType) {
  case apvNetto: return QStringLiteral("contractamount");
  case apvGross: return QStringLiteral("contractamountgross");
  case apvComPremium: return QStringLiteral("contractamountcom");
  default: return {};
  }
}

QString TContractPayModePeriodData::GetContractAmountPartFieldName(int AFieldNo, int AType) {
  // Part n uses column suffix n + 2, matching its field number, because field 1 is the unsuffixed
  // whole amount; part 0 netto is contractamount2.
  return GetContractAmountFieldName(AType) + QString::number(AFieldNo + 2);
}

QString TContractPayModePeriodData::GetContractComRatePartPartFieldName(int AFieldNo, int AType) {
  switch (AType) {
  case ccvRateAcquisition: return QStringLiteral("commissionrate") + QString::number(AFieldNo + 2);
  case ccvRateRecurring: return QStringLiteral("commissionraterecurring") + QString::number(AFieldNo + 2);
  default: return {};
  }
}

QString TContractPayModePeriodData::GetContractOldAmountPartFieldName(int AFieldNo, int AType) {
  return (AType == apvNetto ? QStringLiteral("oldcontractamount") : QString()) + QString::number(AFieldNo + 2);
}
