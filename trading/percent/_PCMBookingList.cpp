/*
 * Keeps two record sets: the read-only product type groups, ordered by descr then id, and the
 * bookings of whichever group row is current. Moving in the group set calls GroupChanged, which
 * stores or drops a pending booking, then closes or re-reads the bookings; every read first passes
 * OnBeforeLoad, where CustomFilter fills the group, calc pass and value date filters from the
 * current group, FDontShowCalced and FPeriod. A notifier resets calcpassid before a new row is
 * first written, and the editing commands refuse bookings with a calcpassid above 0.
 */
#include "host/data/WriteRights.h"
#include "trading/percent/_PCMBookingList.h"

#include "trading/percent/_dmPluginPCMMain.h"

#include "host/data/CatalogueSchema.h"
#include "host/data/ClientSQL.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/Exceptions.h"

#include <algorithm>

namespace {
const QString CalcPassField = QStringLiteral("calcpassid");
const QString GroupField = QStringLiteral("producttypegroupid");
const QString ValDateField = QStringLiteral("valdate");
// Indexes into the bookings filters; they must follow the order of the AddFilter calls in the
// constructor.
enum { fiGroup = 0, fiCalcPass = 1, fiValFrom = 2, fiValTo = 3 };
}  // namespace

TPCMBookingList::TPCMBookingList(TDatabase& ADb) : FDb(ADb), FLang(QStringLiteral(":/nwm/percent/language.json")) {
  FLang.SetLanguage(TCVBLang::ActiveLanguage());
  qvrsProductTypeGroups = std::make_unique<TQVRecordSet>(ADb, QStringLiteral("nwm_producttypegroups"));
  qvrsProductTypeGroups->AddOrder(QStringLiteral("descr"));
  qvrsProductTypeGroups->AddOrder(QStringLiteral("id"));
  qvrsProductTypeGroups->SetReadOnly(true);
  // Every change of the current group row re-reads the bookings for it.
  qvrsProductTypeGroups->OnAfterRecordChange = [this](TQVCustomRecordSet*, int) { GroupChanged(); };

  qvrsBookings = std::make_unique<TQVRecordSet>(ADb, QStringLiteral("pcm_bookings"));
  TDBSchemaFilters& filters = qvrsBookings->Filters();
  // The 0 values are placeholders that CustomFilter replaces before each load.
  filters.AddFilter(GroupField, 0);
  filters.AddFilter(CalcPassField, 0);
  filters.AddFilter(ValDateField, 0.0, qftGreaterEqual);
  filters.AddFilter(ValDateField, 0.0, qftLessEqual);
  qvrsBookings->AddSchemaVariable(GroupField, 0);
  qvrsBookings->AddOrder(ValDateField);
  qvrsBookings->AddOrder(QStringLiteral("id"));
  for (const QString& field : {QStringLiteral("handlerid"), QStringLiteral("producttypeid"), GroupField})
    qvrsBookings->SetLoadLookupValues(field, true);
  qvrsBookings->OnBeforeLoad = [this](TQVCustomRecordSet*) { CustomFilter(); };
  // Each change of the current booking reports whether it may be edited.
  qvrsBookings->OnAfterRecordChange = [this](TQVCustomRecordSet*, int) {
    if (OnCanEditChanged)
      OnCanEditChanged(CanEditCurrent());
  };
  // Only the before-write notice is acted on.
  FNotifier.OnRecordNotify = [this](TQVRecordSetNotifier*, int ACode, int ARecNo) {
    if (ACode == rnBeforeWrite)
      BeforeWrite(ARecNo);
  };
  FNotifier.SetRecordSet(qvrsBookings.get());
}

TPCMBookingList::~TPCMBookingList() = default;

void TPCMBookingList::AfterShow() {
  if (!FShown) {
    // The first show sets the current month with FInDateProbChange raised, which RefreshIfShown
    // checks.
    FInDateProbChange = true;
    FPeriod.SetCurrentMonth();
    FInDateProbChange = false;
  }
  FShown = true;
  qvrsProductTypeGroups->Active() ? qvrsProductTypeGroups->Refresh() : qvrsProductTypeGroups->Open();
  // Called in any case, so the bookings are read even when opening or refreshing the groups did
  // not move the current group row.
  GroupChanged();
}

