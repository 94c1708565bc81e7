/*
 * Sets up the general calculation module: it registers its extension interfaces, rights, record
 * sets, executors, forms and script global, and builds calculation items from the script and
 * career type rows. The constructor wires everything together and marks the five calculation
 * clients loaded. AfterStartup registers the main client only when its engine plugin exists,
 * SetLanguage reapplies the texts and captions, and the destructor undoes the registrations. Items
 * built from rows count themselves in FRunningItems while they run. A reload asked for while any
 * item runs is put off through the pending flags until ItemStopped sees the count fall to zero.
 */
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/calc/INWMCalcExtFunc.h"
#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/QVFieldCategories.h"
#include "host/framework/MainInterface.h"
#include "host/framework/SettingsStore.h"
#include "host/data/QVRecordDependencyHandlerClient.h"
#include "host/data/QVSQLDeleteNotifyListener.h"
#include "host/dataimport/QVXMLImportContainer.h"
#include "host/framework/QVGlobalMenuClient.h"
#include "plugins/src/generalcalc/_NWMCalcQVXMLImportContext.h"
#include "plugins/src/generalcalc/_CalvaneValueLists.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/modules/ProvisionTablesPlugin.h"
#include "host/framework/QVLookupDataHandlerClient.h"
#include "host/rtl/Exceptions.h"
#include "host/script/TCVBFrameworkScriptGlobalFunctions.h"
#include "host/script/TSystemScriptRepository.h"
#include "host/script/TfsScript.h"
#include "src/components/_ScriptCalculationData.h"

#ifndef NWM_SERVER_BUILD
#include "host/framework/ClientPluginBaseGUI.h"
#endif

#include <QCoreApplication>
#include <QPointer>

// Set by the constructor and cleared by the destructor only when it still points at that instance.
// The queued reload in ItemStopped goes through this pointer and checks it for null.
TdmCalvaneMain* dmCalvaneMain = nullptr;

namespace {
// The settings section that holds the markers of the one-off updates.
const QString NWMGenCalc = QStringLiteral("NWMGenCalc");
// The module's interface as scripts see it; the names are handed over as heap copies, since compiled
// scripts may keep them after this library is unloaded.
constexpr QLatin1String FinanceCalcGlobal("FinanceCalc");
constexpr QLatin1String FinanceCalcType("DIExtFuncPluginCalvane");

// 102 guards the module's settings that decide how money is calculated and paid (its editors' tables).
const QList<TPluginRight> Rights = {
    {100, QStringLiteral("IDS_RiSPECAGR")}, {101, QStringLiteral("IDS_RiCOMMPOL")}, {102, QStringLiteral("IDS_RiCALCSET")}};
}  // namespace

// Pairs the class name with a factory that creates the module for its plugin owner.
const TDataModuleClass TdmCalvaneMain::ClassRef{
    "TdmCalvaneMain", [](TClientPluginBase* AOwner) -> TPluginBaseDataModule* { return new TdmCalvaneMain(AOwner); }};

TCalvaneScriptItem::TCalvaneScriptItem(TNWMCalcClient* AClient) : TNWMCalcItem(AClient) {}
TCalvaneScriptItem::~TCalvaneScriptItem() = default;

