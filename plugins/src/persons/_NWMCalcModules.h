#pragma once
// The registry of the calculation items of every module: one list in ascending order of priority
// (an item goes before the first registered item of equal or higher priority). Items stay objects of
// their own libraries; the registry holds their interfaces and the client that registered them.

#include "host/calc/INWMCalcClient.h"

#include <memory>
#include <vector>

class TdmPluginNWMCalculations;

class TCalcModule {
public:
  TCalcModule(INWMCalcClient* ACalcClient, INWMCalc* ACalc);

  // Each read asks the item anew; nothing is cached.
  QString Title() const { return FCalc->Get_Title(); }
  QString Descr() const { return FCalc->Get_Descr(); }
  QString ModuleID() const { return FCalc->Get_ModuleID(); }
  TModulState State() const { return FCalc->Get_State(); }
  TModuleType ModuleType() const { return FCalc->Get_ModuleType(); }

  IntfPtr<INWMCalc> FCalc;
  IntfPtr<INWMCalcClient> FCalcClient;
};

class TCalcModules {
public:
  explicit TCalcModules(TdmPluginNWMCalculations* ANWMCalculations);

  int Count() const { return int(FItems.size()); }
  TCalcModule* Items(int Index) const;
  TCalcModule* Add(int Position, INWMCalcClient* ACalcClient, INWMCalc* ACalc);
  void Delete(int Index);
  void Clear();
  // The first item whose module id equals AModuleID exactly; nullptr when none.
  TCalcModule* ByModuleID(const QString& AModuleID) const;
  // Items of the given types, in registry order.
  QList<TCalcModule*> OfType(TModuleTypeSet ATypes) const;

  void RegisterCalcClient(INWMCalcClient* AClient);
  void UnregisterCalcClient(INWMCalcClient* AClient);

  // Starts every item in order; at the first refusal stops those started before it, newest first,
  // and aborts silently.
  void Start();
  void Stop();

  // Set by every insertion and removal; the run form resets it after rebuilding its list.
  bool FChanged = false;

private:
  void CheckIndex(int Index) const;

  TdmPluginNWMCalculations* FNWMCalculations;
  std::vector<std::unique_ptr<TCalcModule>> FItems;
};
