/*
 * Implements the main data module of the finance-sales plugin. Its constructor points the global
 * dmPluginQVNWMMain at itself, creates the record sets and the storno-rule lookups, and declares
 * forms, rights, address types, provision tables, field categories, workflow, number circle,
 * import menu and server background jobs with the host. The destructor clears that pointer again.
 * The host later calls Init, AfterStartup and AfterStartupEx: these add optional import parts,
 * extend reports, and build the selling-partner tree data when the stored marker is below 2.
 * Settings accessors read and write the "NWM" section of the global settings store, and the storno
 * lookups delegate to one object built over three of the record sets.
 */
#include "plugins/src/persons/_dmPluginQVNWMMain.h"
#include "plugins/src/persons/_NWMServerJobs.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/SettingsStore.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/MainInterface.h"
#include "host/dataimport/DataImportPlugin.h"
#include "host/data/Catalogue.h"
#include "host/data/QVCustomRecordSet.h"
#include "plugins/src/persons/_NWMStornoRuleLookups.h"
#include "plugins/src/persons/_NWMXMLImportContext.h"
#include "plugins/src/shared/_ContractPayModePeriodData.h"
#include "_ContractPeriodsProvider.h"
#include "plugins/src/shared/_PersonStructure.h"

#ifndef NWM_SERVER_BUILD
#include "host/framework/ClientPluginBaseGUI.h"
#include "host/framework/QVFormDesigner.h"
#include "plugins/src/persons-ui/_QVContractControlWidgets.h"
#include "plugins/src/persons-ui/_QVContractControlsRegistration.h"
#include "plugins/src/persons-ui/_QVContractPayModeDataControlWidget.h"
#endif

// Set by the constructor, and cleared only by the destructor of the instance it points to.
TdmPluginQVNWMMain* dmPluginQVNWMMain = nullptr;

namespace {

// The settings section that every accessor in this file reads and writes.
const QString NWM = QStringLiteral("NWM");
constexpr TGUID DataImportModule{"{38DA8783-CA9F-4A0D-978F-48A26FE92C8B}"};
// Used both by DeclareImportMenu, which adds the entry, and by the constructor, which sets the
// entry's visibility.
const QString ImportMenuEntry = QStringLiteral("GlobalMenus0Menus0SubMenus0");
const QString ContractsImportID = QStringLiteral("{AF965452-5EB0-4B5E-8F09-7511200CEDA1}");
// Returned by ContractReportSavePath while the stored setting is empty. The person default differs
// only by lacking "_%CUSTOMER%".
const QString DefaultContractReportSavePath = QStringLiteral("%SOURCE%\\%YEAR%_%MONTH%\\%TYPE%\\%DISPATCHING%\\%NAME%_%CUSTOMER%");
const QString DefaultPersonReportSavePath = QStringLiteral("%SOURCE%\\%YEAR%_%MONTH%\\%TYPE%\\%DISPATCHING%\\%NAME%");

// Rights declared with the host. MaintainRights grants 114 and 115 during maintenance startup, and
// 119 and 120 when data upgrades are allowed.
const QList<TPluginRight> Rights = {
    {100, QStringLiteral("IDS_RiAccounts")},         {101, QStringLiteral("IDS_RiEdtFront")},
    {102, QStringLiteral("IDS_RiDocs")},             {104, QStringLiteral("IDS_RiDLACCESS")},
    {105, QStringLiteral("IDS_RiCONACC")},           {106, QStringLiteral("IDS_RiCONBRUTTOACC")},
    {107, QStringLiteral("IDS_RiCONPERSONACC")},     {108, QStringLiteral("IDS_RiVPPAYOUT")},
    {109, QStringLiteral("IDS_RiVPCARREERSET")},     {110, QStringLiteral("IDS_RiVPCOMPANYOVERV")},
    {111, QStringLiteral("IDS_RiVPHANDLEROV")},      {112, QStringLiteral("IDS_RiVPACCWA")},
    {113, QStringLiteral("IDS_RiVPPAYOUTWA")},       {114, QStringLiteral("IDS_RiVPCALCPA")},
    {115, QStringLiteral("IDS_RiCONTRLISTREPA")},    {116, QStringLiteral("IDS_RiCONTRSALESCOMACC")},
    {117, QStringLiteral("IDS_RiCONTRSALESCOMALLACC")}, {118, QStringLiteral("IDS_RiCDUBLCHECKACC")},
    {119, QStringLiteral("IDS_RiCONTPRINVOICE")},    {120, QStringLiteral("IDS_RiCONTRCLAIMS")},
    {121, QStringLiteral("IDS_RiCONTRPROV")},
};

// The order matters: the constructor and the Update methods address these jobs as Item(0), the
// tree update, and Item(1), the claim totals.
QList<TServerBackgroundJobItem> JobItems() {
  return {
      {{QStringLiteral("Update Beraterstruktur Baumdaten"), QStringLiteral("Updating Salesman tree stucture")},
       TGUID("{9D680B8F-9151-493D-B507-60EECE9D7CB7}"), QString(), QString()},
      {{QStringLiteral("Schadenfall Totalberechnung"), QStringLiteral("Claim total calculation")},
       TGUID("{AECA8FC2-3905-493B-8C0B-B07386A7BAC1}"), QStringLiteral("bjgBackgroundJobs"), QString()},
  };
}

// A setting stored as a number but read as text: anything that is not a number reads as -1.
qint64 ReadIdText(const TSettingsStore& ASettings, const QString& AKey) {
  bool ok = false;
  // The text is trimmed before parsing, so " 42 " reads as 42.
  const qint64 value = ASettings.ReadString(NWM, AKey, QString()).trimmed().toLongLong(&ok);
  return ok ? value : -1;
}

}  // namespace

