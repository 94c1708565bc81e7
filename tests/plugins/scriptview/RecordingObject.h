/*
 * Each operation first calls Call, which replaces the single shared LastCall record, then notes
 * every parameter in declaration order through Arg or Var, then returns Answer<R>. A test
 * therefore invokes one operation through a script view and reads recording::LastCall()
 * afterwards. Only the latest operation of the whole process is visible. Every recorder takes the
 * next number from NextId, and object arguments are noted by that number via IdOf. This way a test
 * can tell which recorder was passed, including recorders the operations returned themselves.
 */
#pragma once
// One recording object that implements every interface the script views wrap: each operation notes its
// name and its arguments with their C++ kinds, writes marker values into its var arguments and answers a
// fixed value of its result type. The operation list mirrors the host interfaces one line each.

#include "host/calc/HostScriptClasses.h"
#include "host/calc/INWMCalcExtFunc.h"
#include "host/formula/IRecordFormulas.h"
#include "host/qvxml/INamedVariantListData.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <type_traits>
#include <vector>

// Lets IdOf recognise recorders among arbitrary interface pointers without knowing their concrete
// type.
class IRecorderIdentity : public virtual IInterface {
public:
  NWM_IID("{92D6987D-A6E9-4880-B994-4F30FB66AE11}");
  // Numbers start at 1, so they never clash with the 0 noted for a null object or the -1 noted for
  // a non-recorder.
  virtual int RecorderId() = 0;
};

namespace recording {

// One recorded operation: its name and its arguments in parameter order, with var arguments noted
// as they arrived, before being overwritten.
struct TCall {
  QString Name;
  QList<QPair<QString, QVariant>> Args;  // (kind, value)
};

// A function-local static shared by every recorder, so whichever recorder ran last decides the
// content.
inline TCall& LastCall() {
  static TCall call;
  return call;
}
// Never reset by the code shown, so recorder ids keep rising for as long as the process runs.
inline int& NextId() {
  static int id = 0;
  return id;
}

// What the operations answer and write back.
constexpr qint64 Int64Answer = 5000000123LL;
// Answer for int results; it differs from the 64-bit answer so tests can tell which width the call
// crossed.
constexpr int IntegerAnswer = 77;
constexpr double FloatAnswer = 12.5;
// Written into qint64 var parameters; like Int64Answer it lies above 2^32, so any 32-bit
// truncation shows.
constexpr qint64 Int64Back = 7000000001LL;
// Written into int var parameters, e.g. the contract count in
// Do_CalculateSellingPartnerAccountSum.
constexpr int IntegerBack = 44;
// Written into every double var parameter, e.g. ExRate, Amount, WinPercent and MaxFull of
// Do_CalculateProductSum.
constexpr double FloatBack = 8.75;
// The pointer marks identity only: it addresses one static char, not a record set, so it is good
// for comparing and must never be dereferenced.
inline TQVCustomRecordSet* RecordAnswer() {
  static char marker;
  return reinterpret_cast<TQVCustomRecordSet*>(&marker);
}

// Gives a recorder's id, or -1 for any object that does not answer the identity query; the null
// case is handled by the caller.
inline int IdOf(IInterface* AObject) {
  IntfPtr<IRecorderIdentity> id = IntfPtr<IRecorderIdentity>::queryFrom(AObject);
  return id ? id->RecorderId() : -1;
}

} // namespace recording

