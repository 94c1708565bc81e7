// The coverage control following the pay-mode control over the contract fixture (server flavour, as
// PertrixServer carries both): the row shown per shown period, an edit in a later period dated with its
// start, the link cleared when the pay-mode control goes, and the class made by its name.
#include "plugins/src/persons-ui/_QVContractPayModeDataControl.h"
#include "plugins/src/persons-ui/_QVContractProductCoverageControl.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/rtl/Clock.h"
#include "support/ContractFixture.h"

#include <gtest/gtest.h>

namespace {

class CoverageFollowsPayMode : public ContractFixtureTest {
protected:
  QStringList Catalogues() const override {
    return ContractFixtureCatalogues() << QStringLiteral("host/framework/catalogue/framework.json")
                                       << QStringLiteral("host/framework/catalogue/users.json");
  }
  void SetUp() override {
    ContractFixtureTest::SetUp();
    // Today is fixed at 2025-06-01, the date the coverage control falls back to once it has no
    // pay-mode control in the second test.
    HostClock::setFixed(EncodeDate(2025, 6, 1));
    SetHostDatabase(&db());
    Main = NewInterfaced<THostMainInterface>();
    SetHostMainInterface(Main.get());
    Contracts = std::make_unique<TQVRecordSet>(db(), QStringLiteral("nwm_products"));
    // The record set holds only the fixture's contract, so both controls show the same single row.
    Contracts->SetFilter(QStringLiteral("id"), Ids.Contract);
    PayMode = std::make_unique<TQVContractPayModeDataControl>();
    Coverage = std::make_unique<TQVContractProductCoverageControl>();
    PayMode->SetContractRecordSet(Contracts.get());
    Coverage->SetContractRecordSet(Contracts.get());
    // Linking makes the coverage control one of the pay-mode control's period-change listeners,
    // which the second test counts.
    Coverage->SetPayModeDataControl(PayMode.get());
    // Opened only after every binding, so both controls see the contract load.
    Contracts->Open();
  }
  void TearDown() override {
    // Controls go before the record set they are bound to, and all of them before the host globals
    // are cleared.
    Coverage.reset();
    PayMode.reset();
    Contracts.reset();
    SetHostMainInterface(nullptr);
    SetHostDatabase(nullptr);
    HostClock::reset();
    ContractFixtureTest::TearDown();
  }
  // Reads row 0 of the first coverage group at the column of the coverageamount field, the amount
  // shown for the selected period.
  double ShownAmount() {
    TCoverageListDataSource* source = Coverage->UIForm()->Groups().front()->DataSource();
    return source->Value(0, Coverage->UIForm()->CoverageData()->IndexOfField("coverageamount")).toDouble();
  }
  IntfPtr<THostMainInterface> Main;
  std::unique_ptr<TQVRecordSet> Contracts;
  std::unique_ptr<TQVContractPayModeDataControl> PayMode;
  std::unique_ptr<TQVContractProductCoverageControl> Coverage;
};

// Period 0 shows the undated row (MinDateTime, 50000); period 1 is dated with its start,
// 2025-01-01. Entering 80000 there and switching back stores a second row dated 2025-01-01 while
// the first keeps 50000; ordered by id, the new copy is last and carries over the deductible of
// 500.
TEST_F(CoverageFollowsPayMode, TheShownPeriodChoosesAndDatesTheCoverageRow) {
  ASSERT_TRUE(Coverage->HasVisibleItems());
  PayMode->UIForm().SelectPeriod(0);
  EXPECT_EQ(Coverage->UIForm()->ShownPeriodDate(), MinDateTime);  // the first period shows the row without date
  EXPECT_EQ(ShownAmount(), 50000.0);

  PayMode->UIForm().SelectPeriod(1);
  EXPECT_EQ(Coverage->UIForm()->ShownPeriodDate(), EncodeDate(2025, 1, 1));
  TCoverageListDataSource* source = Coverage->UIForm()->Groups().front()->DataSource();
  source->SetValue(0, Coverage->UIForm()->CoverageData()->IndexOfField("coverageamount"), 80000.0);
  PayMode->UIForm().SelectPeriod(0);  // the change of period saves the coverages first
  EXPECT_EQ(ShownAmount(), 50000.0);
  TQVRecordSet rows(db(), QStringLiteral("nwm_contracttypedproductscoverage"));
  rows.SetFilter(QStringLiteral("contractid"), Ids.Contract);
  rows.AddOrder(QStringLiteral("id"));
  rows.Open();
  // Two rows: the fixture's undated one and the copy written for the 2025 period.
  ASSERT_EQ(rows.RecordCount(), 2);
  EXPECT_EQ(rows.AsDateTime(QStringLiteral("perioddate")), MinDateTime);
  rows.Last();
  EXPECT_EQ(rows.AsDateTime(QStringLiteral("perioddate")), EncodeDate(2025, 1, 1));
  EXPECT_EQ(rows.AsFloat(QStringLiteral("coverageamount")), 80000.0);
  EXPECT_EQ(rows.AsFloat(QStringLiteral("deductibleamount")), 500.0);  // the copy keeps the other values
}

// Unlinking removes exactly one listener. Once the linked pay-mode control is destroyed, the
// coverage control drops its pointer and shows the fixed today, 2025-06-01.
TEST_F(CoverageFollowsPayMode, APayModeControlThatGoesLeavesTodaysPeriod) {
  const int listeners = PayMode->PeriodChangeListenerCount();
  Coverage->SetPayModeDataControl(nullptr);
  EXPECT_EQ(PayMode->PeriodChangeListenerCount(), listeners - 1);
  Coverage->SetPayModeDataControl(PayMode.get());
  PayMode.reset();
  EXPECT_EQ(Coverage->PayModeDataControl(), nullptr);
  EXPECT_EQ(Coverage->UIForm()->ShownPeriodDate(), EncodeDate(2025, 6, 1));
}

// The factory found by the class name builds an object whose dynamic type is the coverage control.
TEST_F(CoverageFollowsPayMode, TheControlIsMadeByItsClassName) {
  const TPluginComponentFactory factory = TQVContractControlBase::ControlClassFactory(QStringLiteral("TQVContractProductCoverageControl"));
  ASSERT_TRUE(bool(factory));
  std::unique_ptr<TPluginBasePanelComponent> made(factory(nullptr));
  EXPECT_NE(qobject_cast<TQVContractProductCoverageControl*>(made.get()), nullptr);
}

}  // namespace