qint64 TPCMBookingList::CurrentGroupID() const {
  const int recNo = qvrsProductTypeGroups->ActiveRecNo();
  // 0 when no group row is current, which GroupChanged treats as no group.
  return recNo >= 0 ? qvrsProductTypeGroups->Value(recNo, QStringLiteral("id")).toLongLong() : 0;
}

// Without a current group the results are closed, else read for it.
void TPCMBookingList::GroupChanged() {
  // Before the first show nothing is read.
  if (!FShown)
    return;
  // A pending result of the group left is stored first; one that cannot be stored is dropped, saying why.
  if (HasPending()) {
    try {
      qvrsBookings->Post();
    } catch (const Exception& e) {
      qvrsBookings->Cancel();
      if (OnError)
        OnError(e.Message());
    }
  }
  if (CurrentGroupID() <= 0)
    qvrsBookings->Close();
  else
    qvrsBookings->Refresh();
}

void TPCMBookingList::CustomFilter() {
  TDBSchemaFilters& filters = qvrsBookings->Filters();
  const qint64 group = CurrentGroupID();
  // The group id goes both into the filter and into schema variable 0.
  filters[fiGroup].Value = group;
  qvrsBookings->SetSchemaVariable(0, group);
  // The calc pass filter, with value 0, is active only while settled bookings are hidden.
  filters[fiCalcPass].Active = FDontShowCalced;
  // An invalid date switches its bound off, so a period with no start date reads every booking up
  // to its end.
  filters[fiValFrom].Active = FPeriod.From.isValid();
  if (FPeriod.From.isValid())
    filters[fiValFrom].Value = FPeriod.FilterFrom();
  filters[fiValTo].Active = FPeriod.To.isValid();
  if (FPeriod.To.isValid())
    filters[fiValTo].Value = FPeriod.FilterTo();
}

bool TPCMBookingList::HasPending() const {
  return qvrsBookings->State() == rsEdit || qvrsBookings->State() == rsInsert;
}

void TPCMBookingList::PostPending() {
  if (HasPending())
    qvrsBookings->Post();
}

void TPCMBookingList::CancelPending() {
  if (HasPending())
    qvrsBookings->Cancel();
}

// Posting comes first and may throw; the new filter value is then already set but the bookings are
// not re-read.
void TPCMBookingList::RefreshIfShown() {
  PostPending();
  if (FShown && !FInDateProbChange && qvrsBookings->Active())
    qvrsBookings->Refresh();
}

void TPCMBookingList::SetDateFrom(const QDate& ADate) {
  FPeriod.From = ADate;
  RefreshIfShown();
}

void TPCMBookingList::SetDateTo(const QDate& ADate) {
  FPeriod.To = ADate;
  RefreshIfShown();
}

void TPCMBookingList::MonthBack() {
  FPeriod.StepMonth(-1);
  RefreshIfShown();
}

void TPCMBookingList::MonthForward() {
  FPeriod.StepMonth(1);
  RefreshIfShown();
}

void TPCMBookingList::WholeYear() {
  FPeriod.SetCurrentYear();
  RefreshIfShown();
}

void TPCMBookingList::SetDontShowCalced(bool AValue) {
  FDontShowCalced = AValue;
  RefreshIfShown();
}

// Returns an empty list when the field is missing or not a lookup; otherwise id and display text
// of the lookup table. Product types are limited to the current group and this module. The stable
// case-insensitive sort keeps the query order for equal texts, so "abc" comes before "Abd".
TChoiceList TPCMBookingList::LookupChoices(const QString& AField) const {
  const int index = qvrsBookings->IndexOfField(AField);
  if (index < 0 || !qvrsBookings->Field(index).IsLookup())
    return {};
  const TCatalogueField& field = qvrsBookings->Field(index);
  TClientSQL sql(FDb, field.LookupTable, csaSelect);
  sql.AddField(QStringLiteral("id"));
  sql.AddField(field.LookupDisplayField);
  // Only product types of the current group that this module settles can be chosen.
  if (AField == QLatin1String("producttypeid")) {
    sql.Filters().AddFilter(GroupField, CurrentGroupID());
    sql.Filters().AddFilter(QStringLiteral("calc_module"), QLatin1String(TdmPluginPCMMain::CalcItemIdentifier));
  }
  sql.Execute();
  TChoiceList choices;
  for (const QVariantList& row : sql.Rows())
    choices.append({row[0].toLongLong(), row[1].toString()});
  std::stable_sort(choices.begin(), choices.end(),
                   [](const auto& A, const auto& B) { return A.second.compare(B.second, Qt::CaseInsensitive) < 0; });
  return choices;
}

