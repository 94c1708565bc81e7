// The persons main data module on a fresh database: settings, job requests, import parts, menus, captions.
#include "host/framework/GlobalSettings.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/SettingsStore.h"
#include "host/framework/UserAccess.h"

#include "support/ContractFixtureData.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// Tests that build a new test database, host registries, main interface, user and client plugin
// for each case, then construct the persons main data module on them. Each case checks what the
// module reads from or writes to global settings, which tree-data jobs it queues, which rights it
// grants at startup, and which import parts, menu entries, period lists and captions it offers.
// Open and Close install and remove the process-wide hooks: host main interface, host database,
// current user and language override. A case can therefore call Close then Open to start over on
// another database. Create always destroys the previous module before it sets the startup context
// and builds the next one.
const QString NWM = QStringLiteral("NWM");
// Key under which the system core queue holds tree-data jobs; Queued counts entries with this key.
const TGUID TreeDataJob{"{9D680B8F-9151-493D-B507-60EECE9D7CB7}"};
// Module whose rights decide whether the contracts import menu entry is visible.
const TGUID DataImportModule{"{38DA8783-CA9F-4A0D-978F-48A26FE92C8B}"};

class dmPluginQVNWMMainTest : public ::testing::Test {
protected:
  // Every case starts on a database built only from the session's own catalogue files.
  void SetUp() override { Open({}); }
  void TearDown() override { Close(); }

  // Order matters: the application exists before the database, and the registries and main
  // interface exist before the plugin and any module are built on them. Extra catalogues are
  // appended to the session's list, which is why a case must reopen to add schemas.
  void Open(const QStringList& AExtraCatalogues) {
    TestDatabase::EnsureApplication();
    FTestDb = std::make_unique<TestDatabase>(THostSession::CatalogueFiles() + AExtraCatalogues);
    FRegistries = std::make_unique<THostRegistries>();
    FMain = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    // The hook ignores the module id and appends only the right number, so FGranted keeps the
    // order in which rights were granted.
    FMain->SetGrantHook([this](const TGUID&, int ARight) { FGranted.append(ARight); });
    SetHostMainInterface(FMain.get());
    SetHostDatabase(&FTestDb->db());
    // The current user is set globally, so every rights check the module makes refers to this
    // "tester" account.
    FUser = std::make_unique<TUserAccess>(FTestDb->db(), TUserAccess::EnsureUser(FTestDb->db(), QStringLiteral("tester")));
    TUserAccess::SetCurrent(FUser.get());
    FPlugin = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(QStringLiteral("{14003704-5069-4B18-AA23-A71F76B231C2}"),
                                                                          nullptr, nullptr, true));
  }
  // Releases in roughly the reverse order of Open: the module and plugin go first, while the host
  // hooks still point at live objects. The language override is cleared last so that a language
  // chosen in one case does not reach the next.
  void Close() {
    FDm.reset();
    FPlugin.reset();
    TUserAccess::SetCurrent(nullptr);
    FUser.reset();
    SetHostDatabase(nullptr);
    SetHostMainInterface(nullptr);
    FMain.reset();
    FRegistries.reset();
    FTestDb.reset();
    TCVBLang::SetLanguageOverride(QString());
  }
  // Resetting FDm first ends the old module before the context changes, so two modules never
  // coexist. The returned reference is valid only until the next Create or Close.
  TdmPluginQVNWMMain& Create(TStartupContext AContext = {}) {
    FDm.reset();
    FMain->SetStartupContext(AContext);
    FDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
    return *FDm;
  }
  // The same store the module reads and writes, so tests can set values behind its back and check
  // what it wrote.
  TSettingsStore& Settings() { return HostGlobalSettingsRef(); }
  // Counts without removing anything, so the count keeps growing until TakeQueuedJobs empties the
  // queue.
  qsizetype Queued() const { return TCVBSystemCorePlugin::QueuedJobs().count(TreeDataJob); }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostRegistries> FRegistries;
  IntfPtr<THostMainInterface> FMain;
  std::unique_ptr<TUserAccess> FUser;
  IntfPtr<TClientPluginBase> FPlugin;
  std::unique_ptr<TdmPluginQVNWMMain> FDm;
  QList<int> FGranted;
};

