/*
 * Holds the state of the commission bookings form without its widgets: a period that yields a
 * start and an end, option checks read from and written back to the user's settings store, and
 * three record sets, of which the commission list drives the other two. The list's custom filter
 * is built from the options and the period on each refresh. Each refresh clears the cache of marks
 * texts and reads the detail rows of the active row again through ActiveRowChanged. The row check
 * refuses value dates already covered by the latest calculation run, and marks hand edits as the
 * clerk's unless FSystemWrite shows that the form itself is writing. Each decision, copy or undo
 * first gets its question text, then posts any pending edit, writes through CommissionChain or
 * CommissionDecision, reads the list again and puts the affected line back under the cursor with
 * ShowCommission.
 */
#include "plugins/src/generalcalc-ui/_CalvaneContractBookingsEditor.h"

#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/calc/CommissionChain.h"
#include "host/calc/ICommissionTrial.h"
#include "host/calc/INWMCalcExtFunc.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/framework/SettingsStore.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>

namespace {
// Section under which RestoreOptions and StoreOptions read and write the option checks, so both
// must use the same key names from OptionKey.
const QString SettingsSection = QStringLiteral("TfrmCalvaneContractBookings");

// Falls back to invariant format settings when no main interface is present, so dates and amounts
// can still be formatted.
TFormatSettings Formats() {
  IMainInterface* main = HostMainInterface();
  return main ? main->FormatSettings() : TFormatSettings::Invariant();
}

// Monday of ISO week AWeek of AYear: week 1 holds 4 January.
TDateTime MondayOfWeek(int AYear, int AWeek) {
  const TDateTime january4 = EncodeDate(AYear, 1, 4);
  // With Monday counted as day 1, subtracting (day - 1) steps back to the Monday on or before 4
  // January; for example, when 4 January is a Thursday (day 4), week 1 starts on 1 January and
  // week 3 starts 14 days later, on 15 January.
  return january4 - (DayOfTheWeek(january4) - 1) + 7.0 * (AWeek - 1);
}
}  // namespace

// The detail set is given commissionid -1, so it shows no rows until ActiveRowChanged supplies a
// real id. FYear comes from today, so WeeksOfYear has a year to work with before InitPeriod runs.
TCalvaneContractBookingsEditor::TCalvaneContractBookingsEditor(TdmCalvaneMain& ADm, TSettingsStore* AUserSettings)
    : FDm(ADm), FUserSettings(AUserSettings),
      FCommissions(std::make_unique<TCommissionRecordSet>(HostDatabaseRef(), QStringLiteral("nwmgc_commissions"))),
      FCommissionDetails(std::make_unique<TQVRecordSet>(HostDatabaseRef(), QStringLiteral("nwmgc_commission_details"))),
      FPayRecordTypes(std::make_unique<TQVRecordSet>(HostDatabaseRef(), QStringLiteral("nwm_payrecordtype"))) {
  FCommissions->AddOrder(QStringLiteral("id"));
  // Both callbacks capture this; the record sets are unique_ptr members, so they are destroyed
  // with the editor and never call back into a dead object.
  FCommissions->OnCustomFilter = [this](TDBSchemaFilters& AFilters) { ListCustomFilter(AFilters); };
  FCommissions->OnCheckRecord = [this](TQVCustomRecordSet*, int ARecNo, bool& AResult, int& AField, QString& AMessage) {
    CheckRecord(ARecNo, AResult, AField, AMessage);
  };
  FCommissionDetails->SetFilter(QStringLiteral("commissionid"), -1);
  FCommissionDetails->AddSchemaVariable(QStringLiteral("commissionid"), -1);
  FCommissionDetails->AddOrder(QStringLiteral("id"));
  FPayRecordTypes->AddOrder(QStringLiteral("id"));
  FYear = YearOf(Date());
  // Runs last, so a check stored for the user overrides the defaults in FOptions; when nothing is
  // stored, those defaults stay.
  RestoreOptions();
}

TCalvaneContractBookingsEditor::~TCalvaneContractBookingsEditor() = default;

QString TCalvaneContractBookingsEditor::Text(const QString& AKey) const { return FDm.GetText(AKey); }

// ---- Period

void TCalvaneContractBookingsEditor::SetYear(int AYear) {
  FYear = AYear;
  // Clamps the week again for the new year: week 53 chosen in a 53-week year becomes week 52 in a
  // year with 52 weeks.
  SetWeek(FWeek);
}

void TCalvaneContractBookingsEditor::SetWeek(int AWeek) { FWeek = qBound(1, AWeek, WeeksOfYear()); }

