#include "host/calc/NWMCalcClients.h"

#include "host/calc/NWMCalcClient.h"
#include "host/framework/MainInterface.h"

#include <algorithm>
#include <exception>

TNWMCalcClients& TNWMCalcClients::Instance() {
  static TNWMCalcClients instance;
  return instance;
}

void TNWMCalcClients::SetEngineFinder(TEngineFinder AFinder) {
  FFinder = std::move(AFinder);
}

IntfPtr<INWMCalcExtFunc> TNWMCalcClients::FindEngine() const {
  if (FFinder)
    return FFinder();
  IMainInterface* main = HostMainInterface();
  void* engine = nullptr;
  if (!main || !main->GetPluginInterface(INWMCalcExtFunc::IID, &engine))
    return {};
  return IntfPtr<INWMCalcExtFunc>::adopt(static_cast<INWMCalcExtFunc*>(engine));
}

void TNWMCalcClients::EngineAvailable() {
  std::exception_ptr firstError;
  // A registration may create or free clients: walk a copy and skip those gone meanwhile.
  const std::vector<TNWMCalcClient*> clients = FClients;
  for (TNWMCalcClient* client : clients) {
    if (!IsAttached(client) || !client->IsLoaded() || !client->AutoRegister() || client->Registered())
      continue;
    try {
      client->Register();
    } catch (...) {
      if (!firstError)
        firstError = std::current_exception();
    }
  }
  if (firstError)
    std::rethrow_exception(firstError);
}

void TNWMCalcClients::EngineGoing() {
  const std::vector<TNWMCalcClient*> clients = FClients;
  for (TNWMCalcClient* client : clients)
    if (IsAttached(client))
      client->Unregister();
}

void TNWMCalcClients::Attach(TNWMCalcClient* AClient) {
  if (!IsAttached(AClient))
    FClients.push_back(AClient);
}

void TNWMCalcClients::Detach(TNWMCalcClient* AClient) {
  std::erase(FClients, AClient);
}

bool TNWMCalcClients::IsAttached(TNWMCalcClient* AClient) const {
  return std::find(FClients.begin(), FClients.end(), AClient) != FClients.end();
}