TEST_F(dmPluginQVNWMMainTest, AFreshDatabaseReadsTheDefaults) {
  TdmPluginQVNWMMain& dm = Create();
  EXPECT_EQ(dm.SellingPartnerAssignmentDBID(), -1);
  EXPECT_EQ(dm.HandlerAssignmentDBID(), -1);
  EXPECT_EQ(dm.ContractReportSavePath(), QStringLiteral("%SOURCE%\\%YEAR%_%MONTH%\\%TYPE%\\%DISPATCHING%\\%NAME%_%CUSTOMER%"));
  EXPECT_EQ(dm.PersonReportSavePath(), QStringLiteral("%SOURCE%\\%YEAR%_%MONTH%\\%TYPE%\\%DISPATCHING%\\%NAME%"));
  EXPECT_EQ(dm.DefaultBookingText(), QString());
  EXPECT_EQ(dm.CompanyDBID(), -1);
  EXPECT_EQ(dm.RunMode(), (TNWMPluginModeSet{nwmFinanceCalculations, nwmPersons}));
  // 21 rights registered on the plugin by constructing the module.
  EXPECT_EQ(FPlugin->Rights().size(), 21);
  EXPECT_EQ(FPlugin->ModuleTitle(), QStringLiteral("Finanzvertrieb"));
}

// The company is the address the installation names, read whole, also beyond 32 bits; an address marked as
// a company is none by that alone.
TEST_F(dmPluginQVNWMMainTest, TheCompanyIdIsReadWhole) {
  // Both addresses carry the company flag, yet with no HOST/COMPANY setting the module still
  // answers -1.
  InsertRow(FTestDb->db(), QStringLiteral("adresses"), {{"id", Q_INT64_C(7)}, {"name", "Versicherer"}, {"iscompany", true}});
  InsertRow(FTestDb->db(), QStringLiteral("adresses"), {{"id", Q_INT64_C(5000000001)}, {"name", "Firma"}, {"iscompany", true}});
  EXPECT_EQ(Create().CompanyDBID(), -1);
  TGlobalSettings(FTestDb->db()).WriteString(QStringLiteral("HOST"), QStringLiteral("COMPANY"), QStringLiteral("5000000001"));
  // A freshly created module reads the setting; 5000000001 is above 2^32, so a 32-bit read would
  // not return it.
  EXPECT_EQ(Create().CompanyDBID(), Q_INT64_C(5000000001));
}

TEST_F(dmPluginQVNWMMainTest, AssignmentIdsAreReadAsText) {
  const struct {
    const char* Stored;
    qint64 Read;
  } cases[] = {{"17", 17}, {" 4294967297 ", 4294967297LL}, {"", -1}, {"abc", -1}, {"12x", -1}};
  TdmPluginQVNWMMain& dm = Create();
  // The same module is used across cases, so each read follows the store rather than a value
  // cached at construction.
  for (const auto& c : cases) {
    Settings().WriteString(NWM, QStringLiteral("VPAss"), QLatin1String(c.Stored));
    Settings().WriteString(NWM, QStringLiteral("HandAss"), QLatin1String(c.Stored));
    EXPECT_EQ(dm.SellingPartnerAssignmentDBID(), c.Read) << c.Stored;
    EXPECT_EQ(dm.HandlerAssignmentDBID(), c.Read) << c.Stored;
  }
  // The setter writes decimal text, and a negative id is stored as it is.
  dm.SetHandlerAssignmentDBID(-7);
  EXPECT_EQ(Settings().ReadString(NWM, QStringLiteral("HandAss")), QStringLiteral("-7"));
}

TEST_F(dmPluginQVNWMMainTest, WritingTheSameSellingPartnerAssignmentTwiceQueuesTheTreeDataOnce) {
  TdmPluginQVNWMMain& dm = Create();
  dm.SetSellingPartnerAssignmentDBID(5);
  // After two writes of the same id, the queue holds one job.
  dm.SetSellingPartnerAssignmentDBID(5);
  EXPECT_EQ(dm.SellingPartnerAssignmentDBID(), 5);
  EXPECT_EQ(Queued(), 1);
  // Empties the queue, so the next change starts counting from zero.
  TCVBSystemCorePlugin::TakeQueuedJobs();
  dm.SetSellingPartnerAssignmentDBID(6);
  EXPECT_EQ(Queued(), 1);
  dm.SetSellingPartnerAssignmentDBID(7);
  EXPECT_EQ(Queued(), 1);  // a request while the job waits is absorbed
}

