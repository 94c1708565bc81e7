// Loads the built general calculation module (client or server build, one per test program) through the
// host beside the persons module's server build.
#include "host/framework/MappedLibraries.h"

#include "host/calc/CalvanePlugin.h"
#include "host/calc/INWMCalcRunControl.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/PluginManager.h"
#include "host/script/TCVBFrameworkScriptGlobalFunctions.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#ifndef NWM_TEST_SERVER_BUILD
#include "host/ui/ClientMainWindow.h"
#include <QApplication>
#include <QTabWidget>
#endif

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

#ifdef NWM_TEST_SERVER_BUILD
const QString Library = QStringLiteral("plugins/CalvaneServer.so");
const QStringList FormClasses;
#else
const QString Library = QStringLiteral("plugins/Calvane.so");
const QStringList FormClasses = {
    QStringLiteral("TfrmCalvaneProdEditor"),       QStringLiteral("TfrmCalvaneCarreerPlan"),
    QStringLiteral("TfrmPluginCalvaneFixedCalcRec"), QStringLiteral("TfrmCalvanePayOutSettings"),
    QStringLiteral("TfrmCalvaneContractBookings"), QStringLiteral("TfrmCalvaneContractBookingsSettings"),
    QStringLiteral("TfrmNWMDealedVolumeSettings"), QStringLiteral("TfrmNWMProportionallyBookings")};
#endif

class CalvaneLoadTest : public ::testing::Test {
protected:
  void SetUp() override {
#ifndef NWM_TEST_SERVER_BUILD
    // The client's windows need a widget application (offscreen in the tests). It lives to the process's
    // end: destroyed at exit it would outlive the database drivers' statics.
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "nwm-test";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
    }
#endif
    TestDatabase::EnsureApplication();
    FTestDb = std::make_unique<TestDatabase>();
  }
  void Start(const QStringList& AModules) {
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    for (const QString& module : AModules)
      options.Modules.append(BuildPath(module));
    options.UserLogin = QStringLiteral("tester");
    FSession = std::make_unique<THostSession>(options);
    const QStringList errors = FSession->LoadModules();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    FSession->OpenDatabase(true);
    const QStringList started = FSession->StartModules();
    ASSERT_TRUE(started.isEmpty()) << started.join(u'\n').toStdString();
    FSession->Main().SetShowFormHook([this](const QString& AModule, int AIndex, const QString& AParams) {
      FFormRequests.append(QStringLiteral("%1 %2 %3").arg(AModule).arg(AIndex).arg(AParams));
    });
  }

  // The persons module's log jump, as the run form follows a log line.
  void Jump(TQVCalcErrorJumpType AType, qint64 AID) {
    void* obj = nullptr;
    ASSERT_TRUE(FSession->Main().GetPluginInterface(INWMCalcRunControl::IID, &obj));
    IntfPtr<INWMCalcRunControl>::adopt(static_cast<INWMCalcRunControl*>(obj))->ExecuteCalcLogJump(AType, AID);
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  QStringList FFormRequests;
};

TEST_F(CalvaneLoadTest, ExportsInitProcAlone) {
  EXPECT_EQ(ExportedSymbols(BuildPath(Library)), QStringList{QStringLiteral("InitProc")});
}

// The class lists in order; the server build hands over no form list. A commission opens the work form
// with its id (the client shows it); the server build opens nothing.
TEST_F(CalvaneLoadTest, ItsClassListsAndTheCommissionForm) {
  Start({QStringLiteral("plugins/PertrixServer.so"), Library});
  TClientPluginBase* plugin = FSession->Modules().FindPlugin(QFileInfo(Library).baseName());
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->ModuleGUIDText(), QStringLiteral("{0D40BB37-C17D-446B-A3A1-D302A5B5356D}"));
  EXPECT_EQ(plugin->ModuleTitle(), QStringLiteral("FinanzBerechnungen"));
  ASSERT_EQ(plugin->DataModuleClasses().size(), 1);
  EXPECT_EQ(QLatin1String(plugin->DataModuleClasses()[0]->ClassName), QStringLiteral("TdmCalvaneMain"));
  const TPluginFormClassList* forms = plugin->FormClasses();
  QStringList names;
  if (forms)
    for (const TPluginFormClass* cls : *forms)
      names.append(QLatin1String(cls->ClassName));
  EXPECT_EQ(forms != nullptr, !FormClasses.isEmpty());
  EXPECT_EQ(names, FormClasses);
  EXPECT_TRUE(TCVBFrameworkScriptGlobalFunctions::GlobalScriptVarExists(QStringLiteral("FinanceCalc")));

  IntfPtr<IExtFuncPluginCalvane> calvane = TCalvanePlugin().GetPlugin();
  ASSERT_TRUE(calvane);
  calvane->Do_ShowCommission(17);
  EXPECT_EQ(FFormRequests, FormClasses.isEmpty() ? QStringList()
                                                 : QStringList{QStringLiteral("{0D40BB37-C17D-446B-A3A1-D302A5B5356D} 4 COMID=17")});
}

// A log line jumping to a commission, followed in the persons module, asks for the commissions work form
// with the commission's id; other jumps ask for nothing here.
TEST_F(CalvaneLoadTest, ACommissionLogJumpReachesTheCommissionForm) {
  Start({QStringLiteral("plugins/PertrixServer.so"), Library});
  Jump(cejCommissions, 17);
  Jump(cejNone, 18);
  EXPECT_EQ(FFormRequests, FormClasses.isEmpty() ? QStringList()
                                                 : QStringList{QStringLiteral("{0D40BB37-C17D-446B-A3A1-D302A5B5356D} 4 COMID=17")});
}

#ifndef NWM_TEST_SERVER_BUILD
// In the desktop client's main window the jump opens the commissions work form in a tab of its own.
TEST_F(CalvaneLoadTest, TheClientOpensTheRequestedFormInATab) {
  Start({QStringLiteral("plugins/PertrixServer.so"), Library});
  TClientMainWindow window(*FSession);
  auto* tabs = window.findChild<QTabWidget*>();
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 0);
  Jump(cejCommissions, 17);
  ASSERT_EQ(tabs->count(), 1);
  EXPECT_EQ(tabs->tabText(0), QStringLiteral("Kommissionen"));  // the entry's title
  EXPECT_EQ(tabs->currentIndex(), 0);
}
#endif

// Unloading (newest module first) withdraws the module's script modules by their records, before the
// persons module withdraws its own script module of the same name; the global goes with the data module.
TEST_F(CalvaneLoadTest, UnloadUndoesItsRegistrationsAndKeepsThoseOfThePersonsModule) {
  Start({QStringLiteral("plugins/PertrixServer.so"), Library});
  THostRegistries& registries = FSession->Registries();
  EXPECT_EQ(registries.ScriptModules()->Names().count(QStringLiteral("TFunctions")), 2);
  auto journal = std::make_shared<QStringList>();
  registries.ScriptModules()->AddListener([journal](TRegistryChange AChange, const QString& AName) {
    if (AChange == TRegistryChange::Removed)
      journal->append(u'-' + AName);
  });
  FSession->Modules().UnloadAll();
  EXPECT_EQ(journal->mid(0, 4), (QStringList{"-TExtFuncPluginCalvaneRTTIFunctions", "-TFunctions", "-TFunctions",
                                             "-TNWMCalcDefRTTIFunctions"}));
  EXPECT_FALSE(IsMapped(BuildPath(Library)));
  EXPECT_FALSE(TCVBFrameworkScriptGlobalFunctions::GlobalScriptVarExists(QStringLiteral("FinanceCalc")));
}

}  // namespace
