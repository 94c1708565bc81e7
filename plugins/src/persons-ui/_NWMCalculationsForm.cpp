/*
 * Logic behind the calculation form. It lists the engine's calculation executors with ticks kept
 * in the global settings, and runs the ticked modules or a single module. It also shows the passes
 * of runs and their log lines, deletes passes, and starts statement runs and the payout export
 * through a plugin interface. Each piece of work first claims the calculation from the engine and
 * holds a TJob while it runs; FJobRunning refuses a second start, and OnJobStateChanged tells the
 * view. The engine's begin and end events are hooked again before each job, and BeginProgress and
 * EndProgress attach and detach its log and progress callbacks around a run, feeding FProgress.
 */
#include "plugins/src/persons-ui/_NWMCalculationsForm.h"

#include "plugins/src/persons/_NWMCalcModules.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"
#include "plugins/src/persons-ui/_NWMStatementRun.h"

#include "host/calc/CalcPasses.h"
#include "host/data/Database.h"
#include "host/data/DatabaseClaim.h"
#include "host/data/DbConnection.h"
#include "host/rtl/Variant.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/FolderChoice.h"
#include "host/framework/MainInterface.h"
#include "host/framework/SettingsStore.h"
#include "host/modules/CRMPlugin.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"

namespace {
// The global settings hold the module ticks under TickSection, keyed by module id; the current
// user's settings hold the statement options under FormSection.
const QString TickSection = QStringLiteral("NWMCS");
const QString FormSection = QStringLiteral("TfrmPluginNWMCalculations");
// Compared with calcpassstateid when passes are picked out of a multiple selection for deletion.
constexpr int PassExecuted = 1;

// Every "%s" takes the same AArg, so "%s / %s" with "X" gives "X / X"; FormatArgs fills the
// markers one after another instead.
QString FormatText(QString AText, const QString& AArg) {
  return AText.replace(QStringLiteral("%s"), AArg);
}

// Each "%s" of AText in turn takes the next of AArgs.
QString FormatArgs(const QString& AText, const QStringList& AArgs) {
  // Example: "from %s to %s" with {"1.3.", "31.3."} gives "from 1.3. to 31.3.". Arguments beyond
  // the last "%s" are dropped, and markers beyond the last argument stay as written.
  QString result;
  qsizetype from = 0;
  for (const QString& arg : AArgs) {
    const qsizetype at = AText.indexOf(QStringLiteral("%s"), from);
    if (at < 0) break;
    result += AText.mid(from, at - from) + arg;
    from = at + 2;
  }
  return result + AText.mid(from);
}

// Copies only the period fields, so a run built from it ignores the request's kind, group and
// folder.
TNWMStatementRun::TPeriodChoice PeriodOf(const TStatementRunRequest& AChoice) {
  TNWMStatementRun::TPeriodChoice period;
  period.Periodic = AChoice.Periodic;
  period.Month = AChoice.Month;
  period.Year = AChoice.Year;
  period.From = AChoice.From;
  period.To = AChoice.To;
  return period;
}
}  // namespace

// One job at a time: a start inside a running job is refused; the view hears of its begin and end.
class TNWMCalculationsForm::TJob {
public:
  // The check comes before the flag is set. A refused start throws from the constructor, so no
  // destructor runs for it and the running job's flag stays set.
  explicit TJob(TNWMCalculationsForm& AForm) : FForm(AForm) {
    if (FForm.FJobRunning)
      throw EQVUserMessageException(FForm.Text("IDS_JOBRUNS"));
    FForm.FJobRunning = true;
    FForm.FProgress.StartClock();
    if (FForm.OnJobStateChanged)
      FForm.OnJobStateChanged(true);
  }
  // Runs on every exit from the job's scope, exceptions included, so the flag cannot stay set
  // after a failed run.
  ~TJob() {
    FForm.FJobRunning = false;
    if (FForm.OnJobStateChanged)
      FForm.OnJobStateChanged(false);
  }

private:
  TNWMCalculationsForm& FForm;
};

