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
        "  Premium invoices", "Configuration", "  Products", "  Cancellation", "  Booking splitter", "Reports", "  Addresses: Address list",
        "  Addresses: Address", "  Journal: Journal", "  Statistic: Contracts", "  Statistic: Claims", "  Statistic: Premium invoices",
        "Reminders", "  Due reminders"}},
      {"de",
       {"Vertrieb", "  Verträge Übersicht", "  Beraterkonten", "  Produkte", "  Schadenfälle", "  Abrechnung", "  Verträge Ablaufliste",
        "  Prämienrechnungen", "Konfiguration", "  Produkte", "  Storno", "  Buchungsaufteiler", "Berichte", "  Adressen: Adressliste",
        "  Adressen: Adresse", "  Journal: Journal", "  Statistik: Policen", "  Statistik: Schadenfälle", "  Statistik: Prämienrechnungen",
        "Erinnerungen", "  Fällige Erinnerungen"}},
  };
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
// answers 1; a table nobody shows is refused.
TEST(nwmclient, OpensARecordThroughItsTablesActionHandler) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  const QStringList base{QStringLiteral("--db"), testDb.Url(), QStringLiteral("--no-default-modules"), QStringLiteral("--module"),
                         BuildPath(QStringLiteral("plugins/Pertrix.so")), QStringLiteral("--print-menu")};
  const THostProgramRun shown = RunHostProgram(QStringLiteral("nwmclient"), base + QStringList{QStringLiteral("--open"), QStringLiteral("nwm_products:5000000001")});
  ASSERT_EQ(shown.ExitCode, 0) << shown.Err.toStdString();
  EXPECT_TRUE(shown.Out.startsWith(QStringLiteral("nwm_products:5000000001: 1\n"))) << shown.Out.toStdString();
  const THostProgramRun refused = RunHostProgram(QStringLiteral("nwmclient"), base + QStringList{QStringLiteral("--open"), QStringLiteral("adresses:1")});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_TRUE(refused.Err.contains(QStringLiteral("no module shows records of \"adresses\""))) << refused.Err.toStdString();
}

}  // namespace
