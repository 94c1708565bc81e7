/*
 * Data module of the percent-earnings module. It registers one settlement item with the
 * calculation client, declares the module's rights and its two forms, and keeps their texts in the
 * active language. When the item executes, the open results dated up to the run date are grouped
 * into one list per product type, each list takes its product type's settings, and each result, or
 * the sum of a list, is settled against that product type's calculation rows. The engine books the
 * amounts per contract, and the settled results are then stamped with the pass id, which undo
 * resets. The model classes cache a list's sum and per-trader totals and drop both on each Add.
 */
#include "trading/percent/_dmPluginPCMMain.h"

#include "host/calc/IContracInfoItem.h"
#include "host/calc/IContractInfos.h"
#include "host/calc/INWMCalcExtFunc.h"
#include "host/data/ClientSQL.h"
#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/framework/CatalogueCaptions.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/ClientPluginBaseGUI.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "trading/shared/ContractCurrency.h"
#include "trading/shared/TradingAmount.h"

#include <algorithm>

// Set by the constructor; the destructor clears it only while it still points at that instance.
TdmPluginPCMMain* dmPluginPCMMain = nullptr;

namespace {
// Null values read as 0, so missing ids, dates and percentages count as zero.
qint64 Int64Of(const QVariant& AValue) { return AValue.isNull() ? 0 : AValue.toLongLong(); }
double FloatOf(const QVariant& AValue) { return AValue.isNull() ? 0 : AValue.toDouble(); }

// pcm_invmode 2 and 3 restrict the engine's sum to one part; 1 and any other value leave it
// unrestricted.
TWinPartMode WinPartModeOf(int AInvMode) {
  switch (AInvMode) {
    case 2:
      return wpmOnlyWinPart;
    case 3:
      return wpmOnlyNoWinPart;
    default:
      return wpmNone;
  }
}
}  // namespace

// Model ---------------------------------------------------------------------------------------------------

void TProductTypeBookingList::Add(const TBookingItem& AItem) {
  // Both caches are dropped so the next SummaryItem or GetDealerItems includes the new item; a
  // reference either returned before no longer refers to a live item.
  FItems.push_back(AItem);
  FSummaryItem.reset();
  FDealerTotalList.reset();
}

// Built on first use; only FPercent is summed, so the summary's caption, handler and date stay at
// their defaults until the caller sets them.
TBookingItem& TProductTypeBookingList::SummaryItem() {
  if (!FSummaryItem) {
    FSummaryItem = std::make_unique<TBookingItem>();
    for (const TBookingItem& item : FItems)
      FSummaryItem->FPercent += item.FPercent;
  }
  return *FSummaryItem;
}

// One total per FHandlerID in first-seen order. Example: (5, 2%), (7, 1%), (5, 3%) gives [(5, 5%),
// (7, 1%)]. Handler 0 gets a total like any other.
const std::vector<TBookingItem>& TProductTypeBookingList::GetDealerItems() {
  if (!FDealerTotalList) {
    FDealerTotalList = std::make_unique<std::vector<TBookingItem>>();
    for (const TBookingItem& item : FItems) {
      auto dealer = std::find_if(FDealerTotalList->begin(), FDealerTotalList->end(),
                                 [&](const TBookingItem& d) { return d.FHandlerID == item.FHandlerID; });
      if (dealer == FDealerTotalList->end()) {
        TBookingItem total;
        total.FHandlerID = item.FHandlerID;
        FDealerTotalList->push_back(total);
        dealer = FDealerTotalList->end() - 1;
      }
      dealer->FPercent += item.FPercent;
    }
  }
  return *FDealerTotalList;
}

TBookingItem& TProductTypeBookingList::ByDealer(int AIndex) {
  GetDealerItems();
  // AIndex must lie in 0..DealerCount()-1.
  return (*FDealerTotalList)[AIndex];
}

int TProductTypeBookingList::DealerCount() { return int(GetDealerItems().size()); }

QString TProductTypeBookingList::GetBookingCaptionFmt(int AMode) const {
  // Modes outside 0..2 read an empty text, and the setter ignores them.
  return AMode >= 0 && AMode < 3 ? FBookingCaptionFmt[AMode] : QString();
}

