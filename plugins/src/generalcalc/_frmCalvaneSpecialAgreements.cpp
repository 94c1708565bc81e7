/*
 * Backs the special-agreements dialog with three parts: a grid source of one row per person, a
 * booking record that stands in for a contract booking so a calc item can run a trial, and the
 * dialog logic. SetContractID and SetCalcItem set the record sets' filters. LoadAgreements walks
 * the person structure upward from the starting person, adding a row for each person.
 * RecalcAgreements runs the calc item on a TNWMCalcRecord, whose callbacks add percentages through
 * AddPersonResult and log lines through AddLogLine. Edits to agreements set FNeedReCalc and queue
 * a recalculation through PostRecalc.
 */
#include "plugins/src/generalcalc/_frmCalvaneSpecialAgreements.h"

#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/calc/INWMCalcExtFunc.h"
#include "host/calc/IPersonItem.h"
#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/framework/MainInterface.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"
#include "host/framework/HostDatabase.h"

#include <QSet>

// ---- Rows of the result

namespace {
// The rows' changes between construction and destruction reach the grid as one reset.
struct TSourceUpdate {
  // BeginUpdate nests by counter, so guards nested inside one another still produce a single
  // reset.
  explicit TSourceUpdate(TcxAgreementDataSource& ASource) : Source(ASource) { Source.BeginUpdate(); }
  ~TSourceUpdate() { Source.EndUpdate(); }
  TcxAgreementDataSource& Source;
};
}  // namespace

// Rows are owned through unique_ptr, so the returned reference stays valid when later Add calls
// grow the vector, until that row is erased.
TAgreement& TcxAgreementDataSource::Add() {
  FItems.push_back(std::make_unique<TAgreement>());
  return *FItems.back();
}

// The loop walks backwards so that erasing index i never shifts a row not yet visited. Unexpected
// rows are dropped. Walked rows are kept and have their values cleared.
void TcxAgreementDataSource::ClearValues() {
  for (int i = Count() - 1; i >= 0; --i) {
    if (FItems[size_t(i)]->IsUnexpected)
      FItems.erase(FItems.begin() + i);
    else
      FItems[size_t(i)]->ClearValues();
  }
}

// Only the outermost call starts the reset. For example, two nested guards move the counter 0→1,
// which resets, and then 1→2, which does nothing.
void TcxAgreementDataSource::BeginUpdate() {
  if (FUpdating++ == 0)
    BeginReset();
}

// An EndUpdate with no matching BeginUpdate is ignored, so the counter never goes below zero.
void TcxAgreementDataSource::EndUpdate() {
  if (FUpdating > 0 && --FUpdating == 0)
    EndReset();
}

// Tags 0 to 3 match GetValue's columns. Tag 4 (the unexpected flag) and any other tag get an empty
// caption.
QString TcxAgreementDataSource::ColumnCaption(int ATag) const {
  static const char* const Keys[] = {"FRM_SAGNAME", "FRM_SAGCAREER", "FRM_SAGDIFF", "FRM_SAGTOTAL"};
  return ATag >= 0 && ATag < 4 ? FOwner->Dm().GetText(QLatin1String(Keys[ATag])) : QString();
}

// Returns the first row with that id. AddPersonResult only adds a row when this lookup fails, so
// it creates no duplicate ids.
TAgreement* TcxAgreementDataSource::ItemByAddressID(qint64 AAddressID) const {
  for (const auto& item : FItems)
    if (item->SellingPartnerID == AAddressID)
      return item.get();
  return nullptr;
}

QVariant TcxAgreementDataSource::GetValue(int ARecord, int AColumnTag) const {
  const TAgreement& row = GetItem(ARecord);
  switch (AColumnTag) {
  case 0: return row.Caption;
  case 1: return row.CarreerPercent;
  case 2: return row.DiffPercent;
  case 3: return row.TotalPercent;
  case 4: return row.IsUnexpected;
  }
  return {};
}

// ---- The trial's booking record

