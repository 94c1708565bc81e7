// The calculation engine of the persons module driven as the run form drives it, with the items of the
// calculation test module: registry order, start and stop, runs, rollbacks and deletions of passes.
#include "CalcEngineSession.h"

#include "host/framework/GlobalSettings.h"
#include "host/framework/PluginManager.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/script/TCVBFrameworkScriptGlobalFunctions.h"

#include <QRegularExpression>
#include <future>

namespace {

const TDateTime January = EndOfTheDay(EncodeDate(2024, 1, 31));
const TDateTime February = EndOfTheDay(EncodeDate(2024, 2, 29));

class CalcEngineTest : public ::testing::Test {
protected:
  void TearDown() override { FSession.reset(); }

  // Starts a session whose test clients carry these items; everything the engine does is journalled.
  void Start(const QString& AClient0, const QString& AClient1 = {}) {
    FSession.reset();
    FSession = std::make_unique<CalcEngineSession>(AClient0, AClient1);
    FSession->Start();
    Journal.clear();
    FSession->TestModule().SetJournal([this](const QString& AEntry) { Journal.append(AEntry); });
    INWMCalcRunControl& control = FSession->RunControl();
    control.SetOnCalcBegin([this](const QString& AModuleID, const QString& AModuleStr) {
      Journal.append(QStringLiteral("begin %1%2").arg(AModuleID, AModuleStr));
    });
    control.SetOnCalcEnd([this](bool ASuccess, bool) { Journal.append(ASuccess ? "end success" : "end failure"); });
    control.SetOnWriteLog([this](const QString& AMsg, TLogType, TQVCalcErrorJumpType, qint64) {
      static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: "));
      Journal.append(QStringLiteral("log ") + QString(AMsg).remove(stamp));
    });
  }
  INWMCalcRunControl& Engine() { return FSession->RunControl(); }
  ICalcTestModule& TestModule() { return FSession->TestModule(); }

  // The journal's entries that begin with one of the prefixes.
  QStringList JournalOf(const QStringList& APrefixes) const {
    QStringList entries;
    for (const QString& entry : Journal)
      if (std::any_of(APrefixes.begin(), APrefixes.end(), [&](const QString& APrefix) { return entry.startsWith(APrefix); }))
        entries.append(entry);
    return entries;
  }
  QStringList ModuleIDs() {
    QStringList ids;
    for (const IntfPtr<INWMCalc>& calc : Engine().Get_CalcModules({motCareer, motBruttoCalculation, motCalcExecutor}))
      ids.append(calc->Get_ModuleID());
    return ids;
  }
  // "id module state" of every pass.
  QStringList Passes() { return FSession->Rows(QStringLiteral("nwm_calcpasses"), {"id", "calcmodule", "calcpassstateid"}); }
  QStringList Bookings() { return FSession->Rows(QStringLiteral("nwm_productaccountrecords"), {"calcpassid", "descr"}); }
  QStringList Sources() { return FSession->Rows(QStringLiteral("calctest_sources"), {"module", "calcpassid"}); }
  QStringList LogRows() { return FSession->Rows(QStringLiteral("nwm_calclog"), {"calcpassid", "entrytype", "loglevel", "logmessage"}); }

