/*
 * Runs the forex trade settlement as an item of the host's calculation engine, and offers the
 * module's rights, forms and trade import. The constructor prepares the unsettled-trades record
 * set and three PIP setting sets. It also registers one calc item whose handlers call back into
 * this module. When a pass executes, CalculateTrades loads the unsettled trades ending by the
 * run's date and validates all of them. It then computes each trade's result and commission by the
 * stored mode, splits them over the engine's contracts through BreakDown, and marks the trade with
 * the pass. Undoing a pass resets those marks, and a global pointer gives other code the live
 * instance.
 */
#include "trading/forex/_dmForexaMain.h"

#include "host/calc/IContracInfoItem.h"
#include "host/calc/IContractInfos.h"
#include "host/calc/INWMCalcExtFunc.h"
#include "host/data/ClientSQL.h"
#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/dataimport/DataImportPlugin.h"
#include "host/framework/CatalogueCaptions.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/framework/SettingsStore.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "host/rtl/Math.h"
#include "trading/shared/ContractCurrency.h"
#include "trading/shared/TradingAmount.h"

#include <limits>

// Set by the constructor. The destructor clears it only while it still points at the instance
// being destroyed.
TdmForexaMain* dmForexaMain = nullptr;

namespace {
// Returned by GetPIPFactor when a currency has no row or a zero factor.
constexpr double DefaultPIPFactor = 10000;

const QString CalcPassField = QStringLiteral("calcpassid");
const QString EndDateField = QStringLiteral("tradeenddate");

// Replaces every occurrence of AFrom in AText, without regard to case.
void ReplaceAll(QString& AText, const QString& AFrom, const QString& ATo) {
  AText.replace(AFrom, ATo, Qt::CaseInsensitive);
}

// Writes the closing line of a nesting level when the scope ends, also when it ends by an exception.
class TLogLevelGuard {
public:
  // Meant to follow a WriteCalcLog at lvInc; the lvDec line written on destruction closes that
  // level.
  TLogLevelGuard(TdmForexaMain& AModule, QString AText) : FModule(AModule), FText(std::move(AText)) {}
  ~TLogLevelGuard() {
    // Errors are swallowed because a destructor that throws while an exception is already
    // unwinding would terminate the program.
    try {
      FModule.WriteCalcLog(FText, ltHint, lvDec);
    } catch (...) {
    }
  }
  TLogLevelGuard(const TLogLevelGuard&) = delete;
  TLogLevelGuard& operator=(const TLogLevelGuard&) = delete;

private:
  TdmForexaMain& FModule;
  QString FText;
};

// Keeps a record set open for the scope.
class TActiveGuard {
public:
  explicit TActiveGuard(TQVRecordSet& ASet) : FSet(ASet) {}
  // Closes the set on any scope exit, including an exception. Opening it is left to the caller's
  // Refresh.
  ~TActiveGuard() { FSet.Close(); }
  TActiveGuard(const TActiveGuard&) = delete;
  TActiveGuard& operator=(const TActiveGuard&) = delete;

private:
  TQVRecordSet& FSet;
};

// Null database values read as 0, so a missing id fails the "below 1" checks in the settlement.
qint64 Int64Of(const QVariant& AValue) { return AValue.isNull() ? 0 : AValue.toLongLong(); }
double FloatOf(const QVariant& AValue) { return AValue.isNull() ? 0 : AValue.toDouble(); }
}  // namespace

// Lets the host create this data module by class name, passing the owning plugin.
const TDataModuleClass TdmForexaMain::ClassRef{
    "TdmForexaMain", [](TClientPluginBase* AOwner) -> TPluginBaseDataModule* { return new TdmForexaMain(AOwner); }};

