// The cached record-set option: record sets under one cache identifier share one copy of the rows,
// which is read again only after its tables changed; each record set then takes the new copy once,
// while record sets on other threads keep the copy they hold until their own refresh check.
#include "SalesDbTest.h"
#include "host/data/SchemaFilters.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>

namespace {
const QString Cache = QStringLiteral("{0B6A5E3C-2F4D-4E1A-9C7B-8D2E5F1A3B6C}");

class RecordSetCacheTest : public SalesDbTest {
protected:
    void SetUp() override
    {
        SalesDbTest::SetUp();
        for (const char* name : {"Anna", "Bob"})
            Insert("nwm_persons", {{"name", name}});
        // Every read of the table passes the access-filter hook once.
        db().SetAccessFilterHook([this](const QString& schema, TDBSchemaFilters&, int) {
            if (schema.compare(QLatin1String("nwm_persons"), Qt::CaseInsensitive) == 0)
                ++Reads;
        });
    }
    std::unique_ptr<TQVRecordSet> Cached(const QString& cache = Cache)
    {
        auto rs = std::make_unique<TQVRecordSet>(db(), "nwm_persons");
        rs->SetSelectFields({"name"});
        rs->SetCacheIdentifier(cache);
        return rs;
    }

    std::atomic<int> Reads{0};
};

TEST_F(RecordSetCacheTest, OneCopyPerIdentifierReadAgainOnlyAfterAChange)
{
    auto a = Cached(), b = Cached(), other = Cached(QStringLiteral("{other}"));
    a->Open();
    b->Open();
    EXPECT_EQ(Reads, 1);
    other->Open();
    EXPECT_EQ(Reads, 2);
    EXPECT_FALSE(a->CheckForRefresh());
    EXPECT_FALSE(b->CheckForRefresh());

    Insert("nwm_persons", {{"name", "Carl"}});
    EXPECT_TRUE(a->CheckForRefresh());
    EXPECT_EQ(Reads, 3);
    EXPECT_EQ(b->RecordCount(), 2);  // b keeps its copy until its own check
    EXPECT_TRUE(b->CheckForRefresh());
    EXPECT_EQ(Reads, 3);
    EXPECT_EQ(b->RecordCount(), 3);
    EXPECT_FALSE(a->CheckForRefresh());
    EXPECT_FALSE(b->CheckForRefresh());

    // An edit stays in the record set's own copy; the stored change reaches the others.
    a->Locate("name", "Carl");
    a->Edit();
    a->SetValue("name", "Carla");
    a->Post();
    EXPECT_EQ(b->AsString("name"), QStringLiteral("Anna"));
    EXPECT_TRUE(b->CheckForRefresh());
    EXPECT_TRUE(b->Locate("name", "Carla"));
}

TEST_F(RecordSetCacheTest, ARecordSetOnAnotherThreadKeepsItsCopyWhileThisOneReloads)
{
    auto mine = Cached();
    mine->Open();
    QMutex lock;
    QWaitCondition step;
    int phase = 0;
    QList<int> seen;
    bool refreshed = false;
    QThread* reader = QThread::create([&] {
        auto theirs = Cached();
        theirs->Open();
        QMutexLocker locker(&lock);
        seen << theirs->RecordCount();
        phase = 1;
        step.wakeAll();
        while (phase != 2)
            step.wait(&lock);
        seen << theirs->RecordCount();
        refreshed = theirs->CheckForRefresh();
        seen << theirs->RecordCount();
    });
    reader->start();
    {
        QMutexLocker locker(&lock);
        while (phase != 1)
            step.wait(&lock);
    }
    Insert("nwm_persons", {{"name", "Carl"}});
    EXPECT_TRUE(mine->CheckForRefresh());
    EXPECT_EQ(mine->RecordCount(), 3);
    {
        QMutexLocker locker(&lock);
        phase = 2;
        step.wakeAll();
    }
    reader->wait();
    delete reader;
    EXPECT_EQ(seen, QList<int>({2, 2, 3}));
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(Reads, 2);
}
}  // namespace
