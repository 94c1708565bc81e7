/*
 * Supplies the extra record sets that designed forms for contracts, claims and premium invoices
 * show beside their main record. Lookup tables (customer, spouse, contract) are filtered on an id
 * read from the main row. Detail tables are filtered on the main record's id or, for the goods
 * subtables, on the active goods row, and they set that filter just before each load. A mirror
 * record set bound to the form's main data reports field changes and row moves, which lead to
 * Update. New rows under a main record that is not yet stored are given its id by LinkToStoredMain
 * once the form stores it.
 */
#include "_FormDesignerDataObjects.h"

#include "_dmPluginNWMCalculations.h"
#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

namespace {
// Module id that is checked together with ShowPolicyCommissionsRight before the
// incoming-commissions page is added.
const TGUID CommissionModule = TGUID::fromString(QStringLiteral("{0D40BB37-C17D-446B-A3A1-D302A5B5356D}"));
constexpr int ShowPolicyCommissionsRight = 101;  // general calculation module
constexpr int OwnOutgoingCommissionsRight = 116;  // persons module
constexpr int AllOutgoingCommissionsRight = 117;
const QString JournalSchema = QStringLiteral("crm_actions");
const QString NotesSchema = QStringLiteral("rtfnotes_simplestore");
const QString AddressSchema = QStringLiteral("adrivo_addresses_det");
const QString ContractViewSchema = QStringLiteral("nwm_products_allfields");

// Lower-cased so that the field-name comparisons in the change handlers ignore case.
QString FieldName(TQVCustomRecordSet* ARecordSet, int AFieldIndex) { return ARecordSet->FieldName(AFieldIndex).toLower(); }

// The page titles of the forms' tables (the captions stay the names forms and scripts know them by).
const std::pair<const char*, TLangText> PageTexts[] = {
    {"Customer", {"Kunde", "Customer"}},
    {"Spouse", {"Ehepartner", "Spouse"}},
    {"Contract details", {"Vertragsdetails", "Contract details"}},
    {"Status history", {"Statusverlauf", "Status history"}},
    {"Incoming commissions", {"Eingehende Provisionen", "Incoming commissions"}},
    {"Tariffs", {"Tarife", "Tariffs"}},
    {"Contract notes", {"Vertragsnotizen", "Contract notes"}},
    {"Shares", {"Anteile", "Shares"}},
    {"Contract invoices", {"Prämienrechnungen", "Premium invoices"}},
    {"Outgoing commissions", {"Ausgehende Provisionen", "Outgoing commissions"}},
    {"Claims", {"Schäden", "Claims"}},
    {"Contract journal", {"Vertragsjournal", "Contract journal"}},
    {"Contract persons", {"Vertragspersonen", "Contract persons"}},
    {"Contract providers", {"Anbieter", "Providers"}},
    {"Contract", {"Vertrag", "Contract"}},
    {"Payments", {"Zahlungen", "Payments"}},
    {"Claim notes", {"Schadennotizen", "Claim notes"}},
    {"Claim journal", {"Schadenjournal", "Claim journal"}},
    {"Witnesses", {"Zeugen", "Witnesses"}},
    {"Buildings", {"Gebäude", "Buildings"}},
    {"Vehicles", {"Fahrzeuge", "Vehicles"}},
    {"InjuredPersons", {"Verletzte Personen", "Injured persons"}},
    {"Contract list", {"Verträge", "Contracts"}},
    {"FibuBookings", {"Buchhaltung", "Accounting"}},
    {"Goods", {"Güter", "Goods"}},
    {"GoodsQuestions", {"Fragen zu Gütern", "Goods questions"}},
    {"GoodsDetails", {"Güterdetails", "Goods details"}},
    {"GoodsTransportWay", {"Transportweg", "Transport route"}},
    {"CInvoice notes", {"Rechnungsnotizen", "Invoice notes"}},
    {"CInvoice journal", {"Rechnungsjournal", "Invoice journal"}},
};

// A caption found in PageTexts gets its two-language title; any other caption keeps its text.
void SetPageText(TQVDesignerForm& AForm, const QString& ACaption) {
  for (const auto& [caption, text] : PageTexts)
    if (ACaption == QLatin1String(caption)) AForm.SetTableText(ACaption, text);
}
}

