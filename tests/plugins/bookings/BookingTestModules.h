#pragma once
// Two deliverables built only for the tests, loaded through the host like any other. The executor
// module books one contract-account booking through INWMCalcExtFunc; the forward module's gross item
// books a gross booking through the record it receives, and its career item writes what it received
// to the calculation log. Both read what to do from the global settings section "BOOKTEST".
#include "host/calc/NWMCalcClient.h"
#include "host/framework/PluginBaseDataModule.h"
#include "host/framework/PluginClasses.h"

class TdmBookingTestModule : public TPluginBaseDataModule {
public:
  explicit TdmBookingTestModule(TClientPluginBase* AOwner);
  ~TdmBookingTestModule() override;
  static const TDataModuleClass ClassRef;

private:
  QString Setting(const char* AKey) const;
  void SetUpExecutor();
  void SetUpForwardItems();

  TNWMCalcClient FClient;
};
