/*
 * Builds and hosts the calculation engine's data module. The constructor makes the record sets,
 * the engine's units, the hosts and the dispatchers, and then calls Publish. Publish hands the
 * engine to other modules as interfaces, the "nwm_products" formula class, the FinanceCore script
 * variable, the XML import and the statement export. Withdraw undoes each Publish step and is
 * called on a failed construction, from the destructor, or both. Init runs data upgrades where the
 * start allows them, then loads the product types, either at once or in the background.
 * LoadProductSettings rebuilds the field categories, reminders and form designer items from the
 * product type rows.
 */
#include "plugins/src/persons/_ContractStateHistoryJob.h"
#include "_dmPluginNWMCalculations.h"
#include "host/dataimport/QVXMLImportContainer.h"

#include "_NWMTypedContractAmounts.h"
#include <QThread>

#include "_NWMAccountSums.h"
#include "_NWMBookings.h"
#include "_NWMCalcExtFuncProvider.h"
#include "_NWMEnginePersonAccountServices.h"
#include "_NWMPaymentSplitter.h"
#include "_NWMPersonAccountRecords.h"
#include "_NWMPersonCalcModeGroups.h"
#include "_NWMStornoRules.h"
#include "_NWMCalcLookups.h"
#include "_NWMDataUpgrades.h"
#include "_NWMContractInfoServices.h"
#include "_NWMPayRecordTypes.h"
#include "_NWMPayouts.h"
#include "_NWMProductTypeAccounts.h"
#include "_NWMSpecialProvisions.h"
#include "_dmPluginQVNWMMain.h"
#include "_NWMFieldsFunctionDispatcher.h"
#include "host/calc/NWMCalcClients.h"
#include "host/data/BackgroundJobGroup.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/MainInterface.h"
#include "host/framework/PluginOptions.h"
#include "host/framework/QVFieldCategories.h"
#include "host/framework/SettingsStore.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Guid.h"
#include "host/formula/RecordFormulaFactory.h"
#include "plugins/src/shared/_ContractFormula.h"
#include "host/rtl/StringLists.h"
#include "host/script/TCVBFrameworkScriptGlobalFunctions.h"
#include "host/script/TfsScript.h"
#include "plugins/src/shared/_MultiRecordSetBackgroundLoader.h"
#include "plugins/src/shared/_PersonStructure.h"

// Set by Publish; Withdraw clears it only while it still points to this instance.
TdmPluginNWMCalculations* dmPluginNWMCalculations = nullptr;

namespace {
// Settings section that holds the log level and the initial claim ids below.
const QString NWM = QStringLiteral("NWM");
// The engine's call-back interface as scripts see it. The names are handed over as heap copies: compiled
// scripts may keep them after this library is unloaded.
constexpr QLatin1String FinanceCoreGlobal("FinanceCore");
constexpr QLatin1String FinanceCoreType("DINWMCalcExtFunc");
}  // namespace

// Pairs the class name with a factory that builds the module for the given plugin owner.
const TDataModuleClass TdmPluginNWMCalculations::ClassRef{
    "TdmPluginNWMCalculations",
    [](TClientPluginBase* AOwner) -> TPluginBaseDataModule* { return new TdmPluginNWMCalculations(AOwner); }};

TdmPluginNWMCalculations::TdmPluginNWMCalculations(TClientPluginBase* AOwner)
    : TPluginBaseDataModule(AOwner), siLang(QStringLiteral(":/nwm/persons/calculation-language.json")) {
  // The ext-func provider comes first: Publish hands this one object out as two interfaces and as
  // the script variable.
  FExtFunc = std::make_unique<TNWMCalcExtFuncProvider>(this);
  FCalcModules = std::make_unique<TCalcModules>(this);
  CreateRecordSets();
  CreateUnits();
  CreateContractHostParts();
  FCVBNWMFieldsFunctionDispatcher = std::make_unique<TCVBNWMFieldsFunctionDispatcher>(this);
  // Registered by raw pointer, so the destructor resets it before the module's other parts go.
  TCustomCVBFunctionDispatcher::RegisterFunctionDispatcher(FCVBNWMFieldsFunctionDispatcher.get());
  QVSQLEditNotifyListener = std::make_unique<TQVSQLEditNotifyListener>(Database());
  // Every SQL edit event the listener receives is passed to the contract state history handler.
  QVSQLEditNotifyListener->OnExecuteEvent = [this](TQVSQLEditNotifyListener*, IQVSQLEditNotify& AEvent) {
    QVSQLEditNotifyListenerExecuteEvent(AEvent);
  };
  CreateFormDesignerClients();
  siLang.SetLanguage(TCVBLang::ActiveLanguage());
  // The two run-mode flags decide what CreateReportingSources makes: finance calculations first,
  // persons second.
  const TNWMPluginModeSet modes = RunMode();
  FReportingSources = {modes.Contains(nwmFinanceCalculations), modes.Contains(nwmPersons)};
  CreateReportingSources();
  // What other modules see of the engine comes last. A step of it may still raise (another provider of an
  // interface, the contract formula class taken, a database error reading the options): the steps made
  // are withdrawn in reverse before the error leaves, or clients, the formula factory and scripts would
  // keep code and pointers of a module that is gone.
  try {
    Publish();
  } catch (...) {
    Withdraw();
    throw;
  }
}