namespace calvane_agreements {

// The value date is taken once, when the record is constructed, and serves every run of that
// recalculation.
TNWMCalcRecord::TNWMCalcRecord(TfrmCalvaneSpecialAgreements* AForm) : FAgreementForm(AForm), FPay_ValDate(Now()) {}

TQVRecordSet& TNWMCalcRecord::RecordSet() const { return *FAgreementForm->qvrsContract; }

bool TNWMCalcRecord::GetInterface(const TGUID& iid, void** obj) {
  return GetInterfaceOf<INWMCalcRecord>(this, iid, obj) || GetInterfaceOf<INWMCalcInfo>(this, iid, obj) ||
         TUncountedInterfacedObject::GetInterface(iid, obj);
}

// Only the contract set's first row is read. With no row, a known field yields a null QVariant.
QVariant TNWMCalcRecord::Field(const QString& AField) const {
  TQVRecordSet& rows = RecordSet();
  if (rows.RecordCount() > 0)
    return rows.Value(0, AField);
  rows.Database().Catalogue().Schema(rows.SchemaName()).Field(AField);  // an unknown field raises
  return {};
}

// A null field gives 0.
qint64 TNWMCalcRecord::Id(const char* AField) const { return VarToInt64Def(Field(QLatin1String(AField)), 0); }

// Each result goes to the form under the query type currently set on the record: 0 for the run
// without agreements, 1 for the run with them. The other two arguments are ignored.
void TNWMCalcRecord::Do_PersonInformationQueryResult(qint64 AAddressID, double, double APercent, qint64) {
  FAgreementForm->AddPersonResult(FInformationQueryType, AAddressID, APercent);
}

void TNWMCalcRecord::Do_InformationQueryWriteLog(const QString& AMsg, TLogType LogType, TLogLevel) {
  FAgreementForm->AddLogLine(AMsg, LogType);
}

// The type comes from the catalogue, not from the value. Id and Integer both map to integer,
// DateTime splits by its DateKind, and every other type reads as a string.
TCalcRecordDataType TNWMCalcRecord::Get_DataType(const QString& FieldName) {
  TQVRecordSet& rows = RecordSet();
  const TCatalogueField& field = rows.Database().Catalogue().Schema(rows.SchemaName()).Field(FieldName);
  switch (field.Type) {
  case TDbType::Id:
  case TDbType::Integer:
    return crdtInteger;
  case TDbType::Float:
    return crdtFloat;
  case TDbType::DateTime:
    return field.DateKind == TDateKind::Date ? crdtDate : field.DateKind == TDateKind::Time ? crdtTime : crdtDateTime;
  default:
    return crdtString;
  }
}

// A null value gives an empty string. Floats and dates use invariant settings, so the text does
// not depend on the user's locale.
QString TNWMCalcRecord::Get_Value(const QString& FieldName) {
  const QVariant value = Field(FieldName);
  if (value.isNull())
    return {};
  const TFormatSettings settings = TFormatSettings::Invariant();
  switch (Get_DataType(FieldName)) {
  case crdtFloat: return FloatToStr(value.toDouble(), settings);
  case crdtDate: return DateToStr(value.toDouble(), settings);
  case crdtTime: return TimeToStr(value.toDouble(), settings);
  case crdtDateTime: return DateTimeToStr(value.toDouble(), settings);
  default: return VarToStr(value);
  }
}

double TNWMCalcRecord::Get_AsFloat(const QString& FieldName) { return VarToFloatDef(Field(FieldName), 0); }

// The record set reads stored values: both forms answer the stored id.
qint64 TNWMCalcRecord::Get_AsInteger(const QString& FieldName, bool) { return VarToInt64Def(Field(FieldName), 0); }

// A null value gives MinDateTime. Get_AsDate and Get_AsTime below return this same full value
// without splitting it.
TDateTime TNWMCalcRecord::Get_AsDateTime(const QString& FieldName) {
  const QVariant value = Field(FieldName);
  return value.isNull() ? MinDateTime : value.toDouble();
}

TDateTime TNWMCalcRecord::Get_AsDate(const QString& FieldName) { return Get_AsDateTime(FieldName); }
TDateTime TNWMCalcRecord::Get_AsTime(const QString& FieldName) { return Get_AsDateTime(FieldName); }

// Returns -1 while the engine plugin is not available.
qint64 TNWMCalcRecord::Get_CompanyID() {
  const IntfPtr<INWMCalcExtFunc> engine = FAgreementForm->Dm().NWMCalcClient.GetPlugin();
  return engine ? engine->Get_CompanyDBID() : -1;
}

// A null customer field passes customer id 0 to the engine.
qint64 TNWMCalcRecord::Get_CustomerResponsibleDBID() {
  const IntfPtr<INWMCalcExtFunc> engine = FAgreementForm->Dm().NWMCalcClient.GetPlugin();
  return engine ? engine->Get_ResponsibleForCustomer(Id("customerid")) : -1;
}

qint64 TNWMCalcRecord::Get_ProductTypeGroupDBID() {
  const IntfPtr<INWMCalcExtFunc> engine = FAgreementForm->Dm().NWMCalcClient.GetPlugin();
  return engine ? engine->Get_ProductTypeGroupID(Id("prtypeid")) : -1;
}

// Forwarded to the engine with this trial record as the booking. Without an engine the call
// returns false and leaves AAmountUsed unchanged.
bool TNWMCalcRecord::Do_AddSpecialProvision(qint64 AddressID, double Amount, const QString& Descr, qint64 PayRecordType,
                                            TStructBookingMode AStructBookingMode, double& AAmountUsed,
                                            qint64 AccountTypeID, double AProvisionsFactor, double AProvisionsPercent,
                                            qint64 AStornoBookingRuleID, qint64 APaymentSplitterTypeDBID,
                                            INamedVariantListData* AAccountRecAdvInfo) {
  const IntfPtr<INWMCalcExtFunc> engine = FAgreementForm->Dm().NWMCalcClient.GetPlugin();
  if (!engine)
    return false;
  return engine->Do_AddSpecialProvision(this, AddressID, Amount, Descr, PayRecordType, AStructBookingMode, AAmountUsed,
                                        AccountTypeID, AProvisionsFactor, AProvisionsPercent, AStornoBookingRuleID,
                                        APaymentSplitterTypeDBID, AAccountRecAdvInfo);
}

}  // namespace calvane_agreements

