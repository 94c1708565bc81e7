#pragma once
// The persons module's central data module: rights, title, the "NWM" settings, the plug-in modes, the
// declarations with the host's frameworks, and the captions that depend on the modes.
#include "host/calc/CalcTypes.h"
#include "host/calc/HostDataTypes.h"
#include "host/framework/CVBDynamicACLFilter.h"
#include "host/framework/CVBLang.h"
#include "host/framework/QVFilterHandlerClient.h"
#include "host/framework/QVLookupDataHandlerClient.h"
#include "host/framework/NWMPluginMode.h"
#include "host/framework/PluginBaseDataModule.h"
#include "host/framework/PluginClasses.h"
#include "host/framework/QVGlobalMenuClient.h"
#include "host/framework/QVPluginFormManager.h"
#include "host/framework/ServerBackgroundJobs.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/modules/CRMDelivery.h"
#include "host/modules/CRMPlugin.h"
#include "host/modules/CVBDocumentTargetClient.h"
#include "host/dataimport/QVXMLImportContainer.h"
#include "host/reporting/ReportingPlugin.h"

#include "host/data/DoubletCheck.h"
#include "host/data/QVRecordDependencyHandlerClient.h"
#include "host/data/QVRecordSet.h"
#include "host/data/QVSQLDeleteNotifyListener.h"
#include "host/data/QVSQLEditNotifyListener.h"

#include <QSet>
#include <QStringList>

#include <memory>
#include <vector>

class TContractFormula;
class TDBSchemaFilters;
class TUserAccessContext;
class TContractPeriodsProvider;
class TNWMStornoRuleLookups;
class TSettingsStore;
class TNWMXMLImportContext;
class TPersonStructure;
class TQVCustomRecordSet;

class TdmPluginQVNWMMain : public TPluginBaseDataModule {
public:
  explicit TdmPluginQVNWMMain(TClientPluginBase* AOwner);
  ~TdmPluginQVNWMMain() override;
  static const TDataModuleClass ClassRef;

  void SetLanguage() override;
  const TCVBLang* Texts() const override { return &siLang; }
  void Init() override;
  void AfterStartup() override;
  void AfterStartupEx(int AStartUpLevel) override;

  TNWMPluginModeSet RunMode() const { return FRunMode; }
  qint64 SellingPartnerAssignmentDBID() const;
  void SetSellingPartnerAssignmentDBID(qint64 AValue);
  qint64 HandlerAssignmentDBID() const;
  void SetHandlerAssignmentDBID(qint64 AValue);
  qint64 CompanyDBID() const;
  // Keeps the addresses of an assignment as this module assigns persons: a person's own assignment
  // ("nwm_persons") or the address module's ("adr_addressassignments"), as the statement runs read them.
  static void AddPersonAssignmentFilter(TDBSchemaFilters& AFilters, qint64 AAssignmentID);
  QString ContractReportSavePath() const;
  void SetContractReportSavePath(const QString& AValue);
  QString PersonReportSavePath() const;
  void SetPersonReportSavePath(const QString& AValue);
  QString DefaultBookingText() const;
  void SetDefaultBookingText(const QString& AValue);
  qint64 DefaultContractStateNew() const;
  void SetDefaultContractStateNew(qint64 AValue);
  qint64 DefaultContractStateQuit() const;
  void SetDefaultContractStateQuit(qint64 AValue);
  TPersonStructure* VPPersonStructure();
  TQVCustomRecordSet* PaymentModelAssignmentsRS() const { return FPaymentModelAssignmentsRS; }

  void FillShipedPeriods(QStringList& Dest, bool AddSinglePayment, bool AddWeeklyPayment, bool AddMidMonth) const;
  QString ContractCaption(bool AMajority) const;
  QString ContractAccountName() const;
  QString SellingPartnerTypeName() const;

  // Storno rules and valid contract products; any thread may call them.
  qint64 GetStornoRuleIDByName(const QString& AName);
  bool GetStornoRuleSettings(qint64 ARuleID, TDateTime AOrigBookingDate, TDateTime AValutDate, double& APercent,
                             IQVDataRecordEx* AContractData, int AContractRecNo, TContractFormula* AContractFormula);
  QString GetCurrentAGGProductValue(IQVDataRecord* AConstractProduct, TDateTime APerDate, qint64 AContractDBID);

