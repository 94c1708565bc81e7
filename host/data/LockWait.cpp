/*
 * Keeps one process-wide lock wait, shared by all threads through an atomic, and turns it into
 * SQLite's busy_timeout (15000 ms when unset) or PostgreSQL's lock_timeout.
 */
#include "host/data/LockWait.h"

#include "host/data/Database.h"
#include "host/data/DbConnection.h"

#include <atomic>

namespace {
std::atomic<int> ProcessLockWait{0};
constexpr int DefaultSQLiteBusyTimeout = 15000;
}  // namespace

void LockWait::SetProcessWait(TDatabase& ADb, int AMilliseconds)
{
    // A negative wait counts as 0, so -5 stores 0 and SQLite falls back to 15000.
    ProcessLockWait = AMilliseconds > 0 ? AMilliseconds : 0;
    if (ADb.Url().IsSQLite())
        ADb.Connection().Exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(SQLiteBusyTimeout()));
    else
        ADb.Connection().Exec(QStringLiteral("SET lock_timeout = %1").arg(ProcessWait()));
}

int LockWait::ProcessWait() { return ProcessLockWait; }

int LockWait::SQLiteBusyTimeout() { return ProcessWait() > 0 ? ProcessWait() : DefaultSQLiteBusyTimeout; }

void LockWait::ApplyToPostgres(TDbConnection& AConnection)
{
    // With no wait set, a new connection is sent nothing.
    if (ProcessWait() > 0)
        AConnection.Exec(QStringLiteral("SET lock_timeout = %1").arg(ProcessWait()));
}
