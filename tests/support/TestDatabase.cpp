/*
 * Builds the database behind each test. When NWM_TEST_PG_URL is set it is a PostgreSQL database
 * created on that server; otherwise it is a SQLite file in a temporary folder, or memory. Creating
 * and dropping PostgreSQL databases go through Admin, which opens a short-lived connection to the
 * server's "postgres" database. The constructor either copies another test database, closing it
 * first, or opens a new one and creates its tables from the catalogues. The destructor closes the
 * connection before dropping the PostgreSQL database. TableRows gives tests a flat text view of a
 * table.
 */
#include "TestDatabase.h"
#include "host/data/ClientSQL.h"
#include "host/data/DbUrl.h"
#include "host/rtl/Exceptions.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace {
QString Resolve(const QString& path)
{
    // Resource paths (":/...") and absolute paths pass unchanged; any other path is taken relative
    // to the source tree.
    if (path.startsWith(QLatin1Char(':')) || QDir::isAbsolutePath(path))
        return path;
    return TestDatabase::SourcePath(path);
}

// Runs one statement on the server's "postgres" database (creating and dropping databases cannot run
// inside the database concerned).
void Admin(const TDbUrl& server, const QString& sql)
{
    // A new connection name for each call keeps calls from sharing one Qt connection.
    static QAtomicInteger<quint64> counter;
    const QString name = QStringLiteral("nwm_test_admin_%1").arg(++counter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // A socket folder from the URL takes the host's place, since libpq treats a host that is a
        // folder path as a socket folder.
        db.setHostName(server.SocketDir().isEmpty() ? server.Host() : server.SocketDir());
        db.setPort(server.Port());
        db.setUserName(server.User());
        db.setPassword(server.Password());
        db.setDatabaseName(QStringLiteral("postgres"));
        QString error;
        if (!db.open()) {
            error = QStringLiteral("cannot reach the PostgreSQL server %1: %2")
                        .arg(server.ToDisplayString(), db.lastError().text().trimmed());
        } else {
            QSqlQuery q(db);
            if (!q.exec(sql))
                error = QStringLiteral("%1: %2").arg(sql, q.lastError().text().trimmed());
        }
        db.close();
        if (!error.isEmpty()) {
            // The handle is released before removeDatabase; otherwise Qt reports the connection as
            // still in use.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw Exception(QStringLiteral("Test database: ") + error);
        }
    }
    QSqlDatabase::removeDatabase(name);
}
}

QString TestDatabase::SourcePath(const QString& relative) { return QStringLiteral(NWM_SOURCE_DIR "/") + relative; }

void TestDatabase::EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    // Static, since QCoreApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "nwm-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

TestDatabase::TestDatabase(const QStringList& catalogues, Options options)
{
    EnsureApplication();
    for (const auto& c : catalogues)
        FCatalogues << Resolve(c);
    const QString server = qEnvironmentVariable("NWM_TEST_PG_URL");
    if (options.CopyOf) {
        // The source must be closed, as PostgreSQL refuses a template that has connections, and a
        // SQLite file is copied as it lies on disk.
        options.CopyOf->Close();
        if (!server.isEmpty()) {
            FUrl = CreatePostgresDatabase(server, options.CopyOf->FPgName);
        } else {
            FUrl = QStringLiteral("sqlite:") + FDir.filePath(QStringLiteral("test.db"));
            // mid(7) drops the "sqlite:" prefix to leave the file path.
            const QString from = options.CopyOf->FUrl.mid(7);
            if (!QFile::copy(from, FUrl.mid(7)))
                throw Exception(QStringLiteral("Test database: cannot copy %1").arg(from));
        }
        return;
    }
    if (!server.isEmpty())
        FUrl = CreatePostgresDatabase(server);
    else if (options.InMemory)
        FUrl = QStringLiteral("sqlite::memory:");
    else
        FUrl = QStringLiteral("sqlite:") + FDir.filePath(QStringLiteral("test.db"));
    // If opening or creating fails, the connection is closed and any PostgreSQL database just made
    // is dropped before the error goes on.
    try {
        FDb = std::make_unique<TDatabase>(FUrl, FCatalogues);
        FDb->CreateOrUpgrade();
    } catch (...) {
        FDb.reset();
        DropPostgresDatabase();
        throw;
    }
}

TestDatabase::~TestDatabase()
{
    // The connection closes before the drop. A failing drop is recorded as a test failure, since
    // the destructor must not throw.
    FDb.reset();
    try {
        DropPostgresDatabase();
    } catch (const Exception& e) {
        ADD_FAILURE() << e.what();
    }
}

QString TestDatabase::CreatePostgresDatabase(const QString& serverUrl, const QString& templateName)
{
    const TDbUrl server = TDbUrl::Parse(serverUrl);
    static QAtomicInteger<quint64> counter;
    // Example: pid 4121, the third database of the process and random bits 0x00a3f1 give
    // nwm_t4121_3_00a3f1. The pid and the counter separate names within and across processes; the
    // random part separates runs.
    const QString name = QStringLiteral("nwm_t%1_%2_%3")
                             .arg(QCoreApplication::applicationPid())
                             .arg(++counter)
                             .arg(QRandomGenerator::global()->generate() & 0xffffff, 6, 16, QLatin1Char('0'));
    // Without a template name, the URL's own database serves as the template.
    const QString sql = QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
                            .arg(TDbDialect::Quote(name), TDbDialect::Quote(templateName.isEmpty() ? server.DatabaseName() : templateName));
    // Copies of one template made at the same moment may collide; a short retry settles it.
    for (int attempt = 1;; ++attempt) {
        try {
            Admin(server, sql);
            break;
        } catch (const Exception& e) {
            // An unreachable server will not recover on a retry, so that error is raised at once.
            // Other errors are retried after 200, 400, 600 and 800 ms, and the fifth failure is
            // raised.
            if (attempt >= 5 || e.Message().contains(QLatin1String("cannot reach")))
                throw;
            QThread::msleep(200 * attempt);
        }
    }
    // Kept so that the drop reaches the same server.
    FAdminUrl = serverUrl;
    FPgName = name;
    return server.WithDatabase(name).ToString();
}

void TestDatabase::DropPostgresDatabase()
{
    if (FPgName.isEmpty())
        return;
    const QString name = FPgName;
    // Cleared before the drop, so a drop that fails is not tried again from the destructor.
    FPgName.clear();
    Admin(TDbUrl::Parse(FAdminUrl), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(TDbDialect::Quote(name)));
}

std::unique_ptr<TDatabase> TestDatabase::OpenAnother(const QStringList& catalogues) const
{
    QStringList files;
    for (const auto& c : catalogues)
        files << Resolve(c);
    // An empty list reuses this database's own catalogues.
    return std::make_unique<TDatabase>(FUrl, catalogues.isEmpty() ? FCatalogues : files);
}

QStringList TableRows(TDatabase& ADatabase, const QString& ATable, const QStringList& AFields)
{
    TClientSQL sql(ADatabase, ATable, csaSelect);
    for (const QString& field : AFields)
        sql.AddField(field);
    sql.Execute();
    QStringList rows;
    for (const QVariantList& row : sql.Rows()) {
        QStringList values;
        // Each value goes through QVariant::toString, so a null comes out as an empty word.
        for (const QVariant& value : row)
            values.append(value.toString());
        rows.append(values.join(u' '));
    }
    return rows;
}
