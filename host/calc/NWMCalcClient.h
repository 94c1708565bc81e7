#pragma once
// A module's calculation client: holds the module's calculation items and registers them with the
// engine through INWMCalcExtFunc. A client with AutoRegister registers by itself once it is loaded and
// the engine is there, and unregisters before either goes, whatever the load order.

#include "host/calc/CalcExport.h"
#include "host/calc/INWMCalcExtFunc.h"
#include "host/calc/NWMCalcItem.h"
#include "host/framework/ModuleFailures.h"

#include <memory>
#include <vector>

class NWM_CALC_EXPORT TNWMCalcClient : public TUncountedInterfacedObject, public INWMCalcClient {
public:
  using TClientEvent = std::function<void(TNWMCalcClient* Sender)>;

  TNWMCalcClient();
  ~TNWMCalcClient() override;
  TNWMCalcClient(const TNWMCalcClient&) = delete;
  TNWMCalcClient& operator=(const TNWMCalcClient&) = delete;

  // Called before every registration; a module builds its items here.
  TClientEvent OnBeforeRegister;

  TNWMCalcItem* Add() { return AddItem<TNWMCalcItem>(); }
  // An item of a module's own item class, which may carry what its handlers need.
  template <class T>
  T* AddItem() {
    auto item = std::make_unique<T>(this);
    T* result = item.get();
    FItems.push_back(std::move(item));
    return result;
  }
  int Count() const { return int(FItems.size()); }
  TNWMCalcItem* Items(int Index) const;
  void Delete(int Index);
  void Clear();

  bool AutoRegister() const { return FAutoRegister; }
  // Switching it on registers at once when the client is loaded and the engine is there.
  void SetAutoRegister(bool Value);
  // The owner has set the items and handlers up: from now on the client may register by itself.
  void Loaded();
  bool IsLoaded() const { return FLoaded; }

  // Runs OnBeforeRegister and registers every item; False when the engine is not there.
  bool Register();
  void Unregister();
  bool Registered() const { return bool(FEngine); }
  // The engine's call-back interface; empty when the engine is not loaded.
  IntfPtr<INWMCalcExtFunc> GetPlugin() const;
  // The module (and data-module class) whose step made the client; empty for one made elsewhere.
  const TModuleRef& Module() const { return FModule; }

  // INWMCalcClient
  int Get_Count() override { return Count(); }
  INWMCalc* Get_Calc(int Index) override { return Items(Index); }

protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

private:
  void CheckIndex(int Index) const;

  std::vector<std::unique_ptr<TNWMCalcItem>> FItems;
  IntfPtr<INWMCalcExtFunc> FEngine;  // set while registered
  TModuleRef FModule = CurrentModule();
  bool FAutoRegister = true;
  bool FLoaded = false;
};