// Record set hosts, designer clients, the listener and the dispatcher go before Withdraw. The
// person structure and calc modules go after it. The shared contract info services are only
// detached, because copies handed out by ContractInfoServices may keep them alive.
TdmPluginNWMCalculations::~TdmPluginNWMCalculations() {
  FContractRecordSetHost.reset();
  FClaimRecordSetHost.reset();
  FContractInvoiceRecordSetHost.reset();
  QVFormDesignerClient.reset();
  QVFormDesignerClientAdv.reset();
  QVSQLEditNotifyListener.reset();
  FCVBNWMFieldsFunctionDispatcher.reset();  // withdraws it
  Withdraw();
  FPerStruct.reset();
  FCalcModules.reset();
  // Contract infos that outlive the module fail their late reads from now on.
  FContractInfoServices->Detach();
}

// The only reaction to SQL edit events is the contract state history update.
void TdmPluginNWMCalculations::QVSQLEditNotifyListenerExecuteEvent(IQVSQLEditNotify& AEvent) { ContractStateHistoryEditEvent(AEvent); }

// These record sets belong to the main thread; formulas made off it copy definitions instead of
// reading them.
void TdmPluginNWMCalculations::CreateRecordSets() {
  TDatabase& db = Database();
  const auto recordSet = [&db](const QString& ASchema) { return std::make_unique<TQVRecordSet>(db, ASchema); };
  qvrsProductTypes = recordSet(QStringLiteral("nwm_producttypes"));
  qvrsProductTypes->AddOrder(QStringLiteral("descr"));
  qvrsPayRecordTypesList = recordSet(QStringLiteral("nwm_payrecordtype"));
  qvrsAccountTypes = recordSet(QStringLiteral("nwm_accounttypes"));
  qvrsCalcPasses = recordSet(QStringLiteral("nwm_calcpasses"));
  qvrsCalcPasses->Filters().AddFilter(QStringLiteral("id"), -1);
  qvrsCalcPassMax = recordSet(QStringLiteral("nwm_calcpasses_max"));
  qvrsCalcPassMax->SetSelectFields({QStringLiteral("id"), QStringLiteral("calctodate")});
  qvrsCalcPassMax->AddOrder(QStringLiteral("calctodate"), true);
  qvrsProductQueryInfo = recordSet(QStringLiteral("nwm_products"));
  qvrsOwnerCalcParamValues = recordSet(QStringLiteral("nwm_vpcalcparameters"));
  qvrsContractFormulas = recordSet(QStringLiteral("nwm_contractformulas"));
  qvrsContractFormulaItems = recordSet(QStringLiteral("nwm_contractformulaitems"));
  qvrsContractFormulaItems->AddOrder(QStringLiteral("ordindex"));
  qvrsContractCondition = recordSet(QStringLiteral("nwm_contractformulaconditions"));
  qvrsContractConditionItems = recordSet(QStringLiteral("nwm_contractformulaconditionitems"));
  qvrsContractConditionItems->AddOrder(QStringLiteral("ordindex"));
  qvrsCalcParameterTypes = recordSet(QStringLiteral("nwm_calcparametertypes"));
  CreateShipRecordSets();
}

