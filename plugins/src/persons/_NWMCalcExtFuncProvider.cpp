#include "_NWMCalcExtFuncProvider.h"

#include "_dmPluginNWMCalculations.h"
#include "_dmPluginQVNWMMain.h"
#include "host/rtl/Exceptions.h"
#include "plugins/src/shared/_ContractFormula.h"

bool TNWMCalcExtFuncProvider::GetInterface(const TGUID& iid, void** obj) {
  return GetInterfaceOf<INWMCalcExtFunc, IExtFuncPlugin, INWMCalcRunControl>(this, iid, obj) ||
         TUncountedInterfacedObject::GetInterface(iid, obj);
}

void TNWMCalcExtFuncProvider::NotAvailableYet(const char* AOperation) {
  throw Exception(QStringLiteral("INWMCalcExtFunc.%1 is not available yet").arg(QLatin1String(AOperation)));
}

TdmPluginQVNWMMain& TNWMCalcExtFuncProvider::PersonsMain(const char* AOperation) {
  if (!dmPluginQVNWMMain)
    throw Exception(QStringLiteral("INWMCalcExtFunc.%1: the persons main data module is not loaded").arg(QLatin1String(AOperation)));
  return *dmPluginQVNWMMain;
}

void TNWMCalcExtFuncProvider::RegisterCalcClient(INWMCalcClient* AClient) {
  FOwner->CalcModules().RegisterCalcClient(AClient);
}

void TNWMCalcExtFuncProvider::UnregisterCalcClient(INWMCalcClient* AClient) {
  FOwner->CalcModules().UnregisterCalcClient(AClient);
}

void TNWMCalcExtFuncProvider::Do_WriteLog(const QString& AMsg, TLogType LogType, TLogLevel LogLevel,
                                          TQVCalcErrorJumpType ACalcErrorJumpType, qint64 AJumpDBID) {
  FOwner->WriteLog(AMsg, LogType, LogLevel, nullptr, ACalcErrorJumpType, AJumpDBID);
}

TDateTime TNWMCalcExtFuncProvider::Get_LatestExecuteCalcPass() {
  return FOwner->GetLatestExecuteCalcPass();
}

void TNWMCalcExtFuncProvider::Do_Progress(const QString& ACaption, int ACurrent, int AMax) {
  FOwner->DoProgress(ACaption, ACurrent, AMax);
}

qint64 TNWMCalcExtFuncProvider::Get_SellingPartnerAssignmentID() {
  return dmPluginQVNWMMain ? dmPluginQVNWMMain->SellingPartnerAssignmentDBID() : -1;
}

IntfPtr<IPersonStructure> TNWMCalcExtFuncProvider::Get_NewPersonStructure(qint64 ASalesPersonTypeID) {
  return FOwner->NewPersonStructure(ASalesPersonTypeID);
}

qint64 TNWMCalcExtFuncProvider::Get_DealerAssignmentID() {
  return dmPluginQVNWMMain ? qint64(dmPluginQVNWMMain->HandlerAssignmentDBID()) : -1;
}

qint64 TNWMCalcExtFuncProvider::Get_CurrentCalcPassID() {
  return FOwner->CurrentCalcPass();
}

qint64 TNWMCalcExtFuncProvider::Get_CompanyDBID() {
  return dmPluginQVNWMMain ? dmPluginQVNWMMain->CompanyDBID() : -1;
}

TNWMPluginModeSet TNWMCalcExtFuncProvider::GetPluginModes() {
  return FOwner->RunMode();
}

QString TNWMCalcExtFuncProvider::Get_DefaultBookingText() {
  return dmPluginQVNWMMain ? dmPluginQVNWMMain->DefaultBookingText() : QString();
}

QStringList TNWMCalcExtFuncProvider::Get_CalcModuleList(TModuleTypeSet AModules) {
  QStringList lines;
  for (TCalcModule* module : FOwner->CalcModules().OfType(AModules))
    lines.append(module->ModuleID() + u'=' + module->Title());
  return lines;
}

