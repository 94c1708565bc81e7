/*
 * Gives the client tests an engine whose only working calls are client registration and removal;
 * every other engine call throws. Registry holds one (client, item) pair per registered item.
 * Calls logs the order of register and unregister calls, and tests may append their own markers to
 * it. Titles reads item titles back in registry order, so tests can check where each item landed.
 * GetInterface lets the host query the fake as the extension engine.
 */
#pragma once
// An engine stand-in for the client tests: it keeps the registry of registered items in the engine's
// order (ascending priority, a later item before an earlier one of equal priority) and refuses every
// other call.

#include "host/calc/INWMCalcExtFunc.h"
#include "host/rtl/Exceptions.h"

#include <QList>
#include <QPair>

class FakeCalcEngine : public TUncountedInterfacedObject, public INWMCalcExtFunc {
public:
  // One entry per registered item, paired with the client that owns it; kept sorted by item
  // priority at insertion time.
  QList<QPair<INWMCalcClient*, INWMCalc*>> Registry;
  // Shared event log: this class appends "register" and "unregister", and tests may append their
  // own entries to check ordering.
  QStringList Calls;

  // Titles come out in registry order, so an expected list also checks priority placement.
  QStringList Titles() const {
    QStringList titles;
    for (const auto& entry : Registry)
      titles << entry.second->Get_Title();
    return titles;
  }

