#pragma once
#include "host/data/DataExport.h"
#include "host/rtl/Exceptions.h"
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>
#include <array>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>

class TDbDialect;
struct pg_result;

// The database ended the open transaction on its own (SQLite does at a full disk, an I/O error or out of
// memory): nothing of it is written, and the connection refuses every statement until the scopes
// around it have ended.
class NWM_DATA_EXPORT EDatabaseTransactionLost : public Exception {
public:
    using Exception::Exception;
};

// The connection to the database server was lost (the server restarted or went away): what the open
// transaction wrote is not stored. Its message is one sentence without the statement. Outside a
// transaction the connection opens again before its next statement (a read that met the loss is run again
// once); inside one every statement is refused until the scopes around it have ended.
class NWM_DATA_EXPORT EDatabaseConnectionLost : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EDatabaseConnectionLost"); }
};

// One row of a read, valid while the row function runs.
class NWM_DATA_EXPORT TDbRow {
public:
    virtual ~TDbRow() = default;
    virtual QVariant value(int column) const = 0;
};

// A block of a read's rows, kept after the statement so that its values can be converted when they are
// first used; values as Select hands them over, except timestamps: their text "yyyy-MM-dd HH:mm:ss[.f]".
// Safe to read from any thread.
class NWM_DATA_EXPORT TDbKeptRows {
public:
    virtual ~TDbKeptRows() = default;
    virtual int Count() const = 0;
    virtual QVariant value(int row, int column) const = 0;
};

// What a writing statement answers: its RETURNING rows and the number of rows it changed.
struct NWM_DATA_EXPORT TDbResult {
    QList<QVariantList> Rows;
    int RowsAffected = 0;
};

// The connection of one thread to the database (QtSql allows a connection on its own thread only).
// Statements with values are kept prepared per connection, keyed by their text (a bounded number, the
// least recently used dropped first), and prepared anew after a schema upgrade.
//
// Inside an open scope a failed statement leaves the scope usable on PostgreSQL as on SQLite. SQLite
// undoes a failed statement on its own. PostgreSQL would end the whole transaction, so there a statement
// runs after a savepoint with nothing written since it was set: a read after a read needs no new one, a
// statement after a write does. The savepoint commands travel with the statement in one round trip.
class NWM_DATA_EXPORT TDbConnection {
public:
    TDbConnection(const QString& connectionName, const TDbDialect& dialect, const QString& displayUrl,
                  const std::atomic<int>* schemaGeneration = nullptr);
    ~TDbConnection();
    TDbConnection(const TDbConnection&) = delete;
    TDbConnection& operator=(const TDbConnection&) = delete;

    QSqlDatabase& Database() { return FDb; }
    const TDbDialect& Dialect() const { return FDialect; }

    // Runs a statement that writes (or any whose rows are wanted at once); raises Exception with the
    // driver's text and the statement.
    TDbResult Exec(const QString& sql, const QVariantList& binds = {});
    // Runs a read on a kept statement and hands each row to the function, which must not use the
    // connection.
    void Select(const QString& sql, const QVariantList& binds, const std::function<void(const TDbRow&)>& row);
    // Runs a read on a kept statement where the backend hands its rows over unconverted (PostgreSQL) and
    // hands them to the function in blocks of at most blockRows rows, each as soon as it is complete: the
    // read's whole result is never held at once. The function must not use the connection; a read that
    // fails raises as Select does, after the blocks that came before the failure. Answers false and reads
    // nothing where rows come one by one (SQLite): read those with Select.
    bool SelectKept(const QString& sql, const QVariantList& binds, int blockRows,
                    const std::function<void(std::shared_ptr<const TDbKeptRows>)>& block);
    // A read on a query of its own, which the caller may keep.
    QSqlQuery Query(const QString& sql, const QVariantList& binds = {});
    // A write whose result nobody reads and whose failure does not fail the caller: onError gets the
    // message Exec would raise. On PostgreSQL inside a transaction, once its statement is prepared, it is
    // sent with the next statement (or the scope's end) in one round trip, each command with its own
    // result: a failed write is undone and reported as at once, and what followed it is sent again.
    // Elsewhere it runs at once.
    void Send(const QString& sql, const QVariantList& binds, const std::function<void(const QString&)>& onError);
    // Sends (as Send) every insert into the table that Exec gets from now on; such an insert answers no
    // rows (an insert through TClientSQL answers id 0). An empty table ends it.
    void SendInsertsInto(const QString& table, std::function<void(const QString&)> onError);
    // Runs the sent writes waiting for the next statement (with the savepoint commands among them) now,
    // so that a failure among them is reported before the caller goes on.
    void Flush();
    // While on (PostgreSQL, inside a transaction), the sent inserts of one statement wait as one
    // insert of many rows: one command for all of them instead of one each, so rows of different
    // tables may be written in another order. For work that is undone as a whole when one row fails: a
    // failed insert calls onError (not the write's own), and so does the rollback of a scope opened
    // meanwhile, which cannot undo such rows alone. Empty: off.
    void GatherSentInserts(std::function<void(const QString&)> onError);
    // Right after a nested scope's commit, its writes being the only sent ones waiting (PostgreSQL; else as
    // Flush): sends them without waiting for their answers, so that the server writes them while the
    // caller goes on. The answers are read before the connection's next round trip, or by Settle. When
    // one of the writes failed, the scope is rolled back after all and onFailure gets the failure's message
    // in place of the writes' own error calls, before that round trip runs. What the caller did meanwhile
    // stays: the caller undoes it if it depends on the scope's rows.
    void SendAhead(std::function<void(const QString&)> onFailure);
    // Reads the answers of what SendAhead sent, if they are still to come (see there).
    void Settle();

