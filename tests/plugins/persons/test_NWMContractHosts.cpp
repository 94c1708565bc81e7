// Contracts opened from elsewhere through a scripted record editor: the product pop-up, the contract
// reminders with the quit-contract dialog, the calculation log's jumps, the table actions of the server
// build and the fields the contract editor shows.
#include "NWMCalculationsFixture.h"

#include "plugins/src/persons/_NWMQuitContractDialog.h"

#include "host/framework/CVBNonModalRecordSet.h"
#include "host/framework/CVBTableActionHandlerClient.h"
#include "host/framework/QVPopupMenu.h"
#include "host/modules/RememberClient.h"

namespace {

// Records what opens: the schema, the row's id, the modal type and the fields shown; saves nothing.
class TRecordingEditor : public IRecordEditorService {
public:
  // Each entry reads "schema rowid modal N", and the tests compare these as plain strings in call
  // order.
  QStringList Opened;
  // Logs every call. For any modal type other than rsmNonModal it calls AOnClose(false) at once
  // and returns false. A non-modal call returns true and never calls AOnClose, as if the editor
  // stayed open.
  bool EditRecord(TCVBNonModalRecordSet& ARecordSet, const TRecordSetActionPositionSender* ASender, int AModal,
                  const std::function<void(bool)>& AOnClose) override {
    Opened.append(QStringLiteral("%1 %2 modal %3").arg(ARecordSet.SchemaName()).arg(ARecordSet.ActiveRowID()).arg(AModal));
    // A null sender is stored as a default-constructed one, so Senders and Opened keep the same
    // index for each call.
    Senders.append(ASender ? *ASender : TRecordSetActionPositionSender{});
    if (AModal != rsmNonModal)
      AOnClose(false);
    return AModal == rsmNonModal;
  }
  QList<TRecordSetActionPositionSender> Senders;
};

// The quit-contract dialog as a test registers it: answers its modal result and notes the contract.
class TTestQuitDialog : public INWMQuitContractDialog {
public:
  // FLinked refers to the fixture's Linked list, so a dialog must not outlive the fixture.
  TTestQuitDialog(int AResult, QList<qint64>& ALinked) : FResult(AResult), FLinked(ALinked) {}
  // Adds the contract's id on every link, so a cancelled and an accepted close of the same
  // reminder leave that id twice.
  void LinkContractRecordSet(TQVCustomRecordSet& AContract) override { FLinked.append(AContract.AsInteger(QStringLiteral("id"))); }
  // Returns the fixed answer. In the reminder test, 2 leaves the reminder open and 1 closes it.
  int ShowModal() override { return FResult; }

private:
  int FResult;
  QList<qint64>& FLinked;
};

class NWMContractHostsTest : public NWMCalculationsFixture {
protected:
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    // Today is fixed at 2026-06-01, so a stop date of 2026-06-05 lies 4 days ahead and one of
    // 2026-05-20 lies in the past.
    HostClock::setFixed(EncodeDate(2026, 6, 1));
    auto editor = std::make_unique<TRecordingEditor>();
    // This raw pointer is kept before ownership moves into FMain, and it stays valid while FMain
    // holds the editor.
    Editor = editor.get();
    FMain->SetRecordEditor(std::move(editor));
    FDm->CreateFieldSettings();
  }
  void TearDown() override {
    // Registers an empty factory, because the one from DialogAnswers captures this fixture and its
    // Linked list and would dangle in a later test.
    RegisterQuitContractDialogClass({});
    NWMCalculationsFixture::TearDown();
  }
  void DialogAnswers(int AResult) {
    // Every quit dialog created from now on answers AResult and appends linked contracts to
    // Linked. A later call replaces the factory.
    RegisterQuitContractDialogClass([this, AResult] { return std::make_unique<TTestQuitDialog>(AResult, Linked); });
  }
  // Renders the due reminders as "identifier #recordid in days: details" in the order DueReminders
  // returns them. The default -1 lets each reminder item use its own days-before setting, while 30
  // widens the window for every item, including one with no setting.
  QStringList Due(int ADays = -1) {
    QStringList lines;
    for (const TDueReminder& due : TRememberModule::DueReminders(db(), ADays))
      lines.append(QStringLiteral("%1 #%2 in %3: %4")
                       .arg(due.Client->Item(due.Item).Identifier)
                       .arg(due.RecordID)
                       .arg(due.DaysLeft)
                       .arg(due.DetailValues.join(u',')));
    return lines;
  }

