/*
 * Tests how record sets and connections behave across threads. A Worker runs one function at a
 * time on its own event-loop thread, blocks the test until that function returns and rethrows
 * whatever it threw, so the assertions inside it stay in step with the main thread's writes.
 * Before each test, ThreadTest adds three persons (Alpha, Beta, Gamma) of type 1. The tests cover
 * threaded clones that read through their own connection with their own filters, background
 * refreshes reported back on the owner's thread, a queued background load dropped along with its
 * record set, staleness after writes through another connection, and an in-memory database that
 * refuses a second thread.
 */
#include "host/rtl/Exceptions.h"
#include "SalesDbTest.h"
#include "host/data/BackgroundJobGroup.h"
#include "host/data/DbConnection.h"
#include "host/data/ScopedTransaction.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <functional>

namespace {
// A thread with an event loop that runs one function at a time for the test, which waits for it.
class Worker {
public:
    Worker()
    {
        // Queued calls on FContext run on FThread only because the object now lives there.
        FContext.moveToThread(&FThread);
        FThread.start();
    }
    ~Worker()
    {
        // The thread is stopped and joined in the body, before the members are destroyed, so
        // FContext never goes away while its loop might still run a call.
        FThread.quit();
        FThread.wait();
    }
    void Run(const std::function<void()>& fn)
    {
        std::exception_ptr error;
        // With a blocking queued connection the caller waits until the lambda has run on the
        // worker thread, so capturing fn and error by reference is valid; calling Run from the
        // worker thread itself would deadlock.
        QMetaObject::invokeMethod(&FContext, [&] {
            try {
                fn();
            } catch (...) {
                // An exception cannot cross the queued call, so it is kept here and rethrown on
                // the caller's thread, where EXPECT_THROW around Run can see it.
                error = std::current_exception();
            }
        }, Qt::BlockingQueuedConnection);
        if (error)
            std::rethrow_exception(error);
    }

private:
    QThread FThread;
    QObject FContext;
};

class ThreadTest : public SalesDbTest {
protected:
    void SetUp() override
    {
        SalesDbTest::SetUp();
        for (const char* s : {"Alpha", "Beta", "Gamma"})
            Insert("nwm_persons", {{"surname", s}, {"ptypeid", 1}});
    }

