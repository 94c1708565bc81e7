#pragma once
#include "host/data/DatabaseClaim.h"
#include "host/data/QVSQLEditNotifyListener.h"
// The calculation data module of the persons module: the home of the commission calculation engine.
// It holds the registry of the calculation items of every module, opens and closes calculation passes,
// deletes them on request, writes the calculation log and provides the call-back interface
// INWMCalcExtFunc (and INWMCalcRunControl for the host's programs).

#include "_ContractInfos.h"
#include "_NWMCalcModules.h"
#include "host/calc/CalvanePlugin.h"
#include "host/calc/INWMCalcExtFunc.h"
#include "host/calc/NWMCalcClient.h"
#include "host/framework/CVBLang.h"
#include "host/framework/CVBNonModalRecordSet.h"
#include "host/framework/HostDeclarations.h"
#include "host/framework/PluginBaseDataModule.h"
#include "host/framework/PluginClasses.h"
#include "host/reporting/ReportingPlugin.h"
#include "host/framework/QVFormDesigner.h"

#include <QList>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

class TContractFormula;
class TCVBNWMFieldsFunctionDispatcher;
class TQVMenuItem;
class TQVPopupMenu;
class TCustomFormula;
class TCurrenciesPlugin;
class TDatabase;
class TDBSchemaFilters;
class TNWMAccountSums;
class TNWMEnginePersonAccountServices;
class TNWMPaymentSplitter;
class TNWMPersonAccountRecords;
class TNWMStornoRules;
class TNWMBookings;
class TNWMCalcExtFuncProvider;
class TNWMCalcLookups;
class TNWMDataUpgrades;
class TNWMTypedContractAmounts;
class TNWMContractInfoServices;
class TNWMPayRecordTypes;
class TNWMPayouts;
class TNWMProductTypeAccounts;
class TNWMSpecialProvisions;
class TPersonItem;
class TPersonStructure;
class TQVCustomRecordSet;
class TQVXMLImportContainer;
class TXMLDataStore;
class TXMLImportPartHandler;
class TQVRecordSet;
class TQVCustomRecordSet;
class TQVFieldCategories;
struct TCatalogueSchema;
class TSettingsStore;
class TAdrivoPlugin;
class TCVBTableActionHandlerClient;
class TAddressListSourceItem;
class TQVLookupDataHandlerClient;
struct TQVLookupBase;
class TQVMenuItem;
class TQVPopupMenu;
class TQVRememberClient;
struct TQVRememberItem;

// What the product types make the module declare to the host: form-designer tables, reminders on
// contract dates, notification items and the schemas the persons macros support.
struct TProductTypeRegistrations {
  struct TRemember {
    QString Caption;
    QString Identifier;
    QString DetailCaption;
    QString Schema;
    QString DateField;
    QString SecondDateField;
    qint64 ProductTypeID = -1;
    QString Category;
    QString NotificationIdentifier;
  };
  struct TItem {
    QString Identifier;
    QString Caption;
    QString MainTable;  // form-designer items: the schema's designer table
    QString Schema;
  };
  QList<TItem> FormDesignerItems;  // caption: the schema's form-designer table name
  QList<TRemember> RememberItems;
  QList<TItem> NotificationItems;
  QStringList MacroSchemas;

  void Clear() { *this = {}; }
};

class TdmPluginNWMCalculations : public TPluginBaseDataModule {
public:
  using TCalcBeginEvent =
      std::function<void(TdmPluginNWMCalculations* Sender, TCalcModule* Module, const QString& AModuleStr)>;
  using TCalcEndEvent = std::function<void(TdmPluginNWMCalculations* Sender, bool Success, bool CloseOnSuccess)>;
  using TWriteLogEvent = std::function<void(TdmPluginNWMCalculations* Sender, const QString& AMsg, TLogType LogType,
                                            TQVCalcErrorJumpType ACalcErrorJumpType, qint64 AJumpDBID)>;
  using TProgressEvent = std::function<void(const QString& Caption, int Current, int Max)>;

  static constexpr const char* XMLImportModuleID = "{278C6647-228C-477A-8CA9-661FF5C165F9}";
  static constexpr const char* ContractNumberCircleID = "{C683288D-B0EC-44D0-A1E1-35D84F266A30}";

  explicit TdmPluginNWMCalculations(TClientPluginBase* AOwner);
  ~TdmPluginNWMCalculations() override;
  static const TDataModuleClass ClassRef;

  void Init() override;
  void SetLanguage() override;
  void AfterStartupEx(int AStartUpLevel) override;
  void BeforeUnInit() override;

  // Settings of section "NWM", read on every access.
  int CalcLogLevel() const;
  void SetCalcLogLevel(int AValue);
  qint64 InitialClaimStateID() const;
  void SetInitialClaimStateID(qint64 AValue);
  qint64 InitialClaimCoverTypeID() const;
  void SetInitialClaimCoverTypeID(qint64 AValue);
  qint64 InitialClaimTypeID() const;
  void SetInitialClaimTypeID(qint64 AValue);
  TNWMPluginModeSet RunMode() const;

  TCalcModules& CalcModules() { return *FCalcModules; }
  INWMCalcExtFunc* ExtFunc() const;
  void LoadProductSettings(bool AReloadFieldSettings);