// Registers the class name together with a factory that builds the module for a given owner
// plugin.
const TDataModuleClass TdmPluginQVNWMMain::ClassRef{
    "TdmPluginQVNWMMain", [](TClientPluginBase* AOwner) -> TPluginBaseDataModule* { return new TdmPluginQVNWMMain(AOwner); }};

TdmPluginQVNWMMain::TdmPluginQVNWMMain(TClientPluginBase* AOwner)
    : TPluginBaseDataModule(AOwner),
      siLang(QStringLiteral(":/nwm/persons/language.json")),
      QVFilterHandlerClient(this),
      QVFilterHandlerClientClaims(this),
      QVFilterHandlerClientInvoices(this),
      QVLookupDataHandlerClient(this),
      QVXMLImportContainer(this),
      QVPluginFormManager(this, AOwner->ModuleGUID(), {QStringLiteral("Finanzvertrieb"), QStringLiteral("Finance sales")}),
      QVGlobalMenuClient(this),
      AdrivoPlugin(this),
      CRMPlugin(this),
      CVBDocumentTargetClient(this),
      CVBServerBackgroundJobClient(this, JobItems()),
      ReportingPlugin(this, TGUID::fromString(QStringLiteral("{A4B2EE15-479F-474E-BD8A-B5750C671A6E}")), QStringLiteral("Statistik"),
                      QStringLiteral("Statistic")) {
  dmPluginQVNWMMain = this;
  CreateRecordSets();
#ifndef NWM_SERVER_BUILD
  // Client builds only. The owner must be a TClientPluginBaseGUI here, because static_cast does
  // not check the type.
  static_cast<TClientPluginBaseGUI*>(AOwner)->StartFormIndex = -1;
#endif
  AOwner->SetAutoOpenForms(false);
  AOwner->SetModuleTitle(QStringLiteral("Finanzvertrieb"));  // names the rights declared with the host
  DeclareRights(Rights);
  // A maintenance startup grants rights 114 and 115, and form rights 1 to 11, to administrators.
  if (MainInterface() && MainInterface()->StartupContext().DatabaseMaintenance) {
    MaintainRights(114, 115);
    for (int form = 1; form < 12; ++form) MainInterface()->GrantRightToAdministrators(AOwner->ModuleGUID(), form);
  }
  // Read before the declarations, because ContractCaption and the other caption methods depend on
  // FRunMode.
  FRunMode = InstallationPluginModes();
  FNWMXMLImportContext = std::make_unique<TNWMXMLImportContext>(this);  // declares the import parts
  DeclareForms();
  DeclareAddressTypes();
  DeclareProvisionTables();
  DeclareFieldCategories();
  DeclareWorkflowAndNumberCircle();
  DeclareImportMenu();
  DeclareReportSources();
  DeclareACLFilters();
  DeclareSearchHandlers();
  DeclareFunctionsAndMacros();
  DeclareNotifications();
  DeclareLookupHandlers();
  DeclareDocumentTargets();
  DeclareDeliverySources();
  // Runs after DeclareImportMenu has added the entry. The entry stays visible only for users who
  // hold right 100, form 1, of the data-import module, checked once at construction.
  QVGlobalMenuClient.SetVisible(ImportMenuEntry, UserHasRight(DataImportModule, 100, 1));
  SetRecordSetFieldOptions();
  // The job class names are set before the factories are registered under them and before Declare
  // publishes the jobs.
  CVBServerBackgroundJobClient.Item(0).JobClass = QStringLiteral("TSellingPartnerStructTreeDataUpdateBackgroundJob");
  CVBServerBackgroundJobClient.Item(1).JobClass = QStringLiteral("TClaimAccountingTotalsUpdateBackgroundJob");
  RegisterServerJobClass(this, CVBServerBackgroundJobClient.Item(0).JobClass,
                         [this] { return new TSellingPartnerStructTreeDataUpdateBackgroundJob(this); });
  RegisterServerJobClass(this, CVBServerBackgroundJobClient.Item(1).JobClass,
                         [this] { return new TClaimAccountingTotalsUpdateBackgroundJob(this); });
  CVBServerBackgroundJobClient.Declare();
  // Returned as a raw pointer, which the destructor deletes.
  FPaymentModelAssignmentsRS = TContractPayModePeriodData::CreatePaymentModelAssignmentsRS(HostDatabaseRef());
  FContractPeriods = std::make_unique<TContractPeriodsProvider>(*this);
  // Exposes FContractPeriods under INWMContractPeriods::IID. The provider lives exactly as long as
  // this module.
  SetSelfIsExtFunc(INWMContractPeriods::IID, FContractPeriods.get());
#ifndef NWM_SERVER_BUILD
  RegisterContractControls(static_cast<TPluginBaseDataModule*>(this));
  RegisterPayModeDataControlWidget();
  RegisterContractControlWidgets();
  TDesignedFormDefinitions::RegisterFile(static_cast<TPluginBaseDataModule*>(this), QStringLiteral(":/nwm/persons/forms/nwm_products.json"));
#endif
}

