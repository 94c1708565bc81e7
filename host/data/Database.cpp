#include "host/data/Database.h"
#include "host/data/AccessScope.h"
#include "host/data/RecordSetCache.h"
#include "host/data/BackgroundJobGroup.h"
#include "host/data/CatalogueUpgrader.h"
#include "host/data/DbConnection.h"
#include "host/data/LockWait.h"
#include "host/data/SchemaFilters.h"
#include "host/data/SQLiteLocks.h"
#include "host/rtl/Exceptions.h"
#include "host/data/WriteRights.h"

#include <QAtomicInteger>
#include <QMutex>
#include <QSqlError>
#include <QThread>
#include <sqlite3.h>
#include <vector>

namespace {
// SQLite journals the pages a savepoint (a nested scope, or a statement with triggers) changes; the
// journal stays in memory up to this size, and once it passes it the journal is a temporary file for the
// rest of the transaction, written for every page every later scope changes. SQLite's default (64 KiB)
// is passed now and then by a single insert into a table with several indexes, and a long pass then
// wrote to that file for every row. The limit is also the size of the blocks the
// journal keeps in memory and writes to the file in one call when it passes the limit, and SQLite's
// file layer writes at most 128 KiB - 1 in one call (a larger block fails as "database or disk is
// full"): so it stays below 128 KiB.
constexpr int SavepointJournalInMemory = 127 * 1024;
}

struct TDatabase::TShared {
    QMutex Lock;
    std::unordered_map<Qt::HANDLE, std::unique_ptr<TDbConnection>> Connections;
    QList<TQVSQLEditNotifyListener*> Listeners;
    TAccessFilterHook AccessHook;
    TAccessFilteredTest AccessFilteredTest;
    TCreatorHook CreatorHook;
    TWriteRightTest WriteRightTest;
    TWriteRightRefusal WriteRightRefusal;
    TReadRightRefusal ReadRightRefusal;
    THiddenRowsHook HiddenRowsHook;
    TReferenceRefusal ReferenceRefusal;
    Qt::HANDLE MemoryThread = nullptr;
    // Moves with every schema upgrade: connections then prepare their kept statements anew.
    std::atomic<int> SchemaGeneration{0};
    QHash<QString, TCachedValue> Cache;

    // Closes the connection under the lock: a thread that ends while its database is destroyed (its
    // group joined it, but its thread-local destructors still run) must be done with it before the
    // database's destructor returns and the program may exit.
    void Drop(Qt::HANDLE thread)
    {
        QMutexLocker lock(&Lock);
        Connections.erase(thread);
    }
};

namespace {
const QString HostCatalogue = QStringLiteral(":/nwm/catalogue/data.json");

// Closes this thread's connections when the thread ends.
struct TThreadConnections {
    std::vector<std::pair<std::weak_ptr<TDatabase::TShared>, TDbConnection*>> Items;
    ~TThreadConnections()
    {
        for (auto& [shared, conn] : Items)
            if (auto s = shared.lock())
                s->Drop(QThread::currentThreadId());
    }
};
thread_local TThreadConnections ThreadConnections;

QString NewConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("nwm_db_%1").arg(++counter);
}
}

TDatabase::TDatabase(const QString& url, const QStringList& catalogueFiles)
    : FUrl(TDbUrl::Parse(url)), FDialect(FUrl.Kind() == TDbUrl::ukPostgreSQL), FShared(std::make_shared<TShared>())
{
    FCatalogue.AddFile(HostCatalogue);
    for (const auto& f : catalogueFiles)
        FCatalogue.AddFile(f);
    FCatalogue.Resolve();
}

TDatabase::~TDatabase()
{
    FJobs.reset(); // waits for running jobs, which may still use their connections
    QMutexLocker lock(&FShared->Lock);
    FShared->Connections.clear();
}

TDbConnection& TDatabase::Connection()
{
    for (auto& [shared, conn] : ThreadConnections.Items)
        if (shared.lock() == FShared)
            return *conn;
    return *OpenConnection();
}