TFormDesignerDataObjectsBase::TFormDesignerDataObjectsBase(TdmPluginNWMCalculations* AOwner)
    : TPluginBaseComponent(AOwner), FDataModule(AOwner), FMainRSNotify(std::make_unique<TQVMirrorRecordSet>()) {}

// The tables go first: their events point here.
TFormDesignerDataObjectsBase::~TFormDesignerDataObjectsBase() {
  // The mirror's handlers capture this object as well, so it is released before the tables.
  FMainRSNotify.reset();
  FTables.clear();
}

TQVCustomRecordSet* TFormDesignerDataObjectsBase::MainRS() const {
  return FForm && FForm->MainData() ? FForm->MainData()->RecordSet() : nullptr;
}

bool TFormDesignerDataObjectsBase::SchemaExists(const QString& ASchema) const {
  return FDataModule->GetDBFieldSchema().FindSchema(ASchema) != nullptr;
}

// Attach hands this object to the form as an owned object, so the form's lifetime decides this
// object's lifetime.
void TFormDesignerDataObjectsBase::Attach(TQVDesignerForm* AForm) {
  FForm = AForm;
  FForm->AddOwnedObject(std::unique_ptr<TPluginBaseComponent>(this));
  BindMirror();
  // Changes to main fields reach MainFieldChanged as lower-case names; each form type picks the
  // fields it follows.
  FMainRSNotify->OnFieldChanged = [this](TQVMirrorRecordSet* ASender, int, int AFieldIndex) {
    if (ASender->Source())
      MainFieldChanged(FieldName(ASender->Source(), AFieldIndex));
  };
  // A row move makes the lookups follow only once the tables exist and the move lands on a row.
  FMainRSNotify->OnAfterRecordChange = [this](TQVMirrorRecordSet*, int ARecNo) {
    if (ARecNo >= 0 && MainRS() && FTablesCreated)
      Update();
  };
  FForm->AddMainStoredHandler([this](qint64 AID) { LinkToStoredMain(AID); });
  if (!MainRS())
    return;  // no main record: no table to follow it
  CreateTables();
  FTablesCreated = true;
  // A form opened on a row follows it at once (the row does not change to tell it).
  if (MainHasRow())
    Update();
}

// Switches to another form without handing ownership over again. Tables are still created at the
// first chance, and then follow the current row.
void TFormDesignerDataObjectsBase::ReUse(TQVDesignerForm* AForm) {
  FForm = AForm;
  BindMirror();
  if (!FTablesCreated && MainRS()) {
    CreateTables();
    FTablesCreated = true;
  }
  if (FTablesCreated && MainHasRow())
    Update();
}

// MainRS() may be null, in which case the mirror is bound to nothing.
void TFormDesignerDataObjectsBase::BindMirror() { FMainRSNotify->Bind(MainRS()); }

// A lookup table starts filtered on id -1, so it reads nothing until FollowID gives it an id.
TQVRecordSet* TFormDesignerDataObjectsBase::AddLookupTable(const QString& ACaption, const QString& ASchema) {
  FTables.push_back(std::make_unique<TQVRecordSet>(FDataModule->Database(), ASchema));
  TQVRecordSet* rs = FTables.back().get();
  rs->Filters().AddFilter(QStringLiteral("id"), qint64(-1));
  FForm->RegisterTable(ACaption, rs);
  SetPageText(*FForm, ACaption);
  return rs;
}

