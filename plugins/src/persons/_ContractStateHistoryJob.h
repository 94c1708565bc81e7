#pragma once
// The contract state history: every insert or update of contracts that writes "contractstateid" (with a
// state id above 0) adds one row per contract to "nwm_contractstateshistory" (contract, state; the host
// stamps "creadate"), written by a background job off the editing thread. An edit inside a transaction
// hands its job over when the transaction commits; a rollback drops it.
#include "host/framework/BackgroundJobs.h"

#include "host/rtl/TSortedIntegerList.h"

class IQVSQLEditNotify;
class TDatabase;

class TContractStateHistoryUpdateBackgroundJob : public TSQLBackgroundJob {
public:
  TContractStateHistoryUpdateBackgroundJob(TDatabase& ADatabase, TNotifyEvent AFinishedEvent, TNotifyEvent ACancelEvent, bool ASyncEvents,
                                           TNotifyEvent AOnFreeJobEvent);
  TSortedIntegerList& ContractIDList() { return FContractIDList; }

protected:
  void InternalExcute() override;

private:
  TSortedIntegerList FContractIDList;
};

// The job group the history jobs run in.
constexpr int ContractStateHistoryJobGroup = 2;

// The listener's work for one notification of a statement (see TdmPluginNWMCalculations).
void ContractStateHistoryEditEvent(IQVSQLEditNotify& AEvent);
// Builds and schedules the job of one executed edit.
void StartContractStateHistoryJob(IQVSQLEditNotify& AEvent);
