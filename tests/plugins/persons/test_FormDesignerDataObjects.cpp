// The data objects designed forms of contracts, claims and premium invoices get from the calculation data
// module: the tables each registers (rights and schemas deciding some), how they follow the main record,
// a new main record stored before a detail row is added to it, and the form re-used by the next editor.
#include "NWMCalculationsFixture.h"

#include "plugins/src/persons/_FormDesignerDataObjects.h"

#include "host/framework/CVBNonModalRecordSet.h"
#include "host/rtl/Exceptions.h"

namespace {

// The identifiers under which the claim and invoice forms are registered with the designer
// clients, and the module that commission rights are granted on.
const QString ClaimForm = QStringLiteral("{DB8C2CC1-EB3E-4795-898A-DA7616A90A9C}");
const QString InvoiceForm = QStringLiteral("{3669AB88-F566-42C6-BAC5-659AE8AB8C06}");
const TGUID CommissionModule = TGUID::fromString(QStringLiteral("{0D40BB37-C17D-446B-A3A1-D302A5B5356D}"));

// A modal editor that runs the test's edit at once.
class TScriptedEditor : public IRecordEditorService {
public:
  // Decides whether the row is saved. Left empty, every edit is cancelled.
  std::function<bool(TCVBRecordEditor&)> Edit;
  // Runs the edit at once whatever the modal flag says: it posts the row on true and cancels it on
  // false, then calls AOnClose and returns the same answer.
  bool EditRecord(TCVBNonModalRecordSet& ARecordSet, const TRecordSetActionPositionSender* ASender, int,
                  const std::function<void(bool)>& AOnClose) override {
    TCVBRecordEditor editor(ARecordSet, ASender);
    const bool saved = Edit && Edit(editor);
    if (saved)
      editor.Post();
    else
      editor.Cancel();
    AOnClose(saved);
    return saved;
  }
};

// Four extra catalogues supply the booking, share, commission and "_details" schemas. Two product
// types are set up: Life on insurance_productfields ({L}) and Policies on test_policyfields ({T}).
class FormDesignerTest : public NWMCalculationsFixture {
protected:
  QStringList ExtraCatalogues() const override {
    return {QStringLiteral("tests/data/plugins/persons/bookkeeping.json"), QStringLiteral("tests/data/plugins/persons/insurance_imports.json"),
            QStringLiteral("tests/data/plugins/persons/form_designer.json"), QStringLiteral("plugins/src/generalcalc/data/catalogue.json")};
  }
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    auto editor = std::make_unique<TScriptedEditor>();
    // A raw pointer is kept before ownership moves to FMain, so tests can set Edit later.
    Editor = editor.get();
    FMain->SetRecordEditor(std::move(editor));
    FDm->CreateFieldSettings();
    Life = Insert("nwm_producttypes", {{"descr", "Life"}, {"dbschema", "insurance_productfields"}, {"globalrecuid", "{L}"}});
    Policies = Insert("nwm_producttypes", {{"descr", "Policies"}, {"dbschema", "test_policyfields"}, {"globalrecuid", "{T}"}});
    FDm->LoadProductSettings(false);
  }
  // Rights are granted to the fixture's user; the persons module is the default.
  void Grant(int ARight, const TGUID& AModule = TGUID::fromString(PersonsModule)) {
    TUserAccess::Grant(db(), FUser->UserID(), AModule, ARight);
  }
  // A form as the designer makes it: main data on ARecordSet in AMode, loaded through the client holding AIdentifier.
  std::unique_ptr<TQVDesignerForm> LoadForm(const QString& AIdentifier, TQVCustomRecordSet* ARecordSet, int AMode = dmBrowse) {
    // FindByIdentifier writes the index of the matching item into item; it stays -1 when nothing
    // is found.
    int item = -1;
    TQVFormDesignerClient* client = TQVFormDesignerClient::FindByIdentifier(AIdentifier, item);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void. A missing client yields a form with an empty main table that is never
    // loaded.
    EXPECT_NE(client, nullptr) << AIdentifier.toStdString();
    auto form = std::make_unique<TQVDesignerForm>(AIdentifier, client ? client->Items[item].MainTable : QString());
    // Main data is set before LoadForm, because the tables a form gets depend on its main data
    // when it is attached. A null record set leaves the form without main data.
    if (ARecordSet)
      form->SetMainData(*ARecordSet, AMode);
    if (client)
      client->LoadForm(item, *form, rsaEdit);
    return form;
  }
  static QList<qint64> Ids(TQVCustomRecordSet* ARecordSet, const QString& AField = QStringLiteral("id")) {
    QList<qint64> ids;
    // Refreshes first, so rows stored since the set last loaded are included.
    ARecordSet->Refresh();
    for (int r = 0; r < ARecordSet->RecordCount(); ++r)
      ids.append(ARecordSet->Value(r, AField).toLongLong());
    return ids;
  }