  // A contract's typed products from a product list (names or codes, "," or ";" between them): product
  // types and states are found by name, or created; with AReplaceExisting the contract's other typed
  // products go; then the contract's record script event "DoContractProductsChanged" runs once when
  // anything was stored or deleted. Records write back their row's "id". A record without product name
  // refuses the list before anything is written.
  void AddContractProductList(qint64 AContractID, const QString& AProductList, qint64 AProductTypeID, qint64 AContractSocietyID,
                              bool AReplaceExisting);
  void AddContractProductList(qint64 AContractID, INamedVariantListRecords* AList, qint64 AProductTypeID,
                              qint64 AContractSocietyID, bool AReplaceExisting, const QString& AMappingField);
  // The premium of the period holding APeriodFrom's day from the contract's premium invoices of that
  // period; a stop date before APeriodTo moves forward by whole payment periods (a contract without stop
  // date keeps none). The id form reads and stores the contract itself (no such contract: nothing
  // changes); the record form writes into the caller's row, which the caller stores.
  void UpdateContractPremiumByInvoices(qint64 AContractID, TDateTime APeriodFrom, TDateTime APeriodTo);
  void UpdateContractPremiumByInvoices(TQVCustomRecordSet* AContractRecordSet, int AContractRecNo, TDateTime APeriodFrom,
                                       TDateTime APeriodTo);
  static bool MatchProductText(const QString& AText, const QString& AListText, bool AAsList);
  // Row numbers in ARecordSet, or -1; with ACreate a missing row is added and stored at once.
  int FindTypedProductType(TQVCustomRecordSet& ARecordSet, const QString& AText, int AAmountTypeNo, const QString& AMappingField,
                           bool ACreate, qint64 ASocietyID, qint64 AProductTypeID);
  int FindTypedProductState(TQVCustomRecordSet& ARecordSet, const QString& AText, const QString& AMappingField, bool ACreate,
                            qint64 ASocietyID, qint64 AProductTypeID);
  // Runs the record script event of the row of ASchemaName with "id" AID and stores the row; false when
  // there is no such row or nothing handled the event.
  bool ExecuteRecordScript(const QString& ASchemaName, const QString& AScriptName, const QVariantList& AParams, qint64 AID);

  // Server background jobs: the selling-partner tree data and the claim accounting totals.
  void UpdateSellingPartnerStructTreeData();
  void UpdateClaimAccountingTotals();

  // Row-level access filters: the user's agencies, societies and downline (his own address id first,
  // then the selling partners below him); ids below 1 are left out.
  QList<qint64> GetUserAgencyList(TUserAccessContext& AContext);
  QList<qint64> GetUserSocietyList(TUserAccessContext& AContext);
  QList<qint64> GetUserDownlineList(TUserAccessContext& AContext);
  using TACLFilterEvent = void(const TCVBDynamicACLFilter* Sender, const QString& AFilterSchema,
                               TDBSchemaFilters& ACLFilters, int AAccessMode, TUserAccessContext& AUserAccessContex);
  TACLFilterEvent CVBDynamicACLFilterDownlineACLFilter;
  TACLFilterEvent CVBDynamicACLFilterCustomerDownlineACLFilter;
  TACLFilterEvent CVBDynamicACLFilterPersonsSocietyACLFilter;
  TACLFilterEvent CVBDynamicACLFilterContratcsSocietyACLFilter;
  TACLFilterEvent CVBDynamicACLFilterCustomerOwnACLFilter;
  TACLFilterEvent CVBDynamicACLFilterCustomerBrokerACLFilter;
  TACLFilterEvent CVBDynamicACLFilterCustomerRecruiterACLFilter;
  TACLFilterEvent CVBDynamicACLFilterPersonsAgencyACLFilter;
  TACLFilterEvent CVBDynamicACLFilterContratcsAgencyExclACLFilter;
  TACLFilterEvent CVBDynamicACLFilterOwnContractsACLFilter;
  TACLFilterEvent CVBDynamicACLFilterOwnerContractsACLFilter;
  TACLFilterEvent CVBDynamicACLFilterRecruiterACLFilter;
  TACLFilterEvent CVBDynamicACLFilterBrokerACLFilter;
  TACLFilterEvent CVBDynamicACLFilterJournalIfPolicyACLFilter;
  void CVBDynamicACLFilterDownlineGetActive(const TCVBDynamicACLFilter* Sender, bool& Active);
  void CVBDynamicACLFilterCustomerDownlineGetActive(const TCVBDynamicACLFilter* Sender, bool& Active);
  void CVBDynamicACLFilterCustomerBrokerGetActive(const TCVBDynamicACLFilter* Sender, bool& Active);
  void CVBDynamicACLFilterPersonsSocietyGetActive(const TCVBDynamicACLFilter* Sender, bool& Active);
  void CVBDynamicACLFilterCustomerAgencyGetActive(const TCVBDynamicACLFilter* Sender, bool& Active);
  void CVBDynamicACLFilterPersonsAgencyGetUserConfigControl(const TCVBDynamicACLFilter* Sender, QObject*& AConfigControl);
  void CVBDynamicACLFilterPersonsSocietyGetUserConfigControl(const TCVBDynamicACLFilter* Sender, QObject*& AConfigControl);
  // The fifteen filters, in their declaration order.
  const std::vector<std::unique_ptr<TCVBDynamicACLFilter>>& ACLFilters() const { return FACLFilters; }
  // The insurers (societies): the addresses a contract names as its society, and the members of the address
  // groups of societies (the installation's setting, else "Gesellschaften", as the contract import takes
  // them). AFilters gets "AKeyField is an insurer" with ALink. Whoever reads contracts sees them whatever
  // his address filters say, and the contract's "Gesellschaft" look-up offers them alone.
  void AddInsurerFilter(TDBSchemaFilters& AFilters, const QString& AKeyField, TQVFilterLink ALink = qflAnd);
  static QStringList SocietyGroups();
  // The addresses contracts name as their society, kept while the contracts' change stamp stands (looked at
  // no more than once a second).
  QList<qint64> GetContractSocietyList(TUserAccessContext& AContext);
  // Tables under the host's classic access control (declared only): table, caption, access-control fields.
  struct TACLDataTable {
    QString Table;
    QString Caption;
    QStringList Fields;
  };
  QList<TACLDataTable> QVACLDataTableController;

