// The premium invoices without a screen: each status filter alone as exact invoices, the approval of a
// selection (stopping at an unassigned invoice), an approval that fails leaving invoice and contract as
// they were, "Police öffnen", the delivery's recipients over the contracts and the delivered marks.
#include "plugins/src/persons-ui/_frmPluginPremiumInvoices.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "plugins/persons/NWMCalculationsFixture.h"

#include "host/data/QVSQLEditNotifyListener.h"
#include "host/framework/LocalSettings.h"
#include "host/modules/CRMDelivery.h"
#include "host/modules/CRMPlugin.h"
#include "host/rtl/Variant.h"

namespace {

TDateTime D(int AYear, int AMonth, int ADay) { return EncodeDate(AYear, AMonth, ADay); }

// Shared fixture: a fixed clock, a clerk linked to the test user, one customer's contract, a
// contract with no customer, and six invoices that cover every approval, delivery and assignment
// state.
class PremiumInvoicesTest : public NWMCalculationsFixture {
protected:
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    // The data module is built on FPlugin, so it is created after the base SetUp; Premium() reads
    // contract premiums through it.
    FMainDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
    // The clock is fixed at noon on 10 March 2025, and the tests compare stored ackdate and
    // fwddeliverydate with exactly this moment.
    HostClock::setFixed(EncodeDateTime(2025, 3, 10, 12, 0, 0, 0));
    Clerk = Insert(QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Clerk")}});
    // Linking the user to Clerk's address makes Clerk the expected ackpersonid and
    // fwddeliverypersonid after an approval or a delivery.
    TUserAccess::SetAddressID(db(), FUser->UserID(), Clerk);
    Customer = Insert(QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Customer")}});
    const qint64 monthly = Insert(QStringLiteral("nwm_contractpaymodemodels"), {{QStringLiteral("descr"), QStringLiteral("monthly")}, {QStringLiteral("shipperiodid"), 1}});
    // Contract stops on 30 June 2025, but an open invoice's period ends on 30 August, so approving
    // one is expected to move the stop date.
    Contract = Insert(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), QStringLiteral("P-1")}, {QStringLiteral("customerid"), Customer},
                                                        {QStringLiteral("startdate"), D(2025, 1, 1)}, {QStringLiteral("stopdate"), D(2025, 6, 30)},
                                                        {QStringLiteral("contractpaymodemodelid"), monthly}});
    // Other has only a number, so it has no customer and no premium data.
    Other = Insert(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), QStringLiteral("P-2")}});
    // A January entry of 100 gives Premium() its starting value before any approval.
    Insert(QStringLiteral("nwm_contractpaymodeperioddata"), {{QStringLiteral("contractid"), Contract}, {QStringLiteral("perioddate"), D(2025, 1, 1)},
                                                             {QStringLiteral("contractamount"), 100.0}, {QStringLiteral("usedamountfieldsmask"), 1 | 4}});
    // MinDateTime stands for "not set": Invoice leaves ackdate or fwddeliverydate out of the row
    // for it.
    const TDateTime none = MinDateTime;
    // In the list's order (newest invoice date first).
    Ready = Invoice("R-1", Contract, D(2025, 3, 9), none, none);
    // Unassigned stores contract id 0 and NoContract stores no contractid at all; the unassigned
    // filter is expected to match both.
    Unassigned = Invoice("R-2", 0, D(2025, 3, 8), none, none);
    ReadyOther = Invoice("R-3", Other, D(2025, 3, 7), none, none);
    // Approved and Delivered pass 1 February as ackdate, so Invoice gives them a February period.
    Approved = Invoice("R-4", Contract, D(2025, 3, 6), D(2025, 2, 1), none);
    Delivered = Invoice("R-5", Contract, D(2025, 3, 5), D(2025, 2, 1), D(2025, 2, 3));
    NoContract = Invoice("R-6", -1, D(2025, 3, 4), none, none);
  }
  // The data module is released before the base TearDown, which owns the FPlugin it was built on.
  void TearDown() override {
    FMainDm.reset();
    NWMCalculationsFixture::TearDown();
  }
  // AContract -1: none set at all. An invoice not yet approved is for March and runs past the contract's
  // stop date; an approved one is for February.
  qint64 Invoice(const char* ANumber, qint64 AContract, TDateTime ADate, TDateTime AApproved, TDateTime ADelivered) {
    // An invoice is open when AApproved is MinDateTime or earlier. For example, R-1 gets 1 March
    // to 30 August and R-4 gets 1 to 28 February; both carry 120 as their amount.
    const bool open = AApproved <= MinDateTime;
    QVariantMap values{{QStringLiteral("invoiceno"), QLatin1String(ANumber)},
                       {QStringLiteral("invoicedate"), ADate},
                       {QStringLiteral("periodfrom"), open ? D(2025, 3, 1) : D(2025, 2, 1)},
                       {QStringLiteral("periodto"), open ? D(2025, 8, 30) : D(2025, 2, 28)},
                       {QStringLiteral("contractamount"), 120.0},            {QStringLiteral("usedamountfieldsmask"), 1 | 4}};
    if (AContract >= 0) values.insert(QStringLiteral("contractid"), AContract);
    if (AApproved > MinDateTime) values.insert(QStringLiteral("ackdate"), AApproved);
    if (ADelivered > MinDateTime) values.insert(QStringLiteral("fwddeliverydate"), ADelivered);
    return Insert(QStringLiteral("nwm_contractinvoices"), values);
  }
  // Sorting makes the comparison ignore the list's row order; a row without an id shows up as -1.
  static QList<qint64> IDs(const TQVCustomRecordSet& AInvoices) {
    QList<qint64> ids;
    for (int row = 0; row < AInvoices.RecordCount(); ++row) ids << VarToInt64Def(AInvoices.Value(row, QStringLiteral("id")), -1);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // Each id is located to learn its record number, and the whole selection is then set in one
  // call; an id that the list does not show fails the test right away.
  void Select(TfrmPluginPremiumInvoices& AForm, const QList<qint64>& AIDs) {
    QList<int> rows;
    for (qint64 id : AIDs) {
      ASSERT_TRUE(AForm.Invoices().Locate(QStringLiteral("id"), id));
      rows << AForm.Invoices().RecNo();
    }
    AForm.Invoices().SetSelectedRecNos(rows);
  }
  // What an approval may change: the invoices' approval, the contracts' stop dates and their premiums.
  QStringList Stored() {
    // Each table is read as text rows, so a test can compare a snapshot taken before an approval
    // with one taken after it.
    return TableRows(db(), QStringLiteral("nwm_contractinvoices"), {QStringLiteral("id"), QStringLiteral("ackdate"), QStringLiteral("ackpersonid")}) +
           TableRows(db(), QStringLiteral("nwm_products"), {QStringLiteral("id"), QStringLiteral("stopdate")}) +
           TableRows(db(), QStringLiteral("nwm_contractpaymodeperioddata"), {QStringLiteral("contractid"), QStringLiteral("contractamount")});
  }
  // Net premium of Contract on 10 March 2025: 100 from the January entry before approval, and 120
  // expected once R-1 is approved.
  double Premium() { return FMainDm->GetPremiumOfContract(Contract, D(2025, 3, 10), false, true, 0, false, apvNetto); }
  // Reads the table itself rather than the form's list, so it shows what was stored; for an unset
  // field the tests expect MinDateTime.
  TDateTime Stored(qint64 AInvoice, const char* AField) {
    TQVRecordSet row(db(), QStringLiteral("nwm_contractinvoices"));
    row.Filters().AddFilter(QStringLiteral("id"), AInvoice);
    row.Open();
    return VarToDateTimeDef(row.Value(0, QLatin1String(AField)));
  }

  std::unique_ptr<TdmPluginQVNWMMain> FMainDm;
  qint64 Clerk = -1, Customer = -1, Contract = -1, Other = -1;
  qint64 Ready = -1, Unassigned = -1, ReadyOther = -1, Approved = -1, Delivered = -1, NoContract = -1;
};