  TScriptedEditor* Editor = nullptr;
  qint64 Life = 0;
  qint64 Policies = 0;
};

// Fewer schemas: no bookings, shares, incoming commissions or "_details" companion.
class FormDesignerPlainTest : public FormDesignerTest {
protected:
  // No extra catalogues, so the form must cope with those schemas being absent.
  QStringList ExtraCatalogues() const override { return {}; }
};

TEST_F(FormDesignerTest, TheClientsOfferAFormPerProductTypeAndTheClaimAndInvoiceForms) {
  int item = -1;
  // {T} and {L} are served by the same contract client. Each item's main table is that of the
  // product type's schema.
  TQVFormDesignerClient* contracts = TQVFormDesignerClient::FindByIdentifier(QStringLiteral("{T}"), item);
  ASSERT_EQ(contracts, FDm->QVFormDesignerClient.get());
  EXPECT_EQ(contracts->Items[item].MainTable, "test_policies") << "the designer table of the product type's schema";
  ASSERT_EQ(TQVFormDesignerClient::FindByIdentifier(QStringLiteral("{L}"), item), contracts);
  EXPECT_EQ(contracts->Items[item].MainTable, "nwm_products");
  ASSERT_EQ(TQVFormDesignerClient::FindByIdentifier(InvoiceForm, item), FDm->QVFormDesignerClientAdv.get());
  // The invoice form is item 1 of the second client; item 0 is the one ReUseLoadedForm(0, …) below
  // treats as the claim form.
  EXPECT_EQ(item, 1);
  EXPECT_EQ(FDm->QVFormDesignerClientAdv->Items[0].Caption, "Schadenfall");
}

// Rights and schemas are read when the form is attached: each case loads its own form.
TEST_F(FormDesignerTest, ContractTablesComeInRegistrationOrderAsRightsAndSchemasAllow) {
  // The user is tied to address "me", and the contract has one account record for "me" and one for
  // "other", so the outgoing commission filter can be seen.
  const qint64 me = Insert("adresses", {{"name", "Me"}});
  const qint64 other = Insert("adresses", {{"name", "Other"}});
  TUserAccess::SetAddressID(db(), FUser->UserID(), me);
  const qint64 contract = Insert("nwm_products", {{"pnumber", "C-1"}, {"prtypeid", Life}});
  Insert("nwm_accountrecords", {{"productid", contract}, {"adressid", me}, {"amount", 1.0}});
  Insert("nwm_accountrecords", {{"productid", contract}, {"adressid", other}, {"amount", 2.0}});
  TQVRecordSet life(db(), "insurance_productfields");
  life.Filters().AddFilter("id", contract);
  life.Open();

  // With no rights granted, the form has twelve tables and no commission pages. The details table
  // uses the "_details" companion of the Life schema.
  auto none = LoadForm("{L}", &life);
  EXPECT_EQ(none->TableCaptions(), (QStringList{"Customer", "Spouse", "Contract details", "Status history", "Tariffs", "Contract notes",
                                                 "Shares", "Contract invoices", "Claims", "Contract journal", "Contract persons",
                                                 "Contract providers"}));
  EXPECT_EQ(none->Table("Contract details")->SchemaName(), "insurance_productfields_details");
  EXPECT_EQ(none->Table("Contract journal")->SchemaName(), "crm_actions");

  // Rights accumulate over the test: 101 on the commission module and 116 on persons here, then
  // 117 on top below.
  Grant(101, CommissionModule);
  Grant(116);
  auto own = LoadForm("{L}", &life);
  const QStringList captions = own->TableCaptions();
  // The commission pages are placed right after the page they belong with, not at the end.
  EXPECT_EQ(captions.indexOf("Incoming commissions"), captions.indexOf("Status history") + 1);
  EXPECT_EQ(captions.indexOf("Outgoing commissions"), captions.indexOf("Contract invoices") + 1);
  TQVCustomRecordSet* outgoing = own->Table("Outgoing commissions");
  // With 116 alone the outgoing commissions are read-only, filtered to the user's own address, and
  // Edit throws.
  EXPECT_TRUE(outgoing->ReadOnly());
  EXPECT_EQ(Ids(outgoing, "adressid"), QList<qint64>{me}) << "right 116 alone: the user's own commissions";
  EXPECT_THROW(outgoing->Edit(), Exception);

  Grant(117);
  auto all = LoadForm("{L}", &life);
  // Adding 117 lists every address's commissions for the contract.
  EXPECT_EQ(Ids(all->Table("Outgoing commissions"), "adressid"), (QList<qint64>{me, other}));

  TQVRecordSet policy(db(), "test_policyfields");
  policy.Filters().AddFilter("id", Insert("test_policies", {{"pnumber", "P-1"}}));
  policy.Open();
  // test_policyfields has no "_details" companion, so its details table falls back to
  // nwm_contractdetails.
  EXPECT_EQ(LoadForm("{T}", &policy)->Table("Contract details")->SchemaName(), "nwm_contractdetails");

  auto noMain = LoadForm("{L}", nullptr);
  // Without main data the data object is still attached as the form's one owned object, but it has
  // no contract record set and registers no table.
  ASSERT_EQ(noMain->OwnedObjectCount(), 1);
  EXPECT_TRUE(noMain->TableCaptions().isEmpty()) << "a form without main data registers no table";
  EXPECT_EQ(static_cast<TFormDesignerDataObjects*>(noMain->OwnedObject(0))->ContractRS(), nullptr);
}

