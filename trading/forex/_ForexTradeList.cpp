/*
 * Drives the forex trades list without a widget, using one record set over forex_trades whose four
 * filters sit at fixed positions. CustomFilter fills those filters from the period, the
 * settled-trades switch and the product filter before each load. Each filter setter stores its
 * state, posts any pending row and reads the trades again once the form has been shown. Writes
 * pass through the notifier to BeforeWrite, which refuses end dates on or before the latest
 * executed calculation pass and clears the settled markers of inserted rows. Copy refuses when
 * there is no current row, and delete refuses the whole selection when any trade in it is settled.
 */
#include "host/data/WriteRights.h"
#include "trading/forex/_ForexTradeList.h"

#include "trading/forex/_dmForexaMain.h"

#include "host/calc/INWMCalcExtFunc.h"
#include "host/data/CatalogueSchema.h"
#include "host/data/ClientSQL.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"

#include <algorithm>

namespace {
const QString CalcPassField = QStringLiteral("calcpassid");
const QString EndDateField = QStringLiteral("tradeenddate");
const QString ProductTypeField = QStringLiteral("producttypeid");
// Positions of the list's filters.
enum { fiCalcPass = 0, fiEndFrom = 1, fiEndTo = 2, fiProductType = 3 };

// The columns per mode: cmNoPIP, cmSimplePIP, cmPIP, cmNoPIPCom.
struct TColumnRule {
  const char* Column;
  // Indexed by the TCalcMode value, so the order must stay cmNoPIP (0) to cmNoPIPCom (3).
  bool Shown[4];
};
// For example, in cmSimplePIP (index 1) only dealedvol, pipwin and tradedate show among these
// columns.
constexpr TColumnRule ColumnRules[] = {
    {"dealedvol", {false, true, true, true}},        {"pipwin", {false, true, true, false}},
    {"sideid", {false, false, true, true}},          {"exrate1", {false, false, true, true}},
    {"exrate2", {false, false, true, false}},        {"fromcurrencyid", {false, false, true, false}},
    {"amount", {true, false, false, true}},          {"importcalcpassid", {true, false, false, false}},
    {"payrecordtypeid", {true, false, false, false}}, {"amountcom", {false, false, false, true}},
    {"posdescr", {false, false, false, true}},       {"ordertype", {false, false, false, true}},
    {"tradedate", {true, true, true, false}},
};

// The date up to which runs have settled (MinDateTime when there is no engine or no run).
TDateTime LatestExecutedPass() {
  IMainInterface* main = HostMainInterface();
  void* found = nullptr;
  // Without a main interface, or without a plugin offering INWMCalcExtFunc, there is no settled
  // date, so CheckRecord accepts every end date.
  if (!main || !main->GetPluginInterface(INWMCalcExtFunc::IID, &found))
    return MinDateTime;
  IntfPtr<INWMCalcExtFunc> engine = IntfPtr<INWMCalcExtFunc>::adopt(static_cast<INWMCalcExtFunc*>(found));
  return engine->Get_LatestExecuteCalcPass();
}

TFormatSettings UserFormats() {
  IMainInterface* main = HostMainInterface();
  // Without a main interface, dates are formatted with German settings.
  return main ? main->FormatSettings() : TFormatSettings::German();
}

// Rows of (id, text) as choices by text, then id.
TChoiceList SortedChoices(const QList<QVariantList>& ARows) {
  TChoiceList choices;
  for (const QVariantList& row : ARows)
    choices.append({row[0].toLongLong(), row[1].toString()});
  // Sorts case-insensitively by text; rows with equal texts keep the order in which they were
  // read.
  std::stable_sort(choices.begin(), choices.end(), [](const auto& A, const auto& B) {
    return A.second.compare(B.second, Qt::CaseInsensitive) < 0;
  });
  return choices;
}

// Moves the set's current row to the row of AID after a reload (the first row when it is gone).
void LocateID(TQVRecordSet& ASet, qint64 AID) {
  // When the id is gone from a non-empty set, the current row falls back to the first row; on an
  // empty set the position is left unchanged.
  if (!ASet.Locate(QStringLiteral("id"), AID) && ASet.RecordCount() > 0)
    ASet.First();
}
}  // namespace

// Built once from ColumnRules, in the table's order.
const QStringList TForexTradeList::ModeColumns = [] {
  QStringList columns;
  for (const TColumnRule& rule : ColumnRules)
    columns.append(QLatin1String(rule.Column));
  return columns;
}();