    int ScopeDepth() const { return FDepth; }
    // Whether the database rolled the open transaction back on its own (EDatabaseTransactionLost); so it
    // stays until the outermost scope has ended.
    bool TransactionLost() const { return FLost; }
    void BeginScope();
    void CommitScope();
    void RollbackScope();
    // Runs AEnd when the transaction open on this connection ends: with true after it committed, with
    // false when the scope open now (or one around it) rolls back. An inner scope's commit hands its
    // calls to the scope around it. Outside a transaction AEnd(true) runs at once. A call that raises
    // is logged; the others still run.
    void OnTransactionEnd(std::function<void(bool ACommitted)> AEnd);

    // Change stamps as this connection sees them: other connections' stamps are read once per
    // transaction (and at every call outside one); a table this transaction wrote answers a value of
    // its own that moves with each write and matches no stamp read outside the transaction.
    QHash<QString, qint64> ChangeStamps(const QStringList& tables);
    // ChangeStamps(tables) != stamps for distinct tables, compared table by table where the answer is
    // held (inside a transaction whose stamps were read): a record set asks before every use.
    bool StampsDiffer(const QStringList& tables, const QHash<QString, qint64>& stamps);
    // ChangeStamps({table}).value(table), without building the answer where it is held.
    qint64 ChangeStamp(const QString& table);
    // Inside a transaction whose stamps were read: a number that moves whenever a stamp as this connection
    // sees it may have moved (a write, a nested scope rolled back, the stamps read), and that no other
    // connection's or transaction's answer shares. 0 elsewhere: stamps are then read at every check.
    quint64 StampsVersion() const;

    // How often a connection of this process was opened again after the server had dropped it: a client
    // tells a loss once per connection it lost, not at every read that fails while the server is away.
    static quint64 Reconnections();

    // Number of statements kept prepared at most.
    static constexpr int MaxKeptStatements = 200;

private:
    struct TKept {
        std::unique_ptr<QSqlQuery> Query; // SQLite
        QString Name;                     // PostgreSQL: the prepared statement's name
        std::list<QString>::iterator Use;
        // PostgreSQL: the transaction and its number of writes when it was prepared (its plan's age).
        qint64 PreparedIn = 0;
        int PreparedAfterWrites = 0;
    };
    struct TSent {
        int Index;                                   // its command among the pending ones
        QString Sql;
        QString CleanPoint;                          // the savepoint it returns to when it fails
        std::function<void(const QString&)> OnError;
    };
    struct TLevel {
        bool HasStatementSavepoint = false; // "nwm_stmtN" of this level exists
        QString CleanPoint;                 // a savepoint with nothing written since it was set
        bool Wrote = false;
    };