// The order follows the dependencies. The account records need the services, and the splitter
// needs both. The storno rules need all three, and the data upgrades need the services, so a unit
// can only move after what it is passed.
void TdmPluginNWMCalculations::CreateUnits() {
  FCurrencies = std::make_unique<TCurrenciesPlugin>();
  // Shared, not unique: ContractInfoServices returns copies that may outlive the module.
  FContractInfoServices = std::make_shared<TNWMContractInfoServices>(this);
  FPayRecordTypes = std::make_unique<TNWMPayRecordTypes>(*this);
  FLookups = std::make_unique<TNWMCalcLookups>(*this);
  FSums = std::make_unique<TNWMAccountSums>(*this);
  FBookings = std::make_unique<TNWMBookings>(*this);
  FPersonAccountServices = std::make_unique<TNWMEnginePersonAccountServices>(*this);
  FPersonAccountRecords = std::make_unique<TNWMPersonAccountRecords>(*FPersonAccountServices);
  FPaymentSplitter = std::make_unique<TNWMPaymentSplitter>(*FPersonAccountServices, *FPersonAccountRecords);
  FStornoRules = std::make_unique<TNWMStornoRules>(*FPersonAccountServices, *FPersonAccountRecords, *FPaymentSplitter);
  FPayouts = std::make_unique<TNWMPayouts>(*this);
  FSpecialProvisions = std::make_unique<TNWMSpecialProvisions>(*this);
  FProductTypeAccounts = std::make_unique<TNWMProductTypeAccounts>(*this);
  FTypedAmounts = std::make_unique<TNWMTypedContractAmounts>(*this);
  FDataUpgrades = std::make_unique<TNWMDataUpgrades>(Database(), Settings(), *FPersonAccountServices);
}

// Each step is undone by Withdraw, which tolerates the steps not made.
void TdmPluginNWMCalculations::Publish() {
  // Set first, so the later steps of Publish already find the module through the global pointer.
  dmPluginNWMCalculations = this;
  SetSelfIsExtFunc(INWMCalcExtFunc::IID, FExtFunc.get());
  SetSelfIsExtFunc(INWMCalcRunControl::IID, FExtFunc.get());
  // The creator makes a TContractFormula for "nwm_products"; the loader fills each new formula
  // through LoadContractFormulaData.
  RecordFormulaFactory().RegisterFormulaClass(
      QStringLiteral("nwm_products"), this,
      [](TDatabase& ADb) -> IntfPtr<TCustomFormula> { return IntfPtr<TCustomFormula>(NewInterfaced<TContractFormula>(ADb)); },
      [this](TCustomFormula& AFormula) { LoadContractFormulaData(AFormula); });
  // The module-wide formula is the source of definitions for formulas made off the main thread.
  // The cast relies on the creator registered just above.
  IntfPtr<TCustomFormula> formula = RecordFormulaFactory().CreateFormula(QStringLiteral("nwm_products"), Database());
  FContractFormula = IntfPtr<TContractFormula>(static_cast<TContractFormula*>(formula.get()));
  TCVBFrameworkScriptGlobalFunctions::RegisterGlobalScriptVar(QString(FinanceCoreGlobal), QString(FinanceCoreType),
                                                              IntfToVar(FExtFunc.get()));
  // Lets Withdraw remove the script variable only if it was added.
  FFinanceCorePublished = true;
  SetUpXMLImportItem();
  SetUpXMLImportContainer();
  PublishStatementExport();
  PublishContractInvoices();
  DeclareSoftwareUpdates();
  // The engine is there: clients of every module may register now. A client that fails is its own
  // module's failure (the host takes that module down); one made outside every module is shown.
  NWMCalcClient.Loaded();
  // Each error from a client made outside every module is shown as its own message.
  for (const QString& error : TNWMCalcClients::Instance().EngineAvailable())
    ShowException(error);
}

void TdmPluginNWMCalculations::Withdraw() {
  // Clients hear that the engine is going before any of its published parts are removed.
  TNWMCalcClients::Instance().EngineGoing();
  QVXMLImportContainer.reset();
  if (FFinanceCorePublished)
    TCVBFrameworkScriptGlobalFunctions::RemoveGlobalScriptVar(QString(FinanceCoreGlobal));
  FFinanceCorePublished = false;
  FContractFormula = {};
  RecordFormulaFactory().UnRegisterFormulaClasses(this);
  // Without current registries there is nothing to remove the owner from, and that step is
  // skipped.
  if (THostRegistries* registries = THostRegistries::Current()) {
    registries->Interfaces.RemoveOwner(this);
    registries->RemoveOwner(this);
  }
  // The pointer is left alone when another instance has taken it meanwhile.
  if (dmPluginNWMCalculations == this)
    dmPluginNWMCalculations = nullptr;
}

TDatabase& TdmPluginNWMCalculations::Database() const {
  return HostDatabaseRef();
}

TSettingsStore& TdmPluginNWMCalculations::Settings() const {
  return *GetGlobalSettings();
}

