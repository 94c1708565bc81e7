/*
 * Answers the engine's look-up questions from several record sets. Contract values come from an
 * IContractInfos item when one answers, else from the owner's shared contract row. Person values
 * come from the owner's person structure, else from a filtered person view. Product and account
 * types come from the owner's record sets, and name and row look-ups come from six record sets
 * this class creates itself. Look-ups on those six go through a threaded clone that is destroyed
 * after each read, while the person view is reopened and closed for every person asked.
 */
#include "_NWMCalcLookups.h"
#include "_NWMThreadedClone.h"

#include "_dmPluginNWMCalculations.h"
#include "host/data/QVRecordSet.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/rtl/Exceptions.h"
#include "plugins/src/shared/_ContractPayModePeriodData.h"
#include "plugins/src/shared/_PersonStructure.h"

namespace {
// Field names used by every id and name search below; each table searched this way must carry
// both.
const QString ID = QStringLiteral("id");
const QString Descr = QStringLiteral("descr");

// Reads through the calling thread's clone, destroyed in every case.
template <class TRead>
auto ReadThroughClone(TQVRecordSet& ARecordSet, TRead&& ARead) {
  TQVCustomRecordSet* clone = ARecordSet.CreateThreadedClone();
  // TCloneEnd's destructor gives the clone back when the function leaves, also when
  // CheckForRefresh or ARead throws, so no path keeps a clone alive.
  struct TCloneEnd {
    TQVRecordSet& Original;
    TQVCustomRecordSet* Clone;
    ~TCloneEnd() { Original.DestroyThreadedClone(Clone); }
  } cloneEnd{ARecordSet, clone};
  clone->CheckForRefresh();
  // ARead's result is built before cloneEnd is destroyed, so the value is copied out while the
  // clone still exists.
  return ARead(*clone);
}

qint64 IDByDescr(TQVRecordSet& ARecordSet, const QString& AName) {
  return ReadThroughClone(ARecordSet, [&](TQVCustomRecordSet& ARows) {
    // Locate stops at the first row whose descr matches; a name found nowhere gives -1.
    return ARows.Locate(Descr, AName) ? ARows.AsInteger(ID) : qint64(-1);
  });
}

QVariant FieldOfRow(TQVRecordSet& ARecordSet, qint64 AID, const QString& AFieldName) {
  return ReadThroughClone(ARecordSet, [&](TQVCustomRecordSet& ARows) {
    // The field check comes before the row search, so an unknown field raises even for a missing
    // id, while a known field on a missing row gives a null QVariant.
    if (ARows.IndexOfField(AFieldName) < 0)
      throw Exception(QStringLiteral("\"%1\" has no field \"%2\"").arg(ARows.SchemaName(), AFieldName));
    return ARows.Locate(ID, AID) ? ARows.Value(AFieldName) : QVariant();
  });
}

qint64 IDOrNone(const QVariant& AValue) {
  // Null maps to the -1 used throughout as none; any other value goes through toLongLong, so a
  // non-numeric string gives 0, not -1.
  return AValue.isNull() ? -1 : AValue.toLongLong();
}
}  // namespace

TNWMCalcLookups::TNWMCalcLookups(TdmPluginNWMCalculations& AOwner) : FOwner(AOwner) {
  TDatabase& db = FOwner.DatabaseRef();
  qvrsQueryPerson = std::make_unique<TQVRecordSet>(db, QStringLiteral("nwm_struct_addressesdata_fields"));
  // The filter on id -1 keeps the person view empty until PersonValue sets a real id.
  qvrsQueryPerson->Filters().AddFilter(ID, -1);
  qvrsPaymentReasons = std::make_unique<TQVRecordSet>(db, QStringLiteral("nwm_paymentreasons"));
  qvrsContractStates = std::make_unique<TQVRecordSet>(db, QStringLiteral("nwm_contractstates"));
  qvrsContractStates->AddOrder(QStringLiteral("descr"));
  qvrsContractTypedProductTypes = std::make_unique<TQVRecordSet>(db, QStringLiteral("nwm_contracttypedproducttypes"));
  qvrsContractTypedProductStates =
      std::make_unique<TQVRecordSet>(db, QStringLiteral("nwm_contracttypedproductstates"));
  qvrsPaymentModes = std::make_unique<TQVRecordSet>(db, QStringLiteral("nwm_paymentmods"));
  // Only shipperiodid is selected; FieldOfRow reads nothing else from the pay modes.
  qvrsPaymentModes->SetSelectFields({QStringLiteral("shipperiodid")});
}