TDateTime TNWMCalcExtFuncProvider::Get_PreviousCalcToDate() {
  return FOwner->PreviousCalcToDate();
}

TDateTime TNWMCalcExtFuncProvider::Get_CurrentCalcToDate() {
  return FOwner->CurrentCalcToDate();
}

QString TNWMCalcExtFuncProvider::Get_ContratFieldForUnitType(TContractUnitType AContractUnitType) {
  switch (AContractUnitType) {
  case cutUnits:
    return QStringLiteral("unitamount");
  case cutScore:
    return QStringLiteral("contractscore");
  case cutKVGScore:
    return QStringLiteral("kvgcontractscore");
  case cutUnitsSell:
    return QStringLiteral("unitamountsell");
  case cutUnitsReccuring:
    return QStringLiteral("unitamountrecurring");
  case cutUnitsStock:
    return QStringLiteral("unitamountstock");
  }
  throw Exception(QStringLiteral("Unknown contract unit type %1").arg(int(AContractUnitType)));
}

QList<IntfPtr<INWMCalc>> TNWMCalcExtFuncProvider::Get_CalcModules(TModuleTypeSet ATypes) {
  QList<IntfPtr<INWMCalc>> result;
  for (TCalcModule* module : FOwner->CalcModules().OfType(ATypes))
    result.append(module->FCalc);
  return result;
}

bool TNWMCalcExtFuncProvider::ExecuteCalcModules(const QStringList& AModuleIDs, TDateTime ACalcToDate) {
  QList<TCalcModule*> modules;
  for (const QString& id : AModuleIDs) {
    TCalcModule* module = FOwner->CalcModules().ByModuleID(id);
    if (!module)
      throw Exception(QStringLiteral("No calculation module with the id \"%1\" is registered").arg(id));
    modules.append(module);
  }
  return FOwner->ExecuteCalcModules(modules, ACalcToDate);
}

bool TNWMCalcExtFuncProvider::DeleteCalculation(qint64 ACalcPassDBID) {
  return FOwner->DeleteCalculation(ACalcPassDBID, true);
}

bool TNWMCalcExtFuncProvider::CanDeleteCalculation(qint64 ACalcPassDBID) {
  return FOwner->CanDeleteCalculation(ACalcPassDBID);
}

TDateTime TNWMCalcExtFuncProvider::GetLatestExecuteCalcPass() {
  return FOwner->GetLatestExecuteCalcPass();
}

QString TNWMCalcExtFuncProvider::GetText(const QString& AKey) {
  return FOwner->GetText(AKey);
}

void TNWMCalcExtFuncProvider::SetOnWriteLog(TWriteLogEvent AEvent) {
  if (!AEvent) {
    FOwner->OnWriteLog = nullptr;
    return;
  }
  FOwner->OnWriteLog = [AEvent](TdmPluginNWMCalculations*, const QString& AMsg, TLogType ALogType,
                                TQVCalcErrorJumpType AJumpType, qint64 AJumpDBID) {
    AEvent(AMsg, ALogType, AJumpType, AJumpDBID);
  };
}

void TNWMCalcExtFuncProvider::SetOnCalcBegin(TCalcBeginEvent AEvent) {
  if (!AEvent) {
    FOwner->OnCalcBegin = nullptr;
    return;
  }
  FOwner->OnCalcBegin = [AEvent](TdmPluginNWMCalculations*, TCalcModule* AModule, const QString& AModuleStr) {
    AEvent(AModule ? AModule->ModuleID() : QString(), AModuleStr);
  };
}

void TNWMCalcExtFuncProvider::SetOnCalcEnd(TCalcEndEvent AEvent) {
  if (!AEvent) {
    FOwner->OnCalcEnd = nullptr;
    return;
  }
  FOwner->OnCalcEnd = [AEvent](TdmPluginNWMCalculations*, bool ASuccess, bool ACloseOnSuccess) {
    AEvent(ASuccess, ACloseOnSuccess);
  };
}

