// The contract, claim and premium invoice editors through a scripted record editor: set-up once per
// product type, two windows of one product type at once, adds that answer their new id or -1, and the
// editor service missing (server, command line).
#include "NWMCalculationsFixture.h"

#include "host/framework/CVBNonModalRecordSet.h"
#include "host/qvxml/NamedVariantList.h"

#include <QThread>

namespace {

// Modal editors run AEdit at once; non-modal ones stay open until the test closes them.
class TScriptedEditor : public IRecordEditorService {
public:
  // One window left open by a non-modal edit; the test closes it with SaveAndClose.
  struct TOpen {
    TCVBNonModalRecordSet* RecordSet;
    // A copy of the sender, so the entry does not depend on the pointer passed in, which may also
    // be null.
    TRecordSetActionPositionSender Sender;
    std::function<void(bool)> OnClose;
  };
  std::function<bool(TCVBRecordEditor&)> Edit;  // answers whether the row is saved
  QList<TOpen> Open;

  bool EditRecord(TCVBNonModalRecordSet& ARecordSet, const TRecordSetActionPositionSender* ASender, int AModal,
                  const std::function<void(bool)>& AOnClose) override {
    // A null sender is replaced by a default one.
    const TRecordSetActionPositionSender sender = ASender ? *ASender : TRecordSetActionPositionSender{};
    // Non-modal: the window is recorded and reported as opened at once; OnClose runs only when the
    // test saves it.
    if (AModal == rsmNonModal) {
      Open.append({&ARecordSet, sender, AOnClose});
      return true;
    }
    TCVBRecordEditor editor(ARecordSet, &sender);
    const bool saved = Edit && Edit(editor);
    if (saved)
      editor.Post();
    else
      editor.Cancel();
    AOnClose(saved);
    return saved;
  }
  // Edits the open window I: sets the values, posts and closes it.
  void SaveAndClose(int I, const QVariantMap& AValues) {
    // takeAt removes the entry, so the indices of later windows shift down by one.
    TOpen open = Open.takeAt(I);
    TCVBRecordEditor editor(*open.RecordSet, &open.Sender);
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      editor.SetValue(it.key(), it.value());
    editor.Post();
    // Reports a save to whoever opened the window; an empty callback must not reach this line.
    open.OnClose(true);
  }
};

class NWMContractEditingTest : public NWMCalculationsFixture {
protected:
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    auto editor = std::make_unique<TScriptedEditor>();
    Editor = editor.get();
    FMain->SetRecordEditor(std::move(editor));
    FDm->CreateFieldSettings();
    Life = Insert("nwm_producttypes", {{"descr", "Life"}, {"dbschema", "insurance_productfields"}, {"globalrecuid", "{L}"}});
    FDm->LoadProductSettings(false);
  }
  // Each contract as its number and product type id, joined by a space.
  QStringList Contracts() { return TableRows(db(), QStringLiteral("nwm_products"), {QStringLiteral("pnumber"), QStringLiteral("prtypeid")}); }

  TScriptedEditor* Editor = nullptr;
  qint64 Life = 0;
};