TNWMCalculationsForm::TNWMCalculationsForm(TdmPluginNWMCalculations& AEngine, IMainInterface& AMain,
                                           const QString& ALanguage)
    : FEngine(AEngine), FMain(AMain), FLanguage(ALanguage) {
  FProgress.SetFormatSettings(AMain.FormatSettings());
  // A statement run is no request of the engine: its cancel is the form's.
  FProgress.OnCancel = [this] {
    if (FStatementJob)
      FStatementCancelled = true;
    else
      FEngine.Cancel();
  };
  FProgress.OnJump = [this](TQVCalcErrorJumpType AType, qint64 AID) { FEngine.ExecuteCalcLogJump(AType, AID); };
  SetLanguage(ALanguage);

  // RefreshPasses addresses these two filters by position (0 for the module, 1 for the state), so
  // their order must stay. The module filter starts inactive, and the state filter's Active
  // follows FHideDeleted on each refresh.
  FCalcPasses = std::make_unique<TQVRecordSet>(FEngine.DatabaseRef(), QStringLiteral("nwm_calcpasses"));
  FCalcPasses->Filters().AddFilter(QStringLiteral("calcmodule"), QString()).Active = false;
  FCalcPasses->Filters().AddFilter(QStringLiteral("calcpassstateid"), 2, qftNotEqual);
  FCalcPasses->SetOrder({{QStringLiteral("calctodate"), true}, {QStringLiteral("passdate"), true}, {QStringLiteral("id"), true}});
  FCalcPasses->SetSelectFields({QStringLiteral("calctodate"), QStringLiteral("calcmodule"), QStringLiteral("passdate"),
                                QStringLiteral("addressid"), QStringLiteral("calcpassstateid"), QStringLiteral("id"),
                                QStringLiteral("login")});
  FCalcPasses->SetReadOnly(true);
  FCalcLog = std::make_unique<TQVRecordSet>(FEngine.DatabaseRef(), QStringLiteral("nwm_calclog"));
  // Only a starting value: PassFocused sets the focused pass's id before each open.
  FCalcLog->Filters().AddFilter(QStringLiteral("calcpassid"), -1);
  FCalcLog->SetOrder({{QStringLiteral("id"), false}});
  FCalcLog->SetSelectFields({QStringLiteral("entrydate"), QStringLiteral("logmessage"), QStringLiteral("entrytype"),
                             QStringLiteral("id"), QStringLiteral("jumptype"), QStringLiteral("jumpid")});
  FCalcLog->SetReadOnly(true);
  SetUpReportButtons();
  HookEngine();
}

void TNWMCalculationsForm::SetUpReportButtons() {
  // For the two statement buttons, the button never produces the report itself. OnCanExecute
  // answers false and records the chosen template's name, which is empty for an index out of range
  // because QList::value returns a default. It then starts the statement run of that kind.
  const auto statements = [this](TReportButton& AButton, TReportingPlugin* ASource, TStatementRunRequest::TKind AKind) {
    AButton.ReportingPlugin = ASource;
    AButton.TemplateSourceIdentifier = QStringLiteral("0");
    AButton.Actions = {raSaveToFile};
    AButton.DefaultAction = raSaveToFile;
    AButton.ShowSaveDialog = false;
    AButton.OnCanExecute = [this, AKind](TReportButton* ASender, const QString&, int ATemplateIndex, int, int, const QVariant&,
                                         bool& ACanExecute, TReportButton::TReportInstanceData&) {
      ACanExecute = false;
      FStatements.TemplateName = ASender->Templates(FEngine.DatabaseRef()).value(ATemplateIndex).Name;
      RunStatements(AKind);
    };
  };
  statements(FContractReport, FEngine.ReportingPluginContracts.get(), TStatementRunRequest::srkContracts);
  statements(FPersonReport, FEngine.ReportingPluginPersons.get(), TStatementRunRequest::srkPersons);
  // The person list runs as a normal report; OnCanExecute only fills the engine's report
  // parameters and leaves ACanExecute as given.
  FPersonListReport.ReportingPlugin = FEngine.ReportingPluginPersons.get();
  FPersonListReport.TemplateSourceIdentifier = QStringLiteral("2");
  FPersonListReport.Actions = {raShow, raPrintDialog, raPrintTo, raSaveToFile};
  FPersonListReport.DefaultAction = raShow;
  FPersonListReport.OnCanExecute = [this](TReportButton*, const QString&, int, int, int, const QVariant&, bool&,
                                          TReportButton::TReportInstanceData&) { SetPersonListParameters(); };
}

// Every person of the group (the company: its address), the month's bookings (ship period 1).
void TNWMCalculationsForm::SetPersonListParameters() {
  // All three ids are reset to -1 first, so each group case sets one id and the others stay -1.
  // Without the main data module only the dates are set. PersonGroup follows the order of
  // PersonGroupItems: 0 and 1 choose an assignment, 2 the company's address.
  const TNWMStatementRun run(PeriodOf(FStatements));
  TdmPluginNWMCalculations::TReportParameters& parameters = FEngine.ReportParameters();
  parameters.AddressID = -1;
  parameters.AddressAssignmentID = -1;
  parameters.DealerAssignmentID = -1;
  parameters.FromDate = run.PeriodFrom(1);
  parameters.ToDate = run.PeriodTo(1);
  if (!dmPluginQVNWMMain)
    return;
  switch (FStatements.PersonGroup) {
  case 0:
    parameters.AddressAssignmentID = dmPluginQVNWMMain->SellingPartnerAssignmentDBID();
    break;
  case 1:
    parameters.AddressAssignmentID = dmPluginQVNWMMain->HandlerAssignmentDBID();
    break;
  case 2:
    parameters.AddressID = dmPluginQVNWMMain->CompanyDBID();
    break;
  default:
    break;
  }
}

// Begin and end are cleared only while this form still owns them, so a form that took them over
// keeps them; the log and progress callbacks are cleared regardless.
TNWMCalculationsForm::~TNWMCalculationsForm() {
  if (FEngine.CalcEventsOwner == this) {
    FEngine.OnCalcBegin = nullptr;
    FEngine.OnCalcEnd = nullptr;
    FEngine.CalcEventsOwner = nullptr;
  }
  FEngine.OnWriteLog = nullptr;
  FEngine.OnProgress = nullptr;
}

