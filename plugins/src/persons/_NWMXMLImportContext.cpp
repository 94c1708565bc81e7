/*
 * Imports the persons module's QVXML parts and wires the module's export into the same container.
 * The constructor sets item options and, when there is an owner, DeclareParts registers the parts,
 * the lookup handlers and the container events. During an import, ImportData sends each item by
 * its name to the contract, table-item, customer-contract, commission-record, attachment or
 * address import. The ids of the current parents travel to their children through one
 * TNWMImportHelper kept in the import context. EndChildPart resets each id when its item closes.
 * The lookup events filter and complete lookup rows by handler index 0 to 2.
 */
#include "plugins/src/persons/_NWMXMLImportContext.h"
#include "plugins/src/persons/_NWMXMLExport.h"

#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/dataimport/QVXMLImportSession.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

namespace {

// Context key of the one TNWMImportHelper per import. Every handler goes through GetHelper with
// this key, so they all see the same parent ids.
const QString HelperName = QStringLiteral("NWMImportHelper");
// Context key of the cached supplier assignment list. Only a non-empty list is stored, so an empty
// one is fetched again on every call.
const QString SupplierAssignmentsName = QStringLiteral("SupplierAssignemnts");
// Default schema of contracts. It is used as the import schema, the schema for native ids and the
// field source of the combined customer and contract list.
const QString Products = QStringLiteral("@table:nwm_products");
// The contract's source and ident fields name a contract in the file; NativeIds also resolves the
// society and product type through them.
const QString ContractSource = QStringLiteral("nwm_contract_source");
const QString ContractIdent = QStringLiteral("nwm_contract_ident");
// Used when the owner's plugin gives no supplier assignments. The owner default is used when the
// row names no owner assignment.
const QString DefaultSocietyAssignment = QStringLiteral("Gesellschaften");
const QString DefaultOwnerAssignment = QStringLiteral("Berater");
// Default match fields of customer addresses: first and last name (the address module's names).
const QString DefaultAddressMatchFields = QStringLiteral("name,surname");

// One declared part. The captions are chosen by the active language, the two flags go to the part
// as they stand, and an empty Schema gives a part with no translation schema.
struct TPartRow {
  const char* Identifier;
  const char* German;
  const char* English;
  bool Exportable;
  bool ExportByDefault;
  const char* Schema;
};

// Parts are appended in this order. Rows with Exportable false are declared for import only.
const TPartRow PartRows[] = {
  {"nwm_contract", "Verträge und Policen", "Contracts", true, true, "@table:nwm_products"},
  {"nwm_product", "Produktsparten (Policen/Verträge)", "Products", true, false, "nwm_producttypes_qvxml"},
  {"nwm_customercontract", "Kombinierte Policen- und Kundenliste", "Combined policy and customer list", true, true, ""},
  {"nwm_sellingpartnerdata", "Berater Kontoauszug mit Kunden und Policen", "Salesman account list with customers and policies", true, false, ""},
  {"nwm_contract_attachement", "Dokumente auf Policen", "Documents on contracts", false, false, ""},
  {"nwm_payout", "Auszahlungen (NWM)", "Payouts", true, false, "nwm_payoutrecords"},
  {"nwm_contractinvoice", "Prämienrechnungen", "Premium invoices", false, false, "nwm_contractinvoices_qvxml"},
  {"nwm_contractinvoice_attachement", "Dokumente auf Prämienrechungen", "Documents on premium invoices", false, false, ""},
  {"nwm_framecontractmember", "Mitgliedschaft Rahmenvertrag", "Membership framework agreement", false, false, "framecontracts_contractmembers"},
  {"nwm_claim", "Schadenfälle", "Claims", false, false, "nwm_claims_qvxml"},
  {"nwm_claim_attachement", "Dokumente auf Schadenfällen", "Documents on claims", false, false, ""},
  {"nwm_claim_witness", "Schadenfall Zeugen", "Claim witnesses", false, false, "nwm_claimwitnesses_qvxml"},
  {"nwm_claim_vehicle", "Schadenfall beschädigte Fahrzeuge", "Claim damaged vehicles", false, false, "nwm_claimdamagedvehicles_qvxml"},
  {"nwm_claim_building", "Schadenfall beschädigte Gebäude", "Claim damaged buildings", false, false, "nwm_claimdamagebuildings_qvxml"},
  {"nwm_claim_good", "Schadenfall beschädigte Waren", "Claim damaged goods", false, false, "nwm_claimdamagegoods_qvxml"},
  {"nwm_claim_injuredperson", "Schadenfall verletze Personen", "Claim injured persons", false, false, "nwm_claiminjuredpersons_qvxml"},
  {"nwm_contractproduct", "Produkte auf Policen", "Products on policies", false, false, "nwm_contracttypedproducts_xml"},
  {"nwm_productitem", "Produkte auf Produktsparten (Policen/Verträge)", "Products on producttype (policies/contracts)", false, false, "nwm_contracttypedproducttypes_qvxml"},
};

// The record-import table: schema, key field, caption key, parent field and what the result sets.
enum TParent { pNone, pProductType, pContract, pClaim };
// Says which helper id receives the id of the imported row, so that later child items can point to
// it. With rDrop, no id is kept.
enum TResult { rDrop, rProductType, rInvoice, rClaim };
// One item type that ImportTableItem imports generically. Part gives the P_source and P_ident
// field names, Parent says which current id is added as a reference, and KeyField is handed to
// ImportData with the schema.
struct TTableItem {
  const char* Item;
  const char* Schema;
  const char* KeyField;
  const char* Part;  // P of P_source / P_ident
  const char* CaptionKey;
  TParent Parent;
  TResult Result;
};

// Searched by item name, and the first match wins. For example, nwm_claim_witness_item goes to
// nwm_claimwitnesses_qvxml keyed by name. Its parent is pClaim, so it gets claimid from the
// current claim, and its own id is dropped.
const TTableItem TableItems[] = {
  {"nwm_product_item", "nwm_producttypes_qvxml", "descr", "nwm_product", "IDS_XMLPRODIA", pNone, rProductType},
  {"nwm_productitem_item", "nwm_contracttypedproducttypes_qvxml", "descr", "nwm_productitem", "IDS_XMLPRODIITEMA", pProductType, rDrop},
  {"nwm_contractshare_item", "insurance_contractshares_qvxml", "fundid", "nwm_contractshare", "IDS_XMLPRODSH", pContract, rDrop},
  {"nwm_contractproduct_item", "nwm_contracttypedproducts_xml", "contracttypedproductid", "nwm_contractproduct", "IDS_XMLCONTPROD", pContract, rDrop},
  {"nwm_fund_item", "insurance_funds_qvxml", "descr", "nwm_fund", "IDS_XMLPRODFND", pNone, rDrop},
  {"nwm_contractinvoice_item", "nwm_contractinvoices_qvxml", "invoiceno", "nwm_contractinvoice", "IDS_XMLCINOICE", pContract, rInvoice},
  {"nwm_framecontractmember_item", "framecontracts_contractmembers_qvxml", "customerid", "nwm_framecontractmember", "IDS_XMLFCMEMB", pContract, rDrop},
  {"nwm_claim_item", "nwm_claims_qvxml", "claimno", "nwm_claim", "IDS_XMLCLAIM", pContract, rClaim},
  {"nwm_claim_witness_item", "nwm_claimwitnesses_qvxml", "name", "nwm_claim_witness", "IDS_XMLCLAIMwitness", pClaim, rDrop},
  {"nwm_claim_vehicle_item", "nwm_claimdamagedvehicles_qvxml", "descr", "nwm_claim_vehicle", "IDS_XMLCLAIMvehicle", pClaim, rDrop},
  {"nwm_claim_building_item", "nwm_claimdamagebuildings_qvxml", "descr", "nwm_claim_building", "IDS_XMLCLAIMbuilding", pClaim, rDrop},
  {"nwm_claim_good_item", "nwm_claimdamagegoods_qvxml", "descr", "nwm_claim_good", "IDS_XMLCLAIMgood", pClaim, rDrop},
  {"nwm_claim_injuredperson_item", "nwm_claiminjuredpersons_qvxml", "injuredpersonid", "nwm_claim_injuredperson", "IDS_XMLCLAIMinjuredperson", pClaim, rDrop},
  {"nwm_payout_item", "nwm_payoutrecords", "descr", "nwm_payout", "IDS_XMLPAYOUT", pNone, rDrop},
};

// Ids a payout carries of its own database's booking and pass: they name nothing where it is read back.
const QStringList PayoutRunFields = {QStringLiteral("calcpassid"), QStringLiteral("accountrecordid")};

// Group elements of nested parts: they carry no row.
const QStringList GroupNames = {
  QStringLiteral("nwm_product"), QStringLiteral("nwm_productitem"), QStringLiteral("customers"),
  QStringLiteral("nwm_contract"), QStringLiteral("nwm_contractrecord"), QStringLiteral("nwm_contract_attachement"),
  QStringLiteral("nwm_contractshare"), QStringLiteral("nwm_contractproduct"), QStringLiteral("nwm_fund"),
  QStringLiteral("nwm_contractinvoice"), QStringLiteral("nwm_contractinvoice_attachement"),
  QStringLiteral("nwm_framecontractmember"), QStringLiteral("nwm_claim"), QStringLiteral("nwm_claim_attachement"),
  QStringLiteral("nwm_claim_witness"), QStringLiteral("nwm_claim_vehicle"), QStringLiteral("nwm_claim_building"),
  QStringLiteral("nwm_claim_good"), QStringLiteral("nwm_claim_injuredperson"),
};

// Adds a reference to the parent row only when a parent is current (AID > 0) and the row does not
// name the field itself, so an explicit value in the file wins. Example: AID 42 and no contractid
// in AData add contractid--refid=value and contractid=42. AID -1 adds nothing.
void AddParent(TXMLDataStore& AStore, const TXMLDataStore& AData, const QString& AField, qint64 AID)
{
  if (AID > 0 && AData.IndexOf(AField) < 0) {
    AStore.Add(AField + QStringLiteral("--refid"), QStringLiteral("value"));
    AStore.Add(AField, QString::number(AID));
  }
}

// Requires a current import session; the session pointer is dereferenced as it comes.
TDatabase& Db() { return TQVXMLImportSession::Current()->Database(); }

}  // namespace

