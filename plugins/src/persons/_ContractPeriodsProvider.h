#pragma once
// INWMContractPeriods of the persons main data module: a contract's premium periods, loaded as the
// module's own callers load them (no expected payments, the main data module's model assignments).
#include "host/calc/INWMContractPeriods.h"

class TdmPluginQVNWMMain;

class TContractPeriodsProvider : public TUncountedInterfacedObject, public INWMContractPeriods {
public:
  explicit TContractPeriodsProvider(TdmPluginQVNWMMain& AOwner) : FOwner(AOwner) {}

  bool GetContractPeriods(qint64 AContractID, TContractPeriods& APeriods) override;

protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

private:
  TdmPluginQVNWMMain& FOwner;
};
