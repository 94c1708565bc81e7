/*
 * Keeps a mutex-guarded list of every living client and answers the host's look-up requests by
 * searching those clients' items for an identifier. Each item added is also declared in the host
 * registry under the client's owner.
 */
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
  // Joining the list in the constructor and leaving it in the destructor is what lets the static
  // SetLookupFilters find a client only while it lives.
  Clients() << this;
}

TQVLookupDataHandlerClient::~TQVLookupDataHandlerClient() {
  QMutexLocker lock(&Lock());
  Clients().removeAll(this);
}

int TQVLookupDataHandlerClient::Add(const TQVLookupDataHandlerItem& AItem) {
  FItems.push_back(AItem);
  HostRegistries().LookupHandlers.Add(AItem.Identifier, {FOwner, AItem.Identifier, AItem.LookupTable, QString()});
  // The index returned is the one the events later receive as AHandler.
  return int(FItems.size()) - 1;
}

bool TQVLookupDataHandlerClient::SetLookupFilters(const QString& AIdentifier, const QString& ABaseTable, const QVariantMap& ABaseRecord,
                                                  TDBSchemaFilters& ALookupFilters) {
  // This older form has no look-up field, so it is left empty.
  const TQVLookupBase base{ABaseTable, ABaseRecord, QString()};
  return SetLookupFilters(AIdentifier, &base, ALookupFilters);
}

bool TQVLookupDataHandlerClient::SetLookupFilters(const QString& AIdentifier, const TQVLookupBase* ABase, TDBSchemaFilters& ALookupFilters,
                                                  bool* AResult) {
  QList<TQVLookupDataHandlerClient*> clients;
  {
    QMutexLocker lock(&Lock());
    // Working on a copy lets the handler events run without the lock held.
    clients = Clients();
  }
  const QString baseTable = ABase ? ABase->Table : QString();
  for (TQVLookupDataHandlerClient* client : clients)
    for (int i = 0; i < client->Count(); ++i) {
      const TQVLookupDataHandlerItem& item = client->Item(i);
      // The first item matching the identifier, compared without case, decides: a later item or
      // client with the same identifier is never reached.
      if (item.Identifier.compare(AIdentifier, Qt::CaseInsensitive) != 0) continue;
      // Handlers naming base tables serve only those; one naming none is offered nowhere but serves a field
      // that names it.
      if (ABase && !(item.Options & lhoAllBaseTables) && !item.BaseTables.isEmpty() && !item.BaseTables.contains(baseTable, Qt::CaseInsensitive))
        return false;
      // With the base event the answer starts false; with only the record event, or neither event,
      // it starts true.
      bool result = !client->OnSetBaseLookupFilters;
      if (client->OnSetBaseLookupFilters)
        client->OnSetBaseLookupFilters(client, i, ABase, ALookupFilters, result);
      else if (client->OnSetLookupFilters)
        client->OnSetLookupFilters(client, i, ABase ? ABase->Record : QVariantMap(), ALookupFilters, result);
      if (AResult) *AResult = result;
      return true;
    }
  return false;
}