  // One-time upgrades, software-update items and identifier moves (_NWMDataUpgrades).
  TNWMDataUpgrades& DataUpgrades() const { return *FDataUpgrades; }
  static constexpr const char* MoveMainSettlementUpdateID = "{6D35ADF2-E3D5-49C3-B10D-0F3C9680527B}";
  static constexpr const char* FixStartStopUpdateID = "{543CB938-5B94-4FD3-AB62-A151336DF534}";
  bool CVBSoftwareUpdateClientGetUpdateActive(int AItem) const;
  void CVBSoftwareUpdateClientExecuteUpdate(int AItem);

  // Field rules of contract rows (_dmPluginNWMCalculations_FieldRules).
  void DoContractFieldChanged(TQVCustomRecordSet* AContractRecordSet, int RecNo, int FieldIndex);
  void ContractRecordSetFieldChanged(TQVCustomRecordSet* Sender, int RecNo, int FieldIndex) {
    DoContractFieldChanged(Sender, RecNo, FieldIndex);
  }
  void ApplyContractStateRules(TQVCustomRecordSet* ARecord, int RecNo, qint64 AStateID);
  void ApplyPaymentReasonRules(TQVCustomRecordSet* AContractRecordSet, int RecNo);
  // One item per contract state under ARootItem (by "descr"; the item's tag is the state's id); items
  // already there stay.
  void FillContractStatePopUpMenu(TQVPopupMenu& AMenu, TQVMenuItem& ARootItem, const std::function<void(TQVMenuItem* Sender)>& AOnClickEvent);
  TCVBNWMFieldsFunctionDispatcher& FieldsFunctionDispatcher() const { return *FCVBNWMFieldsFunctionDispatcher; }

  // Premium invoices matched to contracts and their controlling data (_dmPluginNWMCalculations_Invoices).
  // The first overload loads the contracts the caller may see (EAbort when that fails); the second matches
  // against ContractInfos. Each changed row is stored when its turn ends; progress on the main thread only.
  void AutoAssignContractInvoices(IQVDataRecordEx* ARecordSet, bool AShowProgress, bool APrepareAll);
  void AutoAssignContractInvoices(IQVDataRecordEx* ARecordSet, IContractInfos* ContractInfos, bool AShowProgress,
                                  bool APrepareAll);
  // The premium the contract expects for the invoiced period, per amount part, and the difference.
  void UpdateContractInvoiceControllingData(IQVDataRecordEx* ADataRecord, int ARecNo, bool APrevPeriod);
  // The invoice's contract was set: guessed ids from the contract, then the controlling data.
  void FillContractInvoiceFromContract(IQVDataRecordEx* ADataRecord, int ARecNo);
  // The claim's contract was set: product type, society, customer and agencies from the contract.
  void UpdateClaimByContract(IQVDataRecordEx* ADataRecord, int ARecNo);
  void UpdateContractInvoicesDeliveredState(const QList<qint64>& AInvoiceIDList, qint64 AExecutedAddressID, TDateTime ADlvDate);

  // Editors of contracts, claims and premium invoices (_dmPluginNWMCalculations_Editing). Actions 3 (add)
  // and 5 (edit); modal type 2 opens the editor non-modally and answers whether it was shown, other types
  // answer whether the row was saved. An add writes the new row's id back when it was saved modally.
  bool DoAddEditContract(int AAction, qint64& AContractDBID, int APositionX, int APositionY, qint64 AProcuctTypeDBID,
                         qint64 ACustomerDBID, const QVariantMap& ADefaultValues, int AModal,
                         const std::function<void(bool)>& AFinishEvent = {});
  bool DoAddEditClaim(int AAction, qint64& AClaimDBID, int APositionX, int APositionY, qint64 AProcuctTypeDBID, qint64 ACustomerDBID,
                      const QVariantMap& ADefaultValues, int AModal, const std::function<void(bool)>& AFinishEvent = {});
  bool DoAddEditContractInvoice(int AAction, qint64& AContractInvoiceDBID, int APositionX, int APositionY, qint64 AContractDBID,
                                const QVariantMap& ADefaultValues, int AModal, const std::function<void(bool)>& AFinishEvent = {});
  QString GetFieldSettingsIdentifierByProductType(qint64 AProductTypeDBID, QString& ASchemaName, qint64& AInitalContractStateID,
                                                  QString& AProductTyperecUID);
  TRecordSetActionPositionSender CreateContractActionSender(TQVCustomRecordSet* ContractRecordSet, int X, int Y,
                                                           const QString& AFCIdentifier, const QString& AFCCatIdent, bool ACheckProduct);
  int ContractSetUpCount() const { return FContractSetUps; }  // set-ups of contract record sets so far

  // The product pop-up, the quit-contract dialog, the contract reminders and the jumps to contracts and
  // addresses (_dmPluginNWMCalculations_Contracts).
  static QString GetDeprectatedProductIdentifier(qint64 ProdcutDBID);
  void FillProductsPopUp(TQVPopupMenu& APopUpMenu, const std::function<void(TQVMenuItem* Sender)>& AClickEvent);
  bool CloseOrContinueContractByDialog(TQVCustomRecordSet& AContractRecordSet);
  TQVRememberClient& QVRememberClient() const { return *FRememberClient; }
  void QVRememberClientGetDetailFields(TQVRememberClient* Sender, TQVRememberItem& AItem);
  void QVRememberClientOpenRememberRecord(TQVRememberClient* Sender, TQVRememberItem& AItem, int DaysLeft, qint64 DBID,
                                          TQVCustomRecordSet& ADetailRecordSet);
  void QVRememberClientCloseRememberRecord(TQVRememberClient* Sender, TQVRememberItem& AItem, qint64 DBID,
                                           TQVCustomRecordSet& ADetailRecordSet, bool ASilent, bool& AResult);