// FieldMapping returns a reference, so the lines appended here are the ones ImportContractRecord
// reads back. Each line is target=source: commissiontypeid takes payrecordtypeid, and the three
// identity lines are skipped there. The customer's laststatupdate keeps the value it already has.
// The contract's address and society lookups get host modes, and the society exports its
// companyname. Without an owner, no part is declared.
TNWMXMLImportContext::TNWMXMLImportContext(TdmPluginQVNWMMain* AOwner)
  : TCustomXMLImportProcessor(AOwner), FOwner(AOwner), FLang(QStringLiteral(":/nwm/persons/import-language.json"))
{
  FLang.SetLanguage(TCVBLang::ActiveLanguage());
  QStringList& mapping = FieldMapping(QStringLiteral("nwm_contractrecord_item"));
  mapping << QStringLiteral("valdate=valdate") << QStringLiteral("amount=amount") << QStringLiteral("descr=descr")
          << QStringLiteral("commissiontypeid=payrecordtypeid");
  SetFieldOptions(QStringLiteral("customer_item"), QStringLiteral("laststatupdate"), xfoKeepExisting);
  const QString contractItem = QStringLiteral("nwm_contract_item");
  SetLookupValueMode(contractItem, QStringLiteral("customerid"), 1);
  SetLookupValueMode(contractItem, QStringLiteral("ownerid"), 1);
  SetLookupValueMode(contractItem, QStringLiteral("insuredaddressid"), 1);
  SetLookupValueMode(contractItem, QStringLiteral("societyid"), 3);
  SetLookupExportField(contractItem, QStringLiteral("societyid"), QStringLiteral("companyname"));
  if (FOwner)
    DeclareParts();
}

// Builds one part per PartRow and appends it to the owner's container. Each call appends again, so
// this runs once, from the constructor.
void TNWMXMLImportContext::DeclareParts()
{
  TQVXMLImportContainer& container = FOwner->QVXMLImportContainer;
  // Any active language other than "en", an empty one included, gets the German captions.
  const bool german = TCVBLang::ActiveLanguage() != u"en";
  for (const TPartRow& row : PartRows) {
    TQVXMLImportPart part;
    part.Identifier = QString::fromUtf8(row.Identifier);
    part.Caption = QString::fromUtf8(german ? row.German : row.English);
    part.Exportable = row.Exportable;
    part.ExportByDefault = row.ExportByDefault;
    part.TranslationSchema = QString::fromUtf8(row.Schema);
    // The selling-partner statement is declared and exportable but hidden from part lists.
    part.Visible = part.Identifier != u"nwm_sellingpartnerdata";
    // Parts without a table of their own write the rows their items bring: each table's right is asked.
    if (part.Identifier == u"nwm_customercontract")
      part.WriteTables = {QStringLiteral("nwm_products"), QStringLiteral("adresses")};
    else if (part.Identifier == u"nwm_sellingpartnerdata")
      part.WriteTables = {QStringLiteral("adresses")};
    container.Parts().append(part);
  }
  // The indexes 0, 1 and 2 are what LookupDataCustomFilter and LookupValueInserted branch on.
  // Renumbering here changes which tables they filter and complete.
  container.LookupHandlers() = {{0, QStringLiteral("nwm_producttypes")},
                                {1, QStringLiteral("nwm_contracttypedlookupdata")},
                                {2, QStringLiteral("nwm_contracttypedproducttypes")}};
  // The handlers capture this, so the context must live as long as the container can raise these
  // events.
  container.OnBeginPart = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart, const TXMLDataStore& AData) {
    QVXMLImportContainerBeginPart(APart, AData);
  };
  container.OnImportData = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart, const QString& AName,
                                  const TXMLDataStore& AData) { QVXMLImportContainerImportData(APart, AName, AData); };
  container.OnEndChildPart = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart, const QString& AName) {
    QVXMLImportContainerEndChildPart(APart, AName);
  };
  container.OnEndPart = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart) { QVXMLImportContainerEndPart(APart); };
  container.OnEndImport = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart, const QString& AName) {
    QVXMLImportContainerEndImport(APart, AName);
  };
  // The export returns the container's success flag. A part without export gives false and fills
  // AErrorText.
  container.OnExportData = [this](TQVXMLImportContainer&, const QString& APart, IQVXMLWriter* AWriter, QString& AErrorText) {
    return NWMXMLExport::ExportData(*FOwner, APart, AWriter, AErrorText);
  };
  container.OnGetFields = [this](TQVXMLImportContainer&, const QString& APart, QStringList& AFields, bool AIncludeReadOnly) {
    QVXMLImportContainerGetFields(APart, AFields, AIncludeReadOnly);
  };
  container.OnGetFieldCaption = [this](TQVXMLImportContainer&, const QString& APart, const QString& AField, QString& ACaption) {
    QVXMLImportContainerGetFieldCaption(APart, AField, ACaption);
  };
  container.OnLookupDataCustomFilter = [this](TQVXMLImportContainer&, const TQVXMLImportLookupHandlerItem& AItem,
                                              const TCatalogueField& AField, TDBSchemaFilters& AFilters,
                                              TXMLImportPartHandler&, const TXMLDataStore& AData) {
    QVXMLImportContainerLookupDataCustomFilter(AItem, AField, AFilters, AData);
  };
  container.OnLookupValueInserted = [this](TQVXMLImportContainer&, const TQVXMLImportLookupHandlerItem& AItem,
                                           const TCatalogueField& AField, qint64 ARowID, TXMLImportPartHandler&,
                                           const TXMLDataStore& AData) {
    QVXMLImportContainerLookupValueInserted(AItem, AField, ARowID, AData);
  };
}