// Form texts come from the form's own table in FLanguage; EngineText asks the engine instead.
QString TNWMCalculationsForm::Text(const char* AKey) const {
  return CalcFormTexts().Text(QString::fromLatin1(AKey), FLanguage);
}

QString TNWMCalculationsForm::EngineText(const char* AKey) const {
  return FEngine.GetText(QString::fromLatin1(AKey));
}

// The begin and end events are the form's for its whole life; every job it starts sets them again,
// in case another subscriber took them meanwhile.
void TNWMCalculationsForm::HookEngine() {
  // CalcEventsOwner lets the destructor tell whether the events are still this form's. A null
  // module gives an empty title.
  FEngine.OnCalcBegin = [this](TdmPluginNWMCalculations*, TCalcModule* AModule, const QString& AModuleStr) {
    BeginProgress(AModule ? AModule->Title() : QString(), AModuleStr, Text("IDS_MOD"));
  };
  FEngine.OnCalcEnd = [this](TdmPluginNWMCalculations*, bool ASuccess, bool ACloseOnSuccess) {
    EndProgress(ASuccess, ACloseOnSuccess);
  };
  FEngine.CalcEventsOwner = this;
}

void TNWMCalculationsForm::BeginProgress(const QString& AModuleTitle, const QString& AModuleStr,
                                         const QString& ATypeCaption) {
  // These callbacks exist only from BeginProgress to EndProgress, so the engine reports into the
  // progress window only while a run is shown.
  FEngine.OnWriteLog = [this](TdmPluginNWMCalculations*, const QString& AMsg, TLogType AType,
                              TQVCalcErrorJumpType AJumpType, qint64 AJumpDBID) {
    FProgress.DoWriteLog(AMsg, AType, AJumpType, AJumpDBID);
  };
  FEngine.OnProgress = [this](const QString& ACaption, int ACurrent, int AMax) {
    FProgress.DoOnProgress(ACaption, ACurrent, AMax);
  };
  FProgress.SetModuleTypeName(ATypeCaption);
  FProgress.Start(AModuleTitle, AModuleStr);
}

// The progress bar is first forced to its end (1 of 1) with IDS_CD, so a run that stopped early
// does not leave it part way.
void TNWMCalculationsForm::EndProgress(bool Success, bool CloseOnSuccess) {
  FEngine.OnWriteLog = nullptr;
  FEngine.OnProgress = nullptr;
  FProgress.DoOnProgress(Text("IDS_CD"), 1, 1);
  // A reverted run ends saying what was undone, not that a calculation finished.
  if (FUndoJob)
    FProgress.StopWith(Success ? TfrmPluginNWMCalcProgress::rSuccess : TfrmPluginNWMCalcProgress::rFailure,
                       Text(Success ? "IDS_UNDONE" : "IDS_UNDOFAILED"));
  else
    FProgress.Stop(Success, CloseOnSuccess);
}

// The log level is read again on each show. The module list is rebuilt only on the first show or
// after the engine marks its modules changed, so at other times the user's ticks stay. The calc-to
// date is proposed anew on every show.
void TNWMCalculationsForm::AfterShow(bool AFirst) {
  FLogLevel = FEngine.CalcLogLevel();
  if (AFirst || FEngine.CalcModules().FChanged)
    FillModuleList();
  UpdateCalcedTo();
}

void TNWMCalculationsForm::FormClose() {
  StoreLogLevel();
  StoreModuleTicks();
  StoreStatementTicks();
}

// cbFromTo and cbPeriod are written as opposites of one flag; InitStatementChoice reads cbFromTo
// back.
void TNWMCalculationsForm::StoreStatementTicks() {
  if (!FUserSettings)
    return;
  FUserSettings->WriteBoolean(FormSection, QStringLiteral("cbCreateSummary"), FStatements.Summary);
  FUserSettings->WriteBoolean(FormSection, QStringLiteral("cbFromTo"), !FStatements.Periodic);
  FUserSettings->WriteBoolean(FormSection, QStringLiteral("cbPeriod"), FStatements.Periodic);
}

// A stored "0" unticks a module, and any other value, including a missing one, ticks it. The
// exception is the XML import, which stays unticked until an entry exists, so a first start ticks
// every executor but the XML import. The module filter goes back to 0 (all), since its indexes
// point into the rebuilt FFilterModules.
void TNWMCalculationsForm::FillModuleList() {
  FRunItems.clear();
  FFilterModules.clear();
  TSettingsStore* settings = FEngine.GetGlobalSettings();
  for (TCalcModule* module : FEngine.CalcModules().OfType({motCalcExecutor})) {
    const QString id = module->ModuleID();
    FFilterModules.append(id);
    const QString stored = settings ? settings->ReadString(TickSection, id) : QString();
    bool ticked = stored != u"0";
    if (id == QLatin1String(XMLImportModuleID) && stored.isEmpty())
      ticked = false;
    FRunItems.append({id, module->Title(), ticked});
  }
  FModuleFilter = 0;
  FEngine.CalcModules().FChanged = false;
}

// An index outside FRunItems is ignored.
void TNWMCalculationsForm::SetTicked(int AIndex, bool ATicked) {
  if (AIndex >= 0 && AIndex < FRunItems.size())
    FRunItems[AIndex].Ticked = ATicked;
}