// ---- The dialog's behaviour

namespace {

// The dialog's filters are active unless their value is -1.
void SetAutoFilter(TQVRecordSet& ARows, const QString& AField, qint64 AValue) {
  // The filter always gets the value, but it only restricts rows when the value is not -1. An id
  // of -1 therefore lifts that restriction.
  ARows.SetFilter(AField, AValue);
  TDBSchemaFilters& filters = ARows.Filters();
  filters[filters.IndexOf(AField)].Active = AValue != -1;
}

}  // namespace

// Each agreement set starts with three inactive filters and three schema variables set to -1, so
// nothing narrows them until the setters run. FReceiver exists only as the context object for
// queued recalculations.
TfrmCalvaneSpecialAgreements::TfrmCalvaneSpecialAgreements(TdmCalvaneMain& ADm)
    : FDm(ADm), FAgreementDataSource(this), FReceiver(new QObject) {
  TDatabase& db = HostDatabaseRef();
  const auto agreements = [&db](const char* ASchema) {
    auto rows = std::make_unique<TQVRecordSet>(db, QLatin1String(ASchema));
    for (const char* field : {"carreertypeid", "producttypeid", "contractid"}) {
      rows->Filters().AddFilter(QLatin1String(field), -1).Active = false;
      rows->AddSchemaVariable(QLatin1String(field), -1);
    }
    return rows;
  };
  qvrsSpecialAgreements = agreements("nwmgc_carrerspecialagreements");
  qvrsSpecialFixAgreements = agreements("nwmgc_carrerspecialfixedagreements");
  qvrsCarreerType = std::make_unique<TQVRecordSet>(db, QStringLiteral("nwmgc_careertype"));
  qvrsCarreerType->Filters().AddFilter(QStringLiteral("id"), -1);
  qvrsContract = std::make_unique<TQVRecordSet>(db, QStringLiteral("nwm_products"));
  qvrsContract->Filters().AddFilter(QStringLiteral("id"), -1);
  for (TQVRecordSet* rows : {qvrsSpecialAgreements.get(), qvrsSpecialFixAgreements.get()}) {
    // A field change sets the pending flag. SpecialAgreementsFieldChanged decides whether to queue
    // the recalculation now.
    rows->OnFieldChanged = [this](TQVCustomRecordSet* ASender, int, int) { SpecialAgreementsFieldChanged(ASender); };
    // An agreement stored (its edit or new row done) or deleted: the trial follows it.
    rows->OnAfterPost = [this](TQVCustomRecordSet* ASender, int) { SpecialAgreementsAfterAction(ASender, rsactEdit, true); };
    rows->OnAfterAction = [this](TQVCustomRecordSet* ASender, int AAction, qint64, bool AResult) {
      SpecialAgreementsAfterAction(ASender, AAction, AResult);
    };
  }
  // Without an engine, FPersonStructure stays empty and LoadAgreements finds no starting person,
  // so the grid gets no rows.
  if (const IntfPtr<INWMCalcExtFunc> engine = FDm.NWMCalcClient.GetPlugin())
    FPersonStructure = engine->Get_NewPersonStructure(-1);
}