// An empty reason means the bookings may be written.
QString TPCMBookingList::ReadOnlyReason() const { return ChangeRefusal(FDb, qvrsBookings->SchemaName()); }

bool TPCMBookingList::CanEditCurrent() const {
  if (!qvrsBookings->Active() || !ReadOnlyReason().isEmpty())
    return false;
  const int recNo = qvrsBookings->ActiveRecNo();
  // Editable means the set is open, the user may write, a row is current and its calcpassid is 0
  // or below.
  return recNo >= 0 && qvrsBookings->Value(recNo, CalcPassField).toLongLong() <= 0;
}

// A result added here is stored open in its first store: a pass never counts it as its own.
void TPCMBookingList::BeforeWrite(int ARecNo) {
  // Only rows being inserted are changed, so a stored booking keeps its calcpassid.
  if (qvrsBookings->State() == rsInsert && qvrsBookings->Value(ARecNo, CalcPassField).toLongLong() != 0)
    qvrsBookings->SetValue(CalcPassField, 0);
}

void TPCMBookingList::NewBooking() {
  PostPending();
  if (!qvrsBookings->Active())
    throw EQVUserMessageException(FLang.Text(QStringLiteral("IDS_NOGROUP")));
  qvrsBookings->Append();
  // A new booking is dated today.
  qvrsBookings->SetValue(ValDateField, Date());
}

void TPCMBookingList::CopyBooking() {
  PostPending();
  TQVRecordSet& set = *qvrsBookings;
  // A closed set or no current row counts as nothing to copy.
  const int source = set.Active() ? set.ActiveRecNo() : -1;
  if (source < 0)
    throw EQVUserMessageException(FLang.Text(QStringLiteral("IDS_NOBOOKING")));
  QVariantMap values;
  // Values are read from the source row before Append moves the set; id and the row version are
  // left for the new row.
  for (int i = 0; i < set.FieldCount(); ++i) {
    const QString name = set.Field(i).Name;
    if (name != QLatin1String("id") && name != TCatalogueSchema::RowVersionField())
      values.insert(name, set.Value(source, name));
  }
  set.Append();
  for (auto it = values.cbegin(); it != values.cend(); ++it)
    set.SetValue(it.key(), it.value());
  // The copy is always open, even when the source was settled.
  set.SetValue(CalcPassField, 0);
}

void TPCMBookingList::DeleteBookings() {
  // A pending edit is dropped, not stored, before deleting.
  CancelPending();
  TQVRecordSet& set = *qvrsBookings;
  if (!set.Active())
    return;
  QList<int> rows = set.SelectedRecNos();
  if (rows.isEmpty() && set.ActiveRecNo() >= 0)
    rows = {set.ActiveRecNo()};
  QList<qint64> ids;
  // Every row is checked before any is deleted, so one settled booking stops the whole delete with
  // nothing removed.
  for (int recNo : rows) {
    if (set.Value(recNo, CalcPassField).toLongLong() > 0)
      throw EQVUserMessageException(FLang.Format(QStringLiteral("IDS_SETTLEDBOOKING"), {set.Value(recNo, QStringLiteral("descr")).toString()}));
    // Rows are kept as ids because deleting shifts record numbers; each is found again with
    // Locate.
    ids.append(set.Value(recNo, QStringLiteral("id")).toLongLong());
  }
  TScopedTransaction scope(FDb);
  for (qint64 id : ids)
    if (set.Locate(QStringLiteral("id"), id))
      set.Delete();
  // Reached only when every delete succeeded; a throw leaves the scope uncommitted.
  scope.Commit();
}