// Implements all the wrapped interfaces at once, so one object can be handed out as any of them.
// Operations with the same name on several interfaces are one override, recorded under one name.
class TRecorder : public TInterfacedObject, public IRecorderIdentity, public IContracInfoItem, public IContractInfoTotal,
                  public IContractInfos, public INWMCalcRecord, public INWMCalc, public INWMCalcClient,
                  public INWMCalcExtFunc, public IRecordConditions, public IRecordFormulas, public IPersonStructure,
                  public IPersonItem, public INamedVariantListData, public INamedVariantListRecords {
public:
  // Takes the next id at construction, so even the recorders Answer creates get their own number.
  TRecorder() : FId(++recording::NextId()) {}
  int RecorderId() override { return FId; }

  // Call runs before Answer, so a getter leaves its name with no arguments and returns 5000000123.
  qint64 Get_ProductTypeDBID() override { Call("Get_ProductTypeDBID"); return Answer<qint64>(); }
  qint64 Get_CustomerDBID() override { Call("Get_CustomerDBID"); return Answer<qint64>(); }
  qint64 Get_SellingpartnerDBID() override { Call("Get_SellingpartnerDBID"); return Answer<qint64>(); }
  qint64 Get_HandlerDBID() override { Call("Get_HandlerDBID"); return Answer<qint64>(); }
  QString Get_ContractName() override { Call("Get_ContractName"); return Answer<QString>(); }
  double Get_OrigAmount() override { Call("Get_OrigAmount"); return Answer<double>(); }
  qint64 Get_CurrencyDBID() override { Call("Get_CurrencyDBID"); return Answer<qint64>(); }
  qint64 Get_SocietyID() override { Call("Get_SocietyID"); return Answer<qint64>(); }
  double Get_Amount() override { Call("Get_Amount"); return Answer<double>(); }
  double Get_MaxFull() override { Call("Get_MaxFull"); return Answer<double>(); }
  double Get_NewMaxFull() override { Call("Get_NewMaxFull"); return Answer<double>(); }
  double Get_NewMaxFullDifference() override { Call("Get_NewMaxFullDifference"); return Answer<double>(); }
  double Get_NewAmount() override { Call("Get_NewAmount"); return Answer<double>(); }
  double Get_Shares() override { Call("Get_Shares"); return Answer<double>(); }
  double Get_ExRate() override { Call("Get_ExRate"); return Answer<double>(); }
  double Get_WinPercent() override { Call("Get_WinPercent"); return Answer<double>(); }
  qint64 Get_DBID() override { Call("Get_DBID"); return Answer<qint64>(); }
  // A setter keeps nothing; its value can be checked only through the noted argument, here of kind
  // Int64.
  void Set_HandlerDBID(qint64 Value) override { Call("Set_HandlerDBID"); Arg(Value); }
  void Set_NewMaxFull(double Value) override { Call("Set_NewMaxFull"); Arg(Value); }
  void Set_NewAmount(double Value) override { Call("Set_NewAmount"); Arg(Value); }
  void Set_NewMaxFullDifference(double Value) override { Call("Set_NewMaxFullDifference"); Arg(Value); }
  double Get_Leverage() override { Call("Get_Leverage"); return Answer<double>(); }
  TDateTime Get_StartDate() override { Call("Get_StartDate"); return Answer<TDateTime>(); }
  TDateTime Get_StopDate() override { Call("Get_StopDate"); return Answer<TDateTime>(); }
  TDateTime Get_QuitDate() override { Call("Get_QuitDate"); return Answer<TDateTime>(); }
  QString Get_ProposalNumber() override { Call("Get_ProposalNumber"); return Answer<QString>(); }
  double Get_ExchangedAmount() override { Call("Get_ExchangedAmount"); return Answer<double>(); }
  double Get_Custom1() override { Call("Get_Custom1"); return Answer<double>(); }
  void Set_Custom1(double Value) override { Call("Set_Custom1"); Arg(Value); }
  qint64 Get_ExRateDBID() override { Call("Get_ExRateDBID"); return Answer<qint64>(); }
  // The flag is noted as Boolean before the double answer of 12.5 is returned.
  double Get_TotalSum(bool DIncludeLeverage) override { Call("Get_TotalSum"); Arg(DIncludeLeverage); return Answer<double>(); }
  double Get_TotalShares() override { Call("Get_TotalShares"); return Answer<double>(); }
  int Get_Count() override { Call("Get_Count"); return Answer<int>(); }
  // Each call returns a newly made recorder, so two calls give two different ids.
  IntfPtr<IContracInfoItem> Get_Item(int Index) override { Call("Get_Item"); Arg(Index); return Answer<IntfPtr<IContracInfoItem>>(); }
  IntfPtr<IContracInfoItem> Get_ItemByDBID(qint64 DBID) override { Call("Get_ItemByDBID"); Arg(DBID); return Answer<IntfPtr<IContracInfoItem>>(); }
  IntfPtr<IContracInfoItem> Get_ItemByName(const QString& AName) override { Call("Get_ItemByName"); Arg(AName); return Answer<IntfPtr<IContracInfoItem>>(); }
  IntfPtr<IContracInfoItem> Get_ItemByNameEx1(const QString& AName) override { Call("Get_ItemByNameEx1"); Arg(AName); return Answer<IntfPtr<IContracInfoItem>>(); }
  IntfPtr<IContractInfoTotal> Get_TotalByCurr(qint64 CurrencyDBID) override { Call("Get_TotalByCurr"); Arg(CurrencyDBID); return Answer<IntfPtr<IContractInfoTotal>>(); }
  int Get_TotalCount() override { Call("Get_TotalCount"); return Answer<int>(); }
  IntfPtr<IContractInfoTotal> Get_Total(int Index) override { Call("Get_Total"); Arg(Index); return Answer<IntfPtr<IContractInfoTotal>>(); }
  TDateTime Get_ContractStartDate() override { Call("Get_ContractStartDate"); return Answer<TDateTime>(); }
  TDateTime Get_ValDate() override { Call("Get_ValDate"); return Answer<TDateTime>(); }
  TBreakDownMode Get_BreakDownMode() override { Call("Get_BreakDownMode"); return Answer<TBreakDownMode>(); }
  bool Get_QueryInformationOnly() override { Call("Get_QueryInformationOnly"); return Answer<bool>(); }
  // Notes Int64, double, double, Int64 in that order and returns nothing.
  void Do_PersonInformationQueryResult(qint64 AAddressID, double AAmount, double APercent, qint64 AccountTypeID) override { Call("Do_PersonInformationQueryResult"); Arg(AAddressID); Arg(AAmount); Arg(APercent); Arg(AccountTypeID); }
  void Do_InformationQueryWriteLog(const QString& AMsg, TLogType LogType, TLogLevel LogLevel) override { Call("Do_InformationQueryWriteLog"); Arg(AMsg); Arg(LogType); Arg(LogLevel); }
  int Get_InformationQueryType() override { Call("Get_InformationQueryType"); return Answer<int>(); }
  TCalcRecordDataType Get_DataType(const QString& FieldName) override { Call("Get_DataType"); Arg(FieldName); return Answer<TCalcRecordDataType>(); }
  QString Get_Value(const QString& FieldName) override { Call("Get_Value"); Arg(FieldName); return Answer<QString>(); }
  double Get_AsFloat(const QString& FieldName) override { Call("Get_AsFloat"); Arg(FieldName); return Answer<double>(); }
  qint64 Get_AsInteger(const QString& FieldName, bool NoLookupData) override { Call("Get_AsInteger"); Arg(FieldName); Arg(NoLookupData); return Answer<qint64>(); }
  TDateTime Get_AsDate(const QString& FieldName) override { Call("Get_AsDate"); Arg(FieldName); return Answer<TDateTime>(); }
  TDateTime Get_AsTime(const QString& FieldName) override { Call("Get_AsTime"); Arg(FieldName); return Answer<TDateTime>(); }
  TDateTime Get_AsDateTime(const QString& FieldName) override { Call("Get_AsDateTime"); Arg(FieldName); return Answer<TDateTime>(); }
  // Both interface arguments, ContractInfos and AInfo, are noted as recorder ids or 0, not as
  // pointers.
  bool Do_AddProductAccountRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 ProductDBID, qint64 PayRecordTypeDBID, qint64 HandlerDBID, TDateTime ValDate, const QString& Descr, double Amount, double AmountIncome, double DealedVolume, INamedVariantListData* AInfo, double CancellationHeightPercent, qint64 PaymentReasonID) override { Call("Do_AddProductAccountRecord"); Arg(ContractInfos); Arg(ExecuteDBID); Arg(ProductDBID); Arg(PayRecordTypeDBID); Arg(HandlerDBID); Arg(ValDate); Arg(Descr); Arg(Amount); Arg(AmountIncome); Arg(DealedVolume); Arg(AInfo); Arg(CancellationHeightPercent); Arg(PaymentReasonID); return Answer<bool>(); }
  // ABruttoRecDBID is a var parameter: its incoming value is noted as Int64 in eleventh place, and
  // the caller gets 7000000001 back. The arguments after it are noted as usual.
  bool Do_AddProductBruttoRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 ProductAccountRecordDBID, qint64 ProductDBID, qint64 PayRecordTypeDBID, qint64 HandlerDBID, TDateTime ValDate, const QString& Descr, double Amount, double AmountIncome, qint64& ABruttoRecDBID, bool DebAccount, bool DebAccountOnly, double DealedVolume, const QString& AForwardCalcModuleID, const QString& AForwardNegCalcModuleID, TAccountBackBookMode ABackBookMode, bool AForwardOnly, INamedVariantListData* AInfo, double CancellationHeightPercent, qint64 PaymentReasonID, TMasterAmountType AMasterAmountType) override { Call("Do_AddProductBruttoRecord"); Arg(ContractInfos); Arg(ExecuteDBID); Arg(ProductAccountRecordDBID); Arg(ProductDBID); Arg(PayRecordTypeDBID); Arg(HandlerDBID); Arg(ValDate); Arg(Descr); Arg(Amount); Arg(AmountIncome); Var(ABruttoRecDBID); Arg(DebAccount); Arg(DebAccountOnly); Arg(DealedVolume); Arg(AForwardCalcModuleID); Arg(AForwardNegCalcModuleID); Arg(ABackBookMode); Arg(AForwardOnly); Arg(AInfo); Arg(CancellationHeightPercent); Arg(PaymentReasonID); Arg(AMasterAmountType); return Answer<bool>(); }
  bool Do_AddAccountRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 AddressID, double Amount, TDateTime ValDate, const QString& Descr, qint64 PayRecordType, qint64 ProductDBID, qint64 ProductBruttoRecordDBID, TStructBookingMode AStructBookingMode, double DealedVolume, qint64 AccountTypeID, bool AIsPayOut, double AProvisionsFactor, double AProvisionsPercent, bool AIsOverRun, INamedVariantListData* AInfo, qint64 AStornoBookingRuleID, qint64 APaymentSplitterTypeDBID, bool ABookVol, bool ABookEVVol, bool ABookUVVol) override { Call("Do_AddAccountRecord"); Arg(ContractInfos); Arg(ExecuteDBID); Arg(AddressID); Arg(Amount); Arg(ValDate); Arg(Descr); Arg(PayRecordType); Arg(ProductDBID); Arg(ProductBruttoRecordDBID); Arg(AStructBookingMode); Arg(DealedVolume); Arg(AccountTypeID); Arg(AIsPayOut); Arg(AProvisionsFactor); Arg(AProvisionsPercent); Arg(AIsOverRun); Arg(AInfo); Arg(AStornoBookingRuleID); Arg(APaymentSplitterTypeDBID); Arg(ABookVol); Arg(ABookEVVol); Arg(ABookUVVol); return Answer<bool>(); }
  qint64 Get_HandlerID() override { Call("Get_HandlerID"); return Answer<qint64>(); }
  qint64 Get_CompanyID() override { Call("Get_CompanyID"); return Answer<qint64>(); }
  QString Get_CalcName() override { Call("Get_CalcName"); return Answer<QString>(); }
  qint64 Get_ProductDBID() override { Call("Get_ProductDBID"); return Answer<qint64>(); }
  qint64 Get_SellingPartnerDBID() override { Call("Get_SellingPartnerDBID"); return Answer<qint64>(); }
  qint64 Get_CustomerResponsibleDBID() override { Call("Get_CustomerResponsibleDBID"); return Answer<qint64>(); }
  double Get_Pay_Amount() override { Call("Get_Pay_Amount"); return Answer<double>(); }
  qint64 Get_Pay_PayRecordTypeDBID() override { Call("Get_Pay_PayRecordTypeDBID"); return Answer<qint64>(); }
  QString Get_Pay_Descr(bool ADefault) override { Call("Get_Pay_Descr"); Arg(ADefault); return Answer<QString>(); }
  TDateTime Get_Pay_ValDate() override { Call("Get_Pay_ValDate"); return Answer<TDateTime>(); }
  qint64 Get_Pay_AccountRecDBID() override { Call("Get_Pay_AccountRecDBID"); return Answer<qint64>(); }
  qint64 Get_Pay_BruttoRecDBID() override { Call("Get_Pay_BruttoRecDBID"); return Answer<qint64>(); }
  qint64 Get_Pay_ExecuteDBID() override { Call("Get_Pay_ExecuteDBID"); return Answer<qint64>(); }
  // Answer builds a new recorder and returns it wrapped as IContractInfos.
  IntfPtr<IContractInfos> Get_ContractInfos() override { Call("Get_ContractInfos"); return Answer<IntfPtr<IContractInfos>>(); }
  double Get_Pay_NewMaxFullDifference() override { Call("Get_Pay_NewMaxFullDifference"); return Answer<double>(); }
  void Set_SchemaName(const QString& Value) override { Call("Set_SchemaName"); Arg(Value); }
  QString Get_SchemaName() override { Call("Get_SchemaName"); return Answer<QString>(); }
  double Get_Pay_DealedVolume() override { Call("Get_Pay_DealedVolume"); return Answer<double>(); }
  double Get_Pay_AmountIncome() override { Call("Get_Pay_AmountIncome"); return Answer<double>(); }
  // Raw pointer answers go through the FKept branch of Answer, so the returned object lives as
  // long as this recorder.
  IQVDataRecordEx* Get_ContractData() override { Call("Get_ContractData"); return Answer<IQVDataRecordEx*>(); }
  TAccountBackBookMode Get_BackBookMode() override { Call("Get_BackBookMode"); return Answer<TAccountBackBookMode>(); }
  INamedVariantListData* Get_Pay_Info() override { Call("Get_Pay_Info"); return Answer<INamedVariantListData*>(); }
  double Get_Pay_CancellationHeightPercent() override { Call("Get_Pay_CancellationHeightPercent"); return Answer<double>(); }
  qint64 Get_Pay_PaymentReasonID() override { Call("Get_Pay_PaymentReasonID"); return Answer<qint64>(); }
  qint64 Get_BrokerDBID() override { Call("Get_BrokerDBID"); return Answer<qint64>(); }
  qint64 Get_SocietyDBID() override { Call("Get_SocietyDBID"); return Answer<qint64>(); }
  bool Do_AddSpecialProvision(qint64 AddressID, double Amount, const QString& Descr, qint64 PayRecordType, TStructBookingMode AStructBookingMode, double& AAmountUsed, qint64 AccountTypeID, double AProvisionsFactor, double AProvisionsPercent, qint64 AStornoBookingRuleID, qint64 APaymentSplitterTypeDBID, INamedVariantListData* AAccountRecAdvInfo) override { Call("Do_AddSpecialProvision"); Arg(AddressID); Arg(Amount); Arg(Descr); Arg(PayRecordType); Arg(AStructBookingMode); Var(AAmountUsed); Arg(AccountTypeID); Arg(AProvisionsFactor); Arg(AProvisionsPercent); Arg(AStornoBookingRuleID); Arg(APaymentSplitterTypeDBID); Arg(AAccountRecAdvInfo); return Answer<bool>(); }
  qint64 Get_ProductTypeGroupDBID() override { Call("Get_ProductTypeGroupDBID"); return Answer<qint64>(); }
  QString Get_Title() override { Call("Get_Title"); return Answer<QString>(); }
  QString Get_Descr() override { Call("Get_Descr"); return Answer<QString>(); }
  QString Get_ModuleID() override { Call("Get_ModuleID"); return Answer<QString>(); }
  TModulState Get_State() override { Call("Get_State"); return Answer<TModulState>(); }
  TModuleType Get_ModuleType() override { Call("Get_ModuleType"); return Answer<TModuleType>(); }
  QString Get_NestedAddressSchemaPrefix() override { Call("Get_NestedAddressSchemaPrefix"); return Answer<QString>(); }
  bool Do_CheckSupport(TCalcAction CalcAction) override { Call("Do_CheckSupport"); Arg(CalcAction); return Answer<bool>(); }
  // An enum argument is noted as an ordinal, and the operation returns nothing.
  void Do_ExecuteAction(TCalcAction CalcAction) override { Call("Do_ExecuteAction"); Arg(CalcAction); }
  bool Do_ExecuteBruttoCalculation(INWMCalcRecord* ANWMCalcRecord) override { Call("Do_ExecuteBruttoCalculation"); Arg(ANWMCalcRecord); return Answer<bool>(); }
  bool Do_ExecuteAccountRecordCalculation(INWMCalcRecord* ANWMCalcRecord, IPersonStructure* Struct) override { Call("Do_ExecuteAccountRecordCalculation"); Arg(ANWMCalcRecord); Arg(Struct); return Answer<bool>(); }
  void Do_OnAddPerson(IPersonItem* DItem) override { Call("Do_OnAddPerson"); Arg(DItem); }
  bool Do_Start() override { Call("Do_Start"); return Answer<bool>(); }
  void Do_Stop() override { Call("Do_Stop"); }
  bool Do_Execute(qint64 CalcPass, TDateTime CalcToDate) override { Call("Do_Execute"); Arg(CalcPass); Arg(CalcToDate); return Answer<bool>(); }
  bool Do_UndoCalculation(qint64 CalcPass) override { Call("Do_UndoCalculation"); Arg(CalcPass); return Answer<bool>(); }
  bool Get_CanUndoCalculation(qint64 CalcPass) override { Call("Get_CanUndoCalculation"); Arg(CalcPass); return Answer<bool>(); }
  QString Get_ErrorString() override { Call("Get_ErrorString"); return Answer<QString>(); }
  int Get_Priority() override { Call("Get_Priority"); return Answer<int>(); }
  void Do_ShowSpecialAgreements(qint64 AContractID) override { Call("Do_ShowSpecialAgreements"); Arg(AContractID); }
  bool Get_SpecialAgreementsAvailable() override { Call("Get_SpecialAgreementsAvailable"); return Answer<bool>(); }
  // The returned INWMCalc is a new recorder held in FKept; the caller takes no ownership.
  INWMCalc* Get_Calc(int Index) override { Call("Get_Calc"); Arg(Index); return Answer<INWMCalc*>(); }
  void RegisterCalcClient(INWMCalcClient* AClient) override { Call("RegisterCalcClient"); Arg(AClient); }
  void UnregisterCalcClient(INWMCalcClient* AClient) override { Call("UnregisterCalcClient"); Arg(AClient); }
  void Do_WriteLog(const QString& AMsg, TLogType LogType, TLogLevel LogLevel, TQVCalcErrorJumpType ACalcErrorJumpType, qint64 AJumpDBID) override { Call("Do_WriteLog"); Arg(AMsg); Arg(LogType); Arg(LogLevel); Arg(ACalcErrorJumpType); Arg(AJumpDBID); }
  bool Do_AddProductTypeAccountRecord(IContractInfos* ContractInfos, qint64 ProductTypeDBID, TDateTime ValDate, double TotalAmount, double TotalShares, qint64 CurrencyDBID, qint64 ExRateDBID) override { Call("Do_AddProductTypeAccountRecord"); Arg(ContractInfos); Arg(ProductTypeDBID); Arg(ValDate); Arg(TotalAmount); Arg(TotalShares); Arg(CurrencyDBID); Arg(ExRateDBID); return Answer<bool>(); }
  // The incoming ContractInfos is noted by id (0 when empty) and then replaced with a new
  // recorder, so the caller sees another object afterwards.
  bool Do_CalculateSum(qint64 ProductTypeDBID, qint64 CurrencyDBID, qint64 ExRateDBID, TDateTime ContractStartDate, TDateTime FromValDate, TDateTime ToValDate, TWinPartMode WinPartMode, qint64 SellerDBID, IntfPtr<IContractInfos>& ContractInfos, bool OnlyActiveBookings, INWMCalcInfo* ANWMCalcInfo) override { Call("Do_CalculateSum"); Arg(ProductTypeDBID); Arg(CurrencyDBID); Arg(ExRateDBID); Arg(ContractStartDate); Arg(FromValDate); Arg(ToValDate); Arg(WinPartMode); Arg(SellerDBID); Var(ContractInfos); Arg(OnlyActiveBookings); Arg(ANWMCalcInfo); return Answer<bool>(); }
  // CurrencyDBID comes back as 7000000001, and ExRate, Amount, WinPercent and MaxFull each as
  // 8.75. APayRecTypeDBID is noted as a list, or as an invalid variant when null.
  bool Do_CalculateProductSum(qint64 ProductDBID, qint64 ExRateDBID, TDateTime ContractStartDate, TDateTime FromValDate, TDateTime ToValDate, TWinPartMode WinPartMode, qint64& CurrencyDBID, double& ExRate, double& Amount, double& WinPercent, double& MaxFull, bool OnlyActiveBookings, INWMCalcInfo* ANWMCalcInfo, bool ARaiseExceptions, const TSortedIntegerList* APayRecTypeDBID) override { Call("Do_CalculateProductSum"); Arg(ProductDBID); Arg(ExRateDBID); Arg(ContractStartDate); Arg(FromValDate); Arg(ToValDate); Arg(WinPartMode); Var(CurrencyDBID); Var(ExRate); Var(Amount); Var(WinPercent); Var(MaxFull); Arg(OnlyActiveBookings); Arg(ANWMCalcInfo); Arg(ARaiseExceptions); Arg(APayRecTypeDBID); return Answer<bool>(); }
  bool Get_ContractInfo(qint64 ProductTypeDBID, qint64 CurrencyDBID, qint64 ExRateDBID, TDateTime ContractDate, IntfPtr<IContractInfos>& ContractInfos, INWMCalcInfo* ANWMCalcInfo) override { Call("Get_ContractInfo"); Arg(ProductTypeDBID); Arg(CurrencyDBID); Arg(ExRateDBID); Arg(ContractDate); Var(ContractInfos); Arg(ANWMCalcInfo); return Answer<bool>(); }
  TDateTime Get_LatestExecuteCalcPass() override { Call("Get_LatestExecuteCalcPass"); return Answer<TDateTime>(); }
  QString Get_PayRecordTypeCaption(qint64 PayRecordTypeDBID) override { Call("Get_PayRecordTypeCaption"); Arg(PayRecordTypeDBID); return Answer<QString>(); }
  void Do_Progress(const QString& ACaption, int ACurrent, int AMax) override { Call("Do_Progress"); Arg(ACaption); Arg(ACurrent); Arg(AMax); }
  qint64 Get_SellingPartnerAssignmentID() override { Call("Get_SellingPartnerAssignmentID"); return Answer<qint64>(); }
  bool Get_ContractMaxFull(qint64 ProductDBID, TDateTime ToValDate, TDateTime& AtValDate, TWinPartMode WinPartMode, bool GiveFirst, double& MaxFull) override { Call("Get_ContractMaxFull"); Arg(ProductDBID); Arg(ToValDate); Var(AtValDate); Arg(WinPartMode); Arg(GiveFirst); Var(MaxFull); return Answer<bool>(); }
  TBreakDownMode Get_BreakDownMode(qint64 ProductTypeDBID) override { Call("Get_BreakDownMode"); Arg(ProductTypeDBID); return Answer<TBreakDownMode>(); }
  IntfPtr<IPersonStructure> Get_NewPersonStructure(qint64 ASalesPersonTypeID) override { Call("Get_NewPersonStructure"); Arg(ASalesPersonTypeID); return Answer<IntfPtr<IPersonStructure>>(); }
  qint64 Get_ResponsibleForCustomer(qint64 CustomerDBID) override { Call("Get_ResponsibleForCustomer"); Arg(CustomerDBID); return Answer<qint64>(); }
  qint64 Get_DealerAssignmentID() override { Call("Get_DealerAssignmentID"); return Answer<qint64>(); }
  qint64 Get_CurrentCalcPassID() override { Call("Get_CurrentCalcPassID"); return Answer<qint64>(); }
  qint64 Get_PayRecTypeIDByCaption(const QString& ACaption) override { Call("Get_PayRecTypeIDByCaption"); Arg(ACaption); return Answer<qint64>(); }
  qint64 Get_ProductTypeIDByCaption(const QString& ACaption) override { Call("Get_ProductTypeIDByCaption"); Arg(ACaption); return Answer<qint64>(); }
  qint64 Get_CompanyDBID() override { Call("Get_CompanyDBID"); return Answer<qint64>(); }
  // Returns a set of four modes rather than an empty one, so any mode test on the script side has
  // something to find.
  TNWMPluginModeSet GetPluginModes() override { Call("GetPluginModes"); return Answer<TNWMPluginModeSet>(); }
  // Returns the list 3 and 5000000000, so both a small and a beyond-32-bit element cross the
  // wrapper.
  TSortedIntegerList Get_AccountTypeIDListByFunction(TAccountFunction AFunction) override { Call("Get_AccountTypeIDListByFunction"); Arg(AFunction); return Answer<TSortedIntegerList>(); }
  bool Do_AddPayOutRecord(qint64 AddressID, TDateTime ValDate, double APayOutAmount, double ADebAmount, qint64 ACurrencyID, qint64 ADebAccountTypeID, qint64 ADebAccountPayRecordType, qint64 APayRecordType, const QString& ADescr, qint64 APayOutRecordTypeID) override { Call("Do_AddPayOutRecord"); Arg(AddressID); Arg(ValDate); Arg(APayOutAmount); Arg(ADebAmount); Arg(ACurrencyID); Arg(ADebAccountTypeID); Arg(ADebAccountPayRecordType); Arg(APayRecordType); Arg(ADescr); Arg(APayOutRecordTypeID); return Answer<bool>(); }
  bool Do_AddAccountRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 AddressID, double Amount, TDateTime ValDate, const QString& Descr, qint64 PayRecordType, qint64 ProductDBID, qint64 ProductBruttoRecordDBID, TStructBookingMode AStructBookingMode, double DealedVolume, qint64 AccountTypeID, bool AIsPayOut, double AProvisionsFactor, double AProvisionsPercent, bool AIsOverRun, INamedVariantListData* AInfo, bool ABookVol, bool ABookEVVol, bool ABookUVVol) override { Call("Do_AddAccountRecord"); Arg(ContractInfos); Arg(ExecuteDBID); Arg(AddressID); Arg(Amount); Arg(ValDate); Arg(Descr); Arg(PayRecordType); Arg(ProductDBID); Arg(ProductBruttoRecordDBID); Arg(AStructBookingMode); Arg(DealedVolume); Arg(AccountTypeID); Arg(AIsPayOut); Arg(AProvisionsFactor); Arg(AProvisionsPercent); Arg(AIsOverRun); Arg(AInfo); Arg(ABookVol); Arg(ABookEVVol); Arg(ABookUVVol); return Answer<bool>(); }
  QVariant Get_AccountTypeInfo(qint64 AccountTypeID, const QString& AInfoName) override { Call("Get_AccountTypeInfo"); Arg(AccountTypeID); Arg(AInfoName); return Answer<QVariant>(); }
  bool Do_EditContract(qint64 AContractDBID, int APositionX, int APositionY, qint64 AProcuctTypeDBID) override { Call("Do_EditContract"); Arg(AContractDBID); Arg(APositionX); Arg(APositionY); Arg(AProcuctTypeDBID); return Answer<bool>(); }
  qint64 Do_AddContract(qint64 ACustomerID, qint64 AProcuctTypeDBID, int APositionX, int APositionY, INamedVariantListData* ADefaultValues) override { Call("Do_AddContract"); Arg(ACustomerID); Arg(AProcuctTypeDBID); Arg(APositionX); Arg(APositionY); Arg(ADefaultValues); return Answer<qint64>(); }
  // Neither argument is noted, so a test sees the name with an empty argument list.
  void FillProductsPopUp(QMenu* APopUpMenu, const std::function<void(QAction*)>& AClickEvent) override { Call("FillProductsPopUp"); Arg(APopUpMenu); Arg(AClickEvent); }
  QString Get_DefaultBookingText() override { Call("Get_DefaultBookingText"); return Answer<QString>(); }
  // ContractCount, the only int var, comes back as 44; the six double vars come back as 8.75 each.
  bool Do_CalculateSellingPartnerAccountSum(qint64 CurrencyDBID, qint64 ExRateDBID, TDateTime FromValDate, TDateTime ToValDate, TWinPartMode WinPartMode, qint64 SellingPartnerDBID, double& DealedVolTotal, double& DealedVolEV, double& DealedVolUV, double& Amount, double& Shares, double& BookingCount, int& ContractCount, qint64 AccountTypeID, INWMCalcInfo* ANWMCalcInfo, bool AExcludePayOuts, qint64 PayRecordTypeDBID, TStructBookingMode AStructBookingMode, bool ABeforeToDate) override { Call("Do_CalculateSellingPartnerAccountSum"); Arg(CurrencyDBID); Arg(ExRateDBID); Arg(FromValDate); Arg(ToValDate); Arg(WinPartMode); Arg(SellingPartnerDBID); Var(DealedVolTotal); Var(DealedVolEV); Var(DealedVolUV); Var(Amount); Var(Shares); Var(BookingCount); Var(ContractCount); Arg(AccountTypeID); Arg(ANWMCalcInfo); Arg(AExcludePayOuts); Arg(PayRecordTypeDBID); Arg(AStructBookingMode); Arg(ABeforeToDate); return Answer<bool>(); }
  bool Get_ContractTypedOptionValues(qint64 AOptionDBID, double& AmountChild, double& AmountAdult) override { Call("Get_ContractTypedOptionValues"); Arg(AOptionDBID); Var(AmountChild); Var(AmountAdult); return Answer<bool>(); }
  double Do_CalcAmountByTypedOptionValues(IQVDataRecordEx* AContractData, int RecNo) override { Call("Do_CalcAmountByTypedOptionValues"); Arg(AContractData); Arg(RecNo); return Answer<double>(); }
  double Do_CalcAmountByTypedContractProducts(IQVDataRecordEx* AContractData, int RecNo) override { Call("Do_CalcAmountByTypedContractProducts"); Arg(AContractData); Arg(RecNo); return Answer<double>(); }
  bool Do_CalcContractProvision(IQVDataRecordEx* AContractData, int RecNo, double& AProvisionAmount, qint64& APayRecordTypeDBID, double& ADealedVolume) override { Call("Do_CalcContractProvision"); Arg(AContractData); Arg(RecNo); Var(AProvisionAmount); Var(APayRecordTypeDBID); Var(ADealedVolume); return Answer<bool>(); }
  QStringList Get_CalcModuleList(TModuleTypeSet AModules) override { Call("Get_CalcModuleList"); Arg(AModules); return Answer<QStringList>(); }
  QString Get_CalcModuleByPayRecordType(qint64 APayRecordType, TModuleType AModuleType, bool AForNegAmount) override { Call("Get_CalcModuleByPayRecordType"); Arg(APayRecordType); Arg(AModuleType); Arg(AForNegAmount); return Answer<QString>(); }
  TDateTime Get_PreviousCalcToDate() override { Call("Get_PreviousCalcToDate"); return Answer<TDateTime>(); }
  TDateTime Get_CurrentCalcToDate() override { Call("Get_CurrentCalcToDate"); return Answer<TDateTime>(); }
  IntfPtr<IRecordFormulas> Get_ContractFormulas() override { Call("Get_ContractFormulas"); return Answer<IntfPtr<IRecordFormulas>>(); }
  // Void, yet it still writes back: AAmount and AAmountIncome become 8.75 and ABruttoRecDBID
  // 7000000001.
  void Do_BookBackContractBookings(IContractInfos* AContractInfos, qint64 AExecuteDBID, qint64 AContractID, qint64 APayRecordTypeDBID, TDateTime ValDate, double& AAmount, double& AAmountIncome, qint64& ABruttoRecDBID, const QString& Descr, TAccountBackBookMode ABackBookMode, const QString& AForwardCalcModuleID, const QString& AForwardNegCalcModuleID, INamedVariantListData* AInfo, double CancellationHeightPercent, qint64 PaymentReasonID) override { Call("Do_BookBackContractBookings"); Arg(AContractInfos); Arg(AExecuteDBID); Arg(AContractID); Arg(APayRecordTypeDBID); Arg(ValDate); Var(AAmount); Var(AAmountIncome); Var(ABruttoRecDBID); Arg(Descr); Arg(ABackBookMode); Arg(AForwardCalcModuleID); Arg(AForwardNegCalcModuleID); Arg(AInfo); Arg(CancellationHeightPercent); Arg(PaymentReasonID); }
  bool Get_StornoRuleSettings(qint64 ARuleID, TDateTime AOrigBookingDate, TDateTime AValutDate, double& APrecent, IQVDataRecordEx* AContractData, int AContractRecNo) override { Call("Get_StornoRuleSettings"); Arg(ARuleID); Arg(AOrigBookingDate); Arg(AValutDate); Var(APrecent); Arg(AContractData); Arg(AContractRecNo); return Answer<bool>(); }
  qint64 Get_StornoRuleIDByName(const QString& AName) override { Call("Get_StornoRuleIDByName"); Arg(AName); return Answer<qint64>(); }
  qint64 Get_ContractTypedProductDBIDByName(const QString& AProductName) override { Call("Get_ContractTypedProductDBIDByName"); Arg(AProductName); return Answer<qint64>(); }
  bool Do_CalcContractUnits(IQVDataRecordEx* AContractData, int RecNo, double& AConctractUnits, TContractUnitType AUnitType) override { Call("Do_CalcContractUnits"); Arg(AContractData); Arg(RecNo); Var(AConctractUnits); Arg(AUnitType); return Answer<bool>(); }
  TCancellationType Get_CancellationTypeByPamentReasonID(qint64 APaymentReasonID) override { Call("Get_CancellationTypeByPamentReasonID"); Arg(APaymentReasonID); return Answer<TCancellationType>(); }
  qint64 Get_PersonCalcModeGroupDBID(qint64 AddressID) override { Call("Get_PersonCalcModeGroupDBID"); Arg(AddressID); return Answer<qint64>(); }
  QString Get_ContratFieldForUnitType(TContractUnitType AContractUnitType) override { Call("Get_ContratFieldForUnitType"); Arg(AContractUnitType); return Answer<QString>(); }
  double Get_CalculationParameterValueForPerson(qint64 ACalcParamTypeID, qint64 AAdressID) override { Call("Get_CalculationParameterValueForPerson"); Arg(ACalcParamTypeID); Arg(AAdressID); return Answer<double>(); }
  qint64 Get_PaymentReasonIDByName(const QString& AName) override { Call("Get_PaymentReasonIDByName"); Arg(AName); return Answer<qint64>(); }
  QString Get_ProductTypeName(qint64 AProductTypeID) override { Call("Get_ProductTypeName"); Arg(AProductTypeID); return Answer<QString>(); }
  QString Get_ProductTypeRecUID(qint64 AProductTypeID) override { Call("Get_ProductTypeRecUID"); Arg(AProductTypeID); return Answer<QString>(); }
  qint64 Get_ProductTypeGroupID(qint64 AProductTypeID) override { Call("Get_ProductTypeGroupID"); Arg(AProductTypeID); return Answer<qint64>(); }
  void Do_AddContractProductList(qint64 AContractID, INamedVariantListRecords* List, qint64 AProductTypeID, qint64 AContractSocietyID, bool AReplaceExisting, const QString& AMappingField) override { Call("Do_AddContractProductList"); Arg(AContractID); Arg(List); Arg(AProductTypeID); Arg(AContractSocietyID); Arg(AReplaceExisting); Arg(AMappingField); }
  void Do_UpdateContractByStateField(IQVDataRecordEx* AContractRecord, int RecNo, qint64 AContractStateID) override { Call("Do_UpdateContractByStateField"); Arg(AContractRecord); Arg(RecNo); Arg(AContractStateID); }
  bool Do_AddSpecialProvision(INWMCalcRecord* ANWMCalcRecord, qint64 AddressID, double Amount, const QString& Descr, qint64 PayRecordType, TStructBookingMode AStructBookingMode, double& AAmountUsed, qint64 AccountTypeID, double AProvisionsFactor, double AProvisionsPercent, qint64 AStornoBookingRuleID, qint64 APaymentSplitterTypeDBID, INamedVariantListData* AAccountRecAdvInfo) override { Call("Do_AddSpecialProvision"); Arg(ANWMCalcRecord); Arg(AddressID); Arg(Amount); Arg(Descr); Arg(PayRecordType); Arg(AStructBookingMode); Var(AAmountUsed); Arg(AccountTypeID); Arg(AProvisionsFactor); Arg(AProvisionsPercent); Arg(AStornoBookingRuleID); Arg(APaymentSplitterTypeDBID); Arg(AAccountRecAdvInfo); return Answer<bool>(); }
  QVariant Get_ContractTypedProductValue(qint64 ATypedProductID, const QString& AFieldName) override { Call("Get_ContractTypedProductValue"); Arg(ATypedProductID); Arg(AFieldName); return Answer<QVariant>(); }
  QVariant Get_ContractTypedProductStateValue(qint64 ATypedProductID, const QString& AFieldName) override { Call("Get_ContractTypedProductStateValue"); Arg(ATypedProductID); Arg(AFieldName); return Answer<QVariant>(); }
  qint64 Get_ContractStateIDByName(const QString& AName) override { Call("Get_ContractStateIDByName"); Arg(AName); return Answer<qint64>(); }
  TDateTime Get_NextDateByPaymentModeID(TDateTime ADate, qint64 APaymentModeID) override { Call("Get_NextDateByPaymentModeID"); Arg(ADate); Arg(APaymentModeID); return Answer<TDateTime>(); }
  QString Get_CurrentAGGProductValue(IQVDataRecord* AConstractProduct, TDateTime APerDate, qint64 AContractDBID) override { Call("Get_CurrentAGGProductValue"); Arg(AConstractProduct); Arg(APerDate); Arg(AContractDBID); return Answer<QString>(); }
  bool Do_CalcPremiumByTypedContractProducts(qint64 AContractID, INamedVariantListData* ADestList) override { Call("Do_CalcPremiumByTypedContractProducts"); Arg(AContractID); Arg(ADestList); return Answer<bool>(); }
  bool Do_UpdatePremiumByTypedContractProducts(qint64 AContractID, TDateTime ADestPeriodDate) override { Call("Do_UpdatePremiumByTypedContractProducts"); Arg(AContractID); Arg(ADestPeriodDate); return Answer<bool>(); }
  double Get_PremiumOfContract(qint64 ContractID, IQVDataRecordEx* AContractRecordSet, int AContractRecNo, TDateTime PDate, bool ACheckContractDateRange, bool AEndLastPeriodAtExactQuitDate, int AAmountNo, bool AQueryAsYP) override { Call("Get_PremiumOfContract"); Arg(ContractID); Arg(AContractRecordSet); Arg(AContractRecNo); Arg(PDate); Arg(ACheckContractDateRange); Arg(AEndLastPeriodAtExactQuitDate); Arg(AAmountNo); Arg(AQueryAsYP); return Answer<double>(); }
  bool EditContractInvoice(qint64 AContractInvoiceDBID, int APositionX, int APositionY) override { Call("EditContractInvoice"); Arg(AContractInvoiceDBID); Arg(APositionX); Arg(APositionY); return Answer<bool>(); }
  void UpdateContractInvoiceControllingData(IQVDataRecordEx* ADataRecord, int ARecNo, bool APrevPeriod) override { Call("UpdateContractInvoiceControllingData"); Arg(ADataRecord); Arg(ARecNo); Arg(APrevPeriod); }
  void UpdateContractPremiumByInvoices(qint64 AContractID, TDateTime APeriodFrom, TDateTime APeriodTo) override { Call("UpdateContractPremiumByInvoices"); Arg(AContractID); Arg(APeriodFrom); Arg(APeriodTo); }
  void UpdateContractPremiumByInvoicesRS(IQVDataRecordEx* AContractRecordSet, int AContractRecNo, TDateTime APeriodFrom, TDateTime APeriodTo) override { Call("UpdateContractPremiumByInvoicesRS"); Arg(AContractRecordSet); Arg(AContractRecNo); Arg(APeriodFrom); Arg(APeriodTo); }
  qint64 Get_CollectionIDByName(const QString& AName) override { Call("Get_CollectionIDByName"); Arg(AName); return Answer<qint64>(); }
  QString Get_NameByCollectionID(qint64 AID) override { Call("Get_NameByCollectionID"); Arg(AID); return Answer<QString>(); }
  // Notes the list as it arrived under kind stringlist, then appends "filled"; entries already in
  // the list are kept.
  void Do_FillRequiredFields(QStringList& AFields) override { Call("Do_FillRequiredFields"); Var(AFields); }
  bool Do_Evaluate(qint64 ACollectionID, TQVCustomRecordSet* ADataRecord, int ADataRecNo, bool AStartValue) override { Call("Do_Evaluate"); Arg(ACollectionID); Arg(ADataRecord); Arg(ADataRecNo); Arg(AStartValue); return Answer<bool>(); }
  IntfPtr<IRecordConditions> Get_Conditions() override { Call("Get_Conditions"); return Answer<IntfPtr<IRecordConditions>>(); }
  double Do_Evaluate(qint64 ACollectionID, TQVCustomRecordSet* ADataRecord, int ADataRecNo, double AStartValue) override { Call("Do_Evaluate"); Arg(ACollectionID); Arg(ADataRecord); Arg(ADataRecNo); Arg(AStartValue); return Answer<double>(); }
  IntfPtr<IRecordFormulas> Do_CreateClone(bool ACreatedThreadedClone) override { Call("Do_CreateClone"); Arg(ACreatedThreadedClone); return Answer<IntfPtr<IRecordFormulas>>(); }
  int GetCount() override { Call("GetCount"); return Answer<int>(); }
  // Each call keeps one more recorder in FKept, so repeated calls make the list grow.
  IPersonItem* GetItem(int Index) override { Call("GetItem"); Arg(Index); return Answer<IPersonItem*>(); }
  IPersonItem* GetItemByID(qint64 ID) override { Call("GetItemByID"); Arg(ID); return Answer<IPersonItem*>(); }
  qint64 GetBossID() override { Call("GetBossID"); return Answer<qint64>(); }
  qint64 GetID() override { Call("GetID"); return Answer<qint64>(); }
  QString GetAdvDetail(const QString& FieldName) override { Call("GetAdvDetail"); Arg(FieldName); return Answer<QString>(); }
  int GetLevel(int Kind, const QString& ModuleIdent, IPersonItem* OtherPerson) override { Call("GetLevel"); Arg(Kind); Arg(ModuleIdent); Arg(OtherPerson); return Answer<int>(); }
  QString GetCaption() override { Call("GetCaption"); return Answer<QString>(); }
  void AddAdvDetail(const QString& FieldName) override { Call("AddAdvDetail"); Arg(FieldName); }
  qint64 GetPersonCalcModeGroupDBID() override { Call("GetPersonCalcModeGroupDBID"); return Answer<qint64>(); }
  QString GetName(int AIndex) override { Call("GetName"); Arg(AIndex); return Answer<QString>(); }
  QVariant GetValue(int AIndex) override { Call("GetValue"); Arg(AIndex); return Answer<QVariant>(); }
  QVariant GetValueByName(const QString& AName) override { Call("GetValueByName"); Arg(AName); return Answer<QVariant>(); }
  // Unlike GetItem, this returns an IntfPtr, so the new recorder is owned by the caller, not kept
  // here.
  IntfPtr<INamedVariantListData> GetRecord(int AIndex) override { Call("GetRecord"); Arg(AIndex); return Answer<IntfPtr<INamedVariantListData>>(); }

