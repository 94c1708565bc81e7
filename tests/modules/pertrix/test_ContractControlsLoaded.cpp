// The contract editing controls of the loaded persons module (client or server build, one per test
// program): the client's contract form places them and a product picked in the products widget writes the
// contract's product summary through the module's event handler; the invoice form's premium control
// imports the reference premium through the loaded calculation engine; the pay-mode control shows the
// expected commissions by the general calculation module's bookings right; a form script reads the
// coverage control through the module's script classes. The server carries no palette page, no widget and
// no contract form.
#include "host/data/AccessScope.h"
#include "host/framework/MappedLibraries.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/HostSession.h"
#include "host/framework/PluginBasePanelComponent.h"
#include "host/framework/QVFormDesigner.h"
#include "host/framework/UserAccess.h"
#include "host/script/TfsScript.h"

#include "support/ContractFixtureData.h"
#include "support/TestDatabase.h"

#ifdef NWM_TEST_SERVER_BUILD
#include <QCoreApplication>
#else
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QToolButton>
#include <QWidget>
#endif

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

#ifdef NWM_TEST_SERVER_BUILD
const QString Library = BuildPath(QStringLiteral("plugins/PertrixServer.so"));
#else
const QString Library = BuildPath(QStringLiteral("plugins/Pertrix.so"));
#endif

class ContractControlsLoaded : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_ContractControlsLoaded";
    static char* argv[] = {name, nullptr};
#ifdef NWM_TEST_SERVER_BUILD
    new QCoreApplication(argc, argv);
#else
    new QApplication(argc, argv);  // left to the end of the process: the module's widgets go before it
