#pragma once
#include "host/data/DataExport.h"
#include "host/data/RecordSetQuery.h"

#include <QHash>
#include <QMutex>
#include <memory>

class TDatabase;

// The cached record-set option: one shared copy of the rows of a read per cache identifier (and read),
// reloaded when a change stamp of a table it reads has moved since it was loaded. A reload publishes
// a new copy; record sets on any thread keep the copy they took (the rows are implicitly shared).
class NWM_DATA_EXPORT TRecordSetCache {
public:
    explicit TRecordSetCache(TDatabase& db);
    ~TRecordSetCache();

    // The current copy, reloaded first when stale. Called on any thread.
    TRecordSetData Rows(const QString& cacheIdentifier, const TRecordSetQuery& query);

private:
    struct TEntry;
    static QString Key(const QString& cacheIdentifier, const TRecordSetQuery& query);

    TDatabase& FDb;
    QMutex FLock;
    QHash<QString, std::shared_ptr<TEntry>> FEntries;
};
