#include "host/data/DatabaseClaim.h"
#include "host/data/LockWait.h"
#include "host/data/DataLanguage.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/Clock.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSysInfo>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <memory>
#include <utility>

namespace {
// A claim held by this process: how deeply it nests, and the request an earlier holder left.
struct THeld {
    int Count = 0;
    TClaimRequest Left;
    TClaimHolder LeftBy;
};
QMutex HeldLock;
QHash<QString, THeld> Held; // URL and claim name

QString IdsText(const QList<qint64>& AIds)
{
    QStringList ids;
    for (qint64 id : AIds)
        ids.append(QString::number(id));
    return ids.join(u' ');
}

QList<qint64> IdsOf(const QString& AText)
{
    QList<qint64> ids;
    for (const QString& id : AText.split(u' ', Qt::SkipEmptyParts))
        ids.append(id.toLongLong());
    return ids;
}

const QString Table = QStringLiteral("nwm_databaseclaims");

qint64 OwnPid() { return QCoreApplication::applicationPid(); }
QString OwnHost() { return QSysInfo::machineHostName(); }

// Whether the process that wrote a claim row still runs. A row without a process (0) was left to be
// taken over; a row of this process is left over too, as the claim is not held here when it is
// acquired. Another machine's process cannot be asked: its claim holds. A process of the row's id that
// is not the one that wrote it (another start) holds nothing; a row without the identity (written
// before the rows kept it) is judged by the id alone.
bool HolderRuns(const TClaimHolder& AHolder)
{
    if (AHolder.Pid <= 0 || AHolder.Released)
        return false;
    if (AHolder.Host != OwnHost())
        return true;
    if (AHolder.Pid == OwnPid())
        return false;
    if (!(::kill(pid_t(AHolder.Pid), 0) == 0 || errno == EPERM))
        return false;
    if (AHolder.Process.isEmpty())
        return true;
    const QString running = TDatabaseClaim::ProcessIdentity(AHolder.Pid);
    return running.isEmpty() || running == AHolder.Process;
}

// Whether the claims' table keeps the process's identity: a database of an older version does not until
// it is upgraded, and the upgrade itself claims.
bool KeepsProcess(TDatabase& ADb)
{
    return ADb.Dialect().ExistingColumns(ADb.Connection().Database(), Table).contains(QStringLiteral("process"));
}

// The first line of a file of the process file system, empty when it cannot be read.
QString ReadLine(const QString& APath)
{
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readLine()).trimmed();
}
}

QString TDatabaseClaim::ProcessIdentity(qint64 APid)
{
    // The 22nd field of the process's stat line is its start; the 2nd (the command's name in parentheses)
    // may hold spaces, so the fields are counted after its closing parenthesis.
    const QString stat = ReadLine(QStringLiteral("/proc/%1/stat").arg(APid));
    const qsizetype close = stat.lastIndexOf(u')');
    if (close < 0)
        return {};
    const QStringList fields = stat.mid(close + 1).split(u' ', Qt::SkipEmptyParts);
    // fields[0] is the 3rd field (the state): the start is fields[19].
    if (fields.size() < 20)
        return {};
    return ReadLine(QStringLiteral("/proc/sys/kernel/random/boot_id")) + u'/' + fields[19];
}

TDatabaseClaim::TDatabaseClaim(TDatabase& ADb, const QString& AClaim, const QString& AWork, const QString& AUserLogin)
    : FDb(ADb), FClaim(AClaim), FKey(ADb.Url().ToDisplayString() + u'\n' + AClaim)
{
    {
        QMutexLocker lock(&HeldLock);
        if (Held.value(FKey).Count > 0) {
            ++Held[FKey].Count;
            FOuter = true;
            return;
        }
    }
    Acquire(AWork, AUserLogin);
    QMutexLocker lock(&HeldLock);
    ++Held[FKey].Count;
}