INWMCalcExtFunc* TdmPluginNWMCalculations::ExtFunc() const {
  return FExtFunc.get();
}

TContractInfoServicesPtr TdmPluginNWMCalculations::ContractInfoServices() const {
  return FContractInfoServices;
}

void TdmPluginNWMCalculations::ShowException(const QString& AMessage) const {
  // Without a main interface the message is dropped.
  if (IMainInterface* main = MainInterface())
    main->Messages()->ShowMessage(mtError, AMessage);
}

// The "XML Import" item registers only where the module's option "XMLIMPORT" is "1". The server asks
// nobody for a file: there it is never ready, and a run leaves it out.
void TdmPluginNWMCalculations::SetUpXMLImportItem() {
  TNWMCalcItem* item = NWMCalcClient.Add();
  item->Caption = QStringLiteral("XML Import");
  item->Descr = QStringLiteral("Buchungen aus einer XML-Datei importieren");
  item->Identifier = QLatin1String(XMLImportModuleID);
  item->ModuleType = motCalcExecutor;
  item->Priority = 1000;
#ifdef NWM_SERVER_BUILD
  item->State = mosBadConfig;
  item->ErrorText = QStringLiteral("The import of contract bookings from XML files needs the desktop client");
#else
  item->State = mosReady;
#endif
  // The item runs through NWMCalcClientCalcItems0Execute, which reports through AResult.
  item->OnExecute = [this](TNWMCalcItem* AItem, qint64 ACalcPass, TDateTime ACalcToDate, bool& AResult) {
    NWMCalcClientCalcItems0Execute(AItem, ACalcPass, ACalcToDate, AResult);
  };
  NWMCalcClient.SetAutoRegister(PluginOptionIs(QStringLiteral("XMLIMPORT"), QStringLiteral("1")));
}

// An option of the module's own option list; a module without one has no option at all.
bool TdmPluginNWMCalculations::PluginOptionIs(const QString& AName, const QString& AValue) const {
  // Read from the database on each call. An empty result means the module has no option list, and
  // the answer is false.
  const std::optional<QStringList> options = TPluginOptions::Read(Database(), Plugin()->ModuleGUID());
  return options && Values(*options, AName) == AValue;
}

int TdmPluginNWMCalculations::CalcLogLevel() const {
  bool ok = false;
  // The level is written as an integer but read as a string. For example, " 5 " trims to 5, while
  // a missing value gives "3" and a text that does not parse gives 3.
  const int level = Settings().ReadString(NWM, QStringLiteral("CLLV"), QStringLiteral("3")).trimmed().toInt(&ok);
  return ok ? level : 3;
}

void TdmPluginNWMCalculations::SetCalcLogLevel(int AValue) {
  Settings().WriteInt64(NWM, QStringLiteral("CLLV"), AValue);
}

qint64 TdmPluginNWMCalculations::InitialClaimStateID() const {
  // 1 is returned while nothing is stored; the two ids below behave alike.
  return Settings().ReadInt64(NWM, QStringLiteral("InitialClaimStateID"), 1);
}

void TdmPluginNWMCalculations::SetInitialClaimStateID(qint64 AValue) {
  Settings().WriteInt64(NWM, QStringLiteral("InitialClaimStateID"), AValue);
}

qint64 TdmPluginNWMCalculations::InitialClaimCoverTypeID() const {
  return Settings().ReadInt64(NWM, QStringLiteral("InitialClaimCoverTypeID"), 1);
}

void TdmPluginNWMCalculations::SetInitialClaimCoverTypeID(qint64 AValue) {
  Settings().WriteInt64(NWM, QStringLiteral("InitialClaimCoverTypeID"), AValue);
}

qint64 TdmPluginNWMCalculations::InitialClaimTypeID() const {
  return Settings().ReadInt64(NWM, QStringLiteral("InitialClaimTypeID"), 1);
}

void TdmPluginNWMCalculations::SetInitialClaimTypeID(qint64 AValue) {
  Settings().WriteInt64(NWM, QStringLiteral("InitialClaimTypeID"), AValue);
}

TNWMPluginModeSet TdmPluginNWMCalculations::RunMode() const {
  // Without the main module the installation's own plugin modes decide.
  return dmPluginQVNWMMain ? dmPluginQVNWMMain->RunMode() : InstallationPluginModes();
}

