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
#include "host/modules/CRMPlugin.h"
#include "host/dataimport/QVXMLImportContainer.h"

#include "host/data/DoubletCheck.h"
#include "host/data/QVRecordDependencyHandlerClient.h"
#include "host/data/QVRecordSet.h"
#include "host/data/QVSQLDeleteNotifyListener.h"
#include "host/data/QVSQLEditNotifyListener.h"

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
  void Init() override;
  void AfterStartup() override;
  void AfterStartupEx(int AStartUpLevel) override;

  TNWMPluginModeSet RunMode() const { return FRunMode; }
  qint64 SellingPartnerAssignmentDBID() const;
  void SetSellingPartnerAssignmentDBID(qint64 AValue);
  int HandlerAssignmentDBID() const;
  void SetHandlerAssignmentDBID(int AValue);
  qint64 CompanyDBID() const;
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
  TCVBServerBackgroundJobClient CVBServerBackgroundJobClient;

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
  void DeclareACLFilters();
  void DeclareSearchHandlers();
  void DeclareFunctionsAndMacros();
  void DeclareNotifications();
  void DeclareLookupHandlers();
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
};

// The one instance while it exists.
extern TdmPluginQVNWMMain* dmPluginQVNWMMain;