  // "register" is logged even when the client has no items; a client registered twice gets its
  // items inserted twice.
  void RegisterCalcClient(INWMCalcClient* AClient) override {
    Calls << "register";
    for (int i = 0; i < AClient->Get_Count(); ++i) {
      const int priority = AClient->Get_Calc(i)->Get_Priority();
      int pos = 0;
      // Stops at the first entry whose priority is not lower, so the new item goes before any
      // equal-priority entries. Example: priorities [10, 20] plus a new 20 gives pos 1 and [10,
      // 20(new), 20].
      while (pos < Registry.size() && Registry[pos].second->Get_Priority() < priority)
        ++pos;
      Registry.insert(pos, {AClient, AClient->Get_Calc(i)});
    }
  }
  void UnregisterCalcClient(INWMCalcClient* AClient) override {
    Calls << "unregister";
    // Walks backwards so removeAt does not shift entries not yet visited; a client with no entries
    // only gets logged.
    for (int i = Registry.size() - 1; i >= 0; --i)
      if (Registry[i].first == AClient)
        Registry.removeAt(i);
  }

// __func__ expands inside each overriding method, so the exception names the engine call a test
// reached by mistake. Because it throws, non-void stubs need no return statement.
#define NWM_UNUSED_OP throw Exception(QStringLiteral("FakeCalcEngine: %1 is not used here").arg(__func__))
  void Do_WriteLog(const QString&, TLogType, TLogLevel, TQVCalcErrorJumpType, qint64) override { NWM_UNUSED_OP; }
  bool Do_AddProductAccountRecord(IContractInfos*, qint64, qint64, qint64, qint64, TDateTime, const QString&, double,
                                  double, double, INamedVariantListData*, double, qint64) override { NWM_UNUSED_OP; }
  bool Do_AddProductBruttoRecord(IContractInfos*, qint64, qint64, qint64, qint64, qint64, TDateTime, const QString&,
                                 double, double, qint64&, bool, bool, double, const QString&, const QString&,
                                 TAccountBackBookMode, bool, INamedVariantListData*, double, qint64,
                                 TMasterAmountType) override { NWM_UNUSED_OP; }
  bool Do_AddProductTypeAccountRecord(IContractInfos*, qint64, TDateTime, double, double, qint64, qint64) override {
    NWM_UNUSED_OP;
  }
  bool Do_CalculateSum(qint64, qint64, qint64, TDateTime, TDateTime, TDateTime, TWinPartMode, qint64,
                       IntfPtr<IContractInfos>&, bool, INWMCalcInfo*) override { NWM_UNUSED_OP; }
  bool Do_CalculateProductSum(qint64, qint64, TDateTime, TDateTime, TDateTime, TWinPartMode, qint64&, double&,
                              double&, double&, double&, bool, INWMCalcInfo*, bool,
                              const TSortedIntegerList*) override { NWM_UNUSED_OP; }
  bool Get_ContractInfo(qint64, qint64, qint64, TDateTime, IntfPtr<IContractInfos>&, INWMCalcInfo*) override {
    NWM_UNUSED_OP;
  }
  TDateTime Get_LatestExecuteCalcPass() override { NWM_UNUSED_OP; }
  QString Get_PayRecordTypeCaption(qint64) override { NWM_UNUSED_OP; }
  void Do_Progress(const QString&, int, int) override { NWM_UNUSED_OP; }
  qint64 Get_SellingPartnerAssignmentID() override { NWM_UNUSED_OP; }
  bool Get_ContractMaxFull(qint64, TDateTime, TDateTime&, TWinPartMode, bool, double&) override { NWM_UNUSED_OP; }
  TBreakDownMode Get_BreakDownMode(qint64) override { NWM_UNUSED_OP; }
  IntfPtr<IPersonStructure> Get_NewPersonStructure(qint64) override { NWM_UNUSED_OP; }
  qint64 Get_ResponsibleForCustomer(qint64) override { NWM_UNUSED_OP; }
  qint64 Get_DealerAssignmentID() override { NWM_UNUSED_OP; }
  qint64 Get_CurrentCalcPassID() override { NWM_UNUSED_OP; }
  qint64 Get_PayRecTypeIDByCaption(const QString&) override { NWM_UNUSED_OP; }
  qint64 Get_ProductTypeIDByCaption(const QString&) override { NWM_UNUSED_OP; }
  qint64 Get_CompanyDBID() override { NWM_UNUSED_OP; }
  TNWMPluginModeSet GetPluginModes() override { NWM_UNUSED_OP; }
  TSortedIntegerList Get_AccountTypeIDListByFunction(TAccountFunction) override { NWM_UNUSED_OP; }
  bool Do_AddPayOutRecord(qint64, TDateTime, double, double, qint64, qint64, qint64, qint64, const QString&,
                          qint64) override { NWM_UNUSED_OP; }
  bool Do_AddAccountRecord(IContractInfos*, qint64, qint64, double, TDateTime, const QString&, qint64, qint64, qint64,
                           TStructBookingMode, double, qint64, bool, double, double, bool, INamedVariantListData*,
                           bool, bool, bool) override { NWM_UNUSED_OP; }
  QVariant Get_AccountTypeInfo(qint64, const QString&) override { NWM_UNUSED_OP; }
  bool Do_EditContract(qint64, int, int, qint64) override { NWM_UNUSED_OP; }
  qint64 Do_AddContract(qint64, qint64, int, int, INamedVariantListData*) override { NWM_UNUSED_OP; }
  void FillProductsPopUp(QMenu*, const std::function<void(QAction*)>&) override { NWM_UNUSED_OP; }
  QString Get_DefaultBookingText() override { NWM_UNUSED_OP; }
  bool Do_CalculateSellingPartnerAccountSum(qint64, qint64, TDateTime, TDateTime, TWinPartMode, qint64, double&,
                                            double&, double&, double&, double&, double&, int&, qint64,
                                            INWMCalcInfo*, bool, qint64, TStructBookingMode, bool) override {
    NWM_UNUSED_OP;
  }
  bool Get_ContractTypedOptionValues(qint64, double&, double&) override { NWM_UNUSED_OP; }
  double Do_CalcAmountByTypedOptionValues(IQVDataRecordEx*, int) override { NWM_UNUSED_OP; }
  double Do_CalcAmountByTypedContractProducts(IQVDataRecordEx*, int) override { NWM_UNUSED_OP; }
  bool Do_CalcContractProvision(IQVDataRecordEx*, int, double&, qint64&, double&) override { NWM_UNUSED_OP; }
  QStringList Get_CalcModuleList(TModuleTypeSet) override { NWM_UNUSED_OP; }
  QString Get_CalcModuleByPayRecordType(qint64, TModuleType, bool) override { NWM_UNUSED_OP; }
  TDateTime Get_PreviousCalcToDate() override { NWM_UNUSED_OP; }
  TDateTime Get_CurrentCalcToDate() override { NWM_UNUSED_OP; }
  IntfPtr<IRecordFormulas> Get_ContractFormulas() override { NWM_UNUSED_OP; }
  void Do_BookBackContractBookings(IContractInfos*, qint64, qint64, qint64, TDateTime, double&, double&, qint64&,
                                   const QString&, TAccountBackBookMode, const QString&, const QString&,
                                   INamedVariantListData*, double, qint64) override { NWM_UNUSED_OP; }
  bool Get_StornoRuleSettings(qint64, TDateTime, TDateTime, double&, IQVDataRecordEx*, int) override {
    NWM_UNUSED_OP;
  }
  qint64 Get_StornoRuleIDByName(const QString&) override { NWM_UNUSED_OP; }
  qint64 Get_ContractTypedProductDBIDByName(const QString&) override { NWM_UNUSED_OP; }
  bool Do_CalcContractUnits(IQVDataRecordEx*, int, double&, TContractUnitType) override { NWM_UNUSED_OP; }
  TCancellationType Get_CancellationTypeByPamentReasonID(qint64) override { NWM_UNUSED_OP; }
  qint64 Get_PersonCalcModeGroupDBID(qint64) override { NWM_UNUSED_OP; }
  QString Get_ContratFieldForUnitType(TContractUnitType) override { NWM_UNUSED_OP; }
  double Get_CalculationParameterValueForPerson(qint64, qint64) override { NWM_UNUSED_OP; }
  qint64 Get_PaymentReasonIDByName(const QString&) override { NWM_UNUSED_OP; }
  QString Get_ProductTypeName(qint64) override { NWM_UNUSED_OP; }
  QString Get_ProductTypeRecUID(qint64) override { NWM_UNUSED_OP; }
  qint64 Get_ProductTypeGroupID(qint64) override { NWM_UNUSED_OP; }
  void Do_AddContractProductList(qint64, INamedVariantListRecords*, qint64, qint64, bool, const QString&) override {
    NWM_UNUSED_OP;
  }
  void Do_UpdateContractByStateField(IQVDataRecordEx*, int, qint64) override { NWM_UNUSED_OP; }
  bool Do_AddSpecialProvision(INWMCalcRecord*, qint64, double, const QString&, qint64, TStructBookingMode, double&,
                              qint64, double, double, qint64, qint64, INamedVariantListData*) override {
    NWM_UNUSED_OP;
  }
  QVariant Get_ContractTypedProductValue(qint64, const QString&) override { NWM_UNUSED_OP; }
  QVariant Get_ContractTypedProductStateValue(qint64, const QString&) override { NWM_UNUSED_OP; }
  qint64 Get_ContractStateIDByName(const QString&) override { NWM_UNUSED_OP; }
  TDateTime Get_NextDateByPaymentModeID(TDateTime, qint64) override { NWM_UNUSED_OP; }
  QString Get_CurrentAGGProductValue(IQVDataRecord*, TDateTime, qint64) override { NWM_UNUSED_OP; }
  bool Do_CalcPremiumByTypedContractProducts(qint64, INamedVariantListData*) override { NWM_UNUSED_OP; }
  bool Do_UpdatePremiumByTypedContractProducts(qint64, TDateTime) override { NWM_UNUSED_OP; }
  double Get_PremiumOfContract(qint64, IQVDataRecordEx*, int, TDateTime, bool, bool, int, bool) override {
    NWM_UNUSED_OP;
  }
  bool EditContractInvoice(qint64, int, int) override { NWM_UNUSED_OP; }
  void UpdateContractInvoiceControllingData(IQVDataRecordEx*, int, bool) override { NWM_UNUSED_OP; }
  void UpdateContractPremiumByInvoices(qint64, TDateTime, TDateTime) override { NWM_UNUSED_OP; }
  void UpdateContractPremiumByInvoicesRS(IQVDataRecordEx*, int, TDateTime, TDateTime) override { NWM_UNUSED_OP; }
#undef NWM_UNUSED_OP

protected:
  // Answers for the extension engine interface and its plugin base, and leaves every other
  // interface id to the base object.
  bool GetInterface(const TGUID& iid, void** obj) override {
    return GetInterfaceOf<INWMCalcExtFunc, IExtFuncPlugin>(this, iid, obj) ||
           TUncountedInterfacedObject::GetInterface(iid, obj);
  }
};