  // A contract's premium at a date: the whole premium (amount number 0, 1 or above 21) or amount part
  // AAmountNo - 2 (2 to 21) of the period holding the date, in the value type; with AQueryAsYP as a yearly
  // premium. A PDate of 0 is today. Any thread may call it.
  double GetPremiumOfContract(qint64 ContractID, TDateTime PDate, bool ACheckContractDateRange, bool AEndLastPeriodAtExactQuitDate,
                              int AAmountNo, bool AQueryAsYP, TContractAmountPartValueType APremiumType,
                              TQVCustomRecordSet* AContractRecordSet = nullptr, int AContractRecNo = -1);
  // The contract's products as one delimited text (look-up value mode 2: the ids).
  QString GetProductListOfContract(qint64 ContractID, QChar ADelimiter, int ALookupFieldValueMode, const QString& ALookupFieldName = {});
  // Exports of the listed contracts (part "nwm_contract" unless named) and of payouts (by filters and/or
  // ids, part "nwm_payout" unless named) through the host's data import; an exchange definition is
  // refused there. Nothing happens without the data import's right 101 or with an empty id list; a
  // failure with a text raises it.
  void ExportQVXML(const QList<qint64>& AContractIDList, const QString& AFileName, const QString& AMXCData, int ADataFmt,
                   const QString& APartName);
  void ExportPayOutQVXML(const TDBSchemaFilters* ASchemaFilters, const QString& AFileName, const QString& AMXCData,
                         int ADataFmt, const QString& APartName, const QList<qint64>* AIDList);
  // A selling partner's statement (part "nwm_sellingpartnerdata": his customers, their contracts and his
  // profit bookings in the period; a bound at MinDateTime sets none) as a plain QVXML document. Tests no
  // right; a failure or a cancel raises.
  void ExportVPAsCommissions(const QString& AFileName, qint64 AAddressID, TDateTime AFromDate, TDateTime AToDate);
  QVariant QVGlobalFunctionClientCallMethode(const QString& AMethodName, const QVariantList& AArguments);
  QString QVMacrosGetStaticMacroValue(const QString& AMacroName, qint64 ARecordID);

  // The filters of the module's look-up data handlers.
  void QVLookupDataHandlerClientSetLookupFilters(TQVLookupDataHandlerClient* Sender, int AHandler, const QVariantMap& ABaseRecord,
                                                 TDBSchemaFilters& ALookupFilters, bool& AResult);

