// The calculation data module on a fresh database: the "XML Import" switch, the product-type
// registrations, the career pick list and the calculation log.
#include "TestDatabase.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"

#include "host/calc/NWMCalcClient.h"
#include "host/data/ClientSQL.h"
#include "host/data/DbConnection.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/PluginOptions.h"
#include "host/framework/SettingsStore.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

// Defined at global scope, beside QString, so gtest can find it and print failing QString
// comparisons as quoted text.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// This GUID is the persons plugin's module GUID; plugin options are read and written under it.
const QString PersonsModule = QStringLiteral("{14003704-5069-4B18-AA23-A71F76B231C2}");
const QString XMLImport = QLatin1String(TdmPluginNWMCalculations::XMLImportModuleID);

// Every message the module shows, in order.
class TRecordedMessages : public IMessageService {
public:
  // Holds a reference to the fixture's Shown list, which must outlive this service. MessageDlg
  // always answers mrOk, so no dialog blocks a test.
  explicit TRecordedMessages(QStringList& AShown) : FShown(AShown) {}
  void ShowMessage(TMsgDlgType, const QString& AText) override { FShown.append(AText); }
  int MessageDlg(const QString& AText, TMsgDlgType, TMsgDlgButtons) override {
    FShown.append(AText);
    return mrOk;
  }

private:
  QStringList& FShown;
};

// An information query that takes every line for itself.
class TQueryOnly : public TUncountedInterfacedObject, public INWMCalcInfo {
public:
  // Returning true marks the query as taking its lines for itself. The log test checks that such
  // lines are neither stored nor passed to the subscriber.
  bool Get_QueryInformationOnly() override { return true; }
  void Do_PersonInformationQueryResult(qint64, double, double, qint64) override {}
  void Do_InformationQueryWriteLog(const QString& AMsg, TLogType, TLogLevel) override { Lines.append(AMsg); }
  int Get_InformationQueryType() override { return 0; }
  QStringList Lines;

protected:
  // INWMCalcInfo is answered first; every other interface falls back to the base class.
  bool GetInterface(const TGUID& iid, void** obj) override {
    return GetInterfaceOf<INWMCalcInfo>(this, iid, obj) || TUncountedInterfacedObject::GetInterface(iid, obj);
  }
};

// The general calculation module as far as the log's jump needs it.
class TCommissionsShown : public TUncountedInterfacedObject, public IExtFuncPluginCalvane {
public:
  // Only Do_ShowCommission matters for the log jump; the getters return -1 or 0 because no test
  // calls them.
  void Do_ShowCommission(qint64 ACommissionID) override { Shown.append(ACommissionID); }
  qint64 Get_CommissionTypeIDByName(const QString&) override { return -1; }
  qint64 Get_CommissionPayRecordTypeID(qint64) override { return -1; }
  qint64 Get_DefaultCommissionTypeByPayRecordTypeID(qint64) override { return -1; }
  qint64 Get_CarreerTypeIDIDByName(const QString&) override { return -1; }
  int Get_OptionalPersonProductLevel(qint64, qint64, qint64, int&, int&, double&, double&, double&, double&, double&,
                                     double&) override {
    return 0;
  }
  QList<qint64> Shown;

protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    return GetInterfaceOf<IExtFuncPluginCalvane>(this, iid, obj) || TUncountedInterfacedObject::GetInterface(iid, obj);
  }
};

