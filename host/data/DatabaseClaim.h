#pragma once
#include "host/data/DataExport.h"
#include "host/rtl/Exceptions.h"

#include <QString>

class TDatabase;

// Raised when another process holds the claim; the message names its work, user and start time.
class NWM_DATA_EXPORT EDatabaseClaimed : public Exception {
public:
    using Exception::Exception;
};

// Work that runs once per database at a time (calculation runs and pass deletions): the first process
// to claim it holds it until the claim object goes; any other is refused with EDatabaseClaimed. On
// PostgreSQL the claim is a session advisory lock, which the server drops with a dead process's
// connection; on SQLite it is a row of "nwm_databaseclaims" written in a transaction of its own, taken
// over when the process that wrote it no longer runs on this machine. Both keep the holder's row for
// the refusal's message. Within a process a claim of the same name on the same database nests.
class NWM_DATA_EXPORT TDatabaseClaim {
public:
    // AWork: what the holder does, as the refusal names it ("calculation run").
    TDatabaseClaim(TDatabase& ADb, const QString& AClaim, const QString& AWork, const QString& AUserLogin);
    ~TDatabaseClaim();
    TDatabaseClaim(const TDatabaseClaim&) = delete;
    TDatabaseClaim& operator=(const TDatabaseClaim&) = delete;

private:
    void Acquire(const QString& AWork, const QString& AUserLogin);
    void Release();
    [[noreturn]] void Refuse();
    bool ReadHolder(QString& AWork, QString& AUser, QString& AStarted, QString& AHost, qint64& APid);

    TDatabase& FDb;
    QString FClaim;
    QString FKey;
    bool FOuter = false;
};
