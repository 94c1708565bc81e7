#pragma once
// The general calculation module's data module: its calculation clients and items, the record sets they
// read, the stored-script gross items, the module's interface for other modules ("FinanceCalc") and
// the one-off data updates.
#include "host/calc/IExtFuncPluginCalvane.h"
#include "host/calc/ICommissionTrial.h"
#include "host/calc/ISpecialAgreementsTrial.h"
#include "plugins/src/generalcalc/_CalvaneTypes.h"
#include "host/calc/NWMCalcClient.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/framework/PluginBaseDataModule.h"
#include "host/framework/PluginClasses.h"
#include "host/framework/PluginTextLookup.h"
#include "host/framework/QVPluginFormManager.h"
#include "host/reporting/ReportingPlugin.h"

#include <QHash>
#include <QSet>

#include <functional>

#include <memory>
#include <optional>
#include <tuple>

class INWMCalcExtFunc;
class IContractInfos;
class IQVSQLDeleteNotify;
class TNWMCalcQVXMLImportContext;
class TQVGlobalMenuClient;
class TQVRecordDependencyHandlerClient;
class TQVLookupDataHandlerClient;
class TQVFieldCategories;
class TAdrivoPlugin;
class TQVSQLDeleteNotifyListener;
class TQVSQLEditNotifyListener;
class IQVSQLEditNotify;
class TQVXMLImportContainer;
class INWMCalcInfo;
class INWMCalcRecord;
class IPersonItem;
class IPersonStructure;
class TfsScript;
class TProvisionTablesPlugin;
class TScriptCalculationData;
class TdmCalvaneMain;
struct TAccountBruttoSumHelper;

inline constexpr char CalvaneModuleGUID[] = "{0D40BB37-C17D-446B-A3A1-D302A5B5356D}";
// The look-up data handler of the fixed agreements' destination person.
inline constexpr char DestPersonLookupID[] = "{0D40BB37-C17D-446B-A3A1-D302A5B5356E}";
// The look-up data handlers of the career fixed settings' destination person and the overrun rules' person.
inline constexpr char FixedSettingPersonLookupID[] = "{0D40BB37-C17D-446B-A3A1-D302A5B5356F}";
inline constexpr char OverrunPersonLookupID[] = "{0D40BB37-C17D-446B-A3A1-D302A5B53570}";

// A per-booking item built from a stored row: it owns its script engine and the context the script sees.
class TCalvaneScriptItem : public TNWMCalcItem {
public:
  explicit TCalvaneScriptItem(TNWMCalcClient* AClient);
  ~TCalvaneScriptItem() override;
  std::unique_ptr<TfsScript> Script;
  std::unique_ptr<TScriptCalculationData> ScriptCalculationData;
  bool LevelModeFlag = true;  // career items: False when the row's levelmode is 5
  QString ErrorPos;           // "line:column" of the last failed compile
  bool HasText = false;       // the last start found a text
};

// ---- Career plans: one career type's settings, and what a person's level gives for one booking.
enum TCarrerLevelValueSource { clvsNettoIn, clvsChildPayOut };
enum TLevelPercentBaseType { lpbNetto, lpbProvision };
enum TSpecialProvisionMode { spmAdditional, spmSubstractFromVP };
enum TPercentCalcMode {
  pcmEV_EVEV, pcmEV_EVUV, pcmUV_UVUV, pcmUVFix, pcmUV_EVEV, pcmUV_EVUV, pcmEV_UVUV, pcmEVFix, pcmFixEVUV, pcmEV_UVEV
};

