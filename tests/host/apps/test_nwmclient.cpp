// nwmclient started offscreen: the form manager's entries under their sections, in the active language.
#include "host/apps/HostProgram.h"

#include "host/data/ClientSQL.h"
#include "support/AccessFixture.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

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
        "Reminders", "  Due reminders", "Record", "  Open record", "Administration", "  Users", "Language", "  Deutsch", "  English"}},
      {"de",
       {"Vertrieb", "  Verträge Übersicht", "  Beraterkonten", "  Produkte", "  Schadenfälle", "  Abrechnung", "  Verträge Ablaufliste",
        "  Prämienrechnungen", "Konfiguration", "  Produkte", "  Storno", "  Buchungsaufteiler", "Import", "  Verträge und Policen", "Berichte", "  Adressen: Adressliste",
        "  Adressen: Adresse", "  Journal: Journal", "  Statistik: Policen", "  Statistik: Schadenfälle", "  Statistik: Prämienrechnungen",
        "  Vertragskonten: Kontoauszug", "  Vertragskonten: Einzelbuchung", "  Personen: Kontoauszug", "  Personen: Downline",
        "  Personen: Kontolisten", "  Policenlisten: Alle Sparten", "  Policenlisten: Versicherungsverträge",
        "  Policenlisten: Motorfahrzeugversicherungen", "  Policenlisten: Finanzverträge", "  Policen: Alle Sparten",
        "  Policen: Versicherungsverträge", "  Policen: Motorfahrzeugversicherungen", "  Policen: Finanzverträge", "  Schadenfälle: Schadenfall",
        "  Schadenfälle: Schadenfallliste", "  Prämienrechnungen: Prämienrechnungsliste", "  Prämienrechnungen: Prämienrechnung",
        "Erinnerungen", "  Fällige Erinnerungen", "Datensatz", "  Datensatz öffnen", "Verwaltung", "  Benutzer", "Sprache", "  Deutsch",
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
  // An address opens in the address card.
  const THostProgramRun card = RunHostProgram(QStringLiteral("nwmclient"), base + QStringList{QStringLiteral("--open"), QStringLiteral("adresses:1")});
  ASSERT_EQ(card.ExitCode, 0) << card.Err.toStdString();
  EXPECT_TRUE(card.Out.startsWith(QStringLiteral("adresses:1: 1\n"))) << card.Out.toStdString();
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