#endif
  }
  void SetUp() override {
    FTestDb = std::make_unique<TestDatabase>();
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    options.Modules = Modules();
    options.Startup = {hrmClient, false, false};
    options.UserLogin = QStringLiteral("tester");
    FSession = std::make_unique<THostSession>(options);
    const QStringList errors = FSession->LoadModules();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    FSession->OpenDatabase(true);
    const QStringList started = FSession->StartModules();
    ASSERT_TRUE(started.isEmpty()) << started.join(u'\n').toStdString();
  }
  void TearDown() override {
    FSession.reset();
    FTestDb.reset();
  }
  virtual QStringList Modules() const { return {Library}; }
  qint64 Insert(const char* ATable, const QVariantMap& AValues) {
    TClientSQL sql(FSession->Database(), QLatin1String(ATable), csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
};

#ifdef NWM_TEST_SERVER_BUILD

TEST_F(ContractControlsLoaded, TheServerHasNoPalettePageWidgetOrContractForm) {
  EXPECT_TRUE(TPluginComponentClasses::ClassNames(QStringLiteral("CVB Controls")).isEmpty());
  EXPECT_FALSE(TDesignedFormDefinitions::Find(QString(), QStringLiteral("nwm_products")).has_value());
  QFile maps(QStringLiteral("/proc/self/maps"));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  EXPECT_FALSE(maps.readAll().contains("libQt6Widgets")) << "the loaded server module brought the widgets library";
}

#else

const QString CalvaneLibrary = BuildPath(QStringLiteral("plugins/Calvane.so"));
constexpr TGUID Calvane("{0D40BB37-C17D-446B-A3A1-D302A5B5356D}");

// One row of a table in its designed form with the components' widgets, as the record editor shows it.
struct TShownForm {
  TShownForm(TDatabase& ADatabase, const QString& ATable, qint64 AID, const QStringList& AFields)
      : Rows(ADatabase, ATable), Form(QString(), ATable) {
    Rows.SetFilter(QStringLiteral("id"), AID);
    const auto definition = TDesignedFormDefinitions::Find(QString(), ATable);
    if (!definition) throw std::runtime_error("no form definition for " + ATable.toStdString());
    Form.SetMainData(Rows, 0);
    Editor = std::make_unique<TQVDesignedFormEditor>(Form, *definition, AFields);
    for (const auto& component : Editor->Components())
      Widgets.insert(component.Name, TPluginComponentClasses::CreateWidget(component.ClassName, *component.Component, &Window));
    Rows.Open();
  }
  void Save() {
    Editor->Save([this] {
      if (Rows.State() == rsEdit) Rows.Post();
    });
  }

  TQVRecordSet Rows;
  TQVDesignerForm Form;
  std::unique_ptr<TQVDesignedFormEditor> Editor;
  QWidget Window;  // goes before the components its widgets show
  QMap<QString, QWidget*> Widgets;
};

QVariantList StoredRow(TDatabase& ADatabase, const QString& ATable, qint64 AID, const QStringList& AFields) {
  TQVRecordSet stored(ADatabase, ATable);
  stored.SetFilter(QStringLiteral("id"), AID);
  stored.Open();
  QVariantList values;
  for (const QString& field : AFields) values << stored.Value(0, field);
  return values;
}

// The parts menu of the invoice's premium control: the loaded engine writes the reference of the period
// asked for into the invoice, which the form stores.
TEST_F(ContractControlsLoaded, TheInvoicesReferencePremiumIsImportedByTheLoadedEngine) {
  const TContractFixtureIds ids = WriteContractFixture(FSession->Database());
  TShownForm shown(FSession->Database(), QStringLiteral("nwm_contractinvoices"), ids.Invoice, {QStringLiteral("invoiceno")});
  ASSERT_NE(shown.Widgets.value(QStringLiteral("premium")), nullptr);
  auto* button = shown.Widgets.value(QStringLiteral("premium"))->findChild<QToolButton*>(QStringLiteral("pmnuPremiumParts"));
  ASSERT_TRUE(button && button->menu());
  Q_EMIT button->menu()->aboutToShow();
  const QList<QAction*> actions = button->menu()->actions();
  ASSERT_EQ(actions.size(), 2);

  actions[0]->trigger();  // from the period before the invoiced one
  EXPECT_DOUBLE_EQ(shown.Rows.AsFloat(QStringLiteral("oldcontractamount2")), 8.33);
  actions[1]->trigger();  // from the invoiced period
  EXPECT_DOUBLE_EQ(shown.Rows.AsFloat(QStringLiteral("oldcontractamount2")), 16.67);
  shown.Save();
  const QVariantList stored = StoredRow(FSession->Database(), QStringLiteral("nwm_contractinvoices"), ids.Invoice,
                                        {QStringLiteral("oldcontractamount"), QStringLiteral("oldcontractamount2"),
                                         QStringLiteral("oldcontractamount3"), QStringLiteral("contractamountdiff")});
  ASSERT_EQ(stored.size(), 4);
  EXPECT_DOUBLE_EQ(stored[0].toDouble(), 17.42);
  EXPECT_DOUBLE_EQ(stored[1].toDouble(), 16.67);
  EXPECT_DOUBLE_EQ(stored[2].toDouble(), 0.83);  // every part by the payment factor
  EXPECT_DOUBLE_EQ(stored[3].toDouble(), 191.58);
}

// The bookings form of the general calculation module names the right that shows the expected
// commissions; without that module the host knows no such right and they stay hidden, even for a user
// holding the right.
bool ExpectedCommissionsShown(TDatabase& ADatabase, qint64 AContract) {
  TShownForm shown(ADatabase, QStringLiteral("nwm_products"), AContract, {QStringLiteral("pnumber")});
  QWidget* payMode = shown.Widgets.value(QStringLiteral("payMode"));
  auto* group = payMode ? payMode->findChild<QGroupBox*>(QStringLiteral("grpExpecredCommissions")) : nullptr;
  if (!group) throw std::runtime_error("no expected commissions group");
  return !group->isHidden();
}

TEST_F(ContractControlsLoaded, WithoutTheCalculationModuleTheExpectedCommissionsAreHidden) {
  const TContractFixtureIds ids = WriteContractFixture(FSession->Database());
  TUserAccess::Grant(FSession->Database(), TUserAccess::Current()->UserID(), Calvane, 101);
  EXPECT_FALSE(ExpectedCommissionsShown(FSession->Database(), ids.Contract));
}

class ContractControlsWithCalvane : public ContractControlsLoaded {
protected:
  QStringList Modules() const override { return {Library, CalvaneLibrary}; }
};

TEST_F(ContractControlsWithCalvane, TheExpectedCommissionsShowExactlyForHoldersOfTheBookingsRight) {
  const TContractFixtureIds ids = WriteContractFixture(FSession->Database());
  const qint64 user = TUserAccess::Current()->UserID();
  TUserAccess::SetAdministrator(FSession->Database(), user, false);  // administrators hold every right
  {
    TSystemAccessScope setup;  // an administrator grants it, beside the contracts form's right
    TUserAccess::Grant(FSession->Database(), user, Calvane, 101);
    TUserAccess::Grant(FSession->Database(), user, TGUID("{14003704-5069-4B18-AA23-A71F76B231C2}"), 3);
  }
  EXPECT_TRUE(ExpectedCommissionsShown(FSession->Database(), ids.Contract)) << "granted";
  {
    TSystemAccessScope setup;  // an administrator grants it
    TUserAccess::Revoke(FSession->Database(), user, Calvane, 101);
  }
  EXPECT_FALSE(ExpectedCommissionsShown(FSession->Database(), ids.Contract)) << "not granted";
}

// A form script over the coverage control made by class name: the loaded module's script classes publish
// whether it shows coverages and tell when that changes.
TEST_F(ContractControlsLoaded, AScriptReadsWhetherTheCoverageControlShowsItemsAndHearsTheChange) {
  const qint64 product = Insert("nwm_contracttypedproducttypes", {{"descr", "Dental"}});
  Insert("nwm_contracttypedproductcoveragetypes", {{"descr", "Teeth"}, {"contracttypedproductid", product}, {"instcount", 1}});
  const qint64 contract = Insert("nwm_products", {{"pnumber", "C-1"}});
  TQVRecordSet contracts(FSession->Database(), QStringLiteral("nwm_products"));
  contracts.SetFilter(QStringLiteral("id"), contract);
  std::unique_ptr<TPluginBasePanelComponent> coverage(
      TPluginComponentClasses::Create(QStringLiteral("TQVContractProductCoverageControl")));
  ASSERT_NE(coverage, nullptr);
  coverage->SetRecordSetProperty(QStringLiteral("ContractRecordSet"), &contracts);

  TfsScript script;
  script.AddObject(QStringLiteral("Coverage"), coverage.get(), QStringLiteral("TQVContractProductCoverageControl"));
  script.Lines = QStringLiteral("var Seen: String;\n"
                                "procedure Changed(Sender: TObject); begin Seen := Seen + BoolToStr(Coverage.HasVisibleItems, True) + ';'; end;\n"
                                "begin Seen := BoolToStr(Coverage.HasVisibleItems, True) + ';'; Coverage.OnItemVisibilityChanged := Changed; end.")
                     .split(u'\n');
  ASSERT_TRUE(script.Compile()) << script.ErrorMsg().toStdString();
  script.Execute();
  Insert("nwm_contracttypedproducts", {{"contractid", contract}, {"contracttypedproductid", product}});
  contracts.Open();  // the contract's coverage appears
  EXPECT_EQ(script.GetVariable(QStringLiteral("Seen")).toString(), QStringLiteral("False;True;"));
  coverage->SetRecordSetProperty(QStringLiteral("ContractRecordSet"), nullptr);
}

TEST_F(ContractControlsLoaded, AProductPickedInTheContractFormWritesTheProductSummary) {
  const qint64 product = Insert("nwm_contracttypedproducttypes", {{"descr", "Dental"}});
  Insert("nwm_contracttypedproductcoveragetypes", {{"descr", "Teeth"}, {"contracttypedproductid", product}, {"instcount", 1}});
  const qint64 contract = Insert("nwm_products", {{"pnumber", "C-1"}});
  TQVRecordSet contracts(FSession->Database(), QStringLiteral("nwm_products"));
  contracts.SetFilter(QStringLiteral("id"), contract);

  const auto definition = TDesignedFormDefinitions::Find(QString(), QStringLiteral("nwm_products"));
  ASSERT_TRUE(definition.has_value());
  TQVDesignerForm form(QString(), QStringLiteral("nwm_products"));
  form.SetMainData(contracts, 0);
  TQVDesignedFormEditor editor(form, *definition, {QStringLiteral("pnumber")});
  ASSERT_EQ(editor.Components().size(), 3);
  QWidget window;
  QList<QWidget*> widgets;
  for (const auto& component : editor.Components())
    widgets << TPluginComponentClasses::CreateWidget(component.ClassName, *component.Component, &window);
  ASSERT_FALSE(widgets.contains(nullptr));
  contracts.Open();

  auto* pick = widgets[1]->findChild<QComboBox*>();
  ASSERT_NE(pick, nullptr);
  ASSERT_EQ(pick->count(), 2);
  Q_EMIT pick->activated(1);  // the coverage control saves the products: the module writes the summary
  EXPECT_EQ(contracts.AsString(QStringLiteral("aggproducts")), QString::number(product));
  editor.Save([&contracts] {
    if (contracts.State() == rsEdit) contracts.Post();
  });
  TQVRecordSet stored(FSession->Database(), QStringLiteral("nwm_products"));
  stored.SetFilter(QStringLiteral("id"), contract);
  stored.Open();
  EXPECT_EQ(stored.AsString(QStringLiteral("aggproducts")), QString::number(product));
}

#endif

}  // namespace