// Before any year is set (FYear 0), answers 52 so clamping still has an upper bound.
int TCalvaneContractBookingsEditor::WeeksOfYear() const { return FYear > 0 ? WeeksInAYear(FYear) : 52; }

void TCalvaneContractBookingsEditor::InitPeriod() {
  const TDateTime today = Date();
  FYear = YearOf(today);
  int isoYear = FYear;
  const int week = WeekOfTheYear(today, isoYear);
  // In early January today may fall in the last ISO week of the year before, for example week 53,
  // which the clamp limits to this year's count.
  FWeek = qBound(1, week, WeeksOfYear());
  FMonth = MonthOf(today);
  // Month 8 gives (8 - 1) / 3 + 1 = 3, the third quarter.
  FQuarter = (FMonth - 1) / 3 + 1;
  FKind = pkMonth;
}

TDateTime TCalvaneContractBookingsEditor::PeriodStart() const {
  // No year means no period; both ends then read as MinDateTime, the same value the list filter
  // uses for no date.
  if (FYear <= 0)
    return MinDateTime;
  switch (FKind) {
  case pkWeek:
    return MondayOfWeek(FYear, FWeek);
  case pkMonth:
    return EncodeDate(FYear, FMonth, 1);
  case pkQuarter:
    // Quarter 3 starts in month 3 * 3 - 2 = 7, July.
    return EncodeDate(FYear, FQuarter * 3 - 2, 1);
  case pkYear:
    return EncodeDate(FYear, 1, 1);
  case pkNone:
    break;
  }
  return MinDateTime;
}

TDateTime TCalvaneContractBookingsEditor::PeriodEnd() const {
  if (FYear <= 0)
    return MinDateTime;
  const TDateTime start = PeriodStart();
  switch (FKind) {
  case pkWeek:
    // EndOfTheDay of Sunday is 23:59:59.999, and subtracting 999 ms gives 23:59:59, the same
    // whole-second end that the month, quarter and year cases produce.
    return IncMilliSecond(EndOfTheDay(start + 6), -999);
  case pkMonth:
    // One second before the first of the next month, for example 31 January 23:59:59 for a January
    // period.
    return IncSecond(IncMonth(start, 1), -1);
  case pkQuarter:
    return IncSecond(IncMonth(start, 3), -1);
  case pkYear:
    return IncSecond(IncMonth(start, 12), -1);
  case pkNone:
    break;
  }
  return MinDateTime;
}

QString TCalvaneContractBookingsEditor::PeriodCaption() const {
  const TFormatSettings formats = Formats();
  return FDm.FormatText(QStringLiteral("IDS_FLTCAP"),
                        {DateTimeToStr(PeriodStart(), formats), DateTimeToStr(PeriodEnd(), formats)});
}

// ---- Options

QString TCalvaneContractBookingsEditor::OptionKey(TOption AOption) {
  // Indexed by TOption, so the order of these names must match the enum; the array size opCount
  // makes a missing entry leave a null pointer rather than shift the others.
  static const char* const keys[opCount] = {"cbHideAssigned",        "cbHideCalced",          "cbHideExpected",
                                            "cbHideUnExpected",      "cbFilterComListByDate", "cbUseExactPeriodMatch",
                                            "cbMatchOnlySameAmountSign", "cbExactSingleBookingsMode"};
  return QLatin1String(keys[AOption]);
}

void TCalvaneContractBookingsEditor::SetOption(TOption AOption, bool AValue) { FOptions[AOption] = AValue; }

void TCalvaneContractBookingsEditor::RestoreOptions() {
  if (!FUserSettings)
    return;
  // Only the options before opExactSingleBookingsMode are read; that last option is forced off on
  // every restore, whatever was stored. The current value serves as the default when a key is
  // missing.
  for (int option = 0; option < opExactSingleBookingsMode; ++option)
    FOptions[option] = FUserSettings->ReadBoolean(SettingsSection, OptionKey(TOption(option)), FOptions[option]);
  FOptions[opExactSingleBookingsMode] = false;
}

void TCalvaneContractBookingsEditor::StoreOptions() const {
  if (!FUserSettings)
    return;
  // Writes the same range that RestoreOptions reads, so opExactSingleBookingsMode is never stored.
  for (int option = 0; option < opExactSingleBookingsMode; ++option)
    FUserSettings->WriteBoolean(SettingsSection, OptionKey(TOption(option)), FOptions[option]);
}

// ---- Commission list

