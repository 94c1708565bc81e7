// The loader and the life cycle, on two small fixture modules loaded through the real loader.
#include <QTemporaryFile>
#include "host/framework/MappedLibraries.h"
#include "fixtures/FixtureJournal.h"

#include "host/framework/HostRegistries.h"
#include "host/framework/ModuleFailures.h"
#include "host/framework/PluginManager.h"

#include <gtest/gtest.h>

namespace {

// The fixture libraries are found through BuildPath and loaded through the real loader, not linked
// in.
const QString Alpha = BuildPath(QStringLiteral("tests/fixtures/FixtureAlpha.so"));
const QString Beta = BuildPath(QStringLiteral("tests/fixtures/FixtureBeta.so"));

class PluginManagerTest : public ::testing::Test {
protected:
  // The journal is shared by all fixture modules and all tests. It is cleared first, so each
  // test's expectations see only its own entries.
  void SetUp() override { FixtureJournal().clear(); }
  // The fixtures read these variables to pick a step that fails or reports. They are unset so that
  // the next test starts without them.
  void TearDown() override {
    qunsetenv("NWM_FIXTURE_FAIL");
    qunsetenv("NWM_FIXTURE_REPORT");
  }

  // ASSERT_TRUE inside a helper returns only from LoadBoth, not from the test. Callers go on after
  // a failed load, so their later checks fail too.
  void LoadBoth() {
    QString error;
    ASSERT_TRUE(FModules.Load(Alpha, &error)) << error.toStdString();
    ASSERT_TRUE(FModules.Load(Beta, &error)) << error.toStdString();
  }
  QStringList Journal(const QString& AFilter) const { return FixtureJournal().filter(AFilter); }

