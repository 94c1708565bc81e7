// Look-up filters of contracts, claims and premium invoices, the address list sources with their
// pop-up entry, the placeholders of contract notifications and the product-type look-ups.
#include "_dmPluginNWMCalculations.h"

#include "_NWMCalcLookups.h"
#include "_NWMThreadedClone.h"
#include "_dmPluginQVNWMMain.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/MainInterface.h"
#include "host/framework/QVLookupDataHandlerClient.h"
#include "host/framework/QVMacros.h"
#include "host/framework/QVPopupMenu.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/rtl/Variant.h"

namespace {
// Table name of the contracts. Look-ups compare a base row's table with it case-insensitively, and
// the list-source and contract sub-selects read their customer, owner, society or product type
// columns from it.
const QString Products = QStringLiteral("nwm_products");
// Address type identifiers handed to AddAddressTypeFilter, as the defaults of items 0 to 2 and for
// the society pick lists.
const QString CustomersIdentifier = QStringLiteral("{BB62A26E-0273-4C0A-95D1-7B4190863A50}");
const QString SocietiesIdentifier = QStringLiteral("{C07CDFE3-AFD6-4DBE-9A43-783A14394AFA}");
const QString SalesmanSecondIdentifier = QStringLiteral("{2B2C67BF-526F-4961-AC77-64E1AFDECDD0}");
// Key in a list source's options. Only a stored bool true includes contact persons; any other
// value, or none, leaves them out.
const QString AllContactPersons = QStringLiteral("ALLCP");

// Items of the first look-up client, all on table adresses. There are seven entries and the
// handler's AItem cases 0 to 6, so the entries keep their positions.
const char* const LookupItems[] = {
    "{BB64D969-8A0F-4E46-BF5F-97881630AC9F}", "{6A86E6D6-F243-4207-A3B5-3C501C14D910}", "{E3BE35DA-0B42-49BD-BA3D-CD29ED325E60}",
    "{B759B6F4-BB23-4E61-88D5-CE63C0C50B83}", "{7427432E-EFB3-4680-9D65-FED78D5E07E2}", "{25FD70B7-9FB3-49F2-9E3E-B6C5F2F85EA1}",
    "{438634A0-DC71-4648-94E5-757DFB0A0D4F}",
};

// One address list source: its caption in German and English, the caption of its pick list, the
// contract column (FilterField) that holds the listed address, and the look-up (FilterData) that
// feeds the pick list.
struct TListSourceRow {
  const char* German;
  const char* English;
  const char* PickGerman;
  const char* PickEnglish;
  const char* FilterField;
  const char* FilterData;
  const char* Identifier;
};
// A source's Index is its row here. SelectionField and the AdrivoPlugin handlers branch on it, so
// moving a row changes which filters that source gets.
const TListSourceRow ListSources[] = {
    {"Berater eines Produktes", "Salesman by producttype", "Produkt", "Product", "ownerid", "nwm_producttypes",
     "{0FD5888D-CBA6-4CA0-A5B7-D962D4588E05}"},
    {"Kunden eines Produktes", "Customers by producttype", "Produkt", "Product", "customerid", "nwm_producttypes",
     "{BA64C6D3-C3F4-4EA5-B4EF-FAAC0BEDD1E4}"},
    {"Gesellschaften eines Produktes", "Provider of a product", "Produkt", "Product", "societyid", "nwm_producttypes",
     "{3E811646-BB7C-4B2D-A9DC-868A3FFB6155}"},
    {"Kunden bei Gesellschaften", "Customers by provider", "Gesellschaft", "Provider", "customerid",
     "adrivo_simpleadrtype_company_lookup", "{3CB69300-9844-4C2C-8FF1-4A544933E94D}"},
    {"Kunden bei Berater", "Customers by sales person", "Berater", "Salesman", "customerid", "adrivo_simpleadrtype_lookup",
     "{D74ECC03-9107-4510-994F-352D6E4B1CB3}"},
    {"Versicherte Personen bei Gesellschaften", "Insured persons by provider", "Gesellschaft", "Provider", "insuredaddressid",
     "adrivo_simpleadrtype_company_lookup", "{614B0BCA-DF81-44F8-966B-DCB6C5827D0A}"},
    {"Berater der Gesellschaften", "Salesman by provider", "Gesellschaft", "Provider", "ownerid", "adrivo_simpleadrtype_company_lookup",
     "{91C72DCB-7032-447B-AA95-D90A587B7192}"},
};

// Reads a numeric field of the look-up's base row and falls back to 0 without a base or when the
// value does not convert. Callers treat 0 and below as unset.
qint64 BaseID(const TQVLookupBase* ABase, const char* AField) {
  return ABase ? VarToInt64Def(ABase->Record.value(QLatin1String(AField)), 0) : 0;
}

// The identifier of the persons module's first address type (the salesmen), empty without it.
QString SalesmanIdentifier() {
  if (!dmPluginQVNWMMain)
    return {};
  for (const TAddressTypeDeclaration& type : TAdrivoPlugin::AddressTypes().Items())
    if (type.Owner == dmPluginQVNWMMain)
      return type.Identifier;
  return {};
}

// Filter field of the contracts that a list source's pick list selects: product types, societies or owners.
QString SelectionField(int ASource) {
  // Rows 0 to 2 pick product types, row 4 picks salesmen, and rows 3, 5 and 6 pick societies. For
  // example, source 5 (insured persons by provider) gives societyid.
  if (ASource <= 2)
    return QStringLiteral("prtypeid");
  return ASource == 4 ? QStringLiteral("ownerid") : QStringLiteral("societyid");
}
}  // namespace

