// nwmclient started offscreen: the form manager's entries under their sections, in the active language.
#include "host/apps/HostProgram.h"

#include "host/data/ClientSQL.h"
#include "support/AccessFixture.h"
#include "support/TestDatabase.h"

#include "host/data/DatabaseClaim.h"
#include "host/data/DatabaseUpgrade.h"
#include "host/data/DbConnection.h"
#include "host/data/ScopedTransaction.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// What any DDL would change: SQLite counts every change of its schema; on PostgreSQL a view or trigger made
// again gets a new object id, a function replaced a new row version.
QString SchemaSignature(TDatabase& ADb) {
  const QString sql = ADb.Dialect().IsPostgres()
                          ? QStringLiteral("SELECT (SELECT string_agg(c.oid::text, ',' ORDER BY c.oid) FROM pg_class c JOIN pg_namespace n "
                                           "ON n.oid = c.relnamespace WHERE n.nspname = current_schema()) || '/' || "
                                           "(SELECT string_agg(t.oid::text, ',' ORDER BY t.oid) FROM pg_trigger t) || '/' || "
                                           "(SELECT string_agg(p.xmin::text, ',' ORDER BY p.oid) FROM pg_proc p JOIN pg_namespace n "
                                           "ON n.oid = p.pronamespace WHERE n.nspname = current_schema())")
                          : QStringLiteral("PRAGMA schema_version");
  QString signature;
  ADb.Connection().Select(sql, {}, [&](const TDbRow& ARow) { signature = ARow.value(0).toString(); });
  return signature;
}

// The client's modules on the database, for nwmhost (ACommand "init") or the client (none: its menus).
QStringList EveryModule(const QString& AUrl, const QString& ACommand = {}) {
  QStringList args{QStringLiteral("--db"), AUrl, QStringLiteral("--no-default-modules")};
  for (const char* module : {"Pertrix", "Calvane", "Forexa", "Pecuma"})
    args << QStringLiteral("--module") << BuildPath(QStringLiteral("plugins/%1.so").arg(QLatin1String(module)));
  return args << (ACommand.isEmpty() ? QStringLiteral("--print-menu") : ACommand);
}

// Client starts while the tables stand as the catalogues say: none changes the schema, two started together
// both open after an upgrade one of them made, and a start during a calculation run (its claim held, its pass
// writing) opens without waiting for it, the run committing as without it. An upgrade that is due then is
// refused naming the run instead of waiting for it (or deadlocking with it).
TEST(nwmclient, StartsBesideOtherClientsAndRunsWithoutTouchingACurrentSchema) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  TDatabase& db = testDb.db();
  const THostProgramRun init = RunHostProgram(QStringLiteral("nwmhost"), EveryModule(testDb.Url(), QStringLiteral("init")));
  ASSERT_EQ(init.ExitCode, 0) << init.Err.toStdString();
  const QString initialised = SchemaSignature(db);
  const THostProgramRun first = RunHostProgram(QStringLiteral("nwmclient"), EveryModule(testDb.Url()));
  ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString();
  EXPECT_EQ(SchemaSignature(db), initialised) << "a client's start changed the schema";

  // An older database (no fingerprints: every table and view is looked at again), two clients at once.
  for (int round = 0; round < 5; ++round) {
    db.Connection().Exec(QStringLiteral("DELETE FROM nwm_catalogueversions"));
    QProcess clients[2];
    for (QProcess& client : clients) {
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
      client.setProcessEnvironment(environment);
      client.start(BuildPath(QStringLiteral("bin/nwmclient")), EveryModule(testDb.Url()));
    }
    for (QProcess& client : clients) {
      ASSERT_TRUE(client.waitForFinished(120000)) << "round " << round;
      EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(client.exitCode(), 0) << "round " << round << ": " << client.readAllStandardError().toStdString();
    }
  }
  const QString upgraded = SchemaSignature(db);
  ASSERT_EQ(RunHostProgram(QStringLiteral("nwmclient"), EveryModule(testDb.Url())).ExitCode, 0);
  EXPECT_EQ(SchemaSignature(db), upgraded);

  // A run: its claim, and its pass writing in a transaction that stays open while the client starts.
  const auto during = [&](const std::function<void()>& AStart) {
    TDatabaseClaim claim(db, QStringLiteral("calculation"), QStringLiteral("calculation run"), QStringLiteral("clerk"));
    TScopedTransaction pass(db);
    db.Connection().Exec(QStringLiteral("DELETE FROM nwm_globalsettings WHERE section = 'RUN'"));
    db.Connection().Exec(QStringLiteral("INSERT INTO nwm_globalsettings (section, name, value) VALUES ('RUN', 'PASS', '1')"));
    db.Connection().Exec(QStringLiteral("UPDATE nwm_globalsettings SET value = '2' WHERE section = 'RUN' AND name = 'PASS'"));
    AStart();
    pass.Commit();
  };
  during([&] {
    const THostProgramRun client = RunHostProgram(QStringLiteral("nwmclient"), EveryModule(testDb.Url()));
    EXPECT_EQ(client.ExitCode, 0) << client.Err.toStdString();
  });
  QStringList written;
  db.Connection().Select(QStringLiteral("SELECT value FROM nwm_globalsettings WHERE section = 'RUN'"), {},
                         [&](const TDbRow& ARow) { written << ARow.value(0).toString(); });
  EXPECT_EQ(written, QStringList{QStringLiteral("2")});
  EXPECT_EQ(SchemaSignature(db), upgraded);

  db.Connection().Exec(QStringLiteral("DELETE FROM nwm_catalogueversions"));
  during([&] {
    const THostProgramRun client = RunHostProgram(QStringLiteral("nwmclient"), EveryModule(testDb.Url()));
    EXPECT_EQ(client.ExitCode, 1);
    EXPECT_TRUE(client.Err.contains(QStringLiteral("cannot be upgraded now"))) << client.Err.toStdString();
    EXPECT_TRUE(client.Err.contains(QStringLiteral("calculation run started by clerk"))) << client.Err.toStdString();
  });
  EXPECT_EQ(RunHostProgram(QStringLiteral("nwmclient"), EveryModule(testDb.Url())).ExitCode, 0);
  EXPECT_TRUE(DatabaseIsCurrent(db));
}

