// A SQLite database's locks belong to the connections using it, whatever else the process does with its
// files: another program must never find the database unlocked while this process still uses it (it then
// checkpoints and removes the write-ahead log this process writes into).
#include "TestDatabase.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <memory>

namespace {
class SQLiteLocksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestDatabase::EnsureApplication();
        ASSERT_TRUE(FDir.isValid());
        FFile = FDir.filePath(QStringLiteral("locks.db"));
    }

    std::unique_ptr<TDatabase> Open() const
    {
        auto db = std::make_unique<TDatabase>(QStringLiteral("sqlite:") + FFile,
                                              QStringList{TestDatabase::SourcePath(QStringLiteral("tests/host/data/catalogues/sales.json"))});
        db->CreateOrUpgrade();
        return db;
    }
    static qint64 CountPersons(TDatabase& ADb) { return TClientSQL(ADb, QStringLiteral("nwm_persons"), csaSelect).Execute(); }

    // The locks any process holds on the file, as /proc/locks lists them.
    static int LocksOn(const QString& AFile)
    {
        struct stat st {};
        if (stat(QFile::encodeName(AFile).constData(), &st) != 0)
            return 0;
        QFile locks(QStringLiteral("/proc/locks"));
        if (!locks.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray inode = ':' + QByteArray::number(qulonglong(st.st_ino));
        int count = 0;
        for (const QByteArray& line : locks.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            count += fields.size() > 5 && fields[5].endsWith(inode);
        }
        return count;
    }
    // What another program opening the database asks first: whether some process has the write-ahead
    // log's shared memory (its byte 128); nobody has, it takes itself for the only one.
    bool OthersSeeTheDatabaseInUse() const
    {
        const int fd = ::open(QFile::encodeName(FFile + QStringLiteral("-shm")).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 128;
        probe.l_len = 1;
        const bool used = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        ::close(fd);
        return used;
    }
    // Opens and reads each of the database's files, and closes it, as a file dialog typing them did.
    void ReadTheFilesAsADialogDid() const
    {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            QFile file(FFile + QLatin1String(suffix));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << suffix;
            file.read(512);
            file.close();
        }
    }

    QTemporaryDir FDir;
    QString FFile;
};

TEST_F(SQLiteLocksTest, FilesOpenedAndClosedBesideTheConnectionKeepItsLocks)
{
    auto db = Open();
    EXPECT_EQ(CountPersons(*db), 0);
    const int locks = LocksOn(FFile) + LocksOn(FFile + QStringLiteral("-shm"));
    ASSERT_EQ(locks, 2) << "the database's shared lock and the shared memory's";
    ASSERT_TRUE(OthersSeeTheDatabaseInUse());

    ASSERT_NO_FATAL_FAILURE(ReadTheFilesAsADialogDid());
    EXPECT_EQ(LocksOn(FFile) + LocksOn(FFile + QStringLiteral("-shm")), locks);
    EXPECT_TRUE(OthersSeeTheDatabaseInUse());

    // The connection goes on writing and reading as before.
    TClientSQL insert(*db, QStringLiteral("nwm_persons"), csaInsert);
    insert.AddField(QStringLiteral("surname"), QStringLiteral("Alpha"));
    insert.AddField(QStringLiteral("ptypeid"), 1);
    insert.Execute();
    EXPECT_EQ(CountPersons(*db), 1);
}

TEST_F(SQLiteLocksTest, LocksGoWithTheLastConnectionOfTheProcess)
{
    auto first = Open();
    CountPersons(*first);
    {
        // A second database object and a connection on another thread: the process's locks are shared.
        auto second = Open();
        CountPersons(*second);
        std::unique_ptr<QThread> thread(QThread::create([&] { CountPersons(*second); }));
        thread->start();
        thread->wait();
        ASSERT_NO_FATAL_FAILURE(ReadTheFilesAsADialogDid());
    }
    EXPECT_TRUE(OthersSeeTheDatabaseInUse()) << "the first database still holds the file";
    EXPECT_EQ(CountPersons(*first), 0);

    first.reset();
    EXPECT_FALSE(OthersSeeTheDatabaseInUse());
    EXPECT_EQ(LocksOn(FFile) + LocksOn(FFile + QStringLiteral("-shm")), 0);

    // Opened again, the database is whole and locked once more.
    auto again = Open();
    EXPECT_EQ(CountPersons(*again), 0);
    EXPECT_TRUE(OthersSeeTheDatabaseInUse());
    EXPECT_EQ(again->Connection().Exec(QStringLiteral("PRAGMA integrity_check")).Rows.value(0).value(0).toString(), QStringLiteral("ok"));
}
}