qint64 TdmPluginNWMCalculations::AddAccountRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 AddressID, double Amount,
                                                  TDateTime ValDate, const QString& Descr, qint64 PayRecordType, qint64 ProductDBID,
                                                  qint64 ProductBruttoRecordDBID, TStructBookingMode AStructBookingMode,
                                                  double DealedVolume, qint64 AccountTypeID, bool AIsPayOut, double AProvisionsFactor,
                                                  double AProvisionsPercent, bool AIsOverRun, INamedVariantListData* AInfo,
                                                  qint64 AStornoBookingRuleID, qint64 APaymentSplitterTypeDBID, bool ABookVol,
                                                  bool ABookEVVol, bool ABookUVVol, INWMCalcRecord* ACalcRecord) {
  // The arguments are packed in TNWMAccountBooking's field order. The storno rule id stays out of
  // the booking and goes to the storno rules, which make the booking and return its result.
  const TNWMAccountBooking booking{ContractInfos,    ExecuteDBID,       AddressID,         Amount,          ValDate,
                                   Descr,            PayRecordType,     ProductDBID,       ProductBruttoRecordDBID,
                                   AStructBookingMode, DealedVolume,    AccountTypeID,     AIsPayOut,       AProvisionsFactor,
                                   AProvisionsPercent, AIsOverRun,      AInfo,             APaymentSplitterTypeDBID,
                                   ABookVol,         ABookEVVol,        ABookUVVol,        ACalcRecord};
  return FStornoRules->AddAccountRecord(booking, AStornoBookingRuleID);
}

// Keeps at most 8 open contract rows, each keyed by schema, contract id and calling thread, with
// the most recently used at the end. A returned set is always positioned on its first row. Callers
// share the set, so moving it in one place moves it for all of them.
std::shared_ptr<TQVRecordSet> TdmPluginNWMCalculations::SharedContractRow(const QString& ASchema, qint64 AContractID) {
  constexpr int Kept = 8;
  const Qt::HANDLE thread = QThread::currentThreadId();
  // Searching from the end meets recently used entries first.
  for (int i = FSharedContractRows.size() - 1; i >= 0; --i) {
    TSharedContractRow& kept = FSharedContractRows[i];
    if (kept.ContractID != AContractID || kept.Thread != thread || kept.Schema != ASchema)
      continue;
    if (kept.Rows->IsStale()) {
      FSharedContractRows.removeAt(i);
      // A stale entry is dropped and the search stops, since the indices have shifted; a fresh set
      // is then opened below.
      break;
    }
    kept.Rows->First();
    std::shared_ptr<TQVRecordSet> rows = kept.Rows;
    // The hit moves to the end and becomes the last to be evicted.
    FSharedContractRows.append(FSharedContractRows.takeAt(i));
    return rows;
  }
  auto rows = std::make_shared<TQVRecordSet>(Database(), ASchema);
  rows->Filters().AddFilter(QStringLiteral("id"), AContractID);
  rows->Open();
  rows->First();
  FSharedContractRows.append({ASchema, AContractID, thread, rows});
  if (FSharedContractRows.size() > Kept)
    FSharedContractRows.removeFirst();
  return rows;
}

// Only the cache lets go; sets held by callers stay open.
void TdmPluginNWMCalculations::DropSharedContractRows() { FSharedContractRows.clear(); }

qint64 TdmPluginNWMCalculations::GetPersonStornoBookingRuleID(qint64 APersonDBID) {
  return TNWMPersonCalcModeGroups::GetPersonStornoBookingRuleID(*FPersonAccountServices, APersonDBID);
}

qint64 TdmPluginNWMCalculations::GetPersonPaymentSplitterTypeID(qint64 APersonDBID) {
  return TNWMPersonCalcModeGroups::GetPersonPaymentSplitterTypeID(*FPersonAccountServices, APersonDBID);
}

bool TdmPluginNWMCalculations::IsPersonOnUpline(qint64 APersonDBID, qint64 AStartDBID) const {
  return TNWMPersonAccountRecords::IsPersonOnUpline(FPerStruct.get(), APersonDBID, AStartDBID);
}