TdmCalvaneMain::TdmCalvaneMain(TClientPluginBase* AOwner)
    : TPluginBaseDataModule(AOwner),
      siLang(QStringLiteral(":/nwm/calvane/language.json")),
      ReportingPlugin(this, TGUID::fromString(QStringLiteral("{4832A448-F3DC-4235-B1CB-E944B494F8E8}")), QStringLiteral("FinanzBerechnungen"),
                      QStringLiteral("Finance calculations")) {
  siLang.SetLanguage(TCVBLang::ActiveLanguage());
  FExtFunc = std::make_unique<TCalvaneExtFunc>(*this);
  // Each interface object is created before it is handed over, and FExtFunc must exist before the
  // script global at the end is registered from it.
  SetSelfIsExtFunc(IExtFuncPluginCalvane::IID, FExtFunc.get());
  FAgreementsTrial = std::make_unique<TCalvaneAgreementsTrial>(*this);
  SetSelfIsExtFunc(ISpecialAgreementsTrial::IID, FAgreementsTrial.get());
  FCommissionTrial = std::make_unique<TCalvaneCommissionTrial>(*this);
  SetSelfIsExtFunc(ICommissionTrial::IID, FCommissionTrial.get());
  // Set before the declarations below, so code they reach through the global already finds this
  // instance.
  dmCalvaneMain = this;
  AOwner->SetModuleTitle(QStringLiteral("FinanzBerechnungen"));
  DeclareRights(Rights);
  // The source's datasets are the contracts' commissions: what "commissions" takes to list them.
  ReportingPlugin.ReadRight = TReportReadRight{AOwner->ModuleGUID(), 101, {}};
  ReportingPlugin.RowsTable = QStringLiteral("nwmgc_commissions");

  TDatabase& db = HostDatabaseRef();
  const auto recordSet = [&db](const QString& ASchema) { return std::make_unique<TQVRecordSet>(db, ASchema); };
  qvrsScripts = recordSet(QStringLiteral("nwmgc_scripts"));
  qvrsScripts->SetSelectFields({QStringLiteral("id"), QStringLiteral("globalrecuid"), QStringLiteral("title"),
                                QStringLiteral("descr"), QStringLiteral("scripttypeid")});
  qvrsScripts->AddOrder(QStringLiteral("id"));
  qvrsScriptData = recordSet(QStringLiteral("nwmgc_scripts_data"));
  qvrsScriptData->SetSelectFields({QStringLiteral("scriptdata"), QStringLiteral("id")});
  qvrsScriptData->SetFilter(QStringLiteral("id"), -1);
  qvrsPayTypes = recordSet(QStringLiteral("nwm_payrecordtype"));
  qvrsPayTypes->SetSelectFields({QStringLiteral("id"), QStringLiteral("descr")});
  qvrsPayTypes->AddOrder(QStringLiteral("id"));
  qvrsCarreerTypes = recordSet(QStringLiteral("nwmgc_careertype"));
  qvrsCarreerTypes->AddOrder(QStringLiteral("id"));
  qvrsProductPersonLevels = recordSet(QStringLiteral("nwmgc_productpersonlevels"));
  qvrsProductPersonLevels->AddOrder(QStringLiteral("id"));
  // Career plans.
  qvrsCareerPlan = recordSet(QStringLiteral("nwmgc_careerplan"));
  qvrsCareerPlan->AddOrder(QStringLiteral("producttypeid"), true);
  qvrsCareerPlan->AddOrder(QStringLiteral("inv"));
  qvrsCareerPlan->AddOrder(QStringLiteral("invuv"));
  qvrsCareerPlan->AddOrder(QStringLiteral("id"));
  qvrsProdCurrencies = recordSet(QStringLiteral("nwmgc_productcurrencies"));
  qvrsProdCurrencies->AddOrder(QStringLiteral("id"));
  qvrsCareerSpecialAgreements = recordSet(QStringLiteral("nwmgc_carrerspecialagreements"));
  qvrsCareerSpecialAgreements->AddOrder(QStringLiteral("carreertypeid"), true);
  qvrsCareerSpecialAgreements->AddOrder(QStringLiteral("producttypeid"), true);
  qvrsCareerSpecialAgreements->AddOrder(QStringLiteral("id"));
  qvrsCareerFixedSpecialAgreements = recordSet(QStringLiteral("nwmgc_carrerspecialfixedagreements"));
  qvrsCareerFixedSpecialAgreements->AddOrder(QStringLiteral("carreertypeid"), true);
  qvrsCareerFixedSpecialAgreements->AddOrder(QStringLiteral("producttypeid"), true);
  qvrsCareerFixedSpecialAgreements->AddOrder(QStringLiteral("id"));
  qvrsFixedSettings = recordSet(QStringLiteral("nwmgc_careerfixedsettings"));
  qvrsFixedSettings->AddOrder(QStringLiteral("id"));
  qvrsCarreerOverrun = recordSet(QStringLiteral("nwmgc_carreeroverrun"));
  qvrsCarreerOverrun->AddOrder(QStringLiteral("producttypeid"));
  qvrsCarreerOverrun->AddOrder(QStringLiteral("id"));
  // Each refresh marks its index stale, so an index built from the rows read before is not reused.
  qvrsCareerPlan->OnAfterRefresh = [this](TQVCustomRecordSet*) { FPlanIndexed = false; };
  qvrsProductPersonLevels->OnAfterRefresh = [this](TQVCustomRecordSet*) { FPersonLevelsIndexed = false; };
  qvrsCareerSpecialAgreements->OnAfterRefresh = [this](TQVCustomRecordSet*) { FSpecialAgreementsIndexed = false; };
  qvrsPersonLevelHistory = recordSet(QStringLiteral("nwmgc_personcarreerlevelhistory"));
  qvrsPersonLevelHistory->SetFilter(QStringLiteral("calcpassid"), 0);
  qvrsCommissionTypes = recordSet(QStringLiteral("nwmgc_commissiontypes"));
  qvrsCommissionTypes->AddOrder(QStringLiteral("id"));
  qvrsFixedCalcRecords = recordSet(QStringLiteral("nwmgc_fixedcalcrecords"));
  qvrsFixedCalcRecords->AddOrder(QStringLiteral("valdate"), true);
  qvrsFixedScriptItems = recordSet(QStringLiteral("nwm_scriptfixed"));
  for (const char* field : {"groupindex", "sortpriority"})
    qvrsFixedScriptItems->AddOrder(QLatin1String(field));
  for (const char* field : {"producttypeid", "sourcepayrecordtypeid"})
    qvrsFixedScriptItems->AddOrder(QLatin1String(field), true);

  // Each registration of the script client rebuilds its items from the rows, through
  // NWMCalcClientScriptBeforeRegister.
  NWMCalcClientScript.OnBeforeRegister = [this](TNWMCalcClient* ASender) { NWMCalcClientScriptBeforeRegister(ASender); };
  // Proportional back-bookings: the definitions, their steps, the contract's earlier bookings grouped per
  // person, account, type, gross record, pass, currency, commission and mark, and its gross records.
  qvrsProportionallyBookings = recordSet(QStringLiteral("nwmgc_proportionallybookings"));
  qvrsProportionallyBookingsSteps = recordSet(QStringLiteral("nwmgc_proportionallybookingsteps"));
  qvrsProportionallyBookingsSteps->AddOrder(QStringLiteral("sortpriority"));
  qvrsProportionallyAccountSum = recordSet(QStringLiteral("nwmgc_accountrecords_backbock"));
  {
    // Two valdate filters, one "below" and one "at or above", bound a period. The amount filter
    // keeps positive bookings only. The group fields turn each group into one summed earlier
    // booking.
    TDBSchemaFilters& f = qvrsProportionallyAccountSum->Filters();
    f.AddFilter(QStringLiteral("productid"), 0);
    f.AddFilter(QStringLiteral("valdate"), 0.0, qftLess);
    f.AddFilter(QStringLiteral("amount"), 0, qftGreater);
    f.AddFilter(QStringLiteral("payrecordtypeid"), 0);
    f.AddFilter(QStringLiteral("valdate"), 0.0, qftGreaterEqual);
    qvrsProportionallyAccountSum->SetGroupFields(
        {QStringLiteral("accounttypeid"), QStringLiteral("payrecordtypeid"), QStringLiteral("adressid"),
         QStringLiteral("productid"), QStringLiteral("productbruttorecordid"), QStringLiteral("calcpassid"),
         QStringLiteral("currencyid"), QStringLiteral("sourcecommissionid"), QStringLiteral("cancellationcalcpassid")});
  }
  qvrsProportionallyAccountBruttoSum = recordSet(QStringLiteral("nwm_productbruttorecords"));
  {
    // Only the gross, income, volume and date columns are read; these are the values
    // TAccountBruttoSumHelper::Add takes.
    qvrsProportionallyAccountBruttoSum->SetSelectFields({QStringLiteral("amount_brutto"), QStringLiteral("amount_income"),
                                                         QStringLiteral("dvol"), QStringLiteral("valdate")});
    TDBSchemaFilters& f = qvrsProportionallyAccountBruttoSum->Filters();
    f.AddFilter(QStringLiteral("productid"), 0);
    f.AddFilter(QStringLiteral("valdate"), 0.0, qftGreater);
    // Row by row: a pass's positive and negative gross rows count apart in the positive and negative totals.
  }
  NWMCalcClientProportionallyBookings.OnBeforeRegister = [this](TNWMCalcClient* ASender) {
    NWMCalcClientProportionallyBookingsBeforeRegister(ASender);
  };
  // The main client is not registered automatically: AfterStartup registers it only when its
  // engine plugin is present.
  NWMCalcClient.SetAutoRegister(false);
  DeclareExecutors();
  DeclareCommissions();
  DeclareForms();
  FAdrivo = std::make_unique<TAdrivoPlugin>(this);
  DeclareLookupHandlers();

  // Registered only after FExtFunc exists; the destructor removes it under the same global name.
  TCVBFrameworkScriptGlobalFunctions::RegisterGlobalScriptVar(QString(FinanceCalcGlobal), QString(FinanceCalcType),
                                                              IntfToVar(FExtFunc.get()));
  // All five clients are marked loaded only after their items, handlers and record sets are in
  // place.
  for (TNWMCalcClient* client : {&NWMCalcClientScript, &NWMCalcClient, &NWMCalcClientCommissions, &NWMCalcClientPayOuts,
                                 &NWMCalcClientProportionallyBookings})
    client->Loaded();
}