  // Look-up filters, address list sources, notification placeholders and product-type look-ups
  // (_dmPluginNWMCalculations_Lookups). ABase nullptr: no base record.
  void QVLookupDataHandlerClientSetLookupFilters(int AItem, const TQVLookupBase* ABase, TDBSchemaFilters& ASchema, bool& AResult);
  void LookupDataHandlerInsPersonsSetLookupFilters(int AItem, const TQVLookupBase* ABase, TDBSchemaFilters& ASchema, bool& AResult);
  void QVLookupDataHandlerClientContractFieldsSetLookupFilters(int AItem, const TQVLookupBase* ABase, TDBSchemaFilters& ASchema,
                                                               bool& AResult);
  // A contract's society ("Gesellschaft"): the insurers alone, to every user who reads contracts.
  void LookupDataHandlerInsurersSetLookupFilters(int AItem, const TQVLookupBase* ABase, TDBSchemaFilters& ASchema, bool& AResult);
  bool QVLookupDataHandlerClientGetFieldIsRequired(int AItem, const QString& LookupFieldName) const;
  void AdrivoPluginCustomFilterDataFilter(TAddressListSourceItem& AItem, TDBSchemaFilters& ASchema);
  void AdrivoPluginAddressFilter(TAddressListSourceItem& AItem, const QString& AKeyField, TDBSchemaFilters& AFilters,
                                 const QList<qint64>& ASelectedList, bool ASelecteAll);
  void AdrivoPluginCustomFilter(TAddressListSourceItem& AItem, const QString& AKeyField, TDBSchemaFilters& ASchema);
  void AdrivoPluginFillPopUpMenu(TAddressListSourceItem& AItem, TQVPopupMenu& AMenu, TQVMenuItem& ARoot);
  void QVCRMNotificationClientReplaceData(const QString& AItemIdentifier, qint64 NotificationDataDBID, QString& ASubject, QString& ABody);
  TQVLookupDataHandlerClient& QVLookupDataHandlerClient() const { return *FLookupClients[0]; }
  TQVLookupDataHandlerClient& LookupDataHandlerInsPersons() const { return *FLookupClients[1]; }
  TQVLookupDataHandlerClient& QVLookupDataHandlerClientContractFields() const { return *FLookupClients[2]; }
  TAdrivoPlugin& AdrivoPlugin() const { return *FAdrivoPlugin; }
  QString GetProductTypeName(qint64 AProductTypeID);
  QString GetProductTypeRecUID(qint64 AProductTypeID);
  qint64 GetProductTypeGroupID(qint64 AProductTypeID);

  // Field settings of the product field schemas (_dmPluginNWMCalculations_FieldSettings).
  void CreateFieldSettings();
  TQVFieldCategories* GetFieldSettingsBySchema(const QString& ASchemaName) const;
  const QList<TQVFieldCategories*>& SchemaFieldSettings() const { return FSchemaFieldSetings; }
  void SetFieldSettingsUpdating(bool AUpdating);
  void ClearFieldSettingsCategories();
  void ReloadFieldSettings();
  void FillSystemScriptValueListData();
  // Report template sources of the contract lists and of single contracts, kept until the reporting
  // sources take them.
  struct TTemplateSource {
    int Number = 0;
    QString Identifier;
    QString Caption;    // German
    QString CaptionEn;  // English
  };
  const QList<TTemplateSource>& ContListsTemplateSources() const { return FContListsSources; }
  const QList<TTemplateSource>& ContractsSingleTemplateSources() const { return FContractsSingleSources; }
  const TUserFieldTypeDeclaration& UserFieldType() const { return FUserFieldType; }
  const TProductTypeRegistrations& ProductTypeRegistrations() const { return FRegistrations; }

  // Declarations waiting for their host registries (docs/framework.md lists them and the issues that
  // fill them): kept here, so none is dropped without a word.
  // The report parameters the persons forms set before a report runs (published by name as "Report_" and
  // the field, such as "Report_ProductDBID"): any negative id and MinDateTime are unset.
  struct TReportParameters {
    qint64 ProductDBID = -1;
    qint64 ProductAccountDBID = -1;
    qint64 ProductTypeDBID = -1;
    TDateTime FromDate = MinDateTime;
    TDateTime ToDate = MinDateTime;
    qint64 AddressID = -1;
    qint64 AddressAssignmentID = -1;
    qint64 DealerAssignmentID = -1;
    TQVCustomRecordSet* DownlineRS = nullptr;              // the downline rows to print (not owned)
    TQVCustomRecordSet* SingelContractRecordSet = nullptr; // set while a designer form prints its contract
    int SingelContractRecNo = -1;
  };
  struct TReportingSources {  // whether each reporting source is active, by the installation's modes
    bool Contracts = false;
    bool Persons = false;
  };
  TReportParameters& ReportParameters() { return FReportParameters; }
  const TReportingSources& ReportingSources() const { return FReportingSources; }
  // The table-action handler of contracts, claims and premium invoices (items 0, 1, 2): showing a record
  // opens its editor and answers 1, searching answers the preset id; the server build answers -1.
  qint64 ExecuteTableAction(int AItem, int AAction, const QVariant& AParameter);
  // The default-value handler of "nwm_claims": sets nothing.
  void FillDefaultValues(const QString& ASchema) const {}
  QString GetText(const QString& AKey) const { return siLang.Text(AKey); }
  QString GetTextFmt(const QString& AKey, const QVariantList& AArgs) const { return siLang.Format(AKey, AArgs); }