bool TForexTradeList::ColumnVisible(TCalcMode AMode, const QString& AColumn) {
  for (const TColumnRule& rule : ColumnRules)
    if (AColumn == QLatin1String(rule.Column))
      return rule.Shown[AMode];
  // Columns that are not in ColumnRules show in every mode.
  return true;
}

TForexTradeList::TForexTradeList(TDatabase& ADb, TSettingsStore& ASettings)
    : FDb(ADb), FSettings(ASettings), FLang(QStringLiteral(":/nwm/forex/language.json")) {
  FLang.SetLanguage(TCVBLang::ActiveLanguage());
  qvrsForexTrades = std::make_unique<TQVRecordSet>(ADb, QStringLiteral("forex_trades"));
  TDBSchemaFilters& filters = qvrsForexTrades->Filters();
  // The filters are added in the order fixed by fiCalcPass to fiProductType, and CustomFilter
  // addresses them by those positions, so reordering these lines breaks it.
  filters.AddFilter(CalcPassField, 0);
  filters.AddFilter(EndDateField, 0.0, qftGreaterEqual);
  filters.AddFilter(EndDateField, 0.0, qftLessEqual);
  filters.AddFilter(ProductTypeField, 0);
  // Schema variable 0 carries the product type that new trades get; it is -1 while the product
  // filter is off.
  qvrsForexTrades->AddSchemaVariable(ProductTypeField, -1);
  qvrsForexTrades->AddOrder(QStringLiteral("tradedate"));
  qvrsForexTrades->AddOrder(QStringLiteral("id"));
  for (const QString& field : {QStringLiteral("currencyid"), QStringLiteral("fromcurrencyid"), QStringLiteral("handlerid"),
                               ProductTypeField, QStringLiteral("payrecordtypeid"), QStringLiteral("exratestampid")})
    qvrsForexTrades->SetLoadLookupValues(field, true);
  // Refills the filters from the current state before every load, so Open and Refresh both see the
  // latest settings.
  qvrsForexTrades->OnBeforeLoad = [this](TQVCustomRecordSet*) { CustomFilter(); };
  qvrsForexTrades->OnAfterRecordChange = [this](TQVCustomRecordSet*, int) {
    if (OnCanEditChanged)
      OnCanEditChanged(CanEditCurrent());
  };
  // Only rnBeforeWrite is handled: BeforeWrite throws to stop the row from being stored.
  FNotifier.OnRecordNotify = [this](TQVRecordSetNotifier*, int ACode, int ARecNo) {
    if (ACode == rnBeforeWrite)
      BeforeWrite(ARecNo);
  };
  FNotifier.SetRecordSet(qvrsForexTrades.get());
}

TForexTradeList::~TForexTradeList() = default;

void TForexTradeList::AfterShow() {
  // Only the first show sets the period to the current month. The flag makes RefreshIfShown do
  // nothing while the period changes.
  if (!FShown) {
    FInDateProbChange = true;
    FPeriod.SetCurrentMonth();
    FInDateProbChange = false;
  }
  FShown = true;
  // A pending row is stored before the re-read. The set is opened at the first show and refreshed
  // on every later show.
  PostPending();
  if (qvrsForexTrades->Active())
    qvrsForexTrades->Refresh();
  else
    qvrsForexTrades->Open();
}

void TForexTradeList::CustomFilter() {
  TDBSchemaFilters& filters = qvrsForexTrades->Filters();
  // When active, this filter on calcpassid = 0 keeps settled trades out of the list.
  filters[fiCalcPass].Active = FDontShowCalced;
  // An invalid date leaves that side of the period open.
  filters[fiEndFrom].Active = FPeriod.From.isValid();
  if (FPeriod.From.isValid())
    filters[fiEndFrom].Value = FPeriod.FilterFrom();
  filters[fiEndTo].Active = FPeriod.To.isValid();
  if (FPeriod.To.isValid())
    filters[fiEndTo].Value = FPeriod.FilterTo();
  filters[fiProductType].Active = FProdFilter;
  filters[fiProductType].Value = FProductTypeID;
}

bool TForexTradeList::HasPending() const {
  return qvrsForexTrades->State() == rsEdit || qvrsForexTrades->State() == rsInsert;
}

void TForexTradeList::PostPending() {
  if (HasPending())
    qvrsForexTrades->Post();
}

void TForexTradeList::CancelPending() {
  if (HasPending())
    qvrsForexTrades->Cancel();
}

void TForexTradeList::RefreshIfShown() {
  PostPending();
  // Before the first show nothing is read; AfterShow later opens the set with whatever filters are
  // then in place.
  if (FShown && !FInDateProbChange)
    qvrsForexTrades->Refresh();
}