// With no status switched on, all six invoices show; each case then starts from cleared filters,
// sets one filter, runs the filters and compares the exact ids.
TEST_F(PremiumInvoicesTest, EachFilterAloneAsExactInvoices) {
  TfrmPluginPremiumInvoices form;
  form.InitializeUIState();
  form.AfterShow(true);
  const QList<qint64> all{Ready, Unassigned, ReadyOther, Approved, Delivered, NoContract};
  EXPECT_EQ(IDs(form.Invoices()), all) << "no status switched on";

  struct TCase {
    const char* Name;
    std::function<void()> Set;
    QList<qint64> Expected;
  };
  // Switches a status filter on with a single choice.
  const auto state = [](TInvoiceStateFilter& AFilter, int AChoice) {
    AFilter.On = true;
    AFilter.Choice = AChoice;
  };
  const TCase cases[] = {
      {"ready for approval: not approved, with a contract", [&] { state(form.ApprovalFilter(), TInvoiceStateFilter::chReady); }, {Ready, ReadyOther}},
      {"approved", [&] { state(form.ApprovalFilter(), TInvoiceStateFilter::chDone); }, {Approved, Delivered}},
      {"ready for delivery: approved, not delivered", [&] { state(form.DeliveryFilter(), TInvoiceStateFilter::chReady); }, {Approved}},
      {"delivered", [&] { state(form.DeliveryFilter(), TInvoiceStateFilter::chDone); }, {Delivered}},
      {"unassigned: contract 0 or none", [&] { form.AssignmentFilter().On = true; }, {Unassigned, NoContract}},
      {"both statuses at their defaults: nothing", [&] {
         // Ready for approval needs no ackdate, while ready for delivery needs one, so no invoice
         // meets both.
         state(form.ApprovalFilter(), TInvoiceStateFilter::chReady);
         state(form.DeliveryFilter(), TInvoiceStateFilter::chReady);
       }, {}},
      {"a choice switched off adds nothing", [&] { form.ApprovalFilter().Choice = TInvoiceStateFilter::chDone; }, all},
      {"invoice number R-4", [&] { form.InvoiceSearch().Text = QStringLiteral("R-4"); }, {Approved}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Clearing before each case means every case sees only its own filter. Clearing switches On
    // off but keeps Choice, so the case that sets only a Choice filters nothing.
    form.FilterBar().ClearAllFilters();
    c.Set();
    form.ExecuteFilters();
    EXPECT_EQ(IDs(form.Invoices()), c.Expected);
  }

  // Stored states come back; clearing switches every status off and keeps the choices.
  TLocalSettings settings(db(), FUser->UserID());
  // Cleared first, so only the delivery filter and the assignment filter are on when the settings
  // are stored.
  form.FilterBar().ClearAllFilters();
  state(form.DeliveryFilter(), TInvoiceStateFilter::chDone);
  form.AssignmentFilter().On = true;
  // On and Choice of each filter go into the user's local settings, and a fresh form restores them
  // from there.
  form.StoreFilters(settings);
  TfrmPluginPremiumInvoices restored;
  ASSERT_TRUE(restored.RestoreFilters(settings));
  EXPECT_TRUE(restored.DeliveryFilter().On);
  EXPECT_EQ(restored.DeliveryFilter().Choice, TInvoiceStateFilter::chDone);
  EXPECT_TRUE(restored.AssignmentFilter().On);
  // Approval was never switched on before storing, so it comes back off.
  EXPECT_FALSE(restored.ApprovalFilter().On);
  restored.FilterBar().ClearAllFilters();
  EXPECT_FALSE(restored.DeliveryFilter().On);
  EXPECT_FALSE(restored.AssignmentFilter().On);
  EXPECT_EQ(restored.DeliveryFilter().Choice, TInvoiceStateFilter::chDone);
}

// Approval runs over the selection and stops by throwing at R-2: R-1 before it is approved and
// stored, and R-3 after it is not touched.
TEST_F(PremiumInvoicesTest, ApprovalStopsAtAnUnassignedInvoice) {
  TfrmPluginPremiumInvoices form;
  // English is set so that the message can be compared word for word.
  form.SetLanguage(QStringLiteral("en"));
  form.AfterShow(true);
  EXPECT_DOUBLE_EQ(Premium(), 100);
  Select(form, {Ready, Unassigned, ReadyOther});
  try {
    form.ApproveSelectedInvoices();
    ADD_FAILURE() << "the unassigned invoice was approved";
  } catch (const EQVUserMessageException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("The premium invoice (invoice number 'R-2') is not assigned to a contract yet. It cannot be approved."));
  }
  // ackdate equals the fixed clock, which shows the stamp comes from the host clock.
  EXPECT_EQ(Stored(Ready, "ackdate"), EncodeDateTime(2025, 3, 10, 12, 0, 0, 0)) << "the first approved and stored";
  EXPECT_DOUBLE_EQ(Premium(), 120) << "with its contract's premium";
  TQVRecordSet contract(db(), QStringLiteral("nwm_products"));
  contract.Filters().AddFilter(QStringLiteral("id"), Contract);
  contract.Open();
  // The stop date moves from 30 June to R-1's period end of 30 August.
  EXPECT_EQ(contract.AsDateTime(QStringLiteral("stopdate")), D(2025, 8, 30)) << "the stop date moved past the invoiced period";
  ASSERT_TRUE(form.Invoices().Locate(QStringLiteral("id"), Ready));
  // The form's row already shows Clerk as approver, so the list was updated after storing.
  EXPECT_EQ(VarToInt64Def(form.Invoices().Value(QStringLiteral("ackpersonid")), -1), Clerk);
  EXPECT_EQ(Stored(ReadyOther, "ackdate"), MinDateTime) << "the third untouched";

  // An approved invoice is refused, naming it.
  ASSERT_TRUE(form.Invoices().Locate(QStringLiteral("id"), Approved));
  // With an empty selection, the approval is expected to take the focused row, R-4, which was
  // located just above; R-4 is already approved, so it is refused.
  form.Invoices().SetSelectedRecNos({});
  try {
    form.ApproveSelectedInvoices();
    ADD_FAILURE() << "approved twice";
  } catch (const EQVUserMessageException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("This premium invoice (invoice number 'R-4') is approved already."));
  }

  // Every row selected under a filter: the rows the filter hides stay as they are.
  form.InvoiceSearch().Text = QStringLiteral("R-3");
  // The search for R-3 hides every other row, and approving the one visible row must not reach the
  // hidden R-2 or R-6.
  form.ExecuteFilters();
  ASSERT_EQ(IDs(form.Invoices()), QList<qint64>{ReadyOther});
  Select(form, {ReadyOther});
  form.ApproveSelectedInvoices();
  EXPECT_GT(Stored(ReadyOther, "ackdate"), MinDateTime);
  EXPECT_EQ(Stored(Unassigned, "ackdate"), MinDateTime);
  EXPECT_EQ(Stored(NoContract, "ackdate"), MinDateTime);
}

