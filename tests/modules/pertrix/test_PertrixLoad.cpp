// Loads the built persons module (client or server build, one per test program) through the host loader.
#include "host/framework/MappedLibraries.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/PluginBaseDataModule.h"
#include "host/framework/PluginManager.h"
#include "host/framework/PrintLinks.h"
#include "host/framework/FormDesignerPalette.h"
#include "host/framework/PluginBasePanelComponent.h"
#include "host/framework/ServerBackgroundJobs.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

#ifdef NWM_TEST_SERVER_BUILD
// Server build: two data modules and no form classes.
const QString Library = BuildPath(QStringLiteral("plugins/PertrixServer.so"));
const QStringList DataModules = {QStringLiteral("TdmPluginQVNWMMain"), QStringLiteral("TdmPluginNWMCalculations")};
// Left empty so the tests expect FormClasses() to return null, no print link, no palette controls,
// and a throw when the premium amount control is created.
const QStringList FormClasses;
// Undone in reverse of the server's order.
const QStringList Withdrawals = {QStringLiteral("-TFunctions"), QStringLiteral("-TNWMCalcDefRTTIFunctions"),
                                 QStringLiteral("-TCVBRecordFormulaProcessorDefRTTIFunctions"), QStringLiteral("-nwm_claims"),
                                 QStringLiteral("-nwm_products"), QStringLiteral("-adresses")};
#else
// Client build: the server's two data modules followed by the start-page module.
const QString Library = BuildPath(QStringLiteral("plugins/Pertrix.so"));
const QStringList DataModules = {QStringLiteral("TdmPluginQVNWMMain"), QStringLiteral("TdmPluginNWMCalculations"),
                                 QStringLiteral("TdmPluginNWMStartPageItems")};
const QStringList FormClasses = {
    QStringLiteral("TfrmPluginNWMAddressDetail"),         QStringLiteral("TfrmPluginPersons"),
    QStringLiteral("TfrmPluginPersonsConfig"),            QStringLiteral("TfrmPluginQVNWMProducts"),
    QStringLiteral("TfrmPluginNWMCalculations"),          QStringLiteral("TfrmPluginNWMProductTypes"),
    QStringLiteral("TfrmPluginNWMContractDetailOverview"), QStringLiteral("TfrmPluginContractDueList"),
    QStringLiteral("TfrmPluginNWMStornoSettings"),        QStringLiteral("TfrmNWMPaymentSplitterConfig"),
    QStringLiteral("TfrmPluginNWMClaimsAddressDetail"),   QStringLiteral("TfrmPluginPremiumInvoices"),
    QStringLiteral("TfrmPluginPersonAddManualPayOutDialog"), QStringLiteral("TfrmCVBPayOutRecordDialog"),
    QStringLiteral("TfrmCVBCustomMultiDetailRecordEditor"), QStringLiteral("TfrmPluginNWMQuitContract"),
    QStringLiteral("TfrmPluginSocietyUserACLSettings"),   QStringLiteral("TfrmPluginAgencyUserACLSettings"),

    QStringLiteral("TfrmPluginNWMStartPageContractDueList"), QStringLiteral("TfrmPluginNWMStartPageContractList")};
// Each entry is "-" plus the removed name, matching the journal from RecordWithdrawals; here
// TFunctions is withdrawn last, whereas in the server list it comes first.
const QStringList Withdrawals = {QStringLiteral("-TNWMCalcDefRTTIFunctions"), QStringLiteral("-TCVBRecordFormulaProcessorDefRTTIFunctions"),
                                 QStringLiteral("-nwm_claims"), QStringLiteral("-nwm_products"), QStringLiteral("-adresses"),
                                 QStringLiteral("-TFunctions")};
#endif

// Each test gets its own registries and plugin manager; FRegistries is declared first, so it is
// constructed before FModules and destroyed after it.
class PertrixLoadTest : public ::testing::Test {
protected:
  // A failed load is reported with the loader's error text but does not stop the test; the plugin
  // is then looked up by the file's base name, e.g. "PertrixServer" for plugins/PertrixServer.so,
  // and callers check the result for null.
  TClientPluginBase* Load() {
    QString error;
    EXPECT_TRUE(FModules.Load(Library, &error)) << error.toStdString();
    return FModules.FindPlugin(QFileInfo(Library).baseName());
  }
  // Script modules and REST handlers as they are withdrawn, in one sequence.
  QStringList RecordWithdrawals() {
    // The journal is held by shared_ptr because copies of the lambda stay registered as listeners
    // after this method returns; only Removed changes are recorded, so removing "adresses" appends
    // "-adresses".
    auto journal = std::make_shared<QStringList>();
    const auto record = [journal](TRegistryChange AChange, const QString& AName) {
      if (AChange == TRegistryChange::Removed) journal->append(u'-' + AName);
    };
    // When the script module list has been dropped there is nothing to listen on, so only REST
    // handler removals are journaled.
    if (FRegistries.ScriptModules()) FRegistries.ScriptModules()->AddListener(record);
    FRegistries.RestDetailHandlers.AddListener(record);
    // The listeners must be in place before this call, since the removals are recorded only while
    // UnloadAll runs.
    FModules.UnloadAll();
    return *journal;
  }

  THostRegistries FRegistries;
  TPluginManager FModules;
};