  TRecordingEditor* Editor = nullptr;
  // Contract ids passed to LinkContractRecordSet by the test dialogs, in call order.
  QList<qint64> Linked;
};

TEST_F(NWMContractHostsTest, TheProductPopUpIsRebuiltOnlyAfterTheProductTypesChanged) {
  // This id lies above 32 bits, so the click check proves the menu tag carries all 64 bits.
  const qint64 big = Insert("nwm_producttypes", {{"id", Q_INT64_C(5000000001)}, {"descr", "Life"}});
  Insert("nwm_producttypes", {{"descr", "Car"}});
  QList<qint64> clicked;
  const auto click = [&](TQVMenuItem* ASender) { clicked.append(ASender->Tag); };
  TQVPopupMenu menu;
  // Items come back sorted by caption, so Car precedes Life although Life was inserted first.
  FDm->FillProductsPopUp(menu, click);
  ASSERT_EQ(menu.Root.Count(), 2);
  EXPECT_EQ(menu.Root.Item(0)->Caption, "Car") << "in caption order";
  TQVMenuItem* life = menu.Root.Item(1);
  life->Click();
  EXPECT_EQ(clicked, QList<qint64>{big}) << "the id keeps its 64 bits";

  // A refill with unchanged product types keeps the same item objects, which is checked by pointer
  // identity.
  FDm->FillProductsPopUp(menu, click);
  EXPECT_EQ(menu.Root.Item(1), life) << "nothing changed: the items stay";
  Insert("nwm_producttypes", {{"descr", "Dental"}});
  // After a new type is added the menu is rebuilt, and Dental sorts between Car and Life at index
  // 1.
  FDm->FillProductsPopUp(menu, click);
  ASSERT_EQ(menu.Root.Count(), 3);
  EXPECT_EQ(menu.Root.Item(1)->Caption, "Dental");
}