TdmPluginQVNWMMain::~TdmPluginQVNWMMain() {
  // These members are released explicitly, in this order, before the remaining members are
  // destroyed.
  QVSQLEditNotifyListener.reset();
  QVSQLDeleteNotifyListener.reset();
  QVRecordDependencyHandlerClient.reset();
  FACLFilters.clear();
  FNWMXMLImportContext.reset();
  FVPPersonStructure.reset();
  delete FPaymentModelAssignmentsRS;
  // The pointer is cleared only if it still names this instance, so a pointer set by another
  // instance stays intact.
  if (dmPluginQVNWMMain == this) dmPluginQVNWMMain = nullptr;
}

void TdmPluginQVNWMMain::Init() {
  TPluginBaseDataModule::Init();
  // Runs after the base Init. Rights 119 and 120 are granted only when data upgrades are allowed.
  if (MainInterface() && MainInterface()->StartupContext().DataUpgradesAllowed) MaintainRights(119, 120);
  // Each optional part is added only when its translation schema exists in the database.
  AddOptionalImportPart(QStringLiteral("insurance_contractshares_qvxml"), QStringLiteral("nwm_contractshare"),
                        QStringLiteral("IDS_CONTSHARES"));
  AddOptionalImportPart(QStringLiteral("insurance_funds_qvxml"), QStringLiteral("nwm_fund"), QStringLiteral("IDS_FONDS"));
}

void TdmPluginQVNWMMain::AfterStartup() {
  TPluginBaseDataModule::AfterStartup();
  ExtendReports();
}

void TdmPluginQVNWMMain::AfterStartupEx(int AStartUpLevel) {
  TPluginBaseDataModule::AfterStartupEx(AStartUpLevel);
  // The tree rebuild happens only at startup level 3 during database maintenance.
  if (AStartUpLevel != 3 || !MainInterface() || !MainInterface()->StartupContext().DatabaseMaintenance) return;
  // The selling-partner tree data is built once per database.
  if (Settings().ReadInt64(NWM, QStringLiteral("USPTreeData"), 0) < 2) {
    UpdateSellingPartnerStructTreeData();
    Settings().WriteInt64(NWM, QStringLiteral("USPTreeData"), 2);
  }
}

// The result of GetGlobalSettings is dereferenced without a null check, so the settings store must
// exist whenever any accessor runs.
TSettingsStore& TdmPluginQVNWMMain::Settings() const { return *GetGlobalSettings(); }

void TdmPluginQVNWMMain::MaintainRights(int AFirst, int ASecond) {
  MainInterface()->GrantRightToAdministrators(Plugin()->ModuleGUID(), AFirst);
  MainInterface()->GrantRightToAdministrators(Plugin()->ModuleGUID(), ASecond);
}

void TdmPluginQVNWMMain::AddOptionalImportPart(const QString& ASchema, const QString& AIdentifier, const QString& ACaptionKey) {
  // A missing schema adds nothing and reports nothing.
  if (!GetDBFieldSchema().SchemaExists(ASchema)) return;
  TQVXMLImportPart part;
  part.Identifier = AIdentifier;
  part.TranslationSchema = ASchema;
  part.ExportByDefault = false;
  part.Caption = siLang.Text(ACaptionKey);
  QVXMLImportContainer.Parts().append(part);
}

// Stored with WriteInt64 but read back as text through ReadIdText, so a value that does not parse
// gives -1.
qint64 TdmPluginQVNWMMain::SellingPartnerAssignmentDBID() const { return ReadIdText(Settings(), QStringLiteral("VPAss")); }

