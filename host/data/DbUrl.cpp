#include "host/data/DbUrl.h"
#include "host/rtl/Exceptions.h"

#include <QUrl>
#include <QUrlQuery>

namespace {
QString Redacted(const QString& url)
{
    QUrl u(url);
    if (!u.isValid())
        return QStringLiteral("<unreadable URL>");
    if (!u.password().isEmpty())
        u.setPassword(QStringLiteral("***"));
    return u.toString();
}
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
        r.FSocketDir = QUrlQuery(u).queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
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
    if (!FSocketDir.isEmpty()) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("host"), FSocketDir);
        u.setQuery(q);
    }
    return u.toString();
}

QString TDbUrl::ToDisplayString() const
{
    return FKind == ukPostgreSQL ? Redacted(ToString()) : ToString();
}