TEST_F(FormDesignerPlainTest, WithoutTheirSchemasCommissionsSharesAndBookingsAreLeftOut) {
  Grant(101, CommissionModule);
  TQVRecordSet contract(db(), "insurance_productfields");
  contract.Open();
  auto form = LoadForm("{L}", &contract);
  // The commission right is granted, but without the schemas neither the commission page nor
  // Shares appears. The details table falls back to nwm_contractdetails.
  EXPECT_EQ(form->Table("Incoming commissions"), nullptr);
  EXPECT_EQ(form->Table("Shares"), nullptr);
  EXPECT_EQ(form->Table("Contract details")->SchemaName(), "nwm_contractdetails");
  TQVRecordSet claims(db(), "nwm_claims");
  claims.Open();
  // Fourteen tables, one fewer than the fifteen the claim form has with the full catalogues;
  // FibuBookings is the one left out.
  EXPECT_EQ(LoadForm(ClaimForm, &claims)->TableCaptions(),
            (QStringList{"Customer", "Contract", "Payments", "Claim notes", "Claim journal", "Witnesses", "Buildings", "Vehicles",
                         "InjuredPersons", "Contract list", "Goods", "GoodsQuestions", "GoodsDetails", "GoodsTransportWay"}));
}

TEST_F(FormDesignerTest, IncomingCommissionsTakenByAPassAreSetApart) {
  Grant(101, CommissionModule);
  const qint64 contract = Insert("nwm_products", {{"pnumber", "C-1"}, {"prtypeid", Life}});
  // Two commissions belong to the contract, and the third belongs to another contract and is
  // filtered out. calcpassid 0 gives flag 0 and 7 gives rfSetApart; the check assumes the rows
  // come back in insertion order.
  Insert("nwmgc_commissions", {{"contractid", contract}, {"calcpassid", 0}, {"amount", 1.0}});
  Insert("nwmgc_commissions", {{"contractid", contract}, {"calcpassid", 7}, {"amount", 2.0}});
  Insert("nwmgc_commissions", {{"contractid", contract + 1}, {"calcpassid", 7}, {"amount", 3.0}});
  TQVRecordSet life(db(), "insurance_productfields");
  life.Filters().AddFilter("id", contract);
  life.Open();
  auto form = LoadForm("{L}", &life);
  TQVCustomRecordSet* commissions = form->Table("Incoming commissions");
  commissions->Open();
  ASSERT_EQ(commissions->RecordCount(), 2);
  QList<int> flags;
  for (int r = 0; r < 2; ++r)
    flags.append(commissions->RowFlags(r));
  EXPECT_EQ(flags, (QList<int>{0, rfSetApart}));
}

