// nwmhost run-jobs with the persons module: the tree data asked for by init is built by a later process,
// two runners started at once build it once, and an import's contract states reach the state history.
#include "host/apps/HostProgram.h"

#include "host/data/ClientSQL.h"
#include "host/data/DbConnection.h"
#include "host/framework/GlobalSettings.h"

#include "support/TestDatabase.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Catalogues for the TDatabase the tests open directly, so that they know the framework, job,
// address, persons and currency tables they read and write.
const QStringList DbFiles() {
  return {TestDatabase::SourcePath("host/framework/catalogue/framework.json"), TestDatabase::SourcePath("host/framework/catalogue/jobs.json"),
          TestDatabase::SourcePath("host/modules/catalogue/addresses.json"), TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json"),
          TestDatabase::SourcePath("plugins/src/persons/data/calculation.json"), TestDatabase::SourcePath("plugins/src/persons/data/import.json"),
          TestDatabase::SourcePath("plugins/src/persons/data/jobs.json"), TestDatabase::SourcePath("host/modules/catalogue/currencies.json")};
}

// Adds every map entry as a field of one insert. Callers use the result of Execute as the new
// row's id.
qint64 Insert(TDatabase& ADb, const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(ADb, ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
  return sql.Execute();
}

// Reads the count from the runner's "N job(s) run" line, so "1 job(s) run" gives 1. It returns -1
// if the line is missing, which makes any sum in the checks come out wrong.
int JobsRun(const THostProgramRun& ARun) {
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d+) job\\(s\\) run")).match(ARun.Out);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

THostProgramRun Host(const TestDatabase& ADb, const QStringList& AArgs) {
  // Each run is prefixed with the test database and the user "tester".
  return RunHostProgram(QStringLiteral("nwmhost"), QStringList{QStringLiteral("--db"), ADb.Url(), QStringLiteral("--user"), QStringLiteral("tester")} + AArgs);
}

TEST(nwmhostJobs, TheTreeDataAskedForByInitIsBuiltByTheNextRunJobs) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  const THostProgramRun init = Host(testDb, {QStringLiteral("init")});
  ASSERT_EQ(init.ExitCode, 0) << init.Err.toStdString();
  {
    TDatabase db(testDb.Url(), DbFiles());
    const qint64 partner = Insert(db, QStringLiteral("adr_assignments"), {{QStringLiteral("descr"), QStringLiteral("Selling partner")}});
    // Stores the new assignment's id in the NWM/VPAss setting. Both persons below use the same id
    // as their ptypeid.
    TGlobalSettings(db).WriteInt64(QStringLiteral("NWM"), QStringLiteral("VPAss"), partner);
    const qint64 anna = Insert(db, QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Anna")}});
    const qint64 ben = Insert(db, QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Ben")}});
    // Written behind the module's back: only init's request asks for the tree data.
    db.Connection().Exec(QStringLiteral("INSERT INTO nwm_persons (adressid, ptypeid) VALUES (?, ?)"), {anna, partner});
    // Ben has Anna as his boss. Together the two persons make the three tree-data rows checked
    // below.
    db.Connection().Exec(QStringLiteral("INSERT INTO nwm_persons (adressid, bossid, ptypeid) VALUES (?, ?, ?)"), {ben, anna, partner});
  }
  // Two runners at once: one of them builds the tree data, once.
  QProcess first, second;
  // Started with QProcess so that both runners work at the same time before either is waited for.
  const auto start = [&](QProcess& AProcess) {
    AProcess.start(BuildPath(QStringLiteral("bin/nwmhost")),
                   {QStringLiteral("--db"), testDb.Url(), QStringLiteral("--user"), QStringLiteral("tester"), QStringLiteral("run-jobs")});
  };
  start(first);
  start(second);
  ASSERT_TRUE(first.waitForFinished(60000) && second.waitForFinished(60000));
  THostProgramRun a{first.exitCode(), QString::fromUtf8(first.readAllStandardOutput()), QString::fromUtf8(first.readAllStandardError())};
  THostProgramRun b{second.exitCode(), QString::fromUtf8(second.readAllStandardOutput()), QString::fromUtf8(second.readAllStandardError())};
  EXPECT_EQ(a.ExitCode, 0) << a.Err.toStdString();
  EXPECT_EQ(b.ExitCode, 0) << b.Err.toStdString();
  // The job is run exactly once across the two runners, for example 1 + 0.
  EXPECT_EQ(JobsRun(a) + JobsRun(b), 1) << a.Out.toStdString() << b.Out.toStdString();
  {
    TDatabase db(testDb.Url(), DbFiles());
    EXPECT_EQ(TableRows(db, QStringLiteral("nwm_vpstruct_treedata"), {QStringLiteral("treelevel"), QStringLiteral("reltreelevel")}).size(), 3);
    // The queue is empty afterwards, so the job is not left waiting for another runner.
    EXPECT_TRUE(TableRows(db, QStringLiteral("nwm_serverjobs"), {QStringLiteral("jobid")}).isEmpty());
  }
  // A third runner finds nothing to do and reports 0 jobs.
  const THostProgramRun again = Host(testDb, {QStringLiteral("run-jobs")});
  EXPECT_EQ(again.ExitCode, 0);
  EXPECT_EQ(JobsRun(again), 0);
}

// The REST service runs the jobs asked for while it runs: the tree data init asked for is built without
// run-jobs, and the service stops on request.
TEST(nwmhostJobs, TheServiceRunsTheJobsAskedFor) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  const THostProgramRun init = Host(testDb, {QStringLiteral("init")});
  ASSERT_EQ(init.ExitCode, 0) << init.Err.toStdString();
  {
    TDatabase db(testDb.Url(), DbFiles());
    const qint64 partner = Insert(db, QStringLiteral("adr_assignments"), {{QStringLiteral("descr"), QStringLiteral("Selling partner")}});
    TGlobalSettings(db).WriteInt64(QStringLiteral("NWM"), QStringLiteral("VPAss"), partner);
    const qint64 anna = Insert(db, QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Anna")}});
    db.Connection().Exec(QStringLiteral("INSERT INTO nwm_persons (adressid, ptypeid) VALUES (?, ?)"), {anna, partner});
  }
  QProcess server;
  // Port 0 lets the system pick a free port, so the test does not depend on any fixed one.
  server.start(BuildPath(QStringLiteral("bin/nwmhost")), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("--user"), QStringLiteral("tester"),
                                                          QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
  ASSERT_TRUE(server.waitForStarted(30000));
  int rows = 0;
  QElapsedTimer timer;
  timer.start();
  // Polls every 200 ms with a fresh connection until the tree data appears, 60 seconds pass, or
  // the server exits on its own.
  while (rows == 0 && timer.elapsed() < 60000 && server.state() != QProcess::NotRunning) {
    QThread::msleep(200);
    TDatabase db(testDb.Url(), DbFiles());
    rows = int(TableRows(db, QStringLiteral("nwm_vpstruct_treedata"), {QStringLiteral("treelevel")}).size());
  }
  // The server is asked to stop. It must then exit with 0 and print "stopped".
  server.terminate();
  ASSERT_TRUE(server.waitForFinished(30000));
  EXPECT_EQ(rows, 1) << server.readAllStandardError().toStdString();
  EXPECT_EQ(server.exitCode(), 0);
  EXPECT_TRUE(QString::fromUtf8(server.readAllStandardOutput()).contains(QStringLiteral("stopped")));
}

TEST(nwmhostJobs, AFailedJobEndsRunJobsWithStatusOne) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  ASSERT_EQ(Host(testDb, {QStringLiteral("init")}).ExitCode, 0);
  {
    TDatabase db(testDb.Url(), DbFiles());
    // Clears the jobs init queued, so that only the job inserted below runs.
    db.Connection().Exec(QStringLiteral("DELETE FROM nwm_serverjobs"));
    const qint64 eur = Insert(db, QStringLiteral("currencies"), {{QStringLiteral("code"), QStringLiteral("EUR")}, {QStringLiteral("isbase"), true}});
    const qint64 chf = Insert(db, QStringLiteral("currencies"), {{QStringLiteral("code"), QStringLiteral("CHF")}});
    const qint64 claim = Insert(db, QStringLiteral("nwm_claims"), {{QStringLiteral("claimno"), QStringLiteral("S-1")}, {QStringLiteral("currencyid"), eur}});
    // The payment is in CHF while its claim is in EUR. The expected error text names CHF.
    Insert(db, QStringLiteral("nwm_claimpayments"), {{QStringLiteral("claimid"), claim}, {QStringLiteral("currencyid"), chf}, {QStringLiteral("amount"), 5}});
    db.Connection().Exec(QStringLiteral("INSERT INTO nwm_serverjobs (jobid) VALUES ('{AECA8FC2-3905-493B-8C0B-B07386A7BAC1}')"));
  }
  const THostProgramRun run = Host(testDb, {QStringLiteral("run-jobs")});
  // A failed job makes run-jobs exit with 1, and the job is reported as failed in the output.
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Out.contains(QStringLiteral("Claim total calculation: failed"))) << run.Out.toStdString();
  EXPECT_TRUE(run.Err.contains(QStringLiteral("CHF"))) << run.Err.toStdString();
}

TEST(nwmhostJobs, AnImportsContractStatesReachTheStateHistory) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  ASSERT_EQ(Host(testDb, {QStringLiteral("init")}).ExitCode, 0);
  {
    TDatabase db(testDb.Url(), DbFiles());
    Insert(db, QStringLiteral("nwm_contractstates"), {{QStringLiteral("descr"), QStringLiteral("active")}});
  }
  // The import file is expected to write two contracts, each in state 1.
  const THostProgramRun import =
      Host(testDb, {QStringLiteral("import"), TestDatabase::SourcePath(QStringLiteral("tests/data/host/apps/contract-states.qvxml"))});
  ASSERT_EQ(import.ExitCode, 0) << import.Err.toStdString();
  TDatabase db(testDb.Url(), DbFiles());
  const QStringList history = TableRows(db, QStringLiteral("nwm_contractstateshistory"), {QStringLiteral("contractid"), QStringLiteral("contractstateid")});
  EXPECT_EQ(history.size(), 2);
  // Every history row must carry a creation date.
  for (const QString& row : TableRows(db, QStringLiteral("nwm_contractstateshistory"), {QStringLiteral("creadate")})) EXPECT_FALSE(row.isEmpty());
  QStringList sorted = history;
  // Sorted because the order of the rows is not fixed. Each row is "contractid stateid".
  sorted.sort();
  EXPECT_EQ(sorted, (QStringList{QStringLiteral("1 1"), QStringLiteral("2 1")}));
}

}  // namespace