void TCalvaneContractBookingsEditor::ListCustomFilter(TDBSchemaFilters& AFilters) {
  // A calcpassid above 0 means a run has booked the line, so keeping calcpassid <= 0 hides the
  // booked lines.
  if (FOptions[opHideCalced])
    AFilters.AddFilter(QStringLiteral("calcpassid"), 0, qftLessEqual);
  if (FOptions[opHideAssigned]) {
    // A commission without contract may hold none at all.
    AFilters.AddFilterGroup(qfgOpen);
    // contractid <= 0 or NULL, grouped so the OR does not bind to the other filters.
    AFilters.AddFilter(QStringLiteral("contractid"), 0, qftLessEqual);
    AFilters.AddFilter(QStringLiteral("contractid"), QVariant(), qftEqual, qflOr);
    AFilters.AddFilterGroup(qfgClose);
  }
  if (!FOptions[opFilterComListByDate])
    return;
  const TDateTime start = PeriodStart(), end = PeriodEnd();
  // A commission without period start is found by its value date; no date reads as the smallest.
  AFilters.AddFilterGroup(qfgOpen);
  AFilters.AddFilterGroup(qfgOpen);
  AFilters.AddFilter(QStringLiteral("periodfrom"), start, qftGreaterEqual);
  AFilters.AddFilter(QStringLiteral("periodfrom"), end, qftLessEqual);
  AFilters.AddFilterGroup(qfgClose);
  AFilters.AddFilterGroup(qfgOpen, qflOr);
  AFilters.AddFilter(QStringLiteral("periodfrom"), MinDateTime, qftLessEqual);
  AFilters.AddFilter(QStringLiteral("valdate"), start, qftGreaterEqual);
  AFilters.AddFilter(QStringLiteral("valdate"), end, qftLessEqual);
  AFilters.AddFilterGroup(qfgClose);
  AFilters.AddFilterGroup(qfgClose);
}

void TCalvaneContractBookingsEditor::RefreshList() {
  // Marks texts depend on chain state that a refresh may have changed, so the cache is emptied
  // before reading.
  FMarks.clear();
  FCommissions->Refresh();
  // Keeps the detail rows in step with the row that is current after the refresh.
  ActiveRowChanged();
}

void TCalvaneContractBookingsEditor::ActiveRowChanged() {
  if (!FCommissions->Active()) {
    FCommissionDetails->Close();
    return;
  }
  // RecNo equal to RecordCount means there is no current record (an empty list, or the append
  // position), so id -1 leaves the details empty.
  const bool row = FCommissions->RecNo() < FCommissions->RecordCount();
  const qint64 id = row ? FCommissions->AsInteger(QStringLiteral("id")) : -1;
  // The details of a booked line are as read-only as the line's amounts.
  FCommissionDetails->SetReadOnly(row && FCommissions->AsInteger(QStringLiteral("calcpassid")) > 0);
  FCommissionDetails->SetFilter(QStringLiteral("commissionid"), id);
  // Variable 0 is the commissionid variable added in the constructor; the filter and the variable
  // are set together to the same id.
  FCommissionDetails->SetSchemaVariable(0, id);
  FCommissionDetails->Refresh();
}

const QStringList& TCalvaneContractBookingsEditor::BookedLockedFields() {
  // Fields that stay fixed on a row once calcpassid >= 1. IsFieldEditable checks them by name, so
  // a renamed column must be renamed here as well.
  static const QStringList fields = {"valdate",         "contractid", "commissiontypeid",
                                     "dvol",            "amountincome", "amount",
                                     "commissionreasonid", "contractcancellationheight", "iscalculationdisabled"};
  return fields;
}

bool TCalvaneContractBookingsEditor::IsFieldEditable(int ARecNo, const QString& AField) const {
  // An edited pass or key would book a commission twice or hide it from every run; the booking date is
  // the run's.
  if (AField == u"id" || AField == u"calcpassid" || AField == u"bookdate")
    return false;
  if (ARecNo < 0 || ARecNo >= FCommissions->RecordCount())
    return true;  // a row being appended
  // An unbooked row (calcpassid 0 or NULL) may edit every field except the three above; a booked
  // row may edit only fields outside BookedLockedFields.
  return FCommissions->Value(ARecNo, QStringLiteral("calcpassid")).toLongLong() < 1 || !BookedLockedFields().contains(AField);
}

bool TCalvaneContractBookingsEditor::CanEditRow() const {
  // Only an existing, unbooked current row qualifies; the append position and booked lines answer
  // false.
  return FCommissions->Active() && FCommissions->RecNo() < FCommissions->RecordCount() &&
         FCommissions->AsInteger(QStringLiteral("calcpassid")) <= 0;
}

bool TCalvaneContractBookingsEditor::CanOpenContract() const {
  return FCommissions->Active() && FCommissions->RecNo() < FCommissions->RecordCount() &&
         FCommissions->AsInteger(QStringLiteral("contractid")) > 0;
}

