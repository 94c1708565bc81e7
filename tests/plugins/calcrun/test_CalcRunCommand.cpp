// nwmhost calc over the run fixture's database, as a user runs it: the command books what a run in
// the host books.
#include "host/data/AccessScope.h"
#include "CalcRunFixture.h"
#include "host/apps/HostProgram.h"
#include "host/framework/MappedLibraries.h"

#include "host/framework/HostSession.h"
#include "host/framework/UserAccess.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

// Lets gtest print a QString in a failure message as quoted text, so mismatched row lists stay
// readable.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

class CalcRunCommandTest : public ::testing::Test {
protected:
  // The seeding session is only for writing the fixture and the user; it is dropped at the end so
  // the command's own process is the only one booking, and the test opens a fresh session
  // afterwards to read the result.
  void SetUp() override {
    TestDatabase::EnsureApplication();
    FTestDb = std::make_unique<TestDatabase>();
    Open();
    {
      TSystemAccessScope seeding;  // the rows the test starts from, written before anybody logs in
      FFixture = std::make_unique<TCalcRunFixture>(FSession->Database());
      TUserAccess::AddUser(FSession->Database(), QStringLiteral("tester"), true);  // who runs the command
    }
    FSession.reset();
  }
  // The session goes before the test database it was opened on.
  void TearDown() override {
    FSession.reset();
    FTestDb.reset();
  }
  // A session with the modules' catalogues on the test database.
  void Open() {
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    options.Modules = Modules();
    options.UserLogin = QStringLiteral("tester");
    FSession = std::make_unique<THostSession>(options);
    const QStringList errors = FSession->LoadModules();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    FSession->OpenDatabase(true);
  }
  // Shared by the session and the command line, so both load the same three libraries and see the
  // same catalogues.
  static QStringList Modules() {
    return {BuildPath(QStringLiteral("plugins/PertrixServer.so")),
            BuildPath(QStringLiteral("tests/plugins/CalcRunExecutorModule.so")),
            BuildPath(QStringLiteral("tests/plugins/CalcRunForwardModule.so"))};
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  std::unique_ptr<TCalcRunFixture> FFixture;
};

TEST_F(CalcRunCommandTest, CalcBooksWhatTheRunInTheHostBooks) {
  // With --no-default-modules, the program loads only the libraries passed as --module options
  // below.
  QStringList args{"--db", FTestDb->Url(), "--language", "en", "--user", "tester", "--no-default-modules"};
  for (const QString& module : Modules())
    args << QStringLiteral("--module") << module;
  const THostProgramRun run =
      RunHostProgram(QStringLiteral("nwmhost"), args + QStringList{"calc", "--to", "2023-03-31", "--module", "RUNEXEC"});
  ASSERT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
  EXPECT_TRUE(run.Out.contains(QStringLiteral("Payout-booking: 100.00 Payout (payout)"))) << run.Out.toStdString();
  // A new session reads what the separate process committed.
  Open();
  TDatabase& db = FSession->Database();
  // Rows joins each row's fields with blanks, so each entry reads like "7 1".
  const QStringList passes = TCalcRunFixture::Rows(db, QStringLiteral("nwm_calcpasses"), {"id", "calcpassstateid"});
  ASSERT_EQ(passes.size(), 1);
  // Example: the entry "7 1" gives pass 7 and state "1", the state a pass keeps when its bookings
  // stay.
  const qint64 pass = passes[0].section(u' ', 0, 0).toLongLong();
  EXPECT_EQ(passes[0].section(u' ', 1), QStringLiteral("1"));
  const TCalcRunFixture& f = *FFixture;
  // Each booking table must hold exactly the fixture's expected rows under this pass, which is the
  // same check the host run's test makes.
  EXPECT_EQ(TCalcRunFixture::Rows(db, QStringLiteral("nwm_productaccountrecords"), f.AccountFields),
            f.ExpectedAccountRows(pass));
  EXPECT_EQ(TCalcRunFixture::Rows(db, QStringLiteral("nwm_productbruttorecords"), f.GrossFields),
            f.ExpectedGrossRows(pass));
  EXPECT_EQ(TCalcRunFixture::Rows(db, QStringLiteral("nwm_accountrecords"), f.PersonFields),
            f.ExpectedPersonRows(pass));
  EXPECT_EQ(TCalcRunFixture::Rows(db, QStringLiteral("nwm_payoutrecords"), f.PayoutFields),
            f.ExpectedPayoutRows(pass));
  EXPECT_EQ(TCalcRunFixture::Rows(db, QStringLiteral("nwm_producttypeaccount"), f.ProductTypeFields),
            f.ExpectedProductTypeRows(pass));
}

}  // namespace