void TForexTradeList::SetDateFrom(const QDate& ADate) {
  FPeriod.From = ADate;
  RefreshIfShown();
}

void TForexTradeList::SetDateTo(const QDate& ADate) {
  FPeriod.To = ADate;
  RefreshIfShown();
}

void TForexTradeList::MonthBack() {
  FPeriod.StepMonth(-1);
  RefreshIfShown();
}

void TForexTradeList::MonthForward() {
  FPeriod.StepMonth(1);
  RefreshIfShown();
}

void TForexTradeList::WholeYear() {
  FPeriod.SetCurrentYear();
  RefreshIfShown();
}

void TForexTradeList::SetDontShowCalced(bool AValue) {
  FDontShowCalced = AValue;
  RefreshIfShown();
}

void TForexTradeList::SetProdFilter(bool AValue) {
  PostPending();
  FProdFilter = AValue;
  // Turning the filter on with no type chosen picks the first type by name. SetProductTypeID then
  // sets the variable and refreshes, hence the early return. With no product types at all, the
  // filter is on with id 0.
  if (AValue && FProductTypeID <= 0) {
    const TChoiceList choices = ProductTypeChoices();
    if (!choices.isEmpty()) {
      SetProductTypeID(choices.first().first.toLongLong());
      return;
    }
  }
  // The list follows the box at once (the variable too, so new trades get the filtered product type).
  qvrsForexTrades->SetSchemaVariable(0, FProdFilter ? FProductTypeID : -1);
  RefreshIfShown();
}

void TForexTradeList::SetProductTypeID(qint64 AID) {
  PostPending();
  // Zero or negative ids are stored as 0, meaning no type is chosen.
  FProductTypeID = AID > 0 ? AID : 0;
  qvrsForexTrades->SetSchemaVariable(0, FProdFilter ? FProductTypeID : -1);
  RefreshIfShown();
}

TChoiceList TForexTradeList::ProductTypeChoices() const {
  TClientSQL sql(FDb, QStringLiteral("nwm_producttypes"), csaSelect);
  sql.AddField(QStringLiteral("id"));
  sql.AddField(QStringLiteral("descr"));
  sql.Execute();
  return SortedChoices(sql.Rows());
}

TChoiceList TForexTradeList::LookupChoices(const QString& AField) const {
  const int index = qvrsForexTrades->IndexOfField(AField);
  // Unknown fields and fields that are not look-ups offer no choices.
  if (index < 0 || !qvrsForexTrades->Field(index).IsLookup())
    return {};
  const TCatalogueField& field = qvrsForexTrades->Field(index);
  TClientSQL sql(FDb, field.LookupTable, csaSelect);
  sql.AddField(QStringLiteral("id"));
  sql.AddField(field.LookupDisplayField);
  // Only product types settled by this module can be chosen.
  if (AField == ProductTypeField)
    sql.Filters().AddFilter(QStringLiteral("calc_module"), QLatin1String(TdmForexaMain::CalcItemIdentifier));
  sql.Execute();
  return SortedChoices(sql.Rows());
}

TChoiceList TForexTradeList::ValueList(const QString& AField) const {
  if (AField == QLatin1String("ordertype"))
    return {{1, FLang.Text(QStringLiteral("IDS_ORDEROPEN"))}, {2, FLang.Text(QStringLiteral("IDS_ORDERCLOSE"))}};
  if (AField == QLatin1String("sideid"))
    return {{1, FLang.Text(QStringLiteral("IDS_SIDELONG"))}, {2, FLang.Text(QStringLiteral("IDS_SIDESHORT"))}};
  return {};
}

bool TForexTradeList::CheckRecord(int ARecNo, int& AWrongFieldIndex, QString& AErrorMsg) const {
  const QVariant end = qvrsForexTrades->Value(ARecNo, EndDateField);
  if (end.isNull())
    return true;  // the settlement's own check names a trade without end date
  const TDateTime latest = LatestExecutedPass();
  // An end date passes when no pass has run or when it lies after the latest pass's day. Days are
  // compared, so time of day is ignored: with a latest pass of 2023-03-31, an end date of
  // 2023-04-01 is accepted and 2023-03-31 is refused.
  if (latest <= MinDateTime || DateOf(end.toDouble()) > DateOf(latest))
    return true;
  AWrongFieldIndex = qvrsForexTrades->IndexOfField(EndDateField);
  // The message names the latest pass's date in the user's date format.
  AErrorMsg = FLang.Format(QStringLiteral("IDS_ARCCI"), {DateToStr(latest, UserFormats())});
  return false;
}

