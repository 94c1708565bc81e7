// The pay-mode data control over the contract fixture: binding and the record set's notifications, the
// shown contract, periods and values, each command, the grid's pop-up, the right rule of the expected
// commissions, notification 5 before the script event, a new contract, and a contract the user may not
// write.
#include "plugins/src/persons-ui/_QVContractPayModeDataControl.h"
#include "plugins/src/persons-ui/_QVContractPayModeDataControlAddPeriodDateDialog.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Clock.h"
#include "support/ContractFixture.h"

#include <gtest/gtest.h>

// gtest finds PrintTo by argument-dependent lookup, so these overloads sit in Qt's namespace to
// print QString and QStringList as text in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << AText.toStdString(); }
inline void PrintTo(const QStringList& AList, std::ostream* AOut) { *AOut << "{" << AList.join(" | ").toStdString() << "}"; }
QT_END_NAMESPACE

namespace {

// Short form for the many dates below.
TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// A control of the same record set that writes down what it is told.
class ListeningControl : public IQVRecordSetControl {
public:
  explicit ListeningControl(QStringList& ALog) : FLog(ALog) {}
  // Logs only the code; the record set, sender and data are ignored.
  void NotifyControl(TQVCustomRecordSet*, IQVRecordSetControl*, int ACode, const QVariant&) override {
    FLog << QStringLiteral("notification %1").arg(ACode);
  }

private:
  QStringList& FLog;
};

// A products control of the same record set: other controls have it save its rows.
class FakeProductsControl : public TQVContractControlBase, public IQVContractProductsControl {
public:
  explicit FakeProductsControl(QStringList& ALog) : FLog(ALog) {}
  // Logs instead of writing, so a test can see the save come before the pay-mode reload.
  void SaveData() override { FLog << QStringLiteral("products saved"); }

protected:
  void LoadRecord(int) override {}
  void ClearRecord() override {}
  // Answers the products-control interface itself, so a query for it finds this object; every
  // other interface goes to the base.
  bool GetInterface(const TGUID& AIID, void** AObj) override {
    return GetInterfaceOf<IQVContractProductsControl>(this, AIID, AObj) || TQVContractControlBase::GetInterface(AIID, AObj);
  }

private:
  QStringList& FLog;
};

class TestMain : public THostMainInterface {
public:
  // The right number handed out for the bookings form; 0 stands for a form that names no right.
  int BookingsRight = 101;
  // Only the bookings form of the Calvane module gets BookingsRight; any other module or form gets
  // 0.
  int FormManagerRight(const TGUID& AModule, const QString& AFormClass) override {
    return AModule == TGUID(TQVContractPayModeDataControlForm::CalvaneModuleGUID) && AFormClass == "TfrmCalvaneContractBookings"
               ? BookingsRight
               : 0;
  }
};

class PayModeControlTest : public ContractFixtureTest {
protected:
  QStringList Catalogues() const override {
    return ContractFixtureCatalogues() << QStringLiteral("host/framework/catalogue/framework.json")
                                       << QStringLiteral("host/framework/catalogue/users.json");
  }
  void SetUp() override {
    ContractFixtureTest::SetUp();
    // Today 2025-06-01 selects the 2025 period and is the date the add-period dialog starts at.
    HostClock::setFixed(D(2025, 6, 1));
    SetHostDatabase(&db());
    Main = NewInterfaced<TestMain>();
    SetHostMainInterface(Main);
    // The message service moves into Main, which owns it; Messages keeps a raw pointer for
    // expectations, usable while Main lives.
    auto messages = std::make_unique<TScriptedMessageService>();
    Messages = messages.get();
    Main->SetMessages(std::move(messages));
    // Every component has net and gross; pay record types for acquisition, recurring, both and none.
    for (qint64 comp : Ids.PremiumComps)
      Update("nwm_productpremiumcomp", comp, {{"amountparts", 3}, {"comoccurencetypes", 3}});
    // Each type's occurencetypes matches its description: 1 acquisition, 2 recurring, 3 both, 0
    // none. The usermode 0 type below stays out of the form's list.
    Acquisition = Insert("nwm_payrecordtype", {{"descr", "Abschluss"}, {"usermode", 1}, {"occurencetypes", 1}});
    Recurring = Insert("nwm_payrecordtype", {{"descr", "Folge"}, {"usermode", 1}, {"occurencetypes", 2}});
    Both = Insert("nwm_payrecordtype", {{"descr", "Beides"}, {"usermode", 1}, {"occurencetypes", 3}});
    Plain = Insert("nwm_payrecordtype", {{"descr", "Ohne"}, {"usermode", 1}, {"occurencetypes", 0}});
    Insert("nwm_payrecordtype", {{"descr", "intern"}, {"usermode", 0}, {"occurencetypes", 0}});
    // An expected commission of 10 percent of premium for acquisition at each premium period
    // start, on the fixture's payment model; it yields the one payment row of the shown period.
    Insert("nwm_cpmexpectedcommissons", {{"contractpaymodemodelid", Ids.PaymentModel}, {"payrecordtypeid", Acquisition},
                                         {"repeatmode", rmPremiumPeriodStart}, {"amountmode", amPercentOfPremium},
                                         {"commissionamount", 10}, {"validshipperiodid", -1}});
    Contracts = std::make_unique<TQVRecordSet>(db(), QStringLiteral("nwm_products"));
    Contracts->AddOrder(QStringLiteral("id"));
    // Created unbound; each test binds it through Open or by hand.
    Control = std::make_unique<TQVContractPayModeDataControl>();
  }
  void TearDown() override {
    Control.reset();
    Contracts.reset();
    SetHostMainInterface(nullptr);
    TUserAccess::SetCurrent(nullptr);
    // The script runner is a static setting that one test installs; clearing it keeps it out of
    // later tests.
    TQVCustomRecordSet::SetRecordScriptRunner(nullptr);
    SetHostDatabase(nullptr);
    HostClock::reset();
    ContractFixtureTest::TearDown();
  }
  // Writes straight into one row by id through its own record set; tests refresh Contracts
  // afterwards to see the new values.
  void Update(const QString& ATable, qint64 AID, const QVariantMap& AValues) {
    TQVRecordSet rows(db(), ATable);
    rows.SetFilter(QStringLiteral("id"), AID);
    rows.Open();
    rows.Edit();
    for (auto it = AValues.begin(); it != AValues.end(); ++it) rows.SetValue(it.key(), it.value());
    rows.Post();
  }
  TQVContractPayModeDataControlForm& Form() { return Control->UIForm(); }
  // Binds the contract record set and opens it on the fixture's contract.
  void Open() {
    Control->SetContractRecordSet(Contracts.get());
    Contracts->Open();
    // Located after Open so the active row is the fixture's contract.
    Contracts->Locate(QStringLiteral("id"), Ids.Contract);
  }
  // Lists each part's net, with "i" appended when its net edit is italic; "200 10 5" means three
  // parts, none in italics.
  QString Parts() {
    QStringList values;
    TCVBContractPremiumAmountPartControl& editor = Form().PremiumAmountPartControl();
    for (int i = 0; i < editor.ItemCount(); ++i) {
      TCVBPremiumPartUIItem* item = editor.PartItem(i);
      values << item->GetValue(apvNetto).toString() + (item->ValueControl(apvNetto)->Italic() ? "i" : "");
    }
    return values.join(' ');
  }
  TContractPayModePeriodItem* Period() { return Control->ActivePeriod(); }