struct TCareerSettings {
  QString Descr;
  int StoredLevelMode = 0;
  int LevelMode = 0;  // internal mode, the person item's level kind
  TStructureMode StructMode = stmStartAtSellingPartner;
  TWinPartMode InvMode = wpmNone;
  int LevelDiffMode = 0;
  int PayValueSource = 0;
  double PayValuePercentBase = 100;
  int MaxDeep = 0;
  double ProvFactor = 0, ProvFactorUV = 0;
  qint64 CurrencyID = 0, PayRecordTypeID = 0, AccountTypeID = 0, StornoBookingRuleID = 0, PaymentSplitterTypeID = 0;
  QString OwnerPmtDescr, StructPmtDescr, AdvProvPmtDescr;
  int OverrunDestPersonType = 0;
  qint64 OverrunDestPerson = -1;
  qint64 OverrunPayRecordTypeID = 0, OverrunAccountTypeID = 0, OverrunStornoBookingRuleID = 0,
         OverrunPaymentSplitterTypeID = 0;
  QString OverrunPmtDescr;
  qint64 FwdCareerType = 0;
  bool IgnoreMissingLevels = false, AllowOverpay = false, FwdZeroPayments = false, AllowSwingBackDiff = false;
  qint64 VolContractFormulaID = 0;
  QString VolSysScript;
};

struct TCareerSpecialProvision {
  quint8 SpecialProvBaseType = 0, AdvProvBaseType = 0;
  double PercentEV = 0, PercentUV = 0, FactorEV = 0, FactorUV = 0, FixedEV = 0, FixedUV = 0;
  double AdvAttendant = 0, AdvBroker = 0, AdvRecruiter = 0, AdvBranchOffice = 0, AdvCustResp = 0;
  quint8 Mode = 0;
};

struct TCareerPlanLevelResult {
  bool Found = false;
  int Level = -1;
  double PercentEV = 0, PercentUV = 0;
  int PercentMode = 0;
  int ValueSourceUV = 0;
  qint64 PayRecordTypeID = 0, StornoBookingRuleID = 0, PaymentSplitterTypeID = 0;
  double ProvFactorEV = 0, ProvFactorUV = 0;
  double FixedAmountEV = 0, FixedAmountUV = 0;
  TCareerSpecialProvision SpecialProvision;
};

// The module's interface for other modules and its texts for its calculators; lives with the data module.
class TCalvaneExtFunc : public TUncountedInterfacedObject, public IExtFuncPluginCalvane, public IPluginTextLookup {
public:
  explicit TCalvaneExtFunc(TdmCalvaneMain& AOwner) : FOwner(AOwner) {}
  void Do_ShowCommission(qint64 ACommissionID) override;
  qint64 Get_CommissionTypeIDByName(const QString& AName) override;
  qint64 Get_CommissionPayRecordTypeID(qint64 ACommissionTypeID) override;
  qint64 Get_DefaultCommissionTypeByPayRecordTypeID(qint64 APayRecordTypeID) override;
  qint64 Get_CarreerTypeIDIDByName(const QString& AName) override;
  int Get_OptionalPersonProductLevel(qint64 CarreerTypeID, qint64 ProductTypeDBID, qint64 AddressID, int& MinLevel,
                                     int& MaxLevel, double& PercentFix, double& PercentUVFix, double& ProvisionFactor,
                                     double& ProvisionFactorUV, double& AdvVolEV, double& AdvVolUV) override;
  QString GetText(const QString& AKey) override;

protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

private:
  TdmCalvaneMain& FOwner;
};

// The special agreements' trial run for programs and tests (what the dialog shows), by the interface's GUID.
class TCalvaneAgreementsTrial : public TUncountedInterfacedObject, public ISpecialAgreementsTrial {
public:
  explicit TCalvaneAgreementsTrial(TdmCalvaneMain& AOwner) : FOwner(AOwner) {}
  bool RunSpecialAgreementsTrial(qint64 AContractID, const QString& AModuleIdent, QList<TSpecialAgreementTrialRow>& ARows,
                                 QList<TSpecialAgreementTrialLine>& ALog, QString& AError) override;

protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

private:
  TdmCalvaneMain& FOwner;
};