TCalcModule* TNWMCalculationsForm::Module(const QString& AModuleID) const {
  return FEngine.CalcModules().ByModuleID(AModuleID);
}

// These Module accessors answer empty values, or mosUnused for the state, for an index outside
// FRunItems or a module the engine does not return.
QString TNWMCalculationsForm::ModuleTitle(int AIndex) const {
  TCalcModule* module = AIndex >= 0 && AIndex < FRunItems.size() ? Module(FRunItems[AIndex].ModuleID) : nullptr;
  return module ? module->Title() : QString();
}

QString TNWMCalculationsForm::ModuleDescr(int AIndex) const {
  TCalcModule* module = AIndex >= 0 && AIndex < FRunItems.size() ? Module(FRunItems[AIndex].ModuleID) : nullptr;
  return module ? module->Descr() : QString();
}

TModulState TNWMCalculationsForm::ModuleState(int AIndex) const {
  TCalcModule* module = AIndex >= 0 && AIndex < FRunItems.size() ? Module(FRunItems[AIndex].ModuleID) : nullptr;
  return module ? module->State() : mosUnused;
}

QString TNWMCalculationsForm::ModuleError(int AIndex) const {
  TCalcModule* module = AIndex >= 0 && AIndex < FRunItems.size() ? Module(FRunItems[AIndex].ModuleID) : nullptr;
  // An error text exists only for a module whose state is mosBadConfig.
  return module && module->State() == mosBadConfig ? module->FCalc->Get_ErrorString() : QString();
}

// With no executed pass, the text shows "-" and the proposal is the end of last month: on 15 May
// that is the end of April. Otherwise the proposal is the end of the month after the latest pass:
// a latest pass on 31 March proposes 30 April.
void TNWMCalculationsForm::UpdateCalcedTo() {
  const TDateTime latest = FEngine.GetLatestExecuteCalcPass();
  const TFormatSettings format = FMain.FormatSettings();
  if (latest <= MinDateTime) {
    FCalcedToText = FormatText(Text("IDS_CTO"), QStringLiteral("-"));
    FCalcTo = DateTimeToQDate(EndOfTheMonth(IncMonth(FMain.Now(), -1)));
  } else {
    FCalcedToText = FormatText(Text("IDS_CTO"), DateTimeToStr(latest, format));
    FCalcTo = DateTimeToQDate(EndOfTheMonth(IncMonth(latest, 1)));
  }
}

// The calc-to day counts from its midnight and must be later than the latest pass. A day equal to
// the latest pass's day is therefore refused, as is any earlier day.
void TNWMCalculationsForm::CheckCalcToDate() {
  const TDateTime latest = FEngine.GetLatestExecuteCalcPass();
  if (!(QDateToDateTime(FCalcTo) > latest))
    throw EQVUserMessageException(FormatText(EngineText("IDS_CCIP"), DateTimeToStr(latest, FMain.FormatSettings())));
}

// A calc-to day after today needs saying so; every run is confirmed.
bool TNWMCalculationsForm::ConfirmRun() {
  const QString day = DateToStr(QDateToDateTime(FCalcTo), FMain.FormatSettings());
  if (FCalcTo > DateTimeToQDate(FMain.Now()) && !Confirm(FormatText(Text("IDS_CFUT"), day)))
    return false;
  return Confirm(FormatText(Text("IDS_AREC"), day));
}

bool TNWMCalculationsForm::Confirm(const QString& AText) {
  return FMain.Messages()->MessageDlg(AText, mtConfirmation, mbYes | mbNo | mbCancel) == mrYes;
}

// Claimed before anything is checked or asked, as nwmhost calc does: a run of another process refuses
// here by name, and a run whose process died is removed first (shown in the progress window). The claim
// holds until the run has ended, so that nobody runs between the check and the run.
std::unique_ptr<TDatabaseClaim> TNWMCalculationsForm::ClaimCalculation(const QString& AWork) {
  TJob job(*this);
  FProgress.Clear();
  HookEngine();
  auto claim = FEngine.ClaimCalculation(AWork);
  UpdateCalcedTo();
  return claim;
}

// FJobRunning is checked here too, so a start during a job is refused before the claim is tried.
// FCalcTo is saved because UpdateCalcedTo, called from ClaimCalculation, overwrites it with a
// fresh proposal.
void TNWMCalculationsForm::ExecuteCalc() {
  if (FJobRunning)
    throw EQVUserMessageException(Text("IDS_JOBRUNS"));
  const QDate calcTo = FCalcTo;
  const auto claim = ClaimCalculation(QStringLiteral("a calculation run"));
  FCalcTo = calcTo;  // the user's day, not the one proposed after the removal
  CheckCalcToDate();
  // A ticked module the engine does not return is skipped. A ticked module that is not ready stops
  // everything with an exception, so no module runs.
  QList<TCalcModule*> modules;
  for (const TRunItem& item : FRunItems) {
    if (!item.Ticked)
      continue;
    TCalcModule* module = Module(item.ModuleID);
    if (!module)
      continue;
    if (module->State() != mosReady)
      throw Exception(FormatText(EngineText("IDS_CMNR"), module->Title()));
    modules.append(module);
  }
  // Returning here releases the claim without a run.
  if (modules.isEmpty()) {
    FMain.Messages()->ShowMessage(mtInformation, EngineText("IDS_NMTCS"));
    return;
  }
  RunConfirmed(modules);
}

