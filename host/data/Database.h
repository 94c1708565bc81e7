#pragma once
#include "host/data/DataExport.h"
#include "host/data/Catalogue.h"
#include "host/data/DbDialect.h"
#include "host/data/DbUrl.h"

#include <QHash>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class TBackgroundJobGroup;
class TRecordSetCache;
class TDbConnection;
class TDBSchemaFilters;
class TQVSQLEditNotifyListener;

// Access modes of record sets: the default goes through the access-filter hook; amNoAccessFilter
// reads every row (used by the code that builds the access filters themselves).
enum TQVAccessMode { amDefault = 0, amNoAccessFilter = 2 };

// The one database of the host: its URL, its catalogue, one connection per thread, the edit
// listeners, the access-filter hook and the default background-job group.
class NWM_DATA_EXPORT TDatabase {
public:
    // Appends conditions for the logged-in user to the filters of a read of that schema.
    using TAccessFilterHook = std::function<void(const QString& schema, TDBSchemaFilters& filters, int accessMode)>;

    // The host's own catalogue is always loaded; catalogueFiles adds those of the modules.
    explicit TDatabase(const QString& url, const QStringList& catalogueFiles = {});
    ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    const TDbUrl& Url() const { return FUrl; }
    const TCatalogue& Catalogue() const { return FCatalogue; }
    TCatalogue& Catalogue() { return FCatalogue; }
    const TDbDialect& Dialect() const { return FDialect; }

    // The calling thread's connection, opened on first use and closed when the thread ends.
    TDbConnection& Connection();
    // Creates or upgrades the database from the catalogue in one transaction; answers what it did.
    QStringList CreateOrUpgrade();

    void SetAccessFilterHook(TAccessFilterHook hook);
    // Appends the hook's conditions, in the calling thread's access scope (none in the system scope).
    void ApplyAccessFilters(const QString& schema, TDBSchemaFilters& filters, int accessMode) const;
    // A read's own filters that select among another table's rows (sub-selects: "customer of a contract
    // numbered ...") read that table as the user sees it: its row filters join each sub-select, and one of a
    // table the user may not read matches nothing. In the calling thread's scope (nothing in the system scope).
    void ApplySubSelectAccess(TDBSchemaFilters& filters, int accessMode) const;
    // Of AIDs, keys of ATable's rows, those the calling thread's user does not see: rows his row filters
    // hide, and with AAskReadRight every row of a table he may not read. Asked in his own scope whatever
    // the thread's (an import's, a run's on his behalf); a row that does not exist is not among them. Without
    // the framework (no hook installed) nothing is hidden.
    using THiddenRowsHook = std::function<QList<qint64>(const QString& table, const QList<qint64>& ids, bool askReadRight)>;
    void SetHiddenRowsHook(THiddenRowsHook hook);
    QList<qint64> HiddenRows(const QString& table, const QList<qint64>& ids, bool askReadRight = true) const;
    // Every look-up field a write gives a row id (above 0) names a row the scope's user sees (his row filters;
    // the door decided which tables he reads): asked of every insert and update in a scope that asks writes,
    // record sets and TClientSQL alike. Raises the refusal, which names the field and the table, never the id.
    void CheckReferences(const TCatalogueSchema& table, const QList<const TCatalogueField*>& fields, const QVariantList& values) const;
    // The refusal of a reference to a row the user does not see (the framework's, in the user's language).
    using TReferenceRefusal = std::function<QString(const TCatalogueSchema& table, const TCatalogueField& field, const TCatalogueSchema& named)>;
    void SetReferenceRefusal(TReferenceRefusal refusal);
    // Whether reads of the schema can be narrowed per user (a shared copy of its rows is refused).
    using TAccessFilteredTest = std::function<bool(const QString& schema)>;
    void SetAccessFilteredTest(TAccessFilteredTest test);
    bool IsAccessFiltered(const QString& schema) const;
    // The address id that a declared "creaid" of an inserted row gets when the insert gives none (-1 or
    // no hook: the column is left alone).
    using TCreatorHook = std::function<qint64()>;
    void SetCreatorHook(TCreatorHook hook);
    qint64 CreatorAddressID() const;
    // Whether the calling thread's user holds a module's write right (a table's "writeright"); no test:
    // every right is held.
    using TWriteRightTest = std::function<bool(const QString& module, int right)>;
    void SetWriteRightTest(TWriteRightTest test);
    bool HasWriteRight(const QString& module, int right) const;
    // The refusal of a change to a table's rows by a user without its write right (the framework names the
    // right and the user); without it, the table and the right's number.
    using TWriteRightRefusal = std::function<QString(const TCatalogueSchema& table)>;
    void SetWriteRightRefusal(TWriteRightRefusal refusal);
    // Whether the user may change the rows of the table (or view posting into it) through record sets:
    // true unless its "writeright" names a right the user lacks. CheckMayChange raises the refusal.
    bool MayChange(const QString& table) const;
    void CheckMayChange(const QString& table) const;
    // Whether the calling thread's user may read the schema's rows through record sets: its table's
    // "readright" (any declared right, or its write right; administrators only when it declares none),
    // a view's own or else its access table's, else every table it reads; a field schema's its table's.
    // Not asked in the system scope or after a door asked its own right (TDoorReadScope). CheckMayRead
    // raises the refusal in the user's language.
    bool MayRead(const QString& schema) const;
    void CheckMayRead(const QString& schema) const;
    // The refusal of a read of the table by a user without its read right (the framework names the right).
    using TReadRightRefusal = std::function<QString(const TCatalogueSchema& table)>;
    void SetReadRightRefusal(TReadRightRefusal refusal);

    void AddEditListener(TQVSQLEditNotifyListener* listener);
    void RemoveEditListener(TQVSQLEditNotifyListener* listener);
    QList<TQVSQLEditNotifyListener*> EditListeners() const;

    // Change stamp of each table as the calling thread's connection sees it (0 for a table never
    // changed); see TDbConnection::ChangeStamps.
    QHash<QString, qint64> ChangeStamps(const QStringList& tables);
    qint64 ChangeStamp(const QString& table);

    // Values read from a table, kept for every thread while the table's stamp stands: read the stamp
    // first, then the value, and keep the value under that stamp.
    bool CachedValue(const QString& table, const QString& key, qint64 stamp, QVariant& value) const;
    void KeepValue(const QString& table, const QString& key, qint64 stamp, const QVariant& value);

    TBackgroundJobGroup& BackgroundJobs();
    // The shared rows of cached record sets (TQVCustomRecordSet::SetCacheIdentifier).
    TRecordSetCache& RecordSetCache();

    struct TCachedValue {
        qint64 Stamp = 0;
        QVariant Value;
    };
    struct TShared;

private:
    TDbConnection* OpenConnection();

    TDbUrl FUrl;
    TCatalogue FCatalogue;
    TDbDialect FDialect;
    std::shared_ptr<TShared> FShared;
    std::unique_ptr<TBackgroundJobGroup> FJobs;
    std::unique_ptr<TRecordSetCache> FRecordSetCache;
};
