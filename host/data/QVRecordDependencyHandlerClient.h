#pragma once
#include "host/data/DataExport.h"
#include "host/data/QVSQLEditNotifyListener.h"

#include <QList>
#include <QString>
#include <functional>

enum TQVRecordDependencyAction { rdaDelete = 0 };

// Protects rows that others depend on: each handler watches one table; before a deletion of rows of that
// table runs, OnHandlerAction is asked with the handler's index and the ids, and a handler that answers
// AAllow = false refuses the whole statement (ESQLEditRefused naming the handler's caption).
class NWM_DATA_EXPORT TQVRecordDependencyHandlerClient {
public:
    struct THandler {
        QString Caption;
        QString TableName;
    };

    explicit TQVRecordDependencyHandlerClient(TDatabase& db);
    ~TQVRecordDependencyHandlerClient();
    TQVRecordDependencyHandlerClient(const TQVRecordDependencyHandlerClient&) = delete;
    TQVRecordDependencyHandlerClient& operator=(const TQVRecordDependencyHandlerClient&) = delete;

    int AddHandler(const QString& caption, const QString& table);
    int HandlerCount() const { return FHandlers.size(); }
    const THandler& Handler(int index) const { return FHandlers[index]; }

    std::function<void(TQVRecordDependencyHandlerClient* Sender, int AHandler, bool& AAllow, bool AShowUserMessage,
                       TQVRecordDependencyAction AAction, const QList<qint64>& IDList)>
        OnHandlerAction;

    // Asks every handler of every client on the database that watches the table; false as soon as one
    // refuses (its caption in *refusedBy). Deletions run this check by themselves.
    static bool ExecuteAction(TDatabase& db, const QString& table, const QList<qint64>& ids, bool showUserMessage,
                              TQVRecordDependencyAction action = rdaDelete, QString* refusedBy = nullptr);
    // Whether a deletion's own check lets the handlers show messages (default: never). The client sets it.
    static void SetUserMessagesAllowed(std::function<bool()> allowed);

private:
    bool Ask(const QString& table, const QList<qint64>& ids, bool showUserMessage, TQVRecordDependencyAction action,
             QString* refusedBy);

    TDatabase& FDb;
    QList<THandler> FHandlers;
    TQVSQLEditNotifyListener FListener;
};