// nwmhost's init with its default modules sets up the tables of the client's modules too: the client's
// first start with its own default modules finds the database current, so it opens while a run holds the
// database. Where an upgrade is still due then (the fingerprints gone), the refusal is in the user's language.
TEST(nwmclient, OpensADatabaseThatTheServersInitSetUpWhileARunGoesOn) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  TDatabase& db = testDb.db();
  const THostProgramRun init = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("init")});
  ASSERT_EQ(init.ExitCode, 0) << init.Err.toStdString();
  const QString initialised = SchemaSignature(db);
  const auto client = [&](const char* ALanguage) {
    return RunHostProgram(QStringLiteral("nwmclient"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("--language"),
                                                        QLatin1String(ALanguage), QStringLiteral("--print-menu")});
  };
  {
    TDatabaseClaim run(db, QStringLiteral("calculation"), QStringLiteral("calculation run"), QStringLiteral("clerk"));
    const THostProgramRun started = client("en");
    EXPECT_EQ(started.ExitCode, 0) << started.Err.toStdString();
    EXPECT_TRUE(started.Out.contains(QStringLiteral("Earnings in PIP"))) << started.Out.toStdString();
    EXPECT_EQ(SchemaSignature(db), initialised) << "the client's first start upgraded the database";

    db.Connection().Exec(QStringLiteral("DELETE FROM nwm_catalogueversions"));
    const THostProgramRun refused = client("de");
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_TRUE(refused.Err.contains(QStringLiteral("nwmclient: Die Tabellen der Datenbank können jetzt nicht für diese Version "
                                                    "aktualisiert werden: Der Abrechnungslauf, den clerk am ")))
        << refused.Err.toStdString();
  }
  EXPECT_EQ(client("en").ExitCode, 0);
}