TdmForexaMain::TdmForexaMain(TClientPluginBase* AOwner)
    : TPluginBaseDataModule(AOwner), CurrenciesPlugin(&HostDatabaseRef()),
      QVPluginFormManager(this, AOwner->ModuleGUID(), {QStringLiteral("Erträge in PIP"), QStringLiteral("Earnings in PIP")}),
      QVGlobalMenuClient(this), siLang(QStringLiteral(":/nwm/forex/language.json")) {
  siLang.SetLanguage(TCVBLang::ActiveLanguage());
  // Other code reaches the module through this pointer; a second instance would replace it.
  dmForexaMain = this;
  AOwner->SetModuleTitle(QStringLiteral("Erträge in PIP"));
  // Who may write the trades (the list form) and the settlement settings (the settings form and table).
  DeclareRights({{TradesRight, QStringLiteral("IDS_RiTrades")}, {SettingsRight, QStringLiteral("IDS_RiSettings")}});

  TDatabase& db = HostDatabaseRef();
  qvrsForexTrades = std::make_unique<TQVRecordSet>(db, QStringLiteral("forex_trades"));
  // Filter 0 keeps unsettled trades (calcpassid 0) and filter 1 keeps trades ending on or before a
  // date. CalculateTrades sets both by index before each run, so their order here must stay.
  qvrsForexTrades->Filters().AddFilter(CalcPassField, 0);
  qvrsForexTrades->Filters().AddFilter(EndDateField, 0.0, qftLessEqual);
  // Trades are settled in end-date order, with id breaking ties.
  qvrsForexTrades->AddOrder(EndDateField);
  qvrsForexTrades->AddOrder(QStringLiteral("id"));
  qvrsProductPIPSettings = std::make_unique<TQVRecordSet>(db, QStringLiteral("forex_producttype_pipsettings"));
  qvrsHandlerPIPSettings = std::make_unique<TQVRecordSet>(db, QStringLiteral("forex_producthandlerpip"));
  // GetCompanyPIP takes the first matching trader row, so this order decides which row wins when
  // several match.
  qvrsHandlerPIPSettings->AddOrder(QStringLiteral("prtypeid"), true);
  qvrsHandlerPIPSettings->AddOrder(QStringLiteral("id"));
  qvrsCurrPIPFactor = std::make_unique<TQVRecordSet>(db, QStringLiteral("forex_currencypipsettings"));

  // Automatic registration is off; AfterStartup registers the item once an engine plugin is
  // present.
  NWMCalcClient.SetAutoRegister(false);
  TNWMCalcItem* item = NWMCalcClient.Add();
  item->Identifier = QLatin1String(CalcItemIdentifier);
  item->ModuleType = motCalcExecutor;
  item->Priority = 500000;
  item->State = mosReady;
  // Each engine event is forwarded to a member handler. The stored-undo handler always includes
  // deleting the trades the pass imported.
  item->OnExecute = [this](TNWMCalcItem* AItem, qint64 APass, TDateTime ATo, bool& AResult) {
    NWMCalcClientCalcItems0Execute(AItem, APass, ATo, AResult);
  };
  item->OnUndoCalculation = [this](TNWMCalcItem* AItem, qint64 APass, bool& AAllow) {
    NWMCalcClientCalcItems0UndoCalculation(AItem, APass, AAllow);
  };
  item->OnStoredUndo = [this](TNWMCalcItem*) { return PassUndo(true); };
  item->OnStart = [this](TNWMCalcItem* AItem, bool&) { NWMCalcClientCalcItems0Start(AItem); };
  item->OnStop = [this](TNWMCalcItem* AItem) { NWMCalcClientCalcItems0Stop(AItem); };
  item->OnBeforeGetState = [this](TNWMCalcItem* AItem) { NWMCalcClientCalcItems0BeforeGetState(AItem); };
  ApplyItemTexts();
  // Called only after the item is fully described, and before the import, report and forms are set
  // up.
  NWMCalcClient.Loaded();
  SetUpImport();
  SetUpReport();
  DeclareForms();
}

// The form manager's two forms and the import menu's entry; texts in German and English.
void TdmForexaMain::DeclareForms() {
  TFormManagerEntry list;
  list.FormClass = QStringLiteral("TfrmForexa");
  list.Section = {QStringLiteral("Vertrieb"), QStringLiteral("Sales")};
  list.Title = {QStringLiteral("Erträge in PIP"), QStringLiteral("Earnings in PIP")};
  list.MenuType = fmtWorkMenu;
  QVPluginFormManager.Add(list);
  TFormManagerEntry config;
  config.FormClass = QStringLiteral("TfrmForexaConfig");
  config.Section = {QStringLiteral("Konfiguration"), QStringLiteral("Configuration")};
  config.Title = {QStringLiteral("Abrechnung Erträge in PIP"), QStringLiteral("Settlement of earnings in PIP")};
  config.Temporary = true;
  QVPluginFormManager.Add(config);

  TGlobalMenuEntry import;
  import.Identifier = QStringLiteral("ForexaTradesImport");
  import.Path = {QStringLiteral("Import")};
  import.Caption = {QStringLiteral("Trades Importieren"), QStringLiteral("Import trades")};
  import.OnClick = [this] { QVGlobalMenuClientTradesImportClick(); };
  QVGlobalMenuClient.Add(import);
  // Shown to the users who may import (the data import's right), as the other modules' import entries are.
  QVGlobalMenuClient.SetVisible(import.Identifier, UserHasRight(TDataImportPlugin::ModuleGUID, TDataImportPlugin::ImportRight, 1));
}

TdmForexaMain::~TdmForexaMain() {
  // The item is unregistered first. The global pointer is cleared only if it still names this
  // instance, so a newer instance keeps its registration.
  NWMCalcClient.Unregister();
  if (dmForexaMain == this)
    dmForexaMain = nullptr;
}