TEST_F(FormDesignerTest, CustomerAndSpouseFollowTheContractsCustomer) {
  const qint64 spouse = Insert("adresses", {{"name", "Spouse"}});
  const qint64 first = Insert("adresses", {{"name", "First"}});
  const qint64 second = Insert("adresses", {{"name", "Second"}});
  // Detail rows for all three addresses: only "first" names a partner, "spouse"; the other two
  // have a null mapartner.
  for (const qint64 id : {spouse, first, second}) {
    TClientSQL sql(db(), "adrivo_addresses_det", csaInsert);
    sql.AddField("id", id);
    sql.AddField("mapartner", id == first ? QVariant(spouse) : QVariant());
    sql.Execute();
  }
  const qint64 contract = Insert("nwm_products", {{"pnumber", "C-1"}, {"prtypeid", Life}, {"customerid", first}});
  TQVRecordSet life(db(), "insurance_productfields");
  life.Filters().AddFilter("id", contract);
  life.Open();
  auto form = LoadForm("{L}", &life);
  TQVCustomRecordSet* customer = form->Table("Customer");
  TQVCustomRecordSet* partner = form->Table("Spouse");
  customer->Open();
  partner->Open();
  // A row change of the contract re-filters Customer to its customerid and Spouse to that
  // customer's partner.
  life.Refresh();  // a row change: both follow
  EXPECT_EQ(customer->AsInteger("id"), first);
  EXPECT_EQ(partner->AsInteger("id"), spouse);

  life.Edit();
  // Setting customerid alone, without a post, re-filters both tables at once. "second" has no
  // partner, so Spouse ends up empty.
  life.SetValue("customerid", second);  // the contract's customer changes: both follow at once
  EXPECT_EQ(customer->AsInteger("id"), second);
  EXPECT_EQ(partner->RecordCount(), 0) << "the second customer has no partner";
  life.Cancel();
}

TEST_F(FormDesignerTest, ClaimCustomerAndContractFollowAtTheNextRowChangeNotAtAFieldChange) {
  const qint64 a = Insert("adresses", {{"name", "A"}});
  const qint64 b = Insert("adresses", {{"name", "B"}});
  for (const qint64 id : {a, b}) {
    TClientSQL sql(db(), "adrivo_addresses_det", csaInsert);
    sql.AddField("id", id);
    sql.Execute();
  }
  const qint64 c1 = Insert("nwm_products", {{"pnumber", "C-1"}, {"prtypeid", Life}});
  const qint64 c2 = Insert("nwm_products", {{"pnumber", "C-2"}, {"prtypeid", Life}});
  const qint64 claim = Insert("nwm_claims", {{"title", "Hail"}, {"customerid", a}, {"contractid", c1}});
  TQVRecordSet claims(db(), "nwm_claims");
  auto form = LoadForm(ClaimForm, &claims);
  TQVCustomRecordSet* customer = form->Table("Customer");
  TQVCustomRecordSet* contract = form->Table("Contract");
  customer->Open();
  contract->Open();
  // The tables are opened before the claim set is, so they are filtered on id -1 and find nothing.
  EXPECT_EQ(customer->RecordCount(), 0) << "id -1 until the first row change";
  claims.Filters().AddFilter("id", claim);
  claims.Open();
  EXPECT_EQ(customer->AsInteger("id"), a);
  EXPECT_EQ(contract->AsString("pnumber"), "C-1");

  claims.Edit();
  claims.SetValue("customerid", b);
  claims.SetValue("contractid", c2);
  // Posting new customer and contract ids leaves both tables on the old rows; only the Refresh
  // below, a row change, moves them.
  claims.Post();
  EXPECT_EQ(customer->AsInteger("id"), a) << "a change of the claim itself re-filters nothing";
  claims.Refresh();
  EXPECT_EQ(customer->AsInteger("id"), b);
  EXPECT_EQ(contract->AsString("pnumber"), "C-2");

  // Invoices follow their guessed customer and contract alike; the invoice's contract re-filters at once.
  const qint64 invoice = Insert("nwm_contractinvoices", {{"guessedcustomerid", a}, {"contractid", c1}});
  TQVRecordSet invoices(db(), "nwm_contractinvoices");
  invoices.Filters().AddFilter("id", invoice);
  invoices.Open();
  auto invoiceForm = LoadForm(InvoiceForm, &invoices);
  EXPECT_EQ(invoiceForm->TableCaptions(), (QStringList{"Customer", "Contract", "CInvoice notes", "CInvoice journal"}));
  TQVCustomRecordSet* invoiceContract = invoiceForm->Table("Contract");
  invoiceContract->Open();
  invoices.Edit();
  invoices.SetValue("contractid", c2);
  EXPECT_EQ(invoiceContract->AsString("pnumber"), "C-2");
  invoices.Cancel();
}

