/*
 * Keeps a process-wide list of dependency clients, each listening to one database's edit
 * notifications. Before a deletion runs, a client asks its handlers for that table in the order
 * they were added, and the first refusal refuses the statement with that handler's caption.
 * ExecuteAction runs the same check from outside by asking every registered client of the given
 * database. The list and the message switch share one mutex.
 */
#include "host/data/QVRecordDependencyHandlerClient.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex ClientsLock;
QList<TQVRecordDependencyHandlerClient*> Clients;
std::function<bool()> UserMessagesAllowed;

// Returns a copy taken under the lock, so clients can be asked and their handlers run without
// holding it.
QList<TQVRecordDependencyHandlerClient*> ClientsNow()
{
    QMutexLocker lock(&ClientsLock);
    return Clients;
}
}

TQVRecordDependencyHandlerClient::TQVRecordDependencyHandlerClient(TDatabase& db) : FDb(db), FListener(db)
{
    FListener.OnExecuteEvent = [this](TQVSQLEditNotifyListener*, IQVSQLEditNotify& e) {
        // Only the before-phase of a deletion with at least one id is checked; other actions and
        // phases pass untouched.
        if (e.Action() != seaDelete || e.Phase() != sepBefore || e.IDs().isEmpty())
            return;
        QString refusedBy;
        bool show = false;
        {
            QMutexLocker lock(&ClientsLock);
            // An unset switch counts as no messages.
            show = UserMessagesAllowed && UserMessagesAllowed();
        }
        if (!Ask(e.TableName(), e.IDs(), show, rdaDelete, &refusedBy))
            e.Refuse(QStringLiteral("Deleting from \"%1\" is refused: %2 depend on the rows").arg(e.TableName(), refusedBy));
    };
    QMutexLocker lock(&ClientsLock);
    // The client is registered once its event handler is in place, and the destructor removes it
    // under the same lock.
    Clients << this;
}

TQVRecordDependencyHandlerClient::~TQVRecordDependencyHandlerClient()
{
    QMutexLocker lock(&ClientsLock);
    Clients.removeOne(this);
}

int TQVRecordDependencyHandlerClient::AddHandler(const QString& caption, const QString& table)
{
    FHandlers << THandler{caption, table};
    // Returns the new handler's index, the same number OnHandlerAction receives as AHandler.
    return FHandlers.size() - 1;
}

bool TQVRecordDependencyHandlerClient::Ask(const QString& table, const QList<qint64>& ids, bool showUserMessage,
                                           TQVRecordDependencyAction action, QString* refusedBy)
{
    // Without a callback no handler can refuse, so everything is allowed.
    if (!OnHandlerAction)
        return true;
    for (int i = 0; i < FHandlers.size(); ++i) {
        // Table names match case-insensitively, so "Contract" and "contract" are the same table.
        if (FHandlers[i].TableName.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        bool allow = true;
        // allow starts true, so a callback that leaves it alone allows the deletion.
        OnHandlerAction(this, i, allow, showUserMessage, action, ids);
        if (!allow) {
            if (refusedBy)
                *refusedBy = FHandlers[i].Caption;
            return false;
        }
    }
    return true;
}

bool TQVRecordDependencyHandlerClient::ExecuteAction(TDatabase& db, const QString& table, const QList<qint64>& ids,
                                                     bool showUserMessage, TQVRecordDependencyAction action,
                                                     QString* refusedBy)
{
    // An empty id list is allowed without asking any client.
    if (ids.isEmpty())
        return true;
    for (auto* client : ClientsNow())
        if (&client->FDb == &db && !client->Ask(table, ids, showUserMessage, action, refusedBy))
            return false;
    return true;
}

void TQVRecordDependencyHandlerClient::SetUserMessagesAllowed(std::function<bool()> allowed)
{
    QMutexLocker lock(&ClientsLock);
    UserMessagesAllowed = std::move(allowed);
}