// Creates the helper on first use and hands ownership to the context, so the returned reference
// stays valid and its ids persist across parts of one import.
TNWMImportHelper& TNWMXMLImportContext::GetHelper()
{
  if (auto* helper = Context().ByNameAs<TNWMImportHelper>(HelperName))
    return *helper;
  auto helper = std::make_unique<TNWMImportHelper>();
  // The reference is taken before the move, since the unique_ptr is empty afterwards.
  TNWMImportHelper& result = *helper;
  Context().AddObject(HelperName, std::move(helper));
  return result;
}

// The caption key is "QVX_" plus the part name. Text returns the key itself when there is no
// translation, and that case is turned into an empty caption. Example: an untranslated
// QVX_nwm_payout gives no caption. When BeginPart refuses the part, no child parts are begun.
void TNWMXMLImportContext::QVXMLImportContainerBeginPart(TXMLImportPartHandler& APartHandler, const TXMLDataStore& AData)
{
  const QString key = QStringLiteral("QVX_") + APartHandler.PartName();
  const QString caption = Text(key) == key ? QString() : Text(key);  // only some parts have a caption
  if (!BeginPart(APartHandler, AData, caption, true))
    return;
  // The parts items are handed on to: addresses always, commissions for selling-partner statements.
  TQVXMLImportSession& session = APartHandler.Session();
  // Each registered container offering addresses_adr begins that child part, so customer and
  // address items can be handed on. With none, address items have nowhere to go.
  for (TQVXMLImportContainer* container : TQVXMLImportContainer::Registered())
    if (container->IndexOfPart(QStringLiteral("addresses_adr")) >= 0)
      BeginChildPart(QStringLiteral("addresses_adr"), AData, APartHandler);
  // Commission records are begun only for the selling-partner statement, and only while the
  // session holds no refusal for nwm_contractrecord.
  if (APartHandler.PartName() == u"nwm_sellingpartnerdata" && session.RefusalOf(QStringLiteral("nwm_contractrecord")).isEmpty())
    BeginChildPart(QStringLiteral("nwm_contractrecord"), AData, APartHandler);
}

// The order of the checks matters. Contracts come first, then table items, combined rows,
// statement items, customers, commission records and attachments. Group names and crm_/address_
// items follow, and anything else stops the import.
void TNWMXMLImportContext::QVXMLImportContainerImportData(TXMLImportPartHandler& APartHandler, const QString& AName,
                                                          const TXMLDataStore& AData)
{
  TNWMImportHelper& helper = GetHelper();
  if (AName == u"nwm_contract_item")
    return ImportContract(APartHandler, AName, AData);
  for (const TTableItem& item : TableItems)
    if (AName == QLatin1String(item.Item))
      return ImportTableItem(APartHandler, AName, AData);
  if (AName == u"nwm_customercontract_item")
    return ImportCustomerContract(APartHandler, AName, AData);
  // A statement item starts a new partner block. Clearing the customer and contract keeps its
  // records from attaching to the previous partner's.
  if (AName == u"nwm_sellingpartnerdata_item") {
    helper.FCustomerID = -1;
    helper.FContractID = -1;
    helper.FAction = nwmxmlVPAccount;
    return;
  }
  // A customer_item only counts inside a statement. Its address id becomes FCustomerID, which
  // claims then take as customerid.
  if (AName == u"customer_item") {
    if (helper.FAction == nwmxmlVPAccount)
      helper.FCustomerID = TNWMImportHelper::Id(ImportChildData(QStringLiteral("addresses_adr"), QStringLiteral("addresses_adr_item"),
                                                                AData, QStringLiteral("crm_address_ident")));
    return;
  }
  if (AName == u"nwm_contractrecord_item")
    return ImportContractRecord(AData);
  if (AName == u"nwm_contract_attachement_item" || AName == u"nwm_contractinvoice_attachement_item" ||
      AName == u"nwm_claim_attachement_item")
    return ImportAttachment(APartHandler, AName, AData);
  if (GroupNames.contains(AName))
    return;
  // Address sub-items go to any addresses_* part under an ident named after the item. Example:
  // address_bank_item has "_item" at 12, so its ident is address_bank_ident. A name without
  // "_item" is dropped silently.
  if (AName.startsWith(QLatin1String("crm_")) || AName.startsWith(QLatin1String("address_"))) {
    const int position = AName.lastIndexOf(QLatin1String("_item"));
    if (position > 1)
      ImportChildData(QStringLiteral("addresses_*"), AName, AData, AName.left(position) + QLatin1String("_ident"));
    return;
  }
  // An unknown item name aborts the whole import rather than being skipped.
  throw Exception(QStringLiteral("Unknown XML-Import-Part item: '") + AName + QStringLiteral("'!"));
}

