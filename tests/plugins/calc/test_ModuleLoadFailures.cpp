// Modules that fail while another module starts: the failure is named against the module it belongs to,
// that module alone goes, the others run, nothing stays registered with code of a library that is gone
// (the CI runs this test under AddressSanitizer too), and the persons module loads again in the process.
#include "plugins/calc/CalcEngineSession.h"

#include "host/apps/HostProgram.h"
#include "host/calc/INWMCalcExtFunc.h"
#include "host/data/DbConnection.h"
#include "host/formula/RecordFormulaFactory.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/PluginManager.h"
#include "host/script/TCVBFrameworkScriptGlobalFunctions.h"

namespace {

const QString Raising = QStringLiteral("BAD executor 100 register=raise");
const QString Working = QStringLiteral("GOOD executor 200");

class ModuleLoadFailuresTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestDatabase::EnsureApplication();
    FTestDb = std::make_unique<TestDatabase>();
  }
  void TearDown() override {
    FSession.reset();
    FTestDb.reset();
  }

  // A host with the libraries loaded in this order on the test database; Start() starts them.
  void Load(const QStringList& ALibraries, const QString& AClient0, const QString& AClient1 = {}) {
    FSession.reset();
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    options.Modules = ALibraries;
    options.Language = QStringLiteral("en");
    options.UserLogin = QStringLiteral("tester");
    FSession = std::make_unique<THostSession>(options);
    const QStringList errors = FSession->LoadModules();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    FSession->OpenDatabase(true);
    HostGlobalSettingsRef().WriteString(QStringLiteral("CALCTEST"), QStringLiteral("CLIENT0"), AClient0);
    HostGlobalSettingsRef().WriteString(QStringLiteral("CALCTEST"), QStringLiteral("CLIENT1"), AClient1);
  }
  QStringList Start() { return FSession->StartModules(); }

  // The modules that run, in load order.
  QStringList Running() const {
    QStringList names;
    for (const TLoadedModule& module : FSession->Modules().Modules())
      if (module.Phase == TModulePhase::StartedEx)
        names.append(module.Name);
    return names;
  }
  template <class I>
  bool Provided() const {
    void* obj = nullptr;
    if (!HostMainInterface()->GetPluginInterface(I::IID, &obj))
      return false;
    IntfPtr<I>::adopt(static_cast<I*>(obj));
    return true;
  }
  INWMCalcRunControl& RunControl() const {
    void* obj = nullptr;
    EXPECT_TRUE(HostMainInterface()->GetPluginInterface(INWMCalcRunControl::IID, &obj));
    IntfPtr<INWMCalcRunControl> control = IntfPtr<INWMCalcRunControl>::adopt(static_cast<INWMCalcRunControl*>(obj));
    return *control;  // provided by a data module: uncounted, lives as long as the module
  }
  // The module ids of the items registered with the engine.
  QStringList Registered() const {
    QStringList ids;
    for (const IntfPtr<INWMCalc>& calc : RunControl().Get_CalcModules({motCalcExecutor, motBruttoCalculation, motCareer}))
      ids.append(calc->Get_ModuleID());
    return ids;
  }
  void RenameTable(const QString& AFrom, const QString& ATo) {
    FSession->Database().Connection().Exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(AFrom, ATo));
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
};

TEST_F(ModuleLoadFailuresTest, AClientFailingAtRegistrationTakesDownItsOwnModuleWhateverTheLoadOrder) {
  const struct {
    const char* Order;
    QStringList Libraries;
    const char* Error;
  } cases[] = {
      // The engine comes after the client: its registration runs inside the engine's creation.
      {"before the engine", {CalcTestLibrary(), EngineLibrary()},
       "CalcTestModule: registration of a calculation client of TdmCalcTestModule failed: BAD cannot register"},
      {"after the engine", {EngineLibrary(), CalcTestLibrary()},
       "CalcTestModule: Create of TdmCalcTestModule failed: BAD cannot register"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Order);
    // Client 1 registers well and goes with its module: the engine keeps nothing of it.
    Load(c.Libraries, Raising, Working);
    EXPECT_EQ(Start(), QStringList{QLatin1String(c.Error)});
    EXPECT_EQ(Running(), QStringList{QStringLiteral("PertrixServer")});
    EXPECT_FALSE(Provided<ICalcTestModule>());
    EXPECT_TRUE(Registered().isEmpty());
    EXPECT_TRUE(RecordFormulaFactory().IsRegistered(QStringLiteral("nwm_products")));
    EXPECT_TRUE(IsMapped(EngineLibrary()));
    EXPECT_FALSE(IsMapped(CalcTestLibrary()));
  }
}