TdmCalvaneMain::~TdmCalvaneMain() {
  // Removes only the field settings whose owner is this module, leaving those of other modules.
  if (THostRegistries* registries = THostRegistries::Current())
    registries->FieldSettings.RemoveWhere([this](const TFieldSettingsDeclaration& AItem) { return AItem.Owner == this; });
  TCVBFrameworkScriptGlobalFunctions::RemoveGlobalScriptVar(QString(FinanceCalcGlobal));
  for (TNWMCalcClient* client : {&NWMCalcClientScript, &NWMCalcClient, &NWMCalcClientCommissions, &NWMCalcClientPayOuts,
                                 &NWMCalcClientProportionallyBookings})
    client->Unregister();
  // Cleared only when it is still this instance, so a newer instance already set stays reachable.
  if (dmCalvaneMain == this)
    dmCalvaneMain = nullptr;
}

void TdmCalvaneMain::NotAvailable(TNWMCalcItem& AItem, const QString& AWhat) {
  // Every state query then reports a bad configuration and "<AWhat> is not available yet".
  AItem.OnBeforeGetState = [AWhat](TNWMCalcItem* AItem) {
    AItem->State = mosBadConfig;
    AItem->ErrorText = QStringLiteral("%1 is not available yet").arg(AWhat);
  };
}