TEST_F(NWMContractHostsTest, RemindersShowTheirDetailFieldsOpenTheContractAndCloseThroughTheDialog) {
  const qint64 life = Insert("nwm_producttypes", {{"descr", "Life"}, {"dbschema", "insurance_productfields"}, {"globalrecuid", "{L}"}});
  const qint64 credit = Insert("nwm_producttypes", {{"descr", "Credit"}, {"dbschema", "insurance_productfields_credit"}, {"globalrecuid", "{C}"}});
  const qint64 customer = Insert("adresses", {{"name", "Anna"}});
  // Relative to 2026-06-01: L-1 stops in 4 days, L-2 quits in 19, L-3 is past and never due, and
  // K-1 stops in 1 day.
  const qint64 soon = Insert("nwm_products", {{"pnumber", "L-1"}, {"prtypeid", life}, {"customerid", customer}, {"stopdate", EncodeDate(2026, 6, 5)}});
  const qint64 later = Insert("nwm_products", {{"pnumber", "L-2"}, {"prtypeid", life}, {"quitdate", EncodeDate(2026, 6, 20)}});
  const qint64 past = Insert("nwm_products", {{"pnumber", "L-3"}, {"prtypeid", life}, {"stopdate", EncodeDate(2026, 5, 20)}});
  const qint64 creditDue = Insert("nwm_products", {{"pnumber", "K-1"}, {"prtypeid", credit}, {"stopdate", EncodeDate(2026, 6, 2)}});
  Q_UNUSED(past);
  Insert("main_fieldsettings", {{"aidentifier", "insurance_productfields"}, {"catidentifier", "{L}"}, {"groupname", "Main"},
                                {"fieldname", "pnumber"}});
  // Only the life type gets days before (10). The credit type has no setting and counts 0 days,
  // which keeps K-1 (1 day) and L-2 (19 days) out of the default query.
  Insert("crm_remembersettings", {{"aidentifier", "{L}QUIT"}, {"daysbefore", 10}});
  FDm->LoadProductSettings(false);

  const QString l = QStringLiteral("{L}QUIT #"), c = QStringLiteral("{C}QUIT #");
  EXPECT_EQ(Due(), (QStringList{l + QString::number(soon) + " in 4: L-1"})) << "the item's own days before; the credit type's are 0";
  // With 30 days all three future contracts appear, in the order 1, 4 and 19 days left. K-1's
  // detail is empty because its schema has no field settings.
  EXPECT_EQ(Due(30), (QStringList{c + QString::number(creditDue) + " in 1: ", l + QString::number(soon) + " in 4: L-1",
                                  l + QString::number(later) + " in 19: L-2"}))
      << "dates from today on; a schema without field settings shows no detail";
  TQVRememberClient& client = FDm->QVRememberClient();
  int lifeItem = -1, creditItem = -1;
  // The two reminder items are looked up by identifier rather than by position.
  for (int i = 0; i < client.Count(); ++i) {
    if (client.Item(i).Identifier == "{L}QUIT") lifeItem = i;
    if (client.Item(i).Identifier == "{C}QUIT") creditItem = i;
  }
  ASSERT_GE(lifeItem, 0);
  ASSERT_GE(creditItem, 0);
  EXPECT_TRUE(client.Item(lifeItem).DetailFieldsFilled) << "filled once";
  EXPECT_FALSE(client.Item(creditItem).DetailFieldsFilled) << "asked again next time";
  // Adds a second field setting for the same schema. Because the life item's detail fields are
  // already filled, the next query still shows only pnumber.
  Insert("main_fieldsettings", {{"aidentifier", "insurance_productfields"}, {"catidentifier", "{L}"}, {"groupname", "Main"},
                                {"fieldname", "acomment"}, {"ordindex", 1}});
  EXPECT_EQ(Due().value(0), l + QString::number(soon) + " in 4: L-1") << "detail fields are not read again";

  const QList<TDueReminder> due = TRememberModule::DueReminders(db());
  ASSERT_EQ(due.size(), 1);
  // Opening goes through the recording editor as an edit of the contract's schema and row with
  // modal 0.
  TRememberModule::Open(db(), due[0]);
  EXPECT_EQ(Editor->Opened, QStringList{QStringLiteral("insurance_productfields %1 modal 0").arg(soon)});

  EXPECT_FALSE(TRememberModule::Close(db(), due[0])) << "no dialog: nothing closes";
  // The dialog answers 2, so closing is refused and the reminder stays due. Answering 1 then
  // closes it and stores the closing.
  DialogAnswers(2);
  EXPECT_FALSE(TRememberModule::Close(db(), due[0])) << "cancelled";
  EXPECT_EQ(Due().size(), 1);
  DialogAnswers(1);
  EXPECT_TRUE(TRememberModule::Close(db(), due[0]));
  EXPECT_EQ(Linked, (QList<qint64>{soon, soon})) << "the dialog gets the reminder's contract";
  EXPECT_TRUE(Due().isEmpty()) << "closed reminders are stored";
}