// Each client gets its items before its filter event is set. The event passes the item's index and
// the base row on to the member handler that matches the client.
void TdmPluginNWMCalculations::CreateContractHostParts() {
  for (auto& client : FLookupClients)
    client = std::make_shared<TQVLookupDataHandlerClient>(this);
  for (const char* identifier : LookupItems) {
    TQVLookupDataHandlerItem item;
    item.Identifier = QLatin1String(identifier);
    item.LookupTable = QStringLiteral("adresses");
    FLookupClients[0]->Add(item);
  }
  // One item each serves every look-up field whose look-up schema names it (the field settings declare
  // them); the field comes with the call.
  const QString perField[] = {QStringLiteral("LookupDataHandlerInsPersons"), QStringLiteral("QVLookupDataHandlerClientContractFields"),
                              QStringLiteral("LookupDataHandlerInsurers")};
  // Clients 1 to 3 each get one item, named by perField[i - 1].
  for (int i = 1; i <= 3; ++i) {
    TQVLookupDataHandlerItem item;
    item.Identifier = perField[i - 1];
    item.Options = lhoAllBaseTables;
    FLookupClients[i]->Add(item);
  }
  using TSetFilters = void (TdmPluginNWMCalculations::*)(int, const TQVLookupBase*, TDBSchemaFilters&, bool&);
  // handlers[i] serves FLookupClients[i]: 0 the fixed items, 1 insured persons, 2 contract fields,
  // 3 insurers. This is the same order as perField, so both lists must change together.
  const TSetFilters handlers[] = {&TdmPluginNWMCalculations::QVLookupDataHandlerClientSetLookupFilters,
                                  &TdmPluginNWMCalculations::LookupDataHandlerInsPersonsSetLookupFilters,
                                  &TdmPluginNWMCalculations::QVLookupDataHandlerClientContractFieldsSetLookupFilters,
                                  &TdmPluginNWMCalculations::LookupDataHandlerInsurersSetLookupFilters};
  for (int i = 0; i < 4; ++i)
    FLookupClients[i]->OnSetBaseLookupFilters = [this, handler = handlers[i]](TQVLookupDataHandlerClient*, int AItem, const TQVLookupBase* ABase,
                                                                               TDBSchemaFilters& AFilters, bool& AResult) {
      (this->*handler)(AItem, ABase, AFilters, AResult);
    };

  FAdrivoPlugin = std::make_shared<TAdrivoPlugin>(this);
  // Sources are added in ListSources order. Each one's events forward to the handlers below along
  // with the item, whose Index tells them the row.
  for (const TListSourceRow& row : ListSources) {
    TAddressListSourceItem& source =
        FAdrivoPlugin->AddListSource(QLatin1String(row.Identifier), {QString::fromUtf8(row.German), QString::fromUtf8(row.English)},
                                     {QString::fromUtf8(row.PickGerman), QString::fromUtf8(row.PickEnglish)}, QLatin1String(row.FilterData));
    source.OnCustomFilterDataFilter = [this](TAddressListSourceItem& AItem, TDBSchemaFilters& AFilters) {
      AdrivoPluginCustomFilterDataFilter(AItem, AFilters);
    };
    source.OnAddressFilter = [this](TAddressListSourceItem& AItem, const QString& AKey, TDBSchemaFilters& AFilters,
                                    const QList<qint64>& ASelected, bool AAll) { AdrivoPluginAddressFilter(AItem, AKey, AFilters, ASelected, AAll); };
    source.OnCustomFilter = [this](TAddressListSourceItem& AItem, const QString& AKey, TDBSchemaFilters& AFilters) {
      AdrivoPluginCustomFilter(AItem, AKey, AFilters);
    };
    source.OnFillPopUpMenu = [this](TAddressListSourceItem& AItem, TQVPopupMenu& AMenu, TQVMenuItem& ARoot) {
      AdrivoPluginFillPopUpMenu(AItem, AMenu, ARoot);
    };
  }
  CreateRememberClient();
}