TEST(nwmclient, ListsTheTenFormManagerEntriesUnderTheirSectionsAndTheReminders) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  const struct {
    const char* Language;
    QStringList Menu;
  } cases[] = {
      {"en",
       {"Sales", "  Contracts Overview", "  Sales accounts", "  Products", "  Claims", "  Calculation", "  Contracts Expirationlist",
        "  Premium invoices", "Configuration", "  Products", "  Cancellation", "  Booking splitter", "Import", "  Contracts", "Reports", "  Addresses: Address list",
        "  Addresses: Address", "  Journal: Journal", "  Statistic: Contracts", "  Statistic: Claims", "  Statistic: Premium invoices",
        "  Contract accounts: Statement of account", "  Contract accounts: Single booking", "  Persons: Statement of account",
        "  Persons: Downline", "  Persons: Account lists", "  Contractlists: All branches", "  Contractlists: Insurance policies",
        "  Contractlists: Motor vehicle insurance", "  Contractlists: Financial contracts", "  Contracts: All branches",
        "  Contracts: Insurance policies", "  Contracts: Motor vehicle insurance", "  Contracts: Financial contracts", "  Claims: Claim",
        "  Claims: Claim list", "  Premium invoices: Premium invoice list", "  Premium invoices: Premium invoice",
        "Reminders", "  Due reminders", "Addresses", "  Addresses", "  New address...", "Record", "  Open record", "Administration", "  Users", "Language", "  Deutsch", "  English"}},
      {"de",
       {"Vertrieb", "  Verträge Übersicht", "  Beraterkonten", "  Produkte", "  Schadenfälle", "  Abrechnung", "  Verträge Ablaufliste",
        "  Prämienrechnungen", "Konfiguration", "  Produkte", "  Storno", "  Buchungsaufteiler", "Import", "  Verträge und Policen", "Berichte", "  Adressen: Adressliste",
        "  Adressen: Adresse", "  Journal: Journal", "  Statistik: Policen", "  Statistik: Schadenfälle", "  Statistik: Prämienrechnungen",
        "  Vertragskonten: Kontoauszug", "  Vertragskonten: Einzelbuchung", "  Personen: Kontoauszug", "  Personen: Downline",
        "  Personen: Kontolisten", "  Policenlisten: Alle Sparten", "  Policenlisten: Versicherungsverträge",
        "  Policenlisten: Motorfahrzeugversicherungen", "  Policenlisten: Finanzverträge", "  Policen: Alle Sparten",
        "  Policen: Versicherungsverträge", "  Policen: Motorfahrzeugversicherungen", "  Policen: Finanzverträge", "  Schadenfälle: Schadenfall",
        "  Schadenfälle: Schadenfallliste", "  Prämienrechnungen: Prämienrechnungsliste", "  Prämienrechnungen: Prämienrechnung",
        "Erinnerungen", "  Fällige Erinnerungen", "Adressen", "  Adressen", "  Neue Adresse...", "Datensatz", "  Datensatz öffnen", "Verwaltung", "  Benutzer", "Sprache", "  Deutsch",
        "  English"}},
  };
  // nwmhost init grants the forms' rights to the administrator (the first user).
  const THostProgramRun init = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("--no-default-modules"), QStringLiteral("--module"),
                                                                          BuildPath(QStringLiteral("plugins/Pertrix.so")), QStringLiteral("init")});
  ASSERT_EQ(init.ExitCode, 0) << init.Err.toStdString();
  for (const auto& c : cases) {
    const THostProgramRun run = RunHostProgram(
        QStringLiteral("nwmclient"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("--no-default-modules"), QStringLiteral("--module"),
                                      BuildPath(QStringLiteral("plugins/Pertrix.so")),
                                      QStringLiteral("--language"), QLatin1String(c.Language), QStringLiteral("--print-menu")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out.split(u'\n', Qt::SkipEmptyParts), c.Menu) << run.Out.toStdString();
  }
}

// The client shows a record through its table's handler: the persons module opens it in its editor and
// answers 1 (0 for no such record); an address opens in the address card; a table nobody shows is refused.
TEST(nwmclient, OpensARecordThroughItsTablesActionHandler) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  const QStringList base{QStringLiteral("--db"), testDb.Url(), QStringLiteral("--no-default-modules"), QStringLiteral("--module"),
                         BuildPath(QStringLiteral("plugins/Pertrix.so")), QStringLiteral("--print-menu")};
  // A contract that does not exist is not shown, and the client says so.
  const THostProgramRun missing = RunHostProgram(QStringLiteral("nwmclient"), base + QStringList{QStringLiteral("--open"), QStringLiteral("nwm_products:5000000001")});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_TRUE(missing.Out.startsWith(QStringLiteral("nwm_products:5000000001: 0\n"))) << missing.Out.toStdString();
  EXPECT_TRUE(missing.Err.contains(QStringLiteral("The record nwm_products:5000000001 cannot be shown: it does not exist or is hidden from you")))
      << missing.Err.toStdString();
  const THostProgramRun refused = RunHostProgram(QStringLiteral("nwmclient"), base + QStringList{QStringLiteral("--open"), QStringLiteral("crm_outbox:1")});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_TRUE(refused.Err.contains(QStringLiteral("no module shows records of \"crm_outbox\""))) << refused.Err.toStdString();
  // An address opens in the address card; one that does not exist opens nothing, as a contract.
  {
    TDatabase db(testDb.Url(), {TestDatabase::SourcePath(QStringLiteral("host/modules/catalogue/addresses.json"))});
    TClientSQL address(db, QStringLiteral("adresses"), csaInsert);
    address.AddField(QStringLiteral("name"), QStringLiteral("Meier"));
    ASSERT_EQ(address.Execute(), 1);
  }
  const THostProgramRun card = RunHostProgram(QStringLiteral("nwmclient"), base + QStringList{QStringLiteral("--open"), QStringLiteral("adresses:1")});
  ASSERT_EQ(card.ExitCode, 0) << card.Err.toStdString();
  EXPECT_TRUE(card.Out.startsWith(QStringLiteral("adresses:1: 1\n"))) << card.Out.toStdString();
  const THostProgramRun none = RunHostProgram(QStringLiteral("nwmclient"), base + QStringList{QStringLiteral("--open"), QStringLiteral("adresses:2")});
  EXPECT_EQ(none.ExitCode, 1);
  EXPECT_TRUE(none.Out.startsWith(QStringLiteral("adresses:2: 0\n"))) << none.Out.toStdString();
  EXPECT_TRUE(none.Err.contains(QStringLiteral("The record adresses:2 cannot be shown: it does not exist or is hidden from you"))) << none.Err.toStdString();
}