// Imports one TableItems row. It adds the current parent id as a reference and passes standAlone
// as true when no parent is current. It then stores the new id where Result says. Example: a claim
// under contract 17 while customer 5 is current gets contractid=17 and customerid=5, unless the
// row names them; its id then becomes FClaimID for the witness and damage items. A name that is
// not in the table does nothing.
void TNWMXMLImportContext::ImportTableItem(TXMLImportPartHandler& APartHandler, const QString& AName, const TXMLDataStore& AData)
{
  TNWMImportHelper& helper = GetHelper();
  for (const TTableItem& item : TableItems) {
    if (AName != QLatin1String(item.Item))
      continue;
    const QString part = QString::fromUtf8(item.Part);
    TXMLDataStore extra;
    bool standAlone = true;
    switch (item.Parent) {
    case pNone:
      break;
    case pProductType:
      AddParent(extra, AData, QStringLiteral("prtypeid"), helper.FProductTypeID);
      // Without a current product type, the item is imported on its own.
      standAlone = helper.FProductTypeID <= 0;
      break;
    case pContract:
      AddParent(extra, AData, QStringLiteral("contractid"), helper.FContractID);
      if (item.Result == rClaim)
        AddParent(extra, AData, QStringLiteral("customerid"), helper.FCustomerID);
      standAlone = helper.FContractID <= 0;
      break;
    case pClaim:
      AddParent(extra, AData, QStringLiteral("claimid"), helper.FClaimID);
      standAlone = helper.FClaimID <= 0;
      break;
    }
    // For payouts, only the name and text of every field outside PayoutRunFields are copied.
    // Example: descr, amount, calcpassid and accountrecordid leave descr and amount.
    TXMLDataStore payout;
    if (AName == u"nwm_payout_item")
      for (int i = 0; i < AData.Count(); ++i)
        if (!PayoutRunFields.contains(AData.Name(i)))
          payout.Add(AData.Name(i), AData.Text(i));
    // The parent references are passed only for items that have a parent kind; pNone items get
    // nullptr.
    const qint64 id = ImportData(APartHandler, AName, AName == u"nwm_payout_item" ? payout : AData, QString::fromUtf8(item.Schema), part + QLatin1String("_source"),
                                 part + QLatin1String("_ident"), Text(QString::fromUtf8(item.CaptionKey)),
                                 QString::fromUtf8(item.KeyField), false, item.Parent == pNone ? nullptr : &extra,
                                 standAlone, -1, 0);
    switch (item.Result) {
    case rDrop:
      break;
    case rProductType:
      helper.FProductTypeID = TNWMImportHelper::Id(id);
      break;
    case rInvoice:
      helper.FContractInvoiceID = TNWMImportHelper::Id(id);
      break;
    case rClaim:
      helper.FClaimID = TNWMImportHelper::Id(id);
      break;
    }
    return;
  }
}

// Resolves the row's society and product type to their ids in this database through the contract's
// source and ident fields. A field the row lacks is passed as index -1. A value that does not
// convert gives 0, so callers test > 0.
void TNWMXMLImportContext::NativeIds(const TXMLDataStore& AData, const QString& ASchema, const QString& AItemName,
                                     qint64& ASocietyID, qint64& AProductTypeID)
{
  ASocietyID = GetNativeFieldValue(ASchema, QStringLiteral("societyid"), AData, AData.IndexOf(QStringLiteral("societyid")),
                                   AItemName, ContractIdent, ContractSource, -1).toLongLong();
  AProductTypeID = GetNativeFieldValue(ASchema, QStringLiteral("prtypeid"), AData, AData.IndexOf(QStringLiteral("prtypeid")),
                                       AItemName, ContractIdent, ContractSource, -1).toLongLong();
}

// A contract_relation can redirect the import to another schema, but only when its rows land in
// nwm_products. That means an import schema whose BaseTable is nwm_products, or a table schema
// named nwm_products, compared case-insensitively. An unknown relation is logged and the default
// is used. The contract is keyed by pnumber, and its tariff, product and share lists are applied
// only once it has an id.
void TNWMXMLImportContext::ImportContract(TXMLImportPartHandler& APartHandler, const QString& AName, const TXMLDataStore& AData)
{
  TNWMImportHelper& helper = GetHelper();
  QString schema = Products;
  const QString relation = AData.Value(QStringLiteral("contract_relation"));
  if (!relation.isEmpty()) {
    const TCatalogueSchema* known = Db().Catalogue().FindSchema(relation);
    const QString base = !known ? QString() : known->Kind == TCatalogueSchema::skImport ? known->BaseTable : known->Name;
    // A relation counts only when its rows land in the contracts table.
    if (base.compare(QLatin1String("nwm_products"), Qt::CaseInsensitive) == 0)
      schema = relation;
    else
      APartHandler.Session().Log(QStringLiteral("%1: line %2: the contract relation '%3' is unknown; the contract goes to nwm_products")
                                   .arg(APartHandler.PartName()).arg(APartHandler.CurrentLine()).arg(relation));
  }
  // FContractID is set even when the import yields no id. Children that follow then find no
  // current contract and are imported on their own.
  helper.FContractID = TNWMImportHelper::Id(ImportData(APartHandler, AName, AData, schema, ContractSource, ContractIdent,
                                                       Text(QStringLiteral("IDS_XMLCONTIA")), QStringLiteral("pnumber"),
                                                       false, nullptr, true, -1, 0));
  if (helper.FContractID < 0)
    return;
  // The plain list name wins over the contract_-prefixed one.
  const auto indexOf = [&](const char* AFirst, const char* ASecond) {
    const int index = AData.IndexOf(QString::fromUtf8(AFirst));
    return index >= 0 ? index : AData.IndexOf(QString::fromUtf8(ASecond));
  };
  if (const int tariffs = indexOf("tarifflist", "contract_tarifflist"); tariffs >= 0)
    ImportContractTariffList(AData.Text(tariffs), helper.FContractID);
  if (const int products = indexOf("productlist", "contract_productlist"); products >= 0) {
    qint64 society = -1, productType = -1;
    // Native ids are read in the chosen schema, so a redirected relation resolves the society and
    // product type through its own fields.
    NativeIds(AData, schema, AName, society, productType);
    AddContractProductList(helper.FContractID, AData.Text(products), productType, society, true);
  }
  if (const int shares = indexOf("sharelist", "contract_sharelist"); shares >= 0) {
    // The source field option follows whichever list name is present. If neither option exists,
    // the value is empty and ImportContractShareList matches funds by descr.
    QString sourceField = AData.Value(QStringLiteral("sharelist--sourcefield"));
    if (AData.IndexOf(QStringLiteral("sharelist--sourcefield")) < 0)
      sourceField = AData.Value(QStringLiteral("contract_sharelist--sourcefield"));
    ImportContractShareList(AData.Text(shares), sourceField, helper.FContractID);
  }
}

// Shows the text of AKey once per import context and reports whether this was the first call. The
// key is marked even when there is no host main interface, so the message is then never shown.
bool TNWMXMLImportContext::ShowOnce(const QString& AKey)
{
  if (!Context().GetVariables(AKey).isNull())
    return false;
  if (IMainInterface* main = HostMainInterface())
    main->Messages()->ShowMessage(mtInformation, Text(AKey));
  Context().SetVariables(AKey, true);
  return true;
}