void TdmPluginQVNWMMain::SetSellingPartnerAssignmentDBID(qint64 AValue) {
  // Writing the stored value again skips both the write and the tree rebuild. With no stored value
  // the comparison uses -1, so setting -1 also does nothing. Any other change rebuilds the tree
  // through a server job.
  if (Settings().ReadInt64(NWM, QStringLiteral("VPAss"), -1) == AValue) return;
  Settings().WriteInt64(NWM, QStringLiteral("VPAss"), AValue);
  UpdateSellingPartnerStructTreeData();
}

qint64 TdmPluginQVNWMMain::HandlerAssignmentDBID() const { return ReadIdText(Settings(), QStringLiteral("HandAss")); }

void TdmPluginQVNWMMain::SetHandlerAssignmentDBID(qint64 AValue) {
  // Unlike the selling-partner setter, this one always writes and starts no rebuild.
  Settings().WriteInt64(NWM, QStringLiteral("HandAss"), AValue);
}

qint64 TdmPluginQVNWMMain::CompanyDBID() const { return AdrivoPlugin.GetCompanyAddressID(); }

void TdmPluginQVNWMMain::AddPersonAssignmentFilter(TDBSchemaFilters& AFilters, qint64 AAssignmentID) {
  // The view unites both assignments; an assignment below 1 names none and keeps no row.
  AFilters.AddSubSelectFilter(QStringLiteral("id"), QStringLiteral("adrivo_addresses_ass"), QStringLiteral("adressid"))
      .AddFilter(QStringLiteral("ptypeid"), AAssignmentID > 0 ? QVariantList{AAssignmentID} : QVariantList{}, qftIn);
}

QString TdmPluginQVNWMMain::ContractReportSavePath() const {
  const QString path = Settings().ReadString(NWM, QStringLiteral("CRSP"), QString());
  // An empty or missing setting yields the default, so storing an empty text restores the default
  // path.
  return path.isEmpty() ? DefaultContractReportSavePath : path;
}

void TdmPluginQVNWMMain::SetContractReportSavePath(const QString& AValue) { Settings().WriteString(NWM, QStringLiteral("CRSP"), AValue); }

QString TdmPluginQVNWMMain::PersonReportSavePath() const {
  const QString path = Settings().ReadString(NWM, QStringLiteral("PRSP"), QString());
  return path.isEmpty() ? DefaultPersonReportSavePath : path;
}

void TdmPluginQVNWMMain::SetPersonReportSavePath(const QString& AValue) { Settings().WriteString(NWM, QStringLiteral("PRSP"), AValue); }

// There is no default here: an unset value reads as empty text.
QString TdmPluginQVNWMMain::DefaultBookingText() const { return Settings().ReadString(NWM, QStringLiteral("DefBKText"), QString()); }

void TdmPluginQVNWMMain::SetDefaultBookingText(const QString& AValue) { Settings().WriteString(NWM, QStringLiteral("DefBKText"), AValue); }

qint64 TdmPluginQVNWMMain::DefaultContractStateNew() const {
  // An unset value reads as 0.
  return Settings().ReadInt64(NWM, QStringLiteral("DefaultContractStateNew"), 0);
}

void TdmPluginQVNWMMain::SetDefaultContractStateNew(qint64 AValue) {
  Settings().WriteInt64(NWM, QStringLiteral("DefaultContractStateNew"), AValue);
}

qint64 TdmPluginQVNWMMain::DefaultContractStateQuit() const {
  return Settings().ReadInt64(NWM, QStringLiteral("DefaultContractStateQuit"), 0);
}

void TdmPluginQVNWMMain::SetDefaultContractStateQuit(qint64 AValue) {
  Settings().WriteInt64(NWM, QStringLiteral("DefaultContractStateQuit"), AValue);
}

TPersonStructure* TdmPluginQVNWMMain::VPPersonStructure() {
  // The structure is created lazily on first use; FSalesPersonTypeID starts at -1.
  if (!FVPPersonStructure) {
    FVPPersonStructure = std::make_unique<TPersonStructure>(this);
    FVPPersonStructure->FMainInterface = MainInterface();
    FVPPersonStructure->FPluginGUID = Plugin()->ModuleGUIDText();
    FVPPersonStructure->FSalesPersonTypeID = -1;
  }
  const qint64 assignment = SellingPartnerAssignmentDBID();
  const TDateTime lastChange = AdrivoPlugin.GetAssignmentLastChange(assignment);
  // With the same assignment id and the same last-change time, the cached structure is returned. A
  // change in either one updates the cache keys and reloads the structure with LoadFromTable.
  if (FVPPersonStructure->FSalesPersonTypeID == assignment && lastChange == FLastAssignementChange)
    return FVPPersonStructure.get();
  FVPPersonStructure->FSalesPersonTypeID = assignment;
  FLastAssignementChange = lastChange;
  FVPPersonStructure->LoadFromTable();
  return FVPPersonStructure.get();
}

