#pragma once
// Proportional back-bookings: the sums of a contract's gross records and the collected group bookings
// of one forwarded booking.
#include "host/calc/CalcTypes.h"

#include <QList>
#include <QString>

#include <memory>

enum TPropBackBookMode { pbmAmountProportionOfTotal, pbmTotal, pbmAmountOfBooking, pbmVolumeProportionOfTotalVol };
enum TPropBackBookValidCancellationCalcPassMode { vcpmAny, vcpmUnprocessed, vcpmProcessed };
enum TPropBackBookBruttoFactorMode { pbbfNone, pbbfAmountBrutto, pbbfAmountIncome };

struct TAccountBruttoSumHelper {
  double FTotalBrutto = 0, FTotalBruttoPos = 0, FTotalBruttoNeg = 0;
  double FTotalIncome = 0, FTotalIncomePos = 0, FTotalIncomeNeg = 0;
  double FTotalVolume = 0, FTotalVolumePos = 0, FTotalVolumeNeg = 0;
  void Add(double ABrutto, double AIncome, double AVolume);
};

struct TBookingGroupItem {
  qint64 FPersonID = 0, FAccountTypeID = 0, FPayRecordTypeDBID = 0;
  double FAmount = 0, FVolume = 0;
  TStructBookingMode FStructBookingMode = sbmBoth;
  bool FIsEV = false, FIsUV = false, FIsOverrun = false;
  QString FPmtDescr;
  double FPercentPersonOwn = 0;
  int FPropBackBookMode = pbmAmountProportionOfTotal;
};

// The group bookings of one forwarded booking, in the order they were first added.
class TBookingGroupList {
public:
  int Count() const { return FItems.size(); }
  const TBookingGroupItem& Items(int AIndex) const { return *FItems[AIndex]; }
  // The first item with the same person, account type, pay record type and flags; -1 when none.
  int IndexOf(qint64 APersonID, qint64 AAccountTypeID, qint64 APayRecordTypeDBID, bool AIsEV, bool AIsUV,
              bool AIsOverrun) const;
  // Adds to the matching item (amounts summed, the larger volume by value kept, the mode both when they
  // differ; text, percent and mode of the first stay) or appends a new one.
  void AddBooking(qint64 APersonID, qint64 AAccountTypeID, qint64 APayRecordTypeDBID,
                  TStructBookingMode AStructBookingMode, bool AIsEV, bool AIsUV, bool AIsOverrun, double AAmount,
                  double AVolume, const QString& APmtDescr, double APercentPersonOwn, int APropBackBookMode);

private:
  QList<std::shared_ptr<TBookingGroupItem>> FItems;
};

// The weighted provision factor and percent of a grouped earlier booking from the sums the grouped read
// gives: amount x effective factor (0 counted as 1), amount x percent, the effective factors, the rows with
// a factor other than 0, the percents and the row count. A factor of 0 stands when every row's is 0; the
// plain means when the amounts sum to 0.
struct TGroupedProvision {
  double Factor = 0, Percent = 0;
};
TGroupedProvision GroupedProvision(double AAmount, double AAmountFactor, double AAmountPercent, double AFactorSum,
                                   qint64 AFactorSetCount, double APercentSum, qint64 ARowCount);