    void NoteWrite(const QString& sql);
    void NoteWriteTo(const QString& table); // as WrittenTable names it
    void CheckSchemaGeneration();
    void Check(bool ok, const QSqlQuery& q, const QString& sql);
    // SQLite: raises a statement's failure, as EDatabaseTransactionLost when the database ended the
    // open transaction with it; CheckLost refuses a statement once it has.
    [[noreturn]] void ThrowSQLite(const QString& error, const QString& sql);
    void CheckLost() const;
    EDatabaseTransactionLost LostError() const;
    // PostgreSQL: whether the server connection is gone; a failure then raises EDatabaseConnectionLost
    // in place of the statement's error (ThrowPg). EnsurePg opens a gone connection again outside a
    // transaction (and raises the loss inside one, or when the server cannot be reached).
    bool PgConnectionGone();
    [[noreturn]] void ThrowPg(const QString& error, const QString& sql);
    EDatabaseConnectionLost ConnectionLost(const QString& error) const;
    void EnsurePg();
    void RunPlain(const QString& sql);
    TKept* Kept(const QString& sql, bool create);
    void Forget(const QString& sql);
    bool PlanMayBeStale(const TKept& kept) const;
    using TPgResult = std::unique_ptr<pg_result, void (*)(pg_result*)>;
    // Set: the statement's rows are handed to it one by one as they arrive (libpq's single-row mode), and
    // its last result holds none of them.
    using TPgRows = std::function<void(const pg_result*)>;
    // PostgreSQL, through the driver's own connection: one round trip with what is pending, the
    // savepoint the statement needs and the statement, whose result is the last.
    TPgResult RunPostgres(const QString& sql, const QVariantList& binds, bool writes, const TPgRows* rows = nullptr);
    TPgResult RunPostgresOnce(const QString& sql, const QVariantList& binds, bool writes, const TPgRows* rows);
    TPgResult PgExec(const QString& commands);
    // Runs the commands in one round trip (libpq's pipeline mode): the index of the first that failed
    // (its message in error), -1 when none did, -2 when the connection failed; the last command's result
    // in last.
    int PgPipeline(const QStringList& commands, QString& error, TPgResult& last, const TPgRows* rows = nullptr);
    // Runs pending commands with sent writes among them and a statement from statementFrom on (none when
    // statementFrom is the count); a failed statement raises as RunPostgres does.
    TPgResult RunBatch(QStringList parts, QList<TSent> sent, int statementFrom, const QString& sql,
                       const QString& cleanPoint, bool prepared, const TPgRows* rows = nullptr);
    // The sent writes, their indices moved by offset, and none left pending.
    QList<TSent> TakeSent(int offset);
    // Adds a sent insert to the waiting insert of its statement (or starts one): false when gathering is
    // off or the statement is not an insert of one row of bound values.
    bool Gather(const QString& sql, const QVariantList& binds);
    void Deallocate(const QString& name);
    QString EnsureCleanPoint(QStringList& parts);
    QSqlQuery& RunSQLite(const QString& sql, const QVariantList& binds, QSqlQuery& own);
    void EndTransaction();
    qint64 StampInTransaction(const QString& table, int allWrites) const;
    void CommitScopeStatements();
    void RollbackScopeStatements();
    static void RunEndCalls(QList<std::function<void(bool)>>& calls, bool committed);

    QString FName;
    QSqlDatabase FDb;
    const TDbDialect& FDialect;
    QString FDisplayUrl;
    const std::atomic<int>* FSchemaGeneration;
    int FSeenGeneration = 0;
    int FDepth = 0;
    bool FLost = false;             // SQLite: the database rolled the open transaction back
    QString FLostError;
    QList<TLevel> FLevels;          // PostgreSQL: one per open scope
    QStringList FPendingSession;    // PostgreSQL: deallocations, sent before the next statement
    QStringList FPendingSavepoints; // PostgreSQL: savepoint commands and sent writes, before the next statement
    QList<TSent> FSent;             // PostgreSQL: the sent writes among FPendingSavepoints
    QString FSentInsert;            // the start of the inserts Exec sends, empty: none
    std::function<void(const QString&)> FSentInsertError;
    std::function<void(const QString&)> FGatherError; // GatherSentInserts, empty: off
    int FGatherDepth = 0;                             // the scope depth it began at
    // An insert statement as gathered: its start up to the values, the texts around its placeholders
    // (none: not one to gather), and its waiting insert if Waiting is FGatherRound.
    struct TGathered {
        QString Head;
        QStringList Pieces;
        QString Table; // as WrittenTable names it
        int Index = 0; // its command among the pending ones
        int Rows = 0;
        quint64 Waiting = 0;
    };
    QHash<QString, TGathered> FGathered; // by statement text
    quint64 FGatherRound = 1;            // moves on whenever the pending commands go
    bool FGatherWaits = false;           // a gathered insert of this round waits
    // What SendAhead sent, its answers still to come: its commands, its sent writes among them, the
    // scope's savepoint and the call for its failure.
    struct TAhead {
        QStringList Commands;
        QList<TSent> Sent;
        QString Savepoint; // the scope's
        std::function<void(const QString&)> OnFailure;
    };
    std::unique_ptr<TAhead> FAhead;
    quint64 FNextName = 0;
    std::list<QString> FUse;        // kept statements, most recently used first
    std::unordered_map<QString, TKept> FKept;
    // Kept statements found before, by where the characters of their text lie: a caller that passes the
    // text the statement was kept with (one made once) finds it without hashing or comparing the text.
    // The key's text is the kept statement's own, which no other text can share while it is kept.
    struct TSeen {
        const QChar* Data = nullptr;
        qsizetype Size = 0;
        TKept* Kept = nullptr;
    };
    std::array<TSeen, 64> FSeen;
    TSeen& Seen(const QChar* data) { return FSeen[(quintptr(data) >> 4) % FSeen.size()]; }
    void Unseen(const QString& sql);
    // Change stamps within the open transaction.
    qint64 FTransactionId = 0;
    bool FStampsRead = false;
    QHash<QString, qint64> FStamps;
    QHash<QString, int> FTransactionWrites; // "" counts for every table
    quint64 FStampsVersion = 0;
    void StampsMoved();
    int FWritesInTransaction = 0;           // every write statement of the open transaction
    QList<QList<std::function<void(bool)>>> FEndCalls; // per open scope
};