// Processors made off the main thread copy the module-wide one's definitions: the data module's record
// sets serve the main thread only.
void TdmPluginNWMCalculations::LoadContractFormulaData(TCustomFormula& AFormula) {
  // Typed option fields in formulas read the option's amount for the contract.
  if (auto* contractFormula = dynamic_cast<TContractFormula*>(&AFormula))
    contractFormula->SetTypedOptions(&FTypedAmounts->TypedOptions(),
                                     [this](TQVCustomRecordSet* ARecord, int ARecNo, TQVCustomRecordSet& AOptions, qint64 AOptionID) {
                                       return FTypedAmounts->CalculateTypedOptionAmountValue(ARecord, ARecNo, AOptionID, &AOptions);
                                     });
  // While FContractFormula is still empty, or on the main thread, the formula reads the module's
  // record sets directly. Any other thread copies definitions from the module-wide formula.
  IMainInterface* main = MainInterface();
  if (FContractFormula && main && !main->IsMainThread()) {
    AFormula.AssignDefinitions(*FContractFormula);
    return;
  }
  AFormula.SetSources({qvrsContractFormulas.get(), qvrsContractFormulaItems.get(), qvrsContractCondition.get(),
                       qvrsContractConditionItems.get(), qvrsCalcParameterTypes.get()});
}

void TdmPluginNWMCalculations::Init() {
  // The base Init runs before the upgrades and before the field settings are made.
  TPluginBaseDataModule::Init();
  // A failed upgrade ends the start here: its flag stays 0 and the next start tries again.
  const bool holdsDatabase = MainInterface() && MainInterface()->StartupContext().DataUpgradesAllowed;
  if (holdsDatabase)
    FDataUpgrades->RunUpgrades();
  // The field settings exist before LoadProductSettings adds product type categories to them.
  CreateFieldSettings();
  // A start that holds the database alone has no window waiting: it loads the product types at once, so
  // their identifier moves are done when the start ends.
  if (holdsDatabase)
    LoadProductSettings(false);
  else
    StartLoadingProductTypes();
}

void TdmPluginNWMCalculations::DeclareSoftwareUpdates() {
  // AItem routes both callbacks: 0 is the main settlement move and 1 is the start/stop fix.
  const auto declare = [this](const char* AIdentifier, int AItem, TLangText ACaption) {
    TSoftwareUpdateDeclaration update;
    update.Owner = this;
    update.Identifier = QLatin1String(AIdentifier);
    update.Caption = std::move(ACaption);
    update.GetUpdateActive = [this, AItem] { return CVBSoftwareUpdateClientGetUpdateActive(AItem); };
    update.ExecuteUpdate = [this, AItem] { CVBSoftwareUpdateClientExecuteUpdate(AItem); };
    Registries().SoftwareUpdates.Add(update.Identifier, update);
  };
  declare(MoveMainSettlementUpdateID, 0, {QStringLiteral("Hauptfälligkeit ab v2022"), QStringLiteral("Main settlement from v2022")});
  declare(FixStartStopUpdateID, 1,
          {QStringLiteral("Policen und Verträge: Begin und Ablauf am selben Tag"),
           QStringLiteral("Policies and contracts: start and expiry on the same day")});
}

// Item 1 stays as the host sets it: always offered.
bool TdmPluginNWMCalculations::CVBSoftwareUpdateClientGetUpdateActive(int AItem) const {
  return AItem == 0 ? FDataUpgrades->MoveMainSettlementActive() : AItem == 1;
}

void TdmPluginNWMCalculations::CVBSoftwareUpdateClientExecuteUpdate(int AItem) {
  // Any item other than 0 or 1 does nothing.
  if (AItem == 0)
    FDataUpgrades->UpdateMoveMainSettlementOnDay();
  else if (AItem == 1)
    FDataUpgrades->UpdateFixStartStopSameDate();
}

void TdmPluginNWMCalculations::StartLoadingProductTypes() {
  // When the background load ends, the loader calls LoadProductSettings without reloading field
  // settings.
  IntfPtr<ICVBMultiRecordSetBackgroundLoader> loader(NewInterfaced<TCVBMultiRecordSetBackgroundLoader>(
      [this](TCVBMultiRecordSetBackgroundLoader*) { LoadProductSettings(false); }, rcmBackground, nullptr));
  loader->AddRecordSet(qvrsProductTypes.get());
  loader->LoadRecordSets();
}

void TdmPluginNWMCalculations::SetLanguage() {
  // The number circle's caption is a language text, so it is declared again after each language
  // change.
  siLang.SetLanguage(TCVBLang::ActiveLanguage());
  DeclareContractNumberCircle();
}