TfrmCalvaneSpecialAgreements::~TfrmCalvaneSpecialAgreements() = default;

// The value goes both into the filter and into the schema variable of the same name, so each
// agreement view receives it either way.
void TfrmCalvaneSpecialAgreements::SetAgreementFilter(const QString& AField, qint64 AValue) {
  for (TQVRecordSet* rows : {qvrsSpecialAgreements.get(), qvrsSpecialFixAgreements.get()}) {
    SetAutoFilter(*rows, AField, AValue);
    for (int i = 0; i < rows->SchemaVariableCount(); ++i)
      if (rows->SchemaVariableName(i) == AField)
        rows->SetSchemaVariable(i, AValue);
  }
}

void TfrmCalvaneSpecialAgreements::SetContractID(qint64 AID) {
  FContractID = AID;
  SetAgreementFilter(QStringLiteral("contractid"), AID);
  qvrsContract->SetFilter(QStringLiteral("id"), AID);
}

void TfrmCalvaneSpecialAgreements::SetProductTypeID(qint64 AID) {
  FProductTypeID = AID;
  SetAgreementFilter(QStringLiteral("producttypeid"), AID);
}

bool TfrmCalvaneSpecialAgreements::IsScriptClientItem() const {
  return FCalcItem && FCalcItem->Client() == &FDm.NWMCalcClientScript;
}

// Only script-client items supply a career type, namely their own DBID. Other items get -1, which
// disables the filter and also makes LoadAgreements skip the row walk.
void TfrmCalvaneSpecialAgreements::SetCalcItem(TNWMCalcItem* AItem) {
  FCalcItem = AItem;
  SetCarreerTypeID(IsScriptClientItem() ? AItem->DBID : -1);
}

void TfrmCalvaneSpecialAgreements::SetCarreerTypeID(qint64 AID) {
  FCarreerTypeID = AID;
  SetAgreementFilter(QStringLiteral("carreertypeid"), AID);
  qvrsCarreerType->SetFilter(QStringLiteral("id"), AID);
}

// The mode comes from the career type's structmode column. When there is no career type row, mode
// 0 is used.
TStructureMode TfrmCalvaneSpecialAgreements::StructureMode() {
  return ::StructureMode(qvrsCarreerType->RecordCount() > 0
                             ? int(qvrsCarreerType->Value(0, QStringLiteral("structmode")).toLongLong())
                             : 0);
}

void TfrmCalvaneSpecialAgreements::LoadAgreements() {
  qvrsContract->Refresh();
  // Without a career type id above 0, the refreshes and row walk are skipped and the grid keeps
  // the rows it already had.
  if (FCarreerTypeID > 0) {
    qvrsCarreerType->Refresh();
    qvrsSpecialAgreements->Refresh();
    qvrsSpecialFixAgreements->Refresh();
    const qint64 ownerID = qvrsContract->RecordCount() > 0 ? qvrsContract->AsInteger(QStringLiteral("ownerid")) : 0;
    IPersonItem* person = nullptr;
    // Any other mode leaves person null, which leaves the grid empty.
    switch (StructureMode()) {
    case stmStartAtSellingPartner:
      person = FPersonStructure ? FPersonStructure->GetItemByID(ownerID) : nullptr;
      break;
    case stmStartAtCustomerResponsible: {
      const IntfPtr<INWMCalcExtFunc> engine = FDm.NWMCalcClient.GetPlugin();
      const qint64 customer = qvrsContract->RecordCount() > 0 ? qvrsContract->AsInteger(QStringLiteral("customerid")) : 0;
      if (engine && FPersonStructure)
        person = FPersonStructure->GetItemByID(engine->Get_ResponsibleForCustomer(customer));
      break;
    }
    }
    FSellingPartnerItems.clear();
    const TSourceUpdate update(FAgreementDataSource);
    FAgreementDataSource.Clear();
    // Each person once: a cycle of boss links ends the walk at the person met again.
    QSet<qint64> visited;
    // The walk follows boss links until GetItemByID returns null or a person repeats. For example,
    // A→B→A adds rows A and B, then stops.
    for (; person && !visited.contains(person->GetID()); person = FPersonStructure->GetItemByID(person->GetBossID())) {
      visited.insert(person->GetID());
      TAgreement& row = FAgreementDataSource.Add();
      row.Caption = person->GetCaption();
      row.SellingPartnerID = person->GetID();
      FSellingPartnerItems.append({row.Caption, row.SellingPartnerID});
    }
  }
  UpdateCaption();
  // Setting the flag forces a recalculation even when no agreement changed.
  FNeedReCalc = true;
  RecalcAgreements();
}