  // Deletion protection of addresses still used on contracts, and the notifications of deletions and edits.
  void QVRecordDependencyHandlerClientHandlerAction(TQVRecordDependencyHandlerClient* Sender, int AHandler, bool& AAllow,
                                                    bool AShowUserMessage, TQVRecordDependencyAction AAction, const QList<qint64>& IDList);
  void QVSQLDeleteNotifyListenerExecute(TQVSQLDeleteNotifyListener* Sender, IQVSQLDeleteNotify& AEvent);
  void QVSQLEditNotifyListenerExecuteEvent(IQVSQLEditNotify& AEvent);

  // Reports: the module's template sources, its datasets in the host's address and journal reports, and
  // the filters of report queries (company, logged-in user, selling partners).
  void ApplyReportGlobalFilters(TReportQuery& AReportQuery);
  void ReportingPluginCustomFilter(TReportingPlugin* Sender, int Number, TReportQuery& AReportQuery,
                                   TReportEngineData* AReportEngineData);
  // Announces deliveries of the selected contracts to the host's CRM delivery through its delivery
  // client's add operation (recipient id, 0, 0, the contract ids, 0): one per contract, or with
  // AggregateContrats one per recipient with its contract ids sorted, recipients in ascending id.
  // ASelected: the row numbers the user selected (the host's record sets keep no selection).
  using TCRMDeliveryAdd = std::function<void(qint64 ARecipientID, int, int, const QList<qint64>& AIDList, int)>;
  void PrepareCRMInitDelivery(TQVCustomRecordSet& AContractRecordSet, const TCRMDeliveryAdd& ADeliveryClient, bool AggregateContrats,
                              const QString& ADeliveryField, const QSet<int>& ASelected);
  // The contracts entry of the global import menu: the host's data import runs the contracts import.
  void QVGlobalMenuClientGlobalMenus0Menus0SubMenus0Click();

  // The doublet check of contracts: what it compares and shows for the schema of ARecordSet, with the ids
  // of its selected rows as the records to check when the set is open and several are selected; false
  // without right 118.
  bool GetDoubletCheckSettings(const TQVCustomRecordSet& ARecordSet, TDoubletCheckSettings& ASettings) const;
  // Opens the host's doublet-check window (not modal) with those settings; nothing without right 118, and
  // nothing in the server build.
  void ExecuteDoubletCheck(TQVCustomRecordSet* ARecordSet);

  // Quick search of contracts (and the persons holding them), claims and premium invoices.
  void QVFilterHandlerClientGetSchemaSupported(TQVFilterHandlerClient* Sender, TQVFilterHandlerItem& AItem,
                                               const TDBFieldSchemaItem& ASchema, bool& IsSupported);
  void QVFilterHandlerClientClaimsGetSchemaSupported(TQVFilterHandlerClient* Sender, TQVFilterHandlerItem& AItem,
                                                     const TDBFieldSchemaItem& ASchema, bool& IsSupported);
  void QVFilterHandlerClientInvoicesGetSchemaSupported(TQVFilterHandlerClient* Sender, TQVFilterHandlerItem& AItem,
                                                       const TDBFieldSchemaItem& ASchema, bool& IsSupported);
  void QVFilterHandlerClientApplyFilter(TQVFilterHandlerClient* Sender, TQVFilterHandlerItem& AItem, const TDBFieldSchemaItem& ASchema,
                                        const QString& ANotificationHandlerGroup);
  void QVFilterHandlerClientClaimsApplyFilter(TQVFilterHandlerClient* Sender, TQVFilterHandlerItem& AItem,
                                              const TDBFieldSchemaItem& ASchema, const QString& ANotificationHandlerGroup);
  void QVFilterHandlerClientInvoicesApplyFilter(TQVFilterHandlerClient* Sender, TQVFilterHandlerItem& AItem,
                                                const TDBFieldSchemaItem& ASchema, const QString& ANotificationHandlerGroup);

  // Document targets: a contract's, claim's or premium invoice's archive, or its customer's journal.
  void CVBDocumentTargetClientInvalidateValueList(TCVBDocumentTargetClient* Sender, TCVBDocumentTarget& AItem,
                                                  TCVBDocumentTargetProp& ATargetPropItem);
  void CVBDocumentTargetClientStoreDocument(TCVBDocumentTargetClient* Sender, TCVBDocumentTarget& AItem,
                                            TDocumentAttributeValues& AAttributeValues, bool AMoveDocument);
  // Announces a delivery per selected contract to the recipient in ADeliveryField, or with AggregateContrats one per
  // recipient with its contracts' sorted ids.
  void PrepareCRMInitDelivery(TQVCustomRecordSet& AContractRecordSet, TCRMAddressDeliveryCallBackClient& ADeliveryClient,
                              bool AggregateContrats, const QString& ADeliveryField);

