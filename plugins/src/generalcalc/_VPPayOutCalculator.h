#pragma once
// The payouts of a run: per person of the run's structure the payout templates turn account balances
// into payout records and reserve bookings.
#include "plugins/src/shared/_CustomNWMCalculator.h"

#include "host/data/QVRecordSet.h"
#include "host/rtl/Format.h"

#include <QHash>
#include <memory>

class IPersonItem;

class TVPPayOutCalculator : public TCustomNWMCalculator {
public:
  // AOwner answers the texts (IPluginTextLookup).
  explicit TVPPayOutCalculator(IInterface* AOwner);
  ~TVPPayOutCalculator() override;

  bool Calculate() override;

  // The summed amount of the person's rows of the account type (and of the pay record type when above
  // 0); rounded to 2 decimals when asked and a row matched. Answers whether a row matched.
  bool GetBalanceSum(double& ASum, qint64 APersonID, qint64 AAccountTypeID, qint64 APayRecordTypeID, bool ARound) const;

private:
  void ProcessPerson(IPersonItem& APerson);
  void IndexAccountSums();
  QString Money(double AValue) const;

  std::unique_ptr<TQVRecordSet> FPayOutSettings;
  std::unique_ptr<TQVRecordSet> FAccountSum;
  int FPayOutSettingsDestPersonIndex = -1;
  // The account sums by person and account type: (pay record type, amount) per row.
  QHash<QPair<qint64, qint64>, QList<QPair<qint64, double>>> FSums;
  TFormatSettings FFormats;
};
