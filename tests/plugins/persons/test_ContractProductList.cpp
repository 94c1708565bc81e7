// A contract's typed products from a product list: names and codes, product types and states found or
// created, replacing, the id write-back, and the contract's "DoContractProductsChanged" event.
#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"
#include "plugins/src/persons/_fs_NWMCalcDefRTTI.h"
#include "plugins/src/shared/_fs_CVBRecordFormulaProcessorDefRTTI.h"

#include "host/calc/HostScriptClasses.h"
#include "host/calc/NamedVariantListRecords.h"
#include "host/calc/RecordScripts.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/UserAccess.h"
#include "host/data/ClientSQL.h"
#include "host/rtl/Variant.h"
#include "host/script/TSystemScriptRepository.h"
#include "host/script/TfsScript.h"

#include "support/TestDatabase.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

// Test dispatcher for the contract's "DoContractProductsChanged" event: it counts calls, keeps the
// last ident, and records how many rows the third parameter holds, or -1 when fewer than three
// parameters arrive.
struct ProductsChanged : TCustomCVBFunctionDispatcher {
  int Calls = 0;
  QString Ident;
  int ProductRows = -1;
  // Only this function name is claimed, whatever the first argument is.
  bool SupportsFunction(const QString&, const QString& AName) override { return AName == "DoContractProductsChanged"; }
  bool CallFunction(const QString& AIdent, const QString&, INamedVariantListData* AParams) override {
    ++Calls;
    Ident = AIdent;
    // The third parameter (index 2) is read as a data record; a list that leaves three products on
    // the contract gives 3.
    ProductRows = AParams->GetCount() > 2 ? VarToDataRecord(AParams->GetValue(2))->RecordCount() : -1;
    return true;
  }
};