// Unlike ExecuteCalc, a module that is not ready is reported in a message rather than thrown. An
// index outside the list returns without a message after the claim.
void TNWMCalculationsForm::ExecuteModule(int AIndex) {
  if (FJobRunning)
    throw EQVUserMessageException(Text("IDS_JOBRUNS"));
  const QDate calcTo = FCalcTo;
  const auto claim = ClaimCalculation(QStringLiteral("a calculation run"));
  FCalcTo = calcTo;
  CheckCalcToDate();
  TCalcModule* module = AIndex >= 0 && AIndex < FRunItems.size() ? Module(FRunItems[AIndex].ModuleID) : nullptr;
  if (!module)
    return;
  if (module->State() != mosReady) {
    FMain.Messages()->ShowMessage(mtError, FormatText(EngineText("IDS_CMNR"), module->Title()));
    return;
  }
  // A single module goes through the same request as a run (claim, right, cancel, no nesting).
  RunConfirmed({module});
}

// After the user's confirmation: one run request over the modules as a job, the calc-to date and the
// passes read again when it ends, also by a failure.
void TNWMCalculationsForm::RunConfirmed(const QList<TCalcModule*>& AModules) {
  if (!ConfirmRun())
    return;
  TJob job(*this);
  FProgress.Clear();
  StoreLogLevel();
  HookEngine();
  // TAfter is declared after the job and so is destroyed first. The calc-to date and, when open,
  // the pass list are read again while FJobRunning is still set, also when the engine throws.
  struct TAfter {
    TNWMCalculationsForm& Form;
    ~TAfter() {
      Form.UpdateCalcedTo();
      if (Form.FCalcPasses->Active())
        Form.RefreshPasses();
    }
  } after{*this};
  // EndOfTheDay makes the whole calc-to day part of the run.
  FEngine.ExecuteCalcModules(AModules, EndOfTheDay(QDateToDateTime(FCalcTo)));
}

void TNWMCalculationsForm::StoreLogLevel() {
  // A level of 0 or below is stored as 1.
  FEngine.SetCalcLogLevel(FLogLevel <= 0 ? 1 : FLogLevel);
}

void TNWMCalculationsForm::StoreModuleTicks() {
  TSettingsStore* settings = FEngine.GetGlobalSettings();
  if (!settings)
    return;
  for (const TRunItem& item : FRunItems)
    settings->WriteBoolean(TickSection, item.ModuleID, item.Ticked);
}

// The log-level choices are rebuilt in the new language. In the constructor FRunItems is still
// empty, so only later calls retitle modules.
void TNWMCalculationsForm::SetLanguage(const QString& ALanguage) {
  FLanguage = ALanguage;
  FProgress.SetLanguage(ALanguage);
  FLogLevels = {{int(ltWarning), Text("ltWarning")}, {int(ltInfo), Text("ltInfo")}, {int(ltHint), Text("ltHint")}};
  // The modules' titles follow the language their modules were given.
  for (TRunItem& item : FRunItems)
    if (TCalcModule* module = Module(item.ModuleID))
      item.Title = module->Title();
}

// Item 0 means all modules; item i names FFilterModules[i - 1], the same offset RefreshPasses
// applies to FModuleFilter.
QStringList TNWMCalculationsForm::ModuleFilterItems() const {
  QStringList items{Text("IDS_LogAll")};
  for (const QString& id : FFilterModules)
    items.append(ModuleTitleOf(id));
  return items;
}

// A pass names its module by the id it was run under, in whatever case the id was written then.
QString TNWMCalculationsForm::ModuleTitleOf(const QString& AModuleID) const {
  TCalcModule* module = Module(AModuleID);
  for (TCalcModule* other : FEngine.CalcModules().OfType({motCalcExecutor}))
    if (!module && other->ModuleID().compare(AModuleID, Qt::CaseInsensitive) == 0)
      module = other;
  return module && !module->Title().isEmpty() ? module->Title() : AModuleID;
}

void TNWMCalculationsForm::SetModuleFilter(int AIndex) {
  FModuleFilter = AIndex;
  RefreshPasses();
}

void TNWMCalculationsForm::SetHideDeletedPasses(bool AHide) {
  FHideDeleted = AHide;
  RefreshPasses();
}

// Example: FModuleFilter 2 filters on FFilterModules[1], while 0 or an index past the list shows
// every module. After reopening, the first pass is focused, or the log is closed when no pass is
// left.
void TNWMCalculationsForm::RefreshPasses() {
  TDBSchemaFilters& filters = FCalcPasses->Filters();
  const bool byModule = FModuleFilter > 0 && FModuleFilter <= FFilterModules.size();
  filters[0].Active = byModule;
  filters[0].Value = byModule ? FFilterModules[FModuleFilter - 1] : QString();
  filters[1].Active = FHideDeleted;
  FCalcPasses->Close();
  FCalcPasses->Open();
  PassFocused(FCalcPasses->RecordCount() > 0 ? 0 : -1);
}