TDatabaseClaim::~TDatabaseClaim()
{
    {
        QMutexLocker lock(&HeldLock);
        if (--Held[FKey].Count == 0)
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

QString TDatabaseClaim::WorkText(const QString& AWork)
{
    // The works the host's claims name, in the row as in English (a row written by a process of either
    // language reads the same); any other as it stands.
    static const struct {
        const char* English;
        const char* German;
    } Works[] = {{"a calculation run", "ein Abrechnungslauf"},
                 {"the deletion of a calculation pass", "das Löschen eines Abrechnungslaufs"},
                 {"upgrade of the database's tables", "die Aktualisierung der Tabellen der Datenbank"}};
    if (AWork.isEmpty())
        return DataText("eine Arbeit", "work");
    if (DataTextsInGerman())
        for (const auto& work : Works)
            if (AWork == QLatin1String(work.English))
                return QString::fromUtf8(work.German);
    return AWork;
}

QString TClaimHolder::BusyMessage(bool AReleaseHint) const
{
    QString text = DataText("Die Datenbank ist belegt: %1, gestartet von %2 am %3 (Prozess %4 auf Rechner %5), läuft noch.",
                            "The database is busy: %1 started by %2 at %3 (process %4 on host %5) is still running.")
                       .arg(TDatabaseClaim::WorkText(Work), User.isEmpty() ? DataText("einem unbekannten Benutzer", "an unknown user") : User,
                            Started)
                       .arg(Pid)
                       .arg(Host);
    if (AReleaseHint)
        text += DataText(" Dieser Rechner kann nicht feststellen, ob ein Prozess eines anderen Rechners noch läuft: läuft er nicht mehr, "
                         "gibt ein Administrator seine Belegung mit \"nwmhost calc --release-claim\" frei.",
                         " This host cannot tell whether a process of another host still runs: when it no longer does, an "
                         "administrator releases its claim with \"nwmhost calc --release-claim\".");
    return text + DataText(" Versuchen Sie es erneut, wenn das beendet ist.", " Try again when it has ended.");
}

bool TDatabaseClaim::ReadHolder(TDatabase& ADb, const QString& AClaim, TClaimHolder& AHolder, TClaimRequest* ARequest)
{
    const TDbDialect& d = ADb.Dialect();
    bool found = false;
    const QString process = KeepsProcess(ADb) ? QStringLiteral("process") : QStringLiteral("''");
    ADb.Connection().Select(QStringLiteral("SELECT work, userlogin, %1, hostname, pid, request, committed, %3 FROM %2 WHERE claim = ?")
                                .arg(d.SelectColumn(QStringLiteral("started"), TDbType::DateTime), Table, process),
                            {AClaim}, [&](const TDbRow& ARow) {
                                found = true;
                                AHolder.Work = ARow.value(0).toString();
                                AHolder.User = ARow.value(1).toString();
                                AHolder.Started = ARow.value(2).toString().left(19).replace(u'T', u' ');
                                AHolder.Host = ARow.value(3).toString();
                                AHolder.Pid = ARow.value(4).toLongLong();
                                // A released claim keeps its process id negated (ReleaseStale).
                                AHolder.Released = AHolder.Pid < 0;
                                AHolder.Pid = qAbs(AHolder.Pid);
                                AHolder.Process = ARow.value(7).toString();
                                if (ARequest)
                                    *ARequest = {ARow.value(5).toString(), IdsOf(ARow.value(6).toString())};
                            });
    return found;
}

void TDatabaseClaim::Refuse(TDatabase& ADb, const QString& AClaim)
{
    TClaimHolder holder;
    // The holder writes its row right after taking the lock: give it a moment.
    bool found = ReadHolder(ADb, AClaim, holder);
    for (int i = 0; !found && i < 50; ++i) {
        QThread::msleep(50);
        found = ReadHolder(ADb, AClaim, holder);
    }
    if (!found)
        throw EDatabaseClaimed(DataText("Ein anderer Prozess rechnet auf dieser Datenbank. Versuchen Sie es erneut, wenn er fertig ist.",
                                         "Another process is running a calculation on this database. Try again when it has ended."));
    throw EDatabaseClaimed(holder.BusyMessage(!ADb.Dialect().IsPostgres() && holder.Host != OwnHost()));
}

bool TDatabaseClaim::LockedElsewhere(TDatabase& ADb, const QString& AClaim)
{
    // A session lock nests: taken here it is given back at once, and a lock this process holds answers
    // as free.
    TDbConnection& conn = ADb.Connection();
    bool got = false;
    conn.Select(QStringLiteral("SELECT pg_try_advisory_lock(hashtext(?))"), {QStringLiteral("nwm.claim.") + AClaim},
                [&](const TDbRow& ARow) { got = ARow.value(0).toBool(); });
    if (got)
        conn.Select(QStringLiteral("SELECT pg_advisory_unlock(hashtext(?))"), {QStringLiteral("nwm.claim.") + AClaim},
                    [](const TDbRow&) {});
    return !got;
}

bool TDatabaseClaim::HeldElsewhere(TDatabase& ADb, const QString& AClaim, TClaimHolder* AHolder)
{
    {
        QMutexLocker lock(&HeldLock);
        if (Held.value(ADb.Url().ToDisplayString() + u'\n' + AClaim).Count > 0)
            return false; // this process holds it
    }
    TClaimHolder holder;
    const bool found = ReadHolder(ADb, AClaim, holder);
    const bool held = ADb.Dialect().IsPostgres() ? LockedElsewhere(ADb, AClaim) : found && HolderRuns(holder);
    if (held && AHolder)
        *AHolder = holder;
    return held;
}

bool TDatabaseClaim::ReleaseStale(TDatabase& ADb, const QString& AClaim, TClaimHolder* AReleased)
{
    TClaimHolder holder;
    if (!ReadHolder(ADb, AClaim, holder) || holder.Pid <= 0 || holder.Released)
        return false;
    if (ADb.Dialect().IsPostgres() ? LockedElsewhere(ADb, AClaim) : holder.Host == OwnHost() && HolderRuns(holder))
        throw Exception(DataText("Die Belegung der Datenbank (%1, gestartet von %2 am %3, Prozess %4 auf Rechner %5) wird nicht freigegeben: %6",
                                 "The claim of %1 started by %2 at %3 (process %4 on host %5) is not released: %6")
                            .arg(WorkText(holder.Work), holder.User, holder.Started)
                            .arg(holder.Pid)
                            .arg(holder.Host,
                                 ADb.Dialect().IsPostgres()
                                     ? DataText("seine Verbindung zur Datenbank ist noch offen, und die Belegung endet mit ihr",
                                                "its database connection is still open, and the claim ends with it")
                                     : DataText("dieser Prozess läuft noch", "that process still runs")));
    {
        QMutexLocker lock(&HeldLock);
        if (Held.value(ADb.Url().ToDisplayString() + u'\n' + AClaim).Count > 0)
            throw Exception(DataText("Die Belegung hält dieser Prozess selbst", "The claim is held by this process itself"));
    }
    // Its process id negated: no process (as a row left with pid 0), and the next holder's log still names it.
    ADb.Connection().Exec(QStringLiteral("UPDATE %1 SET pid = ? WHERE claim = ? AND hostname = ? AND pid = ?").arg(Table),
                          {-holder.Pid, AClaim, holder.Host, holder.Pid});
    if (AReleased)
        *AReleased = holder;
    return true;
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
            Refuse(FDb, FClaim);
    } else {
        // The row is read first without waiting: a running pass holds SQLite's write lock.
        TClaimHolder holder;
        if (ReadHolder(FDb, FClaim, holder) && HolderRuns(holder))
            Refuse(FDb, FClaim);
    }
    // SQLite's write lock may be held by a run that claimed in the meantime and began its pass.
    std::unique_ptr<TScopedTransaction> scope =
        d.IsPostgres() ? std::make_unique<TScopedTransaction>(FDb) : BeginWriting(FDb, FClaim, 150);
    // Whatever row is here now is an earlier holder's (on PostgreSQL its lock is gone with it): a request
    // it left unfinished passes to this holder's row.
    TClaimHolder leftBy;
    TClaimRequest left;
    ReadHolder(FDb, FClaim, leftBy, &left);
    conn.Exec(QStringLiteral("DELETE FROM %1 WHERE claim = ?").arg(Table), {FClaim});
    conn.Exec(QStringLiteral("INSERT INTO %1 (claim, work, userlogin, started, hostname, pid, request, committed) "
                             "VALUES (?, ?, ?, %2, ?, ?, ?, ?)")
                  .arg(Table, d.Placeholder(TDbType::DateTime)),
              {FClaim, AWork, AUserLogin, d.ToDatabase(TDbType::DateTime, Now()), OwnHost(), OwnPid(), left.Text,
               IdsText(left.Committed)});
    if (KeepsProcess(FDb))
        conn.Exec(QStringLiteral("UPDATE %1 SET process = ? WHERE claim = ?").arg(Table), {ProcessIdentity(OwnPid()), FClaim});
    scope->Commit();
    if (left.Committed.isEmpty())
        return;
    QMutexLocker lock(&HeldLock);
    Held[FKey].Left = left;
    Held[FKey].LeftBy = leftBy;
}

std::unique_ptr<TScopedTransaction> TDatabaseClaim::BeginWriting(TDatabase& ADb, const QString& AClaim, int AAttempts)
{
    TDbConnection& conn = ADb.Connection();
    struct TBusyTimeout {
        TDbConnection& Conn;
        ~TBusyTimeout() { Conn.Exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(LockWait::SQLiteBusyTimeout())); }
    } restore{conn};
    conn.Exec(QStringLiteral("PRAGMA busy_timeout = 200"));
    std::unique_ptr<TScopedTransaction> scope;
    for (int attempt = 0; !scope; ++attempt) {
        try {
            scope = std::make_unique<TScopedTransaction>(ADb);
        } catch (const Exception&) {
            if (attempt >= AAttempts)
                throw;
        }
        // A claim taken meanwhile: its pass holds the lock for long.
        TClaimHolder holder;
        if (!AClaim.isEmpty() && ReadHolder(ADb, AClaim, holder) && HolderRuns(holder))
            Refuse(ADb, AClaim);
    }
    return scope;
}