  // Declared before FModules, so the registries are built before the plugin manager and destroyed
  // after it.
  THostRegistries FRegistries;
  TPluginManager FModules;
};

// The order is Alpha's two data modules, then Beta's, each First before Second.
QStringList StepForAll(const QString& AStep) {
  return {QStringLiteral("Alpha First ") + AStep, QStringLiteral("Alpha Second ") + AStep, QStringLiteral("Beta First ") + AStep,
          QStringLiteral("Beta Second ") + AStep};
}

// Loading registers each library's list and link in load order. Each start step then runs on all
// four data modules before the next step starts. BeforeUnInit and Destroy run newest first, and
// each library's registrations are undone in reverse: Beta before Alpha, link before list.
TEST_F(PluginManagerTest, EachStepRunsForEveryDataModuleBeforeTheNextAndStopRunsNewestFirst) {
  LoadBoth();
  EXPECT_EQ(FRegistries.PrintLinks.Names(), (QStringList{QStringLiteral("AlphaComponent"), QStringLiteral("BetaComponent")}));
  // Start returns the error texts of failed steps, so an empty list means every step succeeded.
  EXPECT_TRUE(FModules.Start().isEmpty());
  FModules.UnloadAll();

  QStringList expected = {QStringLiteral("Alpha register list"), QStringLiteral("Alpha register link"),
                          QStringLiteral("Beta register list"), QStringLiteral("Beta register link")};
  for (const char* step : {"Create", "Init", "SetLanguage", "AfterStartup", "AfterStartupEx1", "AfterStartupEx2", "AfterStartupEx3"})
    expected += StepForAll(QLatin1String(step));
  for (const char* step : {"BeforeUnInit", "Destroy"}) {
    QStringList all = StepForAll(QLatin1String(step));
    std::reverse(all.begin(), all.end());
    expected += all;
  }
  expected += {QStringLiteral("Beta unregister link"), QStringLiteral("Beta free list"), QStringLiteral("Alpha unregister link"),
               QStringLiteral("Alpha free list")};
  EXPECT_EQ(FixtureJournal(), expected);
  EXPECT_EQ(FRegistries.PrintLinks.Count(), 0);
  EXPECT_FALSE(IsMapped(Alpha));
  EXPECT_FALSE(IsMapped(Beta));
}

// Beta's third load-time registration fails. Its two earlier registrations are undone in reverse
// and its library is unmapped. Alpha stays loaded, keeps its print link and still reaches
// MaxStartUpLevel.
TEST_F(PluginManagerTest, FailingRegistrationIsUndoneInReverseAndTheLibraryUnloaded) {
  qputenv("NWM_FIXTURE_FAIL", "Beta:register");
  QString error;
  ASSERT_TRUE(FModules.Load(Alpha, &error));
  EXPECT_FALSE(FModules.Load(Beta, &error));
  EXPECT_EQ(error.toStdString(), "Beta: load-time registration 3 (FixtureFailing: a step that may fail) failed: register refused on purpose");
  EXPECT_EQ(Journal(QStringLiteral("Beta")), (QStringList{QStringLiteral("Beta register list"), QStringLiteral("Beta register link"),
                                                          QStringLiteral("Beta unregister link"), QStringLiteral("Beta free list")}));
  EXPECT_EQ(FRegistries.PrintLinks.Names(), QStringList{QStringLiteral("AlphaComponent")});
  EXPECT_FALSE(IsMapped(Beta));
  // The host carries on with the other module.
  EXPECT_TRUE(FModules.Start().isEmpty());
  ASSERT_EQ(FModules.Modules().size(), 1u);
  EXPECT_EQ(FModules.Modules().front().StartUpLevel, TPluginManager::MaxStartUpLevel);
}

// Each case fails a different step of Beta's TdmFirst. Start returns just that error, and Beta is
// stopped, freed and unmapped, while Alpha runs on to the top level.
TEST_F(PluginManagerTest, FailingStepTakesDownItsModuleAlone) {
  struct TCase {
    const char* Fail;
    const char* Error;
  };
  const TCase cases[] = {
      {"Beta:Create", "Beta: Create of TdmFirst failed: Create refused on purpose"},
      {"Beta:Init", "Beta: Init of TdmFirst failed: Init refused on purpose"},
      {"Beta:AfterStartupEx2", "Beta: AfterStartupEx(2) of TdmFirst failed: AfterStartupEx2 refused on purpose"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fail);
    // Cleared per case, so Journal("Beta") sees only this case's entries.
    FixtureJournal().clear();
    qputenv("NWM_FIXTURE_FAIL", c.Fail);
    LoadBoth();
    EXPECT_EQ(FModules.Start(), QStringList{QLatin1String(c.Error)});
    ASSERT_EQ(FModules.Modules().size(), 1u);
    EXPECT_EQ(FModules.Modules().front().Name, QStringLiteral("Alpha"));
    EXPECT_EQ(FModules.Modules().front().StartUpLevel, TPluginManager::MaxStartUpLevel);
    EXPECT_FALSE(IsMapped(Beta));
    EXPECT_TRUE(Journal(QStringLiteral("Beta")).endsWith(QStringLiteral("Beta free list")));
    // Unloading at the end of each case lets the next case load both libraries again, since a
    // loaded path is refused.
    FModules.UnloadAll();
  }
}

// A failure that an object of one module meets inside another module's step takes down the first module
// alone, once that step has returned: it is stopped, destroyed and unloaded; the step's module goes on.
TEST_F(PluginManagerTest, AFailureReportedAgainstAnotherModuleTakesThatModuleDownAfterTheStep) {
  // Beta's Init reports a failure against Alpha.
  qputenv("NWM_FIXTURE_REPORT", "Beta:Init:Alpha");
  LoadBoth();
  EXPECT_EQ(FModules.Start(), QStringList{"Alpha: a reported step of TdmSecond failed: reported on purpose"});
  ASSERT_EQ(FModules.Modules().size(), 1u);
  EXPECT_EQ(FModules.Modules().front().Name, QStringLiteral("Beta"));
  EXPECT_EQ(FModules.Modules().front().StartUpLevel, TPluginManager::MaxStartUpLevel);
  EXPECT_FALSE(IsMapped(Alpha));
  // Takes the entries after "Beta First Init". The first seven show that Alpha is taken down in
  // full before Beta's Second data module gets its Init.
  const QStringList afterBetaInit = FixtureJournal().mid(FixtureJournal().indexOf(QStringLiteral("Beta First Init")) + 1);
  EXPECT_EQ(afterBetaInit.mid(0, 7),
            (QStringList{"Alpha Second BeforeUnInit", "Alpha First BeforeUnInit", "Alpha Second Destroy", "Alpha First Destroy",
                         "Alpha unregister link", "Alpha free list", "Beta Second Init"}));
  // Outside every step nobody takes the report.
  EXPECT_FALSE(ReportModuleFailure(FixtureModules().value(QStringLiteral("Beta First")), QStringLiteral("late"), QStringLiteral("x")));
  // Once the steps are over no module is current, which is why the report above was refused.
  EXPECT_FALSE(CurrentModule());
}

// LanguageChanged runs SetLanguage alone, in the same forward order as at start.
TEST_F(PluginManagerTest, LanguageChangeRunsSetLanguageAgain) {
  LoadBoth();
  FModules.Start();
  FixtureJournal().clear();
  FModules.LanguageChanged();
  EXPECT_EQ(FixtureJournal(), StepForAll(QStringLiteral("SetLanguage")));
}

// Each bad library gives its own reason: a missing path, a real library with no registration
// table, and a text file. Loading Alpha twice is refused and leaves one module.
TEST_F(PluginManagerTest, BadLibrariesAreRefusedWithTheirReason) {
  QTemporaryFile notALibrary;
  ASSERT_TRUE(notALibrary.open());
  notALibrary.write("not a shared library");
  // The text is flushed so that it is in the file when the loader opens it by name.
  notALibrary.flush();
  struct TCase {
    QString Path;
    const char* Reason;
  };
  const TCase cases[] = {
      {BuildPath(QStringLiteral("tests/fixtures/Missing.so")), "file not found"},
      {BuildPath(QStringLiteral("lib/libnwm_rtl.so")), "handed no registration table"},
      {notALibrary.fileName(), "cannot open the library"},
  };
  for (const TCase& c : cases) {
    QString error;
    EXPECT_FALSE(FModules.Load(c.Path, &error));
    EXPECT_TRUE(error.contains(QLatin1String(c.Reason))) << error.toStdString();
  }
  QString error;
  ASSERT_TRUE(FModules.Load(Alpha, &error));
  EXPECT_FALSE(FModules.Load(Alpha, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("loaded already"))) << error.toStdString();
  EXPECT_EQ(FModules.Modules().size(), 1u);
}

}  // namespace