void TProductTypeBookingList::SetBookingCaptionFmt(int AMode, const QString& AText) {
  if (AMode >= 0 && AMode < 3)
    FBookingCaptionFmt[AMode] = AText;
}

// A missing product type gets a new list, so the call never fails; lists keep the order of their
// first result.
TProductTypeBookingList& TBookingCalcList::ByProductType(qint64 AProductTypeID) {
  for (const auto& list : FItems)
    if (list->FProductTypeID == AProductTypeID)
      return *list;
  return Add(AProductTypeID);
}

TProductTypeBookingList& TBookingCalcList::Add(qint64 AProductTypeID) {
  FItems.push_back(std::make_unique<TProductTypeBookingList>(AProductTypeID));
  return *FItems.back();
}

// Data module ---------------------------------------------------------------------------------------------

const TDataModuleClass TdmPluginPCMMain::ClassRef{
    "TdmPluginPCMMain", [](TClientPluginBase* AOwner) -> TPluginBaseDataModule* { return new TdmPluginPCMMain(AOwner); }};

TdmPluginPCMMain::TdmPluginPCMMain(TClientPluginBase* AOwner)
    : TPluginBaseDataModule(AOwner), CurrenciesPlugin(&HostDatabaseRef()),
      QVPluginFormManager(this, AOwner->ModuleGUID(), {QStringLiteral("Erträge in Prozent"), QStringLiteral("Earnings in percent")}),
      siLang(QStringLiteral(":/nwm/percent/language.json")) {
  siLang.SetLanguage(TCVBLang::ActiveLanguage());
  dmPluginPCMMain = this;
  // As the persons module: no start form, and the host does not open the module's forms by itself.
  static_cast<TClientPluginBaseGUI*>(AOwner)->StartFormIndex = -1;
  AOwner->SetAutoOpenForms(false);
  AOwner->SetModuleTitle(QStringLiteral("Erträge in Prozent"));
  // Who may write the trades (the list form) and the settlement settings (the settings form and table).
  DeclareRights({{TradesRight, QStringLiteral("IDS_RiTrades")}, {SettingsRight, QStringLiteral("IDS_RiSettings")}});

  // This module's product-type settings are read when a run starts and closed when it stops;
  // grouping reads them if they are closed.
  qvrsProductTypeCalcSettings =
      std::make_unique<TQVRecordSet>(HostDatabaseRef(), QStringLiteral("pcm_producttypecalcsettings"));
  qvrsProductTypeCalcSettings->SetFilter(QStringLiteral("calc_module"), QLatin1String(CalcItemIdentifier));
  qvrsProductTypeCalcSettings->AddOrder(QStringLiteral("id"));

  // Automatic registration is off because AfterStartup registers only once a calculation plugin is
  // available.
  NWMCalcClient.SetAutoRegister(false);
  TNWMCalcItem* item = NWMCalcClient.Add();
  item->Identifier = QLatin1String(CalcItemIdentifier);
  item->ModuleType = motCalcExecutor;
  item->Priority = 500001;
  item->State = mosReady;
  item->OnExecute = [this](TNWMCalcItem* AItem, qint64 APass, TDateTime ATo, bool& AResult) {
    NWMCalcClientCalcItems0Execute(AItem, APass, ATo, AResult);
  };
  item->OnUndoCalculation = [this](TNWMCalcItem* AItem, qint64 APass, bool& AAllow) {
    NWMCalcClientCalcItems0UndoCalculation(AItem, APass, AAllow);
  };
  item->OnStoredUndo = [](TNWMCalcItem*) { return PassUndo(); };
  item->OnStart = [this](TNWMCalcItem* AItem, bool&) { NWMCalcClientCalcItems0Start(AItem); };
  item->OnStop = [this](TNWMCalcItem* AItem) { NWMCalcClientCalcItems0Stop(AItem); };
  item->OnBeforeGetState = [this](TNWMCalcItem* AItem) { NWMCalcClientCalcItems0BeforeGetState(AItem); };
  // The texts need the item just added at index 0, so this runs after Add.
  ApplyItemTexts();
  NWMCalcClient.Loaded();
  DeclareForms();
}