  // Report sources (_dmPluginNWMCalculations_Reports): contract accounts and persons (made when the
  // installation's modes offer them), contract lists, single contracts, claims and premium invoices.
  std::unique_ptr<TReportingPlugin> ReportingPluginContracts;
  std::unique_ptr<TReportingPlugin> ReportingPluginPersons;
  std::unique_ptr<TReportingPlugin> ReportingPluginContLists;
  std::unique_ptr<TReportingPlugin> ReportingPluginContractsSingle;
  std::unique_ptr<TReportingPlugin> ReportingPluginClaims;
  std::unique_ptr<TReportingPlugin> ReportingPluginContractInvoices;
  void ReportingPluginContractsExecute(TReportingPlugin* Sender, int Number, TReportEngine& AEngine, int Action);
  void ReportingPluginPersonsExecute(TReportingPlugin* Sender, int Number, TReportEngine& AEngine, int Action);
  void ReportingPluginContListsExecute(TReportingPlugin* Sender, int Number, TReportEngine& AEngine, int Action);
  void ReportingPluginContractsSingleExecute(TReportingPlugin* Sender, int Number, TReportEngine& AEngine, int Action);
  void ReportingPluginPersonsCustomFilter(TReportingPlugin* Sender, int Number, TReportQuery& AReportQuery,
                                          TReportEngineData* AReportEngineData);
  void ReportingPluginContListsCustomFilter(TReportingPlugin* Sender, int Number, TReportQuery& AReportQuery,
                                            TReportEngineData* AReportEngineData);
  void ReportingPluginContractsSingleCustomFilter(TReportingPlugin* Sender, int Number, TReportQuery& AReportQuery,
                                                  TReportEngineData* AReportEngineData);
  void ReportingPluginClaimsCustomFilter(TReportingPlugin* Sender, int Number, TReportQuery& AReportQuery,
                                         TReportEngineData* AReportEngineData);
  void ReportingPluginContractInvoicesCustomFilter(TReportingPlugin* Sender, int Number, TReportQuery& AReportQuery,
                                                   TReportEngineData* AReportEngineData);
  void ReportingPluginContractsCustomOrder(TReportingPlugin* Sender, int Number, TReportQuery& AReportQuery, QString& AOrderFields,
                                           TReportEngineData* AReportInstanceData);
  void ReportingPluginPersonsCustomOrder(TReportingPlugin* Sender, int Number, TReportQuery& AReportQuery, QString& AOrderFields,
                                         TReportEngineData* AReportInstanceData);
  void ReportingPluginPersonsCustomRecordSet(TReportingPlugin* Sender, int Number, TReportQuery& AReportQuery,
                                             TQVCustomRecordSet*& ARecordSet, int& ARecNoOnly, TReportEngineData* AReportInstanceData);
  void ReportingPluginContListsCustomRecordSet(TReportingPlugin* Sender, int Number, TReportQuery& AReportQuery,
                                               TQVCustomRecordSet*& ARecordSet, int& ARecNoOnly, TReportEngineData* AReportInstanceData);
  void ReportingPluginContractsSingleCustomRecordSet(TReportingPlugin* Sender, int Number, TReportQuery& AReportQuery,
                                                     TQVCustomRecordSet*& ARecordSet, int& ARecNoOnly,
                                                     TReportEngineData* AReportInstanceData);
  // Prints the row RecNoOnly of a contract record set through the single-contract template source of its
  // schema's report number (the first active template, or the one named): false when there is none.
  bool PrintContractReport(TQVCustomRecordSet* ARecordSet, int RecNoOnly, const QString& ATemplateName);
  // Sets a report parameter by its published name ("Report_AddressID", ...; ids as whole numbers, dates as
  // YYYY-MM-DD or empty); false with AError for an unknown name or a bad value.
  bool SetReportParameter(const QString& AName, const QString& AValue, QString& AError);
  // A run from the client's report menu: the persons' statement asks for the partner and the month, the
  // downline for the partner; the contract accounts' reports say where they run (they need a contract).
  void ReportingPluginPrepareMenuRun(TReportingPlugin* Sender, const TReportTemplateSource& ATemplateSource, bool& ACanRun);
  // Gives the contract-list and single-contract sources the template sources of the field settings.
  void FillContractTemplateSources();