namespace {
// The executors' captions and descriptions in German and English, by identifier.
struct TExecutorTexts {
  const char* Identifier;
  const char* CaptionDE;
  const char* CaptionEN;
  const char* DescrDE;
  const char* DescrEN;
};
// ApplyExecutorTexts matches these rows to the items by Identifier; an item with no row here keeps
// its caption.
constexpr TExecutorTexts ExecutorTexts[] = {
    {"{E55747E4-0ABC-4FA0-B958-732621B5E983}", "Fixe Buchungen (davor)", "Fixed bookings (before)",
     "Fixe Buchungen vor der Produktabrechnung für die Produkte abrechnen", "Fixed bookings before the product calculation"},
    {"{4CFAB06B-07BE-4192-932F-9415DCA8E391}", "Fixe Buchungen (danach)", "Fixed bookings (after)",
     "Fixe Buchungen nach der Produktabrechnung für die Produkte abrechnen", "Fixed bookings after the product calculation"},
    {"{5F9403F1-B61A-4403-9EB7-4D5FE776997A}", "Produkt-Konten", "Product accounts",
     "Berechnung der historischen Produkte-Konten (z.B. Shares, NAV, Kontostand)",
     "Calculation of the products' historical accounts (shares, NAV, balance)"},
    {"{A9B4D51E-ACD0-4F14-AB42-6ECE0F335AFA}", "Kommissionen", "Commissions", "Kommissionen auf alle Verträge/Policen buchen",
     "Book the commissions on every contract"},
    {"{C1636D33-AF64-4322-8E64-FB46A9F09A4A}", "Auszahlungen", "Payouts", "Auszahlung verrechnen", "Settle the payouts"},
};
}  // namespace

// The executors' captions in the active language.
void TdmCalvaneMain::ApplyExecutorTexts() {
  // Any active language other than "de" gets the English texts.
  const bool german = TCVBLang::ActiveLanguage() == u"de";
  // Only the executors' three clients are covered. The script and proportional clients take their
  // captions from their rows.
  for (TNWMCalcClient* client : {&NWMCalcClient, &NWMCalcClientCommissions, &NWMCalcClientPayOuts})
    for (int i = 0; i < client->Count(); ++i)
      for (const TExecutorTexts& texts : ExecutorTexts)
        if (client->Items(i)->Identifier == QLatin1String(texts.Identifier)) {
          client->Items(i)->Caption = QString::fromUtf8(german ? texts.CaptionDE : texts.CaptionEN);
          client->Items(i)->Descr = QString::fromUtf8(german ? texts.DescrDE : texts.DescrEN);
        }
}