// Operations whose work comes with the bookings, sums, look-ups and editing hooks of the engine.
bool TNWMCalcExtFuncProvider::Do_AddProductAccountRecord(IContractInfos*, qint64, qint64, qint64, qint64, TDateTime, const QString&, double, double, double, INamedVariantListData*, double, qint64) {
  NotAvailableYet("Do_AddProductAccountRecord");
}

bool TNWMCalcExtFuncProvider::Do_AddProductBruttoRecord(IContractInfos*, qint64, qint64, qint64, qint64, qint64, TDateTime, const QString&, double, double, qint64&, bool, bool, double, const QString&, const QString&, TAccountBackBookMode, bool, INamedVariantListData*, double, qint64, TMasterAmountType) {
  NotAvailableYet("Do_AddProductBruttoRecord");
}

bool TNWMCalcExtFuncProvider::Do_AddProductTypeAccountRecord(IContractInfos*, qint64, TDateTime, double, double, qint64, qint64) {
  NotAvailableYet("Do_AddProductTypeAccountRecord");
}

bool TNWMCalcExtFuncProvider::Do_CalculateSum(qint64, qint64, qint64, TDateTime, TDateTime, TDateTime, TWinPartMode, qint64, IntfPtr<IContractInfos>&, bool, INWMCalcInfo*) {
  NotAvailableYet("Do_CalculateSum");
}

bool TNWMCalcExtFuncProvider::Do_CalculateProductSum(qint64, qint64, TDateTime, TDateTime, TDateTime, TWinPartMode, qint64&, double&, double&, double&, double&, bool, INWMCalcInfo*, bool, const TSortedIntegerList*) {
  NotAvailableYet("Do_CalculateProductSum");
}

bool TNWMCalcExtFuncProvider::Get_ContractInfo(qint64, qint64, qint64, TDateTime, IntfPtr<IContractInfos>&, INWMCalcInfo*) {
  NotAvailableYet("Get_ContractInfo");
}

QString TNWMCalcExtFuncProvider::Get_PayRecordTypeCaption(qint64) {
  NotAvailableYet("Get_PayRecordTypeCaption");
}

bool TNWMCalcExtFuncProvider::Get_ContractMaxFull(qint64, TDateTime, TDateTime&, TWinPartMode, bool, double&) {
  NotAvailableYet("Get_ContractMaxFull");
}

TBreakDownMode TNWMCalcExtFuncProvider::Get_BreakDownMode(qint64) {
  NotAvailableYet("Get_BreakDownMode");
}

qint64 TNWMCalcExtFuncProvider::Get_ResponsibleForCustomer(qint64) {
  NotAvailableYet("Get_ResponsibleForCustomer");
}

qint64 TNWMCalcExtFuncProvider::Get_PayRecTypeIDByCaption(const QString&) {
  NotAvailableYet("Get_PayRecTypeIDByCaption");
}

qint64 TNWMCalcExtFuncProvider::Get_ProductTypeIDByCaption(const QString&) {
  NotAvailableYet("Get_ProductTypeIDByCaption");
}

TSortedIntegerList TNWMCalcExtFuncProvider::Get_AccountTypeIDListByFunction(TAccountFunction) {
  NotAvailableYet("Get_AccountTypeIDListByFunction");
}

bool TNWMCalcExtFuncProvider::Do_AddPayOutRecord(qint64, TDateTime, double, double, qint64, qint64, qint64, qint64, const QString&, qint64) {
  NotAvailableYet("Do_AddPayOutRecord");
}

bool TNWMCalcExtFuncProvider::Do_AddAccountRecord(IContractInfos*, qint64, qint64, double, TDateTime, const QString&, qint64, qint64, qint64, TStructBookingMode, double, qint64, bool, double, double, bool, INamedVariantListData*, bool, bool, bool) {
  NotAvailableYet("Do_AddAccountRecord");
}

QVariant TNWMCalcExtFuncProvider::Get_AccountTypeInfo(qint64, const QString&) {
  NotAvailableYet("Get_AccountTypeInfo");
}