  std::unique_ptr<CalcEngineSession> FSession;
  QStringList Journal;
};

TEST_F(CalcEngineTest, TheRegistryOrdersByPriorityAndUnregistersByClient) {
  Start(QStringLiteral("EXEC1 executor 100; CAR career 50; GROSS gross 100"),
        QStringLiteral("EXEC2 executor 100; LOW executor 10"));
  // A later item of equal priority stands before the earlier one.
  EXPECT_EQ(ModuleIDs(), (QStringList{"LOW", "CAR", "EXEC2", "GROSS", "EXEC1"}));
  TestModule().SetRegistered(0, false);
  EXPECT_EQ(ModuleIDs(), (QStringList{"LOW", "EXEC2"}));
  TestModule().SetRegistered(0, true);
  EXPECT_EQ(ModuleIDs(), (QStringList{"LOW", "CAR", "GROSS", "EXEC1", "EXEC2"}));
  TestModule().Configure(1, {});
  EXPECT_EQ(ModuleIDs(), (QStringList{"CAR", "GROSS", "EXEC1"}));
}

TEST_F(CalcEngineTest, ARefusedStartStopsTheItemsStartedBeforeAndTheClosingStopsAll) {
  Start(QStringLiteral("I1 executor 1; I2 gross 2; I3 career 3 start=refuse; I4 executor 4; I5 executor 5"));
  EXPECT_THROW(Engine().ExecuteCalcModules({"I1"}, January), EAbort);
  EXPECT_EQ(JournalOf({"begin", "end", "start", "stop", "undo"}),
            (QStringList{"begin I1", "start I1", "start I2", "start I3", "stop I2", "stop I1",
                         "undo I1 1", "undo I4 1", "undo I5 1",
                         "stop I1", "stop I2", "stop I3", "stop I4", "stop I5", "end failure"}));
  EXPECT_EQ(JournalOf({"log Starting module"}).last(), QStringLiteral("log Starting module I3"));
  EXPECT_EQ(Passes(), QStringList{"1 I1 2"});
}

TEST_F(CalcEngineTest, ARunOfTwoExecutorsMakesOnePassEach) {
  Start(QStringLiteral("EXEC1 executor 100; CAR career 50"), QStringLiteral("EXEC2 executor 200"));
  ASSERT_TRUE(Engine().ExecuteCalcModules({"EXEC1", "EXEC2"}, January));
  const QStringList onePass = {
      "log Startup calculation modules",     "log Starting module CAR",        "start CAR",
      "log Starting module EXEC1",           "start EXEC1",                    "log Starting module EXEC2",
      "start EXEC2",                         "log Loading person structure",   "log Loading Paymenttypes"};
  // A successful executor's group payments are booked before the pass closes.
  const QStringList closing = {"log Grouping payments", "log Shutdown person structure",
                               "log Shutdown calculation modules", "stop CAR",
                               "stop EXEC1", "stop EXEC2", "log Calculation successfully done", "end success"};
  const QStringList expected = QStringList{"begin EXEC1"} + onePass +
                               QStringList{"log Starting module EXEC1", "execute EXEC1 1", "log EXEC1 books pass 1"} +
                               closing + QStringList{"begin EXEC2"} + onePass +
                               QStringList{"log Starting module EXEC2", "execute EXEC2 2", "log EXEC2 books pass 2"} +
                               closing;
  EXPECT_EQ(Journal, expected);
  EXPECT_EQ(Passes(), (QStringList{"1 EXEC1 1", "2 EXEC2 1"}));
  EXPECT_EQ(Engine().GetLatestExecuteCalcPass(), January);
  EXPECT_EQ(Bookings(), (QStringList{"1 EXEC1", "2 EXEC2"}));
  // Every line is stored (the default level), under its pass, as the subscriber got it.
  QStringList stored;
  for (const QString& row : FSession->Rows(QStringLiteral("nwm_calclog"), {"logmessage"}))
    stored.append(QStringLiteral("log ") + row);
  EXPECT_EQ(stored, JournalOf({"log "}));
  const QStringList log = LogRows();
  EXPECT_EQ(log.first(), QStringLiteral("1 3 0 Startup calculation modules"));
  EXPECT_TRUE(log.contains(QStringLiteral("2 2 0 EXEC2 books pass 2")));
  EXPECT_EQ(log.last(), QStringLiteral("2 3 0 Calculation successfully done"));
}

// A request keeps all of its passes or none: when the second pass fails (False or an exception, which
// then reaches the caller) it is rolled back by its own closing and the first is deleted by the request,
// as the log says. Mended, the same request runs for the same day.
TEST_F(CalcEngineTest, AFailingSecondExecutorLeavesNoPassOfTheRequest) {
  const struct {
    const char* Execute;
    const char* Error;  // the exception's message, when it raises
  } cases[] = {{"fail", nullptr}, {"raise", "EXEC2 failed on purpose"}};
  for (const auto& c : cases) {
    Start(QStringLiteral("EXEC1 executor 100; EXEC2 executor 200 execute=%1").arg(QLatin1String(c.Execute)));
    if (c.Error) {
      try {
        Engine().ExecuteCalcModules({"EXEC1", "EXEC2"}, January);
        ADD_FAILURE() << "no exception";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QLatin1String(c.Error));
      }
    } else {
      EXPECT_FALSE(Engine().ExecuteCalcModules({"EXEC1", "EXEC2"}, January));
    }
    EXPECT_EQ(JournalOf({"begin", "end", "execute", "undo"}),
              (QStringList{"begin EXEC1", "execute EXEC1 1", "end success",
                           "begin EXEC2", "execute EXEC2 2", "undo EXEC1 2", "undo EXEC2 2", "end failure",
                           "begin Delete calculation", "undo EXEC1 1", "undo EXEC2 1", "end failure"}))
        << c.Execute;
    EXPECT_TRUE(LogRows().contains(QStringLiteral(
        "1 1 0 The calculation run has failed: its passes already made (1) are deleted, newest first")))
        << c.Execute << ": " << LogRows().join(u'\n').toStdString();
    EXPECT_EQ(Passes(), (QStringList{"1 EXEC1 2", "2 EXEC2 2"})) << c.Execute;
    EXPECT_TRUE(Bookings().isEmpty()) << c.Execute;
    EXPECT_EQ(Sources(), (QStringList{"EXEC1 0", "EXEC2 0"})) << c.Execute;
    EXPECT_EQ(Engine().GetLatestExecuteCalcPass(), MinDateTime) << c.Execute;

    TestModule().Configure(0, QStringLiteral("EXEC1 executor 100; EXEC2 executor 200"));
    EXPECT_TRUE(Engine().ExecuteCalcModules({"EXEC1", "EXEC2"}, January)) << c.Execute;
    EXPECT_EQ(Passes(), (QStringList{"1 EXEC1 2", "2 EXEC2 2", "3 EXEC1 1", "4 EXEC2 1"})) << c.Execute;
    EXPECT_EQ(Bookings(), (QStringList{"3 EXEC1", "4 EXEC2"})) << c.Execute;
  }
}