// Items 0 to 2 pick customers, salesmen and societies and set AResult to true. Items 3 to 6 only
// add filters taken from the base row and leave AResult as it came.
void TdmPluginNWMCalculations::QVLookupDataHandlerClientSetLookupFilters(int AItem, const TQVLookupBase* ABase, TDBSchemaFilters& ASchema,
                                                                         bool& AResult) {
  IExtFuncPluginAdresses* addresses = FAdrivoPlugin->GetPlugin();
  if (AItem >= 0 && AItem <= 2) {
    // Indexed by AItem: the product type column that holds the address assignment for customers,
    // salesmen or societies.
    static const char* const assignmentFields[] = {"cust_assignmentid", "vp_assignmentid", "society_assignmentid"};
    // The fallback is the item's address type; for salesmen it is the module's first address type
    // together with a second one.
    const auto addDefault = [&] {
      if (AItem == 0)
        addresses->AddAddressTypeFilter(ASchema, CustomersIdentifier);
      else if (AItem == 1)
        addresses->AddAddressTypeFilter(ASchema, SalesmanIdentifier(), SalesmanSecondIdentifier);
      else
        addresses->AddAddressTypeFilter(ASchema, SocietiesIdentifier);
    };
    // On a contract base, a product type with an assignment narrows the list to that assignment.
    // For example, item 2 on a contract of product type 9 whose society_assignmentid is 14 filters
    // on assignment 14; with 0 there, it falls back to the societies type.
    if (ABase && ABase->Table.compare(Products, Qt::CaseInsensitive) == 0) {
      const qint64 productType = BaseID(ABase, "prtypeid");
      // The events may come from any thread: off the main thread the product types are read from a clone
      // made for this call.
      QVariant assignment;
      bool found = false;
      const auto read = [&](TQVCustomRecordSet& ATypes) {
        found = ATypes.Locate(QStringLiteral("id"), productType);
        if (found)
          assignment = ATypes.Value(QLatin1String(assignmentFields[AItem]));
      };
      IMainInterface* main = MainInterface();
      // Without a main interface, the shared record set is used as on the main thread.
      if (main && !main->IsMainThread()) {
        TNWMThreadedClone clone(*qvrsProductTypes);
        read(*clone);
      } else {
        // The set is opened on first use and refreshed afterwards, before Locate moves its
        // position.
        if (!qvrsProductTypes->Active())
          qvrsProductTypes->Open();
        else
          qvrsProductTypes->CheckForRefresh();
        read(*qvrsProductTypes);
      }
      // An unknown product type leaves the schema unfiltered and AResult unchanged.
      if (!found)
        return;
      AResult = true;
      const qint64 assignmentID = VarToInt64Def(assignment, 0);
      if (assignmentID > 0)
        addresses->AddAssignmentFilter(ASchema, assignmentID);
      else
        addDefault();
      return;
    }
    AResult = true;
    addDefault();
    return;
  }
  switch (AItem) {
    case 3:
      // The customer and the product type each add a filter only when above 0, so an unset field
      // drops its filter.
      if (const qint64 customer = BaseID(ABase, "customerid"); customer > 0)
        ASchema.AddFilter(QStringLiteral("customerid"), customer);
      if (const qint64 productType = BaseID(ABase, "prtypeid"); productType > 0)
        ASchema.AddFilter(QStringLiteral("prtypeid"), productType);
      break;
    case 4:
      // With contractid 31, the rows are those whose id is the customerid of contract 31.
      if (const qint64 contract = BaseID(ABase, "contractid"); contract > 0)
        ASchema.AddSubSelectFilter(QStringLiteral("id"), Products, QStringLiteral("customerid")).AddFilter(QStringLiteral("id"), contract);
      break;
    case 5:
      // Keeps the rows whose customerid is the claim's customer.
      if (const qint64 claim = BaseID(ABase, "claimid"); claim > 0)
        ASchema.AddSubSelectFilter(QStringLiteral("customerid"), QStringLiteral("nwm_claims"), QStringLiteral("customerid"))
            .AddFilter(QStringLiteral("id"), claim);
      if (const qint64 productType = BaseID(ABase, "prtypeid"); productType > 0)
        ASchema.AddFilter(QStringLiteral("prtypeid"), productType);
      break;
    case 6:
      if (const qint64 claim = BaseID(ABase, "claimid"); claim > 0) {
        // Rows are contracts linked to the claim in nwm_claimcontracts or named as its contract in
        // nwm_claims. The group keeps the OR from mixing with earlier filters.
        ASchema.AddFilterGroup(qfgOpen);
        ASchema.AddSubSelectFilter(QStringLiteral("id"), QStringLiteral("nwm_claimcontracts"), QStringLiteral("contractid"))
            .AddFilter(QStringLiteral("claimid"), claim);
        ASchema.AddSubSelectFilter(QStringLiteral("id"), QStringLiteral("nwm_claims"), QStringLiteral("contractid"), qftIn, qflOr)
            .AddFilter(QStringLiteral("id"), claim);
        ASchema.AddFilterGroup(qfgClose);
      }
      break;
  }
}