// What an open commission line would book now, partner by partner, for the clerk's decision (by the GUID).
class TCalvaneCommissionTrial : public TUncountedInterfacedObject, public ICommissionTrial {
public:
  explicit TCalvaneCommissionTrial(TdmCalvaneMain& AOwner) : FOwner(AOwner) {}
  bool BookingTrial(qint64 ALineID, QList<TCommissionTrialRow>& ARows, QString& AError) override;

protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

private:
  TdmCalvaneMain& FOwner;
};

class TdmCalvaneMain : public TPluginBaseDataModule {
public:
  explicit TdmCalvaneMain(TClientPluginBase* AOwner);
  ~TdmCalvaneMain() override;
  static const TDataModuleClass ClassRef;

  void Init() override;
  void SetLanguage() override;
  // The executors' captions and descriptions in the active language.
  void ApplyExecutorTexts();
  const TCVBLang* Texts() const override { return &siLang; }
  void AfterStartup() override;
  void BeforeUnInit() override;

  QString GetText(const QString& AKey) const { return siLang.Text(AKey); }
  QString FormatText(const QString& AKey, const QVariantList& AArgs) const { return siLang.Format(AKey, AArgs); }
  IExtFuncPluginCalvane* ExtFunc() const { return FExtFunc.get(); }

  // Rebuilds the stored-script, gross-step and career items (the editors call it when they close); asked
  // during a run it is carried out when the run has ended.
  void ReloadScriptNWMClient();
  void ReloadProportionallyNWMClient();
  bool ReloadPending() const { return FReloadPending; }
  bool ReloadProportionallyPending() const { return FReloadProportionallyPending; }

  // The value list FillSystemScriptValueListData sets.
  QStringList SystemScriptValueList() const;
  // Prepares a script engine: every registered script module, the PT_ constants, the object "Calculation".
  void InitScripting(TfsScript& AScript, TScriptCalculationData* AScriptCalculationData);
  // "PT_" followed by ADescr reduced to 0-9, A-Z, a-z and "_".
  static QString GetScriptIdentifier(const QString& ADescr);
  static QString CarreerPlanScriptNameSpace();
  // The value list of "vol_sysscript" of "nwmgc_careertype": an empty line, then the stored functions of
  // the career plans' namespace with the signature of a volume script.
  void FillSystemScriptValueListData();
  void PrepareScriptItem(TCalvaneScriptItem& AItem);
  void DoOnStartScript(TNWMCalcItem* AItem, bool& AResult);
  void DoOnExecuteScript(TNWMCalcItem* AItem, INWMCalcRecord* ANWMCalcRecord, IPersonStructure* AStruct, bool& AResult);
  // Table-driven gross steps: the steps of every gross calculation are read at the item's start.
  void DoOnStartBrutto(TNWMCalcItem* AItem, bool& AResult);
  void DoOnStopBrutto(TNWMCalcItem* AItem);
  // Walks the item's steps for one forwarded booking; leaves AResult as the host passed it.
  void DoOnExecuteBrutto(TNWMCalcItem* AItem, INWMCalcRecord* ANWMCalcRecord, IPersonStructure* AStruct, bool& AResult);

  // Fixed bookings (both positions share the handler) and their undo; the product types' accounts.
  void NWMCalcClientCalcItems0Execute(TNWMCalcItem* AItem, qint64 CalcPass, TDateTime CalcToDate, bool& AResult);
  void NWMCalcClientCalcItems0UndoCalculation(qint64 CalcPass);
  void NWMCalcClientCalcItems2Execute(TNWMCalcItem* AItem, qint64 CalcPass, TDateTime CalcToDate, bool& AResult);
  // The payouts of the run's persons.
  void NWMCalcClientPayOutsCalcItems0Execute(TNWMCalcItem* AItem, qint64 CalcPass, TDateTime CalcToDate, bool& AResult);
  void NWMCalcClientPayOutsCanUndoCalculation(TNWMCalcItem* AItem, qint64 CalcPass, bool& AResult);
  // The next date of a repeating fixed booking (scheduler modes 2-8), keeping the time of day.
  static TDateTime NextFixedDate(TDateTime ADate, int AMode, int ACount);