// Every pass of a request sees the calc-to date of the latest pass before the request, never one of
// the request's own.
TEST_F(CalcEngineTest, ThePassesOfARequestSeeThePreviousCalcToDateOfTheRequest) {
  Start(QStringLiteral("EXEC1 executor 100 previous=log; EXEC2 executor 200 previous=log"));
  ASSERT_TRUE(Engine().ExecuteCalcModules({"EXEC1", "EXEC2"}, January));
  ASSERT_TRUE(Engine().ExecuteCalcModules({"EXEC1", "EXEC2"}, February));
  EXPECT_EQ(JournalOf({"log EXEC1 sees", "log EXEC2 sees"}),
            (QStringList{"log EXEC1 sees the previous calc-to date 0100-01-01",
                         "log EXEC2 sees the previous calc-to date 0100-01-01",
                         "log EXEC1 sees the previous calc-to date 2024-01-31",
                         "log EXEC2 sees the previous calc-to date 2024-01-31"}));
}

// Cancel asked at one moment of the second of three passes: the pass fails (a rollback already under
// way ends as it would), no later executor runs, the first pass is deleted and every item is stopped.
TEST_F(CalcEngineTest, CancelFailsTheRunningPassAndDeletesTheRequestsEarlierPasses) {
  const struct {
    const char* Exec2;  // the second executor's flags
    const char* At;     // the journal entry at which the user cancels
    bool Logged;        // the log names who cancelled
  } cases[] = {{"", "start EXEC2", true},
               {"steps=5", "step EXEC2 3", true},
               {"execute=fail", "undo EXEC2 2", false}};
  for (const auto& c : cases) {
    Start(QStringLiteral("EXEC1 executor 100; EXEC2 executor 200 %1; EXEC3 executor 300").arg(QLatin1String(c.Exec2)));
    TestModule().SetJournal([&](const QString& AEntry) {
      Journal.append(AEntry);
      if (AEntry == QLatin1String(c.At) && Journal.contains(QStringLiteral("end success")))
        Engine().Cancel();
    });
    EXPECT_FALSE(Engine().ExecuteCalcModules({"EXEC1", "EXEC2", "EXEC3"}, January)) << c.At;
    EXPECT_EQ(JournalOf({"begin", "end"}), (QStringList{"begin EXEC1", "end success", "begin EXEC2", "end failure",
                                                       "begin Delete calculation", "end failure"}))
        << c.At;
    EXPECT_TRUE(JournalOf({"execute EXEC3", "step EXEC2 4"}).isEmpty()) << c.At;
    // The second pass's close stops every item and asks every executor to undo, cancel or not.
    const QStringList closing = {"undo EXEC1 2", "undo EXEC2 2", "undo EXEC3 2", "stop EXEC1", "stop EXEC2", "stop EXEC3"};
    const QStringList journal = JournalOf({"undo", "stop"});
    EXPECT_NE(std::search(journal.begin(), journal.end(), closing.begin(), closing.end()), journal.end())
        << c.At << ": " << journal.join(u", ").toStdString();
    EXPECT_EQ(Passes(), (QStringList{"1 EXEC1 2", "2 EXEC2 2"})) << c.At;
    EXPECT_TRUE(Bookings().isEmpty()) << c.At;
    EXPECT_EQ(JournalOf({"log Calculation cancelled by tester"}).size(), c.Logged ? 1 : 0) << c.At;
    // The request's end cleared the flag: the next run is not cancelled.
    Journal.clear();
    TestModule().SetJournal([&](const QString& AEntry) { Journal.append(AEntry); });
    Engine().Cancel();  // outside a request: nothing
    EXPECT_TRUE(Engine().ExecuteCalcModules({"EXEC1"}, January)) << c.At;
  }
}