// The contract's customer and the customer's contact persons; the base value is used whatever it is.
void TdmPluginNWMCalculations::LookupDataHandlerInsPersonsSetLookupFilters(int AItem, const TQVLookupBase* ABase, TDBSchemaFilters& ASchema,
                                                                           bool& AResult) {
  Q_UNUSED(AItem);
  Q_UNUSED(AResult);
  const qint64 customer = BaseID(ABase, "customerid");
  // The group keeps the OR of customer and contact persons apart from the look-up's other filters.
  ASchema.AddFilterGroup(qfgOpen);
  ASchema.AddFilter(QStringLiteral("id"), customer);
  ASchema.AddSubSelectFilter(QStringLiteral("id"), QStringLiteral("adrivo_contactpersons"), QStringLiteral("addressid"), qftIn, qflOr)
      .AddFilter(QStringLiteral("parentaddressid"), customer);
  ASchema.AddFilterGroup(qfgClose);
}

void TdmPluginNWMCalculations::LookupDataHandlerInsurersSetLookupFilters(int AItem, const TQVLookupBase* ABase, TDBSchemaFilters& ASchema,
                                                                         bool& AResult) {
  Q_UNUSED(AItem);
  Q_UNUSED(ABase);
  Q_UNUSED(AResult);
  // Without the main module, an empty IN list is added, so no insurer row qualifies.
  if (dmPluginQVNWMMain)
    dmPluginQVNWMMain->AddInsurerFilter(ASchema, QStringLiteral("id"));
  else
    ASchema.AddFilter(QStringLiteral("id"), QVariantList(), qftIn);
}