  // Received commissions: their import, the deletion protection of contracts that have some, the
  // cascade to their details, the dealed volume and the booking item (_dmCalvaneMain_Commissions.cpp).
  // Turns a commission's base amount into its dealed volume by the rule of the contract's product type.
  double CalculateDealedVolumeAmount(qint64 ContractDBID, double AVolume, TDateTime ValDate, IContractInfos* ContractInfos);
  // The first rule of the product type, else the first default rule (product type 0 or less); -1 when none.
  int FindDealedVolSettingsRow(qint64 AProductTypeID);
  int FindDefaultDealedVolSettingsRow();
  // Matches the commissions of the record set to contracts outside a run (the commission forms).
  void AutoPrepareCommissions(TQVCustomRecordSet& ACommissionRecordSet);
  // Set while matching gives commission lines their contracts (the import's, the run's, the form's
  // automatic assignment): no clerk's assignment, which the chains' owner compares.
  int FMatchingContracts = 0;
  // Matches these commissions without contract as a run does before it books them (stored); answers each
  // one still without contract: its id, its description and the warning naming it. None without the
  // engine's contract information. AVisibleContracts set: only those contracts may be chosen (the
  // importing user AUser's), and a line that fits none of them is left to be assigned by hand, also by
  // the run.
  struct TUnmatchedCommission {
    qint64 ID = 0;
    QString Text;
    QString Warning;
  };
  // AContractNamed: the lines whose item named their contract itself; one whose number names other
  // contracts only is left open, to be assigned by hand.
  QList<TUnmatchedCommission> MatchImportedCommissions(const QList<qint64>& ACommissionIDs,
                                                       const std::optional<QSet<qint64>>& AVisibleContracts = std::nullopt,
                                                       const QString& AUser = QString(), const QSet<qint64>& AContractNamed = {});
  void QVGlobalMenuClientGlobalMenus0Menus0SubMenus0Click();
  void QVRecordDependencyHandlerClientHandlerAction(int AHandler, bool& AAllow, bool AShowUserMessage,
                                                    const QList<qint64>& IDList);
  void QVSQLDeleteNotifyListenerExecute(IQVSQLDeleteNotify& AEvent);
  void QVSQLEditNotifyListenerExecute(IQVSQLEditNotify& AEvent);
  void NWMCalcClientCommissionsCalcItems0Execute(TNWMCalcItem* AItem, qint64 CalcPass, TDateTime CalcToDate, bool& AResult);
  void NWMCalcClientCommissionsCalcItems0UndoCalculation(qint64 CalcPass);
  TNWMCalcQVXMLImportContext* QVXMLImportContext() const { return FQVXMLImportContext.get(); }
  // Called at the end of each imported part on the main thread while set (the commission work form).
  std::function<void(TdmCalvaneMain* Sender)> OnCommissionsImported;
  std::unique_ptr<TQVXMLImportContainer> QVXMLImportContainer;
  std::unique_ptr<TQVGlobalMenuClient> QVGlobalMenuClient;
  std::unique_ptr<TQVRecordDependencyHandlerClient> QVRecordDependencyHandlerClient;
  std::unique_ptr<TQVSQLDeleteNotifyListener> QVSQLDeleteNotifyListener;
  // Refuses changes of commission lines while another process runs a calculation.
  std::unique_ptr<TQVSQLEditNotifyListener> QVSQLEditNotifyListener;
  std::unique_ptr<TQVRecordSet> qvrsDealedVolSettings;
  // The commissions' field settings ("Kommissionen"): the areas of the list, its contracts and the control.
  std::unique_ptr<TQVFieldCategories> QVFieldCategories;
  static const QString CommissionFieldSettings, CommissionOverviewCategory, CommissionContractsCategory,
      CommissionControllingCategory;
  // ---- Career plans (the career items of the script client)
  bool LoadCareerSettings(INWMCalcRecord* ARecord, qint64 ACareerTypeID, TCareerSettings& ASettings);
  static TWinPartMode InvModeFromDB(qint64 AValue);
  int GetPersonProductLevel(qint64 APersonID, qint64 AProductTypeID, qint64 ACareerTypeID, int& AMinLevel,
                            int& AMaxLevel, double& APercentFix, double& APercentUVFix, double& AProvFactorFix,
                            double& AProvFactorUVFix, bool& AHasPercentMode, int& APercentMode, double& AAdvInvEV,
                            double& AAdvInvUV);
  void GetCareerVolumeSettings(qint64 ACareerTypeID, qint64& APayRecordTypeID, qint64& AAccountTypeID,
                               int& AStructBookingMode, bool& AExcludePayOuts, bool& ABeforeValDate);
  void GetProductCurrency(qint64& ACurrencyID, TWinPartMode& AInvMode, qint64 AProductTypeID, qint64 ACareerTypeID);
  double GetProvisionTablePercent(int ALevel, INWMCalcRecord* ARecord, double APlanPercent, qint64 ATableID);
  bool PlanLevelConditionMet(int ARecNo, INWMCalcRecord* ARecord);
  bool FixedSettingConditionMet(int ARecNo, INWMCalcRecord* ARecord);
  double SumDownlineInvestment(IPersonStructure* AStruct, IPersonItem* APerson, IContractInfos* AInfos);
  double DetermineCareerLevel(TNWMCalcItem* AItem, INWMCalcRecord* ARecord, IPersonStructure* AStruct,
                              IPersonItem* APerson, IPersonItem* AGivenPerson, qint64 ACareerTypeID,
                              qint64 ACurrencyID, int ALevelMode, TWinPartMode AInvMode, qint64 ACalcPassID,
                              bool ARaiseOnMissingLevel, TCareerPlanLevelResult& AResult);
  void WriteLevelHistory(qint64 APersonID, const QString& AModuleIdent, qint64 ACalcPassID, TDateTime AReachDate,
                         double APercentUV, double APercentEV, int ALevel);
  // The structure walk of one booking for a career item; answers what it distributed.
  double ExecuteCarreerCalculation(TNWMCalcItem* AItem, INWMCalcRecord* ARecord, IPersonStructure* AStruct,
                                   bool& AResult, bool AForwarded);
  void PrepareCareerScript(TCalvaneScriptItem& AItem);
  void DoOnBeforeGetStateCarreer(TNWMCalcItem* AItem);
  void DoOnStartCarreer(TNWMCalcItem* AItem, bool& AResult);
  void DoOnStopCarreer(TNWMCalcItem* AItem);
  void DoOnExecuteCarreer(TNWMCalcItem* AItem, INWMCalcRecord* ARecord, IPersonStructure* AStruct, bool& AResult);
  qint64 GetDestinationPerson(INWMCalcRecord* ARecord, int ADestPersonType);
  void BookContractFixedAgreements(INWMCalcRecord* ARecord, double& ADistributionBase, double& ADistributed,
                                   double ACareerProvFactor, qint64 AStornoRuleID, qint64 APaymentSplitterID,
                                   qint64 ACareerTypeID);
  void BookFixedSettings(INWMCalcRecord* ARecord, double& ADistributionBase, double& ADistributed, bool AAllowOverpay,
                         double ACareerProvFactor, qint64 AStornoRuleID, qint64 APaymentSplitterID,
                         qint64 ACareerTypeID);
  void BookOverrunRules(INWMCalcRecord* ARecord, double& ARest, IPersonStructure* AStruct, qint64 APayRecordTypeID,
                        qint64 AAccountTypeID, qint64 AStornoRuleID, qint64 APaymentSplitterID,
                        const QString& APmtDescr, qint64 ACareerTypeID);
  double ForwardToCareerType(INWMCalcRecord* ARecord, IPersonStructure* AStruct, bool& AResult, qint64 ACareerTypeID);
  void WriteCalcLog(const QString& AMessage, INWMCalcRecord* ARecord, TLogType ALogType = ltHint,
                    TQVCalcErrorJumpType AJumpType = cejNone, qint64 AJumpID = -1);
  static INWMCalcInfo* GetCalcInfo(INWMCalcRecord* ARecord);