// The link filter is the table's first filter and, with AVariable, its first schema variable as
// well. BeforeDetailLoad and LinkToStoredMain write index 0 of both. Main-record details are
// listed for LinkToStoredMain.
TQVRecordSet* TFormDesignerDataObjectsBase::AddDetailTable(const QString& ACaption, const QString& ASchema, const QString& AField,
                                                           TMaster AMaster, bool AVariable, bool AAction) {
  FTables.push_back(std::make_unique<TQVRecordSet>(FDataModule->Database(), ASchema));
  TQVRecordSet* rs = FTables.back().get();
  rs->Filters().AddFilter(AField, qint64(-1));
  if (AVariable)
    rs->AddSchemaVariable(AField, qint64(-1));
  rs->OnBeforeLoad = [this, AMaster](TQVCustomRecordSet* ASender) { BeforeDetailLoad(ASender, AMaster); };
  if (AAction)
    rs->OnAction = [this, AMaster, ACaption](TQVCustomRecordSet* ASender, int AAction) {
      DetailAction(ASender, AAction, AMaster, ACaption);
    };
  if (AMaster == mMain)
    FMainDetails.push_back({rs, AField});
  FForm->RegisterTable(ACaption, rs);
  SetPageText(*FForm, ACaption);
  return rs;
}

// The extra filter and variable on the table name keep notes that belong to other tables out.
TQVRecordSet* TFormDesignerDataObjectsBase::AddNotesTable(const QString& ACaption, const QString& ATable) {
  TQVRecordSet* rs = AddDetailTable(ACaption, NotesSchema, QStringLiteral("arecordid"), mMain);
  rs->Filters().AddFilter(QStringLiteral("sqltable"), ATable);
  rs->AddSchemaVariable(QStringLiteral("sqltable"), ATable);
  return rs;
}

TQVRecordSet* TFormDesignerDataObjectsBase::AddJournalTable(const QString& ACaption, const QString& AField) {
  TQVRecordSet* rs = AddDetailTable(ACaption, JournalSchema, AField, mMain);
  rs->AddOrder(QStringLiteral("creadate"), true);
  return rs;
}

// The goods master reads as -1 without a goods table, without an active row, while a goods row is
// being inserted, or when its id is not positive.
qint64 TFormDesignerDataObjectsBase::MasterID(TMaster AMaster) const {
  if (AMaster == mMain)
    return FMainRSNotify->ActiveRowID();
  if (!FGoods || FGoods->ActiveRecNo() < 0 || FGoods->State() == rsInsert)
    return -1;
  const qint64 id = VarToInt64Def(FGoods->Value(QStringLiteral("id")), -1);
  return id > 0 ? id : -1;
}

qint64 TFormDesignerDataObjectsBase::MainValueID(const QString& AField) const {
  // A main record set without the field (a contract schema that leaves it out) reads as none.
  if (!MainHasRow() || FMainRSNotify->Source()->IndexOfField(AField) < 0)
    return -1;
  return VarToInt64Def(FMainRSNotify->Value(AField), -1);
}

// Before a detail loads: it follows its master's id; a master without one reads no rows.
void TFormDesignerDataObjectsBase::BeforeDetailLoad(TQVCustomRecordSet* ARecordSet, TMaster AMaster) {
  const qint64 id = MasterID(AMaster);
  // For example, a main row with id 42 gives the filter contractid = 42 and allows the load, while
  // a new main row without an id gives -1 and rsoNoLoad, so no rows are read.
  if (id > 0)
    ARecordSet->SetOptions(ARecordSet->Options() & ~rsoNoLoad);
  else
    ARecordSet->SetOptions(ARecordSet->Options() | rsoNoLoad);
  ARecordSet->Filters()[0].Value = id;
  ARecordSet->Filters()[0].Active = true;
  if (ARecordSet->SchemaVariableCount() > 0)
    ARecordSet->SetSchemaVariable(0, id);
}

// The main record is posted through the mirror. A goods row must be active, and it is posted only
// while it is being edited or inserted.
void TFormDesignerDataObjectsBase::StoreMaster(TMaster AMaster, const QString& ACaption) {
  if (AMaster == mMain) {
    FMainRSNotify->Post();
    return;
  }
  if (!FGoods || FGoods->ActiveRecNo() < 0)
    throw Exception(QStringLiteral("\"%1\": choose or add a goods row first").arg(ACaption));
  if (FGoods->State() == rsEdit || FGoods->State() == rsInsert)
    FGoods->Post();
}