TDbConnection* TDatabase::OpenConnection()
{
    const Qt::HANDLE thread = QThread::currentThreadId();
    if (FUrl.Kind() == TDbUrl::ukSQLiteMemory) {
        QMutexLocker lock(&FShared->Lock);
        if (FShared->MemoryThread && FShared->MemoryThread != thread)
            throw Exception(QStringLiteral("Database sqlite::memory: serves one thread only; "
                                           "use an SQLite file for work on several threads"));
        FShared->MemoryThread = thread;
    }
    const QString name = NewConnectionName();
    QSqlDatabase db;
    if (FUrl.IsSQLite()) {
        // Process-wide, before SQLite's first use (later SQLite refuses them and keeps its defaults). Without
        // its memory statistics SQLite takes no lock around every allocation of its own (nothing here reads
        // them). SQLite's locks are then made immune to other code of the process opening and closing
        // the database's files (host/data/SQLiteLocks.h), before SQLite locks anything.
        static const bool configured = [] {
            const bool set = sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, SavepointJournalInMemory) == SQLITE_OK &&
                             sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
            SQLiteLocks::Install();
            return set;
        }();
        Q_UNUSED(configured);
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(FUrl.Kind() == TDbUrl::ukSQLiteMemory ? QStringLiteral(":memory:") : FUrl.FileName());
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(LockWait::SQLiteBusyTimeout()));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(FUrl.SocketDir().isEmpty() ? FUrl.Host() : FUrl.SocketDir());
        db.setPort(FUrl.Port());
        db.setUserName(FUrl.User());
        db.setPassword(FUrl.Password());
        db.setDatabaseName(FUrl.DatabaseName());
        db.setConnectOptions(FUrl.ConnectOptions());
    }
    if (!db.open()) {
        const QString error = db.lastError().text().trimmed();
        // The handle goes before the connection's name: Qt warns of a removed connection still in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw Exception(QStringLiteral("Cannot open database %1: %2").arg(FUrl.ToDisplayString(), error));
    }
    auto conn = std::make_unique<TDbConnection>(name, FDialect, FUrl.ToDisplayString(), &FShared->SchemaGeneration);
    if (FUrl.Kind() == TDbUrl::ukSQLiteFile) {
        // WAL: readers on other threads never wait for the writer.
        conn->Query(QStringLiteral("PRAGMA journal_mode=WAL"));
        conn->Query(QStringLiteral("PRAGMA synchronous=NORMAL"));
    } else if (FUrl.Kind() == TDbUrl::ukPostgreSQL) {
        conn->Exec(QStringLiteral("SET client_min_messages = warning"));
        LockWait::ApplyToPostgres(*conn);
    }
    TDbConnection* result = conn.get();
    {
        QMutexLocker lock(&FShared->Lock);
        FShared->Connections[thread] = std::move(conn);
    }
    std::erase_if(ThreadConnections.Items, [](const auto& item) { return item.first.expired(); });
    ThreadConnections.Items.emplace_back(FShared, result);
    return result;
}

QStringList TDatabase::CreateOrUpgrade()
{
    struct TNewGeneration {
        std::atomic<int>& Generation;
        ~TNewGeneration() { ++Generation; }
    } newGeneration{FShared->SchemaGeneration};
    return TCatalogueUpgrader(Connection(), FCatalogue).Run();
}

void TDatabase::SetAccessFilterHook(TAccessFilterHook hook)
{
    QMutexLocker lock(&FShared->Lock);
    FShared->AccessHook = std::move(hook);
}

void TDatabase::ApplyAccessFilters(const QString& schema, TDBSchemaFilters& filters, int accessMode) const
{
    TAccessFilterHook hook;
    {
        QMutexLocker lock(&FShared->Lock);
        hook = FShared->AccessHook;
    }
    if (accessMode != amNoAccessFilter)
        CheckMayRead(schema);  // a user's read of a table he may not read is refused before anything is read
    if (hook && accessMode != amNoAccessFilter && !TAccessScope::Current().System)
        hook(schema, filters, accessMode);
}