// Rows for the base row's society, product type and field, or for every one of them.
void TdmPluginNWMCalculations::QVLookupDataHandlerClientContractFieldsSetLookupFilters(int AItem, const TQVLookupBase* ABase,
                                                                                       TDBSchemaFilters& ASchema, bool& AResult) {
  Q_UNUSED(AItem);
  Q_UNUSED(AResult);
  // "Every" also takes rows without a value.
  for (const char* field : {"societyid", "prtypeid"}) {
    ASchema.AddFilterGroup(qfgOpen);
    ASchema.AddFilter(QLatin1String(field), BaseID(ABase, field));
    ASchema.AddFilter(QLatin1String(field), 0, qftLessEqual, qflOr);
    ASchema.AddFilter(QLatin1String(field), QVariant(), qftEqual, qflOr);
    ASchema.AddFilterGroup(qfgClose);
  }
  // The base row's look-up field picks the rows for that contract field; without a base, the name
  // is empty.
  const QString field = ABase ? ABase->LookupField : QString();
  ASchema.AddFilterGroup(qfgOpen);
  ASchema.AddFilter(QStringLiteral("contractfieldname"), field);
  // An equal filter reads empty text as none (NULL): the stored empty name is matched as a list element.
  ASchema.AddFilter(QStringLiteral("contractfieldname"), QVariantList{QStringLiteral("")}, qftIn, qflOr);
  ASchema.AddFilter(QStringLiteral("contractfieldname"), QVariant(), qftEqual, qflOr);
  ASchema.AddFilterGroup(qfgClose);
}

// Every look-up field counts as required except ptypeid.
bool TdmPluginNWMCalculations::QVLookupDataHandlerClientGetFieldIsRequired(int AItem, const QString& LookupFieldName) const {
  Q_UNUSED(AItem);
  return LookupFieldName != QStringLiteral("ptypeid");
}

void TdmPluginNWMCalculations::AdrivoPluginCustomFilterDataFilter(TAddressListSourceItem& AItem, TDBSchemaFilters& ASchema) {
  const int source = AItem.Index;
  // Sources 0 to 2 pick product types and get no filter here.
  if (source < 3)
    return;
  // The loop below reads every product type row, so the set is opened or refreshed first.
  if (!qvrsProductTypes->Active())
    qvrsProductTypes->Open();
  else
    qvrsProductTypes->CheckForRefresh();
  // Salesmen (source 4) take the selling partner assignment, or -1 without the main module, ORed
  // with each product type's vp_assignmentid. Sources 3, 5 and 6 take the societies type ORed with
  // each society_assignmentid.
  if (source == 4)
    ASchema.AddFilter(QStringLiteral("ptypeid"), dmPluginQVNWMMain ? dmPluginQVNWMMain->SellingPartnerAssignmentDBID() : -1, qftEqual, qflOr);
  else
    FAdrivoPlugin->GetPlugin()->AddAddressTypeFilter(ASchema, SocietiesIdentifier);
  const QString field = source == 4 ? QStringLiteral("vp_assignmentid") : QStringLiteral("society_assignmentid");
  TQVRecordSet& types = *qvrsProductTypes;
  // Adds one OR filter per product type row; a row without an assignment adds ptypeid 0.
  for (int row = 0; row < types.RecordCount(); ++row)
    ASchema.AddFilter(QStringLiteral("ptypeid"), VarToInt64Def(types.Value(row, field), 0), qftEqual, qflOr);
}