// An add to a detail table. A new main record being entered is not stored for it: the row waits with the
// page's other changes, and the form's OK gives it the main record's id once that is stored
// (LinkToStoredMain). A goods row without id is stored first (in the page's changes) and the table
// follows it. Otherwise a row is never added under a master that has no id.
void TFormDesignerDataObjectsBase::DetailAction(TQVCustomRecordSet* ARecordSet, int AAction, TMaster AMaster, const QString& ACaption) {
  // Only appends are checked; every other action passes.
  if (AAction != rsactAppend)
    return;
  // This is the waiting case described above, so the append goes ahead without a main id.
  if (AMaster == mMain && MasterID(mMain) <= 0 && MainRS() && MainRS()->State() == rsInsert && ARecordSet->TrackChanges() && FForm &&
      FForm->MainData() && FForm->MainData()->Mode() == dmDataEntry)
    return;
  // In data-entry mode the master is stored first and the table refreshed so that it picks up the
  // new id. If there is still no id after that, the append raises.
  if (MasterID(AMaster) <= 0) {
    if (FForm && FForm->MainData() && FForm->MainData()->Mode() == dmDataEntry) {
      StoreMaster(AMaster, ACaption);
      ARecordSet->Refresh();
    }
    if (MasterID(AMaster) <= 0)
      throw Exception(QStringLiteral("\"%1\": its %2 is not stored; store it before adding a row")
                          .arg(ACaption, AMaster == mMain ? QStringLiteral("main record") : QStringLiteral("goods row")));
  }
}

// Called when a new row's default values are loaded. A main row that has no id yet is posted
// first, so that it gets one.
void TFormDesignerDataObjectsBase::LinkNewRow(TQVCustomRecordSet* ARecordSet, TMaster AMaster) {
  if (FMainRSNotify->ActiveRowID() <= 0 && MainHasRow())
    FMainRSNotify->Post();
  const qint64 id = MasterID(AMaster);
  const QString field = ARecordSet->Filters()[0].FieldName;
  if (id <= 0)
    throw Exception(QStringLiteral("Record set \"%1\": the new row has no %2 to link to in \"%3\"")
                        .arg(ARecordSet->SchemaName(), AMaster == mMain ? QStringLiteral("stored claim") : QStringLiteral("stored goods row"),
                             field));
  ARecordSet->SetValue(field, id);
}

// The new main record is stored (the form's OK, in its transaction): the rows its pages hold for it name it,
// and the pages follow its id.
void TFormDesignerDataObjectsBase::LinkToStoredMain(qint64 AID) {
  // A non-positive id links nothing.
  if (AID <= 0)
    return;
  for (const TMainDetail& detail : FMainDetails) {
    TQVCustomRecordSet& rs = *detail.RecordSet;
    // The filter and the variable follow the new id even for inactive tables, so their next load
    // reads the stored main record's rows.
    rs.Filters()[0].Value = AID;
    if (rs.SchemaVariableCount() > 0)
      rs.SetSchemaVariable(0, AID);
    if (!rs.Active() || rs.IndexOfField(detail.Field) < 0)
      continue;
    // A row still being edited is posted first, so the loop below includes it.
    if (rs.State() == rsInsert || rs.State() == rsEdit)
      rs.Post();
    const int current = rs.RecNo();
    for (int row = 0; row < rs.RecordCount(); ++row) {
      // Rows with a positive WrittenKey, and rows that already name AID, are left as they are.
      if (rs.WrittenKey(row) > 0 || VarToInt64Def(rs.Value(row, detail.Field), -1) == AID)
        continue;
      rs.SetRecNo(row);
      rs.Edit();
      rs.SetValue(detail.Field, AID);
      rs.Post();
    }
    // The position the user had is restored after the loop moved it.
    if (current >= 0 && current < rs.RecordCount())
      rs.SetRecNo(current);
  }
}

