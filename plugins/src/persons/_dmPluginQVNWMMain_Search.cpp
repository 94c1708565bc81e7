// Quick search: the search modes of contracts (and the persons who hold or sold them), claims and premium
// invoices.
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/framework/HostDatabase.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/SchemaFilters.h"
#include "host/modules/IExtFuncPluginAdresses.h"

#include <optional>

namespace {

const QString Contracts = QStringLiteral("nwm_products");
const QString Claims = QStringLiteral("nwm_claims");
const QString Invoices = QStringLiteral("nwm_contractinvoices");
const QString Addresses = QStringLiteral("adresses");
// Motor-vehicle product fields and their vehicle details. The plate searches use them only where
// MotorFields exists.
const QString MotorFields = QStringLiteral("insurance_productfields_mf");
const QString MotorDetails = QStringLiteral("insurance_productfields_mf_details");

// One search mode: its fixed GUID, its caption in German and English, and a hint, where null
// pointers mean none. A row's position in its array becomes the item index that the switches below
// test.
struct THandlerRow {
  const char* Identifier;
  const char* German;
  const char* English;
  const char* HintGerman;
  const char* HintEnglish;
};

// Item indexes: 0 customer and 1 salesman by contract or proposal number, 2 number (the default),
// 3 comment, 4 customer by plate, 5 internal number, 6 customer by internal number. Inserting a
// row shifts every later index.
const THandlerRow ContractHandlers[] = {
    {"{C580E0FA-1380-41E9-A5E6-8B178CDD728C}", "Suche Kunde mit Vertrags-, Antrags- oder Policennummer",
     "Search customer with contract, application or policy number", "Suche nach Kunden mit einer bestimmten Vertrags- oder Policennummer",
     "Search for customers with a specific contract or policy number"},
    {"{2903718F-5700-4115-9357-34C954394BDC}", "Suche Berater mit Vertrags-, Antrags- oder Policennummer",
     "Search salesman with contract, application or policy number", "Suche nach Berater mit einer bestimmten Vertrags- oder Policennummer",
     "Search for salesman with a specific contract or policy number"},
    {"{E3E8A71E-55FD-4BDC-A98A-94BEA418076D}", "Suche nach Nummer", "Search by number",
     "Sucht nach Policen und Verträgen mit einer bestimmern Policen-/Vertragsnummer oder Antragsnummer",
     "Searches for policies and contracts with a specific policy / contract number or application number"},
    {"{60774DD2-C4E3-4375-B682-43FA6704FC37}", "Suche in Bemerkungen", "Search in comments",
     "Such nach Policen/Verträgen mit einem bestimmten Begriff im Kommentar", "Search for policies / contracts with a specific term in the comment"},
    {"{32A8AE78-B631-47B6-862A-824138DAA56D}", "Suche nach Kunde anhand Nummernschild", "Search customers by license plate",
     "Suche nach Kunde anhand des Nummernschilds auf einer Kraftfahrzeug-Police", "Search customers by license plate"},
    {"{D1C2B2D5-F809-4240-BD57-44A088169C0A}", "Suche nach interner Policennummer", "Search by internal contractnumber",
     "Sucht nach Policen und Verträgen mit einer bestimmen internen Nummer ", "Search for policies and contracts with a specific internal number"},
    {"{431340ED-B97B-4B20-B245-2F227DE26763}", "Suche Kunde mit interner Policennummer", "Search customer by internal contract number",
     "Suche nach Kunden mit einer bestimmten internen Vertrags- oder Policennummer",
     "Search for customers with a specific internal contract or policy number"},
};

// Indexes 0 to 9 work on claims; index 10 works on addresses (customers by any claim number).
const THandlerRow ClaimHandlers[] = {
    {"{6CD8F6FD-85DF-42EE-9087-8F719B2D0801}", "Suche nach Schadenfallnummer", "Search for claim number", nullptr, nullptr},
    {"{ABDBB16C-E96A-41E7-8CCE-2ACD9AD1E23A}", "Suche nach Policen- oder Antragsnummer", "Search for policy or claim number", nullptr, nullptr},
    {"{8DBA6E4D-BE9E-4031-BBFA-F98FAA3673F3}", "Suche in Schadenbeschreibung", "Search in claim description", nullptr, nullptr},
    {"{28DD380F-7D12-46AD-9397-68DA5563B0D4}", "Suche nach Kunde", "Search for customer", nullptr, nullptr},
    {"{361A0641-35C2-40B2-BB38-1810BBB385CF}", "Suche nach Schadenverursacher", "Search for party responsible for claim", nullptr, nullptr},
    {"{5517C861-E3E0-4B97-B8B2-678754133468}", "Suche nach interner Schadenfallnummer", "Search for internal claim number", nullptr, nullptr},
    {"{299694EC-9C30-4887-87F0-97FDDE6635FE}", "Suche nach Nummernschild", "Search by license plate", nullptr, nullptr},
    {"{0121932E-E13A-4052-92EE-ACAC64B31558}", "Suche nach Geschädigter", "Search by injured party", nullptr, nullptr},
    {"{673838B2-D610-4D7B-AE59-FB7C4AAC1D6E}", "Suche nach externer Schadenfallnummer", "Search for external claim number", nullptr, nullptr},
    {"{DAA4F96B-2EF6-4292-9136-EF8F222295AC}", "Suche nach beliebiger Schadenfallnummer", "Search for any claim number", nullptr, nullptr},
    {"{DCAB5870-179E-4D81-8056-260ED1CFE428}", "Suche nach Schadenfallnummer", "Search for claim number",
     "Suche nach Kunde anhand der Schadenfallnummer", "Search for customer by claim number"},
};

// Item indexes: 0 invoice number, 1 contract number, 2 reference number, 3 customer. All of them
// work on invoices.
const THandlerRow InvoiceHandlers[] = {
    {"{20A1691F-E821-4B06-AA1B-2CE7929BCC0F}", "Suche nach Rechnungs-Nr.", "Search for invoice no.", nullptr, nullptr},
    {"{6B75F862-A7CE-4CBF-957B-855C93E65DC5}", "Suche nach Policen/Vertrags-Nr.", "Search for policy/contract no.", nullptr, nullptr},
    {"{BAB305F1-82CC-4FAC-9844-87CABBE45C25}", "Suche nach Referenz-Nr.", "Search for reference no.", nullptr, nullptr},
    {"{80D486CC-E2DB-4E72-AA64-80354ED2F593}", "Suche nach Kunde", "Search for customer", nullptr, nullptr},
};

// Appends in array order. Texts are read as UTF-8, since the German ones hold umlauts. A hint is
// set only when the German hint is present, and the English one is read with it.
template <size_t N>
void AddItems(TQVFilterHandlerClient& AClient, const THandlerRow (&ARows)[N]) {
  for (const THandlerRow& row : ARows) {
    TQVFilterHandlerItem& item = AClient.Add();
    item.Identifier = TGUID::fromString(QLatin1String(row.Identifier));
    item.Caption = TLangText(QString::fromUtf8(row.German), QString::fromUtf8(row.English));
    if (row.HintGerman) item.Hint = TLangText(QString::fromUtf8(row.HintGerman), QString::fromUtf8(row.HintEnglish));
  }
}

// False when there is no host database.
bool SchemaExists(const QString& AName) { return HostDatabase() && HostDatabase()->Catalogue().SchemaExists(AName); }

// A list of addresses: "adresses" itself, or a schema keyed by a reference to the address details.
bool IsAddressSchema(const TDBFieldSchemaItem& ASchema) {
  if (ASchema.TableName().compare(Addresses, Qt::CaseInsensitive) == 0) return true;
  const QString key = ASchema.KeyFieldName();
  return !key.isEmpty() && ASchema.ReferencedTable(key).compare(QStringLiteral("adrivo_addresses_det"), Qt::CaseInsensitive) == 0;
}

// The global full (slow) search setting, read anew on every call and passed on to the like filters
// for plates, reference numbers and names.
bool FullSearch() { return TQVCustomFilterHandlerControl::GetGlobalFullSlowSearch(nullptr); }

// The search text as a whole number (a 64-bit id), or nothing.
std::optional<qint64> Number(const QString& AText) {
  bool ok = false;
  const qint64 n = AText.trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

// "pnumber" like T or "proposalnumber" like T, as alternatives of the list they go to.
void ContractNumbers(TDBSchemaFilters& AFilters, const QString& AText) {
  AddFieldLikeFilter(AFilters, QStringLiteral("pnumber"), AText, qflOr, false);
  AddFieldLikeFilter(AFilters, QStringLiteral("proposalnumber"), AText, qflOr, false);
}

// The motor-vehicle product fields by plate: "car1_sign" or "car2_sign" of the row, or "car1_sign" of a
// vehicle-detail row.
void MotorPlates(TDBSchemaFilters& AFilters, const QString& AText) {
  const bool full = FullSearch();
  AddFieldLikeFilter(AFilters, QStringLiteral("car1_sign"), AText, qflOr, full);
  AddFieldLikeFilter(AFilters, QStringLiteral("car2_sign"), AText, qflOr, full);
  AddFieldLikeFilter(AFilters.AddSubSelectFilter(QStringLiteral("id"), MotorDetails, QStringLiteral("contractid"), qftIn, qflOr),
                     QStringLiteral("car1_sign"), AText, qflAnd, full);
}

// "id" of the addresses the address module finds by the text.
void PersonSearch(TDBSchemaFilters& AFilters, const QString& AField, const QString& AText, TQVFilterLink ALink) {
  TDBSchemaFilters& persons = AFilters.AddSubSelectFilter(AField, Addresses, QStringLiteral("id"), qftIn, ALink);
  if (IExtFuncPluginAdresses* addresses = dmPluginQVNWMMain->AdrivoPlugin.GetPlugin())
    addresses->AddSearchFilter(persons, AText);
  else
    persons.AddFilter(QStringLiteral("id"), QVariantList(), qftIn);
}

// Adds claimno only when asked, then providerclaimno of the claim, or of any linked row in
// nwm_claimcontracts.
void AnyClaimNumber(TDBSchemaFilters& AFilters, const QString& AText, bool AWithClaimNo) {
  if (AWithClaimNo) AddFieldLikeFilter(AFilters, QStringLiteral("claimno"), AText, qflOr, false);
  AddFieldLikeFilter(AFilters, QStringLiteral("providerclaimno"), AText, qflOr, false);
  AddFieldLikeFilter(AFilters.AddSubSelectFilter(QStringLiteral("id"), QStringLiteral("nwm_claimcontracts"), QStringLiteral("claimid"), qftIn, qflOr),
                     QStringLiteral("providerclaimno"), AText, qflAnd, false);
}

}  // namespace

// Wires the three clients. Item order follows the arrays, so the defaults and images below are set
// by index.
void TdmPluginQVNWMMain::DeclareSearchHandlers() {
  using namespace std::placeholders;
  AddItems(QVFilterHandlerClient, ContractHandlers);
  // Every contract item gets image 1; this client holds only contract items.
  for (int i = 0; i < QVFilterHandlerClient.Count(); ++i) QVFilterHandlerClient.Item(i).ImageIndex = 1;
  QVFilterHandlerClient.Item(2).UseAsDefault = true;
  QVFilterHandlerClient.OnGetSchemaSupported = std::bind(&TdmPluginQVNWMMain::QVFilterHandlerClientGetSchemaSupported, this, _1, _2, _3, _4);
  QVFilterHandlerClient.OnApplyFilter = std::bind(&TdmPluginQVNWMMain::QVFilterHandlerClientApplyFilter, this, _1, _2, _3, _4);
  AddItems(QVFilterHandlerClientClaims, ClaimHandlers);
  // Only the last claim item, the customer search by claim number, gets image 214, the same image
  // as the claims template source.
  QVFilterHandlerClientClaims.Item(10).ImageIndex = 214;
  QVFilterHandlerClientClaims.Item(0).UseAsDefault = true;
  QVFilterHandlerClientClaims.OnGetSchemaSupported =
      std::bind(&TdmPluginQVNWMMain::QVFilterHandlerClientClaimsGetSchemaSupported, this, _1, _2, _3, _4);
  QVFilterHandlerClientClaims.OnApplyFilter = std::bind(&TdmPluginQVNWMMain::QVFilterHandlerClientClaimsApplyFilter, this, _1, _2, _3, _4);
  AddItems(QVFilterHandlerClientInvoices, InvoiceHandlers);
  QVFilterHandlerClientInvoices.Item(0).UseAsDefault = true;
  QVFilterHandlerClientInvoices.OnGetSchemaSupported =
      std::bind(&TdmPluginQVNWMMain::QVFilterHandlerClientInvoicesGetSchemaSupported, this, _1, _2, _3, _4);
  QVFilterHandlerClientInvoices.OnApplyFilter =
      std::bind(&TdmPluginQVNWMMain::QVFilterHandlerClientInvoicesApplyFilter, this, _1, _2, _3, _4);
}

// Items 0, 1 and 6 find persons and need an address list. Item 4 also needs the motor fields
// table.
void TdmPluginQVNWMMain::QVFilterHandlerClientGetSchemaSupported(TQVFilterHandlerClient*, TQVFilterHandlerItem& AItem,
                                                                 const TDBFieldSchemaItem& ASchema, bool& IsSupported) {
  switch (AItem.Index()) {
    case 0: case 1: case 6: IsSupported = IsAddressSchema(ASchema); break;
    case 4: IsSupported = IsAddressSchema(ASchema) && SchemaExists(MotorFields); break;
    case 3: case 5:  // the contracts, also as the view of all their fields
      IsSupported = ASchema.TableName().compare(Contracts, Qt::CaseInsensitive) == 0 ||
                    ASchema.TableName().compare(QStringLiteral("nwm_products_allfields"), Qt::CaseInsensitive) == 0;
      break;
    // The number search also serves the contract look-up of the commission assignment.
    case 2:
      IsSupported = ASchema.TableName().compare(Contracts, Qt::CaseInsensitive) == 0 ||
                    ASchema.TableName().compare(QStringLiteral("nwm_products_allfields"), Qt::CaseInsensitive) == 0 ||
                    ASchema.TableName().compare(QLatin1String("nwmgc_contract_expectedcommission"), Qt::CaseInsensitive) == 0;
      break;
    default: IsSupported = false;
  }
}

void TdmPluginQVNWMMain::QVFilterHandlerClientClaimsGetSchemaSupported(TQVFilterHandlerClient*, TQVFilterHandlerItem& AItem,
                                                                       const TDBFieldSchemaItem& ASchema, bool& IsSupported) {
  const QString table = ASchema.TableName();
  IsSupported = AItem.Index() == 10 ? table.compare(Addresses, Qt::CaseInsensitive) == 0 : table.compare(Claims, Qt::CaseInsensitive) == 0;
}

void TdmPluginQVNWMMain::QVFilterHandlerClientInvoicesGetSchemaSupported(TQVFilterHandlerClient*, TQVFilterHandlerItem&,
                                                                         const TDBFieldSchemaItem& ASchema, bool& IsSupported) {
  IsSupported = ASchema.TableName().compare(Invoices, Qt::CaseInsensitive) == 0;
}

// Reads the text of the given notification group and adds filters to the schema's own filter list.
void TdmPluginQVNWMMain::QVFilterHandlerClientApplyFilter(TQVFilterHandlerClient*, TQVFilterHandlerItem& AItem, const TDBFieldSchemaItem& ASchema,
                                                          const QString& ANotificationHandlerGroup) {
  const QString text = AItem.GetFilterValue(ANotificationHandlerGroup).toString();
  TDBSchemaFilters& filters = ASchema.Filters();
  const QString key = ASchema.KeyFieldName();
  switch (AItem.Index()) {
    case 0:
    case 1:
      // Persons whose key is the customerid (item 0) or the ownerid (item 1) of a contract with a
      // fitting number.
      ContractNumbers(filters.AddSubSelectFilter(key, Contracts, AItem.Index() == 0 ? QStringLiteral("customerid") : QStringLiteral("ownerid")), text);
      break;
    case 2:
      // The group keeps the two qflOr number filters from being OR-ed with the schema's other
      // filters.
      filters.AddFilterGroup(qfgOpen, qflAnd);
      ContractNumbers(filters, text);
      filters.AddFilterGroup(qfgClose);
      break;
    // Substring search: the text is wrapped in % on both sides, so "damage" also finds "no damage
    // here".
    case 3: filters.AddFilter(QStringLiteral("acomment"), QLatin1Char('%') + text + QLatin1Char('%'), qftLike); break;
    case 4:
      filters.AddFilterGroup(qfgOpen, qflAnd);
      // Persons whose key is the customerid of a motor-field row with a fitting plate.
      MotorPlates(filters.AddSubSelectFilter(key, MotorFields, QStringLiteral("customerid")), text);
      filters.AddFilterGroup(qfgClose);
      break;
    case 5:
      // Matches the exact contract id; other text adds nothing.
      if (const auto n = Number(text)) filters.AddFilter(QStringLiteral("id"), *n, qftEqual);
      break;
    case 6:
      // Persons who are the customer of the contract with that id.
      if (const auto n = Number(text)) filters.AddSubSelectFilter(key, Contracts, QStringLiteral("customerid")).AddFilter(QStringLiteral("id"), *n);
      break;
  }
}

// Claim searches, with indexes as in ClaimHandlers.
void TdmPluginQVNWMMain::QVFilterHandlerClientClaimsApplyFilter(TQVFilterHandlerClient*, TQVFilterHandlerItem& AItem,
                                                                const TDBFieldSchemaItem& ASchema, const QString& ANotificationHandlerGroup) {
  const QString text = AItem.GetFilterValue(ANotificationHandlerGroup).toString();
  TDBSchemaFilters& filters = ASchema.Filters();
  const bool full = FullSearch();
  switch (AItem.Index()) {
    case 0: AddFieldLikeFilter(filters, QStringLiteral("claimno"), text, qflAnd, false); break;
    case 1: ContractNumbers(filters.AddSubSelectFilter(QStringLiteral("contractid"), Contracts, QStringLiteral("id")), text); break;
    case 2: filters.AddFilter(QStringLiteral("demagedescr"), QLatin1Char('%') + text + QLatin1Char('%'), qftLike); break;
    case 3:
      filters.AddFilterGroup(qfgOpen, qflAnd);
      // Matches the customer of the claim or the customer of its contract, as two person
      // subselects joined by qflOr inside one group.
      PersonSearch(filters, QStringLiteral("customerid"), text, qflOr);
      PersonSearch(filters.AddSubSelectFilter(QStringLiteral("contractid"), Contracts, QStringLiteral("id"), qftIn, qflOr),
                   QStringLiteral("customerid"), text, qflAnd);
      filters.AddFilterGroup(qfgClose);
      break;
    case 4: PersonSearch(filters, QStringLiteral("causeraddressid"), text, qflAnd); break;
    case 5:
      if (const auto n = Number(text)) filters.AddFilter(QStringLiteral("id"), *n, qftEqual);
      break;
    case 6:
      filters.AddFilterGroup(qfgOpen, qflAnd);
      // Matches the plate of a damaged vehicle of the claim or, where motor fields exist, a plate
      // of the claim's contract.
      AddFieldLikeFilter(filters.AddSubSelectFilter(QStringLiteral("id"), QStringLiteral("nwm_claimdamagedvehicles"), QStringLiteral("claimid"), qftIn, qflOr),
                         QStringLiteral("vehiclesign"), text, qflAnd, full);
      if (SchemaExists(MotorFields))
        MotorPlates(filters.AddSubSelectFilter(QStringLiteral("contractid"), MotorFields, QStringLiteral("id"), qftIn, qflOr), text);
      filters.AddFilterGroup(qfgClose);
      break;
    case 7: PersonSearch(filters, QStringLiteral("claimantid"), text, qflAnd); break;
    case 8:
      filters.AddFilterGroup(qfgOpen, qflAnd);
      // External number only: providerclaimno on the claim or on its linked contracts.
      AnyClaimNumber(filters, text, false);
      filters.AddFilterGroup(qfgClose);
      break;
    case 9:
      filters.AddFilterGroup(qfgOpen, qflAnd);
      AnyClaimNumber(filters, text, true);
      filters.AddFilterGroup(qfgClose);
      break;
    // Addresses that are the customer of a claim with the number under any of its claim numbers.
    case 10: {
      TDBSchemaFilters& claims = filters.AddSubSelectFilter(QStringLiteral("id"), Claims, QStringLiteral("customerid"));
      claims.AddFilterGroup(qfgOpen, qflAnd);
      AnyClaimNumber(claims, text, true);
      claims.AddFilterGroup(qfgClose);
      break;
    }
  }
}

// Invoice searches, with indexes as in InvoiceHandlers.
void TdmPluginQVNWMMain::QVFilterHandlerClientInvoicesApplyFilter(TQVFilterHandlerClient*, TQVFilterHandlerItem& AItem,
                                                                  const TDBFieldSchemaItem& ASchema, const QString& ANotificationHandlerGroup) {
  const QString text = AItem.GetFilterValue(ANotificationHandlerGroup).toString();
  TDBSchemaFilters& filters = ASchema.Filters();
  const bool full = FullSearch();
  switch (AItem.Index()) {
    case 0: AddFieldLikeFilter(filters, QStringLiteral("invoiceno"), text, qflAnd, false); break;
    case 1:
      // Matches the contract number stored on the invoice, its old number, or the number of the
      // linked contract.
      filters.AddFilterGroup(qfgOpen, qflAnd);
      AddFieldLikeFilter(filters, QStringLiteral("contractno"), text, qflOr, false);
      AddFieldLikeFilter(filters, QStringLiteral("oldcontractno"), text, qflOr, false);
      ContractNumbers(filters.AddSubSelectFilter(QStringLiteral("contractid"), Contracts, QStringLiteral("id"), qftIn, qflOr), text);
      filters.AddFilterGroup(qfgClose);
      break;
    case 2: AddFieldLikeFilter(filters, QStringLiteral("refno"), text, qflAnd, full); break;
    case 3: {
      // The address details hold rows only for some addresses; the persons are looked up in "adresses" (same ids).
      const QString names = QStringLiteral("companyname,name,firstname");
      filters.AddFilterGroup(qfgOpen, qflAnd);
      // Matches the customer's name as stored on the invoice, the guessed customer's name, or the
      // name of the linked contract's customer; the last two are compared with company name, name
      // and first name.
      AddMultiFieldLikeFilter(filters, text, QStringLiteral("customercompanyname,customername,customersurname"), full, qflOr);
      AddMultiFieldLikeFilter(filters.AddSubSelectFilter(QStringLiteral("guessedcustomerid"), Addresses, QStringLiteral("id"), qftIn, qflOr),
                              text, names, full, qflAnd);
      AddMultiFieldLikeFilter(filters.AddSubSelectFilter(QStringLiteral("contractid"), Contracts, QStringLiteral("id"), qftIn, qflOr)
                                  .AddSubSelectFilter(QStringLiteral("customerid"), Addresses, QStringLiteral("id")),
                              text, names, full, qflAnd);
      filters.AddFilterGroup(qfgClose);
      break;
    }
  }
}