// An out-of-range record closes the log rather than showing another pass's lines.
void TNWMCalculationsForm::PassFocused(int ARecNo) {
  if (ARecNo < 0 || ARecNo >= FCalcPasses->RecordCount()) {
    FCalcLog->Close();
    return;
  }
  FCalcLog->Filters()[0].Value = FCalcPasses->Value(ARecNo, QStringLiteral("id"));
  FCalcLog->Close();
  FCalcLog->Open();
}

// A log line can be opened only when it holds both a jump type other than cejNone and an id above
// 0.
bool TNWMCalculationsForm::LogLineNamesRecord(int ARecNo) const {
  return ARecNo >= 0 && ARecNo < FCalcLog->RecordCount() &&
         FCalcLog->Value(ARecNo, QStringLiteral("jumptype")).toInt() != cejNone &&
         FCalcLog->Value(ARecNo, QStringLiteral("jumpid")).toLongLong() > 0;
}

bool TNWMCalculationsForm::OpenLogLineRecord(int ARecNo) {
  if (!LogLineNamesRecord(ARecNo))
    return false;
  FEngine.ExecuteCalcLogJump(TQVCalcErrorJumpType(FCalcLog->Value(ARecNo, QStringLiteral("jumptype")).toInt()),
                             FCalcLog->Value(ARecNo, QStringLiteral("jumpid")).toLongLong());
  return true;
}

// The engine's events are hooked again, since another subscriber may have taken them. An id the
// engine refuses to delete is skipped without a message.
void TNWMCalculationsForm::DeletePass(qint64 AID) {
  HookEngine();
  if (FEngine.CanDeleteCalculation(AID))
    FEngine.DeleteCalculation(AID, true);
}

// With more than one row selected, only those in state PassExecuted are taken. With one row or
// none, the focused row counts and must lie inside the list.
void TNWMCalculationsForm::DeleteSelectedPasses(const QList<int>& ASelectedRecNos, int AFocusedRecNo) {
  if (FJobRunning)
    throw EQVUserMessageException(Text("IDS_JOBRUNS"));
  // The rows chosen, read before the claim may remove a dead run's passes and the list is read again.
  QList<qint64> ids;
  if (ASelectedRecNos.size() > 1) {
    for (int recNo : ASelectedRecNos)
      if (FCalcPasses->Value(recNo, QStringLiteral("calcpassstateid")).toInt() == PassExecuted)
        ids.append(FCalcPasses->Value(recNo, QStringLiteral("id")).toLongLong());
  } else if (AFocusedRecNo < 0 || AFocusedRecNo >= FCalcPasses->RecordCount()) {
    return;
  }
  // The focused pass's id and calc-to date are read before the claim, which may remove a dead
  // run's passes and move the rows.
  qint64 focused = -1;
  TDateTime focusedCalcTo = MinDateTime;
  if (ASelectedRecNos.size() <= 1) {
    FCalcPasses->SetRecNo(AFocusedRecNo);
    focused = FCalcPasses->AsInteger(QStringLiteral("id"));
    focusedCalcTo = FCalcPasses->AsDateTime(QStringLiteral("calctodate"));
  }
  // Refused (the right, another process's claim) before the question.
  const auto claim = ClaimCalculation(QStringLiteral("the deletion of a calculation pass"));
  if (!Confirm(Text("IDS_RDC")))
    return;
  // Exactly one selected row, or none, counts as a single choice.
  const bool several = ASelectedRecNos.size() > 1;
  if (!several && !FEngine.CanDeleteCalculation(focused)) {
    FMain.Messages()->ShowMessage(mtError, FEngine.RunDeletionRefusal({focused}));
    return;
  }
  // Every pass of the run, read from the database: a module filter never leaves half a run.
  if (!several)
    ids = PassesOfTheSameRun(FEngine.DatabaseRef(), focusedCalcTo);
  // A pass an executor refuses to undo (a transferred payout) keeps the whole choice: older passes are
  // passed over as before, but nothing is deleted around money that has left the house.
  QList<qint64> refused;
  for (qint64 id : ids)
    if (!FEngine.UndoRefusal(id).isEmpty())
      refused << id;
  if (!refused.isEmpty()) {
    FMain.Messages()->ShowMessage(mtError, FEngine.RunDeletionRefusal(refused));
    return;
  }
  // Each further question is asked only when the engine returns text for it; an empty text means
  // there is nothing to ask.
  if (const QString question = FEngine.ExportedPayoutsQuestion(ids); !question.isEmpty() && !Confirm(question))
    return;
  if (const QString question = FEngine.DeliveredStatementsText(ids, true); !question.isEmpty() && !Confirm(question))
    return;
  // TAfter is destroyed before the job. It clears FUndoJob and reads the passes and the calc-to
  // date again, also when a deletion throws. While FUndoJob is set, EndProgress reports the
  // outcome of the undo instead of a finished calculation.
  TJob job(*this);
  FProgress.Clear();
  struct TAfter {
    TNWMCalculationsForm& Form;
    ~TAfter() {
      Form.FUndoJob = false;
      Form.RefreshPasses();
      Form.UpdateCalcedTo();
    }
  } after{*this};
  FUndoJob = true;
  for (qint64 id : ids)
    DeletePass(id);
}