protected:
  // Any interface in the list is answered by this object; any other query falls through to the
  // base class.
  bool GetInterface(const TGUID& AIID, void** AObj) override {
    return GetInterfaceOf<IRecorderIdentity, IContracInfoItem, IContractInfoTotal, IContractInfos, INWMCalcInfo,
                          INWMCalcRecord, INWMCalc, INWMCalcClient, IExtFuncPlugin, INWMCalcExtFunc, IRecordProcessor,
                          IRecordConditions, IRecordFormulas, IPersonStructure, IPersonItem, INamedVariantListData,
                          INamedVariantListRecords>(this, AIID, AObj) ||
           TInterfacedObject::GetInterface(AIID, AObj);
  }

private:
  // Replaces the whole record, so the arguments of the previous operation are dropped even when a
  // different recorder made it.
  void Call(const char* AName) { recording::LastCall() = {QString::fromLatin1(AName), {}}; }
  void Note(const char* AKind, const QVariant& AValue) { recording::LastCall().Args.append({QString::fromLatin1(AKind), AValue}); }
  // Widened to qlonglong so the variant keeps all 64 bits, e.g. 5000000123.
  void Arg(qint64 V) { Note("Int64", QVariant(qlonglong(V))); }
  // Noted as Integer, distinct from Int64, so a test can check which width the script side chose.
  void Arg(int V) { Note("Integer", V); }
  void Arg(double V) { Note("double", V); }
  void Arg(bool V) { Note("Boolean", V); }
  void Arg(const QString& V) { Note("String", V); }
  void Arg(const QVariant& V) { Note("Variant", V); }
  // Limited to enums so it cannot capture integers or pointers; the value is stored as its int.
  template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
  void Arg(E V) { Note("ordinal", int(V)); }
  // A set is noted by its bit mask as an int, so a test compares masks, not members.
  template <class E>
  void Arg(TEnumSet<E> V) { Note("set", int(V.Mask())); }
  // Limited to interface types; a null pointer is noted as 0, a recorder by its id, any other
  // object as -1.
  template <class X, std::enable_if_t<std::is_base_of_v<IInterface, X>, int> = 0>
  void Arg(X* V) { Note("object", V ? recording::IdOf(V) : 0); }
  // Stores the address itself, which tests can compare with RecordAnswer when a record set
  // round-trips.
  void Arg(TQVCustomRecordSet* V) { Note("record", QVariant::fromValue(static_cast<void*>(V))); }
  // A null list is noted as an invalid variant, otherwise as its elements in iteration order.
  void Arg(const TSortedIntegerList* V) { Note("integerlist", V ? QVariant(QList<QVariant>(V->begin(), V->end())) : QVariant()); }
  // Menus and callbacks are not noted at all.
  void Arg(QMenu*) {}
  void Arg(const std::function<void(QAction*)>&) {}
  // Notes the incoming value first, then overwrites it, so the test sees both what was passed and
  // what the caller received.
  void Var(qint64& V) { Arg(V); V = recording::Int64Back; }
  void Var(int& V) { Arg(V); V = recording::IntegerBack; }
  void Var(double& V) { Arg(V); V = recording::FloatBack; }
  // The incoming object is noted by id before the reference is pointed at a newly made recorder.
  void Var(IntfPtr<IContractInfos>& V) {
    Arg(V.get());
    V = IntfPtr<IContractInfos>(NewInterfaced<TRecorder>());
  }
  void Var(QStringList& V) {
    Note("stringlist", V);
    V.append(QStringLiteral("filled"));
  }

  // Maps each result type to a fixed answer. The branches are tried in order, so the record-set
  // pointer is matched before the general pointer branch takes it.
  template <class R>
  R Answer() {
    if constexpr (std::is_same_v<R, qint64>) return recording::Int64Answer;
    else if constexpr (std::is_same_v<R, int>) return recording::IntegerAnswer;
    else if constexpr (std::is_same_v<R, double>) return recording::FloatAnswer;
    else if constexpr (std::is_same_v<R, bool>) return true;
    else if constexpr (std::is_same_v<R, QString>) return QStringLiteral("text");
    else if constexpr (std::is_same_v<R, QVariant>) return QVariant(QStringLiteral("variant"));
    else if constexpr (std::is_enum_v<R>) return static_cast<R>(1);
    else if constexpr (std::is_same_v<R, TNWMPluginModeSet>)
      return TNWMPluginModeSet{nwmFinanceCalculations, nwmInsuranceCalculations, nwmPersons, nwmEnterpriseACL};
    else if constexpr (std::is_same_v<R, QStringList>) return QStringList{QStringLiteral("a"), QStringLiteral("b")};
    else if constexpr (std::is_same_v<R, TSortedIntegerList>) {
      TSortedIntegerList list;
      list.Add(3);
      list.Add(5000000000LL);
      return list;
    } else if constexpr (std::is_same_v<R, TQVCustomRecordSet*>) return recording::RecordAnswer();
    else if constexpr (std::is_pointer_v<R>) {
      // The pointer caller gets no reference of its own, so this recorder keeps the new object
      // alive in FKept.
      FKept.push_back(IntfPtr<IRecorderIdentity>(NewInterfaced<TRecorder>()));
      // Cross-casts the new recorder to the requested interface; if the recorder does not
      // implement R the cast gives null.
      return dynamic_cast<R>(FKept.back().get());
    } else {
      // Reached by the IntfPtr result types, which take the new recorder and own it from then on.
      return R(NewInterfaced<TRecorder>());
    }
  }

  int FId;
  // Holds every object handed out as a raw pointer; these objects are released only when this
  // recorder is destroyed.
  std::vector<IntfPtr<IRecorderIdentity>> FKept;
};
