/*
 * Keeps a process-wide list of table-action handler clients, guarded by one mutex. A client adds
 * itself when constructed and removes itself when destroyed. The static Execute, Handles and Items
 * search the clients in creation order and compare table names ignoring case, so for a table that
 * several clients declare, the earliest living client wins.
 */
#include "host/framework/CVBTableActionHandlerClient.h"

#include <QMutex>

namespace {
QMutex& Lock() {
  static QMutex lock;
  return lock;
}
QList<TCVBTableActionHandlerClient*>& Clients() {
  static QList<TCVBTableActionHandlerClient*> clients;
  return clients;
}

// Holds the lock only during the search. Execute then calls the handler after the lock is
// released.
bool Find(const QString& ATable, TCVBTableActionHandlerClient*& AClient, int& AItem) {
  QMutexLocker lock(&Lock());
  for (TCVBTableActionHandlerClient* client : Clients())
    for (int i = 0; i < client->Count(); ++i)
      if (client->Item(i).Table.compare(ATable, Qt::CaseInsensitive) == 0) {
        AClient = client;
        AItem = i;
        return true;
      }
  return false;
}
}  // namespace

TCVBTableActionHandlerClient::TCVBTableActionHandlerClient(TDeclarationOwner AOwner) : FOwner(AOwner) {
  QMutexLocker lock(&Lock());
  Clients() << this;
}

TCVBTableActionHandlerClient::~TCVBTableActionHandlerClient() {
  QMutexLocker lock(&Lock());
  Clients().removeAll(this);
}

int TCVBTableActionHandlerClient::Add(const TTableActionItem& AItem) {
  FItems << AItem;
  // Answers the new item's index, which OnExecuteTableAction later receives as AItem.
  return FItems.size() - 1;
}

qint64 TCVBTableActionHandlerClient::Execute(const QString& ATable, int AAction, const QVariant& AParameter) {
  TCVBTableActionHandlerClient* client = nullptr;
  int item = -1;
  if (!Find(ATable, client, item) || !client->OnExecuteTableAction)
    return -1;
  return client->OnExecuteTableAction(client, item, AAction, AParameter);
}

bool TCVBTableActionHandlerClient::Handles(const QString& ATable) {
  TCVBTableActionHandlerClient* client = nullptr;
  int item = -1;
  return Find(ATable, client, item);
}

QList<TTableActionItem> TCVBTableActionHandlerClient::Items() {
  QMutexLocker lock(&Lock());
  QList<TTableActionItem> items;
  for (TCVBTableActionHandlerClient* client : Clients())
    for (const TTableActionItem& item : client->FItems) {
      bool known = false;
      // Keeps the first item per table, ignoring case, and drops later ones.
      for (const TTableActionItem& other : items) known = known || other.Table.compare(item.Table, Qt::CaseInsensitive) == 0;
      if (!known) items << item;
    }
  return items;
}
