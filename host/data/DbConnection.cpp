#include "host/data/DbConnection.h"
#include "host/data/DbDialect.h"
#include "host/rtl/Exceptions.h"

#include <QSqlError>
#include <QSqlRecord>

namespace {
void Collect(QSqlQuery& q, TDbResult& result)
{
    result.RowsAffected = q.numRowsAffected();
    const int n = q.isSelect() ? q.record().count() : 0;
    while (n > 0 && q.next()) {
        QVariantList row;
        for (int i = 0; i < n; ++i)
            row << q.value(i);
        result.Rows << row;
    }
    q.finish();
}
}

TDbConnection::TDbConnection(const QString& connectionName, const TDbDialect& dialect, const QString& displayUrl)
    : FName(connectionName), FDb(QSqlDatabase::database(connectionName, false)), FDialect(dialect),
      FDisplayUrl(displayUrl)
{
}

TDbConnection::~TDbConnection()
{
    FPrepared.clear();
    FDb.close();
    FDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(FName);
}

void TDbConnection::Check(bool ok, const QSqlQuery& q, const QString& sql) const
{
    if (!ok)
        throw Exception(QStringLiteral("Database %1: %2\nin: %3")
                            .arg(FDisplayUrl, q.lastError().text().trimmed(), sql.left(2000)));
}

QSqlQuery TDbConnection::Run(const QString& sql, const QVariantList& binds)
{
    QSqlQuery q(FDb);
    // Forward-only PostgreSQL results arrive row by row and are lost when the next statement (a
    // savepoint's release) runs; the buffered mode hands every row over at once.
    q.setForwardOnly(!FDialect.IsPostgres());
    if (binds.isEmpty()) {
        Check(q.exec(sql), q, sql);
        return q;
    }
    Check(q.prepare(sql), q, sql);
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, binds[i]);
    Check(q.exec(), q, sql);
    return q;
}

void TDbConnection::RunPrepared(const QString& sql, const QVariantList& binds, TDbResult& result)
{
    if (binds.isEmpty()) {
        // Statements without values (DDL among them, which PostgreSQL cannot prepare) run directly.
        QSqlQuery q = Run(sql, binds);
        Collect(q, result);
        return;
    }
    auto& slot = FPrepared[sql];
    if (!slot) {
        auto q = std::make_unique<QSqlQuery>(FDb);
        q->setForwardOnly(!FDialect.IsPostgres());
        Check(q->prepare(sql), *q, sql);
        slot = std::move(q);
    }
    QSqlQuery& q = *slot;
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, binds[i]);
    Check(q.exec(), q, sql);
    Collect(q, result);
}

void TDbConnection::RunPlain(const QString& sql) { Run(sql, {}); }

TDbResult TDbConnection::Exec(const QString& sql, const QVariantList& binds)
{
    TDbResult result;
    if (FDepth == 0)
        RunPrepared(sql, binds, result);
    else
        RunInSavepoint(sql, binds, &result);
    return result;
}

QSqlQuery TDbConnection::Query(const QString& sql, const QVariantList& binds)
{
    return FDepth > 0 && FDialect.IsPostgres() ? RunInSavepoint(sql, binds, nullptr) : Run(sql, binds);
}

QSqlQuery TDbConnection::RunInSavepoint(const QString& sql, const QVariantList& binds, TDbResult* result)
{
    const QString sp = QStringLiteral("nwm_stmt%1").arg(++FStatementSavepoints);
    RunPlain(QStringLiteral("SAVEPOINT ") + sp);
    try {
        // A write's rows are read before the release; PostgreSQL hands a read all its rows at once, so
        // they outlive the release.
        QSqlQuery q;
        if (result)
            RunPrepared(sql, binds, *result);
        else
            q = Run(sql, binds);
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