void TDatabaseClaim::RefuseWhenHeld(TDatabase& ADb, const QString& AClaim)
{
    if (HeldElsewhere(ADb, AClaim))
        Refuse(ADb, AClaim);
}

void TDatabaseClaim::RecordRequest(const TClaimRequest& ARequest)
{
    FDb.Connection().Exec(QStringLiteral("UPDATE %1 SET request = ?, committed = ? WHERE claim = ? AND hostname = ? AND pid = ?").arg(Table),
                          {ARequest.Text, IdsText(ARequest.Committed), FClaim, OwnHost(), OwnPid()});
}

TClaimRequest TDatabaseClaim::TakeLeftRequest(TClaimHolder* ALeftBy)
{
    QMutexLocker lock(&HeldLock);
    THeld& held = Held[FKey];
    if (ALeftBy)
        *ALeftBy = held.LeftBy;
    return std::exchange(held.Left, TClaimRequest{});
}

void TDatabaseClaim::Release()
{
    TDbConnection& conn = FDb.Connection();
    // A row that still names committed work stays, without a process, for the next holder to undo it.
    conn.Exec(QStringLiteral("DELETE FROM %1 WHERE claim = ? AND hostname = ? AND pid = ? AND (committed IS NULL OR committed = '')")
                  .arg(Table),
              {FClaim, OwnHost(), OwnPid()});
    conn.Exec(QStringLiteral("UPDATE %1 SET pid = 0 WHERE claim = ? AND hostname = ? AND pid = ?").arg(Table), {FClaim, OwnHost(), OwnPid()});
    if (FDb.Dialect().IsPostgres())
        conn.Select(QStringLiteral("SELECT pg_advisory_unlock(hashtext(?))"), {QStringLiteral("nwm.claim.") + FClaim},
                    [](const TDbRow&) {});
}
