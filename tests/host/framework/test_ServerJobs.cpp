// The server job queue and its runners, and background jobs that wait for their transaction.
#include "host/framework/BackgroundJobs.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/ServerBackgroundJobs.h"
#include "host/framework/ServerJobRunner.h"

#include "host/data/ClientSQL.h"
#include "host/data/DbConnection.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/Exceptions.h"

#include "TestDatabase.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Two fixed job GUIDs. JobB stays undeclared in the first test, so requesting it throws there.
const TGUID JobA{"{0B5C1F4E-1111-4A4A-9A9A-000000000001}"};
const TGUID JobB{"{0B5C1F4E-1111-4A4A-9A9A-000000000002}"};

// A job whose body the test gives.
class TTestJob : public TCustomServerBackgroundJob {
public:
  explicit TTestJob(std::function<void(TTestJob&)> ABody) : TCustomServerBackgroundJob(nullptr), FBody(std::move(ABody)) {}

protected:
  void InternalExcute() override {
    TCustomServerBackgroundJob::InternalExcute();
    FBody(*this);
  }

private:
  std::function<void(TTestJob&)> FBody;
};

// Polls the condition every 10 ms. It returns false once more than AMSecs have passed with the
// condition still false, so callers can ASSERT on it instead of hanging.
bool WaitFor(const std::function<bool()>& ACondition, int AMSecs = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!ACondition()) {
    if (timer.elapsed() > AMSecs) return false;
    QThread::msleep(10);
  }
  return true;
}

class ServerJobsTest : public DbTest {
protected:
  QStringList Catalogues() const override {
    return {QStringLiteral(":/nwm/catalogue/framework.json"), QStringLiteral(":/nwm/catalogue/jobs.json"),
            TestDatabase::SourcePath(QStringLiteral("tests/data/host/framework/jobtest.json"))};
  }
  // The registries are created after the database fixture, and the host database is set so that
  // static helpers such as HostRegistries() users reach db().
  void SetUp() override {
    DbTest::SetUp();
    FRegistries = std::make_unique<THostRegistries>();
    SetHostDatabase(&db());
  }
  // Undoes SetUp in reverse: the registries go first, then the host database pointer, then the
  // base fixture.
  void TearDown() override {
    FRegistries.reset();
    SetHostDatabase(nullptr);
    DbTest::TearDown();
  }
  // Declares a job with its class, whose body the test gives.
  void Declare(const TGUID& AJob, const QString& AGroup, std::function<void(TTestJob&)> ABody) {
    // Each job gets a class name of its own, built from its GUID string, so declaring JobA and
    // JobB never collides.
    const QString className = QStringLiteral("TTestJob") + AJob.toString();
    // The job is declared with `this` as owner, its group and the caption "Test job", which later
    // appears in the outcomes.
    HostRegistries().BackgroundJobs.Add(AJob.toString(), {this, TGUID(), 0, className, AGroup, QStringLiteral("Test job")});
    // The factory copies the body, so each run gets a fresh TTestJob with the same body.
    RegisterServerJobClass(this, className, [ABody] { return new TTestJob(ABody); });
  }
  void AddRow(int AValue) {
    TClientSQL sql(db(), QStringLiteral("jobtest_rows"), csaInsert);
    sql.AddField(QStringLiteral("value"), AValue);
    sql.Execute();
  }
  // The values written, in ascending order (jobs of a group may run side by side).
  QStringList Rows() {
    // Sorted by number, so "10" comes after "5" and not between "1" and "3" as in text order.
    QStringList rows = TableRows(db(), QStringLiteral("jobtest_rows"), {QStringLiteral("value")});
    std::sort(rows.begin(), rows.end(), [](const QString& A, const QString& B) { return A.toInt() < B.toInt(); });
    return rows;
  }

  std::unique_ptr<THostRegistries> FRegistries;
};