TEST_F(ModuleLoadFailuresTest, ALateFailureInTheEnginesCreationLeavesNothingBehindAndTheModuleLoadsAgain) {
  Load({CalcTestLibrary(), EngineLibrary()}, Working);
  // Reading the module's options is among the last steps of its creation.
  RenameTable(QStringLiteral("main_pluginoptions"), QStringLiteral("main_pluginoptions_away"));
  const QStringList errors = Start();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith(QStringLiteral("PertrixServer: Create of TdmPluginNWMCalculations failed: ")))
      << errors[0].toStdString();
  EXPECT_TRUE(errors[0].contains(QStringLiteral("main_pluginoptions"))) << errors[0].toStdString();
  EXPECT_EQ(Running(), QStringList{QStringLiteral("CalcTestModule")});
  EXPECT_TRUE(Provided<ICalcTestModule>());
  EXPECT_FALSE(Provided<INWMCalcExtFunc>());
  EXPECT_FALSE(Provided<INWMCalcRunControl>());
  EXPECT_FALSE(RecordFormulaFactory().IsRegistered(QStringLiteral("nwm_products")));
  EXPECT_FALSE(TCVBFrameworkScriptGlobalFunctions::GlobalScriptVarExists(QStringLiteral("FinanceCore")));
  EXPECT_FALSE(IsMapped(EngineLibrary()));

  RenameTable(QStringLiteral("main_pluginoptions_away"), QStringLiteral("main_pluginoptions"));
  QString error;
  ASSERT_TRUE(FSession->Modules().Load(EngineLibrary(), &error)) << error.toStdString();
  EXPECT_EQ(FSession->Modules().Start(), QStringList());
  EXPECT_EQ(Running(), (QStringList{QStringLiteral("CalcTestModule"), QStringLiteral("PertrixServer")}));
  // The client that waited registers with the engine that came, and runs.
  EXPECT_EQ(Registered(), QStringList{QStringLiteral("GOOD")});
  EXPECT_TRUE(RunControl().ExecuteCalcModules({QStringLiteral("GOOD")}, EncodeDate(2024, 1, 31)));
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwm_calcpasses"), {QStringLiteral("calcmodule")}),
            QStringList{QStringLiteral("GOOD")});
}

TEST_F(ModuleLoadFailuresTest, NwmhostNamesTheFailingModuleAndEndsWithoutACrash) {
  const QStringList modules = {"--no-default-modules", "--module", CalcTestLibrary(), "--module", EngineLibrary()};
  const auto nwmhost = [&](const QString& ACommand) {
    return RunHostProgram(QStringLiteral("nwmhost"),
                          QStringList{"--db", FTestDb->Url(), "--language", "en", "--user", "tester"} + modules + QStringList{ACommand});
  };
  const THostProgramRun init = nwmhost(QStringLiteral("init"));
  ASSERT_EQ(init.ExitCode, 0) << init.Err.toStdString();
  {
    std::unique_ptr<TDatabase> db = FTestDb->OpenAnother({QStringLiteral("host/framework/catalogue/framework.json")});
    TGlobalSettings(*db).WriteString(QStringLiteral("CALCTEST"), QStringLiteral("CLIENT0"), Raising);
  }
  const THostProgramRun run = nwmhost(QStringLiteral("modules"));
  EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains(
      QStringLiteral("CalcTestModule: registration of a calculation client of TdmCalcTestModule failed: BAD cannot register")))
      << run.Err.toStdString();
  EXPECT_TRUE(run.Out.contains(QStringLiteral("PertrixServer"))) << run.Out.toStdString();
}

}  // namespace