// The settlement item's caption and description in the active language.
void TdmForexaMain::ApplyItemTexts() {
  // Items(0) is the single item the constructor added.
  TNWMCalcItem* item = NWMCalcClient.Items(0);
  item->Caption = siLang.Text(QStringLiteral("IDS_MenuTitle"));
  item->Descr = siLang.Text(QStringLiteral("IDS_CalcItemDescr"));
}

// Re-applies the item texts and the catalogue captions, so a language switch also reaches the
// settlement item and the table captions.
void TdmForexaMain::SetLanguage() {
  TPluginBaseDataModule::SetLanguage();
  siLang.SetLanguage(TCVBLang::ActiveLanguage());
  ApplyItemTexts();
  ApplyCatalogueCaptions(HostDatabaseRef().Catalogue(), siLang.Table());
}

void TdmForexaMain::AfterStartup() {
  TPluginBaseDataModule::AfterStartup();
  // Registration waits for startup and is skipped when the client has no engine plugin.
  if (NWMCalcClient.GetPlugin())
    NWMCalcClient.Register();
}

// Settings ------------------------------------------------------------------------------------------

TForexSettings TdmForexaMain::Settings() const { return TForexSettings(*GetGlobalSettings(), siLang); }

// Each accessor builds a fresh TForexSettings over the global settings store instead of keeping
// values in this module.
qint64 TdmForexaMain::TradeWinPayTypeID() const { return Settings().TradeWinPayTypeID(); }
void TdmForexaMain::SetTradeWinPayTypeID(qint64 AValue) { Settings().SetTradeWinPayTypeID(AValue); }
QString TdmForexaMain::PmtDescr() const { return Settings().PmtDescr(); }
void TdmForexaMain::SetPmtDescr(const QString& AValue) { Settings().SetPmtDescr(AValue); }
TCalcMode TdmForexaMain::CalcMode() const { return Settings().CalcMode(); }
void TdmForexaMain::SetCalcMode(TCalcMode AValue) { Settings().SetCalcMode(AValue); }
bool TdmForexaMain::NoPipRealData() const { return Settings().NoPipRealData(); }
void TdmForexaMain::SetNoPipRealData(bool AValue) { Settings().SetNoPipRealData(AValue); }

// Item handlers ---------------------------------------------------------------------------------------

void TdmForexaMain::NWMCalcClientCalcItems0Execute(TNWMCalcItem*, qint64 CalcPass, TDateTime CalcToDate,
                                                   bool& AResult) {
  // Any exception from CalculateTrades reaches the engine; AResult is set true only after every
  // trade has been settled.
  CalculateTrades(CalcPass, CalcToDate);
  AResult = true;
}

void TdmForexaMain::NWMCalcClientCalcItems0UndoCalculation(TNWMCalcItem*, qint64 CalcPass, bool&) {
  // A pass id of 0 or below gets only the reset step, not the deletion of imported trades.
  TCalcPassUndoStep::Apply(HostDatabaseRef(), PassUndo(CalcPass > 0), CalcPass);
}

// What undoing a pass does, also kept with each pass for a process without this module: the settled
// trades open again (their PIP gain too, in PIP mode: an unknown stored mode keeps what the run
// computed), the trades the pass imported go.
QList<TCalcPassUndoStep> TdmForexaMain::PassUndo(bool AImported) {
  bool pip = false;
  try {
    pip = CalcMode() == cmPIP;
  } catch (const EQVUserMessageException&) {
  }
  // Rows are found by calcpassid and get calcpassid 0 and bkdsum 0. This returns them to
  // qvrsForexTrades' unsettled filter.
  TCalcPassUndoStep reset{QStringLiteral("forex_trades"), CalcPassField, TCalcPassUndoStep::cuaReset,
                          {{CalcPassField, 0}, {QStringLiteral("bkdsum"), 0.0}}};
  if (pip)
    reset.Values.insert(QStringLiteral("pipwin"), 0.0);
  QList<TCalcPassUndoStep> steps{reset};
  if (AImported)
    steps.append({QStringLiteral("forex_trades"), QStringLiteral("importcalcpassid"), TCalcPassUndoStep::cuaDelete, {}});
  return steps;
}

void TdmForexaMain::NWMCalcClientCalcItems0Start(TNWMCalcItem*) {
  // Refreshed at each run start so the settlement sees settings changed in the form. Stop closes
  // them again.
  for (TQVRecordSet* set : {qvrsProductPIPSettings.get(), qvrsCurrPIPFactor.get(), qvrsHandlerPIPSettings.get()})
    set->Refresh();
}

