#include "host/data/DatabaseClaim.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/Clock.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QSysInfo>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <memory>

namespace {
QMutex HeldLock;
QHash<QString, int> Held; // URL and claim name: nesting count in this process

const QString Table = QStringLiteral("nwm_databaseclaims");

qint64 OwnPid() { return QCoreApplication::applicationPid(); }
QString OwnHost() { return QSysInfo::machineHostName(); }

// Whether the process that wrote a claim row still runs. Another machine's process cannot be asked:
// its claim holds.
bool HolderRuns(const QString& AHost, qint64 APid)
{
    if (AHost != OwnHost())
        return true;
    if (APid == OwnPid())
        return true;
    return ::kill(pid_t(APid), 0) == 0 || errno == EPERM;
}
}

TDatabaseClaim::TDatabaseClaim(TDatabase& ADb, const QString& AClaim, const QString& AWork, const QString& AUserLogin)
    : FDb(ADb), FClaim(AClaim), FKey(ADb.Url().ToDisplayString() + u'\n' + AClaim)
{
    {
        QMutexLocker lock(&HeldLock);
        if (Held.value(FKey) > 0) {
            ++Held[FKey];
            FOuter = true;
            return;
        }
    }
    Acquire(AWork, AUserLogin);
    QMutexLocker lock(&HeldLock);
    ++Held[FKey];
}

TDatabaseClaim::~TDatabaseClaim()
{
    {
        QMutexLocker lock(&HeldLock);
        if (--Held[FKey] == 0)
            Held.remove(FKey);
        if (FOuter)
            return;
    }
    try {
        Release();
    } catch (...) {
        // A destructor must not throw; a claim row left behind is taken over as its process has ended.
    }
}

bool TDatabaseClaim::ReadHolder(QString& AWork, QString& AUser, QString& AStarted, QString& AHost, qint64& APid)
{
    const TDbDialect& d = FDb.Dialect();
    bool found = false;
    FDb.Connection().Select(QStringLiteral("SELECT work, userlogin, %1, hostname, pid FROM %2 WHERE claim = ?")
                                .arg(d.SelectColumn(QStringLiteral("started"), TDbType::DateTime), Table),
                            {FClaim}, [&](const TDbRow& ARow) {
                                found = true;
                                AWork = ARow.value(0).toString();
                                AUser = ARow.value(1).toString();
                                AStarted = ARow.value(2).toString().left(19);
                                AHost = ARow.value(3).toString();
                                APid = ARow.value(4).toLongLong();
                            });
    return found;
}

void TDatabaseClaim::Refuse()
{
    QString work, user, started, host;
    qint64 pid = 0;
    // The holder writes its row right after taking the lock: give it a moment.
    bool found = ReadHolder(work, user, started, host, pid);
    for (int i = 0; !found && i < 50; ++i) {
        QThread::msleep(50);
        found = ReadHolder(work, user, started, host, pid);
    }
    if (!found)
        throw EDatabaseClaimed(QStringLiteral("Another process is running a calculation on this database. Try again when it has ended."));
    throw EDatabaseClaimed(QStringLiteral("The database is busy: %1 started by %2 at %3 is still running. Try again when it has ended.")
                               .arg(work.isEmpty() ? QStringLiteral("work") : work, user.isEmpty() ? QStringLiteral("an unknown user") : user,
                                    started));
}

void TDatabaseClaim::Acquire(const QString& AWork, const QString& AUserLogin)
{
    TDbConnection& conn = FDb.Connection();
    const TDbDialect& d = FDb.Dialect();
    if (d.IsPostgres()) {
        bool got = false;
        conn.Select(QStringLiteral("SELECT pg_try_advisory_lock(hashtext(?))"), {QStringLiteral("nwm.claim.") + FClaim},
                    [&](const TDbRow& ARow) { got = ARow.value(0).toBool(); });
        if (!got)
            Refuse();
    } else {
        // The row is read first without waiting: a running pass holds SQLite's write lock.
        QString work, user, started, host;
        qint64 pid = 0;
        if (ReadHolder(work, user, started, host, pid) && HolderRuns(host, pid))
            Refuse();
    }
    std::unique_ptr<TScopedTransaction> scope;
    if (d.IsPostgres()) {
        scope = std::make_unique<TScopedTransaction>(FDb);
    } else {
        // SQLite's write lock may be held by a run that claimed in the meantime and began its pass: wait
        // for it only briefly at a time and look at the claim row in between.
        struct TBusyTimeout {
            TDbConnection& Conn;
            ~TBusyTimeout() { Conn.Exec(QStringLiteral("PRAGMA busy_timeout = 15000")); }
        } restore{conn};
        conn.Exec(QStringLiteral("PRAGMA busy_timeout = 200"));
        for (int attempt = 0; !scope; ++attempt) {
            try {
                scope = std::make_unique<TScopedTransaction>(FDb);
            } catch (const Exception&) {
                if (attempt >= 150)
                    throw;
            }
            QString work, user, started, host;
            qint64 pid = 0;
            if (ReadHolder(work, user, started, host, pid) && HolderRuns(host, pid))
                Refuse(); // claimed in the meantime
        }
    }
    conn.Exec(QStringLiteral("DELETE FROM %1 WHERE claim = ?").arg(Table), {FClaim});
    conn.Exec(QStringLiteral("INSERT INTO %1 (claim, work, userlogin, started, hostname, pid) VALUES (?, ?, ?, %2, ?, ?)")
                  .arg(Table, d.Placeholder(TDbType::DateTime)),
              {FClaim, AWork, AUserLogin, d.ToDatabase(TDbType::DateTime, Now()), OwnHost(), OwnPid()});
    scope->Commit();
}

void TDatabaseClaim::Release()
{
    TDbConnection& conn = FDb.Connection();
    conn.Exec(QStringLiteral("DELETE FROM %1 WHERE claim = ? AND hostname = ? AND pid = ?").arg(Table),
              {FClaim, OwnHost(), OwnPid()});
    if (FDb.Dialect().IsPostgres())
        conn.Select(QStringLiteral("SELECT pg_advisory_unlock(hashtext(?))"), {QStringLiteral("nwm.claim.") + FClaim},
                    [](const TDbRow&) {});
}