// A request started from inside a running pass (a click handled while the pass reports progress) is
// refused; the running pass goes on.
TEST_F(CalcEngineTest, NoRequestStartsInsideARunningOne) {
  Start(QStringLiteral("EXEC1 executor 100; EXEC2 executor 200"));
  QString refusal;
  TestModule().SetJournal([&](const QString& AEntry) {
    if (AEntry != u"execute EXEC1 1")
      return;
    try {
      Engine().ExecuteCalcModules({"EXEC2"}, February);
    } catch (const Exception& e) {
      refusal = e.Message();
    }
  });
  ASSERT_TRUE(Engine().ExecuteCalcModules({"EXEC1"}, January));
  EXPECT_EQ(refusal, QStringLiteral("A calculation run cannot start while another one is running"));
  EXPECT_EQ(Passes(), QStringList{"1 EXEC1 1"});
}

// A refused or failed deletion leaves every row as it was, also the rows the agreeing executor had
// reset; the refusal is stored in the log.
TEST_F(CalcEngineTest, ADeletionIsAllOrNothing) {
  const struct {
    const char* Undo;
    bool Raises;
    const char* StoredLine;
  } cases[] = {{"refuse", false, "2 0 0 Module EXEC2 is denying the deletion!"},
               {"raise", true, "2 1 0 Deleting calculation"}};
  for (const auto& c : cases) {
    Start(QStringLiteral("EXEC1 executor 100; EXEC2 executor 200 undo=%1").arg(QLatin1String(c.Undo)));
    ASSERT_TRUE(Engine().ExecuteCalcModules({"EXEC1", "EXEC2"}, January));
    const QStringList passes = Passes(), bookings = Bookings(), sources = Sources();
    Journal.clear();
    if (c.Raises)
      EXPECT_THROW(Engine().DeleteCalculation(2), Exception) << c.Undo;
    else
      EXPECT_FALSE(Engine().DeleteCalculation(2)) << c.Undo;
    EXPECT_EQ(JournalOf({"begin", "end", "undo"}),
              (QStringList{"begin Delete calculation", "undo EXEC1 2", "undo EXEC2 2", "end failure"}))
        << c.Undo;
    EXPECT_EQ(Passes(), passes) << c.Undo;
    EXPECT_EQ(Bookings(), bookings) << c.Undo;
    EXPECT_EQ(Sources(), sources) << c.Undo;
    EXPECT_TRUE(LogRows().contains(QLatin1String(c.StoredLine))) << c.Undo << ": " << LogRows().join(u'\n').toStdString();
  }
}

TEST_F(CalcEngineTest, DeletingPassMinusOneAsksNoExecutor) {
  Start(QStringLiteral("EXEC1 executor 100"));
  EXPECT_TRUE(Engine().DeleteCalculation(-1));
  EXPECT_EQ(JournalOf({"begin", "end", "undo"}), (QStringList{"begin Delete calculation", "end success"}));
}

