// The editors of contracts, claims and premium invoices: record sets handed out by the three hosts,
// set up, initialised for the action and shown through the main interface's record editor.
#include "_dmPluginNWMCalculations.h"

#include "_NWMContractRecordSetHost.h"
#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/QVFieldCategories.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

namespace {
const QString ClaimFormIdentifier = QStringLiteral("{DB8C2CC1-EB3E-4795-898A-DA7616A90A9C}");
const QString ContractInvoiceFormIdentifier = QStringLiteral("{3669AB88-F566-42C6-BAC5-659AE8AB8C06}");
}  // namespace

// Every output is reset first, so each early return leaves an empty schema and record UID and a
// state of -1. The answer is the identifier of the field settings whose SchemaName is the type's
// "dbschema"; AddFieldSettings sets that identifier to the schema name. For example, a type row
// with "dbschema" "insurance_x" returns "insurance_x" when settings exist for that schema, and an
// empty string otherwise.
QString TdmPluginNWMCalculations::GetFieldSettingsIdentifierByProductType(qint64 AProductTypeDBID, QString& ASchemaName,
                                                                          qint64& AInitalContractStateID, QString& AProductTyperecUID) {
  ASchemaName.clear();
  AInitalContractStateID = -1;
  AProductTyperecUID.clear();
  // A negative ID returns before the product type set is opened or moved; zero still goes on to
  // the lookup.
  if (AProductTypeDBID < 0)
    return {};
  // The set is opened on first use and only checked for a refresh afterwards, so later calls reuse
  // the loaded rows.
  TQVRecordSet& types = *qvrsProductTypes;
  if (!types.Active())
    types.Open();
  else
    types.CheckForRefresh();
  // A type without a row has no schema: the current row belongs to another type.
  if (!types.Locate(QStringLiteral("id"), AProductTypeDBID))
    return {};
  ASchemaName = types.AsString(QStringLiteral("dbschema"));
  AInitalContractStateID = VarToInt64Def(types.Value(QStringLiteral("initialcontractstateid")), -1);
  AProductTyperecUID = types.AsString(QStringLiteral("globalrecuid"));
  // The state and record UID are already filled here, so a type without a schema still hands them
  // back.
  if (ASchemaName.isEmpty())
    return {};
  TQVFieldCategories* settings = GetFieldSettingsBySchema(ASchemaName);
  return settings ? settings->Indentifier : QString();
}

// The fields of the product type's category, else every field the user may see ("prtypeid" only for a
// contract without product type when ACheckProduct); never "customerid". The editor offers these alone.
TRecordSetActionPositionSender TdmPluginNWMCalculations::CreateContractActionSender(TQVCustomRecordSet* ContractRecordSet, int X, int Y,
                                                                                    const QString& AFCIdentifier, const QString& AFCCatIdent,
                                                                                    bool ACheckProduct) {
  // The position is copied unchanged; only the field lists depend on the settings and the record
  // set.
  TRecordSetActionPositionSender sender;
  sender.X = X;
  sender.Y = Y;
  const TFieldSettingsDeclaration* declared =
      THostRegistries::Current() ? THostRegistries::Current()->FieldSettings.Find(AFCIdentifier) : nullptr;
  if (declared && declared->FieldSettings)
    if (const TQVFieldCategory* category = declared->FieldSettings->CategoryByIdentifier(AFCCatIdent))
      sender.Fields = category->Fields();
  // The catalogue walk runs when no registry, declaration or category was found, or when the
  // category has no fields.
  if (sender.Fields.isEmpty() && ContractRecordSet) {
    const TCatalogueSchema* schema = ContractRecordSet->Database().Catalogue().FindSchema(ContractRecordSet->SchemaName());
    // The product type is offered only while the current row has none (or there is no current row).
    const bool rowHasType = ContractRecordSet->Active() && !ContractRecordSet->Eof() &&
                            ContractRecordSet->IndexOfField(QStringLiteral("prtypeid")) >= 0 &&
                            VarToInt64Def(ContractRecordSet->Value(ContractRecordSet->RecNo(), QStringLiteral("prtypeid")), -1) > 0;
    // For example, with ACheckProduct true and a current row whose "prtypeid" is 5, rowHasType is
    // true, so "prtypeid" is left out; with no current row it is offered.
    const bool withoutProduct = ACheckProduct && !rowHasType;
    for (int i = 0; i < ContractRecordSet->FieldCount(); ++i) {
      const QString name = ContractRecordSet->FieldName(i);
      const TCatalogueField* field = schema ? schema->FindField(name) : nullptr;
      // Only fields the catalogue knows and the user may access are offered; the key and the row
      // version field never are.
      if (!field || name == QStringLiteral("id") || name == TCatalogueSchema::RowVersionField() ||
          !TUserAccess::FieldAccessGranted(*field))
        continue;
      if (name == QStringLiteral("prtypeid") && !withoutProduct)
        continue;
      sender.Fields.append(name);
    }
  }
  // This runs after both branches, so "customerid" is removed even when a field category lists it.
  sender.Fields.removeAll(QStringLiteral("customerid"));
  // The customer is not changed here, but a clerk reads whose contract it is.
  sender.ReadOnlyFields = {QStringLiteral("customerid")};
  // The editor is limited to the Fields list built above.
  sender.OnlyItsFields = true;
  return sender;
}