bool TNWMCalcExtFuncProvider::Do_EditContract(qint64, int, int, qint64) {
  NotAvailableYet("Do_EditContract");
}

qint64 TNWMCalcExtFuncProvider::Do_AddContract(qint64, qint64, int, int, INamedVariantListData*) {
  NotAvailableYet("Do_AddContract");
}

void TNWMCalcExtFuncProvider::FillProductsPopUp(QMenu*, const std::function<void(QAction*)>&) {
  NotAvailableYet("FillProductsPopUp");
}

bool TNWMCalcExtFuncProvider::Do_CalculateSellingPartnerAccountSum(qint64, qint64, TDateTime, TDateTime, TWinPartMode, qint64, double&, double&, double&, double&, double&, double&, int&, qint64, INWMCalcInfo*, bool, qint64, TStructBookingMode, bool) {
  NotAvailableYet("Do_CalculateSellingPartnerAccountSum");
}

bool TNWMCalcExtFuncProvider::Get_ContractTypedOptionValues(qint64, double&, double&) {
  NotAvailableYet("Get_ContractTypedOptionValues");
}

double TNWMCalcExtFuncProvider::Do_CalcAmountByTypedOptionValues(IQVDataRecordEx*, int) {
  NotAvailableYet("Do_CalcAmountByTypedOptionValues");
}

double TNWMCalcExtFuncProvider::Do_CalcAmountByTypedContractProducts(IQVDataRecordEx*, int) {
  NotAvailableYet("Do_CalcAmountByTypedContractProducts");
}

bool TNWMCalcExtFuncProvider::Do_CalcContractProvision(IQVDataRecordEx*, int, double&, qint64&, double&) {
  NotAvailableYet("Do_CalcContractProvision");
}

QString TNWMCalcExtFuncProvider::Get_CalcModuleByPayRecordType(qint64, TModuleType, bool) {
  NotAvailableYet("Get_CalcModuleByPayRecordType");
}

IntfPtr<IRecordFormulas> TNWMCalcExtFuncProvider::Get_ContractFormulas() {
  return IntfPtr<IRecordFormulas>(FOwner->ContractFormula());
}

void TNWMCalcExtFuncProvider::Do_BookBackContractBookings(IContractInfos*, qint64, qint64, qint64, TDateTime, double&, double&, qint64&, const QString&, TAccountBackBookMode, const QString&, const QString&, INamedVariantListData*, double, qint64) {
  NotAvailableYet("Do_BookBackContractBookings");
}

bool TNWMCalcExtFuncProvider::Get_StornoRuleSettings(qint64 ARuleID, TDateTime AOrigBookingDate, TDateTime AValutDate,
                                                     double& APrecent, IQVDataRecordEx* AContractData, int AContractRecNo) {
  return PersonsMain("Get_StornoRuleSettings")
      .GetStornoRuleSettings(ARuleID, AOrigBookingDate, AValutDate, APrecent, AContractData, AContractRecNo, FOwner->ContractFormula());
}

qint64 TNWMCalcExtFuncProvider::Get_StornoRuleIDByName(const QString& AName) {
  return PersonsMain("Get_StornoRuleIDByName").GetStornoRuleIDByName(AName);
}

qint64 TNWMCalcExtFuncProvider::Get_ContractTypedProductDBIDByName(const QString&) {
  NotAvailableYet("Get_ContractTypedProductDBIDByName");
}

bool TNWMCalcExtFuncProvider::Do_CalcContractUnits(IQVDataRecordEx*, int, double&, TContractUnitType) {
  NotAvailableYet("Do_CalcContractUnits");
}

TCancellationType TNWMCalcExtFuncProvider::Get_CancellationTypeByPamentReasonID(qint64) {
  NotAvailableYet("Get_CancellationTypeByPamentReasonID");
}

qint64 TNWMCalcExtFuncProvider::Get_PersonCalcModeGroupDBID(qint64) {
  NotAvailableYet("Get_PersonCalcModeGroupDBID");
}