// Without a main row, a browsing table is closed and only its filter is set, so no stale record
// stays shown. With a row, the table refreshes when the id changed and otherwise only checks for a
// refresh. A table being edited gets the new filter but is not reloaded.
void TFormDesignerDataObjectsBase::FollowID(TQVCustomRecordSet& ARecordSet, qint64 AID, bool AHasRow) {
  if (!AHasRow) {
    if (ARecordSet.State() == rsBrowse)
      ARecordSet.Close();
    ARecordSet.SetFilter(QStringLiteral("id"), AID);
    return;
  }
  const bool changed = ARecordSet.Filters()[ARecordSet.Filters().IndexOf(QStringLiteral("id"))].Value != QVariant(AID);
  ARecordSet.SetFilter(QStringLiteral("id"), AID);
  if (ARecordSet.State() != rsBrowse)
    return;
  if (changed)
    ARecordSet.Refresh();
  else
    ARecordSet.CheckForRefresh();
}

// ---- Contract forms ----

void TFormDesignerDataObjects::CreateTables() {
  TdmPluginNWMCalculations& dm = DataModule();
  FOwnerRecordSet = AddLookupTable(QStringLiteral("Customer"), AddressSchema);
  // A change of the customer's partner field makes the spouse table follow again.
  FOwnerRecordSet->OnFieldChanged = [this](TQVCustomRecordSet* ASender, int, int AFieldIndex) {
    if (FieldName(ASender, AFieldIndex) == QLatin1String("mapartner"))
      Update();
  };
  FMAPartnerRecordSet = AddLookupTable(QStringLiteral("Spouse"), AddressSchema);
  // For example, a contract schema "nwm_products" uses "nwm_products_details" when that schema
  // exists, and "nwm_contractdetails" otherwise.
  const QString details = ContractRS()->SchemaName() + QStringLiteral("_details");
  FContractDetailsRecordSet = AddDetailTable(QStringLiteral("Contract details"),
                                             SchemaExists(details) ? details : QStringLiteral("nwm_contractdetails"),
                                             QStringLiteral("contractid"), mMain);
  FContractStateHistoryRS =
      AddDetailTable(QStringLiteral("Status history"), QStringLiteral("nwm_contractstateshistory"), QStringLiteral("contractid"), mMain);
  // Incoming commissions are shown only when their schema exists and the user has the module
  // right.
  if (SchemaExists(QStringLiteral("nwmgc_commissions")) && dm.UserHasRight(CommissionModule, ShowPolicyCommissionsRight)) {
    FContractCommissionsRS = AddDetailTable(QStringLiteral("Incoming commissions"), QStringLiteral("nwmgc_commissions"),
                                            QStringLiteral("contractid"), mMain);
    // Commissions a calculation pass has taken are set apart from the open ones.
    FContractCommissionsRS->OnAfterLoad = [](TQVCustomRecordSet* ASender) {
      for (int r = 0; r < ASender->RecordCount(); ++r)
        if (VarToInt64Def(ASender->Value(r, QStringLiteral("calcpassid")), 0) > 0)
          ASender->SetRowFlags(r, rfSetApart);
    };
  }
  FContractTarifRS = AddDetailTable(QStringLiteral("Tariffs"), QStringLiteral("nwm_contracttariff"), QStringLiteral("contractid"), mMain);
  FContractNotes = AddNotesTable(QStringLiteral("Contract notes"), QStringLiteral("nwm_products"));
  if (SchemaExists(QStringLiteral("insurance_contractshares")))
    FContractSharesRS =
        AddDetailTable(QStringLiteral("Shares"), QStringLiteral("insurance_contractshares"), QStringLiteral("contractid"), mMain);
  FContractInvoices =
      AddDetailTable(QStringLiteral("Contract invoices"), QStringLiteral("nwm_contractinvoices"), QStringLiteral("contractid"), mMain);
  // With only the own-commissions right, the read-only page is filtered to the current user's
  // address id; without a current user that id is -1, which leaves the page empty.
  const bool allOutgoing = dm.HasRight(AllOutgoingCommissionsRight);
  if (allOutgoing || dm.HasRight(OwnOutgoingCommissionsRight)) {
    FContractAccountRS = AddDetailTable(QStringLiteral("Outgoing commissions"), QStringLiteral("nwm_accountrecords"),
                                        QStringLiteral("productid"), mMain, true, false);
    FContractAccountRS->SetReadOnly(true);
    if (!allOutgoing) {
      const TUserAccess* user = TUserAccess::Current();
      FContractAccountRS->Filters().AddFilter(QStringLiteral("adressid"), user ? user->AddressID() : qint64(-1));
    }
  }
  FContractClaims = AddDetailTable(QStringLiteral("Claims"), QStringLiteral("nwm_claims"), QStringLiteral("contractid"), mMain);
  FContractJournalItemsRS = AddJournalTable(QStringLiteral("Contract journal"), QStringLiteral("contractid"));
  FContractPersons =
      AddDetailTable(QStringLiteral("Contract persons"), QStringLiteral("nwm_contractpersons"), QStringLiteral("contractid"), mMain);
  FContractProviderList = AddDetailTable(QStringLiteral("Contract providers"), QStringLiteral("nwm_contractproviderlist"),
                                         QStringLiteral("contractid"), mMain);
  // Update runs last, so the lookups follow the current main row as soon as they exist.
  Update();
}

