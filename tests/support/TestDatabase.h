#pragma once
#include "host/data/Database.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A fresh database for one test, created from the given catalogues (resource paths ":/...",
// absolute paths, or paths relative to the source tree). SQLite by default (a temporary file, or
// memory when asked); when NWM_TEST_PG_URL names a PostgreSQL server, a new uniquely named database
// copied from the URL's template database, dropped afterwards. A server that is named but cannot be
// reached raises, which fails the test.
class TestDatabase;
struct TestDatabaseOptions {
    bool InMemory = false; // SQLite only; ignored on PostgreSQL
    // A copy of that database as it stands (closed first: a PostgreSQL template takes no connections), not
    // created from catalogues and not opened: a fixture built once and copied for each case.
    TestDatabase* CopyOf = nullptr;
};

class TestDatabase {
public:
    using Options = TestDatabaseOptions;

    explicit TestDatabase(const QStringList& catalogues = {}, Options options = {});
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    TDatabase& db() { return *FDb; }
    bool IsPostgres() const { return FPgName.size() > 0; }
    // The URL of the test database (with any password), for a second TDatabase on the same data.
    const QString& Url() const { return FUrl; }
    const QStringList& Catalogues() const { return FCatalogues; }
    // Another TDatabase on the same data, as a second process would have it.
    std::unique_ptr<TDatabase> OpenAnother(const QStringList& catalogues = {}) const;
    // Closes the test's own connection (db() is then gone), so that the database can be copied.
    void Close() { FDb.reset(); }

    static QString SourcePath(const QString& relative);
    // Creates the QCoreApplication that queued calls and resources need, once per process.
    static void EnsureApplication();

private:
    QString CreatePostgresDatabase(const QString& serverUrl, const QString& templateName = {});
    void DropPostgresDatabase();

    QTemporaryDir FDir;
    QString FUrl;
    QString FAdminUrl;
    QString FPgName;
    QStringList FCatalogues;
    std::unique_ptr<TDatabase> FDb;
};

// A test with a fresh database per test. Override Catalogues() to name the module catalogues.
class DbTest : public ::testing::Test {
protected:
    virtual QStringList Catalogues() const { return {}; }
    virtual TestDatabase::Options DatabaseOptions() const { return {}; }
    void SetUp() override { FTestDb = std::make_unique<TestDatabase>(Catalogues(), DatabaseOptions()); }
    void TearDown() override { FTestDb.reset(); }

    TDatabase& db() { return FTestDb->db(); }
    TestDatabase& testDb() { return *FTestDb; }

private:
    std::unique_ptr<TestDatabase> FTestDb;
};

// The rows of a select of AFields on ATable in id order, each row's values joined with ' '.
QStringList TableRows(TDatabase& ADatabase, const QString& ATable, const QStringList& AFields);