namespace {
// The sub-selects of a read's own filters, nested ones first: each gets the row filters of the table it
// reads; one of a table the user may not read matches nothing.
void FollowSubSelects(const TDatabase& ADb, const TDatabase::TAccessFilterHook& AHook, TDBSchemaFilters& AFilters, int AAccessMode)
{
    for (int i = 0; i < AFilters.Count(); ++i) {
        TDBSchemaFilter& filter = AFilters[i];
        if (!filter.IsSubSelect() || !filter.SubFilters)
            continue;
        FollowSubSelects(ADb, AHook, *filter.SubFilters, AAccessMode);
        const TCatalogueSchema* sub = ADb.Catalogue().FindSchema(filter.SubTable);
        if (!sub)
            continue;
        if (!ADb.MayRead(sub->Name)) {
            filter.SubFilters->Clear();
            filter.SubFilters->AddFilter(filter.SubField.isEmpty() ? sub->KeyField : filter.SubField, QVariantList(), qftIn);
            continue;
        }
        if (AHook) {
            TDBSchemaFilters access;
            AHook(sub->SqlName(), access, AAccessMode);
            filter.SubFilters->AddFilters(access, qflAnd);
        }
    }
}
}

void TDatabase::ApplySubSelectAccess(TDBSchemaFilters& filters, int accessMode) const
{
    if (accessMode == amNoAccessFilter || TAccessScope::Current().System)
        return;
    TAccessFilterHook hook;
    {
        QMutexLocker lock(&FShared->Lock);
        hook = FShared->AccessHook;
    }
    FollowSubSelects(*this, hook, filters, accessMode);
}

void TDatabase::SetHiddenRowsHook(THiddenRowsHook hook)
{
    QMutexLocker lock(&FShared->Lock);
    FShared->HiddenRowsHook = std::move(hook);
}

QList<qint64> TDatabase::HiddenRows(const QString& table, const QList<qint64>& ids, bool askReadRight) const
{
    THiddenRowsHook hook;
    {
        QMutexLocker lock(&FShared->Lock);
        hook = FShared->HiddenRowsHook;
    }
    return hook && !ids.isEmpty() ? hook(table, ids, askReadRight) : QList<qint64>();
}

void TDatabase::SetReferenceRefusal(TReferenceRefusal refusal)
{
    QMutexLocker lock(&FShared->Lock);
    FShared->ReferenceRefusal = std::move(refusal);
}

void TDatabase::CheckReferences(const TCatalogueSchema& table, const QList<const TCatalogueField*>& fields, const QVariantList& values) const
{
    if (!TAccessScope::Current().AsksWrites())
        return;
    for (int i = 0; i < fields.size() && i < values.size(); ++i) {
        const TCatalogueField* field = fields[i];
        if (!field || !field->IsLookup() || field->Name == table.KeyField)
            continue;
        bool number = false;
        const qint64 id = values[i].toLongLong(&number);
        if (!number || id < 1)
            continue;
        const TCatalogueSchema* named = Catalogue().FindSchema(QStringLiteral("@table:") + field->LookupTable);
        if (!named || !named->HasKey() || !IsAccessFiltered(named->Name) || HiddenRows(named->Name, {id}, false).isEmpty())
            continue;
        TReferenceRefusal refusal;
        {
            QMutexLocker lock(&FShared->Lock);
            refusal = FShared->ReferenceRefusal;
        }
        throw Exception(refusal ? refusal(table, *field, *named)
                                : QStringLiteral("\"%1\": the field \"%2\" names no row of \"%3\" that you may see").arg(table.Name, field->Name, named->Name));
    }
}

void TDatabase::SetAccessFilteredTest(TAccessFilteredTest test)
{
    QMutexLocker lock(&FShared->Lock);
    FShared->AccessFilteredTest = std::move(test);
}

bool TDatabase::IsAccessFiltered(const QString& schema) const
{
    TAccessFilteredTest test;
    {
        QMutexLocker lock(&FShared->Lock);
        test = FShared->AccessFilteredTest;
    }
    return test && test(schema);
}

void TDatabase::SetCreatorHook(TCreatorHook hook)
{
    QMutexLocker lock(&FShared->Lock);
    FShared->CreatorHook = std::move(hook);
}

qint64 TDatabase::CreatorAddressID() const
{
    TCreatorHook hook;
    {
        QMutexLocker lock(&FShared->Lock);
        hook = FShared->CreatorHook;
    }
    return hook ? hook() : -1;
}

void TDatabase::SetWriteRightTest(TWriteRightTest test)
{
    QMutexLocker lock(&FShared->Lock);
    FShared->WriteRightTest = std::move(test);
}