TNWMCalcLookups::~TNWMCalcLookups() = default;

// The engine's shared row of the contract: the booking's records read the same one.
QVariant TNWMCalcLookups::ContractValue(IContractInfos* ContractInfos, qint64 AContractDBID, const QString& AField) {
  // ContractInfos is not consulted here; the public getters ask it before falling back to this.
  Q_UNUSED(ContractInfos);
  const std::shared_ptr<TQVRecordSet> rows = FOwner.SharedContractRow(QStringLiteral("@table:nwm_products"), AContractDBID);
  // An empty result raises rather than giving null, so a missing contract is never mistaken for an
  // empty field.
  if (rows->RecordCount() == 0)
    throw Exception(QStringLiteral("Can't query informations for contract id ") + QString::number(AContractDBID));
  return rows->Value(0, AField);
}

qint64 TNWMCalcLookups::GetContractCurrencyDBID(IContractInfos* ContractInfos, qint64 AContractDBID) {
  // If ContractInfos is null or has no item for the id, the contract row answers; a null
  // currencyid there gives -1.
  if (ContractInfos)
    if (IntfPtr<IContracInfoItem> item = ContractInfos->Get_ItemByDBID(AContractDBID))
      return item->Get_CurrencyDBID();
  return IDOrNone(ContractValue(ContractInfos, AContractDBID, QStringLiteral("currencyid")));
}

qint64 TNWMCalcLookups::GetContractOwnerDBID(IContractInfos* ContractInfos, qint64 AContractDBID) {
  if (ContractInfos)
    if (IntfPtr<IContracInfoItem> item = ContractInfos->Get_ItemByDBID(AContractDBID))
      return item->Get_SellingpartnerDBID();
  return IDOrNone(ContractValue(ContractInfos, AContractDBID, QStringLiteral("ownerid")));
}

void TNWMCalcLookups::GetContractNumber(IContractInfos* ContractInfos, qint64 AContractDBID, QString& ANumber) {
  // Cleared first, so a throw from ContractValue leaves ANumber empty instead of holding the
  // caller's old text.
  ANumber.clear();
  if (ContractInfos)
    if (IntfPtr<IContracInfoItem> item = ContractInfos->Get_ItemByDBID(AContractDBID)) {
      ANumber = item->Get_ContractName();
      return;
    }
  ANumber = ContractValue(ContractInfos, AContractDBID, QStringLiteral("pnumber")).toString();
}

void TNWMCalcLookups::ResolveCurrencyDBID(qint64& ACurrencyDBID) {
  // Example: 0 or -1 becomes the base currency id; 1 and above are kept as given.
  if (ACurrencyDBID < 1)
    ACurrencyDBID = FOwner.Currencies().GetBaseCurrencyDBID();
}

QVariant TNWMCalcLookups::PersonValue(qint64 APersonDBID, const QString& AField) {
  TQVRecordSet& rows = *qvrsQueryPerson;
  // Closing before the filter change and again after reading keeps the shared view closed between
  // calls, so each call opens on its own person only; a missing person gives null, which callers
  // map to -1.
  rows.Close();
  rows.SetFilter(ID, APersonDBID);
  rows.Open();
  const QVariant value = rows.RecordCount() > 0 ? rows.Value(0, AField) : QVariant();
  rows.Close();
  return value;
}