void TCalvaneContractBookingsEditor::CheckRecord(int ARecNo, bool& AResult, int& AWrongFieldIndex, QString& AErrorMsg) {
  // A line changed by hand is the clerk's: an import of its statement again leaves it as it is.
  if (!FSystemWrite && FCommissions->State() == rsEdit && FCommissions->Modified()) {
    const TUserAccess* user = TUserAccess::Current();
    CommissionDecision::MarkAsClerks(*FCommissions, user ? user->Login() : QString());
  }
  const TDateTime valdate = VarToDateTimeDef(FCommissions->Value(QStringLiteral("valdate")));
  // Only a changed value date is checked: read what is stored.
  TDateTime stored = MinDateTime;
  bool existing = false;
  // The value date is read back from the table because the in-memory record already holds the
  // edited value; a row that is not found there counts as new.
  if (ARecNo >= 0 && ARecNo < FCommissions->RecordCount()) {
    TClientSQL sql(HostDatabaseRef(), QStringLiteral("nwmgc_commissions"), csaSelect);
    sql.AddField(QStringLiteral("valdate"));
    sql.Filters().AddFilter(QStringLiteral("id"), FCommissions->Value(ARecNo, QStringLiteral("id")));
    sql.Execute();
    if (!sql.Rows().isEmpty()) {
      existing = true;
      stored = VarToDateTimeDef(sql.Rows().first().value(0));
    }
  }
  // An unchanged stored date passes, and so does an empty date (at most MinDateTime).
  if ((existing && stored == valdate) || valdate <= MinDateTime)
    return;
  IntfPtr<INWMCalcExtFunc> engine = FDm.NWMCalcClient.GetPlugin();
  const TDateTime latest = engine ? engine->Get_LatestExecuteCalcPass() : MinDateTime;
  // Without the engine or an executed run there is nothing to compare against; only dates after
  // the latest run are accepted.
  if (latest <= MinDateTime || valdate > latest)
    return;
  // For example, with the latest run on 31 March, a value date of 31 March or earlier is refused
  // and 1 April is accepted.
  AResult = false;
  // Points the form at the value-date column so it can focus the wrong field.
  AWrongFieldIndex = FCommissions->IndexOfField(QStringLiteral("valdate"));
  AErrorMsg = FDm.FormatText(QStringLiteral("IDS_ARCCI"), {DateToStr(latest, Formats())});
}

void TCalvaneContractBookingsEditor::MarkRows(const QList<int>& ARecNos, bool ANotApproved) {
  FSystemWrite = true;
  // Resets FSystemWrite even when Post throws, so later hand edits are still marked as the
  // clerk's.
  const auto done = qScopeGuard([this] { FSystemWrite = false; });
  for (int recNo : ARecNos) {
    if (recNo < 0 || recNo >= FCommissions->RecordCount())
      continue;
    FCommissions->SetRecNo(recNo);
    const qint64 flags = CommissionDecision::StoredFlags(*FCommissions);
    const qint64 changed = ANotApproved ? (flags | NotApprovedFlag) : (flags & ~NotApprovedFlag);
    // Unchanged flags are skipped, but a NULL recordflags is still written: clearing the mark on a
    // NULL row stores an explicit 0.
    if (changed == flags && !FCommissions->IsNull(QStringLiteral("recordflags")))
      continue;
    // Each row is posted on its own before the cursor moves on to the next record number.
    FCommissions->Edit();
    FCommissions->SetValue(QStringLiteral("recordflags"), changed);
    FCommissions->Post();
  }
}

bool TCalvaneContractBookingsEditor::IsMarked(int ARecNo) const {
  // Reads the cached value at the given record, so it shows the mark without moving the cursor.
  return ARecNo >= 0 && ARecNo < FCommissions->RecordCount() &&
         (FCommissions->Value(ARecNo, QStringLiteral("recordflags")).toLongLong() & NotApprovedFlag) != 0;
}

bool TCalvaneContractBookingsEditor::OpenContract() {
  if (!CanOpenContract())
    return false;
  IntfPtr<INWMCalcExtFunc> engine = FDm.NWMCalcClient.GetPlugin();
  // A false answer from the contract editor, or no engine, leaves the list as it is.
  if (!engine || !engine->Do_EditContract(FCommissions->AsInteger(QStringLiteral("contractid")), 0, 0, -1))
    return false;
  // Only after a true answer does the list check whether it must be read again.
  FCommissions->CheckForRefresh();
  return true;
}

// The write right applies to the table behind the commission list, not to single rows.
bool TCalvaneContractBookingsEditor::MayChange() const { return HostDatabaseRef().MayChange(FCommissions->SchemaName()); }