// Data entry: a new claim is stored before its first detail row; bookings and goods sub-tables get their
// link written; a sub-table of no goods row, or of a claim that cannot be stored, takes no row.
TEST_F(FormDesignerTest, NewClaimIsStoredBeforeItsFirstDetailRowAndNoRowIsLinkedToNothing) {
  TQVRecordSet claims(db(), "nwm_claims");
  // Filtering on id -1 opens an empty set, so the only row will be the new one appended below.
  claims.Filters().AddFilter("id", qint64(-1));
  claims.Open();
  auto form = LoadForm(ClaimForm, &claims, dmDataEntry);
  claims.Append();
  claims.SetValue("title", "New");
  TQVCustomRecordSet* goods = form->Table("Goods");
  TQVCustomRecordSet* details = form->Table("GoodsDetails");
  TQVCustomRecordSet* bookings = form->Table("FibuBookings");
  // Before the claim is stored, each detail table opens empty and is flagged not to load.
  for (TQVCustomRecordSet* rs : {goods, details, bookings}) {
    rs->Open();
    EXPECT_EQ(rs->RecordCount(), 0);
    EXPECT_TRUE(rs->Options() & rsoNoLoad) << rs->SchemaName().toStdString();
  }
  // GoodsDetails hangs off a goods row, and there is none yet, so the add throws. The set stays in
  // browse, and the claim is not stored for it.
  EXPECT_THROW(details->Append(), Exception) << "no goods row";
  EXPECT_EQ(details->State(), rsBrowse);
  EXPECT_EQ(TableRows(db(), "nwm_claims", {"title"}), QStringList{}) << "nothing stored for a refused add";

  // The first add to a table linked to the claim posts the claim, giving it an id, and clears the
  // no-load flag.
  goods->Append();  // stores the claim first
  const qint64 claim = claims.AsInteger("id");
  ASSERT_GT(claim, 0);
  EXPECT_FALSE(goods->Options() & rsoNoLoad);
  goods->SetValue("descr", "Vase");
  goods->Post();
  // Refreshed after the goods row is posted, so the details table follows that goods row and its
  // add has a parent.
  details->Refresh();
  details->Append();
  details->SetValue("descr", "Shard");
  details->Post();
  bookings->Append();
  bookings->SetValue("amount", 5.0);
  bookings->Post();
  EXPECT_EQ(TableRows(db(), "nwm_claimdamagegoods", {"claimid", "descr"}), QStringList{QStringLiteral("%1 Vase").arg(claim)});
  EXPECT_EQ(TableRows(db(), "nwm_claimdamagegoodsdetails", {"claimdamagegoodsid", "descr"}),
            QStringList{QStringLiteral("%1 Shard").arg(goods->AsInteger("id"))});
  // Goods and bookings carry the claim's id; details carry the goods row's id. An amount of 5.0
  // reads back as "5".
  EXPECT_EQ(TableRows(db(), "fibu_bookings", {"claimid", "amount"}), QStringList{QStringLiteral("%1 5").arg(claim)});

  // A claim whose save fails (its id is taken): the add is refused with that error, no row is stored.
  claims.Append();
  // Reusing an existing claim's id makes the claim's own save fail when the witness add tries to
  // store it first.
  claims.SetValue("id", claim);
  claims.SetValue("title", "Clash");
  TQVCustomRecordSet* witnesses = form->Table("Witnesses");
  witnesses->Open();
  const QStringList before = TableRows(db(), "nwm_claimwitnesses", {"claimid"});
  EXPECT_THROW(witnesses->Append(), Exception);
  EXPECT_EQ(witnesses->State(), rsBrowse);
  EXPECT_EQ(TableRows(db(), "nwm_claimwitnesses", {"claimid"}), before);
  claims.Cancel();

  // Outside data entry a new claim is not stored for a detail: the add is refused.
  TQVRecordSet browsing(db(), "nwm_claims");
  browsing.Filters().AddFilter("id", qint64(-1));
  browsing.Open();
  auto browseForm = LoadForm(ClaimForm, &browsing);
  browsing.Append();
  browseForm->Table("Payments")->Open();
  EXPECT_THROW(browseForm->Table("Payments")->Append(), Exception);
  EXPECT_EQ(TableRows(db(), "nwm_claimpayments", {"claimid"}), QStringList{});
}

