// nwmhost's calculation commands with the calculation test module on a database of their own: runs, the
// form's refusals, deletions and the pass list. Log lines are compared without their time stamps.
#include "plugins/calc/CalcEngineSession.h"

#include "host/apps/HostProgram.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DatabaseClaim.h"
#include "host/data/DbConnection.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Format.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>

namespace {

class CalcCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestDatabase::EnsureApplication();
    FTestDb = std::make_unique<TestDatabase>();
    const THostProgramRun init = Nwmhost({QStringLiteral("init")});
    ASSERT_EQ(init.ExitCode, 0) << init.Err.toStdString();
    FDb = FTestDb->OpenAnother({QStringLiteral("host/framework/catalogue/framework.json"),
                                QStringLiteral("host/framework/catalogue/users.json"),
                                QStringLiteral("plugins/src/persons/data/calculation.json"),
                                QStringLiteral("tests/plugins/calc/testmodule/calctest.json")});
  }
  void TearDown() override {
    FDb.reset();
    FTestDb.reset();
  }

  // The engine and the test module alone: the other modules installed in the build bring items of their own.
  THostProgramRun Nwmhost(const QStringList& AArgs) { return NwmhostAs(QStringLiteral("tester"), AArgs); }
  THostProgramRun NwmhostAs(const QString& ALogin, const QStringList& AArgs) {
    QStringList args{"--db", FTestDb->Url(), "--language", "en", "--no-default-modules",
                     "--module", EngineLibrary(), "--module", CalcTestLibrary()};
    if (!ALogin.isEmpty())
      args += QStringList{"--user", ALogin};
    return RunHostProgram(QStringLiteral("nwmhost"), args + AArgs);
  }
  // The test module's items for the next runs.
  void Items(const QString& AItems) {
    TGlobalSettings(*FDb).WriteString(QStringLiteral("CALCTEST"), QStringLiteral("CLIENT0"), AItems);
  }
  // The printed lines without their time stamps.
  static QStringList Lines(const QString& AOut) {
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: "),
                                          QRegularExpression::MultilineOption);
    return QString(AOut).remove(stamp).split(u'\n', Qt::SkipEmptyParts);
  }
  // The claim row a calculation run of tester leaves when its process dies in the middle of a request.
  void WriteClaim(const QString& AHost, qint64 APid, TDateTime AStarted, const QString& ARequest, const QString& ACommitted,
                  const QString& AProcess = {}, const QString& AWork = QStringLiteral("a calculation run")) {
    TClientSQL claim(*FDb, QStringLiteral("nwm_databaseclaims"), csaInsert);
    claim.AddField(QStringLiteral("claim"), QStringLiteral("calculation"));
    claim.AddField(QStringLiteral("work"), AWork);
    claim.AddField(QStringLiteral("userlogin"), QStringLiteral("tester"));
    claim.AddField(QStringLiteral("started"), AStarted);
    claim.AddField(QStringLiteral("hostname"), AHost);
    claim.AddField(QStringLiteral("pid"), APid);
    claim.AddField(QStringLiteral("request"), ARequest);
    claim.AddField(QStringLiteral("committed"), ACommitted);
    claim.AddField(QStringLiteral("process"), AProcess);
    claim.Execute();
  }
  struct TRefusal {
    const char* Login;
    QStringList Args;
    QString Refusal;
  };
  // Each command exits 1 with exactly its refusal.
  void ExpectRefused(const QList<TRefusal>& ACases) {
    for (const TRefusal& c : ACases) {
      const THostProgramRun run = NwmhostAs(QLatin1String(c.Login), c.Args);
      EXPECT_EQ(run.ExitCode, 1) << c.Refusal.toStdString();
      EXPECT_EQ(run.Err.trimmed(), c.Refusal);
    }
  }
  // "id module state calctodate" of every pass.
  QStringList Passes() {
    TQVRecordSet passes(*FDb, QStringLiteral("nwm_calcpasses"));
    passes.Open();
    QStringList rows;
    for (passes.First(); !passes.Eof(); passes.Next())
      rows.append(QStringLiteral("%1 %2 %3 %4")
                      .arg(passes.AsInteger("id"))
                      .arg(passes.AsString("calcmodule"))
                      .arg(passes.AsInteger("calcpassstateid"))
                      .arg(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), passes.AsDateTime("calctodate"),
                                          TFormatSettings::Invariant())));
    return rows;
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<TDatabase> FDb;
};