  TestMain* Main = nullptr;
  TScriptedMessageService* Messages = nullptr;
  qint64 Acquisition = 0, Recurring = 0, Both = 0, Plain = 0;
  std::unique_ptr<TQVRecordSet> Contracts;
  std::unique_ptr<TQVContractPayModeDataControl> Control;
};

// With today 2025-06-01 the middle of three yearly periods (index 1) is selected. Only the four
// usermode 1 types are offered, each as "id=description". The language change rewrites captions
// and dates in English format.
TEST_F(PayModeControlTest, ShowsTheActiveContractsPeriodOfToday) {
  Open();
  ASSERT_NE(Control->ActiveContractItem(), nullptr);
  EXPECT_EQ(Control->ActiveContractItem()->DBID, Ids.Contract);
  EXPECT_EQ(Form().PeriodItems(), QStringList({"01.01.2024 - 31.12.2024", "01.01.2025 - 31.12.2025", "01.01.2026 - 31.12.2026"}));
  EXPECT_EQ(Form().SelectedPeriodIndex(), 1);
  EXPECT_EQ(Form().PeriodAmountCaption(), "Jahresnettoprämie:");
  EXPECT_EQ(Form().PeriodAmountGrossCaption(), "Jahresbruttoprämie:");
  EXPECT_EQ(Form().PayModelPeriodCaption(), "Jahresperiode:");
  EXPECT_TRUE(Form().ManualPayModel());
  EXPECT_EQ(Form().PaymentModelID(), Ids.PaymentModel);
  EXPECT_EQ(Form().PayRecordTypeItems(),
            QStringList({QString::number(Acquisition) + "=Abschluss", QString::number(Recurring) + "=Folge",
                         QString::number(Both) + "=Beides", QString::number(Plain) + "=Ohne"}));
  EXPECT_EQ(Form().PeriodAmount(apvNetto), QVariant(209.0));
  EXPECT_EQ(Parts(), "200 10 5");
  EXPECT_TRUE(Form().PartEditorVisible());
  EXPECT_EQ(Form().DataSource().RecordCount(), 1);  // the model's payment at the period start
  EXPECT_FALSE(Form().DeleteExceptionEnabled());

  Control->LanguageChanged(QStringLiteral("en"));
  EXPECT_EQ(Form().PeriodAmountCaption(), "Yearly net premium:");
  EXPECT_EQ(Form().PeriodItems().first(), "01/01/2024 - 31/12/2024");
}

// Edges of the period list: today before every period selects index 0; a contract without start,
// periods or model shows one unknown-period entry and an unticked box; with no record set and no
// contract item nothing is selected and the total shows 0 in italics.
TEST_F(PayModeControlTest, EdgeCasesOfThePeriodList) {
  // Today before the first period: the first period.
  HostClock::setFixed(D(2020, 1, 1));
  Open();
  EXPECT_EQ(Form().SelectedPeriodIndex(), 0);
  // A contract without a start and without periods of its own has one period at the smallest date.
  const qint64 none = Insert("nwm_products", {{"pnumber", "V-0"}, {"prtypeid", Ids.ProductType}, {"contractpaymodemodelid", -1}});
  Contracts->Refresh();
  Contracts->Locate(QStringLiteral("id"), none);
  ASSERT_NE(Control->ActiveContractItem(), nullptr);
  EXPECT_EQ(Form().PeriodItems(), QStringList({"<Unbekannte Periode>"}));
  EXPECT_FALSE(Form().ManualPayModel());
  // No contract shown: nothing selected, the edits 0 in italics.
  Control->SetContractRecordSet(nullptr);
  Form().SetActiveContractItem(nullptr);
  EXPECT_EQ(Form().SelectedPeriodIndex(), -1);
  EXPECT_EQ(Form().PeriodAmount(apvGross), QVariant(0.0));
  EXPECT_TRUE(Form().PeriodAmountItalic());
  EXPECT_FALSE(Form().PartEditorVisible());
}

// Unticking stores -2; ticking again keeps -2 until a model is chosen, and choosing -1 stores 0.
// Cancel drops these edits before the stored values are tried.
TEST_F(PayModeControlTest, ManualPayModelBoxAndModelChoice) {
  Open();
  // Ticking alone writes nothing; unticking writes -2.
  Form().SetManualPayModelChecked(false);
  EXPECT_EQ(Contracts->Value(QStringLiteral("contractpaymodemodelid")), QVariant(qint64(-2)));
  EXPECT_FALSE(Form().ManualPayModel());
  Form().SetManualPayModelChecked(true);
  EXPECT_EQ(Contracts->Value(QStringLiteral("contractpaymodemodelid")), QVariant(qint64(-2)));
  Form().ChoosePaymentModel(Ids.PaymentModel);
  EXPECT_EQ(Contracts->Value(QStringLiteral("contractpaymodemodelid")).toLongLong(), Ids.PaymentModel);
  Form().ChoosePaymentModel(-1);
  EXPECT_EQ(Contracts->Value(QStringLiteral("contractpaymodemodelid")).toLongLong(), 0);
  Contracts->Cancel();
  // The box follows the stored value: 0 and -1 unticked, an id ticked.
  for (const auto& [value, ticked] : {std::pair{qint64(0), false}, std::pair{qint64(-1), false}, std::pair{Ids.PaymentModel, true}}) {
    Update("nwm_products", Ids.Contract, {{"contractpaymodemodelid", value}});
    Contracts->Refresh();
    Contracts->Locate(QStringLiteral("id"), Ids.Contract);
    EXPECT_EQ(Form().ManualPayModel(), ticked) << value;
  }
}

// Every value edit sends notification 5 to the other controls and then runs the
// DoContractPeriodValuesChanged script event, in that order.
TEST_F(PayModeControlTest, EditingPeriodValuesWritesThePeriodAndTellsOthers) {
  QStringList log;
  ListeningControl other(log);
  // Every script call is logged by name and reported as succeeded.
  TQVCustomRecordSet::SetRecordScriptRunner([&log](TQVCustomRecordSet&, int, const QString& AScriptName, const QVariantList&) {
    log << AScriptName;
    return true;
  });
  Open();
  Contracts->RegisterControl(&other);
  // A part value: entered in the shown period, the total follows; notification 5 before the script event.
  TCVBPremiumPartUIItem* base = Form().PremiumAmountPartControl().PartItem(0);
  // The base part's net of 300 lands in the period's part 0 and marks amount field 2 used; the
  // other parts keep 10 and 5.
  base->ValueControl(apvNetto)->EditValue(300.0);
  EXPECT_EQ(log, QStringList({"notification 5", "DoContractPeriodValuesChanged"}));
  EXPECT_EQ(Period()->GetContractAmountPart(0, apvNetto), 300.0);
  EXPECT_TRUE(Period()->GetAmountFieldUsed(2));
  EXPECT_EQ(Parts(), "300 10 5");

  // Emptying the gross edit clears the entered contract amount as emptying the net edit does.
  Form().EditPeriodAmount(apvNetto, 250.0);
  // A net entered for the whole period marks amount field 1 used and shows the total upright.
  EXPECT_TRUE(Period()->GetAmountFieldUsed(1));
  EXPECT_FALSE(Form().PeriodAmountItalic());
  Form().EditPeriodAmount(apvGross, QVariant());
  EXPECT_FALSE(Period()->GetAmountFieldUsed(1));
  EXPECT_TRUE(Form().PeriodAmountItalic());
  // Three edits so far, each logging a notification and a script event: 2 + 2 + 2 = 6.
  EXPECT_EQ(log.size(), 6);

  // Commission rates from the call-out.
  base->SetCommissionValuesUsed(true);
  // A rate set on the part is written to the period's part 0 and marks its commissions defined.
  base->SetCommissionValue(ccvRateAcquisition, 4.5);
  EXPECT_EQ(Period()->GetContractCommissionAmountPart(0, ccvRateAcquisition), QVariant(4.5));
  EXPECT_TRUE(Period()->GetContractCommissionAmountPartDefined(0));
  // Unregistered before other leaves scope, since the record set keeps its address.
  Contracts->UnRegisterControl(&other);
}

TEST_F(PayModeControlTest, ASaveThatReloadsLeavesNothingHeld) {
  Open();
  // The contract record waits to be written: the change saves it, the control reloads, and the form
  // shows the same period of the new contract item.
  Contracts->Edit();
  Contracts->SetValue(QStringLiteral("pnumber"), QStringLiteral("V-1001-a"));
  TContractPayModeContractItem* before = Control->ActiveContractItem();
  // Editing part 1 while the contract row is in edit posts it first (browse state, pnumber
  // stored), then reloads; index 1 stays selected and the period belongs to the new contract item.
  Form().PremiumAmountPartControl().PartItem(1)->ValueControl(apvNetto)->EditValue(12.0);
  EXPECT_EQ(Contracts->State(), rsBrowse);
  EXPECT_EQ(TableRows(db(), "nwm_products", {"pnumber"}).first(), "V-1001-a");
  EXPECT_NE(Control->ActiveContractItem(), nullptr);
  EXPECT_EQ(Form().SelectedPeriodIndex(), 1);
  EXPECT_EQ(Period()->ContractItem(), Control->ActiveContractItem());
  EXPECT_EQ(Period()->GetContractAmountPart(1, apvNetto), 12.0);
  Q_UNUSED(before);
}

// The dialog starts at today. A change on 2025-07-01 splits the 2025 period into 01.01-30.06 and a
// "*"-marked 01.07-31.12, which is selected at index 2.
TEST_F(PayModeControlTest, ChangePeriodsAreInsertedAndDeleted) {
  Open();
  TDateTime asked = 0;
  Form().OnExecuteAddPeriodDialog = [&](TQVContractPayModeDataControlAddPeriodDateDialog& ADialog) {
    asked = ADialog.GetSelectedDate();
    ADialog.SetSelectedDate(D(2025, 7, 1));
    return 1;
  };
  Form().AddException();
  EXPECT_EQ(asked, D(2025, 6, 1));  // today
  EXPECT_EQ(Form().PeriodItems(), QStringList({"01.01.2024 - 31.12.2024", "01.01.2025 - 30.06.2025", "*01.07.2025 - 31.12.2025",
                                                "01.01.2026 - 31.12.2026"}));
  EXPECT_EQ(Form().SelectedPeriodIndex(), 2);
  EXPECT_TRUE(Form().DeleteExceptionEnabled());
  // A change at a date that already starts a period is that period, not a second one.
  Form().OnExecuteAddPeriodDialog = [&](TQVContractPayModeDataControlAddPeriodDateDialog& ADialog) {
    ADialog.SetSelectedDate(D(2025, 1, 1));
    return 1;
  };
  // 2025-01-01 already starts index 1, so that one is selected and the count stays 4.
  Form().AddException();
  EXPECT_EQ(Form().PeriodItems().size(), 4);
  EXPECT_EQ(Form().SelectedPeriodIndex(), 1);
  // Cancelled: nothing.
  Form().OnExecuteAddPeriodDialog = [](TQVContractPayModeDataControlAddPeriodDateDialog&) { return 2; };
  Form().AddException();
  EXPECT_EQ(Form().PeriodItems().size(), 4);
  // Only a change period is deleted; then today's period is shown.
  Form().DeleteException();
  EXPECT_EQ(Form().PeriodItems().size(), 4);
  Form().SetSelectedPeriodIndex(2);
  Form().DeleteException();
  EXPECT_EQ(Form().PeriodItems().size(), 3);
  EXPECT_EQ(Form().SelectedPeriodIndex(), 1);
}

// The invoice's mask sets 1 and 8, and its contractamount2 of 300, not contractamount's 330,
// becomes the base part's net.
TEST_F(PayModeControlTest, PremiumFromInvoices) {
  Update("nwm_contractinvoices", Ids.Invoice, {{"contractamount", 330.0}, {"contractamount2", 300.0}, {"usedamountfieldsmask", 1 | 8}});
  Open();
  Form().ApplyPremiumFromInvoices();
  EXPECT_EQ(Period()->GetContractAmountPart(0, apvNetto), 300.0);
  EXPECT_EQ(Parts().split(' ').first(), "300");
}

// Row 0 is the model's regular payment: it can be deleted as an exception but not reset, and of
// its cells only the commission is editable.
TEST_F(PayModeControlTest, ExceptionPaymentsAndTheGridPopUp) {
  Open();
  ASSERT_EQ(Form().DataSource().RecordCount(), 1);
  // The regular payment: delete as exception; not reset (not stored yet).
  auto state = Form().GridPopupState(0);
  EXPECT_TRUE(state.DeletePaymentAsException);
  EXPECT_FALSE(state.ResetExpected);
  EXPECT_FALSE(state.DeleteExpectedException);
  EXPECT_FALSE(Form().IsGridCellEditable(0, TContractPayModePeriodItemDataSource::ctPayRecordType));
  EXPECT_TRUE(Form().IsGridCellEditable(0, TContractPayModePeriodItemDataSource::ctCommission));
  EXPECT_FALSE(Form().IsGridCellEditable(0, TContractPayModePeriodItemDataSource::ctState));

  // Amount modes follow the occurrences of the pay record type.
  const struct {
    qint64 Type;
    TAmountMode Mode;
  } cases[] = {{Recurring, amPremiumPartsRecurring}, {Both, amPremiumParts}, {Plain, amFixed}};
  // Each added exception is stored (DBID above 0) at the period date, its amount mode chosen from
  // the type's occurrences: recurring, both, none.
  for (const auto& c : cases) {
    Form().AddExceptionPayment(c.Type);
    TContractPayModePeriodItem* period = Period();
    TContractPayModeExpectedPaymentItem* payment = period->GetByPayRecordTypeID(c.Type, period->PeriodDate);
    ASSERT_NE(payment, nullptr);
    EXPECT_EQ(payment->AmountMode(), c.Mode);
    EXPECT_EQ(payment->ExceptionType(), etException);
    EXPECT_GT(payment->DBID, 0);
  }
  // A type the period has at its start already: the message, nothing added.
  Messages->Expect(QStringLiteral("Ein Eintrag mit dieser Buchungsart existiert bereits."));
  Form().AddExceptionPayment(Acquisition);
  // One regular row plus three added is 4; a shown expected message leaves Unanswered empty.
  EXPECT_EQ(Form().DataSource().RecordCount(), 4);
  EXPECT_TRUE(Messages->Unanswered().isEmpty());

  // Row 1 is the first added exception: it can be deleted outright and its type changed; deleting
  // it leaves 3 rows.
  const int exception = 1;
  state = Form().GridPopupState(exception);
  EXPECT_TRUE(state.DeleteExpectedException);
  EXPECT_FALSE(state.DeletePaymentAsException);
  EXPECT_TRUE(Form().IsGridCellEditable(exception, TContractPayModePeriodItemDataSource::ctPayRecordType));
  Form().DeleteExpectedException(exception);
  EXPECT_EQ(Form().DataSource().RecordCount(), 3);

  // Deleting the regular row as an exception only marks it deleted; ResetExpected removes the
  // mark.
  Form().DeletePaymentAsException(0);
  EXPECT_TRUE(Form().IsRowDeleted(0));
  state = Form().GridPopupState(0);
  EXPECT_TRUE(state.ResetExpected);
  Form().ResetExpected(0);
  EXPECT_FALSE(Form().IsRowDeleted(0));

  // A date outside the period is refused with the data source's message and kept.
  Messages->Expect(QStringLiteral("Ungültiges Datum"));
  // 2030-01-01 lies outside the 2025 period, so SetGridValue returns false.
  EXPECT_FALSE(Form().SetGridValue(0, TContractPayModePeriodItemDataSource::ctDate, D(2030, 1, 1)));
  EXPECT_TRUE(Messages->Unanswered().isEmpty());
}

// The user is read afresh in each case so the access object sees the grant just written.
// Commissions show only when the form names a non-zero right that the user holds: granted 101
// shown, revoked 101 hidden, right 0 hidden despite the grant.
TEST_F(PayModeControlTest, ExpectedCommissionsFollowTheBookingsRight) {
  const qint64 user = TUserAccess::EnsureUser(db(), QStringLiteral("anna"));
  TUserAccess::SetAdministrator(db(), user, false);  // administrators hold every right
  TUserAccess access(db(), user);
  TUserAccess::SetCurrent(&access);
  const TGUID calvane(TQVContractPayModeDataControlForm::CalvaneModuleGUID);
  struct Case {
    const char* Name;
    int Right;
    bool Granted;
    bool Visible;
  };
  for (const Case& c : {Case{"held", 101, true, true}, Case{"not held", 101, false, false}, Case{"unknown", 0, true, false}}) {
    Main->BookingsRight = c.Right;
    if (c.Granted)
      TUserAccess::Grant(db(), user, calvane, 101);
    else
      TUserAccess::Revoke(db(), user, calvane, 101);
    TUserAccess fresh(db(), user);
    TUserAccess::SetCurrent(&fresh);
    Form().RefreshEditState();
    EXPECT_EQ(Form().ExpectedCommissionsVisible(), c.Visible) << c.Name;
    // Restores the outer access before fresh leaves scope.
    TUserAccess::SetCurrent(&access);
  }
  // A form without component owner shows them.
  TQVContractPayModeDataControlForm alone;
  EXPECT_TRUE(alone.ExpectedCommissionsVisible());
}

// With the record set read-only each input path (part edit, period amount, exception payment,
// model box, invoice premium) changes nothing: net stays 200, one row, record set in browse.
TEST_F(PayModeControlTest, AContractTheUserMayNotWriteTakesNoInput) {
  Contracts->SetReadOnly(true);
  Open();
  ASSERT_NE(Control->ActiveContractItem(), nullptr);
  EXPECT_TRUE(Form().ReadOnly());
  EXPECT_FALSE(Form().PeriodsButtonEnabled());
  EXPECT_FALSE(Form().PaymentModelsEnabled());
  const auto state = Form().GridPopupState(0);
  EXPECT_FALSE(state.DeletePaymentAsException || state.ResetExpected || state.DeleteExpectedException);
  EXPECT_FALSE(Form().IsGridCellEditable(0, TContractPayModePeriodItemDataSource::ctCommission));
  TCVBPremiumPartUIItem* base = Form().PremiumAmountPartControl().PartItem(0);
  EXPECT_TRUE(base->ReadOnly());
  base->ValueControl(apvNetto)->EditValue(1.0);
  Form().EditPeriodAmount(apvNetto, 1.0);
  Form().AddExceptionPayment(Recurring);
  Form().SetManualPayModelChecked(false);
  Form().ApplyPremiumFromInvoices();
  EXPECT_EQ(Period()->GetContractAmountPart(0, apvNetto), 200.0);
  EXPECT_EQ(Form().DataSource().RecordCount(), 1);
  EXPECT_EQ(Contracts->State(), rsBrowse);
  // Its call-out takes no input either.
  Control->UIForm().PremiumAmountPartControl().ShowCallOut(base);
  auto* callOut = static_cast<TQVContractPayModeDataControlCallOutForm*>(Form().PremiumAmountPartControl().CallOutForm());
  EXPECT_TRUE(callOut->ReadOnly());
  // The read-only call-out ignores unticking the default, so no rate is stored.
  callOut->SetDefaultRate(ccvRateAcquisition, false);
  EXPECT_TRUE(base->GetCommissionValue(ccvRateAcquisition).isNull());
}

TEST_F(PayModeControlTest, NotificationsOfTheRecordSet) {
  // Every reload shows a period again: the listener counts them.
  int reloads = 0;
  // Counts every reload through the period-change listener.
  Control->AddPeriodChangeListener([&](QObject*) { ++reloads; });
  Control->SetContractRecordSet(Contracts.get());
  EXPECT_EQ(Control->ActiveContractItem(), nullptr);  // binding loads nothing
  Contracts->Open();
  Contracts->Locate(QStringLiteral("id"), Ids.Contract);
  ASSERT_NE(Control->ActiveContractItem(), nullptr);
  // Another row's update does not reload; a field the model did not read does not either; one it read does.
  reloads = 0;
  // An update to the row after the active one does not reload; one to the active row does.
  Control->NotifyRecord(rnRowUpdated, Contracts->ActiveRecNo() + 1);
  EXPECT_EQ(reloads, 0);
  Control->NotifyRecord(rnRowUpdated, Contracts->ActiveRecNo());
  EXPECT_EQ(reloads, 1);
  Contracts->Edit();
  // proposalnumber is not among the fields the model reads; stopdate is, and its new value extends
  // the list to 2027.
  Contracts->SetValue(QStringLiteral("proposalnumber"), QStringLiteral("X"));
  EXPECT_EQ(reloads, 1);
  Contracts->SetValue(QStringLiteral("stopdate"), D(2027, 12, 31));
  EXPECT_EQ(reloads, 2);
  EXPECT_EQ(Form().PeriodItems().last(), "01.01.2027 - 31.12.2027");
  Contracts->Cancel();

  // GetInfo 0 to 4.
  EXPECT_EQ(TQVContractControlBase::FromObjectReference<TQVCustomRecordSet>(Control->GetInfo(0, {})), Contracts.get());
  EXPECT_EQ(Control->GetInfo(1, QStringLiteral("paymentmodid")), QVariant(true));
  EXPECT_EQ(Control->GetInfo(1, QStringLiteral("contractpaymodemodelid")), QVariant(true));
  EXPECT_EQ(Control->GetInfo(1, QStringLiteral("pnumber")), QVariant(false));
  EXPECT_EQ(Control->GetInfo(2, {}), QVariant(false));
  EXPECT_EQ(Control->GetInfo(3, {}), QVariant(false));
  QStringList fields{"a"};
  EXPECT_TRUE(Control->GetInfo(4, TQVContractControlBase::ObjectReference(&fields)).isNull());
  EXPECT_EQ(fields, QStringList({"a", "contractpaymodemodelid", "paymentmodid"}));
  EXPECT_TRUE(Control->GetInfo(7, {}).isNull());

  // Binding nil unregisters: no more reloads.
  Control->SetContractRecordSet(nullptr);
  EXPECT_FALSE(Contracts->IsControlRegistered(Control.get()));
  // A row number of -1 means no contract row is bound.
  EXPECT_EQ(Control->ContractRecNo(), -1);
}

// The control is rebuilt for each setting; the previous one was unbound at the end of its pass.
// Without auto-save Append stores nothing and loads no contract item; with it the new row is
// written at once and the record set is back in browse.
TEST_F(PayModeControlTest, ANewContractIsSavedWhenAutoSaveIsOn) {
  for (bool autoSave : {true, false}) {
    Control = std::make_unique<TQVContractPayModeDataControl>();
    Control->SetAutoSaveContract(autoSave);
    Open();
    const int stored = TableRows(db(), "nwm_products", {"id"}).size();
    // The new row becomes the active one: the control reloads it.
    Contracts->Append();
    if (!autoSave) {
      EXPECT_EQ(Control->ActiveContractItem(), nullptr);
      EXPECT_EQ(TableRows(db(), "nwm_products", {"id"}).size(), stored);
      Contracts->Cancel();
      continue;
    }
    EXPECT_EQ(TableRows(db(), "nwm_products", {"id"}).size(), stored + 1);
    EXPECT_EQ(Contracts->State(), rsBrowse);
    Contracts->Edit();
    Contracts->SetValue(QStringLiteral("prtypeid"), Ids.ProductType);
    Contracts->SetValue(QStringLiteral("startdate"), D(2025, 1, 1));
    Contracts->Post();
    ASSERT_NE(Control->ActiveContractItem(), nullptr);
    const qint64 id = Control->ActiveContractItem()->DBID;
    EXPECT_GT(id, 0);
    // A period value of the new contract is written at once.
    Form().EditPeriodAmount(apvNetto, 80.0);
    // The new contract's id and the net of 80 appear in the last period-data row.
    EXPECT_EQ(TableRows(db(), "nwm_contractpaymodeperioddata", {"contractid", "contractamount"}).last(), QStringLiteral("%1 80").arg(id));
    Control->SetContractRecordSet(nullptr);
  }
}

TEST_F(PayModeControlTest, NotificationFiveFromOtherControls) {
  QStringList log;
  Control->AddPeriodChangeListener([&](QObject*) { log << QStringLiteral("reloaded"); });
  Open();
  FakeProductsControl products(log);
  ListeningControl other(log);
  TQVContractPayModeDataControlForm otherForm;
  // Cleared after setup, since Open itself reloads and logs.
  log.clear();
  // A products control's change: it saves its rows first, then the pay mode reloads.
  Contracts->ControlNotification(&products, rscnDataChanged);
  EXPECT_EQ(log, QStringList({"products saved", "reloaded"}));
  // Another control with a pay-mode form as data: a reload; without it, or another code: nothing.
  log.clear();
  // The form passed as data marks the notice as coming from a pay-mode form, which is enough for a
  // reload.
  Contracts->ControlNotification(&other, rscnDataChanged, QVariant::fromValue<QObject*>(&otherForm));
  EXPECT_EQ(log, QStringList({"reloaded"}));
  log.clear();
  Contracts->ControlNotification(&other, rscnDataChanged);
  Contracts->ControlNotification(&products, rscnNone);
  EXPECT_TRUE(log.isEmpty());
}

// Destroying the bound record set clears the control's link, the form's record set and the row
// number without an explicit unbind.
TEST_F(PayModeControlTest, AFreedRecordSetUnbindsTheControl) {
  auto contracts = std::make_unique<TQVRecordSet>(db(), QStringLiteral("nwm_products"));
  Control->SetContractRecordSet(contracts.get());
  contracts->Open();
  ASSERT_NE(Control->ActiveContractItem(), nullptr);
  contracts.reset();
  EXPECT_EQ(Control->ContractRecordSet(), nullptr);
  EXPECT_EQ(Form().RecordSet(), nullptr);
  EXPECT_EQ(Control->ContractRecNo(), -1);
}

// A commission entered in row 0 turns the payment into a fixed-amount change of 12.5 stored with
// exceptiontype 3, after the waiting contract is posted (proposalnumber A-7 stored, browse state).
TEST_F(PayModeControlTest, AGridValueChangesThePaymentAndSavesAWaitingContract) {
  Open();
  Contracts->Edit();
  Contracts->SetValue(QStringLiteral("proposalnumber"), QStringLiteral("A-7"));
  EXPECT_TRUE(Form().SetGridValue(0, TContractPayModePeriodItemDataSource::ctCommission, 12.5));
  TContractPayModeExpectedPaymentItem* payment = Period()->GetExpectedPayment(0);
  EXPECT_EQ(payment->ExceptionType(), etChanged);
  EXPECT_EQ(payment->AmountMode(), amFixed);
  EXPECT_EQ(payment->Amount(), 12.5);
  EXPECT_EQ(Contracts->State(), rsBrowse);
  EXPECT_EQ(TableRows(db(), "nwm_products", {"proposalnumber"}).first(), "A-7");
  EXPECT_EQ(TableRows(db(), "nwm_expectedcontractpayments", {"exceptiontype", "commissionamount"}), QStringList({"3 12.5"}));
}

// Listeners run in the order added, with the control as sender and the active period already set;
// Add returns an id that Remove takes.
TEST_F(PayModeControlTest, PeriodChangeListenersHearTheShownPeriod) {
  QStringList heard;
  const int first = Control->AddPeriodChangeListener([&](QObject* ASender) {
    heard << QStringLiteral("first %1").arg(ASender == Control.get());
  });
  Control->AddPeriodChangeListener([&](QObject*) { heard << QStringLiteral("second %1").arg(Control->ActivePeriod() ? 1 : 0); });
  Open();
  heard.clear();
  Form().SelectPeriod(0);
  EXPECT_EQ(heard, QStringList({"first 1", "second 1"}));
  Control->RemovePeriodChangeListener(first);
  Form().SelectPeriod(1);
  // After removing the first, only the second is heard and one listener remains.
  EXPECT_EQ(heard.last(), "second 1");
  EXPECT_EQ(Control->PeriodChangeListenerCount(), 1);
}

}  // namespace