// Reads the assignment list from the owner's plugin once per context. Without an owner, the list
// is empty and is not cached.
QStringList TNWMXMLImportContext::SupplierAssignments()
{
  if (auto* list = Context().ByNameAs<TQVContextStringList>(SupplierAssignmentsName))
    return list->Lines;
  const QStringList lines =
    FOwner ? FOwner->AdrivoPlugin.GetPlugin()->GetAssignmentList(QStringLiteral("{C07CDFE3-AFD6-4DBE-9A43-783A14394AFA}")) : QStringList();
  if (!lines.isEmpty())
    Context().AddObject(SupplierAssignmentsName, std::make_unique<TQVContextStringList>(lines));
  return lines;
}

// Imports one flat row with contract_ and customer_ fields. A row without contract_prtypeid is
// skipped with a one-time message. A row without pnumber is also skipped when the updatecheck
// variable is set and the row brings no match fields of its own, because the contract could not be
// matched. The customer is imported first and supplies customerid. This import is not undone when
// the contract then fails.
void TNWMXMLImportContext::ImportCustomerContract(TXMLImportPartHandler& APartHandler, const QString& AName,
                                                  const TXMLDataStore& AData)
{
  Q_UNUSED(AName);
  TNWMImportHelper& helper = GetHelper();
  if (AData.Value(QStringLiteral("contract_prtypeid")).isEmpty()) {
    ShowOnce(QStringLiteral("IDS_NOPRTINXMLIMP"));
    APartHandler.CountRow(qroSkipped);
    return;
  }
  if (AData.Value(QStringLiteral("contract_pnumber")).isEmpty() && Context().GetVariables(QStringLiteral("updatecheck")).toBool() &&
      AData.IndexOf(QStringLiteral("contract_nwm_contract_sourcefields")) < 0) {
    ShowOnce(QStringLiteral("IDS_NOPNINXMLIMP"));
    APartHandler.CountRow(qroSkipped);
    return;
  }
  TXMLDataStore store;
  const qint64 customer = ImportCustomerOfContractRow(AData, QStringLiteral("customer"));
  store.Add(QStringLiteral("customerid--refid"), QStringLiteral("value"));
  store.Add(QStringLiteral("customerid"), QString::number(customer));
  // Each default below is added only when the row does not bring the same option with its
  // contract_ prefix. For example, owners are matched by companyname,name,surname within the owner
  // assignment.
  store.Add(QStringLiteral("prtypeid--sourcefield"), QStringLiteral("descr"));
  if (AData.IndexOf(QStringLiteral("contract_societyid--sourcefield")) < 0)
    store.Add(QStringLiteral("societyid--sourcefield"), QStringLiteral("companyname"));
  if (AData.IndexOf(QStringLiteral("contract_societyid--opt-assignments")) < 0) {
    const QStringList suppliers = SupplierAssignments();
    store.Add(QStringLiteral("societyid--opt-assignments"), suppliers.isEmpty() ? DefaultSocietyAssignment : suppliers.join(u','));
  }
  if (AData.IndexOf(QStringLiteral("contract_ownerid--sourcefield")) < 0)
    store.Add(QStringLiteral("ownerid--sourcefield"), QStringLiteral("companyname,name,surname"));
  if (AData.IndexOf(QStringLiteral("contract_ownerid--opt-assignments")) < 0)
    store.Add(QStringLiteral("ownerid--opt-assignments"), DefaultOwnerAssignment);
  if (AData.IndexOf(QStringLiteral("contract_nwm_contract_sourcefields")) < 0)
    store.Add(QStringLiteral("nwm_contract_sourcefields"), QStringLiteral("pnumber"));
  // Only contract_ fields are copied, with the prefix cut at the first underscore, and each
  // carries its whole entry. Example: contract_nwm_contract_sourcefields becomes
  // nwm_contract_sourcefields. customer_surname is left to ImportCustomerOfContractRow.
  for (int i = 0; i < AData.Count(); ++i) {
    const QString name = AData.Name(i);
    const int underscore = name.indexOf(QLatin1Char('_'));
    if (underscore > 0 && name.left(underscore) == u"contract") {
      store.Add(name.mid(underscore + 1), QString());
      store.Entry(store.Count() - 1) = AData.Entry(i);
      store.Entry(store.Count() - 1).Name = name.mid(underscore + 1);
    }
  }
  helper.FContractID = TNWMImportHelper::Id(ImportData(APartHandler, QStringLiteral("nwm_contract_item"), store, Products,
                                                       ContractSource, ContractIdent, Text(QStringLiteral("IDS_XMLCONTIA")),
                                                       QStringLiteral("pnumber"), false, nullptr, true, -1, 0));
  if (helper.FContractID < 0)
    return;
  // Only the tariff and product lists are applied here, read from their prefixed names.
  if (const int tariffs = AData.IndexOf(QStringLiteral("contract_tarifflist")); tariffs >= 0)
    ImportContractTariffList(AData.Text(tariffs), helper.FContractID);
  if (const int products = AData.IndexOf(QStringLiteral("contract_productlist")); products >= 0) {
    qint64 society = -1, productType = -1;
    // Reads the native ids from the prefix-stripped store, where the society and product type
    // fields carry their plain names.
    NativeIds(store, Products, QStringLiteral("nwm_contract_item"), society, productType);
    AddContractProductList(helper.FContractID, AData.Text(products), productType, society, true);
  }
}

// Builds an address row from the fields that carry APrefix, with the prefix cut off. Example:
// customer_surname becomes surname. The row's nwm_product_source and nwm_product_ident become the
// address's source and ident. Missing match fields come from the plugin, or else from the default;
// groups come only from the plugin. The id ImportChildData returns is the customer id.
qint64 TNWMXMLImportContext::ImportCustomerOfContractRow(const TXMLDataStore& AData, const QString& APrefix)
{
  TXMLDataStore customer;
  for (int i = 0; i < AData.Count(); ++i) {
    const QString name = AData.Name(i);
    QString mapped;
    if (name == u"nwm_product_source")
      mapped = QStringLiteral("crm_address_source");
    else if (name == u"nwm_product_ident")
      mapped = QStringLiteral("crm_address_ident");
    else if (const int underscore = name.indexOf(QLatin1Char('_')); underscore > 0 && name.left(underscore) == APrefix)
      mapped = name.mid(underscore + 1);
    if (mapped.isEmpty())
      continue;
    customer.Add(mapped, QString());
    customer.Entry(customer.Count() - 1) = AData.Entry(i);
    customer.Entry(customer.Count() - 1).Name = mapped;
  }
  IExtFuncPluginAdresses* addresses = FOwner ? FOwner->AdrivoPlugin.GetPlugin() : nullptr;
  if (customer.IndexOf(QStringLiteral("crm_address_sourcefields")) < 0)
    customer.Add(QStringLiteral("crm_address_sourcefields"), addresses ? addresses->GetDefaultMatchFields() : DefaultAddressMatchFields);
  if (customer.IndexOf(QStringLiteral("crm_address_groups")) < 0 && addresses)
    customer.Add(QStringLiteral("crm_address_groups"),
                 addresses->GetAssignmentList(QStringLiteral("{BB62A26E-0273-4C0A-95D1-7B4190863A50}")).join(u','));
  return ImportChildData(QStringLiteral("addresses_adr"), QStringLiteral("addresses_adr_item"), customer,
                         QStringLiteral("crm_address_ident"));
}