// Each table gets its own pass: a listener refuses updates to that table, and the approval must
// throw while leaving every stored value as it was.
TEST_F(PremiumInvoicesTest, AFailedApprovalLeavesInvoiceAndContract) {
  for (const char* table : {"nwm_products", "nwm_contractinvoices"}) {
    SCOPED_TRACE(table);
    TfrmPluginPremiumInvoices form;
    form.AfterShow(true);
    const QStringList before = Stored();
    TQVSQLEditNotifyListener refusing(db());
    // The listener refuses only in the before phase of an update on the named table; inserts and
    // the other table pass through.
    refusing.OnExecuteEvent = [table](TQVSQLEditNotifyListener*, IQVSQLEditNotify& AEdit) {
      if (AEdit.Phase() == sepBefore && AEdit.Action() == seaUpdate && AEdit.IsTable(QLatin1String(table))) AEdit.Refuse(QStringLiteral("kept"));
    };
    ASSERT_TRUE(form.Invoices().Locate(QStringLiteral("id"), Ready));
    // ApproveInvoice is called on the focused row directly, without going through the selection.
    EXPECT_THROW(form.ApproveInvoice(form.Invoices(), form.Invoices().RecNo()), Exception);
    EXPECT_EQ(Stored(), before);
    // The list must be back in browse state with no ackdate in its row, so the row in memory is
    // restored along with the database.
    EXPECT_EQ(form.Invoices().State(), rsBrowse);
    EXPECT_EQ(VarToDateTimeDef(form.Invoices().Value(QStringLiteral("ackdate"))), MinDateTime);
  }
}