void TFormDesignerDataObjects::MainFieldChanged(const QString& AField) {
  if (AField == QLatin1String("customerid"))
    Update();
}

// Update does nothing before CreateTables has run. Without a customer row, the spouse table gets
// -1 and is closed.
void TFormDesignerDataObjects::Update() {
  if (!FOwnerRecordSet)
    return;
  FollowID(*FOwnerRecordSet, MainValueID(QStringLiteral("customerid")), MainHasRow());
  const bool customerRow = FOwnerRecordSet->ActiveRecNo() >= 0;
  const qint64 partner = customerRow ? VarToInt64Def(FOwnerRecordSet->Value(QStringLiteral("mapartner")), -1) : qint64(-1);
  FollowID(*FMAPartnerRecordSet, partner, customerRow);
}

// ---- Claim forms ----

void TClaimFormDesignerDataObjects::CreateTables() {
  const QString claimid = QStringLiteral("claimid");
  const QString goodsid = QStringLiteral("claimdamagegoodsid");
  FCustomerRecordSet = AddLookupTable(QStringLiteral("Customer"), AddressSchema);
  FClaimContract = AddLookupTable(QStringLiteral("Contract"), ContractViewSchema);
  // A change inside the customer or contract table (never of the claim itself) makes them follow again.
  FCustomerRecordSet->OnFieldChanged = [this](TQVCustomRecordSet* ASender, int, int AFieldIndex) {
    if (FieldName(ASender, AFieldIndex) == QLatin1String("customerid"))
      Update();
  };
  FClaimContract->OnFieldChanged = [this](TQVCustomRecordSet* ASender, int, int AFieldIndex) {
    if (FieldName(ASender, AFieldIndex) == QLatin1String("contractid"))
      Update();
  };
  FClaimsPayments = AddDetailTable(QStringLiteral("Payments"), QStringLiteral("nwm_claimpayments"), claimid, mMain);
  FClaimNotes = AddNotesTable(QStringLiteral("Claim notes"), QStringLiteral("nwm_claims"));
  FClaimJournalItemsRS = AddJournalTable(QStringLiteral("Claim journal"), claimid);
  FClaimWitnesses = AddDetailTable(QStringLiteral("Witnesses"), QStringLiteral("nwm_claimwitnesses"), claimid, mMain);
  FClaimBuildings = AddDetailTable(QStringLiteral("Buildings"), QStringLiteral("nwm_claimdamagebuildings"), claimid, mMain);
  FClaimVehicles = AddDetailTable(QStringLiteral("Vehicles"), QStringLiteral("nwm_claimdamagedvehicles"), claimid, mMain);
  FClaimInjuredPersons = AddDetailTable(QStringLiteral("InjuredPersons"), QStringLiteral("nwm_claiminjuredpersons"), claimid, mMain);
  FClaimContractList = AddDetailTable(QStringLiteral("Contract list"), QStringLiteral("nwm_claimcontracts"), claimid, mMain);
  if (SchemaExists(QStringLiteral("fibu_bookings"))) {
    // This table gets no schema variable. Its new rows get the claim's id when their default
    // values load.
    FClaimFibuBookings = AddDetailTable(QStringLiteral("FibuBookings"), QStringLiteral("fibu_bookings"), claimid, mMain, false);
    FClaimFibuBookings->OnDefaultValuesLoaded = [this](TQVCustomRecordSet* ASender, int) { LinkNewRow(ASender, mMain); };
  }
  FClaimGoods = AddDetailTable(QStringLiteral("Goods"), QStringLiteral("nwm_claimdamagegoods"), claimid, mMain);
  // FGoods is the master that MasterID and StoreMaster use for the goods subtables.
  FGoods = FClaimGoods;
  FClaimGoodsQuestions = AddDetailTable(QStringLiteral("GoodsQuestions"), QStringLiteral("nwm_claimdamagegoodsquestions"), goodsid, mGoods);
  FClaimGoodsDetails = AddDetailTable(QStringLiteral("GoodsDetails"), QStringLiteral("nwm_claimdamagegoodsdetails"), goodsid, mGoods);
  FClaimGoodsTransportWay =
      AddDetailTable(QStringLiteral("GoodsTransportWay"), QStringLiteral("nwm_claimdamagegoodstransportway"), goodsid, mGoods);
  // New rows of the three goods subtables take the id of the active goods row.
  for (TQVRecordSet* rs : {FClaimGoodsQuestions, FClaimGoodsDetails, FClaimGoodsTransportWay})
    rs->OnDefaultValuesLoaded = [this](TQVCustomRecordSet* ASender, int) { LinkNewRow(ASender, mGoods); };
}