// The contract number's circle is named as finance installations name contracts, else as policies.
void TdmPluginNWMCalculations::DeclareContractNumberCircle() {
  const QString id = QLatin1String(ContractNumberCircleID);
  // Only this module's own declaration is removed, so repeated calls replace it instead of adding
  // a second one.
  Registries().NumberCircles.Remove(id, [this](const TNumberCircleDeclaration& ADecl) { return ADecl.Owner == this; });
  const bool finance = RunMode().Contains(nwmFinanceCalculations);
  // Under finance calculations the caption is IDS_PNFCONTR; otherwise it is IDS_PNFPER.
  Registries().NumberCircles.Add(id, {this, id, GetText(finance ? QStringLiteral("IDS_PNFCONTR") : QStringLiteral("IDS_PNFPER")),
                                      QStringLiteral("nwm_products"), QStringLiteral("pnumber")});
}

void TdmPluginNWMCalculations::AfterStartupEx(int AStartUpLevel) {
  TPluginBaseDataModule::AfterStartupEx(AStartUpLevel);
  // Only start-up level 2 fills the career value lists.
  if (AStartUpLevel != 2)
    return;
  QStringList careers;
  // Each entry takes the form "moduleid=title". The same list goes to both career tables.
  for (TCalcModule* module : FCalcModules->OfType({motCareer}))
    careers.append(module->ModuleID() + u'=' + module->Title());
  TCatalogue& catalogue = Database().Catalogue();
  catalogue.SetValueList(QStringLiteral("nwm_personcarreerlevels"), QStringLiteral("modulident"), careers);
  catalogue.SetValueList(QStringLiteral("nwm_personcarreerlevelhistory"), QStringLiteral("modulident"), careers);
}

void TdmPluginNWMCalculations::BeforeUnInit() {
  TPluginBaseDataModule::BeforeUnInit();
  // Hosts are cleared before the calc modules go; the hosts that were never made are skipped.
  for (auto* host : {FContractRecordSetHost.get(), FClaimRecordSetHost.get(), FContractInvoiceRecordSetHost.get()})
    if (host)
      host->Clear();
  // Withdraw tells the clients again later; the call is made here too, before the calc modules are
  // cleared.
  TNWMCalcClients::Instance().EngineGoing();
  FCalcModules->Clear();
  if (FContractFormula) FContractFormula->UnInit();
}

void TdmPluginNWMCalculations::LoadProductSettings(bool AReloadFieldSettings) {
  // The registrations below are built from a fresh read of the rows, cleared and rebuilt on each
  // call.
  qvrsProductTypes->CheckForRefresh();
  SetFieldSettingsUpdating(true);
  // Leaving, also by an error: the categories added are read, and every category again when asked.
  struct TEndUpdate {
    TdmPluginNWMCalculations* Self;
    bool Reload;
    ~TEndUpdate() {
      Self->SetFieldSettingsUpdating(false);
      if (Reload)
        Self->ReloadFieldSettings();
    }
  } endUpdate{this, AReloadFieldSettings};
  ClearFieldSettingsCategories();
  FRegistrations.Clear();
  TQVRecordSet& types = *qvrsProductTypes;
  for (types.First(); !types.Eof(); types.Next()) {
    QString recUID = types.AsString(QStringLiteral("globalrecuid"));
    // Stored rows move only to an identifier the row keeps: one made for this start would strand them.
    const bool storedUID = !recUID.isEmpty() && !FUnstoredUIDs.contains(recUID);
    if (recUID.isEmpty()) {
      // Kept in the loaded row, not saved: the next call finds it there until the rows are read again.
      recUID = CreateGUID().toString();
      types.SetLoadedValue(types.RecNo(), QStringLiteral("globalrecuid"), recUID);
      FUnstoredUIDs.insert(recUID);
    }
    const QString descr = types.AsString(QStringLiteral("descr"));
    const QString schema = types.AsString(QStringLiteral("dbschema"));
    // A type without a schema is reported and gets no registration of any kind.
    if (schema.isEmpty()) {
      ShowException(GetTextFmt(QStringLiteral("IDS_NOFAOP"), {descr}));
      continue;
    }
    const qint64 id = types.AsInteger(QStringLiteral("id"));
    RegisterProductType(descr, schema, recUID, id);
    const TCatalogueSchema* found = Database().Catalogue().FindSchema(schema);
    // Categories are added only for schemas the catalogue knows.
    TQVFieldCategories* settings = found ? GetFieldSettingsBySchema(schema) : nullptr;
    if (settings)
      settings->AddCategory(descr, recUID, true);
    // With no field settings the identifier passed is empty, and only the reminders are moved.
    if (storedUID && found)
      MoveProductTypeIdentifiers(settings ? settings->Indentifier : QString(), id, recUID,
                                 found->FindField(QStringLiteral("quitdate")) != nullptr);
  }
  // The rebuilt registrations take effect only here, after every row has been read.
  UpdateRememberItems();
  UpdateFormDesignerItems();
}