// The form manager's two forms; texts in German and English.
void TdmPluginPCMMain::DeclareForms() {
  TFormManagerEntry list;
  list.FormClass = QStringLiteral("TfrmPluginPCMBookings");
  list.Section = {QStringLiteral("Vertrieb"), QStringLiteral("Sales")};
  list.Title = {QStringLiteral("Erträge in Prozent"), QStringLiteral("Earnings in percent")};
  list.MenuType = fmtWorkMenu;
  QVPluginFormManager.Add(list);
  TFormManagerEntry config;
  config.FormClass = QStringLiteral("TfrmPluginPCMConfig");
  config.Section = {QStringLiteral("Konfiguration"), QStringLiteral("Configuration")};
  config.Title = {QStringLiteral("Erträge in Prozent"), QStringLiteral("Earnings in percent")};
  config.Temporary = true;
  QVPluginFormManager.Add(config);
}

TdmPluginPCMMain::~TdmPluginPCMMain() {
  // The settlement item is withdrawn from the calculation client before the module goes.
  NWMCalcClient.Unregister();
  if (dmPluginPCMMain == this)
    dmPluginPCMMain = nullptr;
}

// The settlement item's caption and description in the active language.
void TdmPluginPCMMain::ApplyItemTexts() {
  // Index 0 is the single item the constructor adds.
  TNWMCalcItem* item = NWMCalcClient.Items(0);
  item->Caption = siLang.Text(QStringLiteral("IDS_MenuTitle"));
  item->Descr = siLang.Text(QStringLiteral("IDS_CalcItemDescr"));
}

void TdmPluginPCMMain::SetLanguage() {
  TPluginBaseDataModule::SetLanguage();
  siLang.SetLanguage(TCVBLang::ActiveLanguage());
  ApplyItemTexts();
  ApplyCatalogueCaptions(HostDatabaseRef().Catalogue(), siLang.Table());
}

void TdmPluginPCMMain::AfterStartup() {
  TPluginBaseDataModule::AfterStartup();
  // Without a calculation plugin the item stays unregistered.
  if (NWMCalcClient.GetPlugin())
    NWMCalcClient.Register();
}

INWMCalcExtFunc& TdmPluginPCMMain::Engine() const {
  IntfPtr<INWMCalcExtFunc> engine = NWMCalcClient.GetPlugin();
  // Outside a calculation run the plugin is absent, and every engine call below fails here with
  // this message.
  if (!engine)
    throw Exception(QStringLiteral("The percent-earnings settlement runs only inside a calculation run"));
  return *engine;
}

TFormatSettings TdmPluginPCMMain::Formats() const {
  // Without a main interface the invariant formats are used, so amounts and dates still format.
  return MainInterface() ? MainInterface()->FormatSettings() : TFormatSettings::Invariant();
}

void TdmPluginPCMMain::WriteCalcLog(const QString& Msg) { Engine().Do_WriteLog(Msg, ltInfo, lvNone, cejNone, -1); }

QString TdmPluginPCMMain::PercentModeCaption(int AMode) const {
  switch (AMode) {
    case pbDealedResult:
      return GetText(QStringLiteral("IDF_PMWIN"));
    case pbInvestment:
      return GetText(QStringLiteral("IDF_PMINV"));
    case pbAmountLeft:
      return GetText(QStringLiteral("IDF_PMREST"));
    default:
      return QStringLiteral("<unknown>");
  }
}

void TdmPluginPCMMain::NWMCalcClientCalcItems0UndoCalculation(TNWMCalcItem*, qint64 CalcPass, bool&) {
  // Passes of 0 or less undo nothing; otherwise the steps from PassUndo are applied to that pass.
  if (CalcPass > 0)
    TCalcPassUndoStep::Apply(HostDatabaseRef(), PassUndo(), CalcPass);
}

// The settled results open again; also kept with each pass for a process without this module.
QList<TCalcPassUndoStep> TdmPluginPCMMain::PassUndo() {
  return {{QStringLiteral("pcm_bookings"), QStringLiteral("calcpassid"), TCalcPassUndoStep::cuaReset,
           {{QStringLiteral("calcpassid"), 0}}}};
}

// A run always starts with freshly read product-type settings.
void TdmPluginPCMMain::NWMCalcClientCalcItems0Start(TNWMCalcItem*) { qvrsProductTypeCalcSettings->Refresh(); }

