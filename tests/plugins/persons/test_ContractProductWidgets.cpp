// The products and coverage widgets offscreen: what they show of a contract, picking a product, the
// columns shown, Ctrl+Z, a read-only contract, and each widget's picture under screenshots/.
#include "plugins/src/persons-ui/_QVContractProductCoverageControlWidget.h"
#include "plugins/src/persons-ui/_QVContractProductsControl.h"
#include "plugins/src/persons-ui/_QVContractProductCoverageControl.h"
#include "plugins/src/persons-ui/_QVContractProductsControlWidget.h"

#include "host/data/ClientSQL.h"
#include "host/framework/HostSession.h"
#include "host/rtl/Clock.h"
#include "host/ui/QVRecordSetModel.h"

#include "support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QTableView>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Creates NWM_SCREENSHOT_DIR when needed and writes the widget's grab there as "<name>.png".
void SaveShot(QWidget& AWidget, const QString& AName) {
  QDir().mkpath(QStringLiteral(NWM_SCREENSHOT_DIR));
  AWidget.grab().save(QStringLiteral(NWM_SCREENSHOT_DIR "/%1.png").arg(AName));
}

class ContractProductWidgets : public ::testing::Test {
protected:
  // One QApplication per process, created only if none exists. argc and argv are static because
  // QApplication keeps references to them for its lifetime.
  static void SetUpTestSuite() {
    if (!qApp) {
      static int argc = 1;
      static char name[] = "test";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
    }
  }
  // Two product types with colours and two coverage groups (groupuitype 0 and 1). "Teeth" has two
  // instances for Dental, and "Glasses", with a visiblefields list, belongs to Eyes. The contract
  // starts with Dental at amount 12.5, and both controls are bound before Open so that they see
  // the opening.
  void SetUp() override {
    FTestDb = std::make_unique<TestDatabase>(THostSession::CatalogueFiles());
    db().CreateOrUpgrade();
    Dental = Insert("nwm_contracttypedproducttypes", {{"descr", "Dental"}, {"itemcolor", 0x3366cc}});
    Eyes = Insert("nwm_contracttypedproducttypes", {{"descr", "Eyes"}, {"itemcolor", 0xcc6633}});
    // "%instno%" in the group name becomes the instance number, which gives "Cover 1" and "Cover
    // 2" for Teeth's two instances.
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
  // Declared after ContractRs, so the controls are destroyed before the record set and the
  // database they read.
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
  // Collects the tags of the columns left visible, in grid order.
  QList<int> shown;
  for (int c = 0; c < tags.size(); ++c)
    if (!products.Grid()->isColumnHidden(c)) shown << tags[c];
  EXPECT_EQ(shown, (QList<int>{cptProduct, cptBegin, cptEnd, cptStatus, cptCoverage, cptDeductible, cptDelete}));
  // Before anything is picked, Dental's Teeth with instcount 2 yields two group boxes.
  EXPECT_EQ(coverage.GroupWidgets().size(), 2);

  ASSERT_EQ(products.NewProduct()->count(), 2);  // the prompt and the one product not taken
  EXPECT_EQ(products.NewProduct()->itemText(1), QStringLiteral("Eyes"));
  // Activating entry 1 adds Eyes as a second row, and the coverage side then adds Glasses'
  // "Extras" group after the two Teeth groups.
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
  // Coverage on row 0 goes from its stored 0 to 99. Ctrl+Shift+Z leaves 99, and Ctrl+Z returns to
  // 0.
  Products.UIForm()->DataSource()->SetValue(0, cptCoverage, 99.0);
  QTest::keyClick(products.Grid(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Products.UIForm()->DataSource()->Value(0, cptCoverage).toDouble(), 99.0);
  QTest::keyClick(products.Grid(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Products.UIForm()->DataSource()->Value(0, cptCoverage).toDouble(), 0.0);
}

TEST_F(ContractProductWidgets, AReadOnlyContractTakesNoInput) {
  // Read-only is set and refreshed before the widget is built. The widget must then disable the
  // new-product box, and its model must mark cells uneditable and refuse setData.
  ContractRs->SetReadOnly(true);
  ContractRs->Refresh();
  TQVContractProductsControlWidget products(Products.UIForm());
  EXPECT_FALSE(products.NewProduct()->isEnabled());
  const QModelIndex cell = products.Model()->index(0, 0);
  EXPECT_FALSE(products.Model()->flags(cell) & Qt::ItemIsEditable);
  EXPECT_FALSE(products.Model()->setData(cell, Eyes, Qt::EditRole));
}

// Begin and end show month and year in the control's language, "-" when empty.
TEST(ContractProductsMonthText, MonthAndYearInGermanAndEnglish) {
  const struct {
    QDate Date;
    const char* German;
    const char* English;
  } cases[] = {
      {QDate(2024, 3, 1), "M\u00e4r 2024", "Mar 2024"},
      {QDate(2026, 12, 31), "Dez 2026", "Dec 2026"},
      {QDate(2025, 10, 15), "Okt 2025", "Oct 2025"},
      {QDate(), "-", "-"},
      {QDate(1900, 1, 1), "-", "-"},  // the date edit's "no date"
  };
  for (const auto& c : cases) {
    // Each date is checked in both languages, and the failure message names the expected text.
    EXPECT_EQ(ContractProductsMonthText(c.Date, QStringLiteral("de")), QString::fromUtf8(c.German)) << c.German;
    EXPECT_EQ(ContractProductsMonthText(c.Date, QStringLiteral("en")), QString::fromUtf8(c.English)) << c.English;
  }
}

// A date cell is edited with Qt's date edit showing month and year; its buttons take today's date and
// clear it, and so does the Delete key; each is posted at once.
TEST_F(ContractProductWidgets, DatesAreEditedAsMonthAndYearWithTodayAndClear) {
  // The clock is fixed to 1 June 2025 so "Today" gives a known date, and it is reset at the end.
  HostClock::setFixed(EncodeDate(2025, 6, 1));
  Coverage.SetContractRecordSet(nullptr);
  TQVContractProductsControlWidget products(Products.UIForm());
  products.resize(600, 160);
  products.show();
  // The grid is shown and exposed first so that opening an editor works on a real window.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&products));
  const int begin = int(Products.UIForm()->DataSource()->ColumnTags().indexOf(cptBegin));
  const QModelIndex cell = products.Model()->index(0, begin);
  const auto startDate = [this] { return Products.UIForm()->DataSource()->Item(0)->StartDate(); };
  // The row starts with no start date, which reads as MinDateTime or below.
  EXPECT_LE(startDate(), MinDateTime);

  products.Grid()->setCurrentIndex(cell);
  products.Grid()->edit(cell);
  // The editor is found by its object name; it shows "MMM yyyy" and "-" for no date.
  auto* edit = products.Grid()->findChild<QDateEdit*>(QStringLiteral("RepEdtDateEdit"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->displayFormat(), "MMM yyyy");
  EXPECT_EQ(edit->text(), "-");
  QTest::mouseClick(products.Grid()->findChild<QToolButton*>(QStringLiteral("btnToday")), Qt::LeftButton);
  EXPECT_EQ(startDate(), EncodeDate(2025, 6, 1));
  // The click posts at once, so the form is modified without leaving the editor.
  EXPECT_TRUE(Products.UIForm()->Modified());
  EXPECT_EQ(edit->text(), "Juni 2025");  // Qt's German month name
  SaveShot(products, QStringLiteral("contract-products-date-edit"));
  // Cell hints: a date's caption and its text, another column's caption, the delete column's own hint.
  const auto hint = [&](int ATag) {
    return products.Model()->index(0, int(Products.UIForm()->DataSource()->ColumnTags().indexOf(ATag))).data(Qt::ToolTipRole).toString();
  };
  // Date cells show "caption: month text", with "-" when empty. Other columns show only their
  // caption, and the delete column has its own hint.
  EXPECT_EQ(hint(cptBegin), QStringLiteral("Beginn: Jun 2025"));
  EXPECT_EQ(hint(cptEnd), QStringLiteral("Ende: -"));
  EXPECT_EQ(hint(cptAmount), QStringLiteral("Betrag"));
  EXPECT_EQ(hint(cptDelete), QStringLiteral("Produkt entfernen"));

  // The Delete key in the editor clears the date and posts it, like the Clear button.
  QTest::keyClick(edit, Qt::Key_Delete);
  EXPECT_LE(startDate(), MinDateTime);
  EXPECT_EQ(edit->text(), "-");

  QTest::mouseClick(products.Grid()->findChild<QToolButton*>(QStringLiteral("btnToday")), Qt::LeftButton);
  QTest::mouseClick(products.Grid()->findChild<QToolButton*>(QStringLiteral("btnClear")), Qt::LeftButton);
  // Today followed by Clear ends with no date again.
  EXPECT_LE(startDate(), MinDateTime);
  HostClock::reset();
}

// A language switch relabels the products grid and the coverage groups.
TEST_F(ContractProductWidgets, ALanguageSwitchRelabelsBothWidgets) {
  TQVContractProductsControlWidget products(Products.UIForm());
  TQVContractProductCoverageControlWidget coverage(Coverage.UIForm());
  // Returns the header of the first column in the first group's grid, or an empty string when
  // there is no group or grid, so a missing grid fails the comparison instead of crashing.
  const auto coverageHeader = [&coverage] {
    auto* grid = coverage.GroupWidgets().value(0) ? coverage.GroupWidgets().value(0)->findChild<QTableView*>() : nullptr;
    return grid ? grid->model()->headerData(0, Qt::Horizontal).toString() : QString();
  };
  const struct {
    const char* Language;
    const char* Product;
    const char* Begin;
    const char* NewItemRow;
    const char* Coverage;
  } cases[] = {
      {"de", "Produkt", "Beginn", "Hier klicken um neues Produkt hinzuzuf\u00fcgen", "Deckung"},
      {"en", "Product", "Begin", "Click here to add a new product", "Coverage"},
  };
  for (const auto& c : cases) {
    // Both controls switch language before any label is compared.
    Products.LanguageChanged(QLatin1String(c.Language));
    Coverage.LanguageChanged(QLatin1String(c.Language));
    EXPECT_EQ(products.Model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8(c.Product));
    EXPECT_EQ(products.Model()->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8(c.Begin));
    EXPECT_EQ(products.NewProduct()->itemText(0), QString::fromUtf8(c.NewItemRow));
    EXPECT_EQ(coverageHeader(), QString::fromUtf8(c.Coverage));
  }
  // Amounts follow the language too.
  const int amount = int(Products.UIForm()->DataSource()->ColumnTags().indexOf(cptAmount));
  EXPECT_EQ(products.Model()->index(0, amount).data().toString(), "12.50");
  Products.LanguageChanged(QStringLiteral("de"));
  EXPECT_EQ(products.Model()->index(0, amount).data().toString(), "12,50");
}

}  // namespace