// Commission records get the current contract as their parent unless they name one. Every entry is
// copied unchanged.
void TNWMXMLImportContext::ImportContractRecord(const TXMLDataStore& AData)
{
  TNWMImportHelper& helper = GetHelper();
  TXMLDataStore store;
  AddParent(store, AData, QStringLiteral("contractid"), helper.FContractID);
  for (int i = 0; i < AData.Count(); ++i) {
    store.Add(AData.Name(i), QString());
    store.Entry(store.Count() - 1) = AData.Entry(i);
  }
  // The commissions part reads the record with its own mapping: ours goes along, so a mapped field (the
  // commission type from the pay record type) arrives under its own name, with its options ("--sourcefield").
  for (const QString& line : FieldMapping(QStringLiteral("nwm_contractrecord_item"))) {
    // Only the first '=' splits the line, so a source may contain further '=' signs.
    const QString target = line.section(u'=', 0, 0).trimmed();
    const QString source = line.section(u'=', 1).trimmed();
    // Identity lines are skipped, and so are targets the record already carries. The file's own
    // value wins over a mapped one.
    if (target.isEmpty() || target == source || AData.IndexOf(target) >= 0)
      continue;
    // Copies the source field and every "--" option under the target name. Example:
    // payrecordtypeid=3 and payrecordtypeid--sourcefield=descr add commissiontypeid=3 and
    // commissiontypeid--sourcefield=descr; the originals stay.
    for (int i = 0; i < AData.Count(); ++i) {
      const QString name = AData.Name(i);
      if (name != source && !name.startsWith(source + QLatin1String("--")))
        continue;
      // The added name is read back before the whole entry is copied over it, and then it is
      // restored.
      store.Add(target + name.mid(source.size()), QString());
      const QString renamed = store.Name(store.Count() - 1);
      store.Entry(store.Count() - 1) = AData.Entry(i);
      store.Entry(store.Count() - 1).Name = renamed;
    }
  }
  ImportChildData(QStringLiteral("nwm_contractrecord"), QStringLiteral("nwm_contractrecord_item"), store,
                  QStringLiteral("nwm_contractrecord_ident"));
}

// Finds the record a document belongs to and stores the file in that record's documents. A
// contract attachment goes to its contract or, when the row names customerid, to that address. An
// invoice or claim attachment goes to its invoice or claim, or else to the contract. When nothing
// resolves, the file's error is reported and nothing is stored.
void TNWMXMLImportContext::ImportAttachment(TXMLImportPartHandler& APartHandler, const QString& AName, const TXMLDataStore& AData)
{
  Q_UNUSED(APartHandler);
  TNWMImportHelper& helper = GetHelper();
  // A field the row lacks yields the fallback, which is the current helper id. A field that is
  // present but cannot be resolved yields -1 without any fallback. Example: a claim attachment
  // without claimid while claim 9 is current goes to claim 9. An unknown claimid falls through to
  // the contract.
  const auto resolve = [&](const QString& AField, const QString& ASchema, const QString& APart, qint64 AFallback) -> qint64 {
    const int index = AData.IndexOf(AField);
    if (index < 0)
      return AFallback;
    bool found = false;
    const QVariant id = GetNativeVirtualFieldValue(ASchema, AData, index, AName, APart + QLatin1String("_ident"),
                                                   APart + QLatin1String("_source"), found);
    return found && !id.isNull() ? id.toLongLong() : -1;
  };
  QString table;
  qint64 id = -1;
  QString error;
  if (AName == u"nwm_contract_attachement_item") {
    id = resolve(QStringLiteral("contractid"), Products, QStringLiteral("nwm_contract"), helper.FContractID);
    table = QStringLiteral("nwm_products");
    if (id <= 0) {
      if (AData.IndexOf(QStringLiteral("customerid")) < 0) {
        error = QStringLiteral("Destination contract not found!");
      } else {
        id = resolve(QStringLiteral("customerid"), QStringLiteral("@table:adresses"), QStringLiteral("crm_address"), -1);
        table = QStringLiteral("adresses");
        if (id <= 0)
          error = QStringLiteral("Destination address not found!");
      }
    }
  } else {
    const bool invoice = AName == u"nwm_contractinvoice_attachement_item";
    id = invoice ? resolve(QStringLiteral("contractinvoiceid"), QStringLiteral("@table:nwm_contractinvoices"),
                           QStringLiteral("nwm_contractinvoice"), helper.FContractInvoiceID)
                 : resolve(QStringLiteral("claimid"), QStringLiteral("@table:nwm_claims"), QStringLiteral("nwm_claim"), helper.FClaimID);
    table = invoice ? QStringLiteral("nwm_contractinvoices") : QStringLiteral("nwm_claims");
    if (id <= 0) {
      id = resolve(QStringLiteral("contractid"), Products, QStringLiteral("nwm_contract"), helper.FContractID);
      table = QStringLiteral("nwm_products");
      if (id <= 0)
        error = QStringLiteral("Destination contract or contract invoice not found!");
    }
  }
  if (!error.isEmpty()) {
    DoFileImportError(QStringLiteral("File \"%1\" error: %2").arg(AData.Value(QStringLiteral("attachmentfile")), error), true);
    return;
  }
  // Address documents use a fixed plugin id; all other tables use an empty one.
  DocAdminPlugin().SetPlugin(table == u"adresses" ? QStringLiteral("{A48847CA-33D3-4EB0-A586-E316EA2E5322}") : QString());
  DocAdminPlugin().SetPathToRecordDocuments(QStringLiteral("@table:") + table, id, QString(), false);
  ImportFileToDocuments(AData);
}

// Adds the named tariffs of a comma list to the contract, skipping blank entries and names it
// already has. Nothing is ever removed. Example: existing A and list "A, B,,B" insert B once,
// since each inserted name joins the existing list.
void TNWMXMLImportContext::ImportContractTariffList(const QString& AList, qint64 AContractID)
{
  if (AList.isEmpty())
    return;
  TDatabase& db = Db();
  TClientSQL read(db, QStringLiteral("nwm_contracttariff"), csaSelect);
  read.AddField(QStringLiteral("productname"));
  read.Filters().AddFilter(QStringLiteral("contractid"), AContractID);
  read.Execute();
  QStringList existing;
  for (const QVariantList& row : read.Rows())
    existing << row.value(0).toString();
  for (const QString& entry : AList.split(QLatin1Char(','))) {
    const QString name = entry.trimmed();
    if (name.isEmpty() || existing.contains(name))
      continue;
    TClientSQL insert(db, QStringLiteral("nwm_contracttariff"), csaInsert);
    insert.AddField(QStringLiteral("contractid"), AContractID);
    insert.AddField(QStringLiteral("productname"), name);
    insert.Execute();
    existing << name;
  }
}

