#pragma once
#include "host/data/DataExport.h"
#include <QHash>
#include <QStringList>

class TDatabase;

// Answers whether any of its tables changed since the last Reset, through the change stamps that
// every connection and process sees. Record sets, the main interface's data-change notification and
// the user-access cache items all use this one test.
class NWM_DATA_EXPORT TDataChangeNotifyManager {
public:
    // schemaOrTables: tables, or views and schemas standing for the tables they read.
    TDataChangeNotifyManager(TDatabase& db, const QStringList& schemaOrTables);

    const QStringList& Tables() const { return FTables; }
    // Remembers the current stamps (or those given, read before a load elsewhere).
    void Reset();
    void Reset(const QHash<QString, qint64>& stamps)
    {
        FStamps = stamps;
        FReset = true;
        FSameAt = 0;
    }
    // True when never reset or when a table changed since.
    bool HasChanges();

private:
    TDatabase& FDb;
    QStringList FTables;
    QHash<QString, qint64> FStamps;
    bool FReset = false;
    // The connection's StampsVersion when the stamps were last found the same (0: not known): while it
    // stands, they still are (a record set asks before every use).
    quint64 FSameAt = 0;
};
