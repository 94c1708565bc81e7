// The contract products and coverage controls of the loaded persons module (client or server build, one
// per test program): the client's contract form places them and a product picked in the products widget
// writes the contract's product summary through the module's event handler; the server carries no palette
// page, no widget and no contract form.
#include "host/framework/MappedLibraries.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/HostSession.h"
#include "host/framework/PluginBasePanelComponent.h"
#include "host/framework/QVFormDesigner.h"

#include "support/TestDatabase.h"

#ifdef NWM_TEST_SERVER_BUILD
#include <QCoreApplication>
#else
#include <QApplication>
#include <QComboBox>
#include <QWidget>
#endif

#include <gtest/gtest.h>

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
    options.Modules = {Library};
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
}

#else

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
