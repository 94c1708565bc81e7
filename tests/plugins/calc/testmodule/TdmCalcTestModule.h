/*
 * Both the clients and the ICalcTestModule entry points live on one object, so Configure,
 * SetRegistered and SetJournal act directly on the items this module owns.
 */
#pragma once
// The data module of the calculation test module: two calculation clients whose items behave as the
// tests describe them (see ICalcTestModule.h).
#include "plugins/calc/ICalcTestModule.h"

#include "host/calc/NWMCalcClient.h"
#include "host/framework/PluginBaseDataModule.h"
#include "host/framework/PluginClasses.h"

#include <array>

class TdmCalcTestModule : public TPluginBaseDataModule, public TUncountedInterfacedObject, public ICalcTestModule {
public:
  explicit TdmCalcTestModule(TClientPluginBase* AOwner);
  ~TdmCalcTestModule() override;
  static const TDataModuleClass ClassRef;

  void Configure(int AClient, const QString& AItems) override;
  void SetRegistered(int AClient, bool ARegistered) override;
  void SetJournal(std::function<void(const QString&)> AJournal) override;

protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

private:
  struct TSpec;

  TNWMCalcClient& Client(int AIndex);
  void AddItem(TNWMCalcClient& AClient, const TSpec& ASpec);
  void SetUpExecutor(TNWMCalcItem& AItem, const TSpec& ASpec);
  void Note(const QString& AText) const;

  // Index 0 or 1. Client throws for any other.
  std::array<TNWMCalcClient, 2> FClients;
  std::function<void(const QString&)> FJournal;
};
