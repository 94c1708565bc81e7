// A whole calculation run through the built libraries, loaded by the host as in production: the run
// test modules book the fixture's organisation through the engine of PertrixServer. Asserted: every
// booking table's rows, the log with its indentation, the events; a deletion of the pass; and what each
// kind of failure leaves behind.
#include "CalcRunFixture.h"
#include "host/framework/MappedLibraries.h"

#include "host/calc/INWMCalcRunControl.h"
#include "host/data/ClientSQL.h"
#include "host/data/DbConnection.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostSession.h"
#include "host/framework/MainInterface.h"
#include "host/framework/SettingsStore.h"
#include "host/framework/UserAccess.h"
#include "host/data/AccessScope.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Exceptions.h"

#include "support/SQLiteDiskLimit.h"
#include "support/TestDatabase.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

class CalcRunEndToEndTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestDatabase::EnsureApplication();
    FDisk = std::make_unique<TSQLiteDiskLimit>();  // unlimited until a test says otherwise
    FTestDb = std::make_unique<TestDatabase>();
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    options.Modules = {BuildPath(QStringLiteral("plugins/PertrixServer.so")),
                       BuildPath(QStringLiteral("tests/plugins/CalcRunExecutorModule.so")),
                       BuildPath(QStringLiteral("tests/plugins/CalcRunForwardModule.so"))};
    options.Language = QStringLiteral("en");
    options.UserLogin = QStringLiteral("tester");
    FSession = std::make_unique<THostSession>(options);
    const QStringList errors = FSession->LoadModules();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    FSession->OpenDatabase(true);
    {
      TSystemAccessScope seeding;  // the rows the test starts from, written before anybody logs in
      FFixture = std::make_unique<TCalcRunFixture>(FSession->Database());
    }
    const QStringList started = FSession->StartModules();
    ASSERT_TRUE(started.isEmpty()) << started.join(u'\n').toStdString();
    void* obj = nullptr;
    ASSERT_TRUE(HostMainInterface()->GetPluginInterface(INWMCalcRunControl::IID, &obj));
    FRunControl = IntfPtr<INWMCalcRunControl>::adopt(static_cast<INWMCalcRunControl*>(obj));
    FRunControl->SetOnCalcBegin([this](const QString& AModule, const QString& AText) {
      FEvents.append(QStringLiteral("begin %1%2").arg(AModule, AText));
    });
    FRunControl->SetOnCalcEnd([this](bool ASuccess, bool) {
      FEvents.append(ASuccess ? QStringLiteral("end success") : QStringLiteral("end failure"));
    });
  }
  void TearDown() override {
    if (FRunControl) {
      FRunControl->SetOnCalcBegin(nullptr);
      FRunControl->SetOnCalcEnd(nullptr);
    }
    FRunControl.reset();
    FSession.reset();
    FTestDb.reset();
    FDisk.reset();
  }

  TDatabase& Db() { return FSession->Database(); }
  void Set(const char* AKey, const QString& AValue) {
    HostGlobalSettingsRef().WriteString(QStringLiteral("CALCRUN"), QLatin1String(AKey), AValue);
  }
  bool Run(const QStringList& AModules = {QStringLiteral("RUNEXEC")}) {
    return FRunControl->ExecuteCalcModules(AModules, TCalcRunFixture::CalcTo);
  }
  QStringList Rows(const QString& ATable, const QStringList& AFields) {
    return TCalcRunFixture::Rows(Db(), ATable, AFields);
  }
  // Every booking table holds what a successful run of the fixture books under APass, and nothing else.
  void ExpectTheRunOf(qint64 APass) {
    const TCalcRunFixture& f = *FFixture;
    EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), f.AccountFields), f.ExpectedAccountRows(APass));
    EXPECT_EQ(Rows(QStringLiteral("nwm_productbruttorecords"), f.GrossFields), f.ExpectedGrossRows(APass));
    EXPECT_EQ(Rows(QStringLiteral("nwm_accountrecords"), f.PersonFields), f.ExpectedPersonRows(APass));
    EXPECT_EQ(Rows(QStringLiteral("nwm_payoutrecords"), f.PayoutFields), f.ExpectedPayoutRows(APass));
    EXPECT_EQ(Rows(QStringLiteral("nwm_producttypeaccount"), f.ProductTypeFields), f.ExpectedProductTypeRows(APass));
  }
  // "state" of every pass, in id order.
  QStringList PassStates() { return Rows(QStringLiteral("nwm_calcpasses"), {"id", "calcpassstateid"}); }
  qint64 LastPass() { return Rows(QStringLiteral("nwm_calcpasses"), {"id"}).last().toLongLong(); }
  // The stored log of a pass: indentation (two blanks a level), type and text.
  QStringList LogOf(qint64 APass) {
    TClientSQL sql(Db(), QStringLiteral("nwm_calclog"), csaSelect);
    for (const char* field : {"loglevel", "entrytype", "logmessage"})
      sql.AddField(QLatin1String(field));
    sql.Filters().AddFilter(QStringLiteral("calcpassid"), APass);
    sql.Execute();
    QStringList lines;
    for (const QVariantList& row : sql.Rows())
      lines.append(QString(row[0].toInt() * 2, u' ') + row[1].toString() + u' ' + row[2].toString());
    return lines;
  }
  // Rows of every booking table, of any pass.
  int BookingRows() {
    int count = 0;
    for (const char* table : {"nwm_productaccountrecords", "nwm_productbruttorecords", "nwm_accountrecords",
                              "nwm_payoutrecords", "nwm_producttypeaccount"})
      count += int(Rows(QLatin1String(table), {"id"}).size());
    return count;
  }

  std::unique_ptr<TSQLiteDiskLimit> FDisk;
  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  std::unique_ptr<TCalcRunFixture> FFixture;
  IntfPtr<INWMCalcRunControl> FRunControl;
  QStringList FEvents;
};