TEST_F(NWMContractEditingTest, TwoWindowsOfOneProductTypeSaveOnTheirOwnContractsAndTheKeptSetIsReused) {
  qint64 first = Insert("nwm_products", {{"pnumber", "C-1"}, {"prtypeid", Life}});
  qint64 second = Insert("nwm_products", {{"pnumber", "C-2"}, {"prtypeid", Life}});
  QList<bool> finished;
  // The first window passes product type -1, and the checks show its record set still gets the
  // Life identifier {L}. Only this window has a close callback.
  ASSERT_TRUE(FDm->DoAddEditContract(rsaEdit, first, 0, 0, -1, -1, {}, rsmNonModal, [&](bool ASaved) { finished.append(ASaved); }));
  ASSERT_TRUE(FDm->DoAddEditContract(rsaEdit, second, 0, 0, Life, -1, {}, rsmNonModal, {}));
  ASSERT_EQ(Editor->Open.size(), 2);
  // The two windows of one product type edit different record sets.
  EXPECT_NE(Editor->Open[0].RecordSet, Editor->Open[1].RecordSet) << "the kept set is held by the first window";
  EXPECT_EQ(Editor->Open[0].Sender.Fields.value(0), "pnumber") << "the product type's category of the schema's field settings";
  EXPECT_EQ(Editor->Open[0].RecordSet->FormDesignerIdentifier, "{L}");
  const int setUps = FDm->ContractSetUpCount();
  // Two set-ups, one per window, because the first window still holds the kept set.
  EXPECT_EQ(setUps, 2);

  // Closing window 1 first leaves window 0 at index 0. Only window 0 reports to finished.
  Editor->SaveAndClose(1, {{"pnumber", "C-2b"}});
  Editor->SaveAndClose(0, {{"pnumber", "C-1b"}});
  EXPECT_EQ(finished, QList<bool>{true});
  const QString life = QString::number(Life);
  EXPECT_EQ(Contracts(), (QStringList{"C-1b " + life, "C-2b " + life}));

  // With both windows closed, the kept set is free again and is used without a third set-up; it
  // becomes Open[0].
  ASSERT_TRUE(FDm->DoAddEditContract(rsaEdit, second, 0, 0, Life, -1, {}, rsmNonModal, {}));
  EXPECT_EQ(FDm->ContractSetUpCount(), setUps) << "the kept set is reused without set-up";
  EXPECT_EQ(Editor->Open[0].RecordSet->AsString(QStringLiteral("pnumber")), "C-2b");
}

TEST_F(NWMContractEditingTest, AddsAnswerTheNewIdOrLeaveMinusOneAndTheSchemaVariablesFillTheRow) {
  const qint64 customer = Insert("adresses", {{"name", "Customer"}});
  Editor->Edit = [](TCVBRecordEditor& AEditor) {
    AEditor.SetValue(QStringLiteral("pnumber"), QStringLiteral("NEW"));
    return true;
  };
  qint64 id = -1;
  // The product type, the customer and the default acomment all fill the new row before the edit;
  // the edit only sets the number.
  ASSERT_TRUE(FDm->DoAddEditContract(rsaAdd, id, 0, 0, Life, customer, {{"acomment", "from defaults"}}, rsmModal));
  EXPECT_GT(id, 0);
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwm_products"), {QStringLiteral("id"), QStringLiteral("prtypeid"), QStringLiteral("customerid"),
                                                            QStringLiteral("acomment")}),
            QStringList{QStringLiteral("%1 %2 %3 from defaults").arg(id).arg(Life).arg(customer)});

  Editor->Edit = [](TCVBRecordEditor&) { return false; };
  qint64 cancelled = -1;
  EXPECT_FALSE(FDm->DoAddEditContract(rsaAdd, cancelled, 0, 0, Life, customer, {}, rsmModal));
  // A cancelled add leaves the id at -1 and stores no row.
  EXPECT_EQ(cancelled, -1);
  EXPECT_EQ(Contracts().size(), 1);

  qint64 none = -1;
  // Product type 0 opens no editor and answers false.
  EXPECT_FALSE(FDm->DoAddEditContract(rsaAdd, none, 0, 0, 0, customer, {}, rsmModal)) << "no product type: nothing opens";

  // Claims take the product type and customer; invoices their contract.
  Editor->Edit = [](TCVBRecordEditor& AEditor) {
    AEditor.SetValue(QStringLiteral("title"), QStringLiteral("Hail"));
    return true;
  };
  qint64 claim = -1;
  ASSERT_TRUE(FDm->DoAddEditClaim(rsaAdd, claim, 0, 0, Life, customer, {}, rsmModal));
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwm_claims"), {QStringLiteral("title"), QStringLiteral("prtypeid"), QStringLiteral("customerid")}),
            QStringList{QStringLiteral("Hail %1 %2").arg(Life).arg(customer)});
  Editor->Edit = [](TCVBRecordEditor& AEditor) {
    AEditor.SetValue(QStringLiteral("amount"), 12.5);
    return true;
  };
  qint64 invoice = -1;
  // The invoice add takes the contract id returned by the first add.
  ASSERT_TRUE(FDm->DoAddEditContractInvoice(rsaAdd, invoice, 0, 0, id, {}, rsmModal));
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwm_contractinvoices"), {QStringLiteral("contractid"), QStringLiteral("amount")}),
            QStringList{QStringLiteral("%1 12.5").arg(id)});
}

