#pragma once
// The host's list of calculation clients and the way to the engine they register with. The engine's
// data module announces itself here when it comes and before it goes; every loaded client with
// AutoRegister then registers or unregisters.

#include "host/calc/CalcExport.h"
#include "host/calc/INWMCalcExtFunc.h"

#include <QStringList>

#include <functional>
#include <vector>

class TNWMCalcClient;

class NWM_CALC_EXPORT TNWMCalcClients {
public:
  using TEngineFinder = std::function<IntfPtr<INWMCalcExtFunc>()>;

  static TNWMCalcClients& Instance();

  // How the host finds the engine's call-back interface; without a finder, through the main
  // interface's interface registry.
  void SetEngineFinder(TEngineFinder AFinder);
  IntfPtr<INWMCalcExtFunc> FindEngine() const;

  // Every loaded client with AutoRegister that is not registered registers. A client whose registration
  // raises stays unregistered and keeps no other out: its failure is reported against the module that
  // made it, which the host takes down alone (ModuleFailures.h), never raised into the engine that came.
  // Answers the failures that no module could be told of (clients made outside every module's step).
  QStringList EngineAvailable();
  // Every registered client unregisters while the engine is still there.
  void EngineGoing();

  void Attach(TNWMCalcClient* AClient);
  void Detach(TNWMCalcClient* AClient);
  bool IsAttached(TNWMCalcClient* AClient) const;

private:
  TNWMCalcClients() = default;

  TEngineFinder FFinder;
  std::vector<TNWMCalcClient*> FClients;
};