TEST_F(CalcRunEndToEndTest, ARunBooksTheWholeOrganisationAndItsDeletionTakesItAllBack) {
  ASSERT_TRUE(Run()) << LogOf(LastPass()).join(u'\n').toStdString();
  const qint64 pass = LastPass();
  const TCalcRunFixture& f = *FFixture;
  ExpectTheRunOf(pass);
  const QStringList forwardedBooking = {
      "2 Contract-Acccount-Booking: 1,000.00 Commission (commission)",
      "3 Forward payment to module Run gross item",
      "2 Gross-Account-Booking: 1,000.00 Career (%1)",
      "3 Forward payment to module Run career item"};
  const auto forwarded = [&](const char* AContract) {
    QStringList lines = forwardedBooking;
    lines[2] = lines[2].arg(QLatin1String(AContract));
    return lines;
  };
  const QStringList expectedLog =
      QStringList{"3 Startup calculation modules", "3 Starting module Script gross item", "3 Starting module Run career item",
                  "3 Starting module Run gross item", "3 Starting module Run executor",
                  "3 Starting module Second run executor", "3 Starting module Script executor",
                  "3 Loading person structure", "3 Loading Paymenttypes",
                  "3 Starting module Run executor"} +
      forwarded("K-1") +
      QStringList{"2 Person-Accoount-Booking: 50.00 Career (career for the partner) to account Commission",
                  "2 Person-Accoount-Booking: 45.00 Career (career own reserve) to account Reserve",
                  "2 Person-Accoount-Booking: 405.00 Career (career own 90.00) to account Commission",
                  "2 Person-Accoount-Booking: 70.00 Career (career structure) to account Commission",
                  "2 Person-Accoount-Booking: 30.00 Career (career structure) to account Bonus",
                  "3 Exchange 100.00 to 90.00 (1 EUR = 0.9000 CHF)",
                  "2 Person-Accoount-Booking: 100.00 Career (career structure (1 EUR = 0.9000 CHF)) to account "
                  "Commission"} +
      forwarded("K-2") +
      QStringList{"2 Person-Accoount-Booking: 350.00 Career (career own) to account Commission",
                  "2 Person-Accoount-Booking: 150.00 Career (career own) to account Bonus",
                  "3 Exchange 100.00 to 90.00 (1 EUR = 0.9000 CHF)",
                  "2 Person-Accoount-Booking: 100.00 Career (career structure (1 EUR = 0.9000 CHF)) to account "
                  "Commission",
                  "2 Person-Accoount-Booking: -100.00 Debit (payout) to account Commission",
                  "2 Payout-booking: 100.00 Payout (payout)",
                  "2 Product-account-bookings: 20,000.00 (100.00 shares)",
                  "3 Booking about 500.00 for contract K-1 gets 2.50 shares",
                  "3 Booking about 500.00 for contract K-2 gets 2.50 shares",
                  "3 Booking about 1,000.00 for contract K-1 gets 5.00 shares",
                  "3 Booking about 1,000.00 for contract K-2 gets 5.00 shares",
                  "3 Grouping payments", "3 Shutdown person structure", "3 Shutdown calculation modules",
                  "3 Calculation successfully done"};
  EXPECT_EQ(LogOf(pass), expectedLog) << LogOf(pass).join(u'\n').toStdString();
  EXPECT_EQ(FEvents, (QStringList{"begin RUNEXEC", "end success"}));

  FEvents.clear();
  ASSERT_TRUE(FRunControl->CanDeleteCalculation(pass));
  ASSERT_TRUE(FRunControl->DeleteCalculation(pass));
  // Only the bookings of no pass stay, their shares reset.
  EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), {"calcpassid", "productid", "shares", "sharevaldate"}),
            (QStringList{QStringLiteral("- %1 0 -").arg(f.K1), QStringLiteral("- %1 0 -").arg(f.K2)}));
  EXPECT_EQ(BookingRows(), 2);
  EXPECT_EQ(PassStates(), QStringList{QStringLiteral("%1 2").arg(pass)});
  EXPECT_EQ(FEvents, (QStringList{"begin Delete calculation", "end success"}));
}