qint64 TNWMCalcLookups::GetPersonCalcModeGroupID(qint64 APersonDBID) {
  // Ids of 0 or less return before any look-up; when PerStruct is null or lacks the person, the
  // person view is queried.
  if (APersonDBID <= 0)
    return -1;
  if (TPersonStructure* structure = FOwner.PerStruct())
    if (TPersonItem* person = structure->ItemByID(APersonDBID))
      return person->PersonCalcModeGroupDBID;
  return IDOrNone(PersonValue(APersonDBID, QStringLiteral("personcalcmodegroupid")));
}

qint64 TNWMCalcLookups::GetPersonCurrencyDBID(qint64 APersonDBID) {
  if (APersonDBID <= 0)
    return -1;
  if (TPersonStructure* structure = FOwner.PerStruct())
    if (TPersonItem* person = structure->ItemByID(APersonDBID))
      return person->CurrencyDBID;
  return IDOrNone(PersonValue(APersonDBID, QStringLiteral("currencyid")));
}

qint64 TNWMCalcLookups::GetResponsibleForCustomer(qint64 ACustomerDBID) {
  // Unlike the two getters above, there is no id check and no person structure: every call queries
  // the view, and an id of 0 or less is still sent to it.
  return IDOrNone(PersonValue(ACustomerDBID, QStringLiteral("responsibleid")));
}

// The module loads the product types in the background when it starts; a run that comes before that
// load has ended (or without an event loop to end it) reads them at once.
TQVRecordSet& TNWMCalcLookups::ProductTypes() {
  TQVRecordSet& rows = FOwner.ProductTypesRecordSet();
  if (rows.RefreshPending() || !rows.Active())
    rows.Refresh();
  else
    rows.CheckForRefresh();
  return rows;
}

QVariant TNWMCalcLookups::ProductTypeValue(qint64 AProductTypeDBID, const QString& AField) {
  TQVRecordSet& rows = ProductTypes();
  // Locate moves the module's shared product-type set itself, not a clone, so this path changes
  // that set's current row; ProductTypeCloneValue leaves it alone.
  return rows.Locate(ID, AProductTypeDBID) ? rows.Value(AField) : QVariant();
}

qint64 TNWMCalcLookups::GetProductTypeIDByCaption(const QString& ACaption) {
  TQVRecordSet& rows = ProductTypes();
  return rows.Locate(Descr, ACaption) ? rows.AsInteger(ID) : -1;
}

qint64 TNWMCalcLookups::GetProductTypeHandlerID(qint64 AProductTypeDBID) {
  return IDOrNone(ProductTypeValue(AProductTypeDBID, QStringLiteral("handler_id")));
}

TBreakDownMode TNWMCalcLookups::GetBreakDownMode(qint64 AProductTypeDBID) {
  // Negative ids give bdmAccountValue without a read; any stored bkdmode other than bdmShareValue,
  // including a null field or a missing row, also gives bdmAccountValue.
  if (AProductTypeDBID < 0)
    return bdmAccountValue;
  return ProductTypeValue(AProductTypeDBID, QStringLiteral("bkdmode")).toInt() == bdmShareValue ? bdmShareValue
                                                                                                  : bdmAccountValue;
}

qint64 TNWMCalcLookups::GetProductTypeCurrencyDBID(qint64 AProductTypeDBID) {
  return IDOrNone(ProductTypeValue(AProductTypeDBID, QStringLiteral("currencyid")));
}

QVariant TNWMCalcLookups::ProductTypeCloneValue(qint64 AProductTypeDBID, const QString& AField) {
  // Bypasses ProductTypes(), so the shared set is neither refreshed nor moved by these reads.
  TNWMThreadedClone rows(FOwner.ProductTypesRecordSet());
  return rows->Locate(ID, AProductTypeDBID) ? rows->Value(AField) : QVariant();
}

qint64 TNWMCalcLookups::GetProductTypeGroupID(qint64 AProductTypeDBID) {
  return IDOrNone(ProductTypeCloneValue(AProductTypeDBID, QStringLiteral("producttypegroupid")));
}