TEST_F(NWMContractEditingTest, WithoutAnEditorNothingOpensAndAnUnknownProductTypeReadsAsNone) {
  // With no editor service, every open answers false in both modes.
  FMain->SetRecordEditor(nullptr);
  qint64 contract = Insert("nwm_products", {{"pnumber", "C-1"}, {"prtypeid", Life}});
  EXPECT_FALSE(FDm->DoAddEditContract(rsaEdit, contract, 0, 0, Life, -1, {}, rsmNonModal, {}));
  EXPECT_FALSE(FDm->DoAddEditContract(rsaEdit, contract, 0, 0, Life, -1, {}, rsmModal, {}));

  QString schema, recUID;
  qint64 state = 0;
  EXPECT_EQ(FDm->GetFieldSettingsIdentifierByProductType(Life, schema, state, recUID), "insurance_productfields");
  EXPECT_EQ(schema, "insurance_productfields");
  // The outputs still hold Life's values from the call above, so these checks show that an unknown
  // id clears the schema and identifier and sets the state to -1.
  for (const qint64 unknown : {Life + 100, qint64(-1)}) {
    EXPECT_EQ(FDm->GetFieldSettingsIdentifierByProductType(unknown, schema, state, recUID), "");
    EXPECT_EQ(schema, "") << unknown;
    EXPECT_EQ(state, -1);
    EXPECT_EQ(recUID, "");
  }
}

// The call-back interface's editing operations: an edit opens non-modally and answers once shown, an add
// edits modally and answers the new id or -1; without an editor nothing opens.
TEST_F(NWMContractEditingTest, TheCallBackInterfaceEditsAndAddsContractsAndInvoices) {
  INWMCalcExtFunc* ext = FDm->ExtFunc();
  const qint64 customer = Insert("adresses", {{"name", "Customer"}});
  const qint64 contract = Insert("nwm_products", {{"pnumber", "C-1"}, {"prtypeid", Life}, {"customerid", customer}});
  const qint64 invoice = Insert("nwm_contractinvoices", {{"contractid", contract}, {"amount", 5}});

  // Opens the contract non-modally at position 10,20 with product type -1, and answers as soon as
  // the window is open.
  ASSERT_TRUE(ext->Do_EditContract(contract, 10, 20, -1));
  ASSERT_EQ(Editor->Open.size(), 1);
  EXPECT_EQ(Editor->Open[0].RecordSet->ActiveRowID(), contract);
  EXPECT_EQ(Editor->Open[0].Sender.X, 10);
  Editor->SaveAndClose(0, {{"pnumber", "C-1b"}});
  ASSERT_TRUE(ext->EditContractInvoice(invoice, 0, 0));
  ASSERT_EQ(Editor->Open.size(), 1);
  EXPECT_EQ(Editor->Open[0].RecordSet->SchemaName(), "nwm_contractinvoices");
  Editor->SaveAndClose(0, {{"amount", 6}});
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwm_contractinvoices"), {QStringLiteral("amount")}), QStringList{"6"});

  Editor->Edit = [](TCVBRecordEditor& AEditor) {
    AEditor.SetValue(QStringLiteral("pnumber"), QStringLiteral("NEW"));
    return true;
  };
  // Named values become column defaults of the new contract, as acomment shows below.
  IntfPtr<TNamedVariantList> defaults(NewInterfaced<TNamedVariantList>());
  defaults->Append(QStringLiteral("acomment"), QStringLiteral("by script"));
  const qint64 added = ext->Do_AddContract(customer, Life, 0, 0, defaults.get());
  ASSERT_GT(added, 0);
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwm_products"), {QStringLiteral("id"), QStringLiteral("customerid"), QStringLiteral("acomment")}).last(),
            QStringLiteral("%1 %2 by script").arg(added).arg(customer));
  Editor->Edit = [](TCVBRecordEditor&) { return false; };
  // Contracts() counts the edited C-1b and the added NEW; the cancelled add stored nothing.
  EXPECT_EQ(ext->Do_AddContract(customer, Life, 0, 0, nullptr), -1) << "cancelled";
  EXPECT_EQ(Contracts().size(), 2);

  // After the service is removed, edits answer false and adds answer -1.
  FMain->SetRecordEditor(nullptr);
  EXPECT_FALSE(ext->Do_EditContract(contract, 0, 0, Life));
  EXPECT_EQ(ext->Do_AddContract(customer, Life, 0, 0, nullptr), -1);
  EXPECT_FALSE(ext->EditContractInvoice(invoice, 0, 0));
}

