/*
 * Keeps the process-wide list of clients and drives their registration when the engine comes or
 * goes. Both walks copy the list and check membership again, since registering or unregistering
 * may add or free clients.
 */
#include "host/calc/NWMCalcClients.h"

#include "host/calc/NWMCalcClient.h"
#include "host/framework/MainInterface.h"
#include "host/framework/ModuleFailures.h"
#include "host/rtl/Exceptions.h"

#include <algorithm>

TNWMCalcClients& TNWMCalcClients::Instance() {
  static TNWMCalcClients instance;
  return instance;
}

void TNWMCalcClients::SetEngineFinder(TEngineFinder AFinder) {
  FFinder = std::move(AFinder);
}

IntfPtr<INWMCalcExtFunc> TNWMCalcClients::FindEngine() const {
  // A finder that was set wins; otherwise the host's interface registry is asked, and the answer
  // is empty when there is no main interface or no registered engine.
  if (FFinder)
    return FFinder();
  IMainInterface* main = HostMainInterface();
  void* engine = nullptr;
  if (!main || !main->GetPluginInterface(INWMCalcExtFunc::IID, &engine))
    return {};
  return IntfPtr<INWMCalcExtFunc>::adopt(static_cast<INWMCalcExtFunc*>(engine));
}

namespace {
QString CauseOf(const std::exception_ptr& AError) {
  try {
    std::rethrow_exception(AError);
  } catch (const Exception& e) {
    // An exception with an empty message is named by its class, as in "EAbort raised".
    return e.Message().isEmpty() ? QStringLiteral("%1 raised").arg(e.ClassName()) : e.Message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown exception");
  }
}
}  // namespace

QStringList TNWMCalcClients::EngineAvailable() {
  QStringList unreported;
  // A registration may create or free clients: walk a copy and skip those gone meanwhile.
  const std::vector<TNWMCalcClient*> clients = FClients;
  for (TNWMCalcClient* client : clients) {
    // Clients that are not loaded, lack AutoRegister or are already registered are left as they
    // are.
    if (!IsAttached(client) || !client->IsLoaded() || !client->AutoRegister() || client->Registered())
      continue;
    try {
      client->Register();
    } catch (...) {
      const QString cause = CauseOf(std::current_exception());
      // A failure's text goes into the answer only when it cannot be reported against a module.
      if (!ReportModuleFailure(client->Module(), QStringLiteral("registration of a calculation client"), cause))
        unreported.append(QStringLiteral("A calculation client failed to register: ") + cause);
    }
  }
  return unreported;
}

void TNWMCalcClients::EngineGoing() {
  const std::vector<TNWMCalcClient*> clients = FClients;
  for (TNWMCalcClient* client : clients)
    if (IsAttached(client))
      client->Unregister();
}

void TNWMCalcClients::Attach(TNWMCalcClient* AClient) {
  // Attaching twice leaves one entry.
  if (!IsAttached(AClient))
    FClients.push_back(AClient);
}

void TNWMCalcClients::Detach(TNWMCalcClient* AClient) {
  std::erase(FClients, AClient);
}

bool TNWMCalcClients::IsAttached(TNWMCalcClient* AClient) const {
  return std::find(FClients.begin(), FClients.end(), AClient) != FClients.end();
}