// Throws when the main interface offers no statement-run service.
INWMStatementRunControl& TNWMCalculationsForm::StatementRuns() const {
  void* found = nullptr;
  if (!FMain.GetPluginInterface(INWMStatementRunControl::IID, &found) || !found)
    throw Exception(QStringLiteral("The statement runs are not available"));
  // The engine's module owns the service for its whole life, which is longer than the form's.
  IntfPtr<INWMStatementRunControl> control = IntfPtr<INWMStatementRunControl>::adopt(static_cast<INWMStatementRunControl*>(found));
  return *control.get();
}

// Keys cbMonth1 to cbMonth12, so index 0 holds month 1.
QStringList TNWMCalculationsForm::MonthItems() const {
  QStringList items;
  for (int month = 1; month <= 12; ++month)
    items << Text(QStringLiteral("cbMonth%1").arg(month).toLatin1().constData());
  return items;
}

// The order matches the PersonGroup cases of SetPersonListParameters.
QStringList TNWMCalculationsForm::PersonGroupItems() const {
  return {Text("cbPersonAss0"), Text("cbPersonAss1"), Text("cbPersonAss2")};
}

void TNWMCalculationsForm::InitStatementChoice() {
  // The month of the last run, else last month.
  QDate lastMonth = DateTimeToQDate(FMain.Now()).addMonths(-1);
  // With no matching pass the MAX is null, which keeps the proposal of last month.
  FEngine.DatabaseRef().Connection().Select(QStringLiteral("SELECT MAX(calctodate) FROM nwm_calcpasses WHERE calcpassstateid = 1"), {},
                                            [&lastMonth](const TDbRow& ARow) {
                                              if (const TDateTime last = VarToDateTimeDef(ARow.value(0)); last > MinDateTime)
                                                lastMonth = DateTimeToQDate(last);
                                            });
  FStatements.Periodic = true;
  FStatements.Month = lastMonth.month();
  FStatements.Year = lastMonth.year();
  // From and To span the chosen month: a last pass in March gives 1 March to 31 March, the day
  // before 1 April.
  FStatements.From = QDate(lastMonth.year(), lastMonth.month(), 1);
  FStatements.To = FStatements.From.addMonths(1).addDays(-1);
  FStatements.PersonGroup = 0;
  FStatements.Summary = false;
  // Stored user choices override the defaults for the summary and the periodic mode; the month,
  // group and product type are not read from the settings.
  if (FUserSettings) {
    FStatements.Summary = FUserSettings->ReadBoolean(FormSection, QStringLiteral("cbCreateSummary"), false);
    FStatements.Periodic = !FUserSettings->ReadBoolean(FormSection, QStringLiteral("cbFromTo"), false);
  }
  // Product types are listed by description; the first becomes the default, or -1 when there are
  // none.
  FProductTypes.clear();
  TQVRecordSet types(FEngine.DatabaseRef(), QStringLiteral("nwm_producttypes"));
  types.AddOrder(QStringLiteral("descr"));
  types.Open();
  for (types.First(); !types.Eof(); types.Next())
    FProductTypes.append({types.AsInteger(QStringLiteral("id")), types.AsString(QStringLiteral("descr"))});
  FStatements.ProductTypeID = FProductTypes.isEmpty() ? -1 : FProductTypes.first().first;
}

// The statement runs when the request may run; a refused input shows its information (nullptr).
INWMStatementRunControl* TNWMCalculationsForm::CheckedStatementRuns(const TStatementRunRequest& ARequest) {
  if (FJobRunning)
    throw EQVUserMessageException(Text("IDS_JOBRUNS"));
  INWMStatementRunControl& runs = StatementRuns();
  const QString refusal = runs.CheckRequest(ARequest);
  if (refusal.isEmpty())
    return &runs;
  FMain.Messages()->ShowMessage(mtInformation, refusal);
  return nullptr;
}

// The request is a copy, so its kind does not change FStatements. The chosen folder is kept in
// FStatements, so the next dialog starts there. A cancelled folder choice does nothing.
void TNWMCalculationsForm::RunStatements(TStatementRunRequest::TKind AKind) {
  TStatementRunRequest request = FStatements;
  request.Kind = AKind;
  INWMStatementRunControl* runs = CheckedStatementRuns(request);
  if (!runs)
    return;
  IFileChoiceService* files = FMain.FileChoice();
  QString folder = FStatements.Folder;
  if (!ChooseFolder(files, Text("IDS_SELDIR"), folder))
    return;
  FStatements.Folder = request.Folder = folder;
  RunStatementJob(*runs, request);
}

