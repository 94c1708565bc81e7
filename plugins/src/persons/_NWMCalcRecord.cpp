/*
 * Implements the booking record handed to calculation items: reads of the contract's fields, and
 * booking calls forwarded to the calculations module. Contract reads go through ContractRow, which
 * fetches the owner's shared contract row for the current schema and product id and keeps it until
 * either changes. Each booking method runs its body through Booking, which logs and fails once
 * Expire has dropped the owner, and otherwise runs it under RunGuarded. Expire releases the held
 * row, contract infos and pay info, after which contract reads raise through Calculations.
 */
#include "_NWMCalcRecord.h"

#include "_NWMBookings.h"
#include "_NWMCalcGuard.h"
#include "_NWMCalcLookups.h"
#include "_NWMSpecialProvisions.h"
#include "_dmPluginQVNWMMain.h"
#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"

namespace {
const QString ContractsTable = QStringLiteral("@table:nwm_products");
const QString IDField = QStringLiteral("id");
}  // namespace

TNWMCalcRecord::TNWMCalcRecord(TdmPluginNWMCalculations* ACalculations) : FNWMCalculations(ACalculations) {}

TNWMCalcRecord::~TNWMCalcRecord() = default;

bool TNWMCalcRecord::GetInterface(const TGUID& iid, void** obj) {
  // Answers INWMCalcRecord, INWMCalcInfo and IObjectLife itself before asking the base class.
  return GetInterfaceOf<INWMCalcRecord, INWMCalcInfo, IObjectLife>(this, iid, obj) ||
         TInterfacedObject::GetInterface(iid, obj);
}

void TNWMCalcRecord::Expire() {
  FLifeToken.reset();
  FContractRecordSet.reset();
  FContractInfos.reset();
  FPay_Info.reset();
  // Cleared last; Calculations and Booking test this null to detect use after Expire.
  FNWMCalculations = nullptr;
}

TdmPluginNWMCalculations& TNWMCalcRecord::Calculations(const char* AOperation) const {
  // AOperation and FProductDBID only name the call in the message; the throw covers every use
  // after Expire.
  if (!FNWMCalculations)
    throw Exception(QStringLiteral("INWMCalcRecord.%1: the booking record of contract %2 was used after its forward "
                                   "returned")
                        .arg(QLatin1String(AOperation))
                        .arg(FProductDBID));
  return *FNWMCalculations;
}

template <class TBody>
bool TNWMCalcRecord::Booking(const char* AOperation, TBody&& ABody) {
  if (!FNWMCalculations) {
    // A script kept the record: the module's log still takes the line while the module is there.
    try {
      // Called only to build its message: with the owner gone it always throws. The catch sends
      // that text to the global module's log when that module exists, and false is returned either
      // way.
      Calculations(AOperation);
    } catch (const Exception& e) {
      if (dmPluginNWMCalculations)
        dmPluginNWMCalculations->WriteLog(e.Message(), ltError);
    }
    return false;
  }
  // A null info sends errors to the calculation log, not to an information query; the body answers
  // true only when the booking call does not throw.
  return RunGuarded(*FNWMCalculations, nullptr, [&] {
    ABody(*FNWMCalculations);
    return true;
  });
}

TQVRecordSet& TNWMCalcRecord::ContractRow() {
  TdmPluginNWMCalculations& calc = Calculations("contract field");
  // Refetched when no row is held or FProductDBID has changed since; Set_SchemaName drops the row,
  // so a schema change refetches too.
  if (!FContractRecordSet || FContractRecordSetID != FProductDBID) {
    FContractRecordSet = calc.SharedContractRow(FSchemaName, FProductDBID);
    FContractRecordSetID = FProductDBID;
  }
  return *FContractRecordSet;
}

IQVDataRecordEx* TNWMCalcRecord::Get_ContractData() {
  // Exposes the held shared row itself rather than a copy of its values.
  return &ContractRow();
}

QVariant TNWMCalcRecord::ContractValue(const QString& FieldName) {
  TQVRecordSet& rows = ContractRow();
  if (rows.RecordCount() > 0)
    return rows.Value(FieldName);
  // With no row, the catalogue lookup raises for an unknown field, so a bad name is not silently
  // null; a known field on a missing contract gives Null.
  rows.Database().Catalogue().Schema(rows.SchemaName()).Field(FieldName);  // an unknown field raises
  return Null();
}

