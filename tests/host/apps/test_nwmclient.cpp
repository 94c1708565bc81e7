// nwmclient started offscreen: the form manager's entries under their sections, in the active language.
#include "host/apps/HostProgram.h"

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
// answers 1; an address opens in the address card; a table nobody shows is refused.
TEST(nwmclient, OpensARecordThroughItsTablesActionHandler) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  const QStringList base{QStringLiteral("--db"), testDb.Url(), QStringLiteral("--no-default-modules"), QStringLiteral("--module"),
                         BuildPath(QStringLiteral("plugins/Pertrix.so")), QStringLiteral("--print-menu")};
  const THostProgramRun shown = RunHostProgram(QStringLiteral("nwmclient"), base + QStringList{QStringLiteral("--open"), QStringLiteral("nwm_products:5000000001")});
  ASSERT_EQ(shown.ExitCode, 0) << shown.Err.toStdString();
  EXPECT_TRUE(shown.Out.startsWith(QStringLiteral("nwm_products:5000000001: 1\n"))) << shown.Out.toStdString();
  const THostProgramRun refused = RunHostProgram(QStringLiteral("nwmclient"), base + QStringList{QStringLiteral("--open"), QStringLiteral("crm_outbox:1")});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_TRUE(refused.Err.contains(QStringLiteral("no module shows records of \"crm_outbox\""))) << refused.Err.toStdString();
  // An address opens in the address card.
  const THostProgramRun card = RunHostProgram(QStringLiteral("nwmclient"), base + QStringList{QStringLiteral("--open"), QStringLiteral("adresses:1")});
  ASSERT_EQ(card.ExitCode, 0) << card.Err.toStdString();
  EXPECT_TRUE(card.Out.startsWith(QStringLiteral("adresses:1: 1\n"))) << card.Out.toStdString();
}

}  // namespace
