// The products and coverage widgets offscreen: what they show of a contract, picking a product, the
// columns shown, Ctrl+Z, a read-only contract, and each widget's picture under screenshots/.
#include "plugins/src/persons-ui/_QVContractProductCoverageControlWidget.h"
#include "plugins/src/persons-ui/_QVContractProductsControl.h"
#include "plugins/src/persons-ui/_QVContractProductCoverageControl.h"
#include "plugins/src/persons-ui/_QVContractProductsControlWidget.h"

#include "host/data/ClientSQL.h"
#include "host/framework/HostSession.h"
#include "host/ui/QVRecordSetModel.h"

#include "support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QTableView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

void SaveShot(QWidget& AWidget, const QString& AName) {
  QDir().mkpath(QStringLiteral(NWM_SCREENSHOT_DIR));
  AWidget.grab().save(QStringLiteral(NWM_SCREENSHOT_DIR "/%1.png").arg(AName));
}

class ContractProductWidgets : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!qApp) {
      static int argc = 1;
      static char name[] = "test";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
    }
  }
  void SetUp() override {
    FTestDb = std::make_unique<TestDatabase>(THostSession::CatalogueFiles());
    db().CreateOrUpgrade();
    Dental = Insert("nwm_contracttypedproducttypes", {{"descr", "Dental"}, {"itemcolor", 0x3366cc}});
    Eyes = Insert("nwm_contracttypedproducttypes", {{"descr", "Eyes"}, {"itemcolor", 0xcc6633}});
    const qint64 group = Insert("nwm_contracttypedproductcoveragegroup", {{"descr", "Cover %instno%"}, {"groupuitype", 0}});
    const qint64 list = Insert("nwm_contracttypedproductcoveragegroup", {{"descr", "Extras"}, {"groupuitype", 1}});
    Insert("nwm_contracttypedproductcoveragetypes",
           {{"descr", "Teeth"}, {"contracttypedproductid", Dental}, {"contracttypedproductcoveragegroupid", group}, {"instcount", 2}});
    Insert("nwm_contracttypedproductcoveragetypes",
           {{"descr", "Glasses"}, {"contracttypedproductid", Eyes}, {"contracttypedproductcoveragegroupid", list}, {"instcount", 1},
            {"visiblefields", R"([{"fieldname": "coverageamount", "caption": "%coveragecaption%"}, {"fieldname": "deductibleamount"}])"}});
    Contract = Insert("nwm_products", {{"pnumber", "C-1"}});
    Insert("nwm_contracttypedproducts", {{"contractid", Contract}, {"contracttypedproductid", Dental}, {"amount", 12.5}});
    ContractRs = std::make_unique<TQVRecordSet>(db(), QStringLiteral("nwm_products"));
    ContractRs->Filters().AddFilter(QStringLiteral("id"), Contract);
    Products.SetContractRecordSet(ContractRs.get());
    Coverage.SetContractRecordSet(ContractRs.get());
    ContractRs->Open();
  }
  TDatabase& db() { return FTestDb->db(); }
  qint64 Insert(const char* ATable, const QVariantMap& AValues) {
    TClientSQL sql(db(), QLatin1String(ATable), csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<TQVRecordSet> ContractRs;
  TQVContractProductsControl Products;
  TQVContractProductCoverageControl Coverage;
  qint64 Dental = 0, Eyes = 0, Contract = 0;
};

TEST_F(ContractProductWidgets, PickingAProductShowsItAndItsCoverageGroup) {
  TQVContractProductsControlWidget products(Products.UIForm());
  TQVContractProductCoverageControlWidget coverage(Coverage.UIForm());
  products.resize(500, 160);
  coverage.resize(800, 200);
  products.show();
  coverage.show();

  // Betrag and Prämie are hidden at first; product, dates, state, coverage, deductible and delete shown.
  const QList<int> tags = Products.UIForm()->DataSource()->ColumnTags();
  QList<int> shown;
  for (int c = 0; c < tags.size(); ++c)
    if (!products.Grid()->isColumnHidden(c)) shown << tags[c];
  EXPECT_EQ(shown, (QList<int>{cptProduct, cptBegin, cptEnd, cptStatus, cptCoverage, cptDeductible, cptDelete}));
  EXPECT_EQ(coverage.GroupWidgets().size(), 2);

  ASSERT_EQ(products.NewProduct()->count(), 2);  // the prompt and the one product not taken
  EXPECT_EQ(products.NewProduct()->itemText(1), QStringLiteral("Eyes"));
  Q_EMIT products.NewProduct()->activated(1);
  EXPECT_EQ(Products.UIForm()->DataSource()->RowCount(), 2);
  // The coverage control saved the products and shows the new product's group.
  QStringList titles;
  for (QWidget* w : coverage.GroupWidgets()) titles << static_cast<QGroupBox*>(w)->title();
  EXPECT_EQ(titles, (QStringList{"Cover 1", "Cover 2", "Extras"}));
  SaveShot(products, QStringLiteral("contract-products"));
  SaveShot(coverage, QStringLiteral("contract-coverage"));

  // Ctrl+Shift+Z keeps a change, Ctrl+Z drops it (alone on the record set, nobody saves it at once).
  Coverage.SetContractRecordSet(nullptr);
  products.Grid()->setFocus();
  Products.UIForm()->DataSource()->SetValue(0, cptCoverage, 99.0);
  QTest::keyClick(products.Grid(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Products.UIForm()->DataSource()->Value(0, cptCoverage).toDouble(), 99.0);
  QTest::keyClick(products.Grid(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Products.UIForm()->DataSource()->Value(0, cptCoverage).toDouble(), 0.0);
}

TEST_F(ContractProductWidgets, AReadOnlyContractTakesNoInput) {
  ContractRs->SetReadOnly(true);
  ContractRs->Refresh();
  TQVContractProductsControlWidget products(Products.UIForm());
  EXPECT_FALSE(products.NewProduct()->isEnabled());
  const QModelIndex cell = products.Model()->index(0, 0);
  EXPECT_FALSE(products.Model()->flags(cell) & Qt::ItemIsEditable);
  EXPECT_FALSE(products.Model()->setData(cell, Eyes, Qt::EditRole));
}

}  // namespace
