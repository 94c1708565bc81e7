/*
 * Gathers the tables behind the given names once, without duplicates, then compares their
 * remembered change stamps with the connection's, skipping that comparison while the connection's
 * stamps version still equals the one at which they were last found unchanged.
 */
#include "host/data/DataChangeNotifyManager.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"

TDataChangeNotifyManager::TDataChangeNotifyManager(TDatabase& db, const QStringList& schemaOrTables) : FDb(db)
{
    for (const auto& name : schemaOrTables)
        for (const auto& t : FDb.Catalogue().Schema(name).SourceTables)
            if (!FTables.contains(t))
                FTables << t;
}

void TDataChangeNotifyManager::Reset() { Reset(FDb.ChangeStamps(FTables)); }

bool TDataChangeNotifyManager::HasChanges()
{
    if (!FReset)
        return true;
    TDbConnection& conn = FDb.Connection();
    const quint64 version = conn.StampsVersion();
    // A version of 0 is unknown and never short-circuits; a difference clears FSameAt, so the next
    // call compares again.
    if (version != 0 && version == FSameAt)
        return false;
    const bool differ = conn.StampsDiffer(FTables, FStamps);
    FSameAt = differ ? 0 : conn.StampsVersion();
    return differ;
}