// Adds funds named in a comma or semicolon list as shares of the contract. Each entry is looked up
// in the fundid field's lookup table by ASourceField, or by descr when that is empty. The entry is
// matched as written; only blank entries are skipped. A fund the contract already has, or one seen
// earlier in the list, is skipped. Nothing is removed. Without the shares table, the import stops.
void TNWMXMLImportContext::ImportContractShareList(const QString& AList, const QString& ASourceField, qint64 AContractID)
{
  if (AList.isEmpty())
    return;
  TDatabase& db = Db();
  const TCatalogueSchema* shares = db.Catalogue().FindSchema(QStringLiteral("@table:insurance_contractshares"));
  if (!shares)
    throw Exception(QStringLiteral("contract shares are not available (no table insurance_contractshares)"));
  const TCatalogueField& fundField = shares->Field(QStringLiteral("fundid"));
  const QString sourceField = ASourceField.isEmpty() ? QStringLiteral("descr") : ASourceField;
  TClientSQL read(db, shares->Name, csaSelect);
  read.AddField(QStringLiteral("fundid"));
  read.Filters().AddFilter(QStringLiteral("contractid"), AContractID);
  read.Execute();
  QList<qint64> existing;
  for (const QVariantList& row : read.Rows())
    existing << row.value(0).toLongLong();
  QString normalized = AList;
  normalized.replace(QLatin1Char(';'), QLatin1Char(','));
  for (const QString& entry : normalized.split(QLatin1Char(','))) {
    if (entry.trimmed().isEmpty())
      continue;
    TClientSQL fund(db, fundField.LookupTable, csaSelect);
    fund.AddField(QStringLiteral("id"));
    fund.Filters().AddFilter(sourceField, entry);
    fund.Execute();
    // Exactly one fund must match. Zero or several matches are logged with their count, and that
    // entry adds nothing.
    if (fund.Rows().size() != 1) {
      // An entry naming no fund adds no row; it is reported.
      TQVXMLImportSession::Current()->Log(QStringLiteral("share list of contract %1: no single fund \"%2\" (%3 found); no share added")
                                            .arg(AContractID).arg(entry).arg(fund.Rows().size()));
      continue;
    }
    const qint64 fundID = fund.Rows().first().value(0).toLongLong();
    if (existing.contains(fundID))
      continue;
    TClientSQL insert(db, shares->Name, csaInsert);
    insert.AddField(QStringLiteral("contractid"), AContractID);
    insert.AddField(QStringLiteral("fundid"), fundID);
    insert.Execute();
    existing << fundID;
  }
}

// Requires an owner, which is dereferenced directly.
void TNWMXMLImportContext::AddContractProductList(qint64 AContractID, const QString& AProductList, qint64 AProductTypeID,
                                                  qint64 AContractSocietyID, bool AReplaceExisting)
{
  FOwner->AddContractProductList(AContractID, AProductList, AProductTypeID, AContractSocietyID, AReplaceExisting);
}

// Each id is cleared when its item closes, so items of a later parent never attach to the previous
// one. Contracts from the combined list clear the same contract id.
void TNWMXMLImportContext::QVXMLImportContainerEndChildPart(TXMLImportPartHandler& /*APartHandler*/, const QString& AName)
{
  TNWMImportHelper& helper = GetHelper();
  if (AName == u"nwm_contract_item" || AName == u"nwm_customercontract_item")
    helper.FContractID = -1;
  else if (AName == u"customer_item")
    helper.FCustomerID = -1;
  else if (AName == u"nwm_contractinvoice_item")
    helper.FContractInvoiceID = -1;
  else if (AName == u"nwm_claim_item")
    helper.FClaimID = -1;
  else if (AName == u"nwm_product_item")
    helper.FProductTypeID = -1;
}

void TNWMXMLImportContext::QVXMLImportContainerEndPart(TXMLImportPartHandler& APartHandler) { EndPart(APartHandler); }

void TNWMXMLImportContext::QVXMLImportContainerEndImport(TXMLImportPartHandler& /*APartHandler*/, const QString& AName)
{
  EndImport(AName);
}

// Appends the fields a part offers for mapping. For the combined list, every contracts field is
// offered as contract_. The key, the row version and customerid are left out, since customerid
// comes from the customer. Read-only fields and globalrecuid are added only when asked for.
// Address fields are offered as customer_, except their source and ident, which come from
// nwm_product_source and nwm_product_ident. Every part not named here gets the contract's source
// and ident fields.
void TNWMXMLImportContext::QVXMLImportContainerGetFields(const QString& APart, QStringList& AFields, bool AIncludeReadOnly)
{
  const auto add = [&](std::initializer_list<const char*> ANames) {
    for (const char* name : ANames)
      AFields << QString::fromUtf8(name);
  };
  if (APart == u"nwm_claim_attachement")
    add({"attachmentfile", "filecontent", "filename", "fileext", "destpath", "claimid", "contractid"});
  else if (APart == u"nwm_contractinvoice_attachement")
    add({"attachmentfile", "filecontent", "filename", "fileext", "destpath", "contractinvoiceid", "contractid"});
  else if (APart == u"nwm_contract_attachement")
    add({"attachmentfile", "filecontent", "filename", "fileext", "destpath", "contractid", "customerid"});
  else if (APart == u"nwm_customercontract") {
    // A running session's database wins over the owner's schema. With neither, no contract_ fields
    // are listed.
    if (TDatabase* db = TQVXMLImportSession::Current() ? &Db() : nullptr; db || FOwner) {
      const TCatalogue& catalogue = db ? db->Catalogue() : FOwner->GetDBFieldSchema();
      const TCatalogueSchema& products = catalogue.Schema(Products);
      for (const TCatalogueField& field : products.Fields) {
        if (field.Name == products.KeyField || field.Name == TCatalogueSchema::RowVersionField() || field.Name == u"customerid")
          continue;
        if (!AIncludeReadOnly && (field.Kind == TCatalogueField::ReadOnlyKind || field.Name == u"globalrecuid"))
          continue;
        AFields << QStringLiteral("contract_") + field.Name;
      }
    }
    add({"contract_tarifflist", "contract_productlist", "contract_sharelist"});
    for (TQVXMLImportContainer* container : TQVXMLImportContainer::Registered())
      if (container->IndexOfPart(QStringLiteral("addresses_adr")) >= 0)
        for (const QString& field : container->GetFields(QStringLiteral("addresses_adr"), AIncludeReadOnly))
          if (field != u"crm_address_source" && field != u"crm_address_ident")
            AFields << QStringLiteral("customer_") + field;
  } else if (APart == u"nwm_framecontractmember")
    add({"nwm_framecontractmember_source", "nwm_framecontractmember_ident"});
  else if (APart == u"nwm_product")
    add({"nwm_product_source", "nwm_product_ident"});
  else if (APart == u"nwm_productitem")
    add({"nwm_productitem_source", "nwm_productitem_ident"});
  else if (APart == u"nwm_contractproduct")
    add({"societyid", "prtypeid", "nwm_contractproduct_source", "nwm_contractproduct_ident"});
  else {
    add({"nwm_contract_source", "nwm_contract_ident"});
    if (APart == u"nwm_contract")
      add({"tarifflist", "productlist", "sharelist"});
  }
}

