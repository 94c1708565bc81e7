#pragma once
#include "host/data/DataExport.h"
#include <QList>
#include <QPair>
#include <QString>

// A parsed connection URL: "sqlite:FILE", "sqlite::memory:" or
// "postgresql://USER[:PASSWORD]@HOST:PORT/DB[?host=SOCKETDIR][&port=PORT][&sslmode=...&sslrootcert=...]"
// (the query items "host" and "port" as the PostgreSQL client library reads them win over the address's). Without a
// password in the URL, PostgreSQL's client library takes it from PGPASSWORD or the password file
// (PGPASSFILE, ~/.pgpass), and TLS settings from PGSSLMODE, PGSSLROOTCERT, ... as well.
class NWM_DATA_EXPORT TDbUrl {
public:
    enum TKind { ukSQLiteFile, ukSQLiteMemory, ukPostgreSQL };

    // Raises Exception naming the URL (without its password) when it cannot be read.
    static TDbUrl Parse(const QString& url);

    TKind Kind() const { return FKind; }
    bool IsSQLite() const { return FKind != ukPostgreSQL; }
    const QString& FileName() const { return FFileName; }
    const QString& User() const { return FUser; }
    const QString& Password() const { return FPassword; }
    const QString& Host() const { return FHost; }
    int Port() const { return FPort; }
    const QString& DatabaseName() const { return FDatabaseName; }
    const QString& SocketDir() const { return FSocketDir; }
    // The URL's TLS options (sslmode, sslrootcert, sslcert, sslkey, sslcrl) as "key=value;..." for the driver.
    QString ConnectOptions() const;

    // The same server with another database (the test fixture creates databases through "postgres").
    TDbUrl WithDatabase(const QString& name) const;
    // The URL as text, the password replaced by "***": the only form that may be shown or logged.
    QString ToDisplayString() const;
    // The URL as text including the password, for handing to another process.
    QString ToString() const;

private:
    TKind FKind = ukSQLiteMemory;
    QString FFileName, FUser, FPassword, FHost, FDatabaseName, FSocketDir;
    int FPort = 5432;
    QList<QPair<QString, QString>> FTlsOptions;
};