  // Runs and passes.
  TCalcBeginEvent OnCalcBegin;
  TCalcEndEvent OnCalcEnd;
  const void* CalcEventsOwner = nullptr;  // who set the begin and end events (the run form)
  // The database's calculation claim, held until the answer goes (AWork names the holder's work in
  // another process's refusal). Before it is answered, a run request that a process left unfinished
  // (it died) is removed: its passes are deleted newest first (DeleteRequestPasses). A caller that
  // checks before a run (the latest pass) takes it first, so that the check and the run are one.
  std::unique_ptr<TDatabaseClaim> ClaimCalculation(const QString& AWork);
  // Whether another process holds the claim now, and who; takes nothing (a form asks before it asks
  // its user). AHolder->BusyMessage() is the refusal a run would get.
  bool CalculationClaimedElsewhere(TClaimHolder* AHolder = nullptr);
  // An administrator's release of the claim of a process that cannot be asked whether it still runs
  // (TDatabaseClaim::ReleaseStale), logged; false when nothing holds it.
  bool ReleaseCalculationClaim(TClaimHolder* AReleased = nullptr);
  // A run request: the executors' passes one after another, all kept or none. The previous calc-to
  // date of every pass is the latest pass before the request. When a pass fails (False or an
  // exception), the request's earlier passes are deleted newest first and the request stops; an
  // exception then reaches the caller. The claim records the request's passes as they commit.
  bool ExecuteCalcModules(const QList<TCalcModule*>& AModules, TDateTime CalcToDate);
  // Deletes the passes of a run request again, newest first, after the log line AReason (attached to
  // the newest pass): each is a deletion of its own (DeleteCalculation), and the claim's record of the
  // request loses each pass once it is deleted. A pass no longer executed is passed over. Stops at the
  // first pass an executor refuses to undo, so that an older pass is never deleted under a newer one
  // that stays; the passes left then stay as any refused deletion leaves them, and the record ends.
  // Answers whether every pass is gone. The ending of a failed, cancelled or abandoned request.
  bool DeleteRequestPasses(TDatabaseClaim& AClaim, TClaimRequest ARequest, const QString& AReason);
  bool ExecuteCalcModule(TCalcModule* AModule, TDateTime CalcToDate, QList<qint64>* SuccessPasses);
  void BeginCalc(TCalcModule* Module, TDateTime CalcToDate);
  void EndCalc(bool Success, bool CloseOnSuccess);
  bool DeleteCalculation(qint64 CalcPassDBID, bool PrevSuccess);
  bool CanDeleteCalculation(qint64 CalcPassDBID);
  // Why the executors refuse to undo the pass, as they say it (their error texts, one a line); empty when
  // none refuses or none says why.
  QString UndoRefusal(qint64 CalcPassDBID);
  // The refusal to delete these passes (one run's) when any of them may not be deleted: IDS_CDC and what
  // the executors say; empty when every pass may go. A run is deleted whole or not at all.
  QString RunDeletionRefusal(const QList<qint64>& CalcPassDBIDs);
  // The question before deleting passes whose payouts (not transferred) were exported: it names each
  // export (when, by whom, the file) and says that a new run's payouts are new payouts to the receiving
  // system; empty when none of them was exported.
  QString ExportedPayoutsQuestion(const QList<qint64>& CalcPassDBIDs);
  // The statements delivered (the statement runs' CRM deliveries) that show money these passes booked, each
  // with its recipient, period, day of delivery and file: the question before the undo (AQuestion) or the
  // notice after it; empty when none was delivered.
  QString DeliveredStatementsText(const QList<qint64>& CalcPassDBIDs, bool AQuestion);
  TDateTime GetLatestExecuteCalcPass();
  void LoadCalcExecutorFilters(TDBSchemaFilters& AFilters) const;
  qint64 CurrentCalcPass() const { return FCurrentCalcPass; }
  TDateTime CurrentCalcToDate() const { return FCurrentCalcToDate; }
  TDateTime PreviousCalcToDate() const { return FPreviousCalcToDate; }
  TPersonStructure* PerStruct() const { return FPerStruct.get(); }
  void ExecuteCalcLogJump(TQVCalcErrorJumpType ACalcErrorJumpType, qint64 AJumpDBID);
  void RefreshCalcLookups();
  // Cancel of the running request (the progress window's button): the flag counts while a pass starts
  // and while its executor runs; the call-back operations then raise EAbort, the pass fails and the
  // request's earlier passes are deleted. The close of a pass and every deletion ignore it; the end of
  // the request clears it. Outside a request it does nothing.
  void Cancel();
  bool CancelRequested() const { return FAbortRequested; }
  // Raises EAbort when a cancel has been asked and the flag counts now.
  void CheckAbort() const;
  // A new structure of the persons of that type (-1 and -2: the selling partners), loaded.
  IntfPtr<IPersonStructure> NewPersonStructure(qint64 ASalesPersonTypeID);

  // The module-wide contract formula processor (nullptr once the module is going), and the call-back
  // that gives every new contract formula processor its definitions.
  TContractFormula* ContractFormula() const { return FContractFormula.get(); }
  void LoadContractFormulaData(TCustomFormula& AFormula);