bool TDatabase::HasWriteRight(const QString& module, int right) const
{
    TWriteRightTest test;
    {
        QMutexLocker lock(&FShared->Lock);
        test = FShared->WriteRightTest;
    }
    return !test || test(module, right);
}

void TDatabase::SetWriteRightRefusal(TWriteRightRefusal refusal)
{
    QMutexLocker lock(&FShared->Lock);
    FShared->WriteRightRefusal = std::move(refusal);
}

namespace {
// The table whose write rule decides changes to the rows of ATable, nullptr for a schema that is not written
// as such: a view posting into its access table answers as that table, a field schema as its base table, a
// table read under another name as its SQL name.
const TCatalogueSchema* WrittenTable(const TCatalogue& ACatalogue, const QString& ATable)
{
    const TCatalogueSchema* table = ACatalogue.FindSchema(ATable);
    if (table && table->Kind == TCatalogueSchema::skView && table->HasKey() && !table->AccessTable.isEmpty()
        && table->AccessField.compare(table->KeyField, Qt::CaseInsensitive) == 0)
        table = ACatalogue.FindSchema(table->AccessTable);
    else if (table && table->Kind == TCatalogueSchema::skFieldSchema && !table->BaseTable.isEmpty())
        table = ACatalogue.FindSchema(table->BaseTable);
    if (table && table->WriteRight == 0 && table->SqlName() != table->Name)
        if (const TCatalogueSchema* named = ACatalogue.FindSchema(table->SqlName()))
            table = named;
    return table && table->Kind == TCatalogueSchema::skTable ? table : nullptr;
}
}

// A table's write rule: its declared right (WriteRight above 0), else administrators only (-1 declared so,
// 0 declaring nothing), asked as right 0 of the write-right test.
bool TDatabase::MayChange(const QString& table) const
{
    const TCatalogueSchema* written = WrittenTable(Catalogue(), table);
    if (!written)
        return true;
    return written->WriteRight > 0 ? HasWriteRight(written->WriteRightModule, written->WriteRight) : HasWriteRight(QString(), 0);
}

void TDatabase::CheckMayChange(const QString& table) const
{
    if (MayChange(table))
        return;
    const TCatalogueSchema* written = WrittenTable(Catalogue(), table);
    TWriteRightRefusal refusal;
    {
        QMutexLocker lock(&FShared->Lock);
        refusal = FShared->WriteRightRefusal;
    }
    if (refusal)
        throw Exception(refusal(*written));
    throw Exception(written->WriteRight > 0 ? QStringLiteral("\"%1\" cannot be changed without right %2 of module %3")
                                                  .arg(written->Name)
                                                  .arg(written->WriteRight)
                                                  .arg(written->WriteRightModule)
                                            : QStringLiteral("\"%1\" can be changed by administrators only").arg(written->Name));
}

void TDatabase::SetReadRightRefusal(TReadRightRefusal refusal)
{
    QMutexLocker lock(&FShared->Lock);
    FShared->ReadRightRefusal = std::move(refusal);
}

namespace {
// The table among ASchema and what it reads whose read rule refuses the calling thread's user, nullptr when
// he may read it. A view declaring nothing answers as its access table, else as every table it reads.
const TCatalogueSchema* UnreadTable(const TDatabase& ADb, const TCatalogueSchema* ASchema, int ADepth)
{
    if (!ASchema || ADepth > 8)
        return nullptr;
    const TCatalogue& catalogue = ADb.Catalogue();
    if (ASchema->Kind == TCatalogueSchema::skFieldSchema && !ASchema->BaseTable.isEmpty())
        return UnreadTable(ADb, catalogue.FindSchema(ASchema->BaseTable), ADepth + 1);
    if (ASchema->Kind == TCatalogueSchema::skTable && ASchema->ReadRights.isEmpty() && ASchema->SqlName() != ASchema->Name)
        if (const TCatalogueSchema* named = catalogue.FindSchema(ASchema->SqlName()); named && named != ASchema)
            return UnreadTable(ADb, named, ADepth + 1);
    if (ASchema->Kind == TCatalogueSchema::skView && ASchema->ReadRights.isEmpty()) {
        if (!ASchema->AccessTable.isEmpty())
            return UnreadTable(ADb, catalogue.FindSchema(ASchema->AccessTable), ADepth + 1);
        for (const QString& table : ASchema->SourceTables)
            if (const TCatalogueSchema* source = catalogue.FindSchema(table); source && source != ASchema)
                if (const TCatalogueSchema* refused = UnreadTable(ADb, source, ADepth + 1))
                    return refused;
        return nullptr;
    }
    if (ASchema->Kind != TCatalogueSchema::skTable && ASchema->Kind != TCatalogueSchema::skView)
        return nullptr;
    if (ADb.HasWriteRight(QString(), 0))
        return nullptr;  // an administrator
    for (const TCatalogueSchema::TReadRight& right : ASchema->ReadRights) {
        if (right.Right == TCatalogueSchema::ReadByUsers && ADb.HasWriteRight(QString(), TCatalogueSchema::ReadByUsers))
            return nullptr;
        if (right.Right > 0 && ADb.HasWriteRight(right.Module, right.Right))
            return nullptr;
    }
    if (ASchema->WriteRight > 0 && ADb.HasWriteRight(ASchema->WriteRightModule, ASchema->WriteRight))
        return nullptr;
    return ASchema;
}
}