void TfrmCalvaneSpecialAgreements::UpdateCaption() {
  const QString pnumber = qvrsContract->RecordCount() > 0 ? qvrsContract->AsString(QStringLiteral("pnumber")) : QString();
  // Script-client items and other items use different caption texts; both show the contract's
  // pnumber.
  FCaption = FDm.FormatText(IsScriptClientItem() ? QStringLiteral("IDS_CAP") : QStringLiteral("IDS_CAPNOC"), {pnumber});
}

// Does nothing unless a change, LoadAgreements, or RecalcMessage has set FNeedReCalc.
void TfrmCalvaneSpecialAgreements::RecalcAgreements() {
  if (!FNeedReCalc)
    return;
  {
    const TSourceUpdate update(FAgreementDataSource);
    FAgreementDataSource.ClearValues();
    FLogList.clear();
    FLogImages.clear();
    FLogTypes.clear();
    calvane_agreements::TNWMCalcRecord record(this);
    if (FCalcItem) {
      FCalcItem->Do_Start();  // an exception leaves the recalculation pending
      record.FPay_Amount = 100.0;
      record.FPay_DealedVolume = 100.0;
      record.FPay_CancellationHeightPercent = 0;
      try {
        // TStop calls Do_Stop on every way out of the try, including when an exception is logged
        // below, so each successful Do_Start is paired with a stop.
        struct TStop {
          TNWMCalcItem* Item;
          ~TStop() { Item->Do_Stop(); }
        } stop{FCalcItem};
        bool result = false;
        const auto execute = [&] {
          if (FCalcItem->OnExecuteCalcRecord)
            FCalcItem->OnExecuteCalcRecord(FCalcItem, &record, FPersonStructure.get(), result);
        };
        // Script items run twice. The query type 0 run fills CarreerPercent, and the type 1 run
        // fills DiffPercent. Other items run once, filling only DiffPercent.
        if (IsScriptClientItem()) {
          AddLogLine(FDm.GetText(QStringLiteral("IDS_SCNOSAGR")), ltInfo);
          record.FInformationQueryType = 0;
          execute();
          AddLogLine(FDm.GetText(QStringLiteral("IDS_SCNOSAGREND")), ltInfo);
          AddLogLine(FDm.GetText(QStringLiteral("IDS_SCSAGR")), ltInfo);
          record.FInformationQueryType = 1;
          execute();
          AddLogLine(FDm.GetText(QStringLiteral("IDS_SCSAGREND")), ltInfo);
        } else {
          record.FInformationQueryType = 1;
          execute();
        }
      } catch (const std::exception& e) {
        AddLogLine(QString::fromUtf8(e.what()), ltError);
      }
    }
    // DiffPercent holds the result with agreements. Subtracting the career share leaves the
    // difference, and Total restores the with-agreements value. For example, career 3 and
    // with-agreements 5 give diff 2 and total 5. Non-script items have career 0, so diff and total
    // both equal their single result.
    for (int i = 0; i < FAgreementDataSource.Count(); ++i) {
      TAgreement& row = FAgreementDataSource.GetItem(i);
      row.DiffPercent -= row.CarreerPercent;
      row.TotalPercent = row.DiffPercent + row.CarreerPercent;
    }
    // Not reached when Do_Start throws, so the flag stays set. A std::exception from a run is only
    // logged and does not prevent clearing.
    FNeedReCalc = false;
  }
  // Called after the guard's scope closes, so listeners see the grid after its reset has ended.
  if (OnRecalculated)
    OnRecalculated();
}