// Through the record editor: a new contract in data entry stores itself before its first tariff, which
// is listed under the new id; the next editor of the kept set re-uses the form and its tables.
TEST_F(FormDesignerTest, TariffAddedToANewContractStoresItFirstAndTheFormIsReUsed) {
  TQVDesignerForm* form = nullptr;
  TPluginBaseComponent* objects = nullptr;
  qint64 stored = -1;
  QList<qint64> tariffLinks;
  // Runs inside the modal editor opened by the add below: the form is built for data entry, and
  // the data object is kept for comparison on re-use.
  Editor->Edit = [&](TCVBRecordEditor& AEditor) {
    form = AEditor.Form();
    EXPECT_NE(form, nullptr);
    if (!form)
      return false;
    EXPECT_EQ(form->MainData()->Mode(), dmDataEntry);
    objects = form->OwnedObject(0);
    AEditor.SetValue(QStringLiteral("pnumber"), QStringLiteral("NEW"));
    TQVCustomRecordSet* tariffs = form->Table("Tariffs");
    tariffs->Open();
    EXPECT_TRUE(tariffs->Options() & rsoNoLoad) << "before the contract is stored its tables load nothing";
    // Adding the first tariff stores the new contract, so ActiveRowID already holds its id before
    // the tariff is posted.
    tariffs->Append();
    stored = AEditor.RecordSet().ActiveRowID();
    tariffs->SetValue(QStringLiteral("productname"), QStringLiteral("Term life"));
    tariffs->Post();
    tariffLinks = Ids(tariffs, QStringLiteral("contractid"));
    // Returning true makes the editor post the row that is already stored, which must update it,
    // not insert a second contract.
    return true;
  };
  qint64 id = -1;
  ASSERT_TRUE(FDm->DoAddEditContract(rsaAdd, id, 0, 0, Life, -1, {}, rsmModal));
  EXPECT_GT(stored, 0);
  EXPECT_EQ(id, stored) << "the editor saved the contract stored for the tariff, no second row";
  EXPECT_EQ(tariffLinks, QList<qint64>{stored});
  EXPECT_EQ(TableRows(db(), "nwm_products", {"id", "pnumber"}), QStringList{QStringLiteral("%1 NEW").arg(stored)});

  TQVDesignerForm* first = form;
  // The second editor is handed the same form and data object, whose Tariffs table now loads the
  // stored contract's rows.
  Editor->Edit = [&](TCVBRecordEditor& AEditor) {
    EXPECT_EQ(AEditor.Form(), first);
    EXPECT_EQ(AEditor.Form()->OwnedObject(0), objects) << "re-used, not attached again";
    EXPECT_EQ(AEditor.Form()->OwnedObjectCount(), 1);
    tariffLinks = Ids(AEditor.Form()->Table("Tariffs"), QStringLiteral("contractid"));
    // Cancelling makes the edit answer false, which ASSERT_FALSE below expects.
    return false;
  };
  ASSERT_FALSE(FDm->DoAddEditContract(rsaEdit, id, 0, 0, Life, -1, {}, rsmModal));
  EXPECT_EQ(tariffLinks, QList<qint64>{stored});
}

TEST_F(FormDesignerTest, ReUseOfAFormWithoutADataObjectAttachesOne) {
  TQVRecordSet claims(db(), "nwm_claims");
  claims.Open();
  // Built directly, not through LoadForm, so when re-use starts the form owns no data object.
  TQVDesignerForm form(ClaimForm, "nwm_claims");
  form.SetMainData(claims, dmBrowse);
  // Re-use of a form with no data object attaches a claim data object, which registers fifteen
  // tables.
  FDm->QVFormDesignerClientAdv->ReUseLoadedForm(0, form, rsaEdit);
  ASSERT_NE(dynamic_cast<TClaimFormDesignerDataObjects*>(form.OwnedObject(0)), nullptr);
  EXPECT_EQ(form.TableCaptions().size(), 15);

  // Re-used with another main record set: the mirror follows it, the tables stay.
  TQVRecordSet other(db(), "nwm_claims");
  form.SetMainData(other, dmBrowse);
  // A second re-use with another main set points the claim mirror at it and registers no table
  // twice.
  FDm->QVFormDesignerClientAdv->ReUseLoadedForm(0, form, rsaEdit);
  auto* objects = static_cast<TClaimFormDesignerDataObjects*>(form.OwnedObject(0));
  EXPECT_EQ(objects->ClaimRSNotify().Source(), &other);
  EXPECT_EQ(form.TableCaptions().size(), 15);
  bool printed = true;
  // printed starts true so the check shows PrintForm leaves it unchanged.
  FDm->QVFormDesignerClientAdv->PrintForm(0, form, true, QString(), printed);
  EXPECT_TRUE(printed) << "claim forms leave the printed flag as the host passed it";
}

}  // namespace
