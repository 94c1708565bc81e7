#include "host/data/DbUrl.h"
#include "host/rtl/Exceptions.h"

#include <QUrl>
#include <QUrlQuery>

namespace {
// The text with whatever stands between the user's ":" and the last "@" replaced by "***": also for a
// mistyped URL that no parser reads (a missing "/" or ":", a stray character).
QString Redacted(const QString& url)
{
    const int at = url.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return url;
    const int slashes = url.indexOf(QLatin1String("//"));
    const int start = slashes >= 0 && slashes < at ? slashes + 2 : url.indexOf(QLatin1Char(':')) + 1;
    const int colon = url.indexOf(QLatin1Char(':'), start);
    if (colon < 0 || colon > at)
        return url;
    return url.left(colon + 1) + QStringLiteral("***") + url.mid(at);
}

// The connection options a URL may carry (TLS); libpq reads the same from PGSSLMODE, PGSSLROOTCERT, ...
const QStringList TlsOptions = {QStringLiteral("sslmode"), QStringLiteral("sslrootcert"), QStringLiteral("sslcert"),
                                QStringLiteral("sslkey"), QStringLiteral("sslcrl")};
}

TDbUrl TDbUrl::Parse(const QString& url)
{
    TDbUrl r;
    if (url == QLatin1String("sqlite::memory:")) {
        r.FKind = ukSQLiteMemory;
        return r;
    }
    if (url.startsWith(QLatin1String("sqlite:"))) {
        r.FKind = ukSQLiteFile;
        r.FFileName = url.mid(7);
        if (r.FFileName.isEmpty())
            throw Exception(QStringLiteral("Database URL \"%1\": no file name after \"sqlite:\"").arg(url));
        return r;
    }
    if (url.startsWith(QLatin1String("postgresql://")) || url.startsWith(QLatin1String("postgres://"))) {
        QUrl u(url, QUrl::StrictMode);
        if (!u.isValid() || u.path().size() < 2)
            throw Exception(QStringLiteral("Database URL \"%1\": expected postgresql://USER@HOST:PORT/DB")
                                .arg(Redacted(url)));
        r.FKind = ukPostgreSQL;
        r.FUser = u.userName();
        r.FPassword = u.password();
        r.FHost = u.host().isEmpty() ? QStringLiteral("localhost") : u.host();
        r.FPort = u.port(5432);
        r.FDatabaseName = u.path().mid(1);
        const QUrlQuery query(u);
        r.FSocketDir = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
        if (query.hasQueryItem(QStringLiteral("port"))) {
            bool ok = false;
            const int port = query.queryItemValue(QStringLiteral("port")).toInt(&ok);
            if (!ok || port < 1 || port > 65535)
                throw Exception(QStringLiteral("Database URL \"%1\": the port must be a number from 1 to 65535")
                                    .arg(Redacted(url)));
            r.FPort = port;
        }
        for (const QString& option : TlsOptions)
            if (query.hasQueryItem(option))
                r.FTlsOptions.append({option, query.queryItemValue(option, QUrl::FullyDecoded)});
        return r;
    }
    throw Exception(QStringLiteral("Database URL \"%1\": unknown kind; use sqlite:FILE, sqlite::memory: or "
                                   "postgresql://USER@HOST:PORT/DB")
                        .arg(Redacted(url)));
}

TDbUrl TDbUrl::WithDatabase(const QString& name) const
{
    TDbUrl r = *this;
    r.FDatabaseName = name;
    return r;
}

QString TDbUrl::ToString() const
{
    switch (FKind) {
    case ukSQLiteMemory: return QStringLiteral("sqlite::memory:");
    case ukSQLiteFile: return QStringLiteral("sqlite:") + FFileName;
    case ukPostgreSQL: break;
    }
    QUrl u;
    u.setScheme(QStringLiteral("postgresql"));
    u.setUserName(FUser);
    u.setPassword(FPassword);
    u.setHost(FHost);
    u.setPort(FPort);
    u.setPath(QLatin1Char('/') + FDatabaseName);
    QUrlQuery q;
    if (!FSocketDir.isEmpty())
        q.addQueryItem(QStringLiteral("host"), FSocketDir);
    for (const auto& option : FTlsOptions)
        q.addQueryItem(option.first, option.second);
    if (!q.isEmpty())
        u.setQuery(q);
    return u.toString();
}

QString TDbUrl::ToDisplayString() const
{
    return FKind == ukPostgreSQL ? Redacted(ToString()) : ToString();
}

QString TDbUrl::ConnectOptions() const
{
    QStringList options;
    for (const auto& option : FTlsOptions)
        options << option.first + QLatin1Char('=') + option.second;
    return options.join(QLatin1Char(';'));
}