  // Person bookings: through the storno reserve rules and the payment splitter into the person's
  // account. Each answers the id of the last row written, -1 when none.
  qint64 AddAccountRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 AddressID, double Amount, TDateTime ValDate,
                          const QString& Descr, qint64 PayRecordType, qint64 ProductDBID, qint64 ProductBruttoRecordDBID,
                          TStructBookingMode AStructBookingMode, double DealedVolume = 0, qint64 AccountTypeID = 0,
                          bool AIsPayOut = false, double AProvisionsFactor = 1, double AProvisionsPercent = 0,
                          bool AIsOverRun = false, INamedVariantListData* AInfo = nullptr, qint64 AStornoBookingRuleID = 0,
                          qint64 APaymentSplitterTypeDBID = 0, bool ABookVol = true, bool ABookEVVol = true,
                          bool ABookUVVol = true, INWMCalcRecord* ACalcRecord = nullptr);
  TNWMStornoRules& StornoRules() const { return *FStornoRules; }
  TNWMPaymentSplitter& PaymentSplitter() const { return *FPaymentSplitter; }
  TNWMPersonAccountRecords& PersonAccountRecords() const { return *FPersonAccountRecords; }
  qint64 GetPersonStornoBookingRuleID(qint64 APersonDBID);
  qint64 GetPersonPaymentSplitterTypeID(qint64 APersonDBID);
  bool IsPersonOnUpline(qint64 APersonDBID, qint64 AStartDBID) const;

  // Log and progress.
  TWriteLogEvent OnWriteLog;
  TProgressEvent OnProgress;
  void WriteLog(const QString& AMsg, TLogType LogType, TLogLevel LogLevel = lvNone, INWMCalcInfo* AInfo = nullptr,
                TQVCalcErrorJumpType ACalcErrorJumpType = cejNone, qint64 AJumpDBID = -1);
  void DoProgress(const QString& ACaption, int ACurrent, int AMax);

  // Bookings, sums, contract infos and look-ups of the engine, each in a unit of its own.
  TNWMBookings& Bookings() const { return *FBookings; }
  TNWMAccountSums& Sums() const { return *FSums; }
  TNWMCalcLookups& Lookups() const { return *FLookups; }
  TNWMPayRecordTypes& PayRecordTypes() const { return *FPayRecordTypes; }
  TNWMPayouts& Payouts() const { return *FPayouts; }
  TNWMSpecialProvisions& SpecialProvisions() const { return *FSpecialProvisions; }
  TNWMProductTypeAccounts& ProductTypeAccounts() const { return *FProductTypeAccounts; }
  TNWMTypedContractAmounts& TypedAmounts() const { return *FTypedAmounts; }
  TCurrenciesPlugin& Currencies() const { return *FCurrencies; }
  TContractInfoServicesPtr ContractInfoServices() const;
  TDatabase& DatabaseRef() const { return Database(); }
  TQVRecordSet& ProductTypesRecordSet() const { return *qvrsProductTypes; }
  TQVRecordSet& PayRecordTypesRecordSet() const { return *qvrsPayRecordTypesList; }
  TQVRecordSet& AccountTypesRecordSet() const { return *qvrsAccountTypes; }
  TQVRecordSet& ProductQueryInfoRecordSet() const { return *qvrsProductQueryInfo; }
  // A contract's row (the schema's row of that id), open on its first record. The rows read last are kept
  // and handed out again while nothing has changed them, to this thread: the records of one booking and
  // its forwards read one contract. Each stays bound to its contract; a changed row is read into a new one.
  std::shared_ptr<TQVRecordSet> SharedContractRow(const QString& ASchema, qint64 AContractID);
  void DropSharedContractRows();

  // Ship formats and the partner-account file ("*.cfxb") of ReportParameters' partner and period.
  static QString GetFileExtByShipFormat(TShipFormat AFormat);
  bool GetShipSettings(qint64 AShipTypeID, TShipFormat& AFormat, QString& AFormatData, int& AAddressDeliveryType,
                       QString& AExportFileExt, qint64& AReportLanguageID);
  void ExportVPKtoToXML(const QString& FileName);

  // Components.
  TCVBLang siLang;
  TNWMCalcClient NWMCalcClient;  // the "XML Import" item
  TCalvanePlugin CalvanePlugin;
  // Contract state changes: each one writes the state history (_ContractStateHistoryJob.h).
  std::unique_ptr<TQVSQLEditNotifyListener> QVSQLEditNotifyListener;
  void QVSQLEditNotifyListenerExecuteEvent(IQVSQLEditNotify& AEvent);

  // Form-designer clients and their handlers (_dmPluginNWMCalculations_FormDesigner): contract forms, one
  // item per product type; claim and premium-invoice forms.
  std::unique_ptr<TQVFormDesignerClient> QVFormDesignerClient;
  std::unique_ptr<TQVFormDesignerClient> QVFormDesignerClientAdv;
  void QVFormDesignerClientLoadForm(TQVFormDesignerClient* Sender, int AItem, TQVDesignerForm* AForm, int AAction);
  void QVFormDesignerClientReUseLoadedForm(TQVFormDesignerClient* Sender, int AItem, TQVDesignerForm* AForm, int AAction);
  void QVFormDesignerClientPrintForm(TQVFormDesignerClient* Sender, int AItem, TQVDesignerForm* AForm, bool RecNoOnly,
                                     const QString& ATemplateName, bool& APrinted);
  void QVFormDesignerClientAdvLoadForm(TQVFormDesignerClient* Sender, int AItem, TQVDesignerForm* AForm, int AAction);
  void QVFormDesignerClientAdvReUseLoadedForm(TQVFormDesignerClient* Sender, int AItem, TQVDesignerForm* AForm, int AAction);
  void QVFormDesignerClientAdvPrintForm(TQVFormDesignerClient* Sender, int AItem, TQVDesignerForm* AForm, bool RecNoOnly,
                                        const QString& ATemplateName, bool& APrinted);