TEST_F(PremiumInvoicesTest, ButtonsDeliveryAndDocuments) {
  TfrmPluginPremiumInvoices form;
  form.AfterShow(true);
  EXPECT_TRUE(form.IsListOpen());
  // An invoice with a real contract can open its contract, while contract 0 and a missing contract
  // both cannot.
  for (const auto& [id, contract] : {std::pair{Ready, true}, std::pair{Unassigned, false}, std::pair{NoContract, false}}) {
    ASSERT_TRUE(form.Invoices().Locate(QStringLiteral("id"), id));
    EXPECT_TRUE(form.HasFocusedInvoice());
    EXPECT_EQ(form.CanOpenContract(), contract) << id;
  }
  // Reports get the invoice list under "ContractInvoice"; for "Contract" no record set is
  // returned.
  EXPECT_EQ(form.ReportRecordSet(QStringLiteral("ContractInvoice")), &form.Invoices());
  EXPECT_EQ(form.ReportRecordSet(QStringLiteral("Contract")), nullptr);
  // NoContract is focused here because the loop located it last, so the folder ends with its id.
  EXPECT_TRUE(form.DocumentFolder().endsWith(QStringLiteral("nwm_contractinvoices/%1").arg(NoContract))) << form.DocumentFolder().toStdString();
  EXPECT_TRUE(form.DetailFields().contains(QStringLiteral("ackdate")));

  // Each invoice goes to its contract's customer; one without contract to nobody (recipient 0).
  const TCRMDeliverySource* source = TCRMPlugin::DeliverySources().Find(QStringLiteral("{8B689B9A-0E7D-46CA-9088-2BB24022E271}"));
  // The delivery source must be registered under that key, or the rest of the test cannot run.
  ASSERT_NE(source, nullptr);
  TCRMAddressDeliveryCallBackClient client;
  // Only Ready and Unassigned are selected, so two announcements are expected.
  client.SetSelectedIDs({Ready, Unassigned});
  // The recipient comes from the customerid field: Ready yields Customer, and Unassigned, which
  // has no customer, yields recipient 0.
  TCRMPlugin::PrepareDeliveries(*source, form.Invoices(), client, false, QStringLiteral("customerid"));
  QStringList deliveries;
  for (const TCRMDeliveryAnnouncement& delivery : client.Deliveries())
    deliveries << QStringLiteral("%1:%2").arg(delivery.RecipientID).arg(delivery.IDs.value(0));
  // Sorting makes the check independent of the order in which announcements arrive.
  deliveries.sort();
  EXPECT_EQ(deliveries, (QStringList{QStringLiteral("0:%1").arg(Unassigned), QStringLiteral("%1:%2").arg(Customer).arg(Ready)}));

  // A delivered item marks its invoices, by the user, now.
  form.DeliveredItem({Ready});
  // Marking Ready as delivered stamps it with the fixed clock, and Unassigned stays unset.
  EXPECT_EQ(Stored(Ready, "fwddeliverydate"), EncodeDateTime(2025, 3, 10, 12, 0, 0, 0));
  EXPECT_EQ(Stored(Unassigned, "fwddeliverydate"), MinDateTime);
  ASSERT_TRUE(form.Invoices().Locate(QStringLiteral("id"), Ready));
  // The form's row shows Clerk as the deliverer, so the list was read again after storing.
  EXPECT_EQ(VarToInt64Def(form.Invoices().Value(QStringLiteral("fwddeliverypersonid")), -1), Clerk) << "the list was read again";
}

}  // namespace