TCalcRecordDataType TNWMCalcRecord::Get_DataType(const QString& FieldName) {
  TQVRecordSet& rows = ContractRow();
  // The type comes from the catalogue, not from the value, so it is known even when the contract
  // row is empty.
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
    // Every other database type reads as a string.
    return crdtString;
  }
}

// The field as the user reads it: dates in the host's date format, floats in the user's number format.
QString TNWMCalcRecord::Get_Value(const QString& FieldName) {
  const QVariant value = ContractValue(FieldName);
  // A null field gives an empty string before the type lookup runs.
  if (value.isNull())
    return {};
  const TFormatSettings settings = FormatSettings();
  switch (Get_DataType(FieldName)) {
  case crdtFloat:
    return FloatToStr(value.toDouble(), settings);
  case crdtDate:
    // Date and time fields are read as the double behind a TDateTime.
    return DateToStr(value.toDouble(), settings);
  case crdtTime:
    return TimeToStr(value.toDouble(), settings);
  case crdtDateTime:
    return DateTimeToStr(value.toDouble(), settings);
  default:
    return VarToStr(value);
  }
}

double TNWMCalcRecord::Get_AsFloat(const QString& FieldName) {
  return VarToFloatDef(ContractValue(FieldName), 0);
}

// Look-up display values never replace the stored id here, so both forms read the stored value.
qint64 TNWMCalcRecord::Get_AsInteger(const QString& FieldName, bool NoLookupData) {
  Q_UNUSED(NoLookupData);
  return VarToInt64Def(ContractValue(FieldName), 0);
}

TDateTime TNWMCalcRecord::Get_AsDate(const QString& FieldName) {
  return DateOf(Get_AsDateTime(FieldName));
}

TDateTime TNWMCalcRecord::Get_AsTime(const QString& FieldName) {
  const TDateTime value = Get_AsDateTime(FieldName);
  // A value at or below MinDateTime, a null field included, stays MinDateTime instead of becoming
  // a time of day.
  return value <= MinDateTime ? MinDateTime : TimeOf(value);
}

TDateTime TNWMCalcRecord::Get_AsDateTime(const QString& FieldName) {
  const QVariant value = ContractValue(FieldName);
  // Null becomes MinDateTime, the value Get_AsTime tests for.
  return value.isNull() ? MinDateTime : value.toDouble();
}

TFormatSettings TNWMCalcRecord::FormatSettings() const {
  // Also answers after Expire: without the owner or a main interface, the invariant settings
  // apply.
  IMainInterface* main = FNWMCalculations ? FNWMCalculations->MainInterface() : nullptr;
  return main ? main->FormatSettings() : TFormatSettings::Invariant();
}

void TNWMCalcRecord::Set_SchemaName(const QString& Value) {
  // An empty name means the contracts table; setting the schema already in use keeps the held row.
  const QString schema = Value.isEmpty() ? ContractsTable : Value;
  if (schema == FSchemaName)
    return;
  FSchemaName = schema;
  FContractRecordSet.reset();
}

QString TNWMCalcRecord::Get_SchemaName() {
  return FSchemaName;
}

qint64 TNWMCalcRecord::Get_CompanyID() {
  // Needs no owner, so it also answers after Expire; -1 when the main module is not there.
  return dmPluginQVNWMMain ? dmPluginQVNWMMain->CompanyDBID() : -1;
}

qint64 TNWMCalcRecord::Get_CustomerResponsibleDBID() {
  // Raises after Expire through Calculations; the customer id comes from this record's own getter.
  return Calculations("Get_CustomerResponsibleDBID").Lookups().GetResponsibleForCustomer(Get_CustomerDBID());
}

QString TNWMCalcRecord::Get_Pay_Descr(bool ADefault) {
  // The default text is used only when asked for and the stored description is empty, and only
  // while the main module exists.
  if (FPay_Descr.isEmpty() && ADefault && dmPluginQVNWMMain)
    return dmPluginQVNWMMain->DefaultBookingText();
  return FPay_Descr;
}

qint64 TNWMCalcRecord::Get_ProductTypeGroupDBID() {
  return Calculations("Get_ProductTypeGroupDBID").Lookups().GetProductTypeGroupID(Get_ProductTypeDBID());
}