void TdmCalvaneMain::DeclareExecutors() {
  // Each executor is created ready; its behaviour comes from the handlers bound below.
  const auto add = [](TNWMCalcClient& AClient, const char* AIdentifier, int APriority) {
    TNWMCalcItem* item = AClient.Add();
    item->Identifier = QLatin1String(AIdentifier);
    item->Priority = APriority;
    item->ModuleType = motCalcExecutor;
    item->State = mosReady;
    return item;
  };
  // Priorities as set: before at the default, accounts 501000 and after 1000000 in the main
  // client, commissions 10000 and payouts 2000000 each in a client of its own.
  TNWMCalcItem* before = add(NWMCalcClient, "{E55747E4-0ABC-4FA0-B958-732621B5E983}", TNWMCalcItem::DefaultPriority);
  TNWMCalcItem* after = add(NWMCalcClient, "{4CFAB06B-07BE-4192-932F-9415DCA8E391}", 1000000);
  TNWMCalcItem* accounts = add(NWMCalcClient, "{5F9403F1-B61A-4403-9EB7-4D5FE776997A}", 501000);
  TNWMCalcItem* commissions = add(NWMCalcClientCommissions, "{A9B4D51E-ACD0-4F14-AB42-6ECE0F335AFA}", 10000);
  TNWMCalcItem* payouts = add(NWMCalcClientPayOuts, "{C1636D33-AF64-4322-8E64-FB46A9F09A4A}", 2000000);
  // Applied once the items exist; SetLanguage applies them again when the language changes.
  ApplyExecutorTexts();
  for (TNWMCalcItem* fixed : {before, after})
    fixed->OnExecute = [this](TNWMCalcItem* AItem, qint64 APass, TDateTime ATo, bool& AResult) {
      NWMCalcClientCalcItems0Execute(AItem, APass, ATo, AResult);
    };
  // Only the first item undoes: it reopens the rows of both positions.
  before->OnUndoCalculation = [this](TNWMCalcItem*, qint64 APass, bool&) { NWMCalcClientCalcItems0UndoCalculation(APass); };
  accounts->OnExecute = [this](TNWMCalcItem* AItem, qint64 APass, TDateTime ATo, bool& AResult) {
    NWMCalcClientCalcItems2Execute(AItem, APass, ATo, AResult);
  };
  payouts->OnExecute = [this](TNWMCalcItem* AItem, qint64 APass, TDateTime ATo, bool& AResult) {
    NWMCalcClientPayOutsCalcItems0Execute(AItem, APass, ATo, AResult);
  };
  payouts->OnCanUndoCalculation = [this](TNWMCalcItem* AItem, qint64 APass, bool& AResult) {
    NWMCalcClientPayOutsCanUndoCalculation(AItem, APass, AResult);
  };
  commissions->OnExecute = [this](TNWMCalcItem* AItem, qint64 APass, TDateTime ATo, bool& AResult) {
    NWMCalcClientCommissionsCalcItems0Execute(AItem, APass, ATo, AResult);
  };
  // The undo leaves the answer as the host passed it.
  commissions->OnUndoCalculation = [this](TNWMCalcItem*, qint64 APass, bool&) {
    NWMCalcClientCommissionsCalcItems0UndoCalculation(APass);
  };
  // The volume settings are read fresh when each commission run starts and closed when it stops.
  commissions->OnStart = [this](TNWMCalcItem*, bool&) { qvrsDealedVolSettings->Refresh(); };
  commissions->OnStop = [this](TNWMCalcItem*) { qvrsDealedVolSettings->Close(); };
}