TEST_F(NWMContractHostsTest, LogJumpsOpenTheContractOrTheAddressAndTheServerRefusesTableActions) {
  const qint64 life = Insert("nwm_producttypes", {{"descr", "Life"}, {"dbschema", "insurance_productfields"}, {"globalrecuid", "{L}"}});
  const qint64 contract = Insert("nwm_products", {{"pnumber", "L-1"}, {"prtypeid", life}});
  const qint64 partner = Insert("adresses", {{"name", "Olga"}});
  FDm->LoadProductSettings(false);
  // Of four jumps, the contract opens with modal 2 in its product type's schema, and the selling
  // partner and the address both open the adresses row with modal 0. cejNone opens nothing, so
  // only three entries are logged.
  FDm->ExecuteCalcLogJump(cejContract, contract);
  FDm->ExecuteCalcLogJump(cejSellingPartner, partner);
  FDm->ExecuteCalcLogJump(cejAddress, partner);
  FDm->ExecuteCalcLogJump(cejNone, partner);
  EXPECT_EQ(Editor->Opened, (QStringList{QStringLiteral("insurance_productfields %1 modal 2").arg(contract),
                                         QStringLiteral("adresses %1 modal 0").arg(partner), QStringLiteral("adresses %1 modal 0").arg(partner)}));

  Editor->Opened.clear();
  // Each contract table is claimed by the handler, yet show and search both answer -1 and open no
  // editor.
  for (const char* table : {"nwm_products", "nwm_claims", "nwm_contractinvoices"}) {
    EXPECT_TRUE(TCVBTableActionHandlerClient::Handles(QLatin1String(table)));
    EXPECT_EQ(TCVBTableActionHandlerClient::Execute(QLatin1String(table), tatShowRecord, contract), -1) << table;
    EXPECT_EQ(TCVBTableActionHandlerClient::Execute(QLatin1String(table), tatSearchRecord, contract), -1) << table;
  }
  EXPECT_TRUE(Editor->Opened.isEmpty()) << "the server opens nothing";
  EXPECT_FALSE(FDm->CloseOrContinueContractByDialog(FDm->ProductTypesRecordSet())) << "the server has no quit dialog";
}

TEST_F(NWMContractHostsTest, WithoutCategoryFieldsTheEditorShowsTheAccessibleFieldsButKeyAndCustomer) {
  const qint64 life = Insert("nwm_producttypes", {{"descr", "Life"}, {"dbschema", "insurance_productfields_credit"}, {"globalrecuid", "{L}"}});
  const qint64 contract = Insert("nwm_products", {{"pnumber", "L-1"}, {"prtypeid", life}});
  FDm->LoadProductSettings(false);
  qint64 id = contract;
  // Edits the contract with 3 and 4 as position; the sender's X carries the first of these. With
  // no category field settings for the schema, the sender limits the editor to the accessible
  // fields except the key and the customer, which is added as read-only.
  ASSERT_TRUE(FDm->DoAddEditContract(rsaEdit, id, 3, 4, -1, -1, {}, rsmNonModal));
  ASSERT_EQ(Editor->Senders.size(), 1);
  const TRecordSetActionPositionSender& sender = Editor->Senders[0];
  EXPECT_EQ(sender.X, 3);
  EXPECT_TRUE(sender.OnlyItsFields);
  EXPECT_EQ(sender.Fields, (QStringList{"pnumber", "ownerid", "societyid", "currencyid", "startdate", "stopdate", "quitdate", "acomment", "paymentmodid", "contractpaymodemodelid"}))
      << "the row has a product type";
  EXPECT_EQ(sender.ReadOnlyFields, QStringList{"customerid"}) << "shown, not changed";

  // A record set filtered on id -1 opens without rows, so the sender is built for a row with no
  // product type. In that case prtypeid appears second in the fields and customerid is left out
  // entirely.
  TQVRecordSet newRow(db(), QStringLiteral("insurance_productfields_credit"));
  newRow.Filters().AddFilter(QStringLiteral("id"), -1);
  newRow.Open();
  const TRecordSetActionPositionSender added = FDm->CreateContractActionSender(&newRow, 0, 0, QString(), QString(), true);
  EXPECT_EQ(added.Fields.value(1), "prtypeid") << "a row without product type lets it be chosen";
  EXPECT_FALSE(added.Fields.contains("customerid"));
}

}  // namespace