// Only a start that holds the database alone writes: a client start leaves stored rows as they are.
void TdmPluginNWMCalculations::MoveProductTypeIdentifiers(const QString& AFieldSettingsIdentifier, qint64 AProductTypeID,
                                                          const QString& AGlobalRecUID, bool AHasQuitReminder) {
  // Without a main interface nothing is written either.
  if (!MainInterface() || !MainInterface()->StartupContext().DataUpgradesAllowed)
    return;
  if (!AFieldSettingsIdentifier.isEmpty())
    FDataUpgrades->RenameFieldCategoryIdentifier(AFieldSettingsIdentifier, QString::number(AProductTypeID), AGlobalRecUID);
  if (AHasQuitReminder) {
    // The order matters: the second rename acts on the uid that the first one wrote.
    FDataUpgrades->RenameRememberIdentifier(TNWMDataUpgrades::GetDeprectatedProductIdentifier(AProductTypeID), AGlobalRecUID);
    FDataUpgrades->RenameRememberIdentifierV6(AGlobalRecUID, AGlobalRecUID + QStringLiteral("QUIT"));
  }
}

void TdmPluginNWMCalculations::RegisterProductType(const QString& ADescr, const QString& ASchema,
                                                   const QString& AGlobalRecUID, qint64 AProductTypeID) {
  // Each schema is listed once, even for an unknown schema that gets nothing else.
  if (!FRegistrations.MacroSchemas.contains(ASchema))
    FRegistrations.MacroSchemas.append(ASchema);
  const TCatalogue& catalogue = Database().Catalogue();
  const TCatalogueSchema* schema = catalogue.FindSchema(ASchema);
  if (!schema)
    return;
  // Contracts kept in the contracts table itself are that table's form's main record.
  const QString designerTable =
      schema->FormDesignerTable.isEmpty() && schema->Kind == TCatalogueSchema::skTable ? schema->Name : schema->FormDesignerTable;
  FRegistrations.FormDesignerItems.append(
      {AGlobalRecUID, schema->Caption.isEmpty() ? schema->Name : schema->Caption, designerTable, ASchema});
  const QString schemaCaption = schema->Caption.isEmpty() ? schema->Name : schema->Caption;
  TProductTypeRegistrations::TRemember remember;
  remember.DetailCaption = ADescr;
  remember.Schema = ASchema;
  remember.ProductTypeID = AProductTypeID;
  remember.Category = AGlobalRecUID;
  // A schema with quitdate gets a reminder on stopdate and quitdate. Its notification id is the
  // bare schema name.
  if (schema->FindField(QStringLiteral("quitdate"))) {
    TProductTypeRegistrations::TRemember quit = remember;
    quit.Caption = GetText(QStringLiteral("IDS_CONTDUESTOP"));
    quit.Identifier = AGlobalRecUID + QStringLiteral("QUIT");
    quit.DateField = QStringLiteral("stopdate");
    quit.SecondDateField = QStringLiteral("quitdate");
    quit.NotificationIdentifier = ASchema;
    AddRemember(quit, schemaCaption);
  }
  // A schema with duedate gets a second reminder, whose notification id adds ".DUEDATE" to the
  // schema name.
  if (schema->FindField(QStringLiteral("duedate"))) {
    TProductTypeRegistrations::TRemember due = remember;
    due.Caption = GetText(QStringLiteral("IDS_CONTDUEDATE"));
    due.Identifier = AGlobalRecUID + QStringLiteral("DUEDATE");
    due.DateField = QStringLiteral("duedate");
    due.NotificationIdentifier = ASchema + QStringLiteral(".DUEDATE");
    AddRemember(due, schemaCaption);
  }
}

void TdmPluginNWMCalculations::AddRemember(TProductTypeRegistrations::TRemember ARemember,
                                           const QString& ASchemaCaption) {
  // A notification item is added once per identifier, but each reminder is appended. For example,
  // two product types on one schema with duedate give one "schema.DUEDATE" notification and two
  // reminders.
  const bool known = std::any_of(FRegistrations.NotificationItems.begin(), FRegistrations.NotificationItems.end(),
                                 [&](const auto& AItem) { return AItem.Identifier == ARemember.NotificationIdentifier; });
  if (!known)
    FRegistrations.NotificationItems.append(
        {ARemember.NotificationIdentifier, ARemember.Caption + u' ' + ASchemaCaption});
  FRegistrations.RememberItems.append(std::move(ARemember));
}
