#pragma once
#include "host/data/DataExport.h"
#include <memory>
#include <unordered_map>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>

class TDbDialect;

// What a writing statement answers: its RETURNING rows and the number of rows it changed.
struct NWM_DATA_EXPORT TDbResult {
    QList<QVariantList> Rows;
    int RowsAffected = 0;
};

// The connection of one thread to the database (QtSql allows a connection on its own thread only).
// Statements run through Exec; inside an open scope each runs under a savepoint of its own, so a
// failed statement leaves the scope usable on PostgreSQL as on SQLite.
class NWM_DATA_EXPORT TDbConnection {
public:
    TDbConnection(const QString& connectionName, const TDbDialect& dialect, const QString& displayUrl);
    ~TDbConnection();
    TDbConnection(const TDbConnection&) = delete;
    TDbConnection& operator=(const TDbConnection&) = delete;

    QSqlDatabase& Database() { return FDb; }
    const TDbDialect& Dialect() const { return FDialect; }

    // Prepares, binds and runs a statement that writes; raises Exception with the driver's text and
    // the statement.
    TDbResult Exec(const QString& sql, const QVariantList& binds = {});
    // The same for a read. A failed read aborts a PostgreSQL transaction, so inside a scope it gets
    // a savepoint there; SQLite keeps its transaction and its pending rows need none.
    QSqlQuery Query(const QString& sql, const QVariantList& binds = {});

    int ScopeDepth() const { return FDepth; }
    void BeginScope();
    void CommitScope();
    void RollbackScope();

private:
    QSqlQuery Run(const QString& sql, const QVariantList& binds);
    // Runs on a query prepared once per connection (writes: their results are read at once).
    void RunPrepared(const QString& sql, const QVariantList& binds, TDbResult& result);
    void Check(bool ok, const QSqlQuery& q, const QString& sql) const;
    void RunPlain(const QString& sql);
    QSqlQuery RunInSavepoint(const QString& sql, const QVariantList& binds, TDbResult* result);

    QString FName;
    QSqlDatabase FDb;
    const TDbDialect& FDialect;
    QString FDisplayUrl;
    int FDepth = 0;
    int FStatementSavepoints = 0;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> FPrepared;
};