// A user whose access filters hide every contract and person runs and deletes the same bookings: runs
// and their deletions read every row.
TEST_F(CalcRunEndToEndTest, ARestrictedUsersRunAndDeletionBookWhatAnyonesDo) {
  const TGUID persons{"{14003704-5069-4B18-AA23-A71F76B231C2}"};
  const qint64 user = TUserAccess::AddUser(Db(), QStringLiteral("restricted"), false);
  TUserAccess::Grant(Db(), user, persons, 112);             // write access to sales person accounts
  TUserAccess::GrantFilter(Db(), user, persons, 13);        // contracts of his own as selling partner: none
  TUserAccess::Grant(Db(), user, persons, 3);               // reads contracts: his filter leaves none
  TUserAccessScope scope(Db(), user);
  TQVRecordSet contracts(Db(), QStringLiteral("nwm_products"));
  contracts.Open();
  ASSERT_EQ(contracts.RecordCount(), 0);

  ASSERT_TRUE(Run()) << LogOf(LastPass()).join(u'\n').toStdString();
  const qint64 pass = LastPass();
  const TCalcRunFixture& f = *FFixture;
  TSystemAccessScope all;
  ExpectTheRunOf(pass);
  {
    TUserAccessScope again(Db(), user);
    ASSERT_TRUE(FRunControl->DeleteCalculation(pass));
  }
  EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), {"calcpassid", "productid", "shares", "sharevaldate"}),
            (QStringList{QStringLiteral("- %1 0 -").arg(f.K1), QStringLiteral("- %1 0 -").arg(f.K2)}));
  EXPECT_EQ(BookingRows(), 2);
}