// Without a category the editor offers the fields the user may see: a field naming a right only to a
// holder, the product type only for a contract without one, the customer never.
TEST_F(NWMContractEditingTest, TheEditorOffersTheFieldsTheUserMaySee) {
  // P-1 has a product type and P-2 has none; the selected fields include customerid and
  // secretnote.
  Insert("test_policies", {{"pnumber", "P-1"}, {"prtypeid", Life}});
  Insert("test_policies", {{"pnumber", "P-2"}});
  TQVRecordSet rows(db(), QStringLiteral("test_policies"));
  rows.SetSelectFields({QStringLiteral("pnumber"), QStringLiteral("prtypeid"), QStringLiteral("customerid"), QStringLiteral("secretnote")});
  rows.Open();
  const auto fields = [&](int ARecNo, bool ACheckProduct) {
    rows.SetRecNo(ARecNo);
    // The sender takes the y position, 4, as given, and lists only its own fields.
    const TRecordSetActionPositionSender sender = FDm->CreateContractActionSender(&rows, 3, 4, QString(), QString(), ACheckProduct);
    EXPECT_TRUE(sender.OnlyItsFields);
    EXPECT_EQ(sender.Y, 4);
    return sender.Fields;
  };
  EXPECT_EQ(fields(0, true), QStringList{"pnumber"});
  // Only a row with no product type offers prtypeid, and only when the product is checked.
  // customerid is never offered.
  EXPECT_EQ(fields(1, true), (QStringList{"pnumber", "prtypeid"}));
  EXPECT_EQ(fields(1, false), QStringList{"pnumber"});
  // secretnote appears only once the user holds right 777 on the persons module.
  TUserAccess::Grant(db(), FUser->UserID(), TGUID::fromString(PersonsModule), 777);
  EXPECT_EQ(fields(0, true), (QStringList{"pnumber", "secretnote"}));
}

// The product type's name, global identifier and group from any thread; an unknown id reads as none.
TEST_F(NWMContractEditingTest, ProductTypeLookUpsAnswerOnAWorkerThread) {
  const qint64 group = 42;
  TClientSQL sql(db(), QStringLiteral("nwm_producttypes"), csaUpdate);
  // Group 42 is written straight to the table, so the look-up must read it.
  sql.AddField(QStringLiteral("producttypegroupid"), group);
  sql.Filters().AddFilter(QStringLiteral("id"), Life);
  sql.Execute();
  INWMCalcExtFunc* ext = FDm->ExtFunc();
  QStringList answers;
  // The look-ups run on a worker thread. An unknown id yields an empty name, an empty identifier
  // and group -1.
  std::unique_ptr<QThread> worker(QThread::create([&] {
    for (const qint64 id : {Life, Life + 100})
      answers.append(ext->Get_ProductTypeName(id) + u'|' + ext->Get_ProductTypeRecUID(id) + u'|' +
                     QString::number(ext->Get_ProductTypeGroupID(id)));
  }));
  worker->start();
  // Bounded wait of 60 s, so a hung look-up fails the test instead of blocking it.
  ASSERT_TRUE(worker->wait(60000));
  EXPECT_EQ(answers, (QStringList{QStringLiteral("Life|{L}|%1").arg(group), "||-1"}));
  // A main-thread look-up answers the same name after the worker is done.
  EXPECT_EQ(ext->Get_ProductTypeName(Life), "Life");
}

}  // namespace