// A claim hidden from the user (its contract is outside his access filter) cannot be shown: the client says
// so and goes on (here to its menus); the claim he may see opens.
TEST(nwmclient, AHiddenClaimIsSaidToBeBeyondShowingAndTheClientGoesOn) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  const auto host = [&](const QStringList& AArgs) {
    const THostProgramRun run = RunHostProgram(QStringLiteral("nwmhost"), QStringList{QStringLiteral("--db"), testDb.Url(), QStringLiteral("--user"),
                                                                                      QStringLiteral("admin")} + AArgs);
    EXPECT_EQ(run.ExitCode, 0) << AArgs.join(u' ').toStdString() << ": " << run.Err.toStdString();
  };
  host({QStringLiteral("init")});
  TAccessFixture fixture;
  qint64 visible = -1, hidden = -1;
  {
    TDatabase db(testDb.Url(), {TestDatabase::SourcePath(QStringLiteral("host/modules/catalogue/addresses.json")),
                                TestDatabase::SourcePath(QStringLiteral("plugins/src/persons/data/catalogue.json")),
                                TestDatabase::SourcePath(QStringLiteral("plugins/src/persons/data/import.json")),
                                TestDatabase::SourcePath(QStringLiteral("plugins/src/persons/data/calculation.json"))});
    fixture = TAccessFixture::Fill(db);
    for (const char* contract : {"K1", "K3"}) {
      TClientSQL claim(db, QStringLiteral("nwm_claims"), csaInsert);
      claim.AddField(QStringLiteral("claimno"), QLatin1String(contract));
      claim.AddField(QStringLiteral("contractid"), fixture[QLatin1String(contract)]);
      (QLatin1String(contract) == QLatin1String("K1") ? visible : hidden) = claim.Execute();
    }
  }
  host({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("ben")});
  host({QStringLiteral("acl"), QStringLiteral("ben"), QStringLiteral("--address"), QString::number(fixture[QStringLiteral("Ben")]),
        QStringLiteral("--grant"), QStringLiteral("SALESPERSONCONTRACTACL")});
  host({QStringLiteral("user"), QStringLiteral("grant"), QStringLiteral("ben"), QStringLiteral("Sales/Claims"), QStringLiteral("Sales/Contracts Overview")});
  const QStringList base{QStringLiteral("--db"), testDb.Url(), QStringLiteral("--user"), QStringLiteral("ben"), QStringLiteral("--language"),
                         QStringLiteral("en"), QStringLiteral("--print-menu"), QStringLiteral("--open")};
  const QString hiddenClaim = QStringLiteral("nwm_claims:%1").arg(hidden);
  const THostProgramRun refused = RunHostProgram(QStringLiteral("nwmclient"), base + QStringList{hiddenClaim});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_TRUE(refused.Out.startsWith(hiddenClaim + QStringLiteral(": 0\n"))) << refused.Out.toStdString();
  EXPECT_TRUE(refused.Out.contains(QStringLiteral("Erinnerungen")) || refused.Out.contains(QStringLiteral("Reminders"))) << "the menus follow";
  EXPECT_TRUE(refused.Err.contains(QStringLiteral("nwmclient: The record %1 cannot be shown: ").arg(hiddenClaim))) << refused.Err.toStdString();
  const THostProgramRun shown = RunHostProgram(QStringLiteral("nwmclient"), base + QStringList{QStringLiteral("nwm_claims:%1").arg(visible)});
  EXPECT_EQ(shown.ExitCode, 0) << shown.Err.toStdString();
  EXPECT_TRUE(shown.Out.startsWith(QStringLiteral("nwm_claims:%1: 1\n").arg(visible))) << shown.Out.toStdString();
}

}  // namespace