private:
  friend class TFormDesignerDataObjectsBase;
  void CreateFormDesignerClients();
  void UpdateFormDesignerItems();
  struct TLogRow {
    qint64 CalcPassID;
    TDateTime EntryDate;
    int LogLevel;
    QString Message;
    qint64 AddressID;
    int EntryType;
    // The record the line names (a contract, partner, address or commission), to open it from the log.
    int JumpType = cejNone;
    qint64 JumpID = -1;
  };
  class TDeferredLogRows;

  void CreateRecordSets();
  void CreateUnits();
  // Makes the engine known to the host, other modules and scripts; Withdraw undoes it, also halfway.
  void Publish();
  void Withdraw();
  TDatabase& Database() const;
  TSettingsStore& Settings() const;
  void ShowException(const QString& AMessage) const;
  void SetUpXMLImportItem();
  void DeclareSoftwareUpdates();
  void CreateReportingSources();
  qint64 ReportCompanyID() const;
  bool ShowRecordSetEditor(TCVBNonModalRecordSetHost& AHost, TCVBNonModalRecordSet* ARecordSet, int AAction, qint64& ADBID, int AModal,
                           const std::function<void(bool)>& AFinishEvent,
                           const std::function<TRecordSetActionPositionSender()>& ASender);
  void AddTemplateSource(int ANumber, const QString& AIdentifier, const QString& ACaption, const QString& ACaptionEn);
  void AddFieldSettings(const TCatalogueSchema& ASchema, const QString& ACaption);
  void RegisterLookupHandlers(const QString& ASchema);
  void RegisterSellingPartnerHandler(const QString& ASchema);
  void DeclareUserFieldType();
  void MoveProductTypeIdentifiers(const QString& AFieldSettingsIdentifier, qint64 AProductTypeID, const QString& AGlobalRecUID,
                                  bool AHasQuitReminder);
  void DeclareContractNumberCircle();
  bool PluginOptionIs(const QString& AName, const QString& AValue) const;
  void StartLoadingProductTypes();
  void RegisterProductType(const QString& ADescr, const QString& ASchema, const QString& AGlobalRecUID,
                           qint64 AProductTypeID);
  void AddRemember(TProductTypeRegistrations::TRemember ARemember, const QString& ASchemaCaption);
  bool RunCalcModule(TCalcModule* AModule, TDateTime CalcToDate, QList<qint64>* SuccessPasses);
  class TCancelScope;
  // True when the running pass fails because of a cancel; logs who cancelled, once per request.
  bool NoteAbort();
  bool TransactionLost() const;
  void RemoveOrphanBookings();
  void RemoveLeftRequest(TDatabaseClaim& AClaim);
  int PassState(qint64 CalcPassDBID, QString* AModuleID = nullptr);
  // The run request in progress (ExecuteCalcModules); nullptr outside one.
  struct TRunRequest {
    TDatabaseClaim& Claim;
    TClaimRequest Record;  // the calc-to day and the passes committed so far
    TDateTime PreviousCalcToDate;
  };
  TRunRequest* FRequest = nullptr;
  void StartCalculation(TCalcModule* Module, TDateTime CalcToDate);
  void FinishCalculation(bool Success, bool CloseOnSuccess);
  qint64 InsertCalcPass(TCalcModule* AModule, TDateTime CalcToDate);
  bool AskExecutorsToUndo(qint64 CalcPassDBID);
  bool HasStoredUndo(qint64 CalcPassDBID);
  void ApplyStoredUndo(qint64 CalcPassDBID);
  void DeletePassBookings(qint64 CalcPassDBID);
  void DeletePassRows(qint64 CalcPassDBID);
  void DeleteRows(const QString& ALogKey, const QString& ASchema, qint64 CalcPassDBID);
  void StoreLogRow(const TLogRow& ARow);
  void InsertLogRow(const TLogRow& ARow);
  void DoLoadPersonItem(TPersonStructure* Sender, TPersonItem* Person);

  std::unique_ptr<TCalcModules> FCalcModules;
  std::unique_ptr<TCurrenciesPlugin> FCurrencies;
  std::shared_ptr<TNWMContractInfoServices> FContractInfoServices;
  std::unique_ptr<TNWMPayRecordTypes> FPayRecordTypes;
  std::unique_ptr<TNWMCalcLookups> FLookups;
  std::unique_ptr<TNWMAccountSums> FSums;
  std::unique_ptr<TNWMBookings> FBookings;
  std::unique_ptr<TNWMPayouts> FPayouts;
  std::unique_ptr<TNWMSpecialProvisions> FSpecialProvisions;
  std::unique_ptr<TNWMProductTypeAccounts> FProductTypeAccounts;
  std::unique_ptr<TNWMTypedContractAmounts> FTypedAmounts;
  std::unique_ptr<TNWMCalcExtFuncProvider> FExtFunc;
  std::unique_ptr<TQVRecordSet> qvrsProductTypes;
  std::unique_ptr<TQVRecordSet> qvrsPayRecordTypesList;
  std::unique_ptr<TQVRecordSet> qvrsAccountTypes;
  std::unique_ptr<TQVRecordSet> qvrsCalcPasses;
  std::unique_ptr<TQVRecordSet> qvrsCalcPassMax;
  std::unique_ptr<TQVRecordSet> qvrsProductQueryInfo;
  struct TSharedContractRow {
    QString Schema;
    qint64 ContractID;
    Qt::HANDLE Thread;
    std::shared_ptr<TQVRecordSet> Rows;
  };
  QList<TSharedContractRow> FSharedContractRows;  // the latest last
  std::unique_ptr<TQVRecordSet> qvrsOwnerCalcParamValues;
  std::unique_ptr<TQVRecordSet> qvrsContractFormulas;
  std::unique_ptr<TQVRecordSet> qvrsContractFormulaItems;
  std::unique_ptr<TQVRecordSet> qvrsContractCondition;
  std::unique_ptr<TQVRecordSet> qvrsContractConditionItems;
  std::unique_ptr<TQVRecordSet> qvrsCalcParameterTypes;
  IntfPtr<TContractFormula> FContractFormula;
  std::unique_ptr<TNWMEnginePersonAccountServices> FPersonAccountServices;
  std::unique_ptr<TNWMPersonAccountRecords> FPersonAccountRecords;
  std::unique_ptr<TNWMPaymentSplitter> FPaymentSplitter;
  std::unique_ptr<TNWMStornoRules> FStornoRules;
  std::unique_ptr<TNWMDataUpgrades> FDataUpgrades;
  std::vector<std::unique_ptr<TQVFieldCategories>> FFieldSettingsOwned;
  QList<TQVFieldCategories*> FSchemaFieldSetings;  // the owned ones, in schema order
  QList<TTemplateSource> FContListsSources;
  QList<TTemplateSource> FContractsSingleSources;
  TUserFieldTypeDeclaration FUserFieldType;
  QSet<QString> FUnstoredUIDs;
  std::unique_ptr<TCVBNWMFieldsFunctionDispatcher> FCVBNWMFieldsFunctionDispatcher;
  std::unique_ptr<TCVBNonModalRecordSetHost> FContractRecordSetHost;
  std::unique_ptr<TCVBNonModalRecordSetHost> FClaimRecordSetHost;
  std::unique_ptr<TCVBNonModalRecordSetHost> FContractInvoiceRecordSetHost;
  int FContractSetUps = 0;  // identifiers given this start to product types that store none
  void CreateContractHostParts();
  void UpdateRememberItems();
  void CreateRememberClient();
  void IncludeAllContactPersonsClick(TQVMenuItem* Sender);
  std::shared_ptr<TQVRememberClient> FRememberClient;
  std::shared_ptr<TQVLookupDataHandlerClient> FLookupClients[4];
  std::shared_ptr<TAdrivoPlugin> FAdrivoPlugin;
  std::shared_ptr<TCVBTableActionHandlerClient> FTableActions;
  bool FRememberItemsLoaded = false;
  TProductTypeRegistrations FRegistrations;
  bool FFinanceCorePublished = false;
  TReportParameters FReportParameters;
  TReportingSources FReportingSources;
  int FCalcCount = 0;
  int FRequestCount = 0;         // nesting of ExecuteCalcModules / ExecuteCalcModule
  bool FAbortRequested = false;  // Cancel asked during the running request
  bool FAbortCounts = false;     // a pass is starting or its executor runs
  bool FAbortLogged = false;
  QString FAbortedBy;
  std::unique_ptr<TPersonStructure> FPerStruct;
  int FLogLevel = 0;
  qint64 FCurrentCalcPass = -1;
  TDateTime FCurrentCalcToDate = MinDateTime;
  TDateTime FPreviousCalcToDate = MinDateTime;
  QList<TLogRow>* FDeferredLogRows = nullptr;  // set while a deletion's transaction is open

  // The partner-account file's record sets and their handlers.
  void CreateShipRecordSets();
  void PublishStatementExport();  // for the host's programs, by GUID
  void qvrsFlatPersonStructExportCustomParentModeFilters(TQVCustomRecordSet* Sender, bool AIsRoot, bool& AProcessFilters);
  void qvrsProductAccountExportGetFieldIsRequired(TQVCustomRecordSet* Sender, const QString& AFieldName, bool& ARequired,
                                                  bool& ACheckControls);
  void qvrsAccountExportGetFieldIsRequired(TQVCustomRecordSet* Sender, const QString& AFieldName, bool& ARequired,
                                           bool& ACheckControls);
  std::unique_ptr<TQVRecordSet> qvrsShipTypes;
  std::unique_ptr<TQVRecordSet> qvrsExportAddress;
  std::unique_ptr<TQVRecordSet> qvrsFlatPersonStructExport;
  std::unique_ptr<TQVRecordSet> qvrsProductAccountExport;
  std::unique_ptr<TQVRecordSet> qvrsAccountExport;

  // The "XML Import" item and its import container (the contract bookings of a partner-account file).
  void SetUpXMLImportContainer();
  void NWMCalcClientCalcItems0Execute(TNWMCalcItem* AItem, qint64 CalcPass, TDateTime CalcToDate, bool& AResult);
  void QVXMLImportContainerBeginPart(TXMLImportPartHandler& APart, const TXMLDataStore& AData);
  void QVXMLImportContainerImportData(const QString& AName, const TXMLDataStore& AData);
  std::unique_ptr<TQVXMLImportContainer> QVXMLImportContainer;
  std::unique_ptr<TQVRecordSet> qvrsProductsImport;
  std::unique_ptr<TUncountedInterfacedObject> FStatementExport;
  std::unique_ptr<TUncountedInterfacedObject> FStatementRunControl;  // INWMStatementRunControl
  std::unique_ptr<TUncountedInterfacedObject> FContractInvoicesService;
  void PublishContractInvoices();
  bool FBeginPartProcessed = false;
  int FCurrentXMLImportStep = 0;
  int FCurrentXMLImportStepCount = 0;
  QString FCurrentXMLImportCaption;
};

// The module's single instance, set while it exists.
extern TdmPluginNWMCalculations* dmPluginNWMCalculations;