class dmPluginNWMCalculationsTest : public ::testing::Test {
protected:
  // The English override makes captions such as "XML Import" and the message texts comparable. The
  // message service and host database are set before any plugin or data module exists, and the
  // plugin is created last.
  void SetUp() override {
    TestDatabase::EnsureApplication();
    TCVBLang::SetLanguageOverride(QStringLiteral("en"));
    FTestDb = std::make_unique<TestDatabase>(THostSession::CatalogueFiles() +
                                             QStringList{QStringLiteral("tests/data/plugins/persons/product_schemas.json")});
    FRegistries = std::make_unique<THostRegistries>();
    FMain = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    FMain->SetMessages(std::make_unique<TRecordedMessages>(Shown));
    SetHostMainInterface(FMain.get());
    SetHostDatabase(&db());
    FUser = std::make_unique<TUserAccess>(db(), TUserAccess::EnsureUser(db(), QStringLiteral("tester")));
    TUserAccess::SetCurrent(FUser.get());
    FPlugin = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(PersonsModule, nullptr, nullptr, true));
  }
  // Teardown runs in the reverse order of setup: client, data module and plugin go before the
  // current user and the host globals are cleared, and the clock and language override are reset
  // for the next test.
  void TearDown() override {
    FClient.reset();
    FDm.reset();
    FPlugin.reset();
    TUserAccess::SetCurrent(nullptr);
    FUser.reset();
    SetHostDatabase(nullptr);
    SetHostMainInterface(nullptr);
    FMain.reset();
    FRegistries.reset();
    FTestDb.reset();
    HostClock::reset();
    TCVBLang::SetLanguageOverride(QString());
  }

  TDatabase& db() { return FTestDb->db(); }
  // The old data module is destroyed before the new one is built, so loops that call Create never
  // have two modules alive at once.
  TdmPluginNWMCalculations& Create() {
    FDm.reset();
    FDm = std::make_unique<TdmPluginNWMCalculations>(FPlugin.get());
    return *FDm;
  }
  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(db(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // Each row comes back as its fields joined by spaces, for example "EXEC 1".
  QStringList Rows(const QString& ATable, const QStringList& AFields) {
    return TableRows(db(), ATable, AFields);
  }
  // A calculation client of this test with items "ID TYPE PRIORITY" (title: "Title ID").
  TNWMCalcClient& Client(const QList<std::tuple<QString, TModuleType, int>>& AItems) {
    // A call replaces any earlier client. Loaded() runs only after every item is added.
    FClient = std::make_unique<TNWMCalcClient>();
    for (const auto& [id, type, priority] : AItems) {
      TNWMCalcItem* item = FClient->Add();
      item->Identifier = id;
      item->Caption = QStringLiteral("Title ") + id;
      item->ModuleType = type;
      item->Priority = priority;
    }
    FClient->Loaded();
    return *FClient;
  }

  QStringList Shown;
  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostRegistries> FRegistries;
  IntfPtr<THostMainInterface> FMain;
  std::unique_ptr<TUserAccess> FUser;
  IntfPtr<TClientPluginBase> FPlugin;
  std::unique_ptr<TdmPluginNWMCalculations> FDm;
  std::unique_ptr<TNWMCalcClient> FClient;
};

TEST_F(dmPluginNWMCalculationsTest, OnlyTheOptionOneRegistersTheXMLImportItem) {
  const struct {
    const char* Option;  // nullptr: the module has no option list
    bool Registered;
  } cases[] = {{nullptr, false}, {"0", false}, {" 1", false}, {"1 ", false}, {"1", true}};
  for (const auto& c : cases) {
    // Options are cleared on every pass so that one case's value does not carry into the next.
    TPluginOptions::Clear(db(), FPlugin->ModuleGUID());
    if (c.Option)
      TPluginOptions::Write(db(), FPlugin->ModuleGUID(), QStringLiteral("XMLIMPORT"), QLatin1String(c.Option));
    TdmPluginNWMCalculations& dm = Create();
    TCalcModule* item = dm.CalcModules().ByModuleID(XMLImport);
    EXPECT_EQ(item != nullptr, c.Registered) << (c.Option ? c.Option : "(none)");
    if (item) {
      EXPECT_EQ(item->Title(), QStringLiteral("XML Import"));
      // A registered XML Import item starts in mosBadConfig with an error text.
      EXPECT_EQ(item->State(), mosBadConfig) << "the server asks nobody for a file";
      EXPECT_FALSE(item->FCalc->Get_ErrorString().isEmpty());
    }
  }
}

TEST_F(dmPluginNWMCalculationsTest, ProductTypesRegisterFormTablesRemindersAndNotifications) {
  const qint64 life = Insert(QStringLiteral("nwm_producttypes"), {{"descr", "Life"}, {"dbschema", "test_lifecontracts"}, {"globalrecuid", "{L}"}});
  const qint64 pension = Insert(QStringLiteral("nwm_producttypes"), {{"descr", "Pension"}, {"dbschema", "test_lifecontracts"}, {"globalrecuid", "{P}"}});
  // The product type with an empty dbschema causes the one message checked below and no
  // registrations.
  Insert(QStringLiteral("nwm_producttypes"), {{"descr", "Loose"}, {"dbschema", ""}});
  Insert(QStringLiteral("nwm_producttypes"), {{"descr", "Basic"}, {"dbschema", "test_plaincontracts"}, {"globalrecuid", "{B}"}});
  TdmPluginNWMCalculations& dm = Create();
  dm.LoadProductSettings(false);

  ASSERT_EQ(Shown.size(), 1);
  EXPECT_TRUE(Shown[0].startsWith(QStringLiteral("Attention: There is no field display selected on the product 'Loose'.")))
      << Shown[0].toStdString();
  const TProductTypeRegistrations& r = dm.ProductTypeRegistrations();
  // Basic, Life and Pension sort as plain, life, life, and the shared life schema is listed once.
  EXPECT_EQ(r.MacroSchemas, (QStringList{"test_plaincontracts", "test_lifecontracts"})) << "ordered by descr";
  QStringList designer;
  for (const auto& item : r.FormDesignerItems)
    designer.append(item.Identifier + u' ' + item.Caption);
  // There is one form designer item per product type that has a schema, identified by its
  // globalrecuid and captioned by the schema.
  EXPECT_EQ(designer, (QStringList{"{B} Plain contracts", "{L} Life contracts", "{P} Life contracts"}));
  QStringList reminders;
  for (const auto& item : r.RememberItems)
    reminders.append(QStringList{item.Identifier, item.Caption, item.DetailCaption, item.DateField, item.SecondDateField,
                                 QString::number(item.ProductTypeID), item.Category, item.NotificationIdentifier}
                         .join(u'|'));
  // Only the life schema yields reminders, two per product type: QUIT uses stopdate and quitdate,
  // and DUEDATE uses duedate alone. Basic yields none.
  EXPECT_EQ(reminders,
            (QStringList{QStringLiteral("{L}QUIT|Policy expiration|Life|stopdate|quitdate|%1|{L}|test_lifecontracts").arg(life),
                         QStringLiteral("{L}DUEDATE|Task on policy|Life|duedate||%1|{L}|test_lifecontracts.DUEDATE").arg(life),
                         QStringLiteral("{P}QUIT|Policy expiration|Pension|stopdate|quitdate|%1|{P}|test_lifecontracts").arg(pension),
                         QStringLiteral("{P}DUEDATE|Task on policy|Pension|duedate||%1|{P}|test_lifecontracts.DUEDATE").arg(pension)}));
  QStringList notifications;
  for (const auto& item : r.NotificationItems)
    notifications.append(item.Identifier + u'|' + item.Caption);
  // Notifications are made per schema, not per product type, so Life and Pension share these two.
  EXPECT_EQ(notifications, (QStringList{"test_lifecontracts|Policy expiration Life contracts",
                                        "test_lifecontracts.DUEDATE|Task on policy Life contracts"}));
}

// A product type without identifier gets one that later calls find in its row; the table keeps none.
TEST_F(dmPluginNWMCalculationsTest, AProductTypeWithoutIdentifierKeepsTheOneItGetsInItsRow) {
  Insert(QStringLiteral("nwm_producttypes"), {{"descr", "Life"}, {"dbschema", "test_lifecontracts"}});
  TdmPluginNWMCalculations& dm = Create();
  QStringList identifiers;
  // Two loads on the same module must report the same generated identifier.
  for (int call = 0; call < 2; ++call) {
    dm.LoadProductSettings(false);
    ASSERT_EQ(dm.ProductTypeRegistrations().FormDesignerItems.size(), 1);
    identifiers.append(dm.ProductTypeRegistrations().FormDesignerItems[0].Identifier);
  }
  EXPECT_FALSE(identifiers[0].isEmpty());
  EXPECT_EQ(identifiers[1], identifiers[0]);
  EXPECT_EQ(dm.ProductTypeRegistrations().RememberItems.value(0).Identifier, identifiers[0] + QStringLiteral("QUIT"));
  // The generated identifier never reaches the table's globalrecuid column.
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwm_producttypes"), {QStringLiteral("globalrecuid")}), QStringList{QString()});
}

TEST_F(dmPluginNWMCalculationsTest, TheCareerPickListIsSetAtStartUpLevelTwoOnly) {
  TdmPluginNWMCalculations& dm = Create();
  // EXEC is a calculation executor, not a career item, so it never enters the pick list.
  Client({{"CAR1", motCareer, 50}, {"EXEC", motCalcExecutor, 10}, {"CAR2", motCareer, 5}});
  const TCatalogue& catalogue = db().Catalogue();
  // Levels 1 and 3 leave the pick list empty; only level 2 fills it.
  for (int level : {1, 3}) {
    dm.AfterStartupEx(level);
    EXPECT_TRUE(catalogue.ValueList(QStringLiteral("nwm_personcarreerlevels"), QStringLiteral("modulident")).isEmpty()) << level;
  }
  dm.AfterStartupEx(2);
  // CAR2 (priority 5) comes before CAR1 (priority 50); each entry is "ID=Title ID".
  const QStringList careers = {"CAR2=Title CAR2", "CAR1=Title CAR1"};
  EXPECT_EQ(catalogue.ValueList(QStringLiteral("nwm_personcarreerlevels"), QStringLiteral("modulident")), careers);
  EXPECT_EQ(catalogue.ValueList(QStringLiteral("nwm_personcarreerlevelhistory"), QStringLiteral("modulident")), careers);
}

TEST_F(dmPluginNWMCalculationsTest, TheContractNumberCircleIsNamedByTheInstallationsModes) {
  const struct {
    const char* Modes;
    const char* Caption;
    bool ContractsReport, PersonsReport;
  } cases[] = {{"nwmFinanceCalculations,nwmPersons", "Contract number", true, true}, {"nwmPersons", "Policy number", false, true},
               {"nwmFinanceCalculations", "Contract number", true, false}};
  for (const auto& c : cases) {
    // The modes are written to the global settings before the module is created, and SetLanguage
    // names the circle from them.
    HostGlobalSettingsRef().WriteString(QStringLiteral("System"), QStringLiteral("NWMPluginModes"), QLatin1String(c.Modes));
    Create().SetLanguage();
    EXPECT_EQ(FDm->ReportingSources().Contracts, c.ContractsReport) << c.Modes;
    EXPECT_EQ(FDm->ReportingSources().Persons, c.PersonsReport) << c.Modes;
    const QList<TNumberCircleDeclaration> circles =
        FRegistries->NumberCircles.FindAll(QLatin1String(TdmPluginNWMCalculations::ContractNumberCircleID));
    // FRegistries outlives each module, yet every pass finds exactly one circle, so recreating the
    // module leaves no second declaration behind.
    ASSERT_EQ(circles.size(), 1) << c.Modes;
    EXPECT_EQ(circles[0].Caption, QLatin1String(c.Caption));
    EXPECT_EQ(circles[0].Table + u'.' + circles[0].Field, QStringLiteral("nwm_products.pnumber"));
  }
}

TEST_F(dmPluginNWMCalculationsTest, ACommissionJumpOpensTheCommissionWhenTheGeneralCalculationModuleIsThere) {
  TdmPluginNWMCalculations& dm = Create();
  // The general calculation module is not registered yet, so this jump calls nothing.
  dm.ExecuteCalcLogJump(cejCommissions, 42);  // not loaded: nothing to call
  TCommissionsShown calvane;
  FRegistries->Interfaces.Register(IExtFuncPluginCalvane::IID, &calvane, &calvane);
  dm.ExecuteCalcLogJump(cejCommissions, 42);
  dm.ExecuteCalcLogJump(cejNone, 43);
  EXPECT_EQ(calvane.Shown, QList<qint64>{42});
  // The registration is removed before calvane, a local object, is destroyed.
  FRegistries->Interfaces.RemoveOwner(&calvane);
}

TEST_F(dmPluginNWMCalculationsTest, LogLinesAreIndentedAndStoredWithinTheLogLevel) {
  const struct {
    const char* Level;  // "NWM"/"CLLV"; nullptr: not set
    QStringList Stored;
  } cases[] = {
      {nullptr, {"0 3 open", "1 2 inner", "1 0 ", "0 3 close", "0 1 after"}},
      {"2", {"1 2 inner", "1 0 ", "0 1 after"}},
      {"0", {"1 0 "}},
  };
  for (const auto& c : cases) {
    // Rows from the previous case are deleted first, so each case compares only its own rows.
    TClientSQL(db(), QStringLiteral("nwm_calclog"), csaDelete).Execute();
    if (c.Level)
      HostGlobalSettingsRef().WriteString(QStringLiteral("NWM"), QStringLiteral("CLLV"), QLatin1String(c.Level));
    TdmPluginNWMCalculations& dm = Create();
    QStringList received;
    dm.OnWriteLog = [&](TdmPluginNWMCalculations*, const QString& AMsg, TLogType, TQVCalcErrorJumpType, qint64) {
      received.append(AMsg);
    };
    TQueryOnly query;
    // With lvInc the line is written at its level first, so "open" stays at 0 and "inner" is at 1.
    // With lvDec on "close" the level drops before writing, so "close" is back at 0.
    dm.WriteLog(QStringLiteral("open"), ltHint, lvInc);
    dm.WriteLog(QStringLiteral("inner"), ltInfo);
    // The query's lvInc and lvDec leave the level unchanged, so the empty error line is still at
    // level 1.
    dm.WriteLog(QStringLiteral("for the query"), ltInfo, lvInc, &query);
    dm.WriteLog(QStringLiteral("query closes"), ltInfo, lvDec, &query);
    dm.WriteLog(QString(), ltError);
    dm.WriteLog(QStringLiteral("close"), ltHint, lvDec);
    dm.WriteLog(QStringLiteral("after"), ltWarning);
    EXPECT_EQ(Rows(QStringLiteral("nwm_calclog"), {"loglevel", "entrytype", "logmessage"}), c.Stored) << (c.Level ? c.Level : "default");
    // The subscriber gets all five non-query lines whatever the stored level, since filtering
    // applies only to storing.
    EXPECT_EQ(received.size(), 5) << "the subscriber gets every line but the query's";
    EXPECT_EQ(query.Lines, (QStringList{"for the query", "query closes"}));
  }
}

TEST_F(dmPluginNWMCalculationsTest, TheSubscriberGetsTheLineWithTheHostTimeAndMayFailWithoutLosingIt) {
  HostClock::setFixed(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
  TdmPluginNWMCalculations& dm = Create();
  QStringList received;
  dm.OnWriteLog = [&](TdmPluginNWMCalculations*, const QString& AMsg, TLogType, TQVCalcErrorJumpType, qint64 AJumpDBID) {
    // The jump id defaults to -1 when none is passed.
    received.append(AMsg + QStringLiteral(" #%1").arg(AJumpDBID));
    if (AMsg.contains(QStringLiteral("fail")))
      throw Exception(QStringLiteral("The progress window is gone"));
  };
  dm.WriteLog(QStringLiteral("Contract 7 booked"), ltInfo, lvNone, nullptr, cejContract, 7);
  dm.WriteLog(QString(), ltInfo);
  dm.WriteLog(QStringLiteral("fail here"), ltInfo);
  // Only non-empty messages get the host time prefix, so the empty line arrives as " #-1".
  EXPECT_EQ(received, (QStringList{"2024-03-05 14:07:09: Contract 7 booked #7", " #-1", "2024-03-05 14:07:09: fail here #-1"}));
  // The subscriber's exception is shown through the message service and does not stop the call.
  EXPECT_EQ(Shown, QStringList{"The progress window is gone"});
  // Stored messages carry no time prefix; calcpassid is -1 outside a calculation pass, and
  // addressid is the current user's.
  EXPECT_EQ(Rows(QStringLiteral("nwm_calclog"), {"calcpassid", "logmessage", "addressid"}),
            (QStringList{QStringLiteral("-1 Contract 7 booked %1").arg(FUser->AddressID()),
                         QStringLiteral("-1  %1").arg(FUser->AddressID()),
                         QStringLiteral("-1 fail here %1").arg(FUser->AddressID())}));
  TQVRecordSet log(db(), QStringLiteral("nwm_calclog"));
  log.Open();
  // entrydate comes from the fixed host clock, not the wall clock.
  EXPECT_EQ(log.AsDateTime(QStringLiteral("entrydate")), EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
}

// A log that cannot be stored is shown to the user; the run goes on and succeeds.
TEST_F(dmPluginNWMCalculationsTest, AFailingLogInsertDoesNotFailTheRun) {
  TdmPluginNWMCalculations& dm = Create();
  TNWMCalcClient& client = Client({{"EXEC", motCalcExecutor, 10}});
  // The item logs through its plugin while running, so a log insert is attempted in the middle of
  // the pass.
  client.Items(0)->OnExecute = [](TNWMCalcItem* AItem, qint64, TDateTime, bool&) {
    AItem->Client()->GetPlugin()->Do_WriteLog(QStringLiteral("executing"));
  };
  QStringList received;
  dm.OnWriteLog = [&](TdmPluginNWMCalculations*, const QString& AMsg, TLogType, TQVCalcErrorJumpType, qint64) {
    received.append(AMsg);
  };
  // With the table dropped, every log insert of the run fails.
  db().Connection().Exec(QStringLiteral("DROP TABLE nwm_calclog"));
  EXPECT_TRUE(dm.ExecuteCalcModules({dm.CalcModules().ByModuleID(QStringLiteral("EXEC"))}, EncodeDate(2024, 1, 31)));
  // The pass row is still written and, going by this expectation, marked state 1.
  EXPECT_EQ(Rows(QStringLiteral("nwm_calcpasses"), {"calcmodule", "calcpassstateid"}), QStringList{"EXEC 1"});
  EXPECT_TRUE(received.filter(QStringLiteral(": executing")).size() == 1);
  // Each received line produced one shown error, and the error text names the missing table.
  ASSERT_EQ(Shown.size(), received.size()) << "one error per line";
  EXPECT_TRUE(Shown.first().contains(QStringLiteral("nwm_calclog"))) << Shown.first().toStdString();
}

}  // namespace