void TdmCalvaneMain::DeclareForms() {
#ifndef NWM_SERVER_BUILD
  // Forms exist only in builds other than the server build; in a server build DeclareForms
  // declares nothing.
  QVPluginFormManager = std::make_unique<TQVPluginFormManager>(this, Plugin()->ModuleGUID(),
                                                               TLangText{QStringLiteral("Berechnungen"), QStringLiteral("Calculations")});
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
      {"TfrmCalvaneProdEditor", "Konfiguration", "Configuration", "Berechnungen Brutto", "Gross calculations", fmtDefault, 221, true},
      {"TfrmPluginCalvaneFixedCalcRec", "Vertrieb", "Sales", "Fix-Buchungen", "Fixed bookings", fmtWorkMenu, 221, false},
      {"TfrmCalvaneCarreerPlan", "Konfiguration", "Configuration", "Karrierepläne", "Career plans", fmtDefault, 222, false},
      {"TfrmCalvanePayOutSettings", "Konfiguration", "Configuration", "Auszahlungen", "Payouts", fmtDefault, 223, true},
      {"TfrmCalvaneContractBookings", "Vertrieb", "Sales", "Kommissionen", "Commissions", fmtWorkMenu, 224, false},
      {"TfrmCalvaneContractBookingsSettings", "Konfiguration", "Configuration", "Kommissionen", "Commissions", fmtDefault, 224, true},
      {"TfrmNWMDealedVolumeSettings", "Konfiguration", "Configuration", "Volumenberechnung", "Volume calculation", fmtDefault, 221, true},
      {"TfrmNWMProportionallyBookings", "Konfiguration", "Configuration", "Proportionale Verteilung", "Proportional distribution", fmtDefault, 222, true},
  };
  for (const TRow& row : Rows) {
    TFormManagerEntry entry;
    entry.FormClass = QString::fromUtf8(row.FormClass);
    entry.Section = {QString::fromUtf8(row.SectionDE), QString::fromUtf8(row.SectionEN)};
    entry.Title = {QString::fromUtf8(row.TitleDE), QString::fromUtf8(row.TitleEN)};
    entry.MenuType = row.MenuType;
    entry.Icon = row.Icon;
    entry.Temporary = row.Temporary;
    // The commission bookings take the commission policy right.
    if (entry.FormClass == QLatin1String("TfrmCalvaneContractBookings")) entry.Right = 101;
    QVPluginFormManager->Add(entry);
  }
#endif
}

void TdmCalvaneMain::Init() {
  TPluginBaseDataModule::Init();
  // The one-off data updates run only when the startup allows data upgrades.
  if (MainInterface() && MainInterface()->StartupContext().DataUpgradesAllowed)
    RunOneOffUpdates();
}

void TdmCalvaneMain::RunOneOffUpdates() {
  TSettingsStore& settings = *GetGlobalSettings();
  TDatabase& db = HostDatabaseRef();
  // Each update is guarded by its own settings marker, written only after Execute returns, so a
  // completed update does not run again.
  if (settings.ReadInt64(NWMGenCalc, QStringLiteral("MasterAmountFldUpdateState"), 0) <= 0) {
    TClientSQL update(db, QStringLiteral("nwm_scriptfixed"), csaUpdate);
    update.AddField(QStringLiteral("masteramounttype"), 1);
    // Sets masteramounttype to 1 on the fixed script rows whose amountsource is 1 or 2.
    update.Filters().AddFilter(QStringLiteral("amountsource"), QStringLiteral("1,2"), qftIn);
    update.Execute();
    settings.WriteInt64(NWMGenCalc, QStringLiteral("MasterAmountFldUpdateState"), 1);
  }
  if (settings.ReadInt64(NWMGenCalc, QStringLiteral("AllowSwingBackBKC"), 0) <= 0) {
    TClientSQL update(db, QStringLiteral("nwmgc_careertype"), csaUpdate);
    // No filter: every career type row gets allowswingbackdiff 1.
    update.AddField(QStringLiteral("allowswingbackdiff"), 1);
    update.Execute();
    settings.WriteInt64(NWMGenCalc, QStringLiteral("AllowSwingBackBKC"), 1);
  }
}

void TdmCalvaneMain::SetLanguage() {
  TPluginBaseDataModule::SetLanguage();
  // The module's own texts switch before the executor texts, value lists and captions below are
  // read from them.
  siLang.SetLanguage(TCVBLang::ActiveLanguage());
  ApplyExecutorTexts();
  SetCalvaneValueLists(HostDatabaseRef().Catalogue(), [this](const QString& AKey) { return GetText(AKey); });
  // Captions of the module's tables ("cap.SCHEMA": refusals name a table by it) and of their fields in
  // record windows and grids ("cap.SCHEMA.FIELD").
  TCatalogue& catalogue = HostDatabaseRef().Catalogue();
  for (const TCatalogueSchema* schema : catalogue.Schemas()) {
    // A table without a caption text keeps the caption it already has; the same holds for fields
    // below.
    if (const QString key = QStringLiteral("cap.") + schema->Name; siLang.Table().Contains(key))
      catalogue.SetCaption(schema->Name, QString(), siLang.Text(key));
    for (const TCatalogueField& field : schema->Fields) {
      const QString key = QStringLiteral("cap.") + schema->Name + u'.' + field.Name;
      if (siLang.Table().Contains(key)) catalogue.SetCaption(schema->Name, field.Name, siLang.Text(key));
    }
  }
}

