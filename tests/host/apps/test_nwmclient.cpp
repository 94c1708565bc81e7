// nwmclient started offscreen: the form manager's entries under their sections, in the active language.
#include "host/apps/HostProgram.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

TEST(nwmclient, ListsTheTenFormManagerEntriesUnderTheirSections) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  const struct {
    const char* Language;
    QStringList Menu;
  } cases[] = {
      {"en",
       {"Sales", "  Contracts", "  Sales accounts", "  Products", "  Claims", "  Calculation", "  Contracts expiration",
        "  Premium invoices", "Configuration", "  Calculation", "  Cancellation", "  Booking splitter"}},
      {"de",
       {"Vertrieb", "  Verträge", "  Beraterkonten", "  Produkte", "  Schadenfälle", "  Abrechnung", "  Policen Ablaufliste",
        "  Prämienrechnungen", "Konfiguration", "  Abrechnung", "  Storno", "  Buchungsaufteiler"}},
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

}  // namespace