  // Components.
  TCVBLang siLang;
  TQVFilterHandlerClient QVFilterHandlerClient;
  TQVFilterHandlerClient QVFilterHandlerClientClaims;
  TQVFilterHandlerClient QVFilterHandlerClientInvoices;
  TQVLookupDataHandlerClient QVLookupDataHandlerClient;
  std::unique_ptr<TQVRecordDependencyHandlerClient> QVRecordDependencyHandlerClient;
  std::unique_ptr<TQVSQLDeleteNotifyListener> QVSQLDeleteNotifyListener;
  std::unique_ptr<TQVSQLEditNotifyListener> QVSQLEditNotifyListener;
  TQVXMLImportContainer QVXMLImportContainer;
  TQVPluginFormManager QVPluginFormManager;
  TQVGlobalMenuClient QVGlobalMenuClient;
  TAdrivoPlugin AdrivoPlugin;
  TCRMPlugin CRMPlugin;
  TCVBDocumentTargetClient CVBDocumentTargetClient;
  TCVBServerBackgroundJobClient CVBServerBackgroundJobClient;
  TReportingPlugin ReportingPlugin;

  // Record sets (closed until their users open them).
  std::unique_ptr<TQVRecordSet> qvrsContractTypesProductsList;
  std::unique_ptr<TQVRecordSet> qvrsContractTypedProductTypes;
  std::unique_ptr<TQVRecordSet> qvrsStornoRuleItems;
  std::unique_ptr<TQVRecordSet> qvrsStornoRules;
  std::unique_ptr<TQVRecordSet> qvrsStornoBookinRuleItems;
  std::unique_ptr<TQVRecordSet> qvrsStornoBookinRules;
  std::unique_ptr<TQVRecordSet> qvrsPaymentSplitters;
  std::unique_ptr<TQVRecordSet> qvrsPaymentSplitterItems;
  std::unique_ptr<TQVRecordSet> qvrsClaimTypes;
  std::unique_ptr<TQVRecordSet> qvrsClaimCoverTypes;
  std::unique_ptr<TQVRecordSet> qvrsClaimStates;
  std::unique_ptr<TQVRecordSet> qvrsProvisionParticipiants;
  std::unique_ptr<TQVRecordSet> qvrsContractTypedProductTypeState;

  // The right that opening the form of that class takes: its place in the module's form list (-1: none).
  static int FormRight(const QString& AFormClass);

private:
  // Sets the value list of ASchema.AField from a text of lines; a schema or field the catalogue lacks is passed over.
  void SetFieldListData(const QString& ASchema, const QString& AField, const QString& AList);
  TSettingsStore& Settings() const;
  void CreateRecordSets();
  void SetRecordSetFieldOptions();
  void DeclareForms();
  void DeclareAddressTypes();
  void DeclareProvisionTables();
  void DeclareFieldCategories();
  void DeclareWorkflowAndNumberCircle();
  void DeclareImportMenu();
  void DeclareReportSources();
  void ExtendReports();
  void DeclareACLFilters();
  void DeclareSearchHandlers();
  void DeclareFunctionsAndMacros();
  void DeclareNotifications();
  void DeclareLookupHandlers();
  void DeclareDocumentTargets();
  void DeclareDeliverySources();
  void MaintainRights(int AFirst, int ASecond);
  void AddOptionalImportPart(const QString& ASchema, const QString& AIdentifier, const QString& ACaptionKey);

  std::unique_ptr<TNWMXMLImportContext> FNWMXMLImportContext;
  std::unique_ptr<TNWMStornoRuleLookups> FStornoRuleLookups;
  TNWMPluginModeSet FRunMode;
  std::unique_ptr<TPersonStructure> FVPPersonStructure;
  TDateTime FLastAssignementChange = MinDateTime;
  TQVCustomRecordSet* FPaymentModelAssignmentsRS = nullptr;
  std::unique_ptr<TContractPeriodsProvider> FContractPeriods;
  std::vector<std::unique_ptr<TCVBDynamicACLFilter>> FACLFilters;
  std::unique_ptr<TCVBVisibleRows> FInsurersVisible;
};

// The one instance while it exists.
extern TdmPluginQVNWMMain* dmPluginQVNWMMain;