    // Processes this thread's events until the condition holds (the test's timeout bounds the wait).
    static void WaitFor(const std::function<bool()>& done)
    {
        // The background refresh reports through an event on this thread, so the callback only
        // runs while events are being processed here; each pass waits up to 50 ms for one.
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
};

TEST_F(ThreadTest, WorkerCloneReadsOverItsOwnConnectionWithItsOwnFilters)
{
    TQVRecordSet original(db(), "nwm_persons");
    original.Filters().AddFilter("ptypeid", 1);
    original.Open();
    TDbConnection* mainConnection = &db().Connection();

    Worker worker;
    TQVCustomRecordSet* clone = nullptr;
    worker.Run([&] {
        // The first call on this thread makes the clone; the second returns the same one. After
        // the one destroy below, the clone is still used, and the final destroy comes after
        // DropThreadedClones.
        clone = original.CreateThreadedClone();
        EXPECT_EQ(original.CreateThreadedClone(), clone); // the same thread gets its clone back
        original.DestroyThreadedClone(clone);
        // On the worker thread the database hands out a connection other than the main thread's.
        EXPECT_NE(&db().Connection(), mainConnection);
        // This filter goes to the clone alone; the original still has its one filter afterwards.
        clone->Filters().AddFilter("surname", "Gamma", qftNotEqual);
        EXPECT_TRUE(clone->CheckForRefresh());
        // The first check loads the clone; Gamma is filtered out, which leaves Alpha and Beta (ids
        // 1 and 2), and a second check finds nothing new.
        EXPECT_EQ(Ids(*clone), (QList<qint64>{1, 2}));
        EXPECT_FALSE(clone->CheckForRefresh());
    });
    EXPECT_EQ(original.Filters().Count(), 1);
    EXPECT_EQ(original.RecordCount(), 3);

    Insert("nwm_persons", {{"surname", "Delta"}, {"ptypeid", 1}});
    worker.Run([&] {
        EXPECT_TRUE(clone->CheckForRefresh());
        // Delta, inserted on the main thread, makes the clone stale: Alpha, Beta and Delta give 3,
        // with Gamma still filtered out.
        EXPECT_EQ(clone->RecordCount(), 3);
    });

    // The main thread holds an open scope with a row not yet committed; the worker still reads.
    {
        TScopedTransaction scope(db());
        Insert("nwm_persons", {{"surname", "Epsilon"}, {"ptypeid", 1}});
        worker.Run([&] {
            clone->Refresh();
            // Epsilon is not committed on the main connection, so the worker's connection does not
            // see it, and the read is not blocked by the open transaction.
            EXPECT_EQ(clone->RecordCount(), 3);
        });
        scope.Commit();
    }
    worker.Run([&] {
        EXPECT_TRUE(clone->CheckForRefresh());
        // After the commit, Epsilon shows up: 4 rows.
        EXPECT_EQ(clone->RecordCount(), 4);
        EXPECT_FALSE(clone->CheckForRefresh());
    });
    original.DropThreadedClones();
    worker.Run([&] {
        // Dropping the clones leaves this one in place but marks it stale, and it still has to be
        // destroyed on its own thread.
        EXPECT_TRUE(clone->IsStale());
        original.DestroyThreadedClone(clone);
    });
}

TEST_F(ThreadTest, BackgroundRefreshReportsOnTheOwnersThread)
{
    // Two threads run the background loads.
    TBackgroundJobGroup group(2);
    TQVRecordSet rs(db(), "nwm_persons");
    rs.BackgroundJobGroup = &group;
    QThread* reportedOn = nullptr;
    int refreshes = 0;
    rs.OnAfterRefresh = [&](TQVCustomRecordSet*) {
        reportedOn = QThread::currentThread();
        ++refreshes;
    };
    // The check schedules the load and returns at once, so the record set is not active yet.
    EXPECT_TRUE(rs.CheckForRefresh(rcmBackground));
    EXPECT_FALSE(rs.Active());
    WaitFor([&] { return refreshes == 1; });
    // The refresh ran on a background thread, but its report comes on the thread that owns the
    // record set.
    EXPECT_EQ(reportedOn, QThread::currentThread());
    EXPECT_EQ(rs.RecordCount(), 3);
    EXPECT_TRUE(rs.LastRefreshError().isEmpty());
    EXPECT_FALSE(rs.CheckForRefresh(rcmBackground)); // up to date: nothing to do

    // The row has no ptypeid, but this record set has no filter, so it still counts: 4.
    Insert("nwm_persons", {{"surname", "Delta"}});
    EXPECT_TRUE(rs.CheckForRefresh(rcmBackground));
    WaitFor([&] { return refreshes == 2; });
    EXPECT_EQ(rs.RecordCount(), 4);
}

// A record set's background load ends with it: one not yet started never runs, so it never reads a
// query whose texts may belong to a library that is being unloaded.
TEST_F(ThreadTest, ARecordSetGoneBeforeItsBackgroundLoadStartedIsNeverLoaded)
{
    // The hook may be called from the background thread, so the counter is atomic.
    std::atomic<int> loads{0};
    db().SetAccessFilterHook([&](const QString& schema, TDBSchemaFilters&, int) {
        if (schema == QStringLiteral("nwm_persons"))
            ++loads;
    });
    TBackgroundJobGroup group(1);
    QSemaphore blocked;
    // This job holds the group's only thread until it is released, so the record set's load stays
    // queued behind it.
    group.Schedule([&] { blocked.acquire(); }); // holds the group's only thread
    {
        TQVRecordSet rs(db(), "nwm_persons");
        rs.BackgroundJobGroup = &group;
        // The record set goes at the end of this block, while its load is still waiting.
        EXPECT_TRUE(rs.CheckForRefresh(rcmBackground));
    }
    blocked.release();
    ASSERT_TRUE(group.WaitForDone(30000));
    // The queued load never touched nwm_persons.
    EXPECT_EQ(loads, 0);
    // Without this reset, the hook would outlive the local counter it captures by reference.
    db().SetAccessFilterHook({});
}

TEST_F(ThreadTest, ChangeThroughAnotherConnectionMakesTableAndViewStale)
{
    const qint64 product = Insert("nwm_products", {{"pnumber", "P"}});
    TQVRecordSet products(db(), "nwm_products");
    TQVRecordSet sums(db(), "nwm_products_par_sum");
    TQVRecordSet persons(db(), "nwm_persons");
    products.Open();
    sums.Open();
    persons.Open();
    EXPECT_FALSE(products.IsStale());
    EXPECT_FALSE(sums.IsStale());

    // Writes through a second connection reach this database's record sets only as changes to
    // their tables.
    auto other = testDb().OpenAnother();
    TClientSQL insert(*other, "nwm_accountrecords", csaInsert);
    insert.AddField("productid", product);
    insert.AddField("amount", 7.5);
    // An account record for the product changes what the sum view reads, but not the products
    // table itself.
    insert.Execute();

    EXPECT_TRUE(sums.IsStale());
    EXPECT_FALSE(products.IsStale());
    EXPECT_TRUE(sums.CheckForRefresh());
    EXPECT_EQ(sums.AsFloat("groupamount"), 7.5);
    EXPECT_FALSE(sums.IsStale());

    TClientSQL update(*other, "nwm_products", csaUpdate);
    update.AddField("pnumber", "Q");
    // The update has no filter, so it changes every product, which here is the one row.
    EXPECT_EQ(update.Execute(), 1);
    EXPECT_TRUE(products.IsStale());
    EXPECT_TRUE(sums.IsStale());
    // products show the customer's surname: a change of persons makes them stale as well.
    EXPECT_TRUE(products.CheckForRefresh());
    TClientSQL person(*other, "nwm_persons", csaInsert);
    // An insert with no fields, into persons only.
    person.Execute();
    EXPECT_TRUE(products.IsStale());
    EXPECT_TRUE(persons.IsStale());
}

TEST_F(ThreadTest, MemoryDatabaseRefusesASecondThread)
{
    TDatabase memory("sqlite::memory:");
    memory.CreateOrUpgrade();
    Worker worker;
    // The in-memory database throws when a second thread asks for a connection; Worker::Run brings
    // that exception back to the test.
    EXPECT_THROW(worker.Run([&] { memory.Connection(); }), Exception);
}
}