void TdmPluginNWMCalculations::AdrivoPluginAddressFilter(TAddressListSourceItem& AItem, const QString& AKeyField, TDBSchemaFilters& AFilters,
                                                         const QList<qint64>& ASelectedList, bool ASelecteAll) {
  const QVariant option = AItem.GetOptions().value(AllContactPersons);
  const bool allContacts = option.typeId() == QMetaType::Bool && option.toBool();
  // The index is clamped to the seven rows before ListSources is read.
  const QString filterField = QLatin1String(ListSources[qBound(0, AItem.Index, 6)].FilterField);
  // Select-all adds no selection filter, so the column of every contract counts. Otherwise the
  // chosen ids restrict SelectionField's column; for example, source 1 with ids 5 and 7 keeps the
  // contracts with prtypeid 5 or 7.
  const auto addSelectionFilter = [&](TDBSchemaFilters& AContracts) {
    if (ASelecteAll)
      return;
    QVariantList ids;
    for (qint64 id : ASelectedList)
      ids << id;
    AContracts.AddFilter(SelectionField(AItem.Index), ids, qftIn);
  };
  // With contact persons, the two sub-selects are ORed inside a group. Without them, the contract
  // sub-select is ANDed with the existing filters.
  const TQVFilterLink link = allContacts ? qflOr : qflAnd;
  if (allContacts)
    AFilters.AddFilterGroup(qfgOpen);
  addSelectionFilter(AFilters.AddSubSelectFilter(AKeyField, Products, filterField, qftIn, link));
  if (allContacts) {
    TDBSchemaFilters& contacts =
        AFilters.AddSubSelectFilter(AKeyField, QStringLiteral("adrivo_contactpersons"), QStringLiteral("addressid"), qftIn, qflOr);
    // Contact persons are the addresses whose parent address is one of the matching contracts'
    // addresses, under the same selection.
    addSelectionFilter(contacts.AddSubSelectFilter(QStringLiteral("parentaddressid"), Products, filterField));
    AFilters.AddFilterGroup(qfgClose);
  }
}

void TdmPluginNWMCalculations::AdrivoPluginCustomFilter(TAddressListSourceItem& AItem, const QString& AKeyField, TDBSchemaFilters& ASchema) {
  // Only sources 2, 3 and 4 add a sub-select of the key field on adrivo_addresses_det, with an
  // empty column name.
  if (AItem.Index < 2 || AItem.Index > 4)
    return;
  ASchema.AddSubSelectFilter(AKeyField, QStringLiteral("adrivo_addresses_det"), QString());
}

void TdmPluginNWMCalculations::AdrivoPluginFillPopUpMenu(TAddressListSourceItem& AItem, TQVPopupMenu& AMenu, TQVMenuItem& ARoot) {
  // Adds one checkable entry per source menu. TagObject points at the source item, so the item
  // must outlive the menu.
  TQVMenuItem* entry = ARoot.Add(AMenu.NewItem(false));
  entry->Caption = GetText(QStringLiteral("IDS_COSPINCLALLCP"));
  entry->TagObject = &AItem;
  entry->OnClick = [this](TQVMenuItem* ASender) { IncludeAllContactPersonsClick(ASender); };
  const QVariant option = AItem.GetOptions().value(AllContactPersons);
  // The check mark mirrors the option with the same bool-only test as AdrivoPluginAddressFilter.
  entry->Checked = option.typeId() == QMetaType::Bool && option.toBool();
}

void TdmPluginNWMCalculations::IncludeAllContactPersonsClick(TQVMenuItem* Sender) {
  auto* source = static_cast<TAddressListSourceItem*>(Sender->TagObject);
  if (!source)
    return;
  // Toggles the entry and stores the new state as a bool, which AdrivoPluginAddressFilter reads,
  // then reports the change to the addresses plugin.
  Sender->Checked = !Sender->Checked;
  source->GetOptions().insert(AllContactPersons, Sender->Checked);
  FAdrivoPlugin->GetPlugin()->ListSourceChanged(*source);
}

void TdmPluginNWMCalculations::QVCRMNotificationClientReplaceData(const QString& AItemIdentifier, qint64 NotificationDataDBID, QString& ASubject,
                                                                  QString& ABody) {
  // A due-date item's identifier is its schema followed by ".DUEDATE".
  const QString schema = AItemIdentifier.section(u'.', 0, 0);
  TQVMacros::ReplaceRecordSetMacros(QStringLiteral("Contract"), schema, NotificationDataDBID, &ASubject, &ABody);
}

// The product type name, record UID and group are all answered by FLookups.
QString TdmPluginNWMCalculations::GetProductTypeName(qint64 AProductTypeID) { return FLookups->GetProductTypeName(AProductTypeID); }
QString TdmPluginNWMCalculations::GetProductTypeRecUID(qint64 AProductTypeID) { return FLookups->GetProductTypeRecUID(AProductTypeID); }
qint64 TdmPluginNWMCalculations::GetProductTypeGroupID(qint64 AProductTypeID) { return FLookups->GetProductTypeGroupID(AProductTypeID); }