void TdmPluginPCMMain::NWMCalcClientCalcItems0Stop(TNWMCalcItem*) { qvrsProductTypeCalcSettings->Close(); }

// The item reports itself ready whatever the state of the data.
void TdmPluginPCMMain::NWMCalcClientCalcItems0BeforeGetState(TNWMCalcItem* AItem) { AItem->State = mosReady; }

void TdmPluginPCMMain::NWMCalcClientCalcItems0Execute(TNWMCalcItem*, qint64 CalcPass, TDateTime CalcToDate,
                                                      bool& AResult) {
  // Open results only: dated after MinDateTime and no later than the run date, with calcpassid
  // below 1. The order fixes the settlement order within each product-type list.
  TQVRecordSet bookings(HostDatabaseRef(), QStringLiteral("pcm_bookings"));
  bookings.Filters().AddFilter(QStringLiteral("valdate"), double(CalcToDate), qftLessEqual);
  bookings.Filters().AddFilter(QStringLiteral("valdate"), double(MinDateTime), qftGreater);
  bookings.Filters().AddFilter(QStringLiteral("calcpassid"), 1, qftLess);
  bookings.AddOrder(QStringLiteral("valdate"));
  bookings.AddOrder(QStringLiteral("producttypegroupid"));
  bookings.AddOrder(QStringLiteral("id"));
  bookings.Open();

  TBookingCalcList list;
  // Grouping throws before any booking when a product type lacks settings.
  const QSet<qint64> unmatched = GroupBookingsByProductType(bookings, list);
  SettleProductBookings(list, CalcToDate);

  // A result no product type takes stays open, to be settled once the configuration is mended.
  for (int i = 0; i < bookings.RecordCount(); ++i) {
    if (unmatched.contains(Int64Of(bookings.Value(i, QStringLiteral("id")))))
      continue;
    TClientSQL mark(HostDatabaseRef(), QStringLiteral("pcm_bookings"), csaUpdate);
    mark.AddField(QStringLiteral("calcpassid"), CalcPass);
    mark.Filters().AddFilter(QStringLiteral("id"), bookings.Value(i, QStringLiteral("id")));
    mark.Execute();
  }
  // AResult is set only when grouping, settling and marking all finished without an exception.
  AResult = true;
}