void TCalvaneContractBookingsEditor::AutoPrepare() {
  FSystemWrite = true;
  // Automatic assignment is a system write, so the lines it changes are not marked as hand edits.
  const auto done = qScopeGuard([this] { FSystemWrite = false; });
  FDm.AutoPrepareCommissions(*FCommissions);
}

// ---- Decisions

qint64 TCalvaneContractBookingsEditor::LineID(int ARecNo) const {
  // Answers -1 for a record number outside the list, so callers can test id < 1.
  return ARecNo >= 0 && ARecNo < FCommissions->RecordCount() ? FCommissions->Value(ARecNo, QStringLiteral("id")).toLongLong() : -1;
}

bool TCalvaneContractBookingsEditor::IsHeld(int ARecNo) const {
  const qint64 flags = FCommissions->Value(ARecNo, QStringLiteral("recordflags")).toLongLong();
  // A row is held when it has an id, is not booked, has the decision flag set, and has not been
  // superseded since.
  return LineID(ARecNo) > 0 && FCommissions->Value(ARecNo, QStringLiteral("calcpassid")).toLongLong() < 1 &&
         (flags & CommissionDecision::DecisionFlag) != 0 && (flags & CommissionDecision::SupersededFlag) == 0;
}

QString TCalvaneContractBookingsEditor::LineText(const CommissionDecision::TLine& ALine) const {
  // The file and booked templates are passed with a %1 left in them, for LineText to fill per
  // line.
  return CommissionDecision::LineText(ALine, Formats(), FDm.FormatText(QStringLiteral("IDS_COMLINEFILE"), {QStringLiteral("%1")}),
                                      FDm.FormatText(QStringLiteral("IDS_COMLINEBOOKED"), {QStringLiteral("%1")}));
}

QString TCalvaneContractBookingsEditor::MarksText(int ARecNo) const {
  if (ARecNo < 0 || ARecNo >= FCommissions->RecordCount())
    return {};
  const qint64 id = LineID(ARecNo);
  const qint64 flags = FCommissions->Value(ARecNo, QStringLiteral("recordflags")).toLongLong();
  const qint64 pass = FCommissions->Value(ARecNo, QStringLiteral("calcpassid")).toLongLong();
  // The key covers id, flags and pass, so a change to any of them yields a new key rather than a
  // stale text; FMarks is mutable so this const method can fill it.
  const QString key = QStringLiteral("%1/%2/%3").arg(id).arg(flags).arg(pass);
  if (const auto known = FMarks.constFind(key); known != FMarks.constEnd())
    return *known;
  // Its place in its chain first, then the marks the clerk sets and how the line was assigned.
  QStringList words;
  const QString chain = CommissionChain::ChainText(HostDatabaseRef(), id);
  if (!chain.isEmpty())
    words << chain;
  const QList<QPair<qint64, const char*>> marks = {{NotApprovedFlag, "IDS_MARKASUNSEEN"},
                                                   {CommissionChain::AssignByHandFlag, "IDS_MARKBYHAND"},
                                                   {CommissionChain::ByHandFlag, "IDS_MARKASSIGNEDBYHAND"},
                                                   {CommissionDecision::ClerkFlag, "IDS_MARKCLERK"}};
  // Each set bit adds its text in this fixed order, after the chain text.
  for (const auto& [bit, text] : marks)
    if (flags & bit)
      words << Text(QLatin1String(text));
  QString text = words.join(QStringLiteral("; "));
  if (!text.isEmpty())
    text[0] = text.at(0).toUpper();
  FMarks.insert(key, text);
  return text;
}

QString TCalvaneContractBookingsEditor::DecisionLabel(int ARecNo) const {
  TDatabase& db = HostDatabaseRef();
  CommissionDecision::TLine held, stored;
  // Reads the held line from the database rather than from the list, and needs the chain to agree
  // that it is held.
  if (!IsHeld(ARecNo) || !CommissionDecision::ReadLine(db, LineID(ARecNo), held) || !CommissionChain::IsHeld(held))
    return {};
  // When the version in force cannot be read, the label describes the held line alone.
  if (!CommissionDecision::ReadLine(db, CommissionChain::VersionInForce(db, held.CorrectsID), stored))
    return FDm.FormatText(QStringLiteral("IDS_DECIDELABELALONE"), {LineText(held)});
  QString label = FDm.FormatText(QStringLiteral("IDS_DECIDELABEL"), {LineText(held), LineText(stored)});
  // Other held lines that also wait on the same stored line are named, so the clerk knows that
  // deciding this one affects them.
  const QList<qint64> others = CommissionChain::HeldAgainst(db, stored.ID, held.ID);
  if (!others.isEmpty()) {
    QStringList ids;
    for (qint64 other : others)
      ids << QString::number(other);
    label += u'\n' + FDm.FormatText(QStringLiteral("IDS_COMALSOHELD"), {ids.join(QStringLiteral(", ")), QString::number(stored.ID)});
  }
  return label;
}

