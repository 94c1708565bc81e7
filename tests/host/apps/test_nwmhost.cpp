// nwmhost as a user runs it: the first command of the README, a second start, and bad command lines.
#include "host/apps/HostProgram.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

TEST(nwmhost, InitCreatesTheDatabaseWithThePersonsModuleAndASecondRunFindsItUpToDate) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  const THostProgramRun first = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("init")});
  ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString();
  EXPECT_TRUE(first.Out.contains(QStringLiteral("created table nwm_stornoruleitems"))) << first.Out.toStdString();
  EXPECT_TRUE(first.Out.contains(QStringLiteral("PertrixServer \"Finanzvertrieb\""))) << first.Out.toStdString();
  EXPECT_TRUE(first.Out.contains(QStringLiteral("data modules: TdmPluginQVNWMMain, TdmPluginNWMCalculations"))) << first.Out.toStdString();

  const THostProgramRun second = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("init")});
  EXPECT_EQ(second.ExitCode, 0) << second.Err.toStdString();
  EXPECT_TRUE(second.Out.contains(QStringLiteral("Database is up to date"))) << second.Out.toStdString();

  const THostProgramRun modules = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("--language"),
                                                                             QStringLiteral("en"), QStringLiteral("modules")});
  EXPECT_EQ(modules.ExitCode, 0) << modules.Err.toStdString();
  EXPECT_TRUE(modules.Out.contains(QStringLiteral("rights: 100 101 102 104"))) << modules.Out.toStdString();
  EXPECT_TRUE(modules.Out.contains(QStringLiteral("menu: Sales / Premium invoices (TfrmPluginPremiumInvoices)"))) << modules.Out.toStdString();
}

TEST(nwmhost, BadCommandLinesFailWithAClearMessage) {
  const struct {
    QStringList Args;
    int ExitCode;
    const char* Message;
  } cases[] = {
      {{}, 2, "usage: nwmhost"},
      {{QStringLiteral("frobnicate")}, 2, "unknown command \"frobnicate\""},
      {{QStringLiteral("--db")}, 1, "Option --db needs a value"},
      {{QStringLiteral("--colour"), QStringLiteral("red"), QStringLiteral("init")}, 1, "Unknown option --colour"},
      {{QStringLiteral("--db"), QStringLiteral("mysql://somewhere/db"), QStringLiteral("init")}, 1, "mysql://somewhere/db"},
      {{QStringLiteral("init"), QStringLiteral("extra")}, 2, "takes no arguments"},
      {{QStringLiteral("--no-default-modules"), QStringLiteral("--module"), QStringLiteral("/nonexistent/Module.so"),
        QStringLiteral("--db"), QStringLiteral("sqlite::memory:"), QStringLiteral("init")}, 1, "file not found"},
  };
  for (const auto& c : cases) {
    const THostProgramRun run = RunHostProgram(QStringLiteral("nwmhost"), c.Args);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Args.join(u' ').toStdString();
    EXPECT_TRUE(run.Err.contains(QLatin1String(c.Message))) << c.Args.join(u' ').toStdString() << ": " << run.Err.toStdString();
  }
}

}  // namespace