QSet<qint64> TdmPluginPCMMain::GroupBookingsByProductType(TQVRecordSet& ABookings, TBookingCalcList& AList) {
  QSet<qint64> unmatched;
  TQVRecordSet& settings = *qvrsProductTypeCalcSettings;
  if (!settings.Active())
    settings.Refresh();
  for (int i = 0; i < ABookings.RecordCount(); ++i) {
    TBookingItem item;
    item.FValDate = FloatOf(ABookings.Value(i, QStringLiteral("valdate")));
    item.FPercent = FloatOf(ABookings.Value(i, QStringLiteral("percentval")));
    item.FCaption = ABookings.Value(i, QStringLiteral("descr")).toString();
    item.FHandlerID = Int64Of(ABookings.Value(i, QStringLiteral("handlerid")));
    const qint64 productType = Int64Of(ABookings.Value(i, QStringLiteral("producttypeid")));
    // A result that names a product type goes to that list alone, even when the type is not one of
    // this module's; the check below catches that.
    if (productType > 0) {
      AList.ByProductType(productType).Add(item);
      continue;
    }
    const qint64 group = Int64Of(ABookings.Value(i, QStringLiteral("producttypegroupid")));
    bool matched = false;
    // Otherwise the result joins every product type of this module in its group. Example: group 4
    // holding product types 10 and 11 puts the result into both lists.
    for (int s = 0; s < settings.RecordCount(); ++s)
      if (Int64Of(settings.Value(s, QStringLiteral("producttypegroupid"))) == group) {
        AList.ByProductType(Int64Of(settings.Value(s, QStringLiteral("id")))).Add(item);
        matched = true;
      }
    // No product type in the group: the result is skipped and logged as a warning with the group's
    // description, or its number when the group row is missing.
    if (!matched) {
      unmatched.insert(Int64Of(ABookings.Value(i, QStringLiteral("id"))));
      TClientSQL name(HostDatabaseRef(), QStringLiteral("nwm_producttypegroups"), csaSelect);
      name.AddField(QStringLiteral("descr"));
      name.Filters().AddFilter(QStringLiteral("id"), group);
      name.Execute();
      const QString caption = name.Rows().isEmpty() ? QString::number(group) : name.Rows().first().value(0).toString();
      Engine().Do_WriteLog(FormatText(QStringLiteral("IDS_NOTYPE"), {item.FCaption, caption}), ltWarning, lvNone, cejNone, -1);
    }
  }
  for (int l = 0; l < AList.Count(); ++l) {
    TProductTypeBookingList& types = AList.GetItem(l);
    for (int s = 0; s < settings.RecordCount(); ++s) {
      if (Int64Of(settings.Value(s, QStringLiteral("id"))) != types.FProductTypeID)
        continue;
      const auto value = [&](const char* AField) { return settings.Value(s, QLatin1String(AField)); };
      types.FHasSettings = true;
      // bkdmode 1 selects share-value breakdown and every other value account value; a null
      // currencyid becomes -1.
      types.FGroupBookings = Int64Of(value("pcm_bookingtype")) == 1;
      types.FWinPartMode = WinPartModeOf(int(Int64Of(value("pcm_invmode"))));
      types.SetBookingCaptionFmt(pbDealedResult, value("pcm_bookingfmtstr").toString());
      types.SetBookingCaptionFmt(pbInvestment, value("pcm_bookingfmtstri").toString());
      types.SetBookingCaptionFmt(pbAmountLeft, value("pcm_bookingfmtstrl").toString());
      types.FBreakDownMode = Int64Of(value("bkdmode")) == 1 ? bdmShareValue : bdmAccountValue;
      types.FCurrencyID = value("currencyid").isNull() ? -1 : Int64Of(value("currencyid"));
      types.FCaption = value("descr").toString();
      break;
    }
  }
  // A result naming a product type this item does not settle stops the run before anything is booked.
  for (int l = 0; l < AList.Count(); ++l) {
    TProductTypeBookingList& types = AList.GetItem(l);
    if (types.FHasSettings)
      continue;
    // Every list holds at least one result, so GetBooking(0) always exists; its caption and the
    // product type's description, or its number, name the problem.
    TClientSQL name(HostDatabaseRef(), QStringLiteral("nwm_producttypes"), csaSelect);
    name.AddField(QStringLiteral("descr"));
    name.Filters().AddFilter(QStringLiteral("id"), types.FProductTypeID);
    name.Execute();
    const QString caption = name.Rows().isEmpty() ? QString::number(types.FProductTypeID)
                                                  : name.Rows().first().value(0).toString();
    throw EQVUserMessageException(
        FormatText(QStringLiteral("IDS_NOSETTINGS"), {types.GetBooking(0).FCaption, caption}));
  }
  return unmatched;
}

void TdmPluginPCMMain::SettleProductBookings(TBookingCalcList& AList, TDateTime CalcToDate) {
  const TFormatSettings formats = Formats();
  for (int l = 0; l < AList.Count(); ++l) {
    TProductTypeBookingList& types = AList.GetItem(l);
    // Rows settle in calcorder, then id order, which decides what amountLeft holds for each row.
    TQVRecordSet rows(HostDatabaseRef(), QStringLiteral("pcm_calcsettings"));
    rows.SetFilter(QStringLiteral("producttypeid"), types.FProductTypeID);
    rows.AddOrder(QStringLiteral("calcorder"));
    rows.AddOrder(QStringLiteral("id"));
    rows.Open();
    // A summing product type settles once, at the end of the run date, with the summed percent,
    // e.g. 1.5%, 2% and -0.5% settle as 3%. Its caption is empty, so %TRNUMBER% becomes empty. Any
    // other type settles each result at its own date and percent.
    if (types.FGroupBookings) {
      TBookingItem& summary = types.SummaryItem();
      summary.FValDate = EndOfTheDay(CalcToDate);
      WriteCalcLog(FormatText(QStringLiteral("IDS_CALCPRS"),
                              {FormatFloat(QStringLiteral("0.00"), summary.FPercent, formats), types.FCaption}));
      SettleBooking(types, summary, rows);
    } else {
      WriteCalcLog(FormatText(QStringLiteral("IDS_CALCPR"), {types.FCaption}));
      for (int i = 0; i < types.Count(); ++i) {
        TBookingItem& item = types.GetBooking(i);
        WriteCalcLog(FormatText(QStringLiteral("IDS_CALCBKSI"), {DateTimeToStr(item.FValDate, formats),
                                                                 FormatFloat(QStringLiteral("0.00"), item.FPercent, formats)}));
        SettleBooking(types, item, rows);
      }
    }
  }
}

