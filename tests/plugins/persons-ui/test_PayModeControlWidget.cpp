// The pay-mode data control's widget over the contract fixture, offscreen: the contract shown, a part typed,
// the call-out of a part, the add-period dialog through its button, a read-only contract and a language
// switch. Pictures of the control, the call-out and the dialog go to screenshots/ in the build folder.
#include "plugins/src/persons-ui/_CVBPremiumAmountPartControlWidget.h"
#include "plugins/src/persons-ui/_QVContractPayModeDataControlAddPeriodDateDialogWidget.h"
#include "plugins/src/persons-ui/_QVContractPayModeDataControlCallOutFormWidget.h"
#include "plugins/src/persons-ui/_QVContractPayModeDataControlWidget.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Clock.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/SmallWidgets.h"
#include "support/ContractFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

int argc = 1;
char name[] = "test";
char* argv[] = {name, nullptr};

// Screenshots go to the screenshots folder under NWM_BUILD_DIR, or under the working directory
// when that variable is unset; mkpath creates it if needed, and a failed save fails the test
// instead of passing silently.
void Save(QWidget* AWidget, const QString& AName) {
  const QString folder = qEnvironmentVariable("NWM_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  EXPECT_TRUE(AWidget->grab().save(folder + QLatin1Char('/') + AName + QStringLiteral(".png")));
}

class TestMain : public THostMainInterface {
public:
  int FormManagerRight(const TGUID& AModule, const QString& AFormClass) override {
    return AModule == TGUID(TQVContractPayModeDataControlForm::CalvaneModuleGUID) && AFormClass == "TfrmCalvaneContractBookings" ? 101 : 0;
  }
};

class PayModeControlWidgetTest : public ContractFixtureTest {
protected:
  QStringList Catalogues() const override {
    return ContractFixtureCatalogues() << QStringLiteral("host/framework/catalogue/framework.json")
                                       << QStringLiteral("host/framework/catalogue/users.json");
  }
  // The order matters: the clock, the database, the premium components, the main interface and the
  // current user are all set before the control is made, and TearDown undoes them in reverse.
  void SetUp() override {
    ContractFixtureTest::SetUp();
    // The fixed date falls inside the 2025 period that the first test expects as current.
    HostClock::setFixed(EncodeDate(2025, 6, 1));
    SetHostDatabase(&db());
    // Each premium component of the fixture gets both columns rewritten and posted before any
    // contract opens.
    for (qint64 comp : Ids.PremiumComps) {
      TQVRecordSet rows(db(), QStringLiteral("nwm_productpremiumcomp"));
      rows.SetFilter(QStringLiteral("id"), comp);
      rows.Open();
      rows.Edit();
      rows.SetValue(QStringLiteral("amountparts"), 3);
      rows.SetValue(QStringLiteral("comoccurencetypes"), 3);
      rows.Post();
    }
    // The user holds the bookings form's right: the expected commissions show.
    Main = NewInterfaced<TestMain>();
    SetHostMainInterface(Main);
    const qint64 user = TUserAccess::EnsureUser(db(), QStringLiteral("anna"));
    TUserAccess::Grant(db(), user, TGUID(TQVContractPayModeDataControlForm::CalvaneModuleGUID), 101);
    Access = std::make_unique<TUserAccess>(db(), user);
    TUserAccess::SetCurrent(Access.get());
    Contracts = std::make_unique<TQVRecordSet>(db(), QStringLiteral("nwm_products"));
    Control = std::make_unique<TQVContractPayModeDataControl>();
  }
  void TearDown() override {
    // The control goes before the record set it was given, and the current user is cleared before
    // its object is freed, so no global keeps a dangling pointer.
    Control.reset();
    Contracts.reset();
    TUserAccess::SetCurrent(nullptr);
    Access.reset();
    SetHostMainInterface(nullptr);
    SetHostDatabase(nullptr);
    HostClock::reset();
    ContractFixtureTest::TearDown();
  }
  // The record set is attached to the control before it opens and moves to the fixture contract.
  void Open() {
    Control->SetContractRecordSet(Contracts.get());
    Contracts->Open();
    Contracts->Locate(QStringLiteral("id"), Ids.Contract);
  }

  // QApplication keeps references to argc and argv, which is why they live at namespace scope and
  // outlive every fixture.
  QApplication FApp{argc, argv};
  TestMain* Main = nullptr;
  std::unique_ptr<TUserAccess> Access;
  std::unique_ptr<TQVRecordSet> Contracts;
  std::unique_ptr<TQVContractPayModeDataControl> Control;
};

TEST_F(PayModeControlWidgetTest, ShowsTheContractAndTakesAPart) {
  Open();
  TQVContractPayModeDataControlWidget widget(Control.get());
  widget.resize(760, 420);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  EXPECT_TRUE(widget.ManualPayModelBox()->isChecked());
  EXPECT_EQ(widget.PeriodEdit()->count(), 3);
  EXPECT_EQ(widget.PeriodEdit()->currentText(), "01.01.2025 - 31.12.2025");
  EXPECT_EQ(widget.PeriodAmountLabel(apvNetto)->text(), "Jahresnettoprämie:");
  EXPECT_EQ(widget.PeriodAmountEdit(apvNetto)->text(), "209,00");
  ASSERT_EQ(widget.PartEditor()->ItemWidgetCount(), 3);
  EXPECT_TRUE(widget.ExpectedCommissionsGroup()->isVisible());
  Save(&widget, QStringLiteral("pay-mode-control"));

  // Typing a part writes the period.
  TCurrencyEdit* base = widget.PartEditor()->ItemWidget(0)->Edit(apvNetto);
  // selectAll makes the typed text replace the shown amount, and Return commits it.
  base->selectAll();
  base->setFocus();
  QTest::keyClicks(base, QStringLiteral("250"));
  QTest::keyClick(base, Qt::Key_Return);
  // The typed 250 reaches the control's active period, not only the editor.
  EXPECT_EQ(Control->ActivePeriod()->GetContractAmountPart(0, apvNetto), 250.0);

  // The part's call-out.
  QTest::mouseClick(widget.PartEditor()->ItemWidget(0)->CallOutButton(), Qt::LeftButton);
  ASSERT_NE(widget.PartEditor()->CallOutPopup(), nullptr);
  auto* callOut = qobject_cast<TQVContractPayModeDataControlCallOutFormWidget*>(widget.PartEditor()->CallOutWidget());
  ASSERT_NE(callOut, nullptr);
  // The call-out reads the part that was just stored, so it shows 250,00 and not the fixture
  // value.
  EXPECT_EQ(callOut->Label(QStringLiteral("lblNetto"))->text(), "250,00");
  EXPECT_EQ(callOut->PrevPeriodBox()->text(), "Provisionssätze aus Vorperiode");
  Save(widget.PartEditor()->CallOutPopup(), QStringLiteral("pay-mode-call-out"));
  widget.PartEditor()->CallOutPopup()->hide();

  // The add-period dialog through the periods button's menu.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<TQVContractPayModeDataControlAddPeriodDateDialogWidget*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Änderung einfügen");
    dialog->DateEdit()->setDate(QDate(2025, 9, 1));
    Save(dialog, QStringLiteral("pay-mode-add-period"));
    dialog->InsertButton()->click();
  });
  widget.AddExceptionAction()->trigger();
  // The new period starts on the dialog's date and runs to the end of the year period it splits,
  // so there is one more entry.
  EXPECT_EQ(widget.PeriodEdit()->count(), 4);
  EXPECT_EQ(widget.PeriodEdit()->currentText(), "*01.09.2025 - 31.12.2025");

  // A language switch relabels.
  Control->LanguageChanged(QStringLiteral("en"));
  EXPECT_EQ(widget.PeriodAmountLabel(apvNetto)->text(), "Yearly net premium:");
  EXPECT_EQ(widget.ManualPayModelBox()->text(), "Premium model manual:");
  EXPECT_EQ(widget.ExpectedCommissionsGroup()->title(), "Expected commissions");
}

TEST_F(PayModeControlWidgetTest, AReadOnlyContractTakesNoInput) {
  // The read-only flag is set before Open, so the widget is made over a record set that is already
  // read-only.
  Contracts->SetReadOnly(true);
  Open();
  TQVContractPayModeDataControlWidget widget(Control.get());
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  EXPECT_TRUE(widget.PeriodAmountEdit(apvNetto)->isReadOnly());
  EXPECT_FALSE(widget.PeriodsButton()->isEnabled());
  EXPECT_FALSE(widget.ManualPayModelBox()->isEnabled());
  EXPECT_TRUE(widget.PartEditor()->ItemWidget(0)->Edit(apvNetto)->isReadOnly());
  EXPECT_EQ(widget.ExpectedCommissionsGrid()->editTriggers(), QAbstractItemView::NoEditTriggers);
  // The grid's pop-up offers no command.
  widget.ExpectedCommissionsGrid()->setCurrentIndex(widget.ExpectedCommissionsGrid()->model()->index(0, 0));
  for (QAction* action : static_cast<QWidget*>(widget.GridPopupMenu())->actions())
    EXPECT_FALSE(action->isEnabled() && !action->isSeparator()) << action->text().toStdString();
}

}  // namespace