bool TdmPluginNWMCalculations::DoAddEditContract(int AAction, qint64& AContractDBID, int APositionX, int APositionY,
                                                 qint64 AProcuctTypeDBID, qint64 ACustomerDBID, const QVariantMap& ADefaultValues,
                                                 int AModal, const std::function<void(bool)>& AFinishEvent) {
  qint64 productType = AProcuctTypeDBID;
  qint64 customer = ACustomerDBID;
  // When editing without a product type, the type is read from the stored contract, with lookups
  // off so that only the raw IDs are loaded.
  if (productType <= 0 && AAction != rsaAdd) {
    TQVRecordSet contract(Database(), QStringLiteral("nwm_products"));
    contract.SetSelectFields({QStringLiteral("prtypeid"), QStringLiteral("customerid")});
    contract.SetLoadLookupValues(QStringLiteral("prtypeid"), false);
    contract.SetLoadLookupValues(QStringLiteral("customerid"), false);
    contract.Filters().AddFilter(QStringLiteral("id"), AContractDBID);
    contract.Open();
    if (contract.RecordCount() > 0) {
      productType = VarToInt64Def(contract.Value(QStringLiteral("prtypeid")), -1);
      // The stored customer replaces only an exact -1; other values such as 0 are kept and later
      // count as no customer.
      if (customer == -1)
        customer = VarToInt64Def(contract.Value(QStringLiteral("customerid")), -1);
    }
  }
  // Without a product type (for example, an add with none given) no record set is fetched and the
  // call fails with false.
  if (productType <= 0)
    return false;
  // The host is created lazily on first use and then kept for the data module's lifetime.
  if (!FContractRecordSetHost)
    FContractRecordSetHost = std::make_unique<TContractRecordSetHost>(Database());
  bool fromCache = false;
  // Sets are fetched per product type; fromCache reports whether this set was already configured
  // by an earlier call.
  auto* rs = static_cast<TAddEditContractRecordSet*>(FContractRecordSetHost->GetRecordSet(productType, fromCache));
  QString fieldSettings, recUID;
  try {
    QString schema;
    qint64 initialState = -1;
    // This runs on every call, cached or not, because the settings identifier and record UID feed
    // the sender built below.
    fieldSettings = GetFieldSettingsIdentifierByProductType(productType, schema, initialState, recUID);
    // One-time setup of a new set: handler, product type, initial state and schema stay with the
    // cached set.
    if (!fromCache) {
      ++FContractSetUps;
      rs->OnFieldChanged = [this](TQVCustomRecordSet* ASender, int ARecNo, int AFieldIndex) {
        ContractRecordSetFieldChanged(ASender, ARecNo, AFieldIndex);
      };
      rs->FProcuctTypeDBID = productType;
      rs->FDefaultContractStateID = initialState;
      rs->SetSchemaVariable(0, productType);
      rs->SetSchemaVariable(2, initialState > 0 ? QVariant(initialState) : QVariant());
      rs->SetSchemaName(schema.isEmpty() ? QStringLiteral("nwm_products") : schema);
      rs->FormDesignerIdentifier = recUID;
    }
    // Defaults and the customer change from call to call, so they are set even on a cached set; a
    // customer of 0 or less becomes null.
    rs->DefaultValues = ADefaultValues;
    rs->SetSchemaVariable(1, customer > 0 ? QVariant(customer) : QVariant());
  } catch (...) {
    // The set is not yet handed to ShowRecordSetEditor, so it is released here before the
    // exception is passed on.
    FContractRecordSetHost->Release(rs);
    throw;
  }
  // The lambda captures locals by reference; that holds because ShowRecordSetEditor calls it
  // before returning, after InitByDBID has loaded the row whose "prtypeid" the sender checks.
  return ShowRecordSetEditor(*FContractRecordSetHost, rs, AAction, AContractDBID, AModal, AFinishEvent, [&] {
    return CreateContractActionSender(rs, APositionX, APositionY, fieldSettings, recUID, true);
  });
}