  std::unique_ptr<TQVRecordSet> qvrsCareerPlan;
  std::unique_ptr<TQVRecordSet> qvrsProdCurrencies;
  std::unique_ptr<TQVRecordSet> qvrsCareerSpecialAgreements;
  std::unique_ptr<TQVRecordSet> qvrsCareerFixedSpecialAgreements;
  std::unique_ptr<TQVRecordSet> qvrsFixedSettings;
  std::unique_ptr<TQVRecordSet> qvrsCarreerOverrun;
  std::unique_ptr<TQVRecordSet> qvrsPersonLevelHistory;

  TNWMCalcClient NWMCalcClientScript;
  TNWMCalcClient NWMCalcClient;
  TNWMCalcClient NWMCalcClientCommissions;
  TNWMCalcClient NWMCalcClientPayOuts;
  TNWMCalcClient NWMCalcClientProportionallyBookings;

  // The special-agreement hooks of career and back-booking items (right 100 offers them).
  void DoOnGetSpecialAgreementsAvailable(TNWMCalcItem* AItem, bool& AResult);
  // Right 100 of the module, or an administrator.
  bool HasSpecialAgreementsRight() const;
  void DoOnShowSpecialAgreements(TNWMCalcItem* AItem, qint64 AContractID);
  // The career or back-booking item of that identifier; nullptr when there is none.
  TNWMCalcItem* SpecialAgreementsItem(const QString& AIdent) const;
  std::unique_ptr<TQVLookupDataHandlerClient> QVLookupDataHandlerClient;
  // ---- Proportional back-bookings (one per-booking item per definition row)
  void NWMCalcClientProportionallyBookingsBeforeRegister(TNWMCalcClient* ASender);
  void DoOnStartProportionally(TNWMCalcItem* AItem, bool& AResult);
  void DoOnStopProportionally(TNWMCalcItem* AItem);
  void DoOnExecuteProportionally(TNWMCalcItem* AItem, INWMCalcRecord* ARecord, IPersonStructure* AStruct, bool& AResult);
  // Books one forwarded booking back over the contract's earlier bookings; answers the amount booked (or
  // the fallback career item's). AResult changes only through the fallback.
  double ExecuteProportionallyBooking(TNWMCalcItem* AItem, INWMCalcRecord* ARecord, bool& AResult,
                                      IPersonStructure* AStruct);
  // The sums of the contract's gross records after AFromDate (every record when it is MinDateTime),
  // read once: ASums set stays as it is.
  void GetAccountBruttoSums(std::unique_ptr<TAccountBruttoSumHelper>& ASums, TDateTime AFromDate, qint64 AContractID);
  // Marks account rows as handled by the cancellation pass (their extension row made when missing).
  void SetCancellationCalcPass(qint64 ACalcPassID, const QList<qint64>& AAccountRecordIDs);
  std::unique_ptr<TQVRecordSet> qvrsProportionallyBookings;
  std::unique_ptr<TQVRecordSet> qvrsProportionallyBookingsSteps;
  std::unique_ptr<TQVRecordSet> qvrsProportionallyAccountSum;
  std::unique_ptr<TQVRecordSet> qvrsProportionallyAccountBruttoSum;

