#include "host/framework/QVLookupDataHandlerClient.h"

#include "host/framework/HostRegistries.h"

#include <QMutex>

namespace {
QMutex& Lock() {
  static QMutex lock;
  return lock;
}
QList<TQVLookupDataHandlerClient*>& Clients() {
  static QList<TQVLookupDataHandlerClient*> clients;
  return clients;
}
}  // namespace

TQVLookupDataHandlerClient::TQVLookupDataHandlerClient(TDeclarationOwner AOwner) : FOwner(AOwner) {
  QMutexLocker lock(&Lock());
  Clients() << this;
}

TQVLookupDataHandlerClient::~TQVLookupDataHandlerClient() {
  QMutexLocker lock(&Lock());
  Clients().removeAll(this);
}

int TQVLookupDataHandlerClient::Add(const TQVLookupDataHandlerItem& AItem) {
  FItems.push_back(AItem);
  HostRegistries().LookupHandlers.Add(AItem.Identifier, {FOwner, AItem.Identifier, AItem.LookupTable, QString()});
  return int(FItems.size()) - 1;
}

bool TQVLookupDataHandlerClient::SetLookupFilters(const QString& AIdentifier, const QString& ABaseTable, const QVariantMap& ABaseRecord,
                                                  TDBSchemaFilters& ALookupFilters) {
  QList<TQVLookupDataHandlerClient*> clients;
  {
    QMutexLocker lock(&Lock());
    clients = Clients();
  }
  for (TQVLookupDataHandlerClient* client : clients)
    for (int i = 0; i < client->Count(); ++i) {
      const TQVLookupDataHandlerItem& item = client->Item(i);
      if (item.Identifier.compare(AIdentifier, Qt::CaseInsensitive) != 0) continue;
      // Handlers naming base tables serve only those; one naming none is offered nowhere but serves a field
      // that names it.
      if (!(item.Options & lhoAllBaseTables) && !item.BaseTables.isEmpty() && !item.BaseTables.contains(ABaseTable, Qt::CaseInsensitive))
        return false;
      bool result = true;
      if (client->OnSetLookupFilters) client->OnSetLookupFilters(client, i, ABaseRecord, ALookupFilters, result);
      return true;
    }
  return false;
}
