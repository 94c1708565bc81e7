/*
 * Declares the pure-virtual call-back object that calculation items book and query through. It
 * registers their INWMCalcClient lists and takes log lines and progress. It writes product,
 * product type, brutto, person account, special provision and payout records, and computes sums
 * into out references or filled IContractInfos lists. It also resolves ids from names and captions
 * and serves contract, premium and invoice work. One implementing class must supply all 69
 * operations, since none has a body here.
 */
#pragma once
// The calculation call-back interface: the one door through which calculation items of every module
// reach the engine during a run. Strings are plain QString; out and in-out values are references;
// interface results are counted references owned by the caller; the other host objects are borrowed
// for the length of the call.

#include "host/calc/IExtFuncPlugin.h"
#include "host/calc/INWMCalcClient.h"
#include "host/rtl/TSortedIntegerList.h"

#include <QStringList>
#include <QVariant>
#include <functional>

// IExtFuncPlugin adds no operations, so code holding only that base pointer reaches none of these;
// it needs an INWMCalcExtFunc.
class INWMCalcExtFunc : public IExtFuncPlugin {
public:
  NWM_IID("{8B96A71E-7B7C-47F5-BDCB-E1CA1E047135}");

  // ORDER: the 69 operations keep the host interface's order; scripts see all but the two
  // registrations, FillProductsPopUp and the four invoice operations at the end.
  virtual void RegisterCalcClient(INWMCalcClient* AClient) = 0;
  // Scripts see 62 of the 69 operations; the seven left out are this pair, FillProductsPopUp and
  // the four invoice operations.
  virtual void UnregisterCalcClient(INWMCalcClient* AClient) = 0;
  // Default arguments are bound by the static type: a call through an INWMCalcExtFunc pointer gets
  // ltInfo, lvNone, cejNone and jump id -1 from this declaration, whatever an implementing class
  // declares. So Do_WriteLog(msg) and Do_WriteLog(msg, ltInfo, lvNone, cejNone, -1) are the same
  // call.
  virtual void Do_WriteLog(const QString& AMsg, TLogType LogType = ltInfo, TLogLevel LogLevel = lvNone,
                           TQVCalcErrorJumpType ACalcErrorJumpType = cejNone, qint64 AJumpDBID = -1) = 0;
  // INWMCalcRecord declares this operation with the same parameters and defaults, so a call moves
  // between the two unchanged.
  virtual bool Do_AddProductAccountRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 ProductDBID,
                                          qint64 PayRecordTypeDBID, qint64 HandlerDBID, TDateTime ValDate,
                                          const QString& Descr, double Amount, double AmountIncome,
                                          double DealedVolume = 0, INamedVariantListData* AInfo = nullptr,
                                          double CancellationHeightPercent = 0, qint64 PaymentReasonID = -1) = 0;
  // This inserts ProductAccountRecordDBID after ExecuteDBID, and after AmountIncome it takes the
  // ABruttoRecDBID out reference where Do_AddProductAccountRecord takes DealedVolume. A call
  // copied from one to the other therefore cannot keep its arguments by position. Every caller
  // must pass a qint64 variable for ABruttoRecDBID.
  virtual bool Do_AddProductBruttoRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID,
                                         qint64 ProductAccountRecordDBID, qint64 ProductDBID,
                                         qint64 PayRecordTypeDBID, qint64 HandlerDBID, TDateTime ValDate,
                                         const QString& Descr, double Amount, double AmountIncome,
                                         qint64& ABruttoRecDBID, bool DebAccount = false,
                                         bool DebAccountOnly = false, double DealedVolume = 0,
                                         const QString& AForwardCalcModuleID = {},
                                         const QString& AForwardNegCalcModuleID = {},
                                         TAccountBackBookMode ABackBookMode = abbmDefault, bool AForwardOnly = false,
                                         INamedVariantListData* AInfo = nullptr,
                                         double CancellationHeightPercent = 0, qint64 PaymentReasonID = -1,
                                         TMasterAmountType AMasterAmountType = matAmount) = 0;
  virtual bool Do_AddProductTypeAccountRecord(IContractInfos* ContractInfos, qint64 ProductTypeDBID,
                                              TDateTime ValDate, double TotalAmount, double TotalShares,
                                              qint64 CurrencyDBID = -1, qint64 ExRateDBID = -1) = 0;
  // ContractInfos is a reference to the caller's IntfPtr, so the list comes back through it.
  // ANWMCalcInfo also accepts an INWMCalcRecord, since that class derives from INWMCalcInfo.
  virtual bool Do_CalculateSum(qint64 ProductTypeDBID, qint64 CurrencyDBID, qint64 ExRateDBID,
                               TDateTime ContractStartDate, TDateTime FromValDate, TDateTime ToValDate,
                               TWinPartMode WinPartMode, qint64 SellerDBID, IntfPtr<IContractInfos>& ContractInfos,
                               bool OnlyActiveBookings = false, INWMCalcInfo* ANWMCalcInfo = nullptr) = 0;
  // Results come back through the five references CurrencyDBID to MaxFull, next to the bool
  // result. APayRecTypeDBID points to a const list, so the call reads the caller's list without
  // changing it; nullptr is the default.
  virtual bool Do_CalculateProductSum(qint64 ProductDBID, qint64 ExRateDBID, TDateTime ContractStartDate,
                                      TDateTime FromValDate, TDateTime ToValDate, TWinPartMode WinPartMode,
                                      qint64& CurrencyDBID, double& ExRate, double& Amount, double& WinPercent,
                                      double& MaxFull, bool OnlyActiveBookings = false,
                                      INWMCalcInfo* ANWMCalcInfo = nullptr, bool ARaiseExceptions = false,
                                      const TSortedIntegerList* APayRecTypeDBID = nullptr) = 0;
  virtual bool Get_ContractInfo(qint64 ProductTypeDBID, qint64 CurrencyDBID, qint64 ExRateDBID,
                                TDateTime ContractDate, IntfPtr<IContractInfos>& ContractInfos,
                                INWMCalcInfo* ANWMCalcInfo = nullptr) = 0;
  virtual TDateTime Get_LatestExecuteCalcPass() = 0;
  virtual QString Get_PayRecordTypeCaption(qint64 PayRecordTypeDBID) = 0;
  virtual void Do_Progress(const QString& ACaption, int ACurrent, int AMax) = 0;
  virtual qint64 Get_SellingPartnerAssignmentID() = 0;
  // AtValDate is a reference, so this can hand a date back as well as MaxFull; WinPartMode and
  // GiveFirst are plain inputs.
  virtual bool Get_ContractMaxFull(qint64 ProductDBID, TDateTime ToValDate, TDateTime& AtValDate,
                                   TWinPartMode WinPartMode, bool GiveFirst, double& MaxFull) = 0;
  virtual TBreakDownMode Get_BreakDownMode(qint64 ProductTypeDBID) = 0;
  virtual IntfPtr<IPersonStructure> Get_NewPersonStructure(qint64 ASalesPersonTypeID = -1) = 0;
  virtual qint64 Get_ResponsibleForCustomer(qint64 CustomerDBID) = 0;
  virtual qint64 Get_DealerAssignmentID() = 0;
  virtual qint64 Get_CurrentCalcPassID() = 0;
  virtual qint64 Get_PayRecTypeIDByCaption(const QString& ACaption) = 0;
  virtual qint64 Get_ProductTypeIDByCaption(const QString& ACaption) = 0;
  virtual qint64 Get_CompanyDBID() = 0;
  virtual TNWMPluginModeSet GetPluginModes() = 0;
  // Returns the TSortedIntegerList by value, so the caller gets a list of its own, unlike the
  // const pointer that Do_CalculateProductSum reads.
  virtual TSortedIntegerList Get_AccountTypeIDListByFunction(TAccountFunction AFunction) = 0;
  // No parameter has a default, and ACurrencyID, ADebAccountTypeID, ADebAccountPayRecordType and
  // APayRecordType are four qint64 in a row. The compiler accepts any of them swapped, so keep the
  // order exactly.
  virtual bool Do_AddPayOutRecord(qint64 AddressID, TDateTime ValDate, double APayOutAmount, double ADebAmount,
                                  qint64 ACurrencyID, qint64 ADebAccountTypeID, qint64 ADebAccountPayRecordType,
                                  qint64 APayRecordType, const QString& ADescr, qint64 APayOutRecordTypeID) = 0;
  // This version lacks the AStornoBookingRuleID and APaymentSplitterTypeDBID that INWMCalcRecord's
  // Do_AddAccountRecord has after AInfo. A call copied from there still compiles, because its
  // qint64 values convert to the bools here. For example, passing rule id 5 and splitter id 0 sets
  // ABookVol true and ABookEVVol false.
  virtual bool Do_AddAccountRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 AddressID,
                                   double Amount, TDateTime ValDate, const QString& Descr, qint64 PayRecordType,
                                   qint64 ProductDBID, qint64 ProductBruttoRecordDBID,
                                   TStructBookingMode AStructBookingMode, double DealedVolume = 0,
                                   qint64 AccountTypeID = 0, bool AIsPayOut = false, double AProvisionsFactor = 1,
                                   double AProvisionsPercent = 0, bool AIsOverRun = false,
                                   INamedVariantListData* AInfo = nullptr, bool ABookVol = true,
                                   bool ABookEVVol = true, bool ABookUVVol = true) = 0;
  virtual QVariant Get_AccountTypeInfo(qint64 AccountTypeID, const QString& AInfoName) = 0;
  virtual bool Do_EditContract(qint64 AContractDBID, int APositionX = 0, int APositionY = 0,
                               qint64 AProcuctTypeDBID = -1) = 0;
  virtual qint64 Do_AddContract(qint64 ACustomerID, qint64 AProcuctTypeDBID, int APositionX = 0, int APositionY = 0,
                                INamedVariantListData* ADefaultValues = nullptr) = 0;
  // Each action gets the product type's id as its data; AClickEvent is called with the action clicked.
  virtual void FillProductsPopUp(QMenu* APopUpMenu, const std::function<void(QAction*)>& AClickEvent) = 0;
  virtual QString Get_DefaultBookingText() = 0;
  // Seven out references, DealedVolTotal to ContractCount, carry the results next to the bool.
  // BookingCount is a double while ContractCount is an int, so pass variables of matching types.
  virtual bool Do_CalculateSellingPartnerAccountSum(qint64 CurrencyDBID, qint64 ExRateDBID, TDateTime FromValDate,
                                                    TDateTime ToValDate, TWinPartMode WinPartMode,
                                                    qint64 SellingPartnerDBID, double& DealedVolTotal,
                                                    double& DealedVolEV, double& DealedVolUV, double& Amount,
                                                    double& Shares, double& BookingCount, int& ContractCount,
                                                    qint64 AccountTypeID = 0, INWMCalcInfo* ANWMCalcInfo = nullptr,
                                                    bool AExcludePayOuts = true, qint64 PayRecordTypeDBID = -1,
                                                    TStructBookingMode AStructBookingMode = sbmBoth,
                                                    bool ABeforeToDate = true) = 0;
  virtual bool Get_ContractTypedOptionValues(qint64 AOptionDBID, double& AmountChild, double& AmountAdult) = 0;
  // These three address the contract by a record set plus RecNo rather than by a contract id.
  virtual double Do_CalcAmountByTypedOptionValues(IQVDataRecordEx* AContractData, int RecNo) = 0;
  virtual double Do_CalcAmountByTypedContractProducts(IQVDataRecordEx* AContractData, int RecNo) = 0;
  virtual bool Do_CalcContractProvision(IQVDataRecordEx* AContractData, int RecNo, double& AProvisionAmount,
                                        qint64& APayRecordTypeDBID, double& ADealedVolume) = 0;
  // One line "module id=title" per registered item whose type is in AModules, in registry order.
  virtual QStringList Get_CalcModuleList(TModuleTypeSet AModules = {}) = 0;
  virtual QString Get_CalcModuleByPayRecordType(qint64 APayRecordType, TModuleType AModuleType = motCareer,
                                                bool AForNegAmount = false) = 0;
  virtual TDateTime Get_PreviousCalcToDate() = 0;
  virtual TDateTime Get_CurrentCalcToDate() = 0;
  virtual IntfPtr<IRecordFormulas> Get_ContractFormulas() = 0;
  // Returns nothing, so the AAmount, AAmountIncome and ABruttoRecDBID references are its only way
  // of handing values back. Its trailing options resemble Do_AddProductBruttoRecord's, but here
  // ABackBookMode comes before the two forward module ids, while there it comes after them.
  virtual void Do_BookBackContractBookings(IContractInfos* AContractInfos, qint64 AExecuteDBID, qint64 AContractID,
                                           qint64 APayRecordTypeDBID, TDateTime ValDate, double& AAmount,
                                           double& AAmountIncome, qint64& ABruttoRecDBID, const QString& Descr,
                                           TAccountBackBookMode ABackBookMode = abbmDefault,
                                           const QString& AForwardCalcModuleID = {},
                                           const QString& AForwardNegCalcModuleID = {},
                                           INamedVariantListData* AInfo = nullptr,
                                           double CancellationHeightPercent = 0, qint64 PaymentReasonID = -1) = 0;
  virtual bool Get_StornoRuleSettings(qint64 ARuleID, TDateTime AOrigBookingDate, TDateTime AValutDate,
                                      double& APrecent, IQVDataRecordEx* AContractData, int AContractRecNo) = 0;
  virtual qint64 Get_StornoRuleIDByName(const QString& AName) = 0;
  virtual qint64 Get_ContractTypedProductDBIDByName(const QString& AProductName) = 0;
  virtual bool Do_CalcContractUnits(IQVDataRecordEx* AContractData, int RecNo, double& AConctractUnits,
                                    TContractUnitType AUnitType = cutUnits) = 0;
  virtual TCancellationType Get_CancellationTypeByPamentReasonID(qint64 APaymentReasonID) = 0;
  virtual qint64 Get_PersonCalcModeGroupDBID(qint64 AddressID) = 0;
  virtual QString Get_ContratFieldForUnitType(TContractUnitType AContractUnitType) = 0;
  virtual double Get_CalculationParameterValueForPerson(qint64 ACalcParamTypeID, qint64 AAdressID) = 0;
  virtual qint64 Get_PaymentReasonIDByName(const QString& AName) = 0;
  virtual QString Get_ProductTypeName(qint64 AProductTypeID) = 0;
  virtual QString Get_ProductTypeRecUID(qint64 AProductTypeID) = 0;
  virtual qint64 Get_ProductTypeGroupID(qint64 AProductTypeID) = 0;
  virtual void Do_AddContractProductList(qint64 AContractID, INamedVariantListRecords* List, qint64 AProductTypeID,
                                         qint64 AContractSocietyID, bool AReplaceExisting,
                                         const QString& AMappingField = {}) = 0;
  virtual void Do_UpdateContractByStateField(IQVDataRecordEx* AContractRecord, int RecNo,
                                             qint64 AContractStateID) = 0;
  // Unlike INWMCalcRecord's Do_AddSpecialProvision, this takes the record as its first argument;
  // the remaining parameters and defaults match, and AAmountUsed is a required out reference.
  virtual bool Do_AddSpecialProvision(INWMCalcRecord* ANWMCalcRecord, qint64 AddressID, double Amount,
                                      const QString& Descr, qint64 PayRecordType,
                                      TStructBookingMode AStructBookingMode, double& AAmountUsed,
                                      qint64 AccountTypeID = 0, double AProvisionsFactor = 1,
                                      double AProvisionsPercent = 0, qint64 AStornoBookingRuleID = 0,
                                      qint64 APaymentSplitterTypeDBID = 0,
                                      INamedVariantListData* AAccountRecAdvInfo = nullptr) = 0;
  virtual QVariant Get_ContractTypedProductValue(qint64 ATypedProductID, const QString& AFieldName) = 0;
  virtual QVariant Get_ContractTypedProductStateValue(qint64 ATypedProductID, const QString& AFieldName) = 0;
  virtual qint64 Get_ContractStateIDByName(const QString& AName) = 0;
  virtual TDateTime Get_NextDateByPaymentModeID(TDateTime ADate, qint64 APaymentModeID) = 0;
  virtual QString Get_CurrentAGGProductValue(IQVDataRecord* AConstractProduct, TDateTime APerDate,
                                             qint64 AContractDBID = -1) = 0;
  virtual bool Do_CalcPremiumByTypedContractProducts(qint64 AContractID, INamedVariantListData* ADestList) = 0;
  virtual bool Do_UpdatePremiumByTypedContractProducts(qint64 AContractID, TDateTime ADestPeriodDate) = 0;
  // Every parameter after ContractID has a default, among them PDate 0 and AContractRecNo -1. To
  // set a later one such as AQueryAsYP, every earlier default must be written out in order.
  virtual double Get_PremiumOfContract(qint64 ContractID, IQVDataRecordEx* AContractRecordSet = nullptr,
                                       int AContractRecNo = -1, TDateTime PDate = 0,
                                       bool ACheckContractDateRange = false,
                                       bool AEndLastPeriodAtExactQuitDate = true, int AAmountNo = 0,
                                       bool AQueryAsYP = false) = 0;
  // The four invoice operations drop the Do_ and Get_ prefixes the others use.
  // UpdateContractPremiumByInvoicesRS takes a record set and row where
  // UpdateContractPremiumByInvoices takes a contract id, with the same period bounds.
  virtual bool EditContractInvoice(qint64 AContractInvoiceDBID, int APositionX, int APositionY) = 0;
  virtual void UpdateContractInvoiceControllingData(IQVDataRecordEx* ADataRecord, int ARecNo, bool APrevPeriod) = 0;
  virtual void UpdateContractPremiumByInvoices(qint64 AContractID, TDateTime APeriodFrom, TDateTime APeriodTo) = 0;
  virtual void UpdateContractPremiumByInvoicesRS(IQVDataRecordEx* AContractRecordSet, int AContractRecNo,
                                                 TDateTime APeriodFrom, TDateTime APeriodTo) = 0;

protected:
  // Being protected and non-virtual, the destructor stops the object from being deleted through
  // this interface pointer, so its lifetime stays with its implementation and the counted
  // references.
  ~INWMCalcExtFunc() = default;
};