void TdmForexaMain::NWMCalcClientCalcItems0Stop(TNWMCalcItem*) {
  for (TQVRecordSet* set : {qvrsProductPIPSettings.get(), qvrsCurrPIPFactor.get(), qvrsHandlerPIPSettings.get()})
    set->Close();
}

// The item always reports itself ready.
void TdmForexaMain::NWMCalcClientCalcItems0BeforeGetState(TNWMCalcItem* AItem) { AItem->State = mosReady; }

// Settlement --------------------------------------------------------------------------------------------

INWMCalcExtFunc& TdmForexaMain::Engine() const {
  // Outside a run there is no engine and this throws; every log line and booking goes through
  // here.
  IntfPtr<INWMCalcExtFunc> engine = NWMCalcClient.GetPlugin();
  if (!engine)
    throw Exception(QStringLiteral("The forex settlement runs only inside a calculation run"));
  return *engine;  // the engine outlives the run that calls this
}

void TdmForexaMain::WriteCalcLog(const QString& Msg, TLogType LogType, TLogLevel LogLevel) {
  Engine().Do_WriteLog(Msg, LogType, LogLevel, cejNone, -1);
}

QString TdmForexaMain::AmountText(double AValue, qint64 ACurrencyDBID) const {
  // Falls back to invariant formats when no main interface is present.
  const TFormatSettings formats = MainInterface() ? MainInterface()->FormatSettings() : TFormatSettings::Invariant();
  return FormatFloat(QStringLiteral("#,##0.00"), AValue, formats) + u' ' +
         CurrenciesPlugin.GetCurrencyText(ACurrencyDBID, true);
}

QString TdmForexaMain::HandlerText(qint64 AHandlerDBID) const {
  // Ids of 0 or below return an empty name without a query; an id with no address row also returns
  // empty.
  if (AHandlerDBID <= 0)
    return {};
  TClientSQL sql(HostDatabaseRef(), QStringLiteral("adresses"), csaSelect);
  sql.AddField(QStringLiteral("name"));
  sql.Filters().AddFilter(QStringLiteral("id"), AHandlerDBID);
  sql.Execute();
  return sql.Rows().isEmpty() ? QString() : sql.Rows().first().value(0).toString();
}

void TdmForexaMain::ValidateTrades() {
  // In cmNoPIPCom a trade's start is its end date, so a missing tradedate is allowed.
  const bool withoutOpenDate = CalcMode() == cmNoPIPCom;
  TQVRecordSet& trades = *qvrsForexTrades;
  // Every trade is checked before any is settled, so one incomplete trade stops the pass before
  // anything is booked.
  for (int i = 0; i < trades.RecordCount(); ++i) {
    const QString name = trades.Value(i, QStringLiteral("descr")).toString();
    WriteCalcLog(FormatText(QStringLiteral("IDS_TC"), {name}), ltHint, lvNone);
    // The negated comparison also rejects a NaN date.
    if (!(FloatOf(trades.Value(i, EndDateField)) > 0))
      throw Exception(FormatText(QStringLiteral("IDS_NED"), {name}));
    if (!withoutOpenDate && !(FloatOf(trades.Value(i, QStringLiteral("tradedate"))) > 0))
      throw Exception(FormatText(QStringLiteral("IDS_NS"), {name}));
    // Ids below 1, including null values read as 0, reject the trade.
    if (Int64Of(trades.Value(i, QStringLiteral("producttypeid"))) < 1)
      throw Exception(FormatText(QStringLiteral("IDS_NP"), {name}));
    if (Int64Of(trades.Value(i, QStringLiteral("currencyid"))) < 1)
      throw Exception(FormatText(QStringLiteral("IDS_NC"), {name}));
  }
}