// An address outside the walked chain becomes an unexpected row captioned from the address plugin.
// Percentages accumulate, so repeated results for one person add up. A query type other than 0 or
// 1 creates the row but adds nothing.
void TfrmCalvaneSpecialAgreements::AddPersonResult(int AQueryType, qint64 AAddressID, double APercent) {
  TAgreement* row = FAgreementDataSource.ItemByAddressID(AAddressID);
  if (!row) {
    row = &FAgreementDataSource.Add();
    row->IsUnexpected = true;
    row->SellingPartnerID = AAddressID;
    row->Caption = TAdrivoPlugin::GetAddressCaption(AAddressID);
  }
  if (AQueryType == 0)
    row->CarreerPercent += APercent;
  else if (AQueryType == 1)
    row->DiffPercent += APercent;
}

// FLogList, FLogTypes and FLogImages grow together, so index i refers to the same line in all
// three. Log types not listed get image -1.
void TfrmCalvaneSpecialAgreements::AddLogLine(const QString& AText, TLogType ALogType) {
  FLogList.append(AText);
  FLogTypes.append(ALogType);
  switch (ALogType) {
  case ltError: FLogImages.append(110); break;
  case ltWarning: FLogImages.append(113); break;
  case ltInfo: FLogImages.append(49); break;
  case ltHint: FLogImages.append(85); break;
  default: FLogImages.append(-1);
  }
}

// While the sender is in edit or insert, only the flag is set. The recalculation then waits for
// the post, which runs SpecialAgreementsAfterAction.
void TfrmCalvaneSpecialAgreements::SpecialAgreementsFieldChanged(TQVCustomRecordSet* ASender) {
  FNeedReCalc = true;
  if (ASender->State() != rsEdit && ASender->State() != rsInsert)
    PostRecalc();
}

// A pending flag queues a recalculation after any action. A successful action 4 or 6 queues one
// even without the flag.
void TfrmCalvaneSpecialAgreements::SpecialAgreementsAfterAction(TQVCustomRecordSet*, int AAction, bool AResult) {
  if (FNeedReCalc || (AResult && (AAction == 4 || AAction == 6))) {
    FNeedReCalc = true;
    PostRecalc();
  }
}

// Queued, so the recalculation runs after the current record-set callback returns. Because
// FReceiver is the context object and is owned by the form, destroying the form drops a call still
// waiting in the queue.
void TfrmCalvaneSpecialAgreements::PostRecalc() {
  QMetaObject::invokeMethod(FReceiver.get(), [this] { RecalcMessage(); }, Qt::QueuedConnection);
}

// The queued call runs from the event loop: an error goes to the message service, never further.
void TfrmCalvaneSpecialAgreements::RecalcMessage() {
  // Rows still being edited are posted first, so the trial sees their stored values.
  try {
    for (TQVRecordSet* rows : {qvrsSpecialAgreements.get(), qvrsSpecialFixAgreements.get()})
      if (rows->State() == rsEdit || rows->State() == rsInsert)
        rows->Post();
    RecalcAgreements();
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
  }
}

// A set OnError handler replaces the message service. With neither a handler nor a main interface,
// the error is dropped.
void TfrmCalvaneSpecialAgreements::ShowError(const QString& AText) {
  if (OnError) {
    OnError(AText);
    return;
  }
  if (IMainInterface* main = FDm.MainInterface())
    main->Messages()->ShowMessage(mtError, AText);
}

// Out-of-range and unexpected rows are refused. For a walked person, the first career agreement
// naming them is selected, or a new one is created.
bool TfrmCalvaneSpecialAgreements::AgreementRowActivated(int ARow) {
  if (ARow < 0 || ARow >= FAgreementDataSource.Count() || FAgreementDataSource.GetItem(ARow).IsUnexpected)
    return false;
  const qint64 person = FAgreementDataSource.GetItem(ARow).SellingPartnerID;
  TQVRecordSet& rows = *qvrsSpecialAgreements;
  int found = -1;
  for (int i = 0; i < rows.RecordCount() && found < 0; ++i)
    if (VarToInt64Def(rows.Value(i, QStringLiteral("sellingpartnerid")), 0) == person)
      found = i;
  if (found < 0) {
    // Posting the new row fires OnAfterPost, which queues a recalculation.
    rows.Append();
    rows.SetValue(QStringLiteral("sellingpartnerid"), person);
    rows.Post();
  } else {
    rows.SetRecNo(found);
  }
  FShowCarreerAgreementsPage = true;
  return true;
}