TEST_F(PertrixLoadTest, HandsTheHostItsClassListsInOrder) {
  TClientPluginBase* plugin = Load();
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->ModuleGUIDText(), QStringLiteral("{14003704-5069-4B18-AA23-A71F76B231C2}"));
  QStringList dataModules;
  for (const TDataModuleClass* cls : plugin->DataModuleClasses()) dataModules.append(QLatin1String(cls->ClassName));
  EXPECT_EQ(dataModules, DataModules);
  const TPluginFormClassList* forms = plugin->FormClasses();
  if (FormClasses.isEmpty()) {
    EXPECT_EQ(forms, nullptr);
  } else {
    ASSERT_NE(forms, nullptr);
    QStringList names;
    for (const TPluginFormClass* cls : *forms) names.append(QLatin1String(cls->ClassName));
    EXPECT_EQ(names, FormClasses);
  }
  // Registration order is adresses, nwm_products, nwm_claims; both withdrawal lists end with the
  // reverse of this.
  EXPECT_EQ(FRegistries.RestDetailHandlers.Names(),
            (QStringList{QStringLiteral("adresses"), QStringLiteral("nwm_products"), QStringLiteral("nwm_claims")}));
  EXPECT_TRUE(FRegistries.SkinPanelClasses.Contains(QStringLiteral("TContractCoverageListItem")));
  // A print link is expected only when the build has form classes, i.e. in the client build.
  EXPECT_EQ(FRegistries.PrintLinks.Contains(QStringLiteral("TPersonStructureViewer")), !FormClasses.isEmpty());
}

// The library's export table must contain InitProc and nothing else.
TEST_F(PertrixLoadTest, ExportsInitProcAlone) { EXPECT_EQ(ExportedSymbols(Library), QStringList{QStringLiteral("InitProc")}); }

TEST_F(PertrixLoadTest, UnloadWithdrawsInReverseAndUnmapsTheLibrary) {
  ASSERT_NE(Load(), nullptr);
  EXPECT_TRUE(IsMapped(Library));
  EXPECT_EQ(RecordWithdrawals(), Withdrawals);
  EXPECT_FALSE(IsMapped(Library));
  // After unload the script module, REST handler and print link registries are all empty, while
  // the skin panel class checked below stays registered.
  EXPECT_EQ(FRegistries.ScriptModules()->Count(), 0);
  EXPECT_EQ(FRegistries.RestDetailHandlers.Count(), 0);
  EXPECT_EQ(FRegistries.PrintLinks.Count(), 0);
  // The skin keeps drawing such panels after unload.
  EXPECT_TRUE(FRegistries.SkinPanelClasses.Contains(QStringLiteral("TContractCoverageListItem")));
}

TEST_F(PertrixLoadTest, UnloadAfterTheScriptModuleListWentRemovesNothingFromIt) {
  ASSERT_NE(Load(), nullptr);
  // With the script module list gone, the journal holds only the three REST handler removals, in
  // reverse registration order.
  FRegistries.DropScriptModules();
  EXPECT_EQ(RecordWithdrawals(), (QStringList{QStringLiteral("-nwm_claims"), QStringLiteral("-nwm_products"), QStringLiteral("-adresses")}));
  EXPECT_FALSE(IsMapped(Library));
}

// The skin keeps the module's panel class name after unload; loading the module again finds it there.
TEST_F(PertrixLoadTest, TheModuleLoadsAgainInTheSameProcess) {
  ASSERT_NE(Load(), nullptr);
  // Counts are taken after the first load so that the reload can be checked against them.
  const int scriptModules = FRegistries.ScriptModules()->Count();
  const int restHandlers = FRegistries.RestDetailHandlers.Count();
  FModules.UnloadAll();
  EXPECT_FALSE(IsMapped(Library));
  ASSERT_NE(Load(), nullptr);
  // FindAll returning exactly one entry shows the reload did not register the kept panel class
  // name a second time.
  EXPECT_EQ(FRegistries.SkinPanelClasses.FindAll(QStringLiteral("TContractCoverageListItem")).size(), 1);
  EXPECT_EQ(FRegistries.ScriptModules()->Count(), scriptModules);
  EXPECT_EQ(FRegistries.RestDetailHandlers.Count(), restHandlers);
}

// The whole start on a database: the data modules run through every step and declare themselves.
TEST(PertrixStart, RunsOnADatabaseAndDeclaresItsForms) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  THostOptions options;
  options.DatabaseUrl = testDb.Url();
  options.Modules = {Library};
  options.Startup = {hrmUnattended, true, true};
  THostSession session(options);
  EXPECT_TRUE(session.LoadModules().isEmpty());
  session.OpenDatabase(true);
  EXPECT_TRUE(session.StartModules().isEmpty());
  const TLoadedModule& module = session.Modules().Modules().front();
  // Start must have run through every start-up level.
  EXPECT_EQ(module.StartUpLevel, TPluginManager::MaxStartUpLevel);
  QStringList created;
  for (const TPluginBaseDataModule* dm : module.Plugin->PluginObject()->DataModules()) created.append(dm->ClassName());
  EXPECT_EQ(created, DataModules);
  // Ten form manager entries are expected whichever build is loaded.
  EXPECT_EQ(session.Registries().FormManagerEntries.Count(), 10);
  EXPECT_EQ(TCVBSystemCorePlugin::QueuedJobs().size(), 1);  // the tree data of a new database
  // Only the client build places controls on the "CVB Controls" palette, four of them.
  EXPECT_EQ(PaletteClasses(QStringLiteral("CVB Controls")).size(), FormClasses.isEmpty() ? 0 : 4);
  // The client makes the premium amount control by class name; the server has none.
  if (FormClasses.isEmpty()) {
    EXPECT_ANY_THROW(TPluginComponentClasses::Create(QStringLiteral("TQVPremiumAmountControl")));
  } else {
    std::unique_ptr<TPluginBasePanelComponent> premium(TPluginComponentClasses::Create(QStringLiteral("TQVPremiumAmountControl")));
    EXPECT_NE(premium, nullptr);
  }
}

}  // namespace