bool TDatabase::MayRead(const QString& schema) const
{
    if (!TAccessScope::Current().AsksReads())
        return true;
    return !UnreadTable(*this, Catalogue().FindSchema(schema), 0);
}

void TDatabase::CheckMayRead(const QString& schema) const
{
    if (!TAccessScope::Current().AsksReads())
        return;
    const TCatalogueSchema* refused = UnreadTable(*this, Catalogue().FindSchema(schema), 0);
    if (!refused)
        return;
    TReadRightRefusal refusal;
    {
        QMutexLocker lock(&FShared->Lock);
        refusal = FShared->ReadRightRefusal;
    }
    if (refusal)
        throw Exception(refusal(*refused));
    throw Exception(QStringLiteral("\"%1\" cannot be read without its read right").arg(refused->Name));
}

QString ReadRefusal(const TDatabase& ADb, const QString& ASchema)
{
    try {
        ADb.CheckMayRead(ASchema);
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

QString ChangeRefusal(const TDatabase& ADb, const QString& ATable)
{
    try {
        ADb.CheckMayChange(ATable);
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

void TDatabase::AddEditListener(TQVSQLEditNotifyListener* listener)
{
    QMutexLocker lock(&FShared->Lock);
    FShared->Listeners << listener;
}

void TDatabase::RemoveEditListener(TQVSQLEditNotifyListener* listener)
{
    QMutexLocker lock(&FShared->Lock);
    FShared->Listeners.removeAll(listener);
}

QList<TQVSQLEditNotifyListener*> TDatabase::EditListeners() const
{
    QMutexLocker lock(&FShared->Lock);
    return FShared->Listeners;
}

QHash<QString, qint64> TDatabase::ChangeStamps(const QStringList& tables)
{
    return Connection().ChangeStamps(tables);
}

qint64 TDatabase::ChangeStamp(const QString& table)
{
    return Connection().ChangeStamp(table);
}

bool TDatabase::CachedValue(const QString& table, const QString& key, qint64 stamp, QVariant& value) const
{
    QMutexLocker lock(&FShared->Lock);
    const auto it = FShared->Cache.constFind(table + QChar(0) + key);
    if (it == FShared->Cache.cend() || it->Stamp != stamp)
        return false;
    value = it->Value;
    return true;
}

void TDatabase::KeepValue(const QString& table, const QString& key, qint64 stamp, const QVariant& value)
{
    QMutexLocker lock(&FShared->Lock);
    FShared->Cache.insert(table + QChar(0) + key, {stamp, value});
}

TRecordSetCache& TDatabase::RecordSetCache()
{
    QMutexLocker lock(&FShared->Lock);
    if (!FRecordSetCache)
        FRecordSetCache = std::make_unique<TRecordSetCache>(*this);
    return *FRecordSetCache;
}

TBackgroundJobGroup& TDatabase::BackgroundJobs()
{
    QMutexLocker lock(&FShared->Lock);
    if (!FJobs)
        FJobs = std::make_unique<TBackgroundJobGroup>();
    return *FJobs;
}
