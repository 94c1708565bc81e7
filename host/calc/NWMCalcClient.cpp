/*
 * Holds a client's items by index and keeps FEngine set while the client is registered with the
 * engine, which is found through the shared client list.
 */
#include "host/calc/NWMCalcClient.h"

#include "host/calc/NWMCalcClients.h"
#include "host/rtl/Exceptions.h"

TNWMCalcClient::TNWMCalcClient() {
  TNWMCalcClients::Instance().Attach(this);
}

TNWMCalcClient::~TNWMCalcClient() {
  // Leaving the list first keeps a walk over a copy of that list from reaching this client while
  // it is destroyed.
  TNWMCalcClients::Instance().Detach(this);
  try {
    Unregister();
  } catch (...) {
    // A client goes in any case; an engine that fails to let go keeps no reference to it that
    // anybody reads after the unload.
  }
}

bool TNWMCalcClient::GetInterface(const TGUID& iid, void** obj) {
  return GetInterfaceOf<INWMCalcClient>(this, iid, obj) || TUncountedInterfacedObject::GetInterface(iid, obj);
}

void TNWMCalcClient::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError(QStringLiteral("Calculation client: item index %1 out of range (%2 items)")
                        .arg(Index)
                        .arg(Count()));
}

TNWMCalcItem* TNWMCalcClient::Items(int Index) const {
  CheckIndex(Index);
  return FItems[size_t(Index)].get();
}

void TNWMCalcClient::Delete(int Index) {
  CheckIndex(Index);
  FItems.erase(FItems.begin() + Index);
}

void TNWMCalcClient::Clear() {
  FItems.clear();
}

void TNWMCalcClient::SetAutoRegister(bool Value) {
  FAutoRegister = Value;
  // Switching off does not unregister; switching on registers only a loaded, unregistered client,
  // and only once the engine is found.
  if (FAutoRegister && FLoaded && !Registered() && GetPlugin())
    Register();
}

void TNWMCalcClient::Loaded() {
  FLoaded = true;
  SetAutoRegister(FAutoRegister);
}

bool TNWMCalcClient::Register() {
  IntfPtr<INWMCalcExtFunc> engine = GetPlugin();
  if (!engine)
    return false;
  // A repeated Register starts over, so OnBeforeRegister runs again; FEngine is set only after
  // RegisterCalcClient returns, so a registration that raises leaves the client unregistered.
  Unregister();
  if (OnBeforeRegister)
    OnBeforeRegister(this);
  engine->RegisterCalcClient(this);
  FEngine = engine;
  return true;
}

void TNWMCalcClient::Unregister() {
  if (!FEngine)
    return;
  // FEngine is empty before the engine is called, so an UnregisterCalcClient that raises still
  // leaves the client unregistered, and a nested Unregister returns at once.
  IntfPtr<INWMCalcExtFunc> engine = std::move(FEngine);
  FEngine.reset();
  engine->UnregisterCalcClient(this);
}

IntfPtr<INWMCalcExtFunc> TNWMCalcClient::GetPlugin() const {
  return TNWMCalcClients::Instance().FindEngine();
}
