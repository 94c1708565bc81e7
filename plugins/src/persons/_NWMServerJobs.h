#pragma once
// The persons module's server jobs: the selling-partner tree data and the claim accounting totals.
#include "host/framework/ServerBackgroundJobs.h"
#include "host/framework/TreeDataBuilder.h"

class TDatabase;
class TCurrenciesPlugin;

// The closure table "nwm_vpstruct_treedata" of the selling partners of "nwm_person_acl_struct" (rows of
// the selling-partner assignment only); levels as TCustomTreeDataBuilder documents them.
class TPersonStructTreeDataBuilder : public TCustomTreeDataBuilder {
public:
  TPersonStructTreeDataBuilder(TDatabase& ADatabase, qint64 ASellingPartnerAssignmentDBID);

protected:
  void InitTreeStructure(TQVCustomRecordSet& ASource) override;

private:
  qint64 FSellingPartnerAssignment;
};

class TSellingPartnerStructTreeDataUpdateBackgroundJob : public TCustomServerBackgroundJob {
public:
  using TCustomServerBackgroundJob::TCustomServerBackgroundJob;

protected:
  void InternalExcute() override;
};

// Per claim whose calculation time is empty: the totals per contract, cover type and account from the
// bookings (when the bookkeeping's table exists) and the payments, converted into the claim's currency
// at the exchange-rate stamp valid at the run's date, written with the claim's total and calculation
// time in one transaction. A claim that fails (a conversion without rate, a write refused) stays as it
// was, with a warning; the job goes on with the next and ends failed.
class TClaimAccountingTotalsUpdateBackgroundJob : public TCustomServerBackgroundJob {
public:
  using TCustomServerBackgroundJob::TCustomServerBackgroundJob;
  // Without a currency module (no "currencies" table) payments count unconverted.
  static bool CurrencyModuleAvailable(TDatabase& ADatabase);

protected:
  void InternalExcute() override;

private:
  void CalculateClaim(TDatabase& ADatabase, TCurrenciesPlugin* ACurrencies, qint64 AStamp, qint64 AClaimID, qint64 AClaimCurrency,
                      const QHash<qint64, qint64>& ACoverTypeAccounts);
};
