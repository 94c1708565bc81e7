#pragma once
#include "host/data/DataExport.h"
#include "host/data/IQVSQLEditNotify.h"

#include <functional>

// Receives the edit and delete notifications of every statement on a database for as long as it
// lives. Handlers run on the thread that executes the statement; a statement a handler runs is
// notified in turn.
class NWM_DATA_EXPORT TQVSQLEditNotifyListener {
public:
    explicit TQVSQLEditNotifyListener(TDatabase& db);
    ~TQVSQLEditNotifyListener();
    TQVSQLEditNotifyListener(const TQVSQLEditNotifyListener&) = delete;
    TQVSQLEditNotifyListener& operator=(const TQVSQLEditNotifyListener&) = delete;

    std::function<void(TQVSQLEditNotifyListener* Sender, IQVSQLEditNotify& AEvent)> OnExecuteEvent;

private:
    TDatabase& FDb;
};
