/*
 * Hands out one shared copy of a read's rows per cache key, loading it on first use and reloading
 * it when a watched table's change stamps have moved. A map lock guards only the key-to-entry
 * lookup, and each entry has its own lock. Loads of different reads therefore run in parallel,
 * while callers of the same read wait for one load. Reads whose rows depend on the caller's access
 * filters are refused before anything is cached.
 */
#include "host/data/RecordSetCache.h"
#include "host/data/DataChangeNotifyManager.h"
#include "host/data/RecordSetLoader.h"
#include "host/data/SchemaFilters.h"
#include "host/data/Database.h"
#include "host/rtl/Exceptions.h"

struct TRecordSetCache::TEntry {
    QMutex Lock; // one load at a time; readers of earlier copies are not held up
    std::unique_ptr<TDataChangeNotifyManager> Changes;
    TRecordSetData Data;
};

TRecordSetCache::TRecordSetCache(TDatabase& db) : FDb(db) {}

TRecordSetCache::~TRecordSetCache() = default;

// Two reads share a copy only when they read the same rows and columns.
QString TRecordSetCache::Key(const QString& cacheIdentifier, const TRecordSetQuery& query)
{
    // Schema and field names are lowered, so "Name" and "name" share a key; group fields, parent
    // field, order and filter texts keep their case. The parts are joined by newlines.
    QStringList parts{cacheIdentifier, query.Schema.toLower(), query.Fields.join(QLatin1Char(',')).toLower(),
                      QString::number(query.AccessMode), query.ParentField, query.GroupFields.join(QLatin1Char(',')),
                      query.Distinct ? QStringLiteral("d") : QString()};
    for (const auto& order : query.Order)
        parts << order.Field + (order.Descending ? QStringLiteral(" desc") : QString());
    // LookupsOff is a set with no fixed order, and sorting it gives the same key for the same set.
    QStringList lookupsOff(query.LookupsOff.begin(), query.LookupsOff.end());
    lookupsOff.sort();
    parts << lookupsOff.join(QLatin1Char(','));
    for (int i = 0; i < query.Filters.Count(); ++i) {
        const TDBSchemaFilter& f = query.Filters[i];
        parts << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                     .arg(f.FieldName)
                     .arg(int(f.FilterType))
                     .arg(f.Value.toString())
                     .arg(int(f.Link))
                     .arg(int(f.Group))
                     .arg(f.Active)
                     .arg(f.LikeFields.join(QLatin1Char(',')) + f.SubTable + f.SubField);
    }
    return parts.join(QLatin1Char('\n'));
}

namespace {
// The first table a sub-select of the filters reads whose rows access filters can narrow; empty when none.
QString FilteredSubSelect(const TDatabase& ADb, const TDBSchemaFilters& AFilters)
{
    // Recurses into a sub-select's own sub-filters; for example, an unfiltered table A whose
    // sub-filters sub-select a filtered table B answers B.
    for (int i = 0; i < AFilters.Count(); ++i)
        if (AFilters[i].IsSubSelect()) {
            if (ADb.IsAccessFiltered(AFilters[i].SubTable))
                return AFilters[i].SubTable;
            if (AFilters[i].SubFilters)
                if (const QString table = FilteredSubSelect(ADb, *AFilters[i].SubFilters); !table.isEmpty())
                    return table;
        }
    return {};
}
}

TRecordSetData TRecordSetCache::Rows(const QString& cacheIdentifier, const TRecordSetQuery& query)
{
    // One copy for every user cannot hold rows that differ per user (a sub-select reads its table as the
    // user sees it too).
    if (query.AccessMode != amNoAccessFilter)
        if (const QString table = FilteredSubSelect(FDb, query.Filters); !table.isEmpty())
            throw Exception(QStringLiteral("Cached record set %1: the rows of \"%2\" depend on the user's access filters; it cannot be shared")
                                .arg(cacheIdentifier, table));
    // With amNoAccessFilter neither check applies, since the rows are then the same for every
    // user.
    if (query.AccessMode != amNoAccessFilter && FDb.IsAccessFiltered(query.Schema))
        throw Exception(QStringLiteral("Cached record set %1: the rows of \"%2\" depend on the user's access filters; it cannot be shared")
                            .arg(cacheIdentifier, query.Schema));
    std::shared_ptr<TEntry> entry;
    {
        QMutexLocker lock(&FLock);
        // operator[] inserts an empty slot for a new key, and the entry is created under the map
        // lock, so two threads asking for the same new key share one entry.
        std::shared_ptr<TEntry>& slot = FEntries[Key(cacheIdentifier, query)];
        if (!slot)
            slot = std::make_shared<TEntry>();
        // The shared_ptr keeps the entry alive after the map lock is released.
        entry = slot;
    }
    QMutexLocker lock(&entry->Lock);
    // No change manager means the entry was never loaded; HasChanges means a watched stamp moved
    // since the last Reset.
    if (!entry->Changes || entry->Changes->HasChanges()) {
        TRecordSetLoader loader(FDb);
        // If Load throws, the entry keeps its previous data and manager, so the next call tries
        // the load again.
        TRecordSetData fresh = loader.Load(query);
        auto changes = std::make_unique<TDataChangeNotifyManager>(FDb, loader.WatchedTables(query));
        // Reset uses the stamps the loader read before the rows, so a change made during the load
        // shows as a change on the next call.
        changes->Reset(fresh.Stamps);
        entry->Data = std::move(fresh);
        entry->Changes = std::move(changes);
    }
    // The copy is taken under the entry lock, and the caller's scope is set on it without touching
    // the shared data.
    TRecordSetData data = entry->Data;
    data.Scope = query.Scope;
    return data;
}
