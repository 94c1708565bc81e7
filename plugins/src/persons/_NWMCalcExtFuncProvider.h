/*
 * Declares a single object that implements three host interfaces at once: the call-backs that
 * calculation modules use to read and book contract data, the run control that host programs use
 * to claim, start, cancel and delete calculation passes, and a booking batch runner. Every public
 * method is an override, so any of the three interface pointers reaches the same instance and the
 * same owner pointer. Interface queries go through the protected GetInterface override. The two
 * private static helpers both take an operation name, and neither needs an instance.
 */
#pragma once
// The calculation data module's call-back interface INWMCalcExtFunc, and the run control the host's
// programs use. Owned by the data module; its references are not counted. Operations whose work
// belongs to parts of the engine not built yet raise a clear error naming the operation.

#include "host/calc/INWMCalcBookingBatch.h"
#include "host/calc/INWMCalcExtFunc.h"
#include "host/calc/INWMCalcRunControl.h"

// Only pointers and references to these modules appear here, so forward declarations are enough
// and the header does not pull in their definitions.
class TdmPluginNWMCalculations;
class TdmPluginQVNWMMain;

// Because the base does not count references, an interface pointer obtained from this object stays
// valid only while the owning module keeps the object alive.
class TNWMCalcExtFuncProvider : public TUncountedInterfacedObject,
                                public INWMCalcExtFunc,
                                public INWMCalcRunControl,
                                public INWMCalcBookingBatch {
public:
  // The constructor stores the owner pointer as given and does not check it for null; explicit
  // stops a bare module pointer from converting to this type implicitly.
  explicit TNWMCalcExtFuncProvider(TdmPluginNWMCalculations* AOwner) : FOwner(AOwner) {}

  // INWMCalcExtFunc
  void RegisterCalcClient(INWMCalcClient* AClient) override;
  // Pairs with RegisterCalcClient and takes the same client pointer type, so a caller can register
  // and later unregister the same client.
  void UnregisterCalcClient(INWMCalcClient* AClient) override;
  // The jump type and database id given here are the same pair that ExecuteCalcLogJump takes,
  // which lets a log entry carry enough to jump back to its source.
  void Do_WriteLog(const QString& AMsg, TLogType LogType, TLogLevel LogLevel, TQVCalcErrorJumpType ACalcErrorJumpType, qint64 AJumpDBID) override;
  // Returns success as a bool, and AInfo carries extra named values with the booking, alongside
  // the fixed amount and volume fields.
  bool Do_AddProductAccountRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 ProductDBID, qint64 PayRecordTypeDBID, qint64 HandlerDBID, TDateTime ValDate, const QString& Descr, double Amount, double AmountIncome, double DealedVolume, INamedVariantListData* AInfo, double CancellationHeightPercent, qint64 PaymentReasonID) override;
  // The result record id comes back through ABruttoRecDBID, a non-const reference. ABackBookMode,
  // the two forward module ids, CancellationHeightPercent and PaymentReasonID match the parameters
  // of Do_BookBackContractBookings.
  bool Do_AddProductBruttoRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 ProductAccountRecordDBID, qint64 ProductDBID, qint64 PayRecordTypeDBID, qint64 HandlerDBID, TDateTime ValDate, const QString& Descr, double Amount, double AmountIncome, qint64& ABruttoRecDBID, bool DebAccount, bool DebAccountOnly, double DealedVolume, const QString& AForwardCalcModuleID, const QString& AForwardNegCalcModuleID, TAccountBackBookMode ABackBookMode, bool AForwardOnly, INamedVariantListData* AInfo, double CancellationHeightPercent, qint64 PaymentReasonID, TMasterAmountType AMasterAmountType) override;
  bool Do_AddProductTypeAccountRecord(IContractInfos* ContractInfos, qint64 ProductTypeDBID, TDateTime ValDate, double TotalAmount, double TotalShares, qint64 CurrencyDBID, qint64 ExRateDBID) override;
  // ContractInfos is a reference to an interface pointer, so the callee can set or replace the
  // contract information that the caller then uses.
  bool Do_CalculateSum(qint64 ProductTypeDBID, qint64 CurrencyDBID, qint64 ExRateDBID, TDateTime ContractStartDate, TDateTime FromValDate, TDateTime ToValDate, TWinPartMode WinPartMode, qint64 SellerDBID, IntfPtr<IContractInfos>& ContractInfos, bool OnlyActiveBookings, INWMCalcInfo* ANWMCalcInfo) override;
  // Currency, exchange rate, amount, win percent and max full are all outputs through references.
  // APayRecTypeDBID is a pointer to a const list, so the callee reads it but cannot change it.
  bool Do_CalculateProductSum(qint64 ProductDBID, qint64 ExRateDBID, TDateTime ContractStartDate, TDateTime FromValDate, TDateTime ToValDate, TWinPartMode WinPartMode, qint64& CurrencyDBID, double& ExRate, double& Amount, double& WinPercent, double& MaxFull, bool OnlyActiveBookings, INWMCalcInfo* ANWMCalcInfo, bool ARaiseExceptions, const TSortedIntegerList* APayRecTypeDBID) override;
  // Fills ContractInfos through its reference argument, in the same way as Do_CalculateSum.
  bool Get_ContractInfo(qint64 ProductTypeDBID, qint64 CurrencyDBID, qint64 ExRateDBID, TDateTime ContractDate, IntfPtr<IContractInfos>& ContractInfos, INWMCalcInfo* ANWMCalcInfo) override;
  // INWMCalcExtFunc and INWMCalcRunControl each declare a latest-pass getter, so this class has
  // two entry points spelled differently: this one and GetLatestExecuteCalcPass.
  TDateTime Get_LatestExecuteCalcPass() override;
  QString Get_PayRecordTypeCaption(qint64 PayRecordTypeDBID) override;
  void Do_Progress(const QString& ACaption, int ACurrent, int AMax) override;
  qint64 Get_SellingPartnerAssignmentID() override;
  // AtValDate and MaxFull are both written back to the caller, while GiveFirst is an input that
  // controls the search.
  bool Get_ContractMaxFull(qint64 ProductDBID, TDateTime ToValDate, TDateTime& AtValDate, TWinPartMode WinPartMode, bool GiveFirst, double& MaxFull) override;
  TBreakDownMode Get_BreakDownMode(qint64 ProductTypeDBID) override;
  IntfPtr<IPersonStructure> Get_NewPersonStructure(qint64 ASalesPersonTypeID) override;
  qint64 Get_ResponsibleForCustomer(qint64 CustomerDBID) override;
  qint64 Get_DealerAssignmentID() override;
  qint64 Get_CurrentCalcPassID() override;
  qint64 Get_PayRecTypeIDByCaption(const QString& ACaption) override;
  qint64 Get_ProductTypeIDByCaption(const QString& ACaption) override;
  qint64 Get_CompanyDBID() override;
  TNWMPluginModeSet GetPluginModes() override;
  // Returns the id list by value, so the caller gets its own sorted list.
  TSortedIntegerList Get_AccountTypeIDListByFunction(TAccountFunction AFunction) override;
  bool Do_AddPayOutRecord(qint64 AddressID, TDateTime ValDate, double APayOutAmount, double ADebAmount, qint64 ACurrencyID, qint64 ADebAccountTypeID, qint64 ADebAccountPayRecordType, qint64 APayRecordType, const QString& ADescr, qint64 APayOutRecordTypeID) override;
  bool Do_AddAccountRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 AddressID, double Amount, TDateTime ValDate, const QString& Descr, qint64 PayRecordType, qint64 ProductDBID, qint64 ProductBruttoRecordDBID, TStructBookingMode AStructBookingMode, double DealedVolume, qint64 AccountTypeID, bool AIsPayOut, double AProvisionsFactor, double AProvisionsPercent, bool AIsOverRun, INamedVariantListData* AInfo, bool ABookVol, bool ABookEVVol, bool ABookUVVol) override;
  QVariant Get_AccountTypeInfo(qint64 AccountTypeID, const QString& AInfoName) override;
  bool Do_EditContract(qint64 AContractDBID, int APositionX, int APositionY, qint64 AProcuctTypeDBID) override;
  qint64 Do_AddContract(qint64 ACustomerID, qint64 AProcuctTypeDBID, int APositionX, int APositionY, INamedVariantListData* ADefaultValues) override;
  void FillProductsPopUp(QMenu* APopUpMenu, const std::function<void(QAction*)>& AClickEvent) override;
  QString Get_DefaultBookingText() override;
  // Reports eight totals at once through references, from the three dealt volume figures to the
  // booking and contract counts. The remaining arguments only filter which bookings are counted.
  bool Do_CalculateSellingPartnerAccountSum(qint64 CurrencyDBID, qint64 ExRateDBID, TDateTime FromValDate, TDateTime ToValDate, TWinPartMode WinPartMode, qint64 SellingPartnerDBID, double& DealedVolTotal, double& DealedVolEV, double& DealedVolUV, double& Amount, double& Shares, double& BookingCount, int& ContractCount, qint64 AccountTypeID, INWMCalcInfo* ANWMCalcInfo, bool AExcludePayOuts, qint64 PayRecordTypeDBID, TStructBookingMode AStructBookingMode, bool ABeforeToDate) override;
  bool Get_ContractTypedOptionValues(qint64 AOptionDBID, double& AmountChild, double& AmountAdult) override;
  double Do_CalcAmountByTypedOptionValues(IQVDataRecordEx* AContractData, int RecNo) override;
  double Do_CalcAmountByTypedContractProducts(IQVDataRecordEx* AContractData, int RecNo) override;
  // Returns the provision amount, its pay record type and the dealt volume through references,
  // with a bool for success.
  bool Do_CalcContractProvision(IQVDataRecordEx* AContractData, int RecNo, double& AProvisionAmount, qint64& APayRecordTypeDBID, double& ADealedVolume) override;
  // Returns a QStringList, the same type ExecuteCalcModules takes as its module id list.
  QStringList Get_CalcModuleList(TModuleTypeSet AModules) override;
  QString Get_CalcModuleByPayRecordType(qint64 APayRecordType, TModuleType AModuleType, bool AForNegAmount) override;
  // Together with Get_CurrentCalcToDate, gives the end dates of the previous and the current pass.
  TDateTime Get_PreviousCalcToDate() override;
  TDateTime Get_CurrentCalcToDate() override;
  IntfPtr<IRecordFormulas> Get_ContractFormulas() override;
  // AAmount and AAmountIncome are references, so the caller's amounts can be changed, and
  // ABruttoRecDBID is written as in Do_AddProductBruttoRecord.
  void Do_BookBackContractBookings(IContractInfos* AContractInfos, qint64 AExecuteDBID, qint64 AContractID, qint64 APayRecordTypeDBID, TDateTime ValDate, double& AAmount, double& AAmountIncome, qint64& ABruttoRecDBID, const QString& Descr, TAccountBackBookMode ABackBookMode, const QString& AForwardCalcModuleID, const QString& AForwardNegCalcModuleID, INamedVariantListData* AInfo, double CancellationHeightPercent, qint64 PaymentReasonID) override;
  bool Get_StornoRuleSettings(qint64 ARuleID, TDateTime AOrigBookingDate, TDateTime AValutDate, double& APrecent, IQVDataRecordEx* AContractData, int AContractRecNo) override;
  qint64 Get_StornoRuleIDByName(const QString& AName) override;
  qint64 Get_ContractTypedProductDBIDByName(const QString& AProductName) override;
  bool Do_CalcContractUnits(IQVDataRecordEx* AContractData, int RecNo, double& AConctractUnits, TContractUnitType AUnitType) override;
  TCancellationType Get_CancellationTypeByPamentReasonID(qint64 APaymentReasonID) override;
  qint64 Get_PersonCalcModeGroupDBID(qint64 AddressID) override;
  QString Get_ContratFieldForUnitType(TContractUnitType AContractUnitType) override;
  double Get_CalculationParameterValueForPerson(qint64 ACalcParamTypeID, qint64 AAdressID) override;
  qint64 Get_PaymentReasonIDByName(const QString& AName) override;
  QString Get_ProductTypeName(qint64 AProductTypeID) override;
  QString Get_ProductTypeRecUID(qint64 AProductTypeID) override;
  qint64 Get_ProductTypeGroupID(qint64 AProductTypeID) override;
  void Do_AddContractProductList(qint64 AContractID, INamedVariantListRecords* List, qint64 AProductTypeID, qint64 AContractSocietyID, bool AReplaceExisting, const QString& AMappingField) override;
  void Do_UpdateContractByStateField(IQVDataRecordEx* AContractRecord, int RecNo, qint64 AContractStateID) override;
  // AAmountUsed is an output reference that tells the caller how much of Amount the special
  // provision took.
  bool Do_AddSpecialProvision(INWMCalcRecord* ANWMCalcRecord, qint64 AddressID, double Amount, const QString& Descr, qint64 PayRecordType, TStructBookingMode AStructBookingMode, double& AAmountUsed, qint64 AccountTypeID, double AProvisionsFactor, double AProvisionsPercent, qint64 AStornoBookingRuleID, qint64 APaymentSplitterTypeDBID, INamedVariantListData* AAccountRecAdvInfo) override;
  QVariant Get_ContractTypedProductValue(qint64 ATypedProductID, const QString& AFieldName) override;
  QVariant Get_ContractTypedProductStateValue(qint64 ATypedProductID, const QString& AFieldName) override;
  qint64 Get_ContractStateIDByName(const QString& AName) override;
  TDateTime Get_NextDateByPaymentModeID(TDateTime ADate, qint64 APaymentModeID) override;
  QString Get_CurrentAGGProductValue(IQVDataRecord* AConstractProduct, TDateTime APerDate, qint64 AContractDBID) override;
  bool Do_CalcPremiumByTypedContractProducts(qint64 AContractID, INamedVariantListData* ADestList) override;
  bool Do_UpdatePremiumByTypedContractProducts(qint64 AContractID, TDateTime ADestPeriodDate) override;
  // Several switches change how the premium is read: whether the contract date range is checked,
  // whether the last period ends at the exact quit date, which amount number to use, and whether
  // to query as YP.
  double Get_PremiumOfContract(qint64 ContractID, IQVDataRecordEx* AContractRecordSet, int AContractRecNo, TDateTime PDate, bool ACheckContractDateRange, bool AEndLastPeriodAtExactQuitDate, int AAmountNo, bool AQueryAsYP) override;
  bool EditContractInvoice(qint64 AContractInvoiceDBID, int APositionX, int APositionY) override;
  void UpdateContractInvoiceControllingData(IQVDataRecordEx* ADataRecord, int ARecNo, bool APrevPeriod) override;
  void UpdateContractPremiumByInvoices(qint64 AContractID, TDateTime APeriodFrom, TDateTime APeriodTo) override;
  void UpdateContractPremiumByInvoicesRS(IQVDataRecordEx* AContractRecordSet, int AContractRecNo, TDateTime APeriodFrom, TDateTime APeriodTo) override;
  // INWMCalcRunControl
  QList<IntfPtr<INWMCalc>> Get_CalcModules(TModuleTypeSet ATypes) override;
  // The claim comes back in a unique_ptr, so the caller owns it and it is destroyed when that
  // pointer goes out of scope.
  std::unique_ptr<TDatabaseClaim> ClaimCalculation(const QString& AWork) override;
  // Takes a raw claim holder pointer and does not take ownership of it.
  bool CalculationClaimedElsewhere(TClaimHolder* AHolder) override;
  bool ReleaseCalculationClaim(TClaimHolder* AReleased) override;
  bool ExecuteCalcModules(const QStringList& AModuleIDs, TDateTime ACalcToDate) override;
  // CanDeleteCalculation takes the same single pass id, so a caller can check a pass before
  // deleting it.
  bool DeleteCalculation(qint64 ACalcPassDBID) override;
  bool CanDeleteCalculation(qint64 ACalcPassDBID) override;
  // This method and the two after it each take a list of pass ids and return text, one message
  // covering the whole selection.
  QString RunDeletionRefusal(const QList<qint64>& ACalcPassDBIDs) override;
  QString ExportedPayoutsQuestion(const QList<qint64>& ACalcPassDBIDs) override;
  QString DeliveredStatementsText(const QList<qint64>& ACalcPassDBIDs, bool AQuestion) override;
  TDateTime GetLatestExecuteCalcPass() override;
  QString ReadRefusal() override;
  QString GetText(const QString& AKey) override;
  // This setter and the three after it each store one host event handler for logging, start, end
  // and progress of a run.
  void SetOnWriteLog(TWriteLogEvent AEvent) override;
  void SetOnCalcBegin(TCalcBeginEvent AEvent) override;
  void SetOnCalcEnd(TCalcEndEvent AEvent) override;
  void SetOnProgress(TProgressEvent AEvent) override;
  void Cancel() override;
  void ExecuteCalcLogJump(TQVCalcErrorJumpType AJumpType, qint64 AJumpDBID) override;

  // INWMCalcBookingBatch
  void Do_RunBookingBatches(int ACount, const std::function<void(int ABatch)>& ABody) override;

protected:
  // Writes the found interface through obj and returns whether iid was matched; it is protected
  // because callers query through the base.
  bool GetInterface(const TGUID& iid, void** obj) override;

private:
  // Being noreturn, it can end an override that has a return type without a dummy return value;
  // being static, it uses no instance state.
  [[noreturn]] static void NotAvailableYet(const char* AOperation);
  // Returns a reference, so callers get the persons main module without a null check; it takes the
  // same operation name argument as NotAvailableYet.
  static TdmPluginQVNWMMain& PersonsMain(const char* AOperation);

  // A raw, non-owning pointer: no destructor is declared, so this object never deletes the owner.
  TdmPluginNWMCalculations* FOwner;
};