// Fixture that builds the host in full (test database, registries, main interface, current user
// "tester", a client plugin and the main data module) and one contract "A"; Event is registered
// last, and TearDown undoes every step in reverse.
class ContractProductList : public ::testing::Test {
protected:
  void SetUp() override {
    TestDatabase::EnsureApplication();
    FTestDb = std::make_unique<TestDatabase>(THostSession::CatalogueFiles());
    FRegistries = std::make_unique<THostRegistries>();
    FMain = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    SetHostMainInterface(FMain.get());
    SetHostDatabase(&db());
    FUser = std::make_unique<TUserAccess>(db(), TUserAccess::EnsureUser(db(), QStringLiteral("tester")));
    TUserAccess::SetCurrent(FUser.get());
    FPlugin = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(QStringLiteral("{14003704-5069-4B18-AA23-A71F76B231C2}"),
                                                                          nullptr, nullptr, true));
    FDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
    Contract = Insert("nwm_products", {{"pnumber", "A"}});
    // Registered after the data module exists and unregistered first in TearDown, so no registered
    // dispatcher remains once this member is destroyed.
    TCustomCVBFunctionDispatcher::RegisterFunctionDispatcher(&Event);
  }
  void TearDown() override {
    TCustomCVBFunctionDispatcher::UnRegisterFunctionDispatcher(&Event);
    // The repository pointer is cleared before FScripts is destroyed, so the main interface is not
    // left holding it.
    FMain->SetSystemScriptRepository(nullptr);
    FScripts.reset();
    FCalc.reset();
    FDm.reset();
    FPlugin.reset();
    TUserAccess::SetCurrent(nullptr);
    FUser.reset();
    SetHostDatabase(nullptr);
    SetHostMainInterface(nullptr);
    FMain.reset();
    FRegistries.reset();
    FTestDb.reset();
  }
  TDatabase& db() { return FTestDb->db(); }
  // One insert with each map entry as a field; the value from Execute is used as the new row's id.
  // QVariantMap iterates in key order, so the field order follows the keys.
  qint64 Insert(const char* ATable, const QVariantMap& AValues) {
    TClientSQL sql(db(), QLatin1String(ATable), csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // The contract's products as "type descr/state descr" in id order.
  QStringList Products() {
    QStringList rows;
    TClientSQL sql(db(), "nwm_contracttypedproducts", csaSelect);
    sql.AddField("contracttypedproductid");
    sql.AddField("contracttypedproductstateid");
    sql.Filters().AddFilter("contractid", Contract);
    sql.Execute();
    for (const auto& row : sql.Rows())
      rows << Descr("nwm_contracttypedproducttypes", row.value(0)) + "/" + Descr("nwm_contracttypedproductstates", row.value(1));
    return rows;
  }
  QString Descr(const char* ATable, const QVariant& AID) {
    TClientSQL sql(db(), QLatin1String(ATable), csaSelect);
    sql.AddField("descr");
    // A null id is turned into -1 so that the query still runs; when no row is found the result is
    // "-".
    sql.Filters().AddFilter("id", AID.isNull() ? QVariant(-1) : AID);
    sql.Execute();
    return sql.Rows().isEmpty() ? QString("-") : sql.Rows().first().value(0).toString();
  }
  // Rows of a table as "descr societyid prtypeid".
  QStringList Rows(const char* ATable) { return TableRows(db(), QLatin1String(ATable), {"descr", "societyid", "prtypeid"}); }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostRegistries> FRegistries;
  IntfPtr<THostMainInterface> FMain;
  std::unique_ptr<TSystemScriptRepository> FScripts;
  std::unique_ptr<TUserAccess> FUser;
  IntfPtr<TClientPluginBase> FPlugin;
  std::unique_ptr<TdmPluginQVNWMMain> FDm;
  std::unique_ptr<TdmPluginNWMCalculations> FCalc;
  ProductsChanged Event;
  qint64 Contract = -1;
};

TEST_F(ContractProductList, MatchingNamesAndCodes) {
  // The table's rule: with AsList both sides split at commas, and entries compare without regard
  // to letter case and without trimming; without it the whole strings must be equal exactly.
  const struct {
    const char *Text, *List;
    bool AsList, Expected;
  } cases[] = {
      {"b2", "A1,B2", true, true},     // an entry of the list in other letter case
      {"B2", "A1, B2", true, false},   // the blank belongs to the code
      {"A1,C3", "C3", true, true},     // an entry of either side
      {"B2", "B2", false, true},       {"b2", "B2", false, false},  // not as a list: exact
      {"", "", true, true},            {"", "B2", true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TdmPluginQVNWMMain::MatchProductText(c.Text, c.List, c.AsList), c.Expected) << c.Text << " in " << c.List;
}

// The separators are comma and semicolon, and blanks are trimmed while empty entries are dropped,
// so " Life , Home;Car,," yields Life, Home and Car. "Life" reuses the type for prtypeid 7 and
// brings that type's new-product state "initial". "Home" exists only for prtypeid 8, so a new type
// is created.
TEST_F(ContractProductList, ATextListAddsTrimmedNamesAndCreatesTypesWithoutSociety) {
  const qint64 society = Insert("adresses", {{"name", "Insurer"}});
  const qint64 initial = Insert("nwm_contracttypedproductstates", {{"descr", "initial"}});
  // "Life" exists without society for the product type: taken; "Home" exists only for another type.
  Insert("nwm_contracttypedproducttypes", {{"descr", "Life"}, {"prtypeid", 7}, {"societyid", -1}, {"newcontracttypedproductstateid", initial}});
  Insert("nwm_contracttypedproducttypes", {{"descr", "Home"}, {"prtypeid", 8}});
  FDm->AddContractProductList(Contract, " Life , Home;Car,,", 7, society, true);
  EXPECT_EQ(Products(), (QStringList{"Life/initial", "Home/-", "Car/-"}));
  // The pre-existing "Home" has no society, hence the double blank; the types created here get
  // societyid -1 and prtypeid 7 even though a society was passed.
  EXPECT_EQ(Rows("nwm_contracttypedproducttypes"), (QStringList{"Life -1 7", "Home  8", "Home -1 7", "Car -1 7"}));
  // The whole list raises one event on "nwm_products_schema", and it carries the three products
  // now on the contract.
  EXPECT_EQ(Event.Calls, 1);
  EXPECT_EQ(Event.Ident, "nwm_products_schema");
  EXPECT_EQ(Event.ProductRows, 3);

  // The same list again stores nothing and raises no event; an empty list with replacing empties the contract.
  FDm->AddContractProductList(Contract, "Life,Home,Car", 7, society, true);
  EXPECT_EQ(Event.Calls, 1);
  FDm->AddContractProductList(Contract, "", 7, society, true);
  EXPECT_TRUE(Products().isEmpty());
  EXPECT_EQ(Event.Calls, 2);
  // Contract ids 0 and below do nothing at all.
  FDm->AddContractProductList(0, "Boat", 7, society, true);
  FDm->AddContractProductList(-1, "", 7, society, true);
  EXPECT_EQ(Event.Calls, 2);
  // "Boat" was not stored as a type either, so a non-positive contract id creates nothing.
  EXPECT_EQ(Rows("nwm_contracttypedproducttypes").size(), 4);
  // Quoted names, as the export writes names holding blanks or separators, lose their quotes only.
  FDm->AddContractProductList(Contract, "Life,\"Plus, Care\"; 'Kid''s' ,\"\"", 7, society, true);
  // With replacing on, Home and Car go. Double quotes keep the comma, the doubled single quote
  // inside single quotes becomes one, and the empty quoted entry is dropped.
  EXPECT_EQ(Products(), (QStringList{"Life/initial", "Plus, Care/-", "Kid's/-"}));
}

// "l2" matches the type whose provider code list is "L1,L2" regardless of letter case. "B9"
// creates a type whose provider code is its name, and "sunk" a state with -1 for society and type.
// Each record receives the id of its stored row under "id".
TEST_F(ContractProductList, StatesCodesOptionalValuesAndTheIdWrittenBack) {
  Insert("nwm_contracttypedproductstates", {{"descr", "active"}, {"providercode", "active"}, {"societyid", -1}, {"prtypeid", -1}});
  Insert("nwm_contracttypedproducttypes", {{"descr", "Life"}, {"providercode", "L1,L2"}, {"prtypeid", 7}});
  IntfPtr<TNamedVariantListRecords> list(NewInterfaced<TNamedVariantListRecords>());
  TNamedVariantList* life = list->Add();
  life->SetValue("contracttypedproductid", "l2");
  life->SetValue("contracttypedproductstateid", "active");  // found in the third search
  life->SetValue("premiumamount", "no number");
  life->SetValue("startdate", QDate(2025, 2, 1));
  TNamedVariantList* boat = list->Add();
  boat->SetValue("contracttypedproductid", "B9");
  boat->SetValue("contracttypedproductstateid", "sunk");  // created without society and type
  boat->SetValue("amount", 12.5);
  // Replacing is off, the society is -1, and records are matched on the "providercode" field.
  FDm->AddContractProductList(Contract, list.get(), 7, -1, false, "providercode");
  EXPECT_EQ(Products(), (QStringList{"Life/active", "B9/sunk"}));
  EXPECT_EQ(Rows("nwm_contracttypedproductstates"), (QStringList{"active -1 -1", "sunk -1 -1"}));
  // Both rows show premiumamount 0, Life from its unreadable text and Boat from none given. Boat's
  // amount is 12.5, and Life's amount stays empty because the record has none.
  EXPECT_EQ(TableRows(db(), "nwm_contracttypedproducts", {"id", "premiumamount", "amount"}),
            (QStringList{life->GetValueByName("id").toString() + " 0 ", boat->GetValueByName("id").toString() + " 0 12.5"}));
  EXPECT_EQ(TableRows(db(), "nwm_contracttypedproducttypes", {"descr", "providercode"}), (QStringList{"Life L1,L2", "B9 B9"}));
  EXPECT_EQ(Event.Calls, 1);
  // Named states and optional values store the rows again, and the event runs again.
  FDm->AddContractProductList(Contract, list.get(), 7, -1, false, "providercode");
  EXPECT_EQ(Event.Calls, 2);
  // The second run finds both states again and creates none.
  EXPECT_EQ(Rows("nwm_contracttypedproductstates").size(), 2);
}

// The third record has a state but no product name. The whole list is refused with "record 3 of 3"
// in the message, and the two valid records before it leave no type, product or event behind.
TEST_F(ContractProductList, ARecordWithoutNameRefusesTheListBeforeAnythingIsWritten) {
  IntfPtr<TNamedVariantListRecords> list(NewInterfaced<TNamedVariantListRecords>());
  list->Add()->SetValue("contracttypedproductid", "Life");
  list->Add()->SetValue("contracttypedproductid", "Home");
  list->Add()->SetValue("contracttypedproductstateid", "active");
  try {
    FDm->AddContractProductList(Contract, list.get(), 7, -1, true, QString());
    FAIL() << "refused";
  } catch (const Exception& e) {
    // e.what() is streamed so a failing check shows the actual message.
    EXPECT_TRUE(e.Message().contains("record 3 of 3")) << e.what();
  }
  EXPECT_TRUE(Rows("nwm_contracttypedproducttypes").isEmpty());
  EXPECT_TRUE(Products().isEmpty());
  EXPECT_EQ(Event.Calls, 0);
}

// A stored script for nwm_products defines DoContractProductsChanged and raises an error made of
// the contract's pnumber and the first product's type id; the error is expected to come back out
// of AddContractProductList as "seen A <id>".
TEST_F(ContractProductList, TheEventReachesTheContractsStoredFunction) {
  FScripts = std::make_unique<TSystemScriptRepository>(db());
  FMain->SetSystemScriptRepository(FScripts.get());
  Insert("main_systemscripts",
         {{"namespace", TSystemScriptRepository::TableNameSpace("nwm_products")}, {"name", "products"},
          {"scripttext", "function DoContractProductsChanged(R: DIQVDataRecord; RecNo: Integer; P: DIQVDataRecord): Boolean;\n"
                         "begin raise Exception.Create('seen ' + R.Get_FieldValue('pnumber', RecNo) + ' ' +\n"
                         "  IntToStr(P.Get_FieldValue('contracttypedproductid', 0))); end;\nbegin end."}});
  try {
    FDm->AddContractProductList(Contract, "Life", 7, -1, false);
    FAIL() << "the script raised";
  } catch (const Exception& e) {
    // The id is the only type row, the one "Life" created.
    EXPECT_TRUE(e.Message().contains("seen A " + TableRows(db(), "nwm_contracttypedproducttypes", {"id"}).value(0))) << e.what();
  }
  EXPECT_EQ(Products(), QStringList{"Life/-"});  // rows stored before stay stored
}

} // namespace

namespace {

// Scripts reach the product list through the calculation call-back interface.
TEST_F(ContractProductList, AScriptCallsItThroughFinanceCore) {
  // FCalc is created before the script compiles; its "FinanceCore" object is what the script
  // calls.
  FCalc = std::make_unique<TdmPluginNWMCalculations>(FPlugin.get());
  const QList<TfsRTTIModuleId> modules = {
      fsRTTIModules().Add<TCVBRecordFormulaProcessorDefRTTIFunctions>(QStringLiteral("TCVBRecordFormulaProcessorDefRTTIFunctions")),
      fsRTTIModules().Add<TNWMCalcDefRTTIFunctions>(QStringLiteral("TNWMCalcDefRTTIFunctions"))};
  // The guard removes both RTTI modules on every exit, including an early return from a failed
  // ASSERT, so later tests do not see them.
  const auto removeModules = qScopeGuard([modules] {
    for (TfsRTTIModuleId id : modules) fsRTTIModules().Remove(id);
  });
  const qint64 type = Insert("nwm_contracttypedproducttypes", {{"descr", "Life"}});
  // A product is linked beforehand so that the empty, replacing call has a row to remove.
  Insert("nwm_contracttypedproducts", {{"contractid", Contract}, {"contracttypedproductid", type}});
  TfsScript script;
  script.Lines = QStringLiteral("function Main: Integer;\nbegin\n"
                                "  FinanceCore.Do_AddContractProductList(%1, nil, 7, -1, True);\n"
                                "  Result := 1;\nend;\nbegin end.").arg(Contract).split(u'\n');
  ASSERT_TRUE(script.Compile()) << script.ErrorMsg().toStdString();
  EXPECT_EQ(script.CallFunction("Main").toInt(), 1);
  EXPECT_TRUE(Products().isEmpty());  // no list with replacing: every typed product goes
  // Removing the products still raises the event once.
  EXPECT_EQ(Event.Calls, 1);
}

// With the calculation module loaded, the contract's token of current typed products follows the list,
// written through the contracts' view into the contract's row.
TEST_F(ContractProductList, TheCalculationModuleWritesTheCurrentProductsIntoTheContract) {
  FCalc = std::make_unique<TdmPluginNWMCalculations>(FPlugin.get());
  // Only with FCalc loaded does aggproducts get filled: the ids of the two created types joined
  // with ';', for example "3;4".
  FDm->AddContractProductList(Contract, "Life, Car", 7, -1, false);
  const QStringList types = TableRows(db(), "nwm_contracttypedproducttypes", {"id"});
  ASSERT_EQ(types.size(), 2);
  EXPECT_EQ(TableRows(db(), "nwm_products", {"aggproducts"}), QStringList{types.join(u';')});
  EXPECT_EQ(Event.Calls, 1);
}

} // namespace