void TNWMCalculationsForm::DeliverStatements(TStatementRunRequest::TKind AKind) {
  TStatementRunRequest request = FStatements;
  request.Kind = AKind;
  request.Deliver = true;
  INWMStatementRunControl* runs = CheckedStatementRuns(request);
  if (!runs)
    return;
  TSettingsStore* settings = FEngine.GetGlobalSettings();
  // Delivered statements go to the CRM outbox folder; without settings or an outbox, the user is
  // told and nothing runs.
  request.Folder = settings ? TCRMPlugin::OutboxFolder(*settings) : QString();
  if (request.Folder.isEmpty())
    throw EQVUserMessageException(Text("IDS_NOOUTBOX"));
  // The summary's file is asked before the job starts, as the written statements' folder is: the job then
  // runs without waiting for the clerk, and the time the progress window shows is the delivery's alone.
  if (AKind == TStatementRunRequest::srkPersons && request.Summary) {
    IFileChoiceService* files = FMain.FileChoice();
    QString summary;
    const bool chosen = files && files->ChooseFile(fckSave, Text("dlgSaveSummary"), QStringLiteral("CSV-Datei|*.csv"), QStringLiteral("*.csv"), summary);
    // The callback hands back the file chosen earlier; without a file service, chosen is false.
    request.ChooseSummaryFile = [chosen, summary](QString& AFileName) {
      AFileName = summary;
      return chosen;
    };
  }
  RunStatementJob(*runs, request);
}

// A statement job in the progress window: every line of the run stays there as an entry (the files
// saved, the count), Cancel ends it between or inside statements, and the result line says what it did.
void TNWMCalculationsForm::RunStatementJob(INWMStatementRunControl& ARuns, const TStatementRunRequest& ARequest) {
  TJob job(*this);
  FProgress.Clear();
  // BeginProgress hooks the engine's callbacks, and the log callback is then replaced so that
  // lines are written without jump targets.
  BeginProgress(QString(), QString(), Text(ARequest.Kind == TStatementRunRequest::srkPersons ? "IDS_PER" : "IDS_PROD"));
  FEngine.OnWriteLog = [this](TdmPluginNWMCalculations*, const QString& AMsg, TLogType AType, TQVCalcErrorJumpType, qint64) {
    FProgress.WriteLogOnly(AMsg, AType);
  };
  FStatementCancelled = false;
  FStatementJob = true;
  // TEnd clears FStatementJob on every exit and is destroyed before the job, so Cancel reaches the
  // engine again once the statement run is over.
  struct TEnd {
    bool& Flag;
    ~TEnd() { Flag = false; }
  } end{FStatementJob};
  FProgress.SetCancellable(true);
  TStatementRunRequest request = ARequest;
  request.Cancelled = [this] { return FStatementCancelled; };
  // The last result is reset first, so a run that throws leaves an empty result rather than the
  // previous run's.
  FLastStatementRun = TStatementRunResult();
  try {
    FLastStatementRun = ARuns.RunStatements(request);
  } catch (...) {
    EndProgress(false, false);
    throw;
  }
  FEngine.OnWriteLog = nullptr;
  FEngine.OnProgress = nullptr;
  // Failure is checked first. A successful run that wrote no file and delivered nothing shows as
  // "nothing"; anything else shows as success, with the run's Outcome as the result line.
  const TfrmPluginNWMCalcProgress::TResult result =
      !FLastStatementRun.Success                                                    ? TfrmPluginNWMCalcProgress::rFailure
      : FLastStatementRun.Files.isEmpty() && FLastStatementRun.Delivered == 0 ? TfrmPluginNWMCalcProgress::rNothing
                                                                                    : TfrmPluginNWMCalcProgress::rSuccess;
  FProgress.StopWith(result, FLastStatementRun.Outcome);
}

void TNWMCalculationsForm::ExportPayouts(const QString& AFileName, const QString& APartName, const QString& AMXCFileName) {
  INWMStatementRunControl* runs = CheckedStatementRuns(FStatements);
  if (!runs)
    return;
  // The export covers period 1 of the run built from the statement choice.
  const TNWMStatementRun run(PeriodOf(FStatements));
  const TDateTime from = run.PeriodFrom(1);
  const TDateTime to = run.PeriodTo(1);
  // A period without payouts writes no file (an empty one would pass for an export); the clerk is told
  // which period had none, or how many payouts went into which file.
  TQVRecordSet payouts(FEngine.DatabaseRef(), QStringLiteral("nwm_payoutrecords"));
  // From the start of the first day to the end of the last, both included; only the ids are read,
  // just to count the payouts.
  payouts.Filters().AddFilter(QStringLiteral("valdate"), StartOfTheDay(from), qftGreaterEqual);
  payouts.Filters().AddFilter(QStringLiteral("valdate"), EndOfTheDay(to), qftLessEqual);
  payouts.SetSelectFields({QStringLiteral("id")});
  payouts.Open();
  const int count = payouts.RecordCount();
  payouts.Close();
  const TFormatSettings format = FMain.FormatSettings();
  const QString fromText = DateToStr(from, format);
  const QString toText = DateToStr(to, format);
  if (count == 0) {
    FMain.Messages()->ShowMessage(mtInformation, FormatArgs(Text("IDS_PAYEXPNONE"), {fromText, toText}));
    return;
  }
  QString error;
  // A failed export throws with the service's error text. On success the message names the count,
  // the period and the file, e.g. 12 payouts from 1.3. to 31.3. in the chosen file.
  if (!runs->ExportPayouts(from, to, AFileName, APartName, AMXCFileName, error))
    throw Exception(error);
  FMain.Messages()->ShowMessage(mtInformation,
                                FormatArgs(Text("IDS_PAYEXPDONE"), {QString::number(count), fromText, toText, AFileName}));
}