void TdmCalvaneMain::AfterStartup() {
  TPluginBaseDataModule::AfterStartup();
  // Registering the main client here is what the SetAutoRegister(false) in the constructor leaves
  // to startup.
  if (NWMCalcClient.GetPlugin())
    NWMCalcClient.Register();
  // Contract reports (4011) list each contract's commissions.
  if (ReportingPlugin.IsAvailable(false))
    if (TReportItem* contracts = ReportingPlugin.GetReportItem(4011))
      contracts->AddNestedData(this, QStringLiteral("nwmgc_commissions_contractnested"), QStringLiteral("Commission"),
                               QStringLiteral("Commissions"));
}

void TdmCalvaneMain::BeforeUnInit() {
  TPluginBaseDataModule::BeforeUnInit();
  for (int i = 0; i < NWMCalcClientScript.Count(); ++i)
    if (auto* item = dynamic_cast<TCalvaneScriptItem*>(NWMCalcClientScript.Items(i)))
      item->Script.reset();
}

// ---- Items built from rows

void TdmCalvaneMain::NWMCalcClientScriptBeforeRegister(TNWMCalcClient* ASender) {
  // Registration rebuilds every item from the rows, so the running count starts again at 0 for the
  // new items.
  ASender->Clear();
  FRunningItems = 0;
  // TCloser closes its record set when its scope ends, an exception included, so a failed build
  // does not leave the rows open.
  struct TCloser {
    TQVRecordSet& RecordSet;
    ~TCloser() { RecordSet.Close(); }
  };
  {
    TCloser closer{*qvrsScripts};
    qvrsScripts->Refresh();
    for (qvrsScripts->First(); !qvrsScripts->Eof(); qvrsScripts->Next()) {
      // No pay record type can name an item without identifier, and it would stand for every such row.
      if (qvrsScripts->AsString(QStringLiteral("globalrecuid")).trimmed().isEmpty())
        continue;
      auto* item = ASender->AddItem<TCalvaneScriptItem>();
      item->DBID = qvrsScripts->AsInteger(QStringLiteral("id"));
      item->Identifier = qvrsScripts->AsString(QStringLiteral("globalrecuid"));
      item->Caption = qvrsScripts->AsString(QStringLiteral("title"));
      item->Descr = qvrsScripts->AsString(QStringLiteral("descr"));
      item->ModuleType = motBruttoCalculation;
      // Type 1 gets a script and script handlers, type 2 gets the gross calculation handlers, and
      // any other type adds an item with no start, stop or execute handler.
      switch (qvrsScripts->AsInteger(QStringLiteral("scripttypeid"))) {
      case 1:
        item->Script = std::make_unique<TfsScript>();
        item->ScriptCalculationData = std::make_unique<TScriptCalculationData>(&NWMCalcClientScript);
        item->OnStart = [this](TNWMCalcItem* AItem, bool& AResult) {
          ItemStarted();
          DoOnStartScript(AItem, AResult);
        };
        // ItemStarted and ItemStopped bracket each run, so a reload asked for meanwhile is put
        // off.
        item->OnStop = [this](TNWMCalcItem*) { ItemStopped(); };
        item->OnExecuteCalcRecord = [this](TNWMCalcItem* AItem, INWMCalcRecord* ARecord, IPersonStructure* AStruct,
                                           bool& AResult) { DoOnExecuteScript(AItem, ARecord, AStruct, AResult); };
        break;
      case 2:
        item->OnStart = [this](TNWMCalcItem* AItem, bool& AResult) {
          ItemStarted();
          DoOnStartBrutto(AItem, AResult);
        };
        item->OnStop = [this](TNWMCalcItem* AItem) {
          // The gross stop handler runs before the count drops, so a waiting reload starts only
          // after it.
          DoOnStopBrutto(AItem);
          ItemStopped();
        };
        item->OnExecuteCalcRecord = [this](TNWMCalcItem* AItem, INWMCalcRecord* ARecord, IPersonStructure* AStruct,
                                           bool& AResult) { DoOnExecuteBrutto(AItem, ARecord, AStruct, AResult); };
        break;
      default:
        break;
      }
    }
  }
  // The first entry has nothing before its "=" and shows the IDS_DEFAUTO text; each career type
  // item adds "identifier=caption" after it.
  QStringList fallback{u'=' + GetText(QStringLiteral("IDS_DEFAUTO"))};
  {
    TCloser closer{*qvrsCarreerTypes};
    qvrsCarreerTypes->Refresh();
    for (qvrsCarreerTypes->First(); !qvrsCarreerTypes->Eof(); qvrsCarreerTypes->Next()) {
      if (qvrsCarreerTypes->AsString(QStringLiteral("globalrecuid")).trimmed().isEmpty())
        continue;
      auto* item = ASender->AddItem<TCalvaneScriptItem>();
      item->DBID = qvrsCarreerTypes->AsInteger(QStringLiteral("id"));
      item->Identifier = qvrsCarreerTypes->AsString(QStringLiteral("globalrecuid"));
      item->Caption = qvrsCarreerTypes->AsString(QStringLiteral("title"));
      item->Descr = qvrsCarreerTypes->AsString(QStringLiteral("descr"));
      item->ModuleType = motCareer;
      // True when levelmode is null or any value other than 5.
      item->LevelModeFlag = qvrsCarreerTypes->IsNull(QStringLiteral("levelmode")) ||
                            qvrsCarreerTypes->AsInteger(QStringLiteral("levelmode")) != 5;
      item->Script = std::make_unique<TfsScript>();
      item->ScriptCalculationData = std::make_unique<TScriptCalculationData>(&NWMCalcClientScript);
      item->OnBeforeGetState = [this](TNWMCalcItem* AItem) { DoOnBeforeGetStateCarreer(AItem); };
      item->OnGetSpecialAgreementsAvailable = [this](TNWMCalcItem* AItem, bool& AResult) {
        DoOnGetSpecialAgreementsAvailable(AItem, AResult);
      };
      item->OnShowSpecialAgreements = [this](TNWMCalcItem* AItem, qint64 AContractID) {
        DoOnShowSpecialAgreements(AItem, AContractID);
      };
      item->OnStart = [this](TNWMCalcItem* AItem, bool& AResult) {
        ItemStarted();
        DoOnStartCarreer(AItem, AResult);
      };
      item->OnStop = [this](TNWMCalcItem* AItem) {
        DoOnStopCarreer(AItem);
        ItemStopped();
      };
      item->OnExecuteCalcRecord = [this](TNWMCalcItem* AItem, INWMCalcRecord* ARecord, IPersonStructure* AStruct,
                                         bool& AResult) { DoOnExecuteCarreer(AItem, ARecord, AStruct, AResult); };
      // The script is prepared as the item is built, so the item's state shows a script that does not compile.
      PrepareCareerScript(*item);
      fallback.append(item->Identifier + u'=' + item->Caption);
    }
  }
  // The fallback career list is replaced on every registration, so it matches the career items
  // just built.
  HostDatabaseRef().Catalogue().SetValueList(QStringLiteral("nwmgc_proportionallybookings"),
                                             QStringLiteral("fallbackcareermoduleid"), fallback);
}

