#include "host/data/DatabaseUpgrade.h"
#include "host/data/DataLanguage.h"

#include "host/data/CatalogueUpgrader.h"
#include "host/data/Database.h"
#include "host/data/DatabaseClaim.h"
#include "host/data/DbConnection.h"
#include "host/data/ScopedTransaction.h"

#include <memory>

namespace {
// The claim of calculation runs and pass deletions, and the table that records it.
const QString RunClaim = QStringLiteral("calculation");
const QString RunClaimTable = QStringLiteral("nwm_databaseclaims");
const QString UpgradeLockKey = QStringLiteral("nwm.upgrade");

QStringList Run(TDatabase& ADb, bool AWhenNeeded)
{
    // Whoever waited for another's upgrade finds the catalogue current now.
    if (AWhenNeeded && DatabaseIsCurrent(ADb))
        return {};
    return ADb.CreateOrUpgrade();
}

// A session advisory lock that other sessions wait for; the server drops it with a dead process's session.
QStringList UpgradePostgres(TDatabase& ADb, const QString& AUserLogin, bool AWhenNeeded, bool AClaims)
{
    TDbConnection& conn = ADb.Connection();
    conn.Select(QStringLiteral("SELECT pg_advisory_lock(hashtext(?))"), {UpgradeLockKey}, [](const TDbRow&) {});
    struct TUnlock {
        TDbConnection& Conn;
        ~TUnlock()
        {
            try {
                Conn.Select(QStringLiteral("SELECT pg_advisory_unlock(hashtext(?))"), {UpgradeLockKey}, [](const TDbRow&) {});
            } catch (...) {
                // The lock goes with the session at the latest.
            }
        }
    } unlock{conn};
    std::unique_ptr<TDatabaseClaim> claim;
    if (AClaims)
        claim = std::make_unique<TDatabaseClaim>(ADb, RunClaim, QStringLiteral("upgrade of the database's tables"), AUserLogin);
    return Run(ADb, AWhenNeeded);
}

// SQLite's write lock is the lock: a transaction begun at once, waited for a little at a time while no run
// claims the database (a run claims before its pass takes the write lock).
QStringList UpgradeSQLite(TDatabase& ADb, bool AWhenNeeded, bool AClaims)
{
    if (AClaims)
        TDatabaseClaim::RefuseWhenHeld(ADb, RunClaim);
    // Up to five minutes for another's upgrade.
    const std::unique_ptr<TScopedTransaction> scope = TDatabaseClaim::BeginWriting(ADb, AClaims ? RunClaim : QString(), 1500);
    const QStringList done = Run(ADb, AWhenNeeded);
    scope->Commit();
    return done;
}
} // namespace

bool DatabaseIsCurrent(TDatabase& ADb)
{
    return TCatalogueUpgrader::IsCurrent(ADb.Connection(), ADb.Catalogue());
}

QStringList UpgradeDatabase(TDatabase& ADb, const QString& AUserLogin, bool AWhenNeeded)
{
    // The usual start: the catalogue's fingerprints are stored already; nothing is locked or written.
    if (AWhenNeeded && DatabaseIsCurrent(ADb))
        return {};
    // Never beside a run: its pass would wait for the upgrade's locks and the upgrade for the pass's.
    TDbConnection& conn = ADb.Connection();
    const bool claims = ADb.Dialect().ExistingTables(conn.Database()).contains(RunClaimTable, Qt::CaseInsensitive);
    try {
        return ADb.Dialect().IsPostgres() ? UpgradePostgres(ADb, AUserLogin, AWhenNeeded, claims) : UpgradeSQLite(ADb, AWhenNeeded, claims);
    } catch (const EDatabaseClaimed& e) {
        throw EDatabaseClaimed(DataText("Die Tabellen der Datenbank können jetzt nicht aktualisiert werden. ",
                                         "The database's tables cannot be upgraded now. ") +
                                e.Message());
    }
}