QString TNWMCalcLookups::GetProductTypeName(qint64 AProductTypeDBID) {
  return ProductTypeCloneValue(AProductTypeDBID, Descr).toString();
}

QString TNWMCalcLookups::GetProductTypeRecUID(qint64 AProductTypeDBID) {
  return ProductTypeCloneValue(AProductTypeDBID, QStringLiteral("globalrecuid")).toString();
}

TSortedIntegerList TNWMCalcLookups::GetAccountTypeIDListByFunction(TAccountFunction AFunction) {
  TQVRecordSet& rows = FOwner.AccountTypesRecordSet();
  // The set is opened only if it was closed, and closed again only in that case, so a caller that
  // had it open keeps it open.
  const bool wasOpen = rows.Active();
  if (!wasOpen)
    rows.Open();
  TSortedIntegerList ids;
  // Every row is scanned by index rather than located, so all account types with this function are
  // collected, not only the first.
  for (int i = 0; i < rows.RecordCount(); ++i)
    if (rows.Value(i, QStringLiteral("accountfunction")).toInt() == int(AFunction))
      ids.Add(rows.Value(i, ID).toLongLong());
  if (!wasOpen)
    rows.Close();
  return ids;
}

QVariant TNWMCalcLookups::GetAccountTypeInfo(qint64 AAccountTypeDBID, const QString& AInfoName) {
  TQVRecordSet& rows = FOwner.AccountTypesRecordSet();
  // Opens a closed set but, unlike the list above, leaves it open afterwards.
  if (!rows.Active())
    rows.Open();
  // The field check precedes Locate, so an unknown name raises even for a missing id; a known
  // field on a missing id gives null.
  if (rows.IndexOfField(AInfoName) < 0)
    throw Exception(QStringLiteral("Account types have no field \"%1\"").arg(AInfoName));
  return rows.Locate(ID, AAccountTypeDBID) ? rows.Value(AInfoName) : QVariant();
}

qint64 TNWMCalcLookups::GetContractTypedProductDBIDByName(const QString& AName) {
  return IDByDescr(*qvrsContractTypedProductTypes, AName);
}

qint64 TNWMCalcLookups::GetPaymentReasonIDByName(const QString& AName) {
  return IDByDescr(*qvrsPaymentReasons, AName);
}

qint64 TNWMCalcLookups::GetContractStateIDByName(const QString& AName) {
  return IDByDescr(*qvrsContractStates, AName);
}

TCancellationType TNWMCalcLookups::GetCancellationTypeByPaymentReasonID(qint64 APaymentReasonID) {
  const QVariant value = FieldOfRow(*qvrsPaymentReasons, APaymentReasonID, QStringLiteral("cancellationtype"));
  // Only the low byte is kept, e.g. a stored 0x0102 keeps 0x02; any byte other than cctPartially
  // or cctFull gives cctNone.
  const int type = value.toInt() & 0xFF;
  return type == cctPartially || type == cctFull ? TCancellationType(type) : cctNone;
}

QVariant TNWMCalcLookups::GetContractTypedProductValue(qint64 ATypedProductID, const QString& AFieldName) {
  return FieldOfRow(*qvrsContractTypedProductTypes, ATypedProductID, AFieldName);
}

QVariant TNWMCalcLookups::GetContractTypedProductStateValue(qint64 ATypedProductID, const QString& AFieldName) {
  return FieldOfRow(*qvrsContractTypedProductStates, ATypedProductID, AFieldName);
}

TDateTime TNWMCalcLookups::GetNextDateByPaymentModeID(TDateTime ADate, qint64 APaymentModeID) {
  const QVariant shipPeriod = FieldOfRow(*qvrsPaymentModes, APaymentModeID, QStringLiteral("shipperiodid"));
  // A null shipperiodid, from a missing pay mode or an empty field, returns ADate unchanged;
  // otherwise the period id goes to IncDateByPeriodValue.
  if (shipPeriod.isNull())
    return ADate;
  return TContractPayModePeriodData::IncDateByPeriodValue(ADate, shipPeriod.toInt());
}