  std::unique_ptr<TQVRecordSet> qvrsScripts;
  std::unique_ptr<TQVRecordSet> qvrsScriptData;
  std::unique_ptr<TQVRecordSet> qvrsPayTypes;
  std::unique_ptr<TQVRecordSet> qvrsCarreerTypes;
  std::unique_ptr<TQVRecordSet> qvrsProductPersonLevels;
  std::unique_ptr<TQVRecordSet> qvrsCommissionTypes;
  std::unique_ptr<TQVRecordSet> qvrsFixedScriptItems;
  std::unique_ptr<TQVRecordSet> qvrsFixedCalcRecords;

private:
  void DeclareCommissions();
  void SetDealedVolumeValueLists();
  std::unique_ptr<TNWMCalcQVXMLImportContext> FQVXMLImportContext;
  void DeclareExecutors();
  void DeclareForms();
  void DeclareLookupHandlers();
  std::unique_ptr<TAdrivoPlugin> FAdrivo;
  void RunOneOffUpdates();
  qint64 ScheduleNextFixedRecord(TQVRecordSet& ARows, int ARecNo, qint64 ACalcPass, INWMCalcExtFunc& AEngine, bool& ALater);
  void NWMCalcClientScriptBeforeRegister(TNWMCalcClient* ASender);
  // Items not yet built by their own parts of the module: ready for nothing, naming what is missing.
  static void NotAvailable(TNWMCalcItem& AItem, const QString& AWhat);
  // Tracks whether a run has started the script client's items, so a reload waits for its end.
  void ItemStarted();
  void ItemStopped();