TEST_F(CalcCommandsTest, CalcRunsTheNamedExecutorsToTheEndOfTheDay) {
  Items(QStringLiteral("EXEC1 executor 100; EXEC2 executor 200"));
  const THostProgramRun run = Nwmhost({"calc", "--to", "2024-01-31", "--module", "EXEC2", "--module", "EXEC1"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  const QStringList opening = {"Startup calculation modules", "Starting module EXEC1", "Starting module EXEC2",
                               "Loading person structure", "Loading Paymenttypes"};
  const QStringList closing = {"Grouping payments", "Shutdown person structure", "Shutdown calculation modules",
                               "Calculation successfully done"};
  const QStringList expected = opening + QStringList{"Starting module EXEC2", "EXEC2 books pass 1"} + closing +
                               opening + QStringList{"Starting module EXEC1", "EXEC1 books pass 2"} + closing;
  EXPECT_EQ(Lines(run.Out), expected);
  EXPECT_EQ(Passes(), (QStringList{"1 EXEC2 1 2024-01-31 23:59:59.999", "2 EXEC1 1 2024-01-31 23:59:59.999"}));
}

TEST_F(CalcCommandsTest, CalcRefusesAsTheRunFormDoes) {
  Items(QStringLiteral("EXEC1 executor 100; IDLE executor 200 state=unused"));
  ASSERT_EQ(Nwmhost({"calc", "--to", "2024-01-31"}).ExitCode, 0) << "every ready executor";
  const struct {
    const char* Items;
    QStringList Args;
    const char* Refusal;
  } cases[] = {
      {"EXEC1 executor 100; IDLE executor 200 state=unused", {"--to", "2024-02-29", "--module", "IDLE"},
       "nwmhost calc: The calculation module 'IDLE' is not ready!"},
      {"EXEC1 executor 100", {"--to", "2024-01-31"}, "nwmhost calc: Allready calculated until 2024-01-31 23:59:59!"},
      {"EXEC1 executor 100 state=badconfig; IDLE executor 200 state=badconfig", {"--to", "2024-02-29"},
       "nwmhost calc: No modules were selected for calculation. Calculation run not started!"},
      {"EXEC1 executor 100", {"--to", "2024-02-29", "--module", "NOSUCH"},
       "nwmhost calc: no calculation executor \"NOSUCH\" is registered"},
  };
  for (const auto& c : cases) {
    Items(QLatin1String(c.Items));
    const THostProgramRun run = Nwmhost(QStringList{"calc"} + c.Args);
    EXPECT_EQ(run.ExitCode, 1) << c.Refusal;
    EXPECT_EQ(run.Err.trimmed(), QLatin1String(c.Refusal));
    EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
  }
  EXPECT_EQ(Passes(), QStringList{"1 EXEC1 1 2024-01-31 23:59:59.999"});
}

TEST_F(CalcCommandsTest, AFailedRunExitsNonZeroAndLeavesItsPassDeleted) {
  Items(QStringLiteral("EXEC1 executor 100 execute=fail"));
  const THostProgramRun run = Nwmhost({"calc", "--to", "2024-01-31"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err.trimmed(), QStringLiteral("nwmhost calc: the calculation run failed"));
  EXPECT_EQ(Lines(run.Out).last(), QStringLiteral("Calculation has failed"));
  EXPECT_TRUE(Lines(run.Out).contains(QStringLiteral("Reset calculation becaus of a previous error")));
  EXPECT_EQ(Passes(), QStringList{"1 EXEC1 2 2024-01-31 23:59:59.999"});
}

TEST_F(CalcCommandsTest, DeletePassDeletesTheRunNewestFirstOrRefuses) {
  Items(QStringLiteral("EXEC1 executor 100; EXEC2 executor 200"));
  ASSERT_EQ(Nwmhost({"calc", "--to", "2024-01-31"}).ExitCode, 0);
  ASSERT_EQ(Nwmhost({"calc", "--to", "2024-02-29", "--module", "EXEC1"}).ExitCode, 0);

  THostProgramRun run = Nwmhost({"delete-pass", "1"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Err.startsWith(QStringLiteral("nwmhost delete-pass: This calculation run can no longer be undone!")))
      << run.Err.toStdString();

  Items(QStringLiteral("EXEC1 executor 100 undo=refuse; EXEC2 executor 200"));
  run = Nwmhost({"delete-pass", "3"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(Lines(run.Out).contains(QStringLiteral("Module EXEC1 is denying the deletion!"))) << run.Out.toStdString();
  EXPECT_EQ(Passes().value(2), QStringLiteral("3 EXEC1 1 2024-02-29 23:59:59.999"));

  Items(QStringLiteral("EXEC1 executor 100; EXEC2 executor 200"));
  ASSERT_EQ(Nwmhost({"delete-pass", "3"}).ExitCode, 0);
  run = Nwmhost({"delete-pass", "1"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_EQ(Lines(run.Out).filter(QStringLiteral("Deleting calculation")).size(), 2);
  EXPECT_EQ(Passes(), (QStringList{"1 EXEC1 2 2024-01-31 23:59:59.999", "2 EXEC2 2 2024-01-31 23:59:59.999",
                                   "3 EXEC1 2 2024-02-29 23:59:59.999"}));

  const THostProgramRun passes = Nwmhost({"passes"});
  ASSERT_EQ(passes.ExitCode, 0) << passes.Err.toStdString();
  const QStringList lines = passes.Out.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[1].simplified().startsWith(QStringLiteral("3 2024-02-29 23:59:59"))) << lines[1].toStdString();
  // State, the rows the pass booked (none here), the executor.
  EXPECT_TRUE(lines[1].simplified().endsWith(QStringLiteral("deleted 0 EXEC1"))) << lines[1].toStdString();
}

TEST_F(CalcCommandsTest, BadArgumentsAndUnknownPassesGetAClearError) {
  const struct {
    QStringList Args;
    int ExitCode;
    const char* Message;
  } cases[] = {
      {{"calc"}, 2, "nwmhost calc: --to DATE is required"},
      {{"calc", "--to", "31.01.2024"}, 2, "nwmhost calc: \"31.01.2024\" is not a date (YYYY-MM-DD)"},
      {{"calc", "--to"}, 2, "nwmhost calc: usage: nwmhost calc --to YYYY-MM-DD [--module ID]... [--future] [--summary] [--log-level hints|warnings|errors]\n"
                            "                     nwmhost calc --release-claim"},
      {{"calc", "--release-claim", "--to", "2024-01-31"}, 2, "nwmhost calc: usage: nwmhost calc --to YYYY-MM-DD [--module ID]... [--future] [--summary] [--log-level hints|warnings|errors]\n"
                            "                     nwmhost calc --release-claim"},
      {{"delete-pass", "x1"}, 2, "nwmhost delete-pass: usage: nwmhost delete-pass [--undo-exported] ID (a pass id, see nwmhost passes)"},
      {{"delete-pass", "7"}, 1, "nwmhost delete-pass: there is no calculation pass 7"},
      {{"passes", "all"}, 2, "nwmhost passes: takes no arguments"},
  };
  for (const auto& c : cases) {
    const THostProgramRun run = Nwmhost(c.Args);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Message;
    EXPECT_EQ(run.Err.trimmed(), QLatin1String(c.Message));
  }
}

// One run at a time per database: of two runs started at once one runs and the other is refused with
// the running one's user and start time; a deletion is refused the same way; the claim of a killed
// process does not stand in the next run's way.
TEST_F(CalcCommandsTest, OneRunAtATimePerDatabase) {
  const QRegularExpression busy(QStringLiteral(
      "^nwmhost (calc|delete-pass): The database is busy: a calculation run started by tester at "
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\(process \\d+ on host .+\\) is still running\\. Try again when it has "
      "ended\\.$"));
  const QStringList common = {"--db", FTestDb->Url(), "--language", "en", "--user", "tester", "--no-default-modules",
                              "--module", EngineLibrary(), "--module", CalcTestLibrary()};
  // The first session makes its login the administrator; the two runs below then start on equal terms.
  ASSERT_EQ(Nwmhost({"init"}).ExitCode, 0);
  const auto start = [&](QProcess& AProcess, const QStringList& AArgs) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    AProcess.setProcessEnvironment(environment);
    AProcess.start(BuildPath(QStringLiteral("bin/nwmhost")), common + AArgs);
    AProcess.closeWriteChannel();
  };

  Items(QStringLiteral("EXEC1 executor 100 wait=5000"));
  QProcess first, second;
  start(first, {"calc", "--to", "2024-01-31"});
  start(second, {"calc", "--to", "2024-01-31"});
  ASSERT_TRUE(first.waitForFinished(120000) && second.waitForFinished(120000));
  QProcess& refused = first.exitCode() == 0 ? second : first;
  EXPECT_EQ((first.exitCode() == 0) + (second.exitCode() == 0), 1);
  EXPECT_EQ(refused.exitCode(), 1);
  const QString refusal = QString::fromUtf8(refused.readAllStandardError()).trimmed();
  EXPECT_TRUE(busy.match(refusal).hasMatch()) << refusal.toStdString();
  EXPECT_EQ(Passes(), QStringList{"1 EXEC1 1 2024-01-31 23:59:59.999"});

  // A run that is killed while it holds the claim.
  Items(QStringLiteral("EXEC1 executor 100 wait=120000"));
  QProcess killed;
  start(killed, {"calc", "--to", "2024-02-29"});
  QElapsedTimer waited;
  waited.start();
  bool claimed = false;
  while (!claimed && waited.elapsed() < 60000) {
    QThread::msleep(100);
    TClientSQL claims(*FDb, QStringLiteral("nwm_databaseclaims"), csaSelect);
    claims.AddField(QStringLiteral("userlogin"));
    claimed = claims.Execute() == 1;
  }
  ASSERT_TRUE(claimed) << "the run never held the claim";
  const THostProgramRun waiting = Nwmhost({"calc", "--to", "2024-03-31"});
  EXPECT_EQ(waiting.ExitCode, 1);
  EXPECT_TRUE(busy.match(waiting.Err.trimmed()).hasMatch()) << waiting.Err.toStdString();
  const THostProgramRun deletion = Nwmhost({"delete-pass", "1"});
  EXPECT_EQ(deletion.ExitCode, 1);
  EXPECT_TRUE(busy.match(deletion.Err.trimmed()).hasMatch()) << deletion.Err.toStdString();
  killed.kill();
  killed.waitForFinished(10000);

  Items(QStringLiteral("EXEC1 executor 100"));
  const THostProgramRun next = Nwmhost({"calc", "--to", "2024-02-29"});
  EXPECT_EQ(next.ExitCode, 0) << next.Err.toStdString();
  // PostgreSQL's id sequence does not take back the killed run's pass id.
  const QStringList passes = Passes();
  ASSERT_EQ(passes.size(), 2);
  EXPECT_TRUE(passes[1].endsWith(QStringLiteral(" EXEC1 1 2024-02-29 23:59:59.999"))) << passes[1].toStdString();
}

// A run that dies leaves the passes it committed to the next run, which removes them newest first (their
// executors reset their rows) before anything else, saying what and why, and then books the day once.
// Killed for real after the first and the second of three passes; after the last one the killed
// process's claim is written as it would have stayed (the request ends right after its last pass).
TEST_F(CalcCommandsTest, TheNextRunRemovesWhatAKilledRunLeft) {
  const QStringList common = {"--db", FTestDb->Url(), "--language", "en", "--user", "tester", "--no-default-modules",
                              "--module", EngineLibrary(), "--module", CalcTestLibrary()};
  const QString executors = QStringLiteral("EXEC1 executor 100; EXEC2 executor 200; EXEC3 executor 300");
  const struct {
    const char* Day;
    const char* Waiting;  // the executor the run is killed in, once it has booked; none: after the last pass
    const char* KilledItems;
    int Left;  // passes the killed run committed
  } cases[] = {
      {"2024-01-31", "EXEC2", "EXEC1 executor 100; EXEC2 executor 200 wait=120000; EXEC3 executor 300", 1},
      {"2024-02-29", "EXEC3", "EXEC1 executor 100; EXEC2 executor 200; EXEC3 executor 300 wait=120000", 2},
      {"2024-03-31", nullptr, nullptr, 3},
  };
  for (const auto& c : cases) {
    const QString day = QLatin1String(c.Day);
    const int passesBefore = int(Passes().size());
    qint64 deadPid = 0;
    if (c.Waiting) {
      Items(QLatin1String(c.KilledItems));
      QProcess killed;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
      killed.setProcessEnvironment(environment);
      killed.start(BuildPath(QStringLiteral("bin/nwmhost")), common + QStringList{"calc", "--to", day});
      killed.closeWriteChannel();
      ASSERT_TRUE(killed.waitForStarted(10000)) << c.Day;
      QString out;
      const QString booking = QLatin1String(c.Waiting) + QStringLiteral(" books pass");
      QElapsedTimer waited;
      waited.start();
      while (!out.contains(booking) && waited.elapsed() < 60000 && killed.state() == QProcess::Running) {
        killed.waitForReadyRead(200);
        out += QString::fromUtf8(killed.readAllStandardOutput());
      }
      ASSERT_TRUE(out.contains(booking)) << c.Day << ": " << out.toStdString();
      deadPid = killed.processId();
      killed.kill();
      killed.waitForFinished(10000);
    } else {
      Items(executors);
      QProcess finished;
      finished.start(BuildPath(QStringLiteral("bin/nwmhost")), common + QStringList{"calc", "--to", day});
      finished.closeWriteChannel();
      ASSERT_TRUE(finished.waitForStarted(10000));
      deadPid = finished.processId();
      ASSERT_TRUE(finished.waitForFinished(60000) && finished.exitCode() == 0) << finished.readAllStandardError().toStdString();
      QStringList committed;
      for (const QString& pass : Passes().mid(passesBefore))
        committed.append(pass.section(u' ', 0, 0));
      WriteClaim(QSysInfo::machineHostName(), deadPid, Now(), day, committed.join(u' '));
    }
    const QStringList left = Passes().mid(passesBefore);
    ASSERT_EQ(left.size(), c.Left) << c.Day << ": " << left.join(u'\n').toStdString();
    QStringList leftIds;
    for (auto pass = left.crbegin(); pass != left.crend(); ++pass)
      leftIds.append(pass->section(u' ', 0, 0));

    Items(executors);
    const THostProgramRun next = Nwmhost({"calc", "--to", c.Day});
    ASSERT_EQ(next.ExitCode, 0) << c.Day << ": " << next.Err.toStdString();
    const QStringList lines = Lines(next.Out);
    const QRegularExpression removal(QStringLiteral("^The calculation run up to %1 started by tester at \\d{4}-\\d\\d-\\d\\d "
                                                    "\\d\\d:\\d\\d:\\d\\d did not end \\(its process %2 on .+ no longer runs\\): "
                                                    "its passes \\(%3\\) are deleted, newest first$")
                                         .arg(day)
                                         .arg(deadPid)
                                         .arg(leftIds.join(QStringLiteral(", "))));
    ASSERT_FALSE(lines.isEmpty()) << c.Day;
    EXPECT_TRUE(removal.match(lines.first()).hasMatch()) << c.Day << ": " << next.Out.toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("Deleting calculation")).size(), c.Left) << c.Day;

    // The killed run's passes are deleted and their sources open again; the day is booked once.
    QStringList executed, booked, sources;
    for (const QString& pass : Passes().mid(passesBefore)) {
      const QStringList words = pass.split(u' ');
      if (leftIds.contains(words[0]))
        EXPECT_EQ(words[2], QStringLiteral("2")) << c.Day << ": " << pass.toStdString();
      else if (words[2] == u"1")
        executed.append(words[1]);
    }
    EXPECT_EQ(executed, (QStringList{"EXEC1", "EXEC2", "EXEC3"})) << c.Day;
    for (const QString& row : TableRows(*FDb, QStringLiteral("nwm_productaccountrecords"), {"calcpassid"}))
      booked.append(row);
    for (const QString& row : TableRows(*FDb, QStringLiteral("calctest_sources"), {"calcpassid"}))
      if (row != u"0")
        sources.append(row);
    QStringList live;
    for (const QString& pass : Passes())
      if (pass.section(u' ', 2, 2) == u"1")
        live.append(pass.section(u' ', 0, 0));
    EXPECT_EQ(booked, live) << c.Day << ": one booking per executed pass, none of a deleted one";
    EXPECT_EQ(sources, live) << c.Day;
    EXPECT_TRUE(TableRows(*FDb, QStringLiteral("nwm_databaseclaims"), {"claim"}).isEmpty()) << c.Day;
  }
}

// The claim of a run on another host (a container restarted under a new host name on the same SQLite
// file) cannot be asked whether its process still runs: runs and deletions are refused naming host,
// process and start, until an administrator releases it; the next run then removes what it left. On
// PostgreSQL the claim is its connection's lock, gone with the dead process: the row alone claims nothing.
TEST_F(CalcCommandsTest, AClaimOfAnotherHostHoldsUntilAnAdministratorReleasesIt) {
  Items(QStringLiteral("EXEC1 executor 100"));
  ASSERT_EQ(Nwmhost({"calc", "--to", "2024-01-31"}).ExitCode, 0);
  ASSERT_EQ(Nwmhost({"user", "add", "clerk"}).ExitCode, 0);
  TUserAccess::Grant(*FDb, TUserAccess::FindUser(*FDb, QStringLiteral("clerk")),
                     TGUID("{14003704-5069-4B18-AA23-A71F76B231C2}"), 112);
  WriteClaim(QStringLiteral("old-container"), 4242, EncodeDateTime(2024, 1, 31, 22, 15, 7, 0), QStringLiteral("2024-01-31"),
             QStringLiteral("1"));
  const QString left = QStringLiteral("The calculation run up to 2024-01-31 started by tester at 2024-01-31 22:15:07 did not end "
                                      "(its process 4242 on old-container no longer runs): its passes (1) are deleted, newest first");
  const bool postgres = FDb->Dialect().IsPostgres();
  if (postgres) {
    // A connection that still holds the claim's lock: its process runs, whatever the row says.
    const auto lock = [&](const char* AFunction) {
      FDb->Connection().Select(QStringLiteral("SELECT %1(hashtext(?))").arg(QLatin1String(AFunction)),
                               {QStringLiteral("nwm.claim.calculation")}, [](const TDbRow&) {});
    };
    lock("pg_advisory_lock");
    const THostProgramRun busy = Nwmhost({"calc", "--to", "2024-01-31"});
    EXPECT_EQ(busy.Err.trimmed(), QStringLiteral("nwmhost calc: The database is busy: a calculation run started by tester at "
                                                 "2024-01-31 22:15:07 (process 4242 on host old-container) is still running. "
                                                 "Try again when it has ended."));
    const THostProgramRun refused = Nwmhost({"calc", "--release-claim"});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_EQ(refused.Err.trimmed(), QStringLiteral("nwmhost calc: The claim of a calculation run started by tester at 2024-01-31 "
                                                    "22:15:07 (process 4242 on host old-container) is not released: its database "
                                                    "connection is still open, and the claim ends with it"));
    lock("pg_advisory_unlock");
  } else {
    const QString busy = QStringLiteral(
        ": The database is busy: a calculation run started by tester at 2024-01-31 22:15:07 (process 4242 on host "
        "old-container) is still running. This host cannot tell whether a process of another host still runs: when it no "
        "longer does, an administrator releases its claim with \"nwmhost calc --release-claim\". Try again when it has ended.");
    ExpectRefused({
        {"tester", {"calc", "--to", "2024-01-31"}, "nwmhost calc" + busy},
        {"tester", {"delete-pass", "1"}, "nwmhost delete-pass" + busy},
        {"clerk", {"calc", "--release-claim"},
         "nwmhost calc: The user \"clerk\" may not release the calculation claim: only an administrator may"},
    });
    const THostProgramRun release = Nwmhost({"calc", "--release-claim"});
    ASSERT_EQ(release.ExitCode, 0) << release.Err.toStdString();
    const QString released = QStringLiteral("The claim of a calculation run started by tester at 2024-01-31 22:15:07 (process "
                                            "4242 on old-container) was released by tester: the next run removes what it left");
    EXPECT_EQ(Lines(release.Out), QStringList{released});
    EXPECT_TRUE(TableRows(*FDb, QStringLiteral("nwm_calclog"), {"logmessage"}).contains(released));
  }
  const THostProgramRun next = Nwmhost({"calc", "--to", "2024-01-31"});
  ASSERT_EQ(next.ExitCode, 0) << next.Err.toStdString();
  EXPECT_EQ(Lines(next.Out).value(0), left);
  const QStringList passes = Passes();
  ASSERT_EQ(passes.size(), 2);
  EXPECT_EQ(passes[0], QStringLiteral("1 EXEC1 2 2024-01-31 23:59:59.999"));
  EXPECT_TRUE(passes[1].endsWith(QStringLiteral(" EXEC1 1 2024-01-31 23:59:59.999"))) << passes[1].toStdString();
  const THostProgramRun nothing = Nwmhost({"calc", "--release-claim"});
  EXPECT_EQ(nothing.ExitCode, 0) << nothing.Err.toStdString();
  EXPECT_EQ(nothing.Out.trimmed(), QStringLiteral("No process holds the calculation claim: nothing was released"));
}

// The refusal is said in the language of the process refused, whichever language the holder ran in: the
// row keeps the work as the host names it, and each process words it in its own language.
TEST_F(CalcCommandsTest, TheBusyRefusalIsInTheUsersLanguage) {
  ASSERT_EQ(Nwmhost({"init"}).ExitCode, 0);  // tester becomes the administrator, who may run
  const bool postgres = FDb->Dialect().IsPostgres();
  if (postgres)
    FDb->Connection().Select(QStringLiteral("SELECT pg_advisory_lock(hashtext(?))"), {QStringLiteral("nwm.claim.calculation")},
                             [](const TDbRow&) {});
  struct TCase {
    const char* Language;
    const char* Work;
    const char* Busy;
    const char* Hint;  // a process of another host, which SQLite cannot ask
    const char* End;
  };
  const TCase cases[] = {
      {"en", "a calculation run",
       "The database is busy: a calculation run started by tester at 2024-01-31 22:15:07 (process 4242 on host old-container) is still running.",
       " This host cannot tell whether a process of another host still runs: when it no longer does, an administrator releases its "
       "claim with \"nwmhost calc --release-claim\".",
       " Try again when it has ended."},
      {"de", "a calculation run",
       "Die Datenbank ist belegt: ein Abrechnungslauf, gestartet von tester am 2024-01-31 22:15:07 (Prozess 4242 auf Rechner "
       "old-container), läuft noch.",
       " Dieser Rechner kann nicht feststellen, ob ein Prozess eines anderen Rechners noch läuft: läuft er nicht mehr, gibt ein "
       "Administrator seine Belegung mit \"nwmhost calc --release-claim\" frei.",
       " Versuchen Sie es erneut, wenn das beendet ist."},
      {"en", "the deletion of a calculation pass",
       "The database is busy: the deletion of a calculation pass started by tester at 2024-01-31 22:15:07 (process 4242 on host "
       "old-container) is still running.",
       nullptr, nullptr},
      {"de", "the deletion of a calculation pass",
       "Die Datenbank ist belegt: das Löschen eines Abrechnungslaufs, gestartet von tester am 2024-01-31 22:15:07 (Prozess 4242 auf "
       "Rechner old-container), läuft noch.",
       nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    FDb->Connection().Exec(QStringLiteral("DELETE FROM nwm_databaseclaims"));
    WriteClaim(QStringLiteral("old-container"), 4242, EncodeDateTime(2024, 1, 31, 22, 15, 7, 0), QString(), QString(), QString(),
               QLatin1String(c.Work));
    const TCase& full = c.Hint ? c : cases[QLatin1String(c.Language) == u"en" ? 0 : 1];
    const QString expected = QString::fromUtf8(c.Busy) + (postgres ? QString() : QString::fromUtf8(full.Hint)) + QString::fromUtf8(full.End);
    for (const char* command : {"calc", "delete-pass"}) {
      const QStringList args = QLatin1String(command) == u"calc" ? QStringList{"calc", "--to", "2024-01-31"} : QStringList{"delete-pass", "1"};
      const THostProgramRun run =
          RunHostProgram(QStringLiteral("nwmhost"), QStringList{"--db", FTestDb->Url(), "--language", QLatin1String(c.Language), "--user",
                                                                "tester", "--no-default-modules", "--module", EngineLibrary(),
                                                                "--module", CalcTestLibrary()} + args);
      EXPECT_EQ(run.ExitCode, 1) << c.Language << ' ' << c.Work << ' ' << command;
      EXPECT_EQ(run.Err.trimmed(), QStringLiteral("nwmhost %1: ").arg(QLatin1String(command)) + expected) << c.Language << ' ' << command;
    }
  }
  if (postgres)
    FDb->Connection().Select(QStringLiteral("SELECT pg_advisory_unlock(hashtext(?))"), {QStringLiteral("nwm.claim.calculation")},
                             [](const TDbRow&) {});
}

// A dead run's claim whose process id now belongs to another process of this host (a container restarted
// under a fixed host name hands the small ids out again at once): the row names the process that wrote
// it beyond its id, so the other process holds nothing and the next run removes what the dead one left.
// While the process that wrote the row runs, it holds the claim.
TEST_F(CalcCommandsTest, AClaimWhoseProcessIdWasReusedIsHealedByTheNextRun) {
  Items(QStringLiteral("EXEC1 executor 100"));
  ASSERT_EQ(Nwmhost({"calc", "--to", "2024-01-31"}).ExitCode, 0);
  QProcess other;
  other.start(QStringLiteral("sleep"), {QStringLiteral("120")});
  ASSERT_TRUE(other.waitForStarted(10000));
  const qint64 pid = other.processId();
  const QString identity = TDatabaseClaim::ProcessIdentity(pid);
  ASSERT_FALSE(identity.isEmpty());
  const TDateTime started = EncodeDateTime(2024, 1, 31, 22, 15, 7, 0);
  if (!FDb->Dialect().IsPostgres()) {
    WriteClaim(QSysInfo::machineHostName(), pid, started, QStringLiteral("2024-01-31"), QStringLiteral("1"), identity);
    const THostProgramRun busy = Nwmhost({"calc", "--to", "2024-01-31"});
    EXPECT_EQ(busy.ExitCode, 1);
    EXPECT_EQ(busy.Err.trimmed(), QStringLiteral("nwmhost calc: The database is busy: a calculation run started by tester at "
                                                 "2024-01-31 22:15:07 (process %1 on host %2) is still running. Try again "
                                                 "when it has ended.")
                                      .arg(pid)
                                      .arg(QSysInfo::machineHostName()));
    FDb->Connection().Exec(QStringLiteral("DELETE FROM nwm_databaseclaims"));
  }
  // The dead run's process started at another time (or before the machine's last boot).
  const QString dead = identity.section(u'/', 0, 0) + QStringLiteral("/1");
  WriteClaim(QSysInfo::machineHostName(), pid, started, QStringLiteral("2024-01-31"), QStringLiteral("1"), dead);
  const THostProgramRun next = Nwmhost({"calc", "--to", "2024-01-31"});
  ASSERT_EQ(next.ExitCode, 0) << next.Err.toStdString();
  EXPECT_EQ(Lines(next.Out).value(0),
            QStringLiteral("The calculation run up to 2024-01-31 started by tester at 2024-01-31 22:15:07 did not end (its "
                           "process %1 on %2 no longer runs): its passes (1) are deleted, newest first")
                .arg(pid)
                .arg(QSysInfo::machineHostName()));
  const QStringList passes = Passes();
  ASSERT_EQ(passes.size(), 2);
  EXPECT_EQ(passes[0], QStringLiteral("1 EXEC1 2 2024-01-31 23:59:59.999"));
  EXPECT_TRUE(passes[1].endsWith(QStringLiteral(" EXEC1 1 2024-01-31 23:59:59.999"))) << passes[1].toStdString();
  EXPECT_TRUE(TableRows(*FDb, QStringLiteral("nwm_databaseclaims"), {"claim"}).isEmpty());
  EXPECT_EQ(other.state(), QProcess::Running);
  other.kill();
  other.waitForFinished(10000);
}

// A calc-to day after the host clock's today is booked only when the caller says so.
TEST_F(CalcCommandsTest, ADayAfterTodayNeedsFuture) {
  Items(QStringLiteral("EXEC1 executor 100"));
  const struct {
    QStringList Args;
    int ExitCode;
    const char* Err;
  } cases[] = {
      {{"calc", "--to", "2024-05-03"}, 1,
       "nwmhost calc: 2024-05-03 is after today (2024-05-02): give --future to calculate up to a day still to come"},
      {{"calc", "--to", "9999-12-31"}, 1,
       "nwmhost calc: 9999-12-31 is after today (2024-05-02): give --future to calculate up to a day still to come"},
      {{"calc", "--to", "2024-05-02"}, 0, ""},
      {{"calc", "--future", "--to", "2024-05-03"}, 0, ""},
  };
  for (const auto& c : cases) {
    const THostProgramRun run = Nwmhost(QStringList{"--today", "2024-05-02"} + c.Args);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Args.join(u' ').toStdString() << ": " << run.Err.toStdString();
    EXPECT_EQ(run.Err.trimmed(), QLatin1String(c.Err));
  }
  EXPECT_EQ(Passes(), (QStringList{"1 EXEC1 1 2024-05-02 23:59:59.999", "2 EXEC1 1 2024-05-03 23:59:59.999"}));
}

// A run or a deletion takes the persons module's right 112 (write access to the accounts); administrators
// hold it. Unknown logins are refused and never created; the pass keeps the login that ran it.
TEST_F(CalcCommandsTest, RunsAndDeletionsTakeTheAccountsWriteRight) {
  Items(QStringLiteral("EXEC1 executor 100"));
  ASSERT_EQ(Nwmhost({"calc", "--to", "2024-01-31"}).ExitCode, 0);
  const THostProgramRun added = Nwmhost({"user", "add", "clerk"});
  ASSERT_EQ(added.ExitCode, 0) << added.Err.toStdString();
  const QString noRight = QStringLiteral(": The user \"clerk\" lacks the right \"Write access to sales person accounts\" "
                                         "(Finanzvertrieb/112); an administrator can grant it.");
  const QString unknown = QStringLiteral("nwmhost: Unknown user \"stranger\": an administrator adds users with "
                                         "\"nwmhost user add LOGIN\"");
  ExpectRefused({
      {"clerk", {"calc", "--to", "2024-02-29"}, "nwmhost calc" + noRight},
      {"clerk", {"delete-pass", "1"}, "nwmhost delete-pass" + noRight},
      {"stranger", {"calc", "--to", "2024-02-29"}, unknown},
      {"stranger", {"delete-pass", "1"}, unknown},
      {"stranger", {"passes"}, unknown},
      {"clerk", {"user", "add", "other"}, "nwmhost user: only an administrator manages users; \"clerk\" is none"},
      {"tester", {"user", "add", "clerk"}, "nwmhost user: The user \"clerk\" exists already"},
  });
  EXPECT_EQ(Passes(), QStringList{"1 EXEC1 1 2024-01-31 23:59:59.999"});
  EXPECT_EQ(TableRows(*FDb, QStringLiteral("main_users"), {"login", "isadmin"}),
            (QStringList{"tester true", "clerk false"}));

  // Granted the right, the clerk runs and deletes.
  TUserAccess::Grant(*FDb, TUserAccess::FindUser(*FDb, QStringLiteral("clerk")),
                     TGUID("{14003704-5069-4B18-AA23-A71F76B231C2}"), 112);
  THostProgramRun run = NwmhostAs(QStringLiteral("clerk"), {"calc", "--to", "2024-02-29"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_EQ(TableRows(*FDb, QStringLiteral("nwm_calcpasses"), {"id", "login"}), (QStringList{"1 tester", "2 clerk"}));
  run = NwmhostAs(QStringLiteral("clerk"), {"delete-pass", "2"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
}

// An administrator grants and revokes the right by caption or by MODULE/NUMBER; the clerk's runs follow it.
// Administrators hold every right; the last one stays.
TEST_F(CalcCommandsTest, UserGrantRevokeAndAdminDecideWhoRuns) {
  Items(QStringLiteral("EXEC1 executor 100"));
  ASSERT_EQ(Nwmhost({"user", "add", "clerk"}).ExitCode, 0);
  const THostProgramRun granted = Nwmhost({"user", "grant", "clerk", "Write access to sales person accounts"});
  ASSERT_EQ(granted.ExitCode, 0) << granted.Err.toStdString();
  EXPECT_EQ(granted.Out.simplified(), QStringLiteral("granted PertrixServer/112 Write access to sales person accounts"));
  EXPECT_EQ(Nwmhost({"user", "list"}).Out.simplified(),
            QStringLiteral("clerk PertrixServer/112 Write access to sales person accounts tester administrator (holds every right)"));
  THostProgramRun run = NwmhostAs(QStringLiteral("clerk"), {"calc", "--to", "2024-01-31"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();

  ASSERT_EQ(Nwmhost({"user", "revoke", "clerk", "pertrixserver/112"}).ExitCode, 0);
  run = NwmhostAs(QStringLiteral("clerk"), {"delete-pass", "1"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Err.contains(QStringLiteral("lacks the right \"Write access to sales person accounts\""))) << run.Err.toStdString();

  ASSERT_EQ(Nwmhost({"user", "admin", "clerk", "on"}).ExitCode, 0);
  run = NwmhostAs(QStringLiteral("clerk"), {"delete-pass", "1"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  ASSERT_EQ(NwmhostAs(QStringLiteral("clerk"), {"user", "remove", "tester"}).ExitCode, 0);
  EXPECT_EQ(TableRows(*FDb, QStringLiteral("main_users"), {"login", "isadmin"}), QStringList{"clerk true"});

  const struct {
    QStringList Args;
    int ExitCode;
    const char* Message;
  } refusals[] = {
      {{"user", "admin", "clerk", "off"}, 1, "\"clerk\" is the last administrator"},
      {{"user", "remove", "clerk"}, 1, "does not remove himself"},
      {{"user", "grant", "nobody", "PertrixServer/112"}, 1, "there is no user \"nobody\""},
      {{"user", "grant", "clerk", "PertrixServer/9999"}, 2, "no loaded module has the right \"PertrixServer/9999\""},
      {{"user", "admin", "clerk", "maybe"}, 2, "nwmhost help user"},
      {{"user"}, 2, "nwmhost help user"},
  };
  for (const auto& c : refusals) {
    const THostProgramRun refused = NwmhostAs(QStringLiteral("clerk"), c.Args);
    EXPECT_EQ(refused.ExitCode, c.ExitCode) << c.Args.join(u' ').toStdString();
    EXPECT_TRUE(refused.Err.contains(QLatin1String(c.Message))) << refused.Err.toStdString();
  }
}

// The README's commands on a fresh database, as the operating system's user: init makes that user the
// first administrator.
TEST_F(CalcCommandsTest, InitOnAFreshDatabaseMakesTheSystemUserAnAdministrator) {
  FDb.reset();
  FTestDb = std::make_unique<TestDatabase>();
  ASSERT_EQ(NwmhostAs({}, {"init"}).ExitCode, 0);
  FDb = FTestDb->OpenAnother({QStringLiteral("host/framework/catalogue/framework.json"),
                              QStringLiteral("host/framework/catalogue/users.json"),
                              QStringLiteral("plugins/src/persons/data/calculation.json")});
  EXPECT_EQ(TableRows(*FDb, QStringLiteral("main_users"), {"isadmin"}), QStringList{"true"});
  Items(QStringLiteral("EXEC1 executor 100"));
  for (const QStringList& args : {QStringList{"calc", "--to", "2024-01-31"}, QStringList{"passes"},
                                  QStringList{"delete-pass", "1"}, QStringList{"init"}}) {
    const THostProgramRun run = NwmhostAs({}, args);
    EXPECT_EQ(run.ExitCode, 0) << args.join(u' ').toStdString() << ": " << run.Err.toStdString();
  }
}

// A deletion undoes what the pass booked or does nothing: in a process without the module that made the
// pass (and no undo kept with the pass) it is refused naming that module, and the pass, its bookings and
// the module's marks stay. A run without an executor that booked in the previous run is refused naming it,
// unless its modules are named. A deletion that found its pass removed by the removal of a killed run
// reports success.
TEST_F(CalcCommandsTest, AnUndoNeverStrandsWhatItUndoes) {
  Items(QStringLiteral("EXEC1 executor 100; EXEC2 executor 200"));
  ASSERT_EQ(Nwmhost({"calc", "--to", "2024-01-31"}).ExitCode, 0);
  const auto booked = [&] {
    return QStringList{Passes().join(u'|'), TableRows(*FDb, QStringLiteral("nwm_productaccountrecords"), {"calcpassid"}).join(u' '),
                       TableRows(*FDb, QStringLiteral("calctest_sources"), {"module", "calcpassid"}).join(u',')};
  };
  const QStringList before = booked();
  const THostProgramRun engineOnly = RunHostProgram(
      QStringLiteral("nwmhost"), {"--db", FTestDb->Url(), "--language", "en", "--no-default-modules", "--module", EngineLibrary(),
                                  "--user", "tester", "delete-pass", "2"});
  EXPECT_EQ(engineOnly.ExitCode, 1);
  EXPECT_EQ(engineOnly.Err.trimmed(),
            QStringLiteral("nwmhost delete-pass: Pass 2 was booked by the calculation module \"EXEC2\", which is not loaded here, and "
                           "the pass keeps no undo of it: load that module to delete the run. Nothing was deleted."));
  EXPECT_EQ(booked(), before);

  // EXEC2 is gone from the installation: a run of every executor would close February without it.
  Items(QStringLiteral("EXEC1 executor 100"));
  const THostProgramRun missing = Nwmhost({"calc", "--to", "2024-02-29"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_EQ(missing.Err.trimmed(), QStringLiteral("nwmhost calc: the calculation module \"EXEC2\" booked in the previous run up to "
                                                  "2024-01-31 but is not loaded here: this run would close the period without its "
                                                  "bookings. Load it, or name this run's modules with --module"));
  EXPECT_EQ(booked(), before);
  const THostProgramRun named = Nwmhost({"calc", "--to", "2024-02-29", "--module", "EXEC1"});
  EXPECT_EQ(named.ExitCode, 0) << named.Err.toStdString();
  EXPECT_EQ(Passes().size(), 3);

  // A run killed after its pass: the deletion of that pass removes the run first, and has done what it was asked.
  QProcess gone;
  gone.start(QStringLiteral("true"), QStringList{});
  ASSERT_TRUE(gone.waitForStarted());
  const qint64 deadPid = gone.processId();
  gone.waitForFinished();
  WriteClaim(QSysInfo::machineHostName(), deadPid, Now(), QStringLiteral("2024-02-29"), QStringLiteral("3"));
  const THostProgramRun deletion = Nwmhost({"delete-pass", "3"});
  EXPECT_EQ(deletion.ExitCode, 0) << deletion.Err.toStdString();
  EXPECT_TRUE(deletion.Out.contains(QStringLiteral("its passes (3) are deleted"))) << deletion.Out.toStdString();
  EXPECT_TRUE(Passes().value(2).startsWith(QStringLiteral("3 EXEC1 2 "))) << Passes().join(u'|').toStdString();
  const THostProgramRun again = Nwmhost({"delete-pass", "3"});
  EXPECT_EQ(again.ExitCode, 1) << "deleted already";
}

// A pass row's stored undo is data anybody who may write that row can forge: steps on the host's own
// tables (users, rights, settings, claims, passes), on fields that mark no pass, or resets that write more
// than zeros into the pass's own fields and results are never applied; the
// deletion is refused naming the step, and nothing changes.
TEST_F(CalcCommandsTest, AForgedStoredUndoReachesNoHostTable) {
  ASSERT_EQ(Nwmhost({"user", "add", "clerk"}).ExitCode, 0);
  const qint64 clerk = TUserAccess::FindUser(*FDb, QStringLiteral("clerk"));
  TUserAccess::Grant(*FDb, clerk, TGUID("{14003704-5069-4B18-AA23-A71F76B231C2}"), 112);
  const auto state = [&] {
    return QStringList{TableRows(*FDb, QStringLiteral("main_users"), {"id", "isadmin"}).join(u','),
                       TableRows(*FDb, QStringLiteral("main_userrights"), {"userid", "rightid"}).join(u','),
                       TableRows(*FDb, QStringLiteral("nwm_globalsettings"), {"section", "name", "value"}).join(u',')};
  };
  const struct {
    const char* Undo;
    const char* Named;
  } forged[] = {
      {R"([{"table":"main_users","field":"id","action":"reset","values":{"isadmin":1}}])", "the field \"id\" of the table \"main_users\""},
      {R"([{"table":"main_userrights","field":"userid","action":"delete"}])", "the field \"userid\" of the table \"main_userrights\""},
      {R"([{"table":"main_users","field":"calcpassid","action":"reset","values":{"isadmin":1}}])",
       "the field \"calcpassid\" of the table \"main_users\""},
      {R"([{"table":"calctest_sources","field":"calcpassid","action":"reset","values":{"calcpassid":0}},
          {"table":"nwm_globalsettings","field":"id","action":"delete"}])", "the field \"id\" of the table \"nwm_globalsettings\""},
      {R"([{"table":"calctest_sources","field":"module","action":"delete"}])", "the field \"module\" of the table \"calctest_sources\""},
      // A reset clears the pass's fields only: no other value, no link to another row.
      {R"([{"table":"calctest_sources","field":"calcpassid","action":"reset","values":{"calcpassid":0,"module":"EXEC9"}}])",
       "writes EXEC9 into the field \"module\" of the table \"calctest_sources\""},
      {R"([{"table":"calctest_sources","field":"calcpassid","action":"reset","values":{"calcpassid":7}}])",
       "writes 7 into the field \"calcpassid\" of the table \"calctest_sources\""},
      {R"([{"table":"calctest_sources","field":"calcpassid","action":"reset","values":{"calcpassid":0,"contractid":0}}])",
       "writes 0 into the field \"contractid\" of the table \"calctest_sources\""},
  };
  Items(QStringLiteral("EXEC1 executor 100"));
  for (const auto& c : forged) {
    // The forged pass gets the clerk's id, so that a step on "id" or "userid" would reach the clerk.
    FDb->Connection().Exec(QStringLiteral("DELETE FROM nwm_calcpasses"));
    TClientSQL pass(*FDb, QStringLiteral("nwm_calcpasses"), csaInsert);
    pass.AddField(QStringLiteral("calcmodule"), QStringLiteral("FORGED"));
    pass.AddField(QStringLiteral("calcpassstateid"), 1);
    pass.AddField(QStringLiteral("calctodate"), EncodeDateTime(2024, 1, 31, 23, 59, 59, 999));
    pass.AddField(QStringLiteral("undodata"), QString::fromUtf8(c.Undo));
    FDb->Connection().Exec(QStringLiteral("UPDATE nwm_calcpasses SET id = ? WHERE id = ?"), {clerk, pass.Execute()});
    const QStringList before = state();
    const THostProgramRun deletion = Nwmhost({"delete-pass", QString::number(clerk)});
    EXPECT_EQ(deletion.ExitCode, 1) << c.Undo;
    EXPECT_TRUE(deletion.Err.contains(QLatin1String(c.Named)) && deletion.Err.contains(QStringLiteral("nothing of it is applied")))
        << deletion.Err.toStdString();
    EXPECT_EQ(state(), before) << c.Undo;
    EXPECT_EQ(Passes().value(0).section(u' ', 0, 2), QStringLiteral("%1 FORGED 1").arg(clerk)) << c.Undo;
  }
}

// A run is checked whole before its first pass goes: a forged stored undo on the run's second pass refuses
// the deletion of the run, and its newer passes (5, 4, 3) are kept with it.
TEST_F(CalcCommandsTest, AForgedUndoInARunRefusesTheRunBeforeAnyPassIsDeleted) {
  Items(QStringLiteral("EXEC1 executor 100"));
  const QString fair = QStringLiteral(R"([{"table":"calctest_sources","field":"calcpassid","action":"reset","values":{"calcpassid":0}}])");
  const QString forged = QStringLiteral(R"([{"table":"main_users","field":"id","action":"reset","values":{"isadmin":1}}])");
  FDb->Connection().Exec(QStringLiteral("DELETE FROM nwm_calcpasses"));
  QList<qint64> ids;
  for (int i = 1; i <= 5; ++i) {
    TClientSQL pass(*FDb, QStringLiteral("nwm_calcpasses"), csaInsert);
    pass.AddField(QStringLiteral("calcmodule"), QStringLiteral("FORGED"));
    pass.AddField(QStringLiteral("calcpassstateid"), 1);
    pass.AddField(QStringLiteral("calctodate"), EncodeDateTime(2024, 1, 31, 23, 59, 59, 999));
    pass.AddField(QStringLiteral("undodata"), i == 2 ? forged : fair);
    ids << pass.Execute();
  }
  const QStringList before = Passes();
  ASSERT_EQ(before.size(), 5);
  const THostProgramRun deletion = Nwmhost({"delete-pass", QString::number(ids.last())});
  EXPECT_EQ(deletion.ExitCode, 1);
  EXPECT_TRUE(deletion.Err.contains(QStringLiteral("The stored undo of calculation pass %1").arg(ids[1])) &&
              deletion.Err.contains(QStringLiteral("nothing of it is applied")))
      << deletion.Err.toStdString();
  EXPECT_EQ(Passes(), before) << "every pass of the run is kept";
}

}  // namespace