QStringList TCalvaneContractBookingsEditor::DecisionChoices() const {
  // Index 0 chooses nothing; a decision's text is at int(TDecision) + 1, which SeveralQuestion
  // relies on.
  return {Text(QStringLiteral("IDS_DECIDECHOOSE")), Text(QStringLiteral("IDS_DECIDEBOTH")), Text(QStringLiteral("IDS_DECIDEREPLACE")),
          Text(QStringLiteral("IDS_DECIDEDROP"))};
}

bool TCalvaneContractBookingsEditor::CanDecideAgain(int ARecNo) const {
  CommissionDecision::TLine line;
  // Reads the line fresh: it must be unbooked, the clerk's, without a pending decision flag, not
  // superseded, and either correct another line or have been dropped.
  return LineID(ARecNo) > 0 && CommissionDecision::ReadLine(HostDatabaseRef(), LineID(ARecNo), line) && line.Pass < 1 &&
         (line.Flags & CommissionDecision::ClerkFlag) && !(line.Flags & CommissionDecision::DecisionFlag) &&
         !(line.Flags & CommissionDecision::SupersededFlag) &&
         (line.CorrectsID > 0 || (line.Flags & CommissionDecision::DroppedFlag));
}

QString TCalvaneContractBookingsEditor::DecideAgainQuestion(int ARecNo) const {
  CommissionDecision::TLine line;
  if (!CommissionDecision::ReadLine(HostDatabaseRef(), LineID(ARecNo), line))
    return {};
  // A line booked beside or dropped waits again for the version now in force of its chain.
  const qint64 version = (line.Flags & CommissionDecision::ReplacesFlag) ? line.CorrectsID
                                                                         : CommissionChain::VersionInForce(HostDatabaseRef(), line.CorrectsID);
  return FDm.FormatText(QStringLiteral("IDS_DECIDEAGAINASK"), {LineText(line), QString::number(version)});
}

void TCalvaneContractBookingsEditor::DecideAgain(int ARecNo) {
  if (FCommissions->State() == rsEdit || FCommissions->State() == rsInsert)
    FCommissions->Post();
  const qint64 id = LineID(ARecNo);
  if (id < 1)
    return;
  const TUserAccess* user = TUserAccess::Current();
  CommissionChain::Undecide(HostDatabaseRef(), id, user ? user->Login() : QString());
  RefreshList();
  // Moves back to the line, and resets the filters if the list now hides it.
  ShowCommission(id);
}

QString TCalvaneContractBookingsEditor::DecisionQuestion(int ARecNo, TDecision ADecision) const {
  TDatabase& db = HostDatabaseRef();
  CommissionDecision::TLine held, stored;
  if (!CommissionDecision::ReadLine(db, LineID(ARecNo), held))
    return {};
  // The result is not checked; when nothing is read, a stored.ID that is not positive selects the
  // texts for a line without a partner below.
  CommissionDecision::ReadLine(db, CommissionChain::VersionInForce(db, held.CorrectsID), stored);
  const QString id = QString::number(held.ID), other = QString::number(stored.ID);
  switch (ADecision) {
  case TDecision::BookBoth:
    return stored.ID > 0 ? FDm.FormatText(QStringLiteral("IDS_DECIDEASKBOTH"), {id, other})
                         : FDm.FormatText(QStringLiteral("IDS_DECIDEASKALONE"), {id});
  case TDecision::Replace: {
    if (stored.ID <= 0)
      return {};  // nothing to replace: the decision itself says so
    // The effect in one currency: what the next run takes back and books.
    const CommissionDecision::TEffect effect = CommissionDecision::ReplaceEffect(db, held, stored);
    const auto money = [&](double AValue) {
      // Two decimals with grouping, from the user's format settings, plus the currency when one is
      // known; for example 1234.5 with EUR gives 1,234.50 EUR, with separators set by Formats.
      return FormatFloat(QStringLiteral("#,##0.00"), AValue, Formats()) + (effect.Currency.isEmpty() ? QString() : u' ' + effect.Currency);
    };
    const QString question =
        effect.TakenBackFrom > 0
            ? FDm.FormatText(QStringLiteral("IDS_DECIDEASKDIFF"), {id, QString::number(effect.TakenBackFrom), money(effect.TakenBack),
                                                                   money(effect.Booked), money(effect.Booked - effect.TakenBack)})
            : FDm.FormatText(QStringLiteral("IDS_DECIDEASKREPLACE"), {id, other, money(effect.Booked)});
    return question + QStringLiteral("\n\n") + PartnersText(held, stored);
  }
  case TDecision::Drop:
    return stored.ID > 0 ? FDm.FormatText(QStringLiteral("IDS_DECIDEASKDROP"), {id, other})
                         : FDm.FormatText(QStringLiteral("IDS_DECIDEASKDROPALONE"), {id});
  }
  return {};
}

