// A PostgreSQL server that restarts or goes away under an open database (a server of the test's own): reads
// go on over a new connection, a write inside a transaction that lost its connection is not stored and says
// so in one sentence without the statement, and the scopes around it end without a fault. Skipped, saying
// why, where no server of its own can be started.
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/LostCommit.h"
#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"

#include "support/OwnPostgres.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

const QString Catalogue = TestDatabase::SourcePath(QStringLiteral("tests/host/data/catalogues/sales.json"));

class ConnectionLossTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestDatabase::EnsureApplication();
    if (const QString reason = FServer.Start(); !reason.isEmpty()) GTEST_SKIP() << reason.toStdString();
    FDb = std::make_unique<TDatabase>(FServer.Url(), QStringList{Catalogue});
    FDb->CreateOrUpgrade();
  }
  void TearDown() override { FDb.reset(); }
  qint64 Insert(const QString& AName) {
    TClientSQL sql(*FDb, QStringLiteral("nwm_persons"), csaInsert);
    sql.AddField(QStringLiteral("name"), AName);
    return sql.Execute();
  }
  QStringList Names() { return TableRows(*FDb, QStringLiteral("nwm_persons"), {QStringLiteral("name")}); }

  TOwnPostgres FServer;
  std::unique_ptr<TDatabase> FDb;
};

TEST_F(ConnectionLossTest, ReadsAndWritesGoOnAfterARestartAndALostTransactionSaysSoInOneSentence) {
  Insert(QStringLiteral("Alt"));
  TQVRecordSet rows(*FDb, QStringLiteral("nwm_persons"));
  rows.Open();
  ASSERT_EQ(rows.RecordCount(), 1);

  // Restarted: the next read and the next transaction run on a new connection.
  FServer.Restart();
  EXPECT_EQ(Names(), (QStringList{"Alt"}));
  Insert(QStringLiteral("Neu"));
  rows.Refresh();
  EXPECT_EQ(rows.RecordCount(), 2);

  // Gone: a write says the connection is lost, in one sentence without the statement, and nothing of its
  // transaction is stored; the scope ends without a fault.
  FServer.Stop();
  try {
    TScopedTransaction scope(*FDb);
    Insert(QStringLiteral("Verloren"));
    scope.Commit();
    ADD_FAILURE() << "written without a server";
  } catch (const EDatabaseConnectionLost& e) {
    EXPECT_TRUE(e.Message().contains(QLatin1String("the connection to the database server was lost"))) << e.what();
    EXPECT_FALSE(e.Message().contains(u'\n')) << e.what();
    EXPECT_FALSE(e.Message().contains(QLatin1String("INSERT"))) << e.what();
  }
  EXPECT_THROW(rows.Refresh(), EDatabaseConnectionLost);

  // Back: an edit kept through the loss is stored.
  FServer.StartAgain();
  rows.Refresh();
  ASSERT_EQ(rows.RecordCount(), 2);
  rows.SetRecNo(0);
  rows.Edit();
  rows.SetValue(QStringLiteral("name"), QStringLiteral("Geändert"));
  FServer.Restart();
  rows.Post();
  EXPECT_EQ(Names(), (QStringList{"Geändert", "Neu"}));
}

}  // namespace

namespace {

// The answer to a commit that is lost (the connection breaks after the commit was sent): the server is
// asked on a new connection whether it committed. Stored: the commit succeeds, the row is there once, and
// the next statements run on the new connection. Not stored (the connection broke before the server had
// the commit): the loss says nothing was written, which is then true. PostgreSQL only: SQLite has no
// connection to lose.
class LostCommitAnswerTest : public DbTest {
protected:
  QStringList Catalogues() const override { return {Catalogue}; }
  void SetUp() override {
    DbTest::SetUp();
    if (!testDb().IsPostgres()) GTEST_SKIP() << "a connection to a server is lost only on PostgreSQL";
  }
  void TearDown() override {
    LoseCommitForTest(QString(), false);
    DbTest::TearDown();
  }
  void Insert(const QString& AName) {
    TClientSQL sql(db(), QStringLiteral("nwm_persons"), csaInsert);
    sql.AddField(QStringLiteral("name"), AName);
    sql.Execute();
  }
  QStringList Names() { return TableRows(db(), QStringLiteral("nwm_persons"), {QStringLiteral("name")}); }
};

TEST_F(LostCommitAnswerTest, ACommitWhoseAnswerIsLostIsAskedForAndNeverCalledUnwritten) {
  const quint64 reconnections = TDbConnection::Reconnections();
  LoseCommitForTest(QStringLiteral("nwm_persons"), false);
  {
    TScopedTransaction scope(db());
    Insert(QStringLiteral("Stored"));
    EXPECT_NO_THROW(scope.Commit());
  }
  EXPECT_EQ(TDbConnection::Reconnections(), reconnections + 1) << "the answer was lost";
  EXPECT_EQ(Names(), QStringList{"Stored"});

  LoseCommitForTest(QStringLiteral("nwm_persons"), true);
  try {
    TScopedTransaction scope(db());
    Insert(QStringLiteral("Lost"));
    scope.Commit();
    ADD_FAILURE() << "committed without a connection";
  } catch (const EDatabaseCommitUnknown& e) {
    ADD_FAILURE() << "the server knows it rolled back: " << e.what();
  } catch (const EDatabaseConnectionLost& e) {
    EXPECT_TRUE(e.Message().contains(QLatin1String("nothing of the open transaction is written"))) << e.what();
  }
  EXPECT_EQ(Names(), QStringList{"Stored"});
  Insert(QStringLiteral("Next"));
  EXPECT_EQ(Names(), (QStringList{"Stored", "Next"}));
}

}  // namespace