// Two requests before any run collapse into one queued entry. Two more made during the first run
// add a single run, so RunQueue returns two outcomes, runs ends at 2 and the queue is empty.
TEST_F(ServerJobsTest, ARequestWhileWaitingIsAbsorbedAndOneWhileRunningAddsOneRun) {
  std::atomic<int> runs{0};
  Declare(JobA, {}, [&](TTestJob&) {
    // Two requests during the first run add one run, not two.
    if (++runs == 1) {
      TCVBSystemCorePlugin::RunServerBackgroundJob(JobA);
      TCVBSystemCorePlugin::RunServerBackgroundJob(JobA);
    }
  });
  TCVBSystemCorePlugin::RunServerBackgroundJob(JobA);
  TCVBSystemCorePlugin::RunServerBackgroundJob(JobA);
  EXPECT_EQ(TCVBSystemCorePlugin::QueuedJobs(), QList<TGUID>{JobA});

  TServerJobRunner runner(db());
  const QList<TServerJobOutcome> outcomes = runner.RunQueue();
  ASSERT_EQ(outcomes.size(), 2);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(outcomes[0].State, sjsDone);
  EXPECT_EQ(outcomes[0].Caption, QStringLiteral("Test job"));
  EXPECT_TRUE(TCVBSystemCorePlugin::QueuedJobs().isEmpty());
  EXPECT_THROW(TCVBSystemCorePlugin::RunServerBackgroundJob(JobB), Exception);  // nobody declared it
}

// Two connections share one queue table. Only the first Claim succeeds, and Finish leaves nothing
// waiting.
TEST_F(ServerJobsTest, OnlyOneRunnerClaimsAJobAndAFailedJobIsReportedAndLeavesTheQueue) {
  TServerJobQueue queue(db());
  queue.Request(JobA);
  std::unique_ptr<TDatabase> other = testDb().OpenAnother(Catalogues());
  TServerJobQueue otherQueue(*other);
  EXPECT_TRUE(queue.Claim(JobA, QStringLiteral("first")));
  EXPECT_FALSE(otherQueue.Claim(JobA, QStringLiteral("second")));
  queue.Finish(JobA, QStringLiteral("first"), false);
  EXPECT_TRUE(queue.Waiting().isEmpty());

  // A thrown exception fails the job, and its message follows the warnings already added.
  Declare(JobA, {}, [](TTestJob& AJob) {
    AJob.AddWarning(QStringLiteral("row 3 skipped"));
    throw Exception(QStringLiteral("disk full"));
  });
  // SetFailed fails the job with the warnings alone and no further message.
  Declare(JobB, {}, [](TTestJob& AJob) {
    AJob.AddWarning(QStringLiteral("claim 7 left as it was"));
    AJob.SetFailed();
  });
  TCVBSystemCorePlugin::RunServerBackgroundJob(JobA);
  TCVBSystemCorePlugin::RunServerBackgroundJob(JobB);
  const QList<TServerJobOutcome> outcomes = TServerJobRunner(db()).RunQueue();
  ASSERT_EQ(outcomes.size(), 2);
  // Outcomes come in request order, JobA first.
  EXPECT_EQ(outcomes[0].State, sjsFailed);
  EXPECT_EQ(outcomes[0].Messages, (QStringList{QStringLiteral("row 3 skipped"), QStringLiteral("disk full")}));
  EXPECT_EQ(outcomes[1].State, sjsFailed);
  EXPECT_EQ(outcomes[1].Messages, QStringList{QStringLiteral("claim 7 left as it was")});
  EXPECT_TRUE(TCVBSystemCorePlugin::QueuedJobs().isEmpty());
}

TEST_F(ServerJobsTest, AClaimOfARunnerThatDiedWaitsAgain) {
  TServerJobQueue queue(db());
  queue.Request(JobA);
  queue.Request(JobB);
  // A child process claims JobA and ends without finishing it.
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      TDatabase childDb(testDb().Url(), Catalogues());
      // The claim is never finished before the child exits.
      TServerJobQueue(childDb).Claim(JobA, QStringLiteral("child"));
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Exit status 0 means the child's claim ran without throwing.
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // The dead child's claim still keeps JobA out of the waiting list.
  EXPECT_EQ(queue.Waiting(), QList<TGUID>{JobB});
  EXPECT_TRUE(queue.Claim(JobB, QStringLiteral("alive")));  // a live claim stays
  // Only the claim of the dead process is released, so the count is 1 and JobB's live claim stays.
  EXPECT_EQ(queue.ReleaseDeadClaims(), 1);
  EXPECT_EQ(queue.Waiting(), QList<TGUID>{JobA});
}