void TForexTradeList::BeforeWrite(int ARecNo) {
  int wrongField = -1;
  QString message;
  // The exception aborts the write, so the row is not stored.
  if (!CheckRecord(ARecNo, wrongField, message))
    throw EQVUserMessageException(message);
  // A trade added here is stored open in its first store: a pass never counts it as its own.
  if (qvrsForexTrades->State() == rsInsert)
    for (const QString& field : {CalcPassField, QStringLiteral("bkdsum"), QStringLiteral("importcalcpassid")})
      if (qvrsForexTrades->Value(ARecNo, field).toDouble() != 0)
        qvrsForexTrades->SetValue(field, 0);
}

QString TForexTradeList::ReadOnlyReason() const { return ChangeRefusal(qvrsForexTrades->Database(), qvrsForexTrades->SchemaName()); }

bool TForexTradeList::CanEditCurrent() const {
  const int recNo = qvrsForexTrades->ActiveRecNo();
  // A recNo below 0 means there is no current row; a calcpassid above 0 marks the trade as
  // settled.
  return recNo >= 0 && ReadOnlyReason().isEmpty() && qvrsForexTrades->Value(recNo, CalcPassField).toLongLong() <= 0;
}

void TForexTradeList::NewTrade() {
  PostPending();
  qvrsForexTrades->Append();
  // A new trade both starts and ends today, so its end date passes CheckRecord only when no pass
  // has yet settled today.
  const TDateTime today = Date();
  qvrsForexTrades->SetValue(QStringLiteral("tradedate"), today);
  qvrsForexTrades->SetValue(EndDateField, today);
}

void TForexTradeList::CopyTrade() {
  PostPending();
  TQVRecordSet& set = *qvrsForexTrades;
  const int source = set.ActiveRecNo();
  // Without a current row there is nothing to copy, so the user gets a message instead of an empty
  // new row.
  if (source < 0)
    throw EQVUserMessageException(FLang.Text(QStringLiteral("IDS_NOTRADE")));
  QVariantMap values;
  for (int i = 0; i < set.FieldCount(); ++i) {
    const TCatalogueField& field = set.Field(i);
    // The id and the row version are not copied, so the copy is appended as a new row.
    if (field.Name == QLatin1String("id") || field.Name == TCatalogueSchema::RowVersionField())
      continue;
    values.insert(field.Name, set.Value(source, field.Name));
  }
  set.Append();
  for (auto it = values.cbegin(); it != values.cend(); ++it)
    set.SetValue(it.key(), it.value());
  // The settled markers are cleared after the values are copied, so even a settled source gives an
  // open, editable copy.
  for (const QString& field : {CalcPassField, QStringLiteral("bkdsum"), QStringLiteral("importcalcpassid")})
    set.SetValue(field, 0);
}

void TForexTradeList::DeleteTrades() {
  // Before deleting, a pending row is dropped, not stored.
  CancelPending();
  TQVRecordSet& set = *qvrsForexTrades;
  QList<int> rows = set.SelectedRecNos();
  // Without a selection only the current row is deleted; with neither a selection nor a current
  // row, nothing is deleted.
  if (rows.isEmpty() && set.ActiveRecNo() >= 0)
    rows = {set.ActiveRecNo()};
  // The whole selection is checked before anything is deleted, so one settled trade refuses them
  // all.
  for (int recNo : rows)
    if (set.Value(recNo, CalcPassField).toLongLong() > 0)
      throw EQVUserMessageException(FLang.Format(QStringLiteral("IDS_SETTLEDTRADE"), {set.Value(recNo, QStringLiteral("descr")).toString()}));
  // Ids are collected before deleting because deleting a row can shift the row numbers of the rows
  // after it; LocateID finds each row again by its id.
  QList<qint64> ids;
  for (int recNo : rows)
    ids.append(set.Value(recNo, QStringLiteral("id")).toLongLong());
  {
    // The deletes are committed together by the single Commit after the loop.
    TScopedTransaction scope(FDb);
    for (qint64 id : ids) {
      LocateID(set, id);
      set.Delete();
    }
    scope.Commit();
  }
}

TForexTradeList::TReportFilter TForexTradeList::ReportFilter() const {
  TReportFilter filter;
  // An invalid date becomes MinDateTime, which marks that side of the report period as open.
  filter.From = FPeriod.From.isValid() ? QDateToDateTime(FPeriod.From) : MinDateTime;
  filter.To = FPeriod.To.isValid() ? QDateToDateTime(FPeriod.To) : MinDateTime;
  // The product type is -1 without the product filter, and 0 when the filter is on with no type
  // chosen.
  filter.ProductTypeDBID = FProdFilter ? FProductTypeID : -1;
  return filter;
}