// Appends "code=text" entries without clearing Dest. Codes 1, 3, 4 and 5 are always added, while
// 0, 6 and 2 depend on the flags, in the order 0, 6, 1, 2, 3, 4, 5. With every flag false, four
// entries are appended: 1, 3, 4 and 5.
void TdmPluginQVNWMMain::FillShipedPeriods(QStringList& Dest, bool AddSinglePayment, bool AddWeeklyPayment, bool AddMidMonth) const {
  const auto add = [&](const char* ACode, const char* AKey) {
    Dest.append(QLatin1String(ACode) + u'=' + siLang.Text(QLatin1String(AKey)));
  };
  if (AddSinglePayment) add("0", "SP_Single");
  if (AddWeeklyPayment) add("6", "SP_Weekly");
  add("1", "SP_Month");
  if (AddMidMonth) add("2", "SP_MonthMid");
  add("3", "SP_Quarter");
  add("4", "SP_HalfYeahr");
  add("5", "SP_Yeahr");
}

QString TdmPluginQVNWMMain::ContractCaption(bool AMajority) const {
  // The finance-calculations run mode selects the contract captions, and any other mode selects
  // the alternate set. AMajority selects the "M" key of each pair.
  if (FRunMode.Contains(nwmFinanceCalculations))
    return siLang.Text(AMajority ? QStringLiteral("IDS_CAPCONTRM") : QStringLiteral("IDS_CAPCONTR"));
  return siLang.Text(AMajority ? QStringLiteral("IDS_CAPPERM") : QStringLiteral("IDS_CAPPER"));
}

QString TdmPluginQVNWMMain::ContractAccountName() const {
  return siLang.Text(FRunMode.Contains(nwmFinanceCalculations) ? QStringLiteral("IDS_CAPCONTRACC") : QStringLiteral("IDS_CAPPERACC"));
}

QString TdmPluginQVNWMMain::SellingPartnerTypeName() const {
  return siLang.Text(FRunMode.Contains(nwmFinanceCalculations) ? QStringLiteral("IDS_CAPCONTRVP") : QStringLiteral("IDS_CAPPERVP"));
}

// The storno methods delegate to FStornoRuleLookups, which CreateRecordSets builds.
qint64 TdmPluginQVNWMMain::GetStornoRuleIDByName(const QString& AName) { return FStornoRuleLookups->GetStornoRuleIDByName(AName); }

bool TdmPluginQVNWMMain::GetStornoRuleSettings(qint64 ARuleID, TDateTime AOrigBookingDate, TDateTime AValutDate, double& APercent,
                                               IQVDataRecordEx* AContractData, int AContractRecNo, TContractFormula* AContractFormula) {
  return FStornoRuleLookups->GetStornoRuleSettings(ARuleID, AOrigBookingDate, AValutDate, APercent, AContractData, AContractRecNo,
                                                   AContractFormula);
}

QString TdmPluginQVNWMMain::GetCurrentAGGProductValue(IQVDataRecord* AConstractProduct, TDateTime APerDate, qint64 AContractDBID) {
  return FStornoRuleLookups->GetCurrentAGGProductValue(AConstractProduct, APerDate, AContractDBID);
}

void TdmPluginQVNWMMain::UpdateSellingPartnerStructTreeData() {
  // When the system core plugin is not available, nothing runs and nothing is reported.
  if (TCVBSystemCorePlugin::Available(false))
    TCVBSystemCorePlugin::RunServerBackgroundJob(CVBServerBackgroundJobClient.Item(0).Identifier);
}

void TdmPluginQVNWMMain::UpdateClaimAccountingTotals() {
  if (TCVBSystemCorePlugin::Available(false))
    TCVBSystemCorePlugin::RunServerBackgroundJob(CVBServerBackgroundJobClient.Item(1).Identifier);
}