void TdmCalvaneMain::ItemStarted() { ++FRunningItems; }

void TdmCalvaneMain::ItemStopped() {
  // The count never drops below 0, even for a stop without a matching start.
  if (FRunningItems > 0)
    --FRunningItems;
  // Returns while other items still run or when no reload waits; otherwise the last item to stop
  // schedules the waiting reloads.
  if (FRunningItems > 0 || (!FReloadPending && !FReloadProportionallyPending))
    return;
  // The engine is still stopping its items: the rebuild waits for the event loop.
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(
        app,
        [] {
          // Checked again when the call runs: a module destroyed meanwhile has cleared the global,
          // and an item started meanwhile has raised the count.
          if (!dmCalvaneMain || dmCalvaneMain->FRunningItems != 0)
            return;
          if (dmCalvaneMain->FReloadPending)
            dmCalvaneMain->ReloadScriptNWMClient();
          if (dmCalvaneMain->FReloadProportionallyPending)
            dmCalvaneMain->ReloadProportionallyNWMClient();
        },
        Qt::QueuedConnection);
  }
}

void TdmCalvaneMain::ReloadScriptNWMClient() {
  // While items run, the reload only marks itself pending and is done later from ItemStopped.
  if (FRunningItems > 0) {
    FReloadPending = true;
    return;
  }
  FReloadPending = false;
  // Unregister then Register runs the OnBeforeRegister handler, which clears the client and builds
  // its items again from the current rows.
  NWMCalcClientScript.Unregister();
  NWMCalcClientScript.Register();
}

void TdmCalvaneMain::ReloadProportionallyNWMClient() {
  // Works like ReloadScriptNWMClient, with its own pending flag, so either reload can wait without
  // the other.
  if (FRunningItems > 0) {
    FReloadProportionallyPending = true;
    return;
  }
  FReloadProportionallyPending = false;
  NWMCalcClientProportionallyBookings.Unregister();
  NWMCalcClientProportionallyBookings.Register();
}