QString TCalvaneContractBookingsEditor::PartnersText(const CommissionDecision::TLine& AHeld, const CommissionDecision::TLine& AStored) const {
  // Who loses and who gains: the partners whose rows are taken back, and those the new line is booked for now.
  void* obj = nullptr;
  IntfPtr<ICommissionTrial> trial;
  // When the interface is unavailable, trial stays empty and ReplacePartners receives nullptr.
  if (FDm.GetExtFuncInterface(ICommissionTrial::IID, &obj))
    trial = IntfPtr<ICommissionTrial>::adopt(static_cast<ICommissionTrial*>(obj));
  const CommissionDecision::TPartners partners = CommissionDecision::ReplacePartners(HostDatabaseRef(), AHeld, AStored, trial.get());
  // One partner a line under each heading: a message box is narrow.
  const QString nobody = FDm.GetText(QStringLiteral("IDS_DECIDENOBODY")), separator = QStringLiteral("\n   ");
  return FDm.FormatText(QStringLiteral("IDS_DECIDEPARTNERS"),
                        {separator + CommissionDecision::PartnersText(partners.TakenBack, Formats(), nobody, separator),
                         separator + (partners.BookedUnknown.isEmpty()
                                          ? CommissionDecision::PartnersText(partners.Booked, Formats(), nobody, separator)
                                          : FDm.FormatText(QStringLiteral("IDS_DECIDEUNKNOWN"), {partners.BookedUnknown}))});
}

void TCalvaneContractBookingsEditor::Decide(int ARecNo, TDecision ADecision) {
  if (FCommissions->State() == rsEdit || FCommissions->State() == rsInsert)
    FCommissions->Post();
  const qint64 id = LineID(ARecNo);
  if (id < 1)
    return;
  const TUserAccess* user = TUserAccess::Current();
  // Errors from Decide are not caught here, unlike in DecideSeveral, so a refusal reaches the
  // caller before the list is read again.
  CommissionChain::Decide(HostDatabaseRef(), id, ADecision, user ? user->Login() : QString());
  RefreshList();
  ShowCommission(id);
}

QList<qint64> TCalvaneContractBookingsEditor::HeldOfRows(const QList<int>& ARecNos) const {
  QList<qint64> held;
  for (int recNo : ARecNos)
    if (IsHeld(recNo) && !held.contains(LineID(recNo)))
      held << LineID(recNo);
  std::sort(held.begin(), held.end());
  return held;
}

QList<qint64> TCalvaneContractBookingsEditor::HeldOfStatement(int ARecNo) const {
  if (ARecNo < 0 || ARecNo >= FCommissions->RecordCount())
    return {};
  const qint64 statement = FCommissions->Value(ARecNo, QStringLiteral("statementid")).toLongLong();
  // A row without a statement (id 0 or NULL) has no statement siblings.
  return statement > 0 ? CommissionChain::HeldOfStatement(HostDatabaseRef(), statement) : QList<qint64>();
}

QString TCalvaneContractBookingsEditor::StatementName(int ARecNo) const {
  if (ARecNo < 0 || ARecNo >= FCommissions->RecordCount())
    return {};
  TClientSQL sql(HostDatabaseRef(), QStringLiteral("nwmgc_commission_statements"), csaSelect);
  sql.AddField(QStringLiteral("filename"));
  sql.Filters().AddFilter(QStringLiteral("id"), FCommissions->Value(ARecNo, QStringLiteral("statementid")));
  // Answers an empty name when no statement row is found.
  return sql.Execute() > 0 ? sql.Rows().first().value(0).toString() : QString();
}