void TdmPluginQVNWMMain::CreateRecordSets() {
  TDatabase& db = HostDatabaseRef();
  // Every record set is opened on the host database for the named schema.
  const auto make = [&db](const char* ASchema) { return std::make_unique<TQVRecordSet>(db, QLatin1String(ASchema)); };
  qvrsContractTypesProductsList = make("nwm_contracttypedproducts");
  qvrsContractTypesProductsList->SetSelectFields({QStringLiteral("contracttypedproductid")});
  // The contractid filter is added with a null value and inactive, so the set stays unfiltered
  // until the filter is activated.
  qvrsContractTypesProductsList->Filters().AddFilter(QStringLiteral("contractid"), QVariant()).Active = false;
  qvrsContractTypedProductTypes = make("nwm_contracttypedproducttypes");
  qvrsContractTypedProductTypes->SetSelectFields({QStringLiteral("descr"), QStringLiteral("itemcolor")});
  qvrsStornoRuleItems = make("nwm_stornoruleitems");
  // Storno rule items are ordered by the validity years, months and days (each added with true),
  // and then by sortpriority.
  for (const char* field : {"validfromyears", "validfrommonths", "validfromdays"}) qvrsStornoRuleItems->AddOrder(QLatin1String(field), true);
  qvrsStornoRuleItems->AddOrder(QStringLiteral("sortpriority"));
  qvrsStornoRules = make("nwm_stornorules");
  qvrsStornoBookinRuleItems = make("nwm_stornobookingruleitems");
  qvrsStornoBookinRules = make("nwm_stornobookingrules");
  qvrsPaymentSplitters = make("nwm_paymentsplittertypes");
  qvrsPaymentSplitterItems = make("nwm_paymentsplittertypeitems");
  qvrsClaimTypes = make("nwm_claimtypes");
  qvrsClaimCoverTypes = make("nwm_claimcovertypes");
  qvrsClaimStates = make("nwm_claimstates");
  qvrsProvisionParticipiants = make("nwm_provparticipiants");
  qvrsContractTypedProductTypeState = make("nwm_contracttypedproductstates");
  // The lookups hold references to three of the record sets above, which this module owns and must
  // keep alive for the lookups' lifetime.
  FStornoRuleLookups = std::make_unique<TNWMStornoRuleLookups>(*qvrsStornoRules, *qvrsStornoRuleItems, *qvrsContractTypedProductTypeState);
}

// Id columns that the callers read as ids: their look-up display values are not loaded. Every field a
// record set reads is selected already, so the select-field option needs no setting of ours.
void TdmPluginQVNWMMain::SetRecordSetFieldOptions() {
  for (const char* field : {"validpayrecordtypeid", "validproducttypeid", "validaccounttypeid", "destaccounttypeid",
                            "contractformulaconditionid", "factorcontractformulaid", "amountcontractformulaid"})
    qvrsPaymentSplitterItems->SetLoadLookupValues(QLatin1String(field), false);
  for (const char* field : {"validsocietyid", "contractformulaconditionid", "percentcontractformulaid"})
    qvrsStornoRuleItems->SetLoadLookupValues(QLatin1String(field), false);
  for (const char* field : {"accounttypeid", "validpayrecordtypeid"}) qvrsStornoBookinRuleItems->SetLoadLookupValues(QLatin1String(field), false);
  for (const char* field : {"addressid", "participiantaddressid", "producttypeid"}) qvrsProvisionParticipiants->SetLoadLookupValues(QLatin1String(field), false);
  for (const char* field : {"societyid", "prtypeid"}) qvrsContractTypedProductTypeState->SetLoadLookupValues(QLatin1String(field), false);
}

// What the data module declares with the host's frameworks when it is created.

void TdmPluginQVNWMMain::DeclareForms() {
  struct TRow {
    const char* FormClass;
    const char* SectionDE;
    const char* SectionEN;
    const char* TitleDE;
    const char* TitleEN;
    TFormMenuType MenuType;
    int Icon;
    bool Temporary;
  };
  static constexpr TRow Rows[] = {
      {"TfrmPluginQVNWMProducts", "Vertrieb", "Sales", "Verträge", "Contracts", fmtWorkMenu, 1, false},
      {"TfrmPluginPersons", "Vertrieb", "Sales", "Beraterkonten", "Sales accounts", fmtWorkMenuLargeIconText, 141, false},
      {"TfrmPluginPersonsConfig", "Konfiguration", "Configuration", "Abrechnung", "Calculation", fmtDefault, 141, false},
      {"TfrmPluginNWMProductTypes", "Vertrieb", "Sales", "Produkte", "Products", fmtWorkMenu, 1, false},
      {"TfrmPluginNWMContractDetailOverview", "Vertrieb", "Sales", "Schadenfälle", "Claims", fmtWorkMenu, 214, false},
      {"TfrmPluginNWMCalculations", "Vertrieb", "Sales", "Abrechnung", "Calculation", fmtWorkMenu, 145, false},
      {"TfrmPluginContractDueList", "Vertrieb", "Sales", "Policen Ablaufliste", "Contracts expiration", fmtWorkMenu, 1, false},
      {"TfrmPluginNWMStornoSettings", "Konfiguration", "Configuration", "Storno", "Cancellation", fmtDefault, 145, true},
      {"TfrmNWMPaymentSplitterConfig", "Konfiguration", "Configuration", "Buchungsaufteiler", "Booking splitter", fmtDefault, 282, true},
      {"TfrmPluginPremiumInvoices", "Vertrieb", "Sales", "Prämienrechnungen", "Premium invoices", fmtWorkMenu, 136, false},
  };
  // Each form's right comes from FormRight by class name. A class that is not in that list gets
  // -1.
  for (const TRow& row : Rows) {
    TFormManagerEntry entry;
    entry.FormClass = QString::fromUtf8(row.FormClass);
    entry.Section = {QString::fromUtf8(row.SectionDE), QString::fromUtf8(row.SectionEN)};
    entry.Title = {QString::fromUtf8(row.TitleDE), QString::fromUtf8(row.TitleEN)};
    entry.MenuType = row.MenuType;
    entry.Icon = row.Icon;
    entry.Temporary = row.Temporary;
    entry.Right = FormRight(entry.FormClass);
    QVPluginFormManager.Add(entry);
  }
}