bool TNWMCalcRecord::Do_AddProductAccountRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 ProductDBID,
                                                qint64 PayRecordTypeDBID, qint64 HandlerDBID, TDateTime ValDate,
                                                const QString& Descr, double Amount, double AmountIncome,
                                                double DealedVolume, INamedVariantListData* AInfo,
                                                double CancellationHeightPercent, qint64 PaymentReasonID) {
  return Booking("Do_AddProductAccountRecord", [&](TdmPluginNWMCalculations& ACalc) {
    // calcPass only receives the pass id, which this interface does not hand back; the fixed -1,
    // true and false fill arguments the interface does not expose.
    qint64 calcPass = -1;
    ACalc.Bookings().AddProductAccountRecord(ContractInfos, ExecuteDBID, ProductDBID, PayRecordTypeDBID, HandlerDBID,
                                             ValDate, Descr, Amount, AmountIncome, calcPass, -1, true, false,
                                             DealedVolume, AInfo, CancellationHeightPercent, PaymentReasonID);
  });
}

bool TNWMCalcRecord::Do_AddProductBruttoRecord(
    IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 ProductAccountRecordDBID, qint64 ProductDBID,
    qint64 PayRecordTypeDBID, qint64 HandlerDBID, TDateTime ValDate, const QString& Descr, double Amount,
    double AmountIncome, qint64& ABruttoRecDBID, bool DebAccount, bool DebAccountOnly, double DealedVolume,
    const QString& AForwardCalcModuleID, const QString& AForwardNegCalcModuleID, TAccountBackBookMode ABackBookMode,
    bool AForwardOnly, INamedVariantListData* AInfo, double CancellationHeightPercent, qint64 PaymentReasonID,
    TMasterAmountType AMasterAmountType) {
  return Booking("Do_AddProductBruttoRecord", [&](TdmPluginNWMCalculations& ACalc) {
    ACalc.Bookings().AddProductBruttoRecord(ContractInfos, ExecuteDBID, ProductAccountRecordDBID, ProductDBID,
                                            PayRecordTypeDBID, HandlerDBID, ValDate, Descr, Amount, AmountIncome,
                                            ABruttoRecDBID, DebAccount, DebAccountOnly, DealedVolume,
                                            AForwardCalcModuleID, AForwardNegCalcModuleID, ABackBookMode,
                                            AForwardOnly, AInfo, CancellationHeightPercent, PaymentReasonID,
                                            AMasterAmountType);
  });
}

// Person bookings through the storno reserve rules and the payment splitter come with their own
// part of the engine.
// The record passes itself: the splitter's product-type items and formulas read its contract.
bool TNWMCalcRecord::Do_AddAccountRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 AddressID, double Amount,
                                         TDateTime ValDate, const QString& Descr, qint64 PayRecordType, qint64 ProductDBID,
                                         qint64 ProductBruttoRecordDBID, TStructBookingMode AStructBookingMode,
                                         double DealedVolume, qint64 AccountTypeID, bool AIsPayOut, double AProvisionsFactor,
                                         double AProvisionsPercent, bool AIsOverRun, INamedVariantListData* AInfo,
                                         qint64 AStornoBookingRuleID, qint64 APaymentSplitterTypeDBID, bool ABookVol,
                                         bool ABookEVVol, bool ABookUVVol) {
  return Booking("Do_AddAccountRecord", [&](TdmPluginNWMCalculations& ACalc) {
    ACalc.AddAccountRecord(ContractInfos, ExecuteDBID, AddressID, Amount, ValDate, Descr, PayRecordType, ProductDBID,
                           ProductBruttoRecordDBID, AStructBookingMode, DealedVolume, AccountTypeID, AIsPayOut,
                           AProvisionsFactor, AProvisionsPercent, AIsOverRun, AInfo, AStornoBookingRuleID,
                           APaymentSplitterTypeDBID, ABookVol, ABookEVVol, ABookUVVol, this);
  });
}

// The participants' parts are single records: the storno rule and splitter type given do not apply.
bool TNWMCalcRecord::Do_AddSpecialProvision(qint64 AddressID, double Amount, const QString& Descr,
                                            qint64 PayRecordType, TStructBookingMode AStructBookingMode,
                                            double& AAmountUsed, qint64 AccountTypeID, double AProvisionsFactor,
                                            double AProvisionsPercent, qint64, qint64,
                                            INamedVariantListData* AAccountRecAdvInfo) {
  return Booking("Do_AddSpecialProvision", [&](TdmPluginNWMCalculations& ACalc) {
    ACalc.SpecialProvisions().AddSpecialProvision(this, AddressID, Amount, Descr, PayRecordType, AStructBookingMode,
                                                  AAmountUsed, AccountTypeID, AProvisionsFactor, AProvisionsPercent,
                                                  AAccountRecAdvInfo);
  });
}