QString TCalvaneContractBookingsEditor::SeveralQuestion(const QList<qint64>& AIDs, TDecision ADecision) const {
  const CommissionChain::TBatchEffect effect = CommissionChain::BatchEffect(HostDatabaseRef(), AIDs, ADecision);
  QStringList ids, totals;
  for (qint64 id : effect.Lines)
    ids << QString::number(id);
  // One total for each currency, since sums in different currencies cannot be added.
  for (const CommissionChain::TBatchTotal& total : effect.Totals) {
    const auto money = [&](double AValue) {
      return FormatFloat(QStringLiteral("#,##0.00"), AValue, Formats()) + (total.Currency.isEmpty() ? QString() : u' ' + total.Currency);
    };
    // Replace shows taken back, booked and their difference; Drop and BookBoth show only the
    // booked sum, each with its own template.
    totals << (ADecision == TDecision::Replace
                   ? FDm.FormatText(QStringLiteral("IDS_DECIDETOTALREPLACE"),
                                    {money(total.TakenBack), money(total.Booked), money(total.Booked - total.TakenBack)})
               : ADecision == TDecision::Drop ? FDm.FormatText(QStringLiteral("IDS_DECIDETOTALDROP"), {money(total.Booked)})
                                              : FDm.FormatText(QStringLiteral("IDS_DECIDETOTALBOTH"), {money(total.Booked)}));
  }
  const QStringList choices = DecisionChoices();
  return FDm.FormatText(QStringLiteral("IDS_DECIDEASKSEVERAL"),
                        {choices.value(int(ADecision) + 1), QString::number(effect.Lines.size()), ids.join(QStringLiteral(", ")),
                         totals.join(QStringLiteral("; "))});
}

QStringList TCalvaneContractBookingsEditor::DecideSeveral(const QList<qint64>& AIDs, TDecision ADecision) {
  if (FCommissions->State() == rsEdit || FCommissions->State() == rsInsert)
    FCommissions->Post();
  const TUserAccess* user = TUserAccess::Current();
  QStringList refused;
  QList<qint64> ids = AIDs;
  // Decided in ascending id order, on a sorted copy of the caller's list.
  std::sort(ids.begin(), ids.end());
  for (qint64 id : ids) {
    // Each against the version it waits on now; one another decision changed meanwhile is named and left.
    try {
      CommissionChain::Decide(HostDatabaseRef(), id, ADecision, user ? user->Login() : QString());
    } catch (const Exception& e) {
      // A refused line does not stop the batch; its message is collected and the remaining ids are
      // still decided.
      refused << e.Message();
    }
  }
  RefreshList();
  if (!ids.isEmpty())
    ShowCommission(ids.first());
  return refused;
}

QString TCalvaneContractBookingsEditor::CopyQuestion(int ARecNo) const {
  CommissionDecision::TLine line;
  if (!CommissionDecision::ReadLine(HostDatabaseRef(), LineID(ARecNo), line))
    return {};
  return FDm.FormatText(QStringLiteral("IDS_COPYASK"), {LineText(line)});
}

qint64 TCalvaneContractBookingsEditor::CopyLine(int ARecNo) {
  if (FCommissions->State() == rsEdit || FCommissions->State() == rsInsert)
    FCommissions->Post();
  const qint64 id = LineID(ARecNo);
  // Answers -1 without writing when the row has no id.
  if (id < 1)
    return -1;
  const TUserAccess* user = TUserAccess::Current();
  const qint64 copy = CommissionDecision::Copy(HostDatabaseRef(), id, user ? user->Login() : QString());
  RefreshList();
  // Moves to the new copy's row and answers its id.
  ShowCommission(copy);
  return copy;
}

// ---- Opening on a commission

qint64 TCalvaneContractBookingsEditor::CommissionIDOfParams(const QString& AParams) {
  // Parameters may be separated by CR, LF, ';' or '&'; the key is trimmed and compared
  // case-insensitively.
  for (const QString& line : AParams.split(QRegularExpression(QStringLiteral("[\r\n;&]")), Qt::SkipEmptyParts)) {
    const int equals = line.indexOf(u'=');
    if (equals < 0 || line.left(equals).trimmed().compare(QStringLiteral("COMID"), Qt::CaseInsensitive) != 0)
      continue;
    bool ok = false;
    const qint64 id = line.mid(equals + 1).trimmed().toLongLong(&ok);
    // The first COMID entry decides: "x=1&comid= 42" gives 42, while "COMID=x;COMID=5" gives -1.
    return ok && id > 0 ? id : -1;
  }
  return -1;
}

bool TCalvaneContractBookingsEditor::ShowCommission(qint64 AID) {
  if (AID <= 0)
    return false;
  // Opens the list first when it is not yet active.
  if (!FCommissions->Active())
    RefreshList();
  if (FCommissions->Locate(QStringLiteral("id"), AID)) {
    ActiveRowChanged();
    return true;
  }
  // Only the five filtering options are cleared, and only in FOptions; a later StoreOptions would
  // store them cleared.
  for (TOption option : {opFilterComListByDate, opHideCalced, opHideAssigned, opHideExpected, opHideUnExpected})
    FOptions[option] = false;
  if (OnFiltersReset)
    OnFiltersReset();
  RefreshList();
  const bool found = FCommissions->Locate(QStringLiteral("id"), AID);
  // Details follow the current row whether or not the id was found.
  ActiveRowChanged();
  return found;
}