// Each form's right is its position in the module's form list (the client's registration order), so that
// the rights list of a user names the forms; nwmhost init grants them to the administrators.
int TdmPluginQVNWMMain::FormRight(const QString& AFormClass) {
  // The order differs from DeclareForms: for example, TfrmPluginPersons gets 1,
  // TfrmPluginQVNWMProducts gets 3 and TfrmPluginPremiumInvoices gets 11.
  static const QStringList FormList = {
      "TfrmPluginNWMAddressDetail", "TfrmPluginPersons", "TfrmPluginPersonsConfig", "TfrmPluginQVNWMProducts",
      "TfrmPluginNWMCalculations", "TfrmPluginNWMProductTypes", "TfrmPluginNWMContractDetailOverview", "TfrmPluginContractDueList",
      "TfrmPluginNWMStornoSettings", "TfrmNWMPaymentSplitterConfig", "TfrmPluginNWMClaimsAddressDetail", "TfrmPluginPremiumInvoices"};
  return int(FormList.indexOf(AFormClass));
}

void TdmPluginQVNWMMain::DeclareAddressTypes() {
  // Each row holds the German caption, the English caption and the identifier. The identifier is
  // passed first.
  static constexpr const char* Rows[][3] = {
      {"Berater", "Salesman", "{BAB0CFC9-9650-4B48-94A2-DFA4FA4DC209}"},
      {"Kreditinstitute", "Credit providers", "{CCFFEB5E-FA7A-4DEE-AE0B-290469A1B20D}"},
      {"Banken", "Banks", "{7EE6B4FB-1BCE-4B10-B821-D330C477E5D7}"},
      {"Reparaturcenter", "Repair center", "{3C49B6E4-BEC9-4CE1-B8E2-0294D20CE1A9}"},
      {"Ärzte", "Doctors", "{B7422B3C-8FAA-4045-86BE-411CBA0839DF}"},
      {"Zeugen", "Witnesses", "{873ED036-DC32-452E-B191-77207AE5C261}"},
      {"Drittgeschädigte", "Third-party claimants", "{28EF5C92-9F5D-4FC8-8F24-B9C2C7D0C450}"},
  };
  for (const auto& row : Rows)
    AdrivoPlugin.AddAddressType(QString::fromUtf8(row[2]), {QString::fromUtf8(row[0]), QString::fromUtf8(row[1])});
}

void TdmPluginQVNWMMain::DeclareProvisionTables() {
  // Each row holds the caption, the identifier, then two field and caption pairs. The constructor
  // takes the identifier before the caption, and the table is registered under that identifier.
  static constexpr const char* Rows[][6] = {
      {"Gesellschaften => Finanz-Produktsparten", "{C908C359-27C6-4D9C-9771-E3BFA60441A0}", "nwmproducttypeid", "Produktsparten", "societyid", "Gesellschaften"},
      {"Berater => Finanz-Produktsparten", "{656EDD5C-6A16-4E17-BEC9-C980ED2F993F}", "nwmproducttypeid", "Produktsparten", "nwmownerid", "Berater"},
      {"Gesellschaften => Finanz-Produkte", "{497314A8-20E9-400A-8819-64D2AF779C0B}", "nwmcontracttypedproductid", "Produkte", "societyid", "Gesellschaften"},
      {"Berater => Finanz-Produkte", "{640B6DD2-EF77-49E5-8025-FB32C71A83DC}", "nwmcontracttypedproductid", "Produkte", "nwmownerid", "Berater"},
      {"Gesellschaften => Wert", "{92AF6553-5DF6-4DE9-9ECB-73A5651210C8}", "xaxiscolnumber", "Wert", "societyid", "Gesellschaften"},
      {"Berater => Wert", "{14C747F4-2C5E-4E65-8C96-0FF190752D8A}", "xaxiscolnumber", "Wert", "nwmownerid", "Berater"},
      {"Produktsparte => Wert", "{3CCC1171-DE4A-4AAC-8EC9-657B4AAB75F1}", "xaxiscolnumber", "Wert", "nwmproducttypeid", "Produktsparte"},
      {"Gesellschaft => Prämienkomponente", "{B386FDE6-326E-43E5-A79D-11A39725C644}", "nwmproductpremiumcompid", "Prämienkomponenten", "societyid", "Gesellschaften"},
      {"Berater => Prämienkomponente", "{E694F77D-DC43-45FF-A8E4-EB5EF38D5F00}", "nwmproductpremiumcompid", "Prämienkomponenten", "nwmownerid", "Berater"},
  };
  for (const auto& row : Rows) {
    TProvisionTableDeclaration table{this, QString::fromUtf8(row[1]), QString::fromUtf8(row[0]), QString::fromUtf8(row[2]),
                                     QString::fromUtf8(row[3]), QString::fromUtf8(row[4]), QString::fromUtf8(row[5])};
    Registries().ProvisionTables.Add(table.Identifier, table);
  }
}