bool TdmPluginNWMCalculations::DoAddEditClaim(int AAction, qint64& AClaimDBID, int APositionX, int APositionY, qint64 AProcuctTypeDBID,
                                              qint64 ACustomerDBID, const QVariantMap& ADefaultValues, int AModal,
                                              const std::function<void(bool)>& AFinishEvent) {
  Q_UNUSED(APositionX);
  Q_UNUSED(APositionY);
  if (!FClaimRecordSetHost)
    FClaimRecordSetHost = std::make_unique<TCVBNonModalRecordSetHost>(Database());
  bool fromCache = false;
  // Key 0 gives one shared claim set, so the schema variables are added only once, when the set is
  // new.
  TCVBNonModalRecordSet* rs = FClaimRecordSetHost->GetRecordSet(0, fromCache);
  if (!fromCache) {
    rs->AddSchemaVariable(QStringLiteral("prtypeid"));
    rs->AddSchemaVariable(QStringLiteral("customerid"));
    rs->SetSchemaName(QStringLiteral("nwm_claims"));
    rs->FormDesignerIdentifier = ClaimFormIdentifier;
  }
  // Variable 0 is "prtypeid" and 1 is "customerid", in the order they were added; IDs of 0 or less
  // are passed as null.
  rs->SetSchemaVariable(0, AProcuctTypeDBID > 0 ? QVariant(AProcuctTypeDBID) : QVariant());
  rs->SetSchemaVariable(1, ACustomerDBID > 0 ? QVariant(ACustomerDBID) : QVariant());
  rs->DefaultValues = ADefaultValues;
  return ShowRecordSetEditor(*FClaimRecordSetHost, rs, AAction, AClaimDBID, AModal, AFinishEvent, nullptr);
}

bool TdmPluginNWMCalculations::DoAddEditContractInvoice(int AAction, qint64& AContractInvoiceDBID, int APositionX, int APositionY,
                                                        qint64 AContractDBID, const QVariantMap& ADefaultValues, int AModal,
                                                        const std::function<void(bool)>& AFinishEvent) {
  Q_UNUSED(APositionX);
  Q_UNUSED(APositionY);
  if (!FContractInvoiceRecordSetHost)
    FContractInvoiceRecordSetHost = std::make_unique<TCVBNonModalRecordSetHost>(Database());
  bool fromCache = false;
  // Key 0 gives one shared invoice set, whose single variable "contractid" is filled on each call.
  TCVBNonModalRecordSet* rs = FContractInvoiceRecordSetHost->GetRecordSet(0, fromCache);
  if (!fromCache) {
    rs->AddSchemaVariable(QStringLiteral("contractid"));
    rs->SetSchemaName(QStringLiteral("nwm_contractinvoices"));
    rs->FormDesignerIdentifier = ContractInvoiceFormIdentifier;
  }
  rs->SetSchemaVariable(0, AContractDBID > 0 ? QVariant(AContractDBID) : QVariant());
  rs->DefaultValues = ADefaultValues;
  return ShowRecordSetEditor(*FContractInvoiceRecordSetHost, rs, AAction, AContractInvoiceDBID, AModal, AFinishEvent, nullptr);
}

// Initialises the set for the action and opens the editor. A failure frees the set unless the host keeps
// it; a kept set stays for the next call.
bool TdmPluginNWMCalculations::ShowRecordSetEditor(TCVBNonModalRecordSetHost& AHost, TCVBNonModalRecordSet* ARecordSet, int AAction,
                                                   qint64& ADBID, int AModal, const std::function<void(bool)>& AFinishEvent,
                                                   const std::function<TRecordSetActionPositionSender()>& ASender) {
  bool result = false;
  try {
    // Initialising comes first, so a sender factory already sees the row loaded for the action.
    ARecordSet->InitByDBID(AAction, ADBID);
    // The sender is a local that stays alive through ExecuteAction, which receives its address or
    // null when no factory was given.
    const TRecordSetActionPositionSender sender = ASender ? ASender() : TRecordSetActionPositionSender{};
    result = ARecordSet->ExecuteAction(AAction, ASender ? &sender : nullptr, AModal, AFinishEvent);
    // Only a successful add in an editor that is not non-modal reports the new row's ID back; a
    // non-modal editor may not have posted yet.
    if (AAction == rsaAdd && result && AModal != rsmNonModal)
      ADBID = ARecordSet->ActiveRowID();
  } catch (...) {
    // An editor that is already open keeps using the set, so it is released only when no editor
    // holds it.
    if (!ARecordSet->EditorOpen())
      AHost.Release(ARecordSet);
    throw;
  }
  // A set the host does not keep lives while its editor is open; a modal editor has closed already.
  if (!ARecordSet->EditorOpen())
    AHost.Release(ARecordSet);
  return result;
}