void TdmForexaMain::CalculateTrades(qint64 CalcPass, TDateTime CalcToDate) {
  const TCalcMode mode = CalcMode();
  const qint64 tradeWinPayType = TradeWinPayTypeID();
  const bool noPipRealData = NoPipRealData();
  INWMCalcExtFunc& engine = Engine();
  const TFormatSettings formats = MainInterface() ? MainInterface()->FormatSettings() : TFormatSettings::Invariant();
  TQVRecordSet& trades = *qvrsForexTrades;
  // Filter 0 is calcpassid and filter 1 is tradeenddate, matching the constructor's order. For
  // example, a run to the 31st picks the unsettled trades ending on or before that moment.
  trades.Filters()[0].Value = 0;
  trades.Filters()[1].Value = double(CalcToDate);
  // The guard closes the set after the loop or at the first exception.
  TActiveGuard active(trades);
  trades.Refresh();
  ValidateTrades();

  const int count = trades.RecordCount();
  for (int i = 0; i < count; ++i) {
    const auto value = [&](const char* AField) { return trades.Value(i, QLatin1String(AField)); };
    const QString name = value("descr").toString();
    engine.Do_Progress(name, i, count);
    WriteCalcLog(FormatText(QStringLiteral("IDS_STTD"), {name}), ltInfo, lvInc);
    // Closes the level opened by the lvInc log above when this iteration ends, also on a throw.
    TLogLevelGuard tradeDone(*this, FormatText(QStringLiteral("IDS_ENDCT"), {name}));

    const qint64 productType = Int64Of(value("producttypeid"));
    const qint64 currency = Int64Of(value("currencyid"));
    qint64 stamp = Int64Of(value("exratestampid"));
    const qint64 id = Int64Of(value("id"));
    const qint64 handler = Int64Of(value("handlerid"));
    if (id < 0)
      throw EAssertionFailed(QStringLiteral("procedure TdmForexaMain.CalculateTrades: ExecuteDBID is -1!"));
    // cmNoPIPCom settles from the end date; every other mode settles from the open date.
    const TDateTime startDate = FloatOf(value(mode == cmNoPIPCom ? "tradeenddate" : "tradedate"));
    TDateTime endDate = FloatOf(value("tradeenddate"));

    // A trade without a stamp takes the rate stamp found for its end date. stampDate is passed in
    // and then logged beside that end date. A result below 0 means no stamp was found, and the
    // trade aborts just below.
    if (stamp < 1) {
      TDateTime stampDate = MinDateTime;
      stamp = CurrenciesPlugin.GetExRateStampDBID(endDate, stampDate);
      if (stamp > -1)
        WriteCalcLog(FormatText(QStringLiteral("IDS_AUTOEXCH"),
                                {name, DateTimeToStr(endDate, formats), DateTimeToStr(stampDate, formats)}),
                     ltHint, lvNone);
    }
    if (stamp <= -1)
      throw Exception(QStringLiteral("No ExchangeRate on Trade! Trade aborted!"));
    // These checks catch only negative ids; ValidateTrades has already refused ids of 0.
    if (currency <= -1)
      throw Exception(QStringLiteral("No Currency on Trade! Trade aborted!"));
    if (productType <= -1)
      throw Exception(QStringLiteral("No ProductType on Trade! Trade aborted!"));
    if (!(startDate > 0))
      throw Exception(QStringLiteral("No StartDate on Trade! Trade aborted!"));
    if (!(endDate > 0))
      throw Exception(QStringLiteral("No EndDate on Trade! Trade aborted!"));

    // Defaults: no commission, and pay type -1, later filled from the settings. The contract
    // period starts and ends at startDate unless cmNoPIP with month-start booking widens it.
    double result = 0;
    double commission = 0;
    qint64 commissionPayType = -1;
    int bookingMode = 0;
    TDateTime contractStart = startDate;
    TDateTime toDate = startDate;
    const double dealedVolume = FloatOf(value("dealedvol"));
    switch (mode) {
      case cmPIP:
      case cmSimplePIP: {
        // Also fills the commission's pay type and booking mode from the product and trader rows.
        const double companyPIP = GetCompanyPIP(commissionPayType, bookingMode, productType, handler);
        const double factor = GetPIPFactor(currency);
        // Pay types below 1 fall back to the settings' trade result pay type.
        if (commissionPayType < 1)
          commissionPayType = tradeWinPayType;
        WriteCalcLog(FormatText(QStringLiteral("IDS_PIPFAC"),
                                {CurrenciesPlugin.GetCurrencyText(currency, true), FloatToStr(factor, formats)}),
                     ltHint, lvNone);
        // cmSimplePIP uses the pipwin stored on the trade; cmPIP recomputes it from the two rates.
        double pip = FloatOf(value("pipwin"));
        if (mode == cmPIP) {
          const int side = int(Int64Of(value("sideid")));
          const double open = FloatOf(value("exrate1"));
          const double close = FloatOf(value("exrate2"));
          // Side 1 gains when the close rate is higher, side 2 when it is lower. For example, side
          // 1 with open 1.1000, close 1.1025 and factor 10000 gives 25 PIP.
          if (side == 1)
            pip = close - open;
          else if (side == 2)
            pip = open - close;
          else
            throw Exception(FormatText(QStringLiteral("IDS_TSNS"), {name}));
          pip = RoundTo(pip * factor, -1);
          // The computed PIP goes both into the loaded row and into the database. Undo in PIP mode
          // resets it to 0.
          trades.SetLoadedValue(i, QStringLiteral("pipwin"), pip);
          TClientSQL write(HostDatabaseRef(), QStringLiteral("forex_trades"), csaUpdate);
          write.Filters().AddFilter(QStringLiteral("id"), id);
          write.AddField(QStringLiteral("pipwin"), pip);
          write.Execute();
          WriteCalcLog(FormatText(QStringLiteral("IDS_PIPCALC"), {FormatFloat(QStringLiteral("0.0"), pip, formats)}),
                       ltHint, lvNone);
        }
        // The company PIP is taken from the trade's PIP. For example, volume 100000, 25 PIP,
        // company PIP 5 and factor 10000 give a result of 200 and a commission of 50.
        result = dealedVolume * (pip - companyPIP) / factor;
        commission = dealedVolume * companyPIP / factor;
        const QString volumeText = FormatFloat(QStringLiteral("#,##0.00"), dealedVolume, formats);
        WriteCalcLog(FormatText(QStringLiteral("IDS_PIPC"), {FormatFloat(QStringLiteral("0.0"), pip - companyPIP, formats),
                                                             volumeText, AmountText(result, currency)}),
                     ltHint, lvNone);
        WriteCalcLog(FormatText(QStringLiteral("IDS_PIPK"), {FormatFloat(QStringLiteral("0.0"), companyPIP, formats),
                                                             volumeText, AmountText(commission, currency)}),
                     ltHint, lvNone);
        break;
      }
      case cmNoPIP:
        result = FloatOf(value("amount"));
        // With month-start booking, contract sums run from the first of the start month to the end
        // of the following day, and value dates move to the end of the end date.
        if (noPipRealData) {
          contractStart = StartOfTheMonth(startDate);
          toDate = EndOfTheDay(IncDay(contractStart, 1));
          endDate = EndOfTheDay(endDate);
        }
        break;
      case cmNoPIPCom:
        // The trade's own amounts are used. GetCompanyPIP is called only for the commission's pay
        // type and booking mode, and its PIP is discarded.
        result = FloatOf(value("amount")) - FloatOf(value("amountcom"));
        commission = FloatOf(value("amountcom"));
        GetCompanyPIP(commissionPayType, bookingMode, productType, handler);
        if (commissionPayType < 1)
          commissionPayType = tradeWinPayType;
        break;
    }

    IntfPtr<IContractInfos> contracts;
    // The engine's contract information for the product type, currency, stamp and period. A
    // failure or a null result aborts the whole run.
    if (!engine.Do_CalculateSum(productType, currency, stamp, contractStart, MinDateTime, toDate, wpmNone, -1, contracts,
                                false, nullptr) ||
        !contracts)
      throw EAbort();

    const double total = contracts->Get_TotalSum(true);
    QString totalText = AmountText(total, currency);
    // In share mode the log shows the share count, with the sum in brackets.
    if (contracts->Get_BreakDownMode() == bdmShareValue)
      totalText = FormatFloat(QStringLiteral("#,##0.00"), contracts->Get_TotalShares(), formats) +
                  QStringLiteral(" Shares (") + totalText + u')';
    WriteCalcLog(FormatText(QStringLiteral("IDS_BD"), {AmountText(result, currency), totalText}), ltInfo, lvInc);
    {
      TLogLevelGuard breakDownsDone(*this, GetText(QStringLiteral("IDS_ENDBD")));
      qint64 resultPayType = tradeWinPayType;
      // Only cmNoPIP lets the trade choose its own result pay type, again falling back to the
      // settings when it is below 1.
      if (mode == cmNoPIP) {
        resultPayType = Int64Of(value("payrecordtypeid"));
        if (resultPayType < 1)
          resultPayType = tradeWinPayType;
      }
      const QString handlerName = HandlerText(handler);
      // A commission trade whose result is zero books only its commission.
      if (mode == cmNoPIPCom && result == 0)
        WriteCalcLog(FormatText(QStringLiteral("IDS_TWOCOM"), {name}), ltHint, lvNone);
      else
        BreakDown(id, contracts.get(), startDate, endDate, result, handler, name, resultPayType, TradeResultMode,
                  handlerName, dealedVolume);
      // The commission is booked only when positive, with the pay type and booking mode from
      // GetCompanyPIP.
      if (commission > 0) {
        WriteCalcLog(FormatText(QStringLiteral("IDS_BDK"),
                                {AmountText(commission, currency), AmountText(contracts->Get_TotalSum(true), currency)}),
                     ltInfo, lvInc);
        TLogLevelGuard commissionDone(*this, GetText(QStringLiteral("IDS_ENDBDK")));
        BreakDown(id, contracts.get(), startDate, endDate, commission, handler, name, commissionPayType, bookingMode,
                  handlerName, dealedVolume);
      }
    }

    // Stamping the pass removes the trade from the next run's filter and is what undo resets;
    // bkdsum records the contracts' total.
    TClientSQL settle(HostDatabaseRef(), QStringLiteral("forex_trades"), csaUpdate);
    settle.Filters().AddFilter(QStringLiteral("id"), id);
    settle.AddField(QStringLiteral("bkdsum"), contracts->Get_TotalSum(true));
    settle.AddField(CalcPassField, CalcPass);
    settle.Execute();
  }
}