void TdmPluginQVNWMMain::DeclareFieldCategories() {
  // Fills one declaration and registers it under its identifier, using the one schema for both
  // Schema and FieldSchema.
  const auto declare = [this](const char* AIdentifier, const char* ACaption, const char* ASchema, const char* ACategoryCaption,
                              QList<TFieldCategory> ACategories) {
    TFieldCategoryDeclaration categories;
    categories.Owner = this;
    categories.Identifier = QString::fromUtf8(AIdentifier);
    categories.Caption = QString::fromUtf8(ACaption);
    categories.Schema = categories.FieldSchema = QString::fromUtf8(ASchema);
    categories.CategoryCaption = QString::fromUtf8(ACategoryCaption);
    categories.Categories = std::move(ACategories);
    Registries().FieldCategories.Add(categories.Identifier, categories);
  };
  declare("{14861E3E-1694-4BE8-A2CA-2BF5C69B516B}", "Prämienrechnungen", "nwm_contractinvoices", "Bereiche",
          {{QStringLiteral("{31D47607-6DC0-4CB0-AA8D-8747348E5E24}"), QStringLiteral("Übersicht")},
           {QStringLiteral("{992BAE8D-491B-42C3-9065-D3DDA07BC9D1}"), QStringLiteral("Reiter auf Policen")},
           {QStringLiteral("{079A904A-B469-48B8-89CE-31D0CB519F48}"), QStringLiteral("Dialog")}});
  // This declaration has an empty category caption.
  declare("{AED3CF6A-FEC1-4180-8737-35EC42B971A1}", "Schadenfälle", "nwm_claims", "",
          {{QStringLiteral("{BD894E43-887D-40AD-9145-9EF6ED4B319B}"), QStringLiteral("Schadenfälle Übersicht")},
           {QStringLiteral("{DDC8ED29-9FCD-4124-BD55-565EF027D989}"), QStringLiteral("Schadenfälle auf Policen")}});
}

void TdmPluginQVNWMMain::DeclareWorkflowAndNumberCircle() {
  TWorkflowClassDeclaration contracts;
  contracts.Owner = this;
  contracts.Identifier = QStringLiteral("{EDFE16E1-1040-4C35-9F93-5E3F5FB504D5}");
  contracts.Caption = QStringLiteral("Police/Vertrag");
  contracts.Schema = QStringLiteral("nwm_products_allfields");
  contracts.Table = QStringLiteral("nwm_products");
  contracts.Values = {{QStringLiteral("CONTRACTID_SELECTED_LIST"), QStringLiteral("INT_LIST@NWM_PRODUCTS.ID"), QStringLiteral("Markierte Policen")},
                      {QStringLiteral("CONTRACTID_FOCUSED"), QStringLiteral("INT@NWM_PRODUCTS.ID"), QStringLiteral("Ausgewählte Police")}};
  Registries().WorkflowClasses.Add(contracts.Identifier, contracts);
  // Claim numbers are declared for the claimno column of nwm_claims.
  TNumberCircleDeclaration claimNumbers{this, QStringLiteral("{86F38652-7A0D-4FC6-BFEC-D40B64F0FCD4}"), QStringLiteral("Schadenfallnummer"),
                                        QStringLiteral("nwm_claims"), QStringLiteral("claimno")};
  Registries().NumberCircles.Add(claimNumbers.Identifier, claimNumbers);
}

void TdmPluginQVNWMMain::DeclareImportMenu() {
  TGlobalMenuEntry entry;
  entry.Identifier = ImportMenuEntry;
  entry.Path = {QStringLiteral("Import")};
  entry.Caption = {QStringLiteral("Verträge und Policen"), QStringLiteral("Contracts")};
  // The click opens the host's import dialog for the contracts import, with a caption from the
  // language file.
  entry.OnClick = [this] { QVGlobalMenuClientGlobalMenus0Menus0SubMenus0Click(); };
  QVGlobalMenuClient.Add(entry);
}

void TdmPluginQVNWMMain::QVGlobalMenuClientGlobalMenus0Menus0SubMenus0Click() {
  TDataImportPlugin(this).ExecuteImportDialog(ContractsImportID, siLang.Text(QStringLiteral("IDS_CICAP")));
}
