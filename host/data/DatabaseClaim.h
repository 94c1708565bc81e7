#pragma once
#include "host/data/DataExport.h"
#include "host/rtl/Exceptions.h"

#include <QList>
#include <QString>

#include <memory>

class TDatabase;
class TScopedTransaction;

// Raised when another process holds the claim; the message names its work, user and start time.
class NWM_DATA_EXPORT EDatabaseClaimed : public Exception {
public:
    using Exception::Exception;
};

// What a claim's holder records of the request it runs: a text naming the request and the ids of what
// it has committed so far (the passes of a calculation run), in the order committed.
struct NWM_DATA_EXPORT TClaimRequest {
    QString Text;
    QList<qint64> Committed;
};

// Who holds or held a claim, as its row names it.
struct NWM_DATA_EXPORT TClaimHolder {
    QString Work;
    QString User;
    QString Started; // "yyyy-mm-dd hh:nn:ss"
    QString Host;
    qint64 Pid = 0;
    QString Process;  // what tells the holder's process from a later one of the same id (ProcessIdentity)
    bool Released = false;  // an administrator released it: its process no longer runs
    // The refusal another process gets while this holder runs, in the data layer's language (DataLanguage.h):
    // its work, user, start, process and host;
    // AReleaseHint adds how an administrator releases the claim of a process that no longer runs.
    QString BusyMessage(bool AReleaseHint = false) const;
};

// Work that runs once per database at a time (calculation runs and pass deletions): the first process
// to claim it holds it until the claim object goes; any other is refused with EDatabaseClaimed. On
// PostgreSQL the claim is a session advisory lock, which the server drops with a dead process's
// connection; on SQLite it is a row of "nwm_databaseclaims" written in a transaction of its own, taken
// over when the process that wrote it no longer runs on this machine (a process on another host cannot
// be asked: an administrator releases its claim). The row names the process by its id and by what tells
// it from a later process that got the same id (a container restarted under a fixed host name hands out
// the same small ids at once): a running process of that id that is not the one that wrote the row
// holds nothing. Both keep the holder's row for
// the refusal's message. Within a process a claim of the same name on the same database nests.
//
// The row also carries the holder's request (RecordRequest). A holder that dies in the middle of one
// leaves it in the row; the next holder takes the claim over with that request (TakeLeftRequest) and
// undoes what it committed before anything else. A holder that ends while its row still names committed
// work (it could not undo it) leaves the row without a process, so that the next holder tries again.
class NWM_DATA_EXPORT TDatabaseClaim {
public:
    // AWork: what the holder does, as the refusal names it, in English ("a calculation run"); the row keeps it so.
    TDatabaseClaim(TDatabase& ADb, const QString& AClaim, const QString& AWork, const QString& AUserLogin);
    ~TDatabaseClaim();
    TDatabaseClaim(const TDatabaseClaim&) = delete;
    TDatabaseClaim& operator=(const TDatabaseClaim&) = delete;

    // Records the request this process runs, replacing what was recorded; an empty request (nothing
    // committed) ends it. Written on the calling thread's connection inside whatever transaction is
    // open there, so that a pass and its mention here commit together.
    void RecordRequest(const TClaimRequest& ARequest);
    // The request an earlier holder left unfinished, found when this process took the claim over, and
    // that holder; answered once per take-over (later calls and nested claims answer an empty request).
    // Its record stays in the row until the new holder records a request of its own.
    TClaimRequest TakeLeftRequest(TClaimHolder* ALeftBy = nullptr);

    // Whether another process holds the claim now, and who (without taking it): what a form asks before
    // it asks its user anything.
    static bool HeldElsewhere(TDatabase& ADb, const QString& AClaim, TClaimHolder* AHolder = nullptr);
    // An administrator's release of a claim whose holder cannot be asked whether it still runs (a process
    // on another host, which a restarted container with a new host name can never ask): its row is left
    // to the next holder as a dead process's, so that what it left unfinished is undone first. Refused
    // (raises) while the holder is known to run: a process of this host, or on PostgreSQL a connection
    // that still holds the lock. Answers false when nothing holds the claim.
    static bool ReleaseStale(TDatabase& ADb, const QString& AClaim, TClaimHolder* AReleased = nullptr);
    // What tells a process of this machine from a later one that got the same id: the boot's id and the
    // process's start (clock ticks since the boot). Empty where the system does not say (no such process).
    static QString ProcessIdentity(qint64 APid);
    // Raises EDatabaseClaimed, as a claim would be refused, when another process holds the claim now;
    // takes nothing (the claims' table must exist).
    static void RefuseWhenHeld(TDatabase& ADb, const QString& AClaim);
    // A claim's work as its refusal names it in the data layer's language (DataLanguage.h): the host's own
    // works ("a calculation run", "the deletion of a calculation pass", "upgrade of the database's tables")
    // in German too, any other as it stands.
    static QString WorkText(const QString& AWork);
    // SQLite: a transaction that writes from its start, waiting for the write lock 200 ms at a time (up to
    // AAttempts times) and refused as above once another process holds AClaim (none: not asked).
    static std::unique_ptr<TScopedTransaction> BeginWriting(TDatabase& ADb, const QString& AClaim, int AAttempts);

private:
    void Acquire(const QString& AWork, const QString& AUserLogin);
    void Release();
    [[noreturn]] static void Refuse(TDatabase& ADb, const QString& AClaim);
    static bool ReadHolder(TDatabase& ADb, const QString& AClaim, TClaimHolder& AHolder, TClaimRequest* ARequest = nullptr);
    // PostgreSQL: whether another connection holds the claim's lock.
    static bool LockedElsewhere(TDatabase& ADb, const QString& AClaim);

    TDatabase& FDb;
    QString FClaim;
    QString FKey;
    bool FOuter = false;
};