TEST_F(CalcEngineTest, OnlyTheLatestPassMayBeDeletedAndItsDateIsFreeAgainAfterwards) {
  Start(QStringLiteral("EXEC1 executor 100; CAR career 50"), QStringLiteral("EXEC2 executor 200"));
  ASSERT_TRUE(Engine().ExecuteCalcModules({"EXEC1"}, January));
  ASSERT_TRUE(Engine().ExecuteCalcModules({"EXEC2"}, February));
  EXPECT_EQ(Engine().GetLatestExecuteCalcPass(), February);
  Journal.clear();
  EXPECT_FALSE(Engine().CanDeleteCalculation(1)) << "older than the latest pass";
  EXPECT_TRUE(Engine().CanDeleteCalculation(99)) << "no such pass";
  EXPECT_TRUE(JournalOf({"canundo"}).isEmpty());
  EXPECT_TRUE(Engine().CanDeleteCalculation(2));
  EXPECT_EQ(JournalOf({"canundo"}), (QStringList{"canundo EXEC1 2", "canundo EXEC2 2"}));

  ASSERT_TRUE(Engine().DeleteCalculation(2));
  EXPECT_EQ(Engine().GetLatestExecuteCalcPass(), January) << "a deleted pass never counts";
  EXPECT_TRUE(Engine().CanDeleteCalculation(1));
  ASSERT_TRUE(Engine().DeleteCalculation(1));
  EXPECT_EQ(Engine().GetLatestExecuteCalcPass(), MinDateTime);
  ASSERT_TRUE(Engine().ExecuteCalcModules({"EXEC2"}, February));
  EXPECT_EQ(Passes(), (QStringList{"1 EXEC1 2", "2 EXEC2 2", "3 EXEC2 1"}));
  EXPECT_EQ(Engine().GetLatestExecuteCalcPass(), February);

  TestModule().Configure(1, QStringLiteral("EXEC2 executor 200 canundo=no"));
  EXPECT_FALSE(Engine().CanDeleteCalculation(3)) << "an executor says no";
  TestModule().Configure(0, {});
  TestModule().Configure(1, {});
  EXPECT_EQ(Engine().GetLatestExecuteCalcPass(), February) << "without executors every pass counts";
}

TEST(CalcEngineScriptGlobal, FinanceCoreIsThereWhileTheEngineIsLoaded) {
  {
    CalcEngineSession session({});
    session.Start();
    EXPECT_TRUE(TCVBFrameworkScriptGlobalFunctions::GlobalScriptVarExists(QStringLiteral("FinanceCore")));
    session.Session().Modules().UnloadAll();
    EXPECT_FALSE(TCVBFrameworkScriptGlobalFunctions::GlobalScriptVarExists(QStringLiteral("FinanceCore")));
  }
}

// While a pass is open on PostgreSQL, another connection edits a contract and a setting (other rows of
// tables the pass has written too): neither waits for the pass. On SQLite the pass holds the database's
// write lock instead (docs/decisions.md).
TEST_F(CalcEngineTest, AnotherConnectionsEditsDoNotWaitForAnOpenPass) {
  Start(QStringLiteral("EXEC1 executor 100"));
  TDatabase& db = FSession->Db();
  if (!db.Dialect().IsPostgres())
    GTEST_SKIP() << "SQLite allows one writer at a time";
  const auto contract = [&](const QString& ANumber) {
    TClientSQL insert(db, QStringLiteral("nwm_products"), csaInsert);
    insert.AddField(QStringLiteral("pnumber"), ANumber);
    return insert.Execute();
  };
  const auto rename = [&](qint64 AID, const QString& ANumber) {
    TClientSQL update(db, QStringLiteral("nwm_products"), csaUpdate);
    update.AddField(QStringLiteral("pnumber"), ANumber);
    update.Filters().AddFilter(QStringLiteral("id"), AID);
    update.Execute();
  };
  const qint64 ours = contract(QStringLiteral("K-1"));
  const qint64 theirs = contract(QStringLiteral("K-2"));
  bool waited = true;
  TestModule().SetJournal([&](const QString& AEntry) {
    if (!AEntry.startsWith(QStringLiteral("execute ")))
      return;
    // The pass writes the contracts and the settings first, then another connection (another thread's)
    // writes other rows of both.
    rename(ours, QStringLiteral("K-1 in pass"));
    HostGlobalSettingsRef().WriteString(QStringLiteral("TEST"), QStringLiteral("PASS"), QStringLiteral("1"));
    std::future<void> other = std::async(std::launch::async, [&] {
      rename(theirs, QStringLiteral("K-2 by another user"));
      TGlobalSettings(db).WriteString(QStringLiteral("TEST"), QStringLiteral("OTHER"), QStringLiteral("1"));
    });
    waited = other.wait_for(std::chrono::seconds(20)) != std::future_status::ready;
    other.get();
  });
  ASSERT_TRUE(Engine().ExecuteCalcModules({QStringLiteral("EXEC1")}, January));
  EXPECT_FALSE(waited);
  EXPECT_EQ(FSession->Rows(QStringLiteral("nwm_products"), {"pnumber"}),
            (QStringList{"K-1 in pass", "K-2 by another user"}));
  EXPECT_EQ(HostGlobalSettingsRef().ReadString(QStringLiteral("TEST"), QStringLiteral("OTHER")), QStringLiteral("1"));
}

}  // namespace