// Each way a run can fail, in a run of its own: what stays in each table, the passes' states and what
// the run's subscriber is told.
TEST_F(CalcRunEndToEndTest, AFailedRunLeavesWhatItsRollbackLeaves) {
  const struct {
    const char* Name;
    QMap<QString, QString> Settings;
    QStringList Modules;
    bool RemoveRates;
    bool Raises;
    QStringList States;  // of the run's passes
    QStringList Events;
    bool BookingsStay;
  } cases[] = {
      {"a career item refusing", {{"CAREER", "refuse"}}, {"RUNEXEC"}, false, false, {"2"},
       {"begin RUNEXEC", "end failure"}, false},
      {"an executor answering False", {{"EXEC", "false"}}, {"RUNEXEC"}, false, false, {"2"},
       {"begin RUNEXEC", "end failure"}, false},
      {"an executor raising", {{"EXEC", "raise"}}, {"RUNEXEC"}, false, true, {"2"},
       {"begin RUNEXEC", "end failure"}, false},
      {"a second executor failing after the first succeeded", {{"EXEC2", "false"}}, {"RUNEXEC", "RUNEXEC2"}, false,
       false, {"2", "2"},
       {"begin RUNEXEC", "end success", "begin RUNEXEC2", "end failure", "begin Delete calculation", "end failure"},
       false},
      {"a refused currency conversion", {}, {"RUNEXEC"}, true, false, {"2"}, {"begin RUNEXEC", "end failure"}, false},
      // Last: its bookings stay.
      {"a refused undo during the rollback", {{"EXEC", "false"}, {"UNDO", "refuse"}}, {"RUNEXEC"}, false, false,
       {"1"}, {"begin RUNEXEC", "end failure"}, true},
  };
  for (const auto& c : cases) {
    for (auto it = c.Settings.begin(); it != c.Settings.end(); ++it)
      Set(it.key().toLatin1().constData(), it.value());
    if (c.RemoveRates)
      TClientSQL(Db(), QStringLiteral("exrates"), csaDelete).Execute();
    FEvents.clear();
    const qsizetype passesBefore = PassStates().size();
    bool result = false;
    if (c.Raises)
      EXPECT_THROW(Run(c.Modules), Exception) << c.Name;
    else
      result = Run(c.Modules);
    EXPECT_FALSE(result) << c.Name;
    const QStringList passes = PassStates().mid(passesBefore);
    QStringList states;
    for (const QString& pass : passes)
      states.append(pass.section(u' ', 1));
    EXPECT_EQ(states, c.States) << c.Name;
    EXPECT_EQ(FEvents, c.Events) << c.Name;
    const qint64 pass = passes.isEmpty() ? -1 : passes.last().section(u' ', 0, 0).toLongLong();
    const TCalcRunFixture& f = *FFixture;
    if (c.BookingsStay) {
      EXPECT_EQ(Rows(QStringLiteral("nwm_accountrecords"), f.PersonFields), f.ExpectedPersonRows(pass)) << c.Name;
      EXPECT_EQ(Rows(QStringLiteral("nwm_payoutrecords"), f.PayoutFields), f.ExpectedPayoutRows(pass)) << c.Name;
      EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), f.AccountFields), f.ExpectedAccountRows(pass))
          << c.Name;
      EXPECT_TRUE(LogOf(pass).contains(QStringLiteral("0 Module Run executor is denying the deletion!")))
          << LogOf(pass).join(u'\n').toStdString();
    } else {
      EXPECT_EQ(BookingRows(), 2) << c.Name << ": only the bookings of no pass";
      EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), {"shares"}), (QStringList{"0", "0"})) << c.Name;
    }
    for (auto it = c.Settings.begin(); it != c.Settings.end(); ++it)
      Set(it.key().toLatin1().constData(), QString());
    if (c.RemoveRates) {
      TClientSQL rate(Db(), QStringLiteral("exrates"), csaInsert);
      rate.AddField(QStringLiteral("exratestampid"), FFixture->Stamp);
      rate.AddField(QStringLiteral("currencyid"), FFixture->Chf);
      rate.AddField(QStringLiteral("rate"), 0.9);
      rate.Execute();
    }
  }
}