void TdmPluginPCMMain::SettleBooking(TProductTypeBookingList& AList, TBookingItem& ABooking, TQVRecordSet& ACalcRows) {
  INWMCalcExtFunc& engine = Engine();
  const TFormatSettings formats = Formats();
  TDateTime stampDate = MinDateTime;
  // A stamp of 0 or more means an exchange rate stamp was found for the value date, and its date
  // is logged.
  const qint64 stamp = CurrenciesPlugin.GetExRateStampDBID(ABooking.FValDate, stampDate);
  if (stamp >= 0)
    WriteCalcLog(FormatText(QStringLiteral("IDS_AUTOEXCH"),
                            {DateTimeToStr(ABooking.FValDate, formats), DateTimeToStr(stampDate, formats)}));
  IntfPtr<IContractInfos> contracts;
  // The engine supplies the product type's contracts in the list's currency and breakdown mode up
  // to the value date; a failed call or no contracts aborts the run.
  if (!engine.Do_CalculateSum(AList.FProductTypeID, AList.FCurrencyID, stamp, ABooking.FValDate, MinDateTime,
                              ABooking.FValDate, AList.FWinPartMode, -1, contracts,
                              AList.FBreakDownMode == bdmShareValue, nullptr) ||
      !contracts)
    throw EAbort();

  const auto money = [&](double AValue) { return FormatFloat(QStringLiteral("0.00"), AValue, formats); };
  // Share mode: the contract's share of the total sum, times the percent, in contract currency,
  // e.g. 50 of 200 shares with a total of 10000 at 2% gives 50; with no shares the result stays 0.
  // Account mode: the original amount times the percent, e.g. 8000 at 2% gives 160.
  const bool shareMode = contracts->Get_BreakDownMode() == bdmShareValue;
  for (int r = 0; r < contracts->Get_Count(); ++r) {
    IntfPtr<IContracInfoItem> contract = contracts->Get_Item(r);
    double result = 0;
    if (shareMode) {
      const double shares = contracts->Get_TotalShares();
      if (shares > 0)
        result = InContractCurrency(CurrenciesPlugin, *contracts, *contract,
                                    contract->Get_Shares() * contracts->Get_TotalSum(false) / shares * ABooking.FPercent / 100);
    } else {
      result = contract->Get_OrigAmount() * ABooking.FPercent / 100;
    }
    double amountLeft = result;
    for (int s = 0; s < ACalcRows.RecordCount(); ++s) {
      const auto value = [&](const char* AField) { return ACalcRows.Value(s, QLatin1String(AField)); };
      // A row applies when validprcfrom < percent <= validprcto, e.g. a row from 0 to 5 takes 5%
      // but not 0%. Every matching row books.
      if (!(FloatOf(value("validprcfrom")) < ABooking.FPercent && ABooking.FPercent <= FloatOf(value("validprcto"))))
        continue;
      const int mode = int(Int64Of(value("percentmode")));
      if (mode < 0 || mode > 2)
        throw Exception(QStringLiteral("wrong percentmode found in configuration!"));
      const double percent = FloatOf(value("percent"));
      // By percentmode the base is the result, the investment, or what earlier matching rows left.
      // Example: result 160, a first row at 25% of the result books 40 and leaves 120; a second
      // row at 50% of the amount left books 60.
      const double base = mode == pbDealedResult ? result : mode == pbInvestment ? contract->Get_OrigAmount() : amountLeft;
      const double amount = percent / 100 * base;
      QString text = AList.GetBookingCaptionFmt(mode);
      // Placeholders are replaced case-insensitively; %AMOUNTLEFT% shows the amount before this
      // row's own amount is deducted.
      text.replace(QStringLiteral("%TRNUMBER%"), ABooking.FCaption, Qt::CaseInsensitive);
      text.replace(QStringLiteral("%PERCENTMODE%"), PercentModeCaption(mode), Qt::CaseInsensitive);
      text.replace(QStringLiteral("%PERCENT%"), money(percent), Qt::CaseInsensitive);
      text.replace(QStringLiteral("%INVESTMENT%"), money(contract->Get_OrigAmount()), Qt::CaseInsensitive);
      text.replace(QStringLiteral("%AMOUNTLEFT%"), money(amountLeft), Qt::CaseInsensitive);
      text.replace(QStringLiteral("%AMOUNTNEW%"), money(result), Qt::CaseInsensitive);
      amountLeft -= amount;
      const qint64 rowID = Int64Of(value("id"));
      const int bookingMode = int(Int64Of(value("bookingmode")));
      // A null pay record type becomes -1.
      const qint64 payType = value("payrecordtypeid").isNull() ? -1 : Int64Of(value("payrecordtypeid"));
      // The split divides the row's amount by each trader's share of the sum, e.g. 60 with traders
      // at 2% and 1% of 3% books 40 and 20.
      if (AList.FGroupBookings && value("handlersplit").toBool()) {
        const double total = AList.SummaryItem().FPercent;
        if (total == 0) {
          // Shares of a sum of 0 are undefined: the amount stays whole, without trader.
          WriteCalcLog(GetText(QStringLiteral("IDS_NOSPLIT")));
          PostBookingByMode(bookingMode, contracts.get(), r, rowID, 0, payType, ABooking.FValDate, amount, result, text);
          continue;
        }
        WriteCalcLog(FormatText(QStringLiteral("IDS_DEALSPLIT"), {AList.DealerCount()}));
        for (const TBookingItem& dealer : AList.GetDealerItems())
          PostBookingByMode(bookingMode, contracts.get(), r, rowID, dealer.FHandlerID, payType, ABooking.FValDate,
                            amount * dealer.FPercent / total, result, text);
      } else {
        PostBookingByMode(bookingMode, contracts.get(), r, rowID, ABooking.FHandlerID, payType, ABooking.FValDate,
                          amount, result, text);
      }
    }
  }
}