double TNWMCalcExtFuncProvider::Get_CalculationParameterValueForPerson(qint64, qint64) {
  NotAvailableYet("Get_CalculationParameterValueForPerson");
}

qint64 TNWMCalcExtFuncProvider::Get_PaymentReasonIDByName(const QString&) {
  NotAvailableYet("Get_PaymentReasonIDByName");
}

QString TNWMCalcExtFuncProvider::Get_ProductTypeName(qint64) {
  NotAvailableYet("Get_ProductTypeName");
}

QString TNWMCalcExtFuncProvider::Get_ProductTypeRecUID(qint64) {
  NotAvailableYet("Get_ProductTypeRecUID");
}

qint64 TNWMCalcExtFuncProvider::Get_ProductTypeGroupID(qint64) {
  NotAvailableYet("Get_ProductTypeGroupID");
}

void TNWMCalcExtFuncProvider::Do_AddContractProductList(qint64, INamedVariantListRecords*, qint64, qint64, bool, const QString&) {
  NotAvailableYet("Do_AddContractProductList");
}

void TNWMCalcExtFuncProvider::Do_UpdateContractByStateField(IQVDataRecordEx*, int, qint64) {
  NotAvailableYet("Do_UpdateContractByStateField");
}

bool TNWMCalcExtFuncProvider::Do_AddSpecialProvision(INWMCalcRecord*, qint64, double, const QString&, qint64, TStructBookingMode, double&, qint64, double, double, qint64, qint64, INamedVariantListData*) {
  NotAvailableYet("Do_AddSpecialProvision");
}

QVariant TNWMCalcExtFuncProvider::Get_ContractTypedProductValue(qint64, const QString&) {
  NotAvailableYet("Get_ContractTypedProductValue");
}

QVariant TNWMCalcExtFuncProvider::Get_ContractTypedProductStateValue(qint64, const QString&) {
  NotAvailableYet("Get_ContractTypedProductStateValue");
}

qint64 TNWMCalcExtFuncProvider::Get_ContractStateIDByName(const QString&) {
  NotAvailableYet("Get_ContractStateIDByName");
}

TDateTime TNWMCalcExtFuncProvider::Get_NextDateByPaymentModeID(TDateTime, qint64) {
  NotAvailableYet("Get_NextDateByPaymentModeID");
}

QString TNWMCalcExtFuncProvider::Get_CurrentAGGProductValue(IQVDataRecord* AConstractProduct, TDateTime APerDate,
                                                            qint64 AContractDBID) {
  return PersonsMain("Get_CurrentAGGProductValue").GetCurrentAGGProductValue(AConstractProduct, APerDate, AContractDBID);
}

bool TNWMCalcExtFuncProvider::Do_CalcPremiumByTypedContractProducts(qint64, INamedVariantListData*) {
  NotAvailableYet("Do_CalcPremiumByTypedContractProducts");
}

bool TNWMCalcExtFuncProvider::Do_UpdatePremiumByTypedContractProducts(qint64, TDateTime) {
  NotAvailableYet("Do_UpdatePremiumByTypedContractProducts");
}

double TNWMCalcExtFuncProvider::Get_PremiumOfContract(qint64, IQVDataRecordEx*, int, TDateTime, bool, bool, int, bool) {
  NotAvailableYet("Get_PremiumOfContract");
}

bool TNWMCalcExtFuncProvider::EditContractInvoice(qint64, int, int) {
  NotAvailableYet("EditContractInvoice");
}

void TNWMCalcExtFuncProvider::UpdateContractInvoiceControllingData(IQVDataRecordEx*, int, bool) {
  NotAvailableYet("UpdateContractInvoiceControllingData");
}

void TNWMCalcExtFuncProvider::UpdateContractPremiumByInvoices(qint64, TDateTime, TDateTime) {
  NotAvailableYet("UpdateContractPremiumByInvoices");
}

void TNWMCalcExtFuncProvider::UpdateContractPremiumByInvoicesRS(IQVDataRecordEx*, int, TDateTime, TDateTime) {
  NotAvailableYet("UpdateContractPremiumByInvoicesRS");
}