TEST_F(ServerJobsTest, AStartedRunnerRunsRequestsAsTheyComeAndAbortsItsJobsAtStop) {
  std::atomic<bool> longJobStarted{false};
  std::atomic<int> quickRuns{0};
  Declare(JobA, {}, [&](TTestJob&) { ++quickRuns; });
  Declare(JobB, QStringLiteral("bjgBackgroundJobs"), [&](TTestJob& AJob) {
    longJobStarted = true;
    // The body only ends when CheckAborted ends it, so this run can finish only through Stop's
    // abort.
    for (;;) {
      AJob.CheckAborted();
      QThread::msleep(5);
    }
  });
  QList<TServerJobOutcome> outcomes;
  // OnJobEnded appends to outcomes while the test reads them, so both sides take this lock.
  QMutex lock;
  TServerJobRunner runner(db());
  runner.OnJobEnded = [&](const TServerJobOutcome& AOutcome) {
    QMutexLocker locker(&lock);
    outcomes.append(AOutcome);
  };
  runner.Start(20);
  TCVBSystemCorePlugin::RunServerBackgroundJob(JobA);
  // The quick run has ended (its outcome told) before the long one is asked for: the outcomes come in order.
  ASSERT_TRUE(WaitFor([&] {
    QMutexLocker locker(&lock);
    return quickRuns == 1 && outcomes.size() == 1;
  }));
  TCVBSystemCorePlugin::RunServerBackgroundJob(JobB);
  ASSERT_TRUE(WaitFor([&] { return longJobStarted.load(); }));

  QElapsedTimer timer;
  timer.start();
  runner.Stop();
  // Stop must return well within 5 s, so the abort has to reach the running body promptly.
  EXPECT_LT(timer.elapsed(), 5000);
  QMutexLocker locker(&lock);
  ASSERT_EQ(outcomes.size(), 2);
  // The long run is reported as aborted, not failed.
  EXPECT_EQ(outcomes[1].State, sjsAborted);
  // The aborted run is not lost: it waits for the next runner.
  EXPECT_EQ(TCVBSystemCorePlugin::QueuedJobs(), QList<TGUID>{JobB});
}

TEST_F(ServerJobsTest, AJobScheduledInATransactionRunsAfterItsCommitAndIsDroppedByItsRollback) {
  const auto schedule = [&](int AValue) {
    // Each scheduled job inserts one row with the given value into jobtest_rows.
    auto job = std::make_unique<TSQLBackgroundJob>(db(), nullptr, nullptr, true, nullptr);
    job->SQL().SetSchemaName(QStringLiteral("jobtest_rows"));
    job->SQL().AddField(QStringLiteral("value"), AValue);
    TBackgroundJob::Schedule(std::move(job), 2, true, db());
  };
  // Blocks until the scheduled jobs have ended, so Rows() sees what they wrote.
  const auto waitForJobs = [&] { HostRegistries().JobGroups().WaitForAll(); };
  {
    TScopedTransaction scope(db());
    schedule(1);
    {
      TScopedTransaction inner(db());
      schedule(2);
      // Rolling back the inner scope drops only job 2, and job 1 of the outer scope stays pending.
      inner.Rollback();  // drops the inner scope's job only
    }
    {
      TScopedTransaction inner(db());
      schedule(3);
      // Job 3 is not run at this commit, but waits for the outer scope's commit.
      inner.Commit();  // hands it to the outer scope
    }
    AddRow(10);
    scope.Commit();
  }
  waitForJobs();
  // Jobs 1 and 3 ran after the outer commit, next to the row written directly. Job 2 was dropped.
  EXPECT_EQ(Rows(), (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("10")}));
  {
    TScopedTransaction scope(db());
    schedule(4);
  }  // left without commit: rolled back
  // With no transaction open, the job is handed on at once.
  schedule(5);  // outside a transaction: at once
  waitForJobs();
  EXPECT_EQ(Rows(), (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("10")}));
  auto job = std::make_unique<TSQLBackgroundJob>(db(), nullptr, nullptr, true, nullptr);
  // The same kind of job scheduled with false and no transaction open is refused with an
  // Exception.
  EXPECT_THROW(TBackgroundJob::Schedule(std::move(job), 2, false, db()), Exception);
}

}  // namespace