double TdmForexaMain::GetCompanyPIP(qint64& PayRecordTypeDBID, int& BookingMode, qint64 ProductTypeDBID,
                                    qint64 HandlerDBID) {
  // Results when no row matches: pay type -1, booking mode 1, PIP 0.
  PayRecordTypeDBID = -1;
  BookingMode = 1;
  double pip = 0;
  TQVRecordSet& products = *qvrsProductPIPSettings;
  // Only the first product row with the product type's id counts.
  for (int i = 0; i < products.RecordCount(); ++i) {
    if (Int64Of(products.Value(i, QStringLiteral("id"))) != ProductTypeDBID)
      continue;
    pip = FloatOf(products.Value(i, QStringLiteral("companypip")));
    PayRecordTypeDBID = Int64Of(products.Value(i, QStringLiteral("payrecordtypeid")));
    const int mode = int(Int64Of(products.Value(i, QStringLiteral("bookingmode"))));
    if (mode > 0)
      BookingMode = mode;
    break;
  }
  TQVRecordSet& handlers = *qvrsHandlerPIPSettings;
  // A trader row matches the trader and either the product type or any product (prtypeid below 1).
  // Only the first match in the set's order counts, and its PIP adds to the product's; for
  // example, 3 plus 1.5 gives 4.5.
  for (int i = 0; i < handlers.RecordCount(); ++i) {
    const qint64 productType = Int64Of(handlers.Value(i, QStringLiteral("prtypeid")));
    if ((productType != ProductTypeDBID && productType >= 1) ||
        Int64Of(handlers.Value(i, QStringLiteral("handlerid"))) != HandlerDBID)
      continue;
    pip += FloatOf(handlers.Value(i, QStringLiteral("companypip")));
    const int mode = int(Int64Of(handlers.Value(i, QStringLiteral("bookingmode"))));
    // A trader booking mode above 0 overrides both the mode and the pay type; a mode of 0 keeps
    // the product's values.
    if (mode > 0) {
      BookingMode = mode;
      PayRecordTypeDBID = Int64Of(handlers.Value(i, QStringLiteral("payrecordtypeid")));
    }
    break;
  }
  return pip;
}