  // The career walk with the chain of career types of the outermost call (forwarding).
  double ExecuteCarreerChain(TNWMCalcItem* AItem, INWMCalcRecord* ARecord, IPersonStructure* AStruct, bool& AResult,
                             bool AForwarded, QList<qint64>& AChain);
  double ForwardInChain(INWMCalcRecord* ARecord, IPersonStructure* AStruct, bool& AResult, qint64 ACareerTypeID,
                        QList<qint64>& AChain);
  INWMCalcExtFunc& CareerEngine();
  void RefreshCareerSets();

  TCVBLang siLang;
  // The reporting accessor: the module's datasets in the host's reports go with it.
  TReportingPlugin ReportingPlugin;
  std::unique_ptr<TCalvaneExtFunc> FExtFunc;
  std::unique_ptr<TCalvaneAgreementsTrial> FAgreementsTrial;
  std::unique_ptr<TCalvaneCommissionTrial> FCommissionTrial;
#ifndef NWM_SERVER_BUILD
  std::unique_ptr<TQVPluginFormManager> QVPluginFormManager;
#endif
  // The rows of qvrsFixedScriptItems per gross calculation, in table order (built at each item's start).
  QHash<qint64, QList<int>> FStepRows;
  // The level-history rows of the pass the history set holds (person, module, level, percentages).
  qint64 FLevelHistoryPass = 0;
  QSet<QString> FLevelHistoryRows;
  // Row numbers of the career sets by what a walk looks up for each person, rebuilt after a refresh.
  const QList<int>& PlanRows(qint64 ACareerTypeID);
  const QList<int>& PersonLevelRows(qint64 ACareerTypeID, qint64 APersonID);
  const QList<int>& SpecialAgreementRows(qint64 APersonID);
  QHash<qint64, QList<int>> FPlanRows, FSpecialAgreementRows;
  QHash<QPair<qint64, qint64>, QList<int>> FPersonLevelRows;
  bool FPlanIndexed = false, FPersonLevelsIndexed = false, FSpecialAgreementsIndexed = false;
  std::unique_ptr<TProvisionTablesPlugin> FProvisionTables;
  int FRunningItems = 0;
  bool FReloadPending = false;
  bool FReloadProportionallyPending = false;
};

// The module's data module while it exists.
extern TdmCalvaneMain* dmCalvaneMain;