TEST_F(dmPluginQVNWMMainTest, TheTreeDataMigrationRunsOncePerDatabaseAtLevelThreeOfAMaintenanceStart) {
  const struct {
    int Level;
    bool Maintenance;
    qsizetype Queued;
    const char* Marker;
  } cases[] = {{1, true, 0, ""}, {2, true, 0, ""}, {3, false, 0, ""}, {3, true, 1, "2"}};
  for (const auto& c : cases) {
    // Reopening gives each case a new database, so a marker written by an earlier case cannot
    // suppress a later one.
    Close();
    Open({});
    Create({hrmUnattended, c.Maintenance, false}).AfterStartupEx(c.Level);
    EXPECT_EQ(Queued(), c.Queued) << c.Level << c.Maintenance;
    EXPECT_EQ(Settings().ReadString(NWM, QStringLiteral("USPTreeData")), QLatin1String(c.Marker)) << c.Level << c.Maintenance;
  }
  // The next start of the same database finds the marker.
  Create({hrmUnattended, true, false}).AfterStartupEx(3);
  // The queue was not emptied after the last case, so this 1 is that case's job: the second start
  // added none.
  EXPECT_EQ(Queued(), 1);
}

TEST_F(dmPluginQVNWMMainTest, MaintenanceStartsGrantTheNewerRights) {
  Create({hrmUnattended, true, false}).Init();
  // With the maintenance flag the hook sees 114 and 115 first, then 1 to 11 in that order.
  EXPECT_EQ(FGranted, (QList<int>{114, 115, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));  // then the forms' rights
  FGranted.clear();
  // Second flag false, third true: only 119 and 120 are granted.
  Create({hrmUnattended, false, true}).Init();
  EXPECT_EQ(FGranted, (QList<int>{119, 120}));
  FGranted.clear();
  // A default start context grants nothing.
  Create().Init();
  EXPECT_TRUE(FGranted.isEmpty());
}

TEST_F(dmPluginQVNWMMainTest, InitAddsTheInsuranceImportPartsOnlyWhenTheirSchemasExist) {
  TdmPluginQVNWMMain& without = Create();
  without.Init();
  // Without the insurance schemas, 18 parts are registered, from nwm_contract to nwm_productitem.
  ASSERT_EQ(without.QVXMLImportContainer.Parts().size(), 18);
  EXPECT_EQ(without.QVXMLImportContainer.Parts()[0].Identifier, QStringLiteral("nwm_contract"));
  EXPECT_EQ(without.QVXMLImportContainer.Parts()[17].Identifier, QStringLiteral("nwm_productitem"));

  Close();
  // The extra catalogue is only read when the database is built, hence the Close and Open.
  Open({QStringLiteral("tests/data/plugins/persons/insurance_imports.json")});
  TCVBLang::SetLanguageOverride(QStringLiteral("en"));
  TdmPluginQVNWMMain& with = Create();
  // Applies the English override before Init, so the added parts get translated captions; the fund
  // part's caption is "Fonds" even so.
  with.SetLanguage();
  with.Init();
  const auto& parts = with.QVXMLImportContainer.Parts();
  ASSERT_EQ(parts.size(), 20);
  EXPECT_EQ(parts[18].Identifier, QStringLiteral("nwm_contractshare"));
  EXPECT_EQ(parts[18].TranslationSchema, QStringLiteral("insurance_contractshares_qvxml"));
  EXPECT_EQ(parts[18].Caption, QStringLiteral("Contract details shares"));
  EXPECT_FALSE(parts[18].ExportByDefault);
  EXPECT_EQ(parts[19].Identifier, QStringLiteral("nwm_fund"));
  EXPECT_EQ(parts[19].Caption, QStringLiteral("Fonds"));
}

TEST_F(dmPluginQVNWMMainTest, TheContractsImportEntryShowsOnlyWithTheDataImportRight) {
  const struct {
    int Right;
    bool Visible;
  } cases[] = {{0, false}, {101, false}, {100, true}};
  // Without this, the user would be an administrator and the entry would show in every case.
  TUserAccess::SetAdministrator(FTestDb->db(), FUser->UserID(), false);  // administrators hold every right
  for (const auto& c : cases) {
    if (c.Right) TUserAccess::Grant(FTestDb->db(), FUser->UserID(), DataImportModule, c.Right);
    // Building the module registers its menu entries in FRegistries, and the visibility is worked
    // out again for each new module.
    Create();
    const TGlobalMenuEntry* entry = FRegistries->GlobalMenuEntries.Find(QStringLiteral("GlobalMenus0Menus0SubMenus0"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Visible, c.Visible) << c.Right;
  }
}

// Codes come out as 0 (single) and 6 (weekly) first, then 1, then 2 (mid-month) if chosen, then 3,
// 4 and 5. Lines are appended after whatever dest already holds.
TEST_F(dmPluginQVNWMMainTest, FillShipedPeriodsListsTheChosenPeriodsInTheirOrder) {
  const struct {
    bool Single, Weekly, MidMonth;
    QStringList Codes;
  } cases[] = {
      {false, false, false, {"1", "3", "4", "5"}},
      {true, false, false, {"0", "1", "3", "4", "5"}},
      {false, true, false, {"6", "1", "3", "4", "5"}},
      {false, false, true, {"1", "2", "3", "4", "5"}},
      {true, true, true, {"0", "6", "1", "2", "3", "4", "5"}},
  };
  TdmPluginQVNWMMain& dm = Create();
  for (const auto& c : cases) {
    QStringList dest{QStringLiteral("kept")};
    dm.FillShipedPeriods(dest, c.Single, c.Weekly, c.MidMonth);
    QStringList codes;
    // Each appended line is "code=caption"; the part before the first '=' is the code.
    for (const QString& line : dest.mid(1)) codes.append(line.section(u'=', 0, 0));
    EXPECT_EQ(dest.first(), QStringLiteral("kept"));
    EXPECT_EQ(codes, c.Codes) << c.Single << c.Weekly << c.MidMonth;
  }
  QStringList all;
  // With all three flags set, seven lines result, with German captions because no language
  // override is active here.
  dm.FillShipedPeriods(all, true, true, true);
  EXPECT_EQ(all, (QStringList{QStringLiteral("0=Einmalig"), QStringLiteral("6=Wöchentlich"), QStringLiteral("1=Monatlich"),
                              QStringLiteral("2=Monatlich (Mitte Monat)"), QStringLiteral("3=Quartalsweise"),
                              QStringLiteral("4=Halbjährlich"), QStringLiteral("5=Jährlich")}));
}

TEST_F(dmPluginQVNWMMainTest, CaptionsFollowTheFinanceModeAndTheLanguage) {
  const struct {
    bool Finance;
    const char* Language;
    const char* Plural;
    const char* Singular;
    const char* Account;
    const char* SellingPartner;
  } cases[] = {
      {true, "de", "Verträge", "Vertrag", "Konto", "Berater"},
      {false, "de", "Policen", "Police", "Courtagen und Provisionen", "Berater"},
      {true, "en", "Contracts", "Contract", "Account", "Salesman"},
      {false, "en", "Contracts", "Contract", "Brokerage and commissions", "Salesman"},
  };
  for (const auto& c : cases) {
    // The installation modes are set before the module is built.
    SetInstallationPluginModes(c.Finance ? TNWMPluginModeSet{nwmFinanceCalculations, nwmPersons} : TNWMPluginModeSet{nwmPersons});
    TCVBLang::SetLanguageOverride(QLatin1String(c.Language));
    TdmPluginQVNWMMain& dm = Create();
    // Applies the language override to the new module before any caption is read.
    dm.SetLanguage();
    EXPECT_EQ(dm.ContractCaption(true), QString::fromUtf8(c.Plural)) << c.Finance << c.Language;
    EXPECT_EQ(dm.ContractCaption(false), QString::fromUtf8(c.Singular)) << c.Finance << c.Language;
    EXPECT_EQ(dm.ContractAccountName(), QString::fromUtf8(c.Account)) << c.Finance << c.Language;
    EXPECT_EQ(dm.SellingPartnerTypeName(), QString::fromUtf8(c.SellingPartner)) << c.Finance << c.Language;
  }
}

}  // namespace