// A booking the database refuses in the middle of a pass (the person booking of 350): the pass fails at
// that booking with the database's message, its log keeps what it logs without it, and no row of the
// pass stays. On PostgreSQL the log lines written before it travel with the refused insert.
// Each row a booking writes, refused by the database in the second contract's booking: the error is
// logged where the row is written and the pass fails there, leaving no row of it.
TEST_F(CalcRunEndToEndTest, ABookingTheDatabaseRefusesFailsItsPassAtThatBooking) {
  const QStringList k1{
      "3 Starting module Run executor",
      "2 Contract-Acccount-Booking: 1,000.00 Commission (commission)",
      "3 Forward payment to module Run gross item",
      "2 Gross-Account-Booking: 1,000.00 Career (K-1)",
      "3 Forward payment to module Run career item",
      "2 Person-Accoount-Booking: 50.00 Career (career for the partner) to account Commission",
      "2 Person-Accoount-Booking: 45.00 Career (career own reserve) to account Reserve",
      "2 Person-Accoount-Booking: 405.00 Career (career own 90.00) to account Commission",
      "2 Person-Accoount-Booking: 70.00 Career (career structure) to account Commission",
      "2 Person-Accoount-Booking: 30.00 Career (career structure) to account Bonus",
      "3 Exchange 100.00 to 90.00 (1 EUR = 0.9000 CHF)",
      "2 Person-Accoount-Booking: 100.00 Career (career structure (1 EUR = 0.9000 CHF)) to account Commission"};
  const QStringList reset{"1 Reset calculation becaus of a previous error", "1 Deleting calculation"};
  const QString k2 = QString::number(FFixture->K2);
  const struct {
    const char* Table;
    QString Refused;  // the condition on the new row
    QStringList Before;  // K-2's lines before the failure
  } cases[] = {
      {"nwm_productaccountrecords", "NEW.productid = " + k2, {}},
      {"nwm_productbruttorecords", "NEW.productid = " + k2,
       {"2 Contract-Acccount-Booking: 1,000.00 Commission (commission)", "3 Forward payment to module Run gross item"}},
      {"nwm_accountrecords", "NEW.amount = 350",
       {"2 Contract-Acccount-Booking: 1,000.00 Commission (commission)", "3 Forward payment to module Run gross item",
        "2 Gross-Account-Booking: 1,000.00 Career (K-2)", "3 Forward payment to module Run career item"}},
  };
  TDbConnection& conn = Db().Connection();
  for (const auto& c : cases) {
    const QString table = QLatin1String(c.Table);
    if (Db().Dialect().IsPostgres()) {
      conn.Exec(QStringLiteral("CREATE FUNCTION nwm_test_refuse() RETURNS trigger AS $$ BEGIN IF %1 THEN "
                               "RAISE EXCEPTION 'booking refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql")
                    .arg(c.Refused));
      conn.Exec(QStringLiteral("CREATE TRIGGER nwm_test_refuse BEFORE INSERT ON %1 FOR EACH ROW "
                               "EXECUTE FUNCTION nwm_test_refuse()")
                    .arg(table));
    } else {
      conn.Exec(QStringLiteral("CREATE TRIGGER nwm_test_refuse BEFORE INSERT ON %1 WHEN %2 "
                               "BEGIN SELECT RAISE(ABORT, 'booking refused'); END")
                    .arg(table, c.Refused));
    }
    EXPECT_FALSE(Run()) << c.Table;
    QStringList log = LogOf(LastPass());
    qsizetype failure = 0;
    while (failure < log.size() && !log[failure].startsWith(QStringLiteral("0 Database ")))
      ++failure;
    ASSERT_LT(failure, log.size()) << log.join(u'\n').toStdString();
    const QString message = log.takeAt(failure);
    EXPECT_TRUE(message.contains(QStringLiteral("booking refused"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("\nin: INSERT INTO \"%1\"").arg(table))) << message.toStdString();
    EXPECT_EQ(failure, 9 + k1.size() + c.Before.size()) << c.Table << ": the failure's place";
    const QStringList expected = k1 + c.Before + reset;
    ASSERT_GE(log.size(), 9 + expected.size());
    EXPECT_EQ(log.mid(9, expected.size()), expected) << c.Table;
    EXPECT_EQ(log.last(), QStringLiteral("1 Calculation has failed"));
    EXPECT_EQ(BookingRows(), 2) << c.Table << ": only the bookings of no pass";
    conn.Exec(QStringLiteral("DROP TRIGGER nwm_test_refuse") +
              (Db().Dialect().IsPostgres() ? QStringLiteral(" ON ") + table : QString()));
    if (Db().Dialect().IsPostgres())
      conn.Exec(QStringLiteral("DROP FUNCTION nwm_test_refuse()"));
  }
}

// The disk fills in the middle of a pass (a small filesystem, and a small page cache so that the pass's
// pages go to the log while it books): SQLite rolls the pass's transaction back itself. The run ends
// there with the database's message and writes nothing more; the next run first removes the rows a
// torn pass of an older version left under a pass id that does not exist (SQLite hands that id out
// again), then books exactly what an unfailed run books.
TEST_F(CalcRunEndToEndTest, AFullDiskEndsTheRunAndTheNextRunBooksWhatAnUnfailedRunBooks) {
  if (Db().Dialect().IsPostgres())
    GTEST_SKIP() << "PostgreSQL never ends a transaction on its own";
  TDbConnection& conn = Db().Connection();
  conn.Exec(QStringLiteral("PRAGMA cache_size = 4"));
  QStringList shown;
  FRunControl->SetOnWriteLog([&](const QString& AMsg, TLogType, TQVCalcErrorJumpType, qint64) { shown.append(AMsg); });
  // The room left grows until the claim is written and the disk fills inside the pass.
  QString failure;
  for (qint64 room = 2048; room <= 4 * 1024 * 1024 && failure.isEmpty(); room *= 2) {
    shown.clear();
    FEvents.clear();
    FDisk->Allow(room);
    try {
      ASSERT_FALSE(Run()) << "booked with " << room << " bytes left";
      FAIL() << "the run went on after its transaction was gone";
    } catch (const EDatabaseTransactionLost& e) {
      if (!FEvents.isEmpty())
        failure = e.Message();  // else the claim's own write found the disk full
    } catch (const Exception&) {
    }
    FDisk->Allow(-1);
    ASSERT_TRUE(PassStates().isEmpty()) << "a pass stayed with " << room << " bytes left";
  }
  ASSERT_FALSE(failure.isEmpty());
  EXPECT_TRUE(failure.contains(QStringLiteral("database or disk is full"))) << failure.toStdString();
  FRunControl->SetOnWriteLog(nullptr);
  EXPECT_TRUE(shown.join(u'\n').contains(QStringLiteral("The database has rolled back the pass's transaction")))
      << shown.join(u'\n').toStdString();
  EXPECT_TRUE(PassStates().isEmpty());
  EXPECT_EQ(BookingRows(), 2) << "only the bookings of no pass";
  EXPECT_TRUE(Rows(QStringLiteral("nwm_calclog"), {"calcpassid"}).filter(QRegularExpression(QStringLiteral("^[1-9]"))).isEmpty());
  EXPECT_EQ(FEvents, (QStringList{"begin RUNEXEC", "end failure"}));

  conn.Exec(QStringLiteral("PRAGMA cache_size = -2000"));
  // What an older version left after such a failure: bookings under the rolled-back pass's id.
  for (const char* table : {"nwm_accountrecords", "nwm_payoutrecords"}) {
    TClientSQL torn(Db(), QLatin1String(table), csaInsert);
    torn.AddField(QString::fromLatin1(table[4] == 'a' ? "adressid" : "addressid"), FFixture->Top);
    torn.AddField(QStringLiteral("amount"), 200.0);
    torn.AddField(QStringLiteral("calcpassid"), 1);
    torn.Execute();
  }
  shown.clear();
  FRunControl->SetOnWriteLog([&](const QString& AMsg, TLogType, TQVCalcErrorJumpType, qint64) { shown.append(AMsg); });
  ASSERT_TRUE(Run());
  FRunControl->SetOnWriteLog(nullptr);
  EXPECT_TRUE(shown.join(u'\n').contains(QStringLiteral("Bookings of pass 1, which does not exist, are removed")))
      << shown.join(u'\n').toStdString();
  const qint64 pass = LastPass();
  ExpectTheRunOf(pass);
}

}  // namespace