void TClaimFormDesignerDataObjects::Update() {
  if (!FCustomerRecordSet)
    return;
  FollowID(*FCustomerRecordSet, MainValueID(QStringLiteral("customerid")), MainHasRow());
  FollowID(*FClaimContract, MainValueID(QStringLiteral("contractid")), MainHasRow());
}

// ---- Premium-invoice forms ----

void TContractInvoiceFormDesignerDataObjects::CreateTables() {
  FCustomerRecordSet = AddLookupTable(QStringLiteral("Customer"), AddressSchema);
  FCustomerRecordSet->OnFieldChanged = [this](TQVCustomRecordSet* ASender, int, int AFieldIndex) {
    if (FieldName(ASender, AFieldIndex) == QLatin1String("customerid"))
      Update();
  };
  FContractInvoiceContract = AddLookupTable(QStringLiteral("Contract"), ContractViewSchema);
  FContractInvoiceNotes = AddNotesTable(QStringLiteral("CInvoice notes"), QStringLiteral("nwm_contractinvoices"));
  FContractInvoiceJournalItemsRS = AddJournalTable(QStringLiteral("CInvoice journal"), QStringLiteral("contractinvoiceid"));
}

void TContractInvoiceFormDesignerDataObjects::MainFieldChanged(const QString& AField) {
  if (AField == QLatin1String("contractid"))
    Update();
}

void TContractInvoiceFormDesignerDataObjects::Update() {
  if (!FCustomerRecordSet)
    return;
  // The customer follows the invoice's guessedcustomerid, and the contract follows its contractid.
  FollowID(*FCustomerRecordSet, MainValueID(QStringLiteral("guessedcustomerid")), MainHasRow());
  FollowID(*FContractInvoiceContract, MainValueID(QStringLiteral("contractid")), MainHasRow());
}