// Source and ident fields of the listed parts get generic captions. The fixed fields keep their
// own caption in any part, contract_tarifflist included, and get no label. Only the combined list
// goes on to the prefixed captions.
void TNWMXMLImportContext::QVXMLImportContainerGetFieldCaption(const QString& APart, const QString& AFieldName, QString& ACaption)
{
  static const QStringList SourceParts = {
    QStringLiteral("nwm_contract"),       QStringLiteral("nwm_framecontractmember"), QStringLiteral("nwm_claim"),
    QStringLiteral("nwm_product"),        QStringLiteral("nwm_productitem"),         QStringLiteral("nwm_contractproduct"),
    QStringLiteral("nwm_claim_witness"),  QStringLiteral("nwm_claim_vehicle"),       QStringLiteral("nwm_claim_building"),
    QStringLiteral("nwm_claim_good"),     QStringLiteral("nwm_claim_injuredperson")};
  for (const QString& part : SourceParts) {
    if (AFieldName == part + QLatin1String("_source")) {
      ACaption = Text(QStringLiteral("IDF_qvxmlSource"));
      return;
    }
    if (AFieldName == part + QLatin1String("_ident")) {
      ACaption = Text(QStringLiteral("IDF_qvxmlIdent"));
      return;
    }
  }
  static const QHash<QString, QString> Fixed = {{QStringLiteral("contract_tarifflist"), QStringLiteral("IDF_qvxmlcnttariff")},
                                                {QStringLiteral("contract_productlist"), QStringLiteral("IDF_qvxmlcntproducts")},
                                                {QStringLiteral("societyid"), QStringLiteral("IDF_societyid")},
                                                {QStringLiteral("prtypeid"), QStringLiteral("IDF_prtypeid")}};
  if (Fixed.contains(AFieldName)) {
    ACaption = Text(Fixed.value(AFieldName));
    return;
  }
  if (APart != u"nwm_customercontract")
    return;
  const int underscore = AFieldName.indexOf(QLatin1Char('_'));
  if (underscore < 0)
    return;
  const QString prefix = AFieldName.left(underscore);
  const QString rest = AFieldName.mid(underscore + 1);
  QString label;
  // A contract field takes its catalogue caption and then a category template CDC_<tag>, with %s
  // replaced by that caption. The first matching rule gives the tag, and any underscore wins.
  // Example: contract_kvg_premium gives tag kvg, not kk. contract_kkfranchise gives kk, and
  // contract_pnumber gives no tag, so it reads "(Police) " plus its caption.
  if (prefix == u"contract") {
    const TCatalogue& catalogue = TQVXMLImportSession::Current() ? Db().Catalogue() : FOwner->GetDBFieldSchema();
    if (catalogue.FieldExists(Products, rest))
      ACaption = catalogue.Caption(Products, rest);
    QString tag;
    if (rest.contains(QLatin1Char('_')))
      tag = rest.left(rest.indexOf(QLatin1Char('_')));
    else if (rest.contains(QLatin1String("childy")))
      tag = QStringLiteral("childy");
    else if (rest.startsWith(QLatin1String("kk")) || rest.startsWith(QLatin1String("kvg")) || rest.startsWith(QLatin1String("vvg")) ||
             rest.startsWith(QLatin1String("uvg")))
      tag = QStringLiteral("kk");
    else if (rest.startsWith(QLatin1String("dental")))
      tag = QStringLiteral("dental");
    else if (rest.startsWith(QLatin1String("uti")))
      tag = QStringLiteral("uti");
    else if (rest.startsWith(QLatin1String("law")))
      tag = QStringLiteral("law");
    if (!tag.isEmpty()) {
      const QString text = Text(QStringLiteral("CDC_") + tag);
      // A missing translation comes back as its key and leaves the caption alone.
      if (!text.isEmpty() && text != QStringLiteral("CDC_") + tag)
        ACaption = QString(text).replace(QLatin1String("%s"), ACaption);
    }
    label = QStringLiteral("Police");
  } else if (prefix == u"customer") {
    // Without an address container, the caption stays as it came in and gets no label.
    for (TQVXMLImportContainer* container : TQVXMLImportContainer::Registered())
      if (container->IndexOfPart(QStringLiteral("addresses_adr")) >= 0) {
        ACaption = container->GetFieldCaption(QStringLiteral("addresses_adr"), rest);
        label = QStringLiteral("Kunde");
        break;
      }
  }
  if (!label.isEmpty())
    ACaption = QStringLiteral("(") + label + QStringLiteral(") ") + ACaption;
}

// Handler 1 lookups are narrowed to the field being imported, and handler 2 lookups to the row's
// product type and society when each is set (> 0). Handler 0 gets no filter.
void TNWMXMLImportContext::QVXMLImportContainerLookupDataCustomFilter(const TQVXMLImportLookupHandlerItem& AItem,
                                                                      const TCatalogueField& AField, TDBSchemaFilters& AFilters,
                                                                      const TXMLDataStore& AData)
{
  if (AItem.Index == 1) {
    AFilters.AddFilter(QStringLiteral("contractfieldname"), AField.Name);
  } else if (AItem.Index == 2) {
    qint64 society = -1, productType = -1;
    NativeIds(AData, QStringLiteral("@table:nwm_contracttypedproducttypes"), QStringLiteral("nwm_contractproduct_item"), society, productType);
    if (productType > 0)
      AFilters.AddFilter(QStringLiteral("prtypeid"), productType);
    if (society > 0)
      AFilters.AddFilter(QStringLiteral("societyid"), society);
  }
}

// Completes a lookup row the import has just inserted. Handler 0 rows get the insurance product
// fields schema, or else the forex one. Handler 1 rows get their field name. Handler 2 rows get
// the row's product type and society, written even when they did not resolve. Only an update that
// gained fields is run, so handler 0 with neither schema changes nothing.
void TNWMXMLImportContext::QVXMLImportContainerLookupValueInserted(const TQVXMLImportLookupHandlerItem& AItem,
                                                                   const TCatalogueField& AField, qint64 ARowID,
                                                                   const TXMLDataStore& AData)
{
  TDatabase& db = Db();
  TClientSQL update(db, AItem.LookupTable, csaUpdate);
  update.Filters().AddFilter(QStringLiteral("id"), ARowID);
  if (AItem.Index == 0) {
    if (db.Catalogue().SchemaExists(QStringLiteral("insurance_productfields")))
      update.AddField(QStringLiteral("dbschema"), QStringLiteral("insurance_productfields"));
    else if (db.Catalogue().SchemaExists(QStringLiteral("forex_forexproductfields")))
      update.AddField(QStringLiteral("dbschema"), QStringLiteral("forex_forexproductfields"));
  } else if (AItem.Index == 1) {
    update.AddField(QStringLiteral("contractfieldname"), AField.Name);
  } else if (AItem.Index == 2) {
    qint64 society = -1, productType = -1;
    NativeIds(AData, QStringLiteral("@table:nwm_contracttypedproducttypes"), QStringLiteral("nwm_contractproduct_item"), society, productType);
    update.AddField(QStringLiteral("prtypeid"), productType);
    update.AddField(QStringLiteral("societyid"), society);
  }
  if (!update.FieldNames().isEmpty())
    update.Execute();
}
