#include "host/data/DbConnection.h"
#include "host/data/DbDialect.h"
#include "host/rtl/Exceptions.h"

#include <QSqlError>
#include <QSqlRecord>

TDbConnection::TDbConnection(const QString& connectionName, const TDbDialect& dialect, const QString& displayUrl)
    : FName(connectionName), FDb(QSqlDatabase::database(connectionName, false)), FDialect(dialect),
      FDisplayUrl(displayUrl)
{
}

TDbConnection::~TDbConnection()
{
    FDb.close();
    FDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(FName);
}

QSqlQuery TDbConnection::Run(const QString& sql, const QVariantList& binds)
{
    QSqlQuery q(FDb);
    // Forward-only PostgreSQL results arrive row by row and are lost when the next statement (a
    // savepoint's release) runs; the buffered mode hands every row over at once.
    q.setForwardOnly(!FDialect.IsPostgres());
    bool ok;
    if (binds.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        for (const auto& v : binds)
            q.addBindValue(v);
        ok = ok && q.exec();
    }
    if (!ok)
        throw Exception(QStringLiteral("Database %1: %2\nin: %3")
                            .arg(FDisplayUrl, q.lastError().text().trimmed(), sql.left(2000)));
    return q;
}

void TDbConnection::RunPlain(const QString& sql) { Run(sql, {}); }

namespace {
void Collect(QSqlQuery& q, TDbResult& result)
{
    result.RowsAffected = q.numRowsAffected();
    while (q.next()) {
        QVariantList row;
        for (int i = 0, n = q.record().count(); i < n; ++i)
            row << q.value(i);
        result.Rows << row;
    }
    q.finish();
}
}

TDbResult TDbConnection::Exec(const QString& sql, const QVariantList& binds)
{
    TDbResult result;
    if (FDepth == 0) {
        QSqlQuery q = Run(sql, binds);
        Collect(q, result);
    } else {
        RunInSavepoint(sql, binds, true, &result);
    }
    return result;
}

QSqlQuery TDbConnection::Query(const QString& sql, const QVariantList& binds)
{
    return FDepth > 0 && FDialect.IsPostgres() ? RunInSavepoint(sql, binds, false, nullptr) : Run(sql, binds);
}

QSqlQuery TDbConnection::RunInSavepoint(const QString& sql, const QVariantList& binds, bool collect, TDbResult* result)
{
    const QString sp = QStringLiteral("nwm_stmt%1").arg(++FStatementSavepoints);
    RunPlain(QStringLiteral("SAVEPOINT ") + sp);
    try {
        QSqlQuery q = Run(sql, binds);
        // A write's rows are read before the release; PostgreSQL hands a read all its rows at once, so
        // they outlive the release.
        if (collect)
            Collect(q, *result);
        RunPlain(QStringLiteral("RELEASE SAVEPOINT ") + sp);
        return q;
    } catch (...) {
        RunPlain(QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp);
        RunPlain(QStringLiteral("RELEASE SAVEPOINT ") + sp);
        throw;
    }
}

void TDbConnection::BeginScope()
{
    RunPlain(FDepth == 0 ? FDialect.BeginTransaction() : QStringLiteral("SAVEPOINT nwm_scope%1").arg(FDepth));
    ++FDepth;
}

void TDbConnection::CommitScope()
{
    --FDepth;
    try {
        RunPlain(FDepth == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE SAVEPOINT nwm_scope%1").arg(FDepth));
    } catch (...) {
        if (FDepth == 0)
            FDb.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

void TDbConnection::RollbackScope()
{
    --FDepth;
    if (FDepth == 0) {
        RunPlain(QStringLiteral("ROLLBACK"));
        return;
    }
    RunPlain(QStringLiteral("ROLLBACK TO SAVEPOINT nwm_scope%1").arg(FDepth));
    RunPlain(QStringLiteral("RELEASE SAVEPOINT nwm_scope%1").arg(FDepth));
}