void TdmPluginPCMMain::PostBookingByMode(int BookingMode, IContractInfos* CInfo, int AContractIndex,
                                         qint64 ExecuteDBID, qint64 HandlerDBID, qint64 PayRecordTypeDBID,
                                         TDateTime ValDate, double Amount, double AmountIncome, const QString& Descr) {
  INWMCalcExtFunc& engine = Engine();
  // Bookings name the contract by its database id.
  const qint64 contract = CInfo->Get_Item(AContractIndex)->Get_DBID();
  // Both amounts go through TradingAmount before either call below.
  Amount = TradingAmount(Amount);
  AmountIncome = TradingAmount(AmountIncome);
  bool booked = false;
  switch (BookingMode) {
    case 1:
    case 2:
    // Modes 1 to 3 share one gross call and differ only in two flags: the first is on from mode 2,
    // the second only at mode 3.
    case 3: {
      qint64 grossID = -1;
      booked = engine.Do_AddProductBruttoRecord(CInfo, ExecuteDBID, -1, contract, PayRecordTypeDBID, HandlerDBID,
                                                ValDate, Descr, Amount, AmountIncome, grossID, BookingMode >= 2,
                                                BookingMode == 3, 0, {}, {}, abbmDefault, false, nullptr, 0, -1,
                                                matAmount);
      break;
    }
    case 4:
      // The engine books a contract-account row's income amount: the row's own amount, never the whole
      // result (which every matching row would book again).
      booked = engine.Do_AddProductAccountRecord(CInfo, ExecuteDBID, contract, PayRecordTypeDBID, HandlerDBID, ValDate,
                                                 Descr, Amount, Amount, 0, nullptr, 0, -1);
      break;
    default:
      throw Exception(QStringLiteral("wrong bookingmode found in configuration!"));
  }
  // An engine refusal in either mode aborts the run.
  if (!booked)
    throw EAbort();
}