double TdmForexaMain::GetPIPFactor(qint64 CurrencyDBID) {
  TQVRecordSet& factors = *qvrsCurrPIPFactor;
  // A missing row or a zero factor falls through to the warning and the default.
  for (int i = 0; i < factors.RecordCount(); ++i) {
    if (Int64Of(factors.Value(i, QStringLiteral("id"))) != CurrencyDBID)
      continue;
    const double factor = FloatOf(factors.Value(i, QStringLiteral("pipfactor")));
    if (factor != 0)
      return factor;
    break;
  }
  WriteCalcLog(FormatText(QStringLiteral("IDS_NOPIPFAC"), {CurrenciesPlugin.GetCurrencyText(CurrencyDBID, true)}),
               ltWarning, lvNone);
  return DefaultPIPFactor;
}

void TdmForexaMain::BreakDown(qint64 ExecuteDBID, IContractInfos* CInfo, TDateTime, TDateTime ValDate,
                              double TradeAmount, qint64 HandlerDBID, const QString& TradeName,
                              qint64 PayRecordTypeDBID, int BookingMode, const QString& HandlerName,
                              double DealedVolume) {
  INWMCalcExtFunc& engine = Engine();
  const TFormatSettings formats = MainInterface() ? MainInterface()->FormatSettings() : TFormatSettings::Invariant();
  // Share mode splits by shares and other modes by account value. With no shares at all, the split
  // falls back to Get_TotalSum(false) and account values.
  const bool shareMode = CInfo->Get_BreakDownMode() == bdmShareValue;
  bool byAccountValue = !shareMode;
  double divisor = 0;
  if (shareMode) {
    divisor = CInfo->Get_TotalShares();
    if (divisor == 0) {
      divisor = CInfo->Get_TotalSum(false);
      byAccountValue = true;
      WriteCalcLog(GetText(QStringLiteral("IDS_NOSHFBK")), ltWarning, lvNone);
    }
  } else {
    divisor = CInfo->Get_TotalSum(true);
  }
  // A zero divisor would divide by zero, so it stops the run instead.
  if (divisor == 0)
    throw Exception(GetText(QStringLiteral("IDS_ZB")));

  // Amount per unit of the divisor. For example, 200 over a total of 40000 gives 0.005, shown as
  // 0.5.
  const double perUnit = TradeAmount / divisor;
  const QString winPercent = FormatFloat(QStringLiteral("0.000000000000000"), perUnit * 100, formats);
  // The trade result is booked as an account record. Any other booking mode is booked as a gross
  // record whose flags follow the mode.
  const bool result = BookingMode == TradeResultMode;
  if (result)
    WriteCalcLog(shareMode ? FormatText(QStringLiteral("IDS_CONTWINSH"), {winPercent})
                           : FormatText(QStringLiteral("IDS_CONTWIN"), {winPercent + u'%'}),
                 ltHint, lvNone);
  else
    WriteCalcLog(FormatText(shareMode ? QStringLiteral("IDS_CONTKOMSH") : QStringLiteral("IDS_CONTKOM"),
                            {winPercent + u'%'}),
                 ltHint, lvNone);
  // Leverage in the text is the trade's volume per unit of the divisor; in share mode it is 1.
  const double leverage = shareMode ? 1.0 : DealedVolume / divisor;

  for (int i = 0; i < CInfo->Get_Count(); ++i) {
    IntfPtr<IContracInfoItem> contract = CInfo->Get_Item(i);
    double base = 0;
    // In share mode, contracts without shares get nothing.
    if (shareMode && !byAccountValue) {
      base = contract->Get_Shares();
      if (base == 0)
        continue;
    } else {
      base = contract->Get_OrigAmount();
    }
    // For example, contract leverage 1, account value 10000 and 0.005 per unit give 50 before
    // TradingAmount.
    double amount = contract->Get_Leverage() * base * perUnit;
    if (shareMode && !byAccountValue)
      amount = InContractCurrency(CurrenciesPlugin, *CInfo, *contract, amount);
    amount = TradingAmount(amount);
    const double volume = contract->Get_Leverage() * base * leverage;
    const QString currencyText = CurrenciesPlugin.GetCurrencyText(contract->Get_CurrencyDBID(), true);
    // Placeholders in the settings' payment text are replaced regardless of case, so %ticketnr%
    // also becomes the trade's name.
    QString text = PmtDescr();
    ReplaceAll(text, QStringLiteral("%TICKETNR%"), TradeName);
    ReplaceAll(text, QStringLiteral("%WINPERCENTTRADE%"), winPercent);
    ReplaceAll(text, QStringLiteral("%TRADER%"), HandlerName);
    ReplaceAll(text, QStringLiteral("%DVOL%"), currencyText + u' ' + FormatFloat(QStringLiteral("#,##0.00"), volume, formats));
    ReplaceAll(text, QStringLiteral("%LEVERAGE%"), FormatFloat(QStringLiteral("0.0000"), leverage, formats));
    const QString amountText = FormatFloat(QStringLiteral("#,##0.00"), amount, formats) + u' ' + currencyText;
    WriteCalcLog(FormatText(result ? QStringLiteral("IDS_CWIN") : QStringLiteral("IDS_FWIN"),
                            {contract->Get_ContractName(), amountText}),
                 ltHint, lvNone);
    bool booked = false;
    if (result) {
      booked = engine.Do_AddProductAccountRecord(CInfo, ExecuteDBID, contract->Get_DBID(), PayRecordTypeDBID,
                                                 HandlerDBID, ValDate, text, amount, amount, volume, nullptr, 0, -1);
    } else {
      qint64 grossID = -1;
      // Booking modes 2 to 4 set the first flag, and modes 3 and 4 also set the second.
      booked = engine.Do_AddProductBruttoRecord(CInfo, ExecuteDBID, -1, contract->Get_DBID(), PayRecordTypeDBID,
                                                HandlerDBID, ValDate, text, amount, amount, grossID,
                                                BookingMode == 2 || BookingMode == 3 || BookingMode == 4,
                                                BookingMode == 3 || BookingMode == 4, volume, {}, {}, abbmDefault,
                                                false, nullptr, 0, -1, matAmount);
    }
    // A booking the engine refuses aborts the whole run.
    if (!booked)
      throw EAbort();
  }
}

// Trade import ----------------------------------------------------------------------------------------

void TdmForexaMain::QVGlobalMenuClientTradesImportClick() {
  if (DataImportDialog())
    TradesImported();
}

bool TdmForexaMain::DataImportDialog() { return RunTradeImport(); }

int TdmForexaMain::AddTradesImportedListener(std::function<void()> AListener) {
  // Handles start at 1 and only grow, so a removed handle is never reused.
  FImportListeners.insert(++FNextListener, std::move(AListener));
  return FNextListener;
}

void TdmForexaMain::RemoveTradesImportedListener(int AHandle) { FImportListeners.remove(AHandle); }

void TdmForexaMain::TradesImported() {
  // Iterates over a copy, so a listener may remove itself or others while being called.
  const auto listeners = FImportListeners;
  for (const auto& listener : listeners)
    listener();
}
