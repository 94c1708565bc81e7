// Runs, passes and their deletion.
#include "_dmPluginNWMCalculations.h"

#include "_NWMAccountSums.h"
#include "_NWMBookings.h"
#include "_dmPluginQVNWMMain.h"
#include "host/calc/CalcPassUndo.h"
#include "host/calc/CalcPassUndoCheck.h"
#include "host/data/AccessScope.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DatabaseClaim.h"
#include "host/data/DbConnection.h"
#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/UserAccess.h"
#include "host/framework/UserRights.h"
#include "host/rtl/Clock.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"
#include "host/framework/MainInterface.h"
#include "plugins/src/shared/_PersonStructure.h"

#include <QDate>
#include <QDir>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <functional>
#include <utility>

#include <optional>

namespace {
constexpr int PassExecuted = 1;
constexpr int PassDeleted = 2;

constexpr int AccountsWriteRight = 112;

qint64 UserAddressID() {
  const TUserAccess* user = TUserAccess::Current();
  return user ? user->AddressID() : -1;
}

QString UserLogin() {
  const TUserAccess* user = TUserAccess::Current();
  return user ? user->Login() : QString();
}

// A module loaded here that executes passes (and so undoes its own).
bool IsExecutor(const TCalcModule* AModule) { return AModule && AModule->ModuleType() == motCalcExecutor; }

// A run or a deletion books and removes rows of the partners' accounts: it takes the module's write
// access to them (administrators hold every right).
void RequireRunRight(const TGUID& AModule) { TUserRights::Require(AModule, AccountsWriteRight); }
}  // namespace

// Runs and deletions hold the database's calculation claim: one at a time per database. A request left
// by a process that died goes before anything else.
std::unique_ptr<TDatabaseClaim> TdmPluginNWMCalculations::ClaimCalculation(const QString& AWork) {
  RequireRunRight(Plugin()->ModuleGUID());
  const TUserAccess* user = TUserAccess::Current();
  auto claim = std::make_unique<TDatabaseClaim>(Database(), QStringLiteral("calculation"), AWork,
                                                user ? user->Login() : QString());
  RemoveLeftRequest(*claim);
  return claim;
}

bool TdmPluginNWMCalculations::CalculationClaimedElsewhere(TClaimHolder* AHolder) {
  return TDatabaseClaim::HeldElsewhere(Database(), QStringLiteral("calculation"), AHolder);
}

bool TdmPluginNWMCalculations::ReleaseCalculationClaim(TClaimHolder* AReleased) {
  const TUserAccess* user = TUserAccess::Current();
  if (!user || !user->IsAdministrator())
    throw Exception(QStringLiteral("The user \"%1\" may not release the calculation claim: only an administrator may")
                        .arg(user ? user->Login() : QStringLiteral("(nobody logged in)")));
  TClaimHolder holder;
  if (!TDatabaseClaim::ReleaseStale(Database(), QStringLiteral("calculation"), &holder))
    return false;
  WriteLog(GetTextFmt(QStringLiteral("IDS_CLAIMREL"),
                      {holder.Work, holder.User, holder.Started, QString::number(holder.Pid), holder.Host, user->Login()}),
           ltWarning);
  if (AReleased)
    *AReleased = holder;
  return true;
}

namespace {
// "7, 6, 5": pass ids newest first.
QString NewestFirst(QList<qint64> APasses) {
  QStringList ids;
  for (auto pass = APasses.crbegin(); pass != APasses.crend(); ++pass)
    ids.append(QString::number(*pass));
  return ids.join(QStringLiteral(", "));
}
}  // namespace

// The passes of a request whose process died: each executor that made one must be here to reset its
// own rows, else nothing is deleted and the claim keeps the request for a run that loads it.
void TdmPluginNWMCalculations::RemoveLeftRequest(TDatabaseClaim& AClaim) {
  TClaimHolder leftBy;
  const TClaimRequest left = AClaim.TakeLeftRequest(&leftBy);
  if (left.Committed.isEmpty())
    return;
  TSystemAccessScope everyRow;
  for (qint64 pass : left.Committed) {
    QString moduleID;
    if (PassState(pass, &moduleID) != PassExecuted)
      continue;
    const TCalcModule* module = FCalcModules->ByModuleID(moduleID);
    if ((!module || module->ModuleType() != motCalcExecutor) && !HasStoredUndo(pass))
      throw Exception(QStringLiteral("The calculation run up to %1 started by %2 at %3 did not end; its pass %4 was made by "
                                     "the calculation module \"%5\", which is not loaded here: load it to remove that run's passes")
                          .arg(left.Text, leftBy.User, leftBy.Started)
                          .arg(pass)
                          .arg(moduleID));
  }
  DeleteRequestPasses(AClaim, left,
                      GetTextFmt(QStringLiteral("IDS_RQLEFT"), {left.Text, leftBy.User, leftBy.Started, QString::number(leftBy.Pid),
                                                                leftBy.Host, NewestFirst(left.Committed)}));
}

bool TdmPluginNWMCalculations::DeleteRequestPasses(TDatabaseClaim& AClaim, TClaimRequest ARequest, const QString& AReason) {
  if (ARequest.Committed.isEmpty())
    return true;
  const qint64 runningPass = FCurrentCalcPass;
  if (runningPass == -1)
    FCurrentCalcPass = ARequest.Committed.last();
  WriteLog(AReason, ltWarning);
  FCurrentCalcPass = runningPass;
  while (!ARequest.Committed.isEmpty()) {
    const qint64 pass = ARequest.Committed.last();
    if (PassState(pass) == PassExecuted && !DeleteCalculation(pass, false)) {
      AClaim.RecordRequest({});
      return false;
    }
    ARequest.Committed.removeLast();
    AClaim.RecordRequest(ARequest);
  }
  return true;
}

// The pass's state (0 when there is no such pass) and its module.
int TdmPluginNWMCalculations::PassState(qint64 CalcPassDBID, QString* AModuleID) {
  TClientSQL sql(Database(), QStringLiteral("nwm_calcpasses"), csaSelect);
  sql.AddField(QStringLiteral("calcpassstateid"));
  sql.AddField(QStringLiteral("calcmodule"));
  sql.Filters().AddFilter(QStringLiteral("id"), CalcPassDBID);
  if (sql.Execute() == 0)
    return 0;
  if (AModuleID)
    *AModuleID = sql.Rows().first().value(1).toString();
  return sql.Rows().first().value(0).toInt();
}

// The outermost request owns the cancel flag: it starts cleared and ends cleared. A request never
// starts inside another one (a nested start would book inside the open pass); a multi-module request
// runs its passes as inner requests between them.
class TdmPluginNWMCalculations::TCancelScope {
public:
  TCancelScope(TdmPluginNWMCalculations& AOwner, bool AWhole) : FOwner(AOwner) {
    const bool nested = AWhole ? FOwner.FRequestCount > 0 : FOwner.FCalcCount > 0;
    if (nested)
      throw Exception(QStringLiteral("A calculation run cannot start while another one is running"));
    if (FOwner.FRequestCount++ == 0)
      Clear();
  }
  ~TCancelScope() {
    if (--FOwner.FRequestCount == 0)
      Clear();
  }

private:
  void Clear() {
    FOwner.FAbortRequested = false;
    FOwner.FAbortCounts = false;
    FOwner.FAbortLogged = false;
    FOwner.FAbortedBy.clear();
  }
  TdmPluginNWMCalculations& FOwner;
};

void TdmPluginNWMCalculations::Cancel() {
  if (FRequestCount == 0 || FAbortRequested)
    return;
  FAbortRequested = true;
  FAbortedBy = UserLogin();
}

// A transaction the database rolled back on its own ends the pass as a cancel does: nothing more can be
// written in it.
void TdmPluginNWMCalculations::CheckAbort() const {
  if (FAbortCounts && (FAbortRequested || TransactionLost()))
    Abort();
}

bool TdmPluginNWMCalculations::TransactionLost() const {
  return Database().Connection().TransactionLost();
}

bool TdmPluginNWMCalculations::NoteAbort() {
  FAbortCounts = false;
  if (TransactionLost()) {
    if (!FAbortLogged) {
      FAbortLogged = true;
      WriteLog(GetText(QStringLiteral("IDS_TXLOST")), ltError);
    }
    return true;
  }
  if (!FAbortRequested)
    return false;
  if (!FAbortLogged) {
    FAbortLogged = true;
    WriteLog(GetTextFmt(QStringLiteral("IDS_CALCCANCEL"), {FAbortedBy}), ltWarning);
  }
  return true;
}

bool TdmPluginNWMCalculations::ExecuteCalcModules(const QList<TCalcModule*>& AModules, TDateTime CalcToDate) {
  RequireRunRight(Plugin()->ModuleGUID());
  TCancelScope cancelScope(*this, true);
  const auto claim = ClaimCalculation(QStringLiteral("a calculation run"));
  TSystemAccessScope everyRow;  // a run writes what it writes whoever starts it
  RemoveOrphanBookings();
  // Taken once: the request's own passes never count as settled periods for one another.
  TRunRequest request{*claim, {FormatDateTime(QStringLiteral("yyyy-mm-dd"), CalcToDate, TFormatSettings::Invariant()), {}},
                      GetLatestExecuteCalcPass()};
  struct TRequestScope {
    TRunRequest*& Slot;
    TRunRequest* Outer;
    ~TRequestScope() { Slot = Outer; }
  } scope{FRequest, std::exchange(FRequest, &request)};
  const auto undo = [&] {
    return DeleteRequestPasses(*claim, request.Record,
                               GetTextFmt(QStringLiteral("IDS_RQFAIL"), {NewestFirst(request.Record.Committed)}));
  };
  for (TCalcModule* module : AModules) {
    bool success = false;
    try {
      success = ExecuteCalcModule(module, CalcToDate, &request.Record.Committed);
    } catch (...) {
      // The pass's own error goes on to the caller; an error of the deletion is only logged (the claim
      // keeps what is left of the request for the next run).
      try {
        undo();
      } catch (const std::exception& e) {
        WriteLog(QString::fromUtf8(e.what()), ltError);
      }
      throw;
    }
    if (!success) {
      undo();
      return false;
    }
  }
  claim->RecordRequest({});
  return true;
}

// A pass's writes go to the database in one transaction, committed when the pass has closed whatever
// its outcome: a failed pass is undone by its deletion inside the same transaction (a savepoint), so
// every row, the pass row and the log lines stay as they would unbatched. A cancelled pass answers
// False; any other exception reaches the caller.
bool TdmPluginNWMCalculations::ExecuteCalcModule(TCalcModule* AModule, TDateTime CalcToDate,
                                                 QList<qint64>* SuccessPasses) {
  TCancelScope cancelScope(*this, false);
  TScopedTransaction batch(Database());
  bool success = false;
  try {
    success = RunCalcModule(AModule, CalcToDate, SuccessPasses);
  } catch (const EAbort&) {
    FSums->AccountRows().Clear();
    batch.Commit();
    if (!FAbortRequested)
      throw;
    return false;
  } catch (...) {
    FSums->AccountRows().Clear();
    batch.Commit();
    throw;
  }
  FSums->AccountRows().Clear();  // the pass's account rows are not kept beyond it
  batch.Commit();
  return success;
}

// A cancel makes the pass fail whatever its executor answers; no group payment is booked then.
bool TdmPluginNWMCalculations::RunCalcModule(TCalcModule* AModule, TDateTime CalcToDate,
                                             QList<qint64>* SuccessPasses) {
  BeginCalc(AModule, CalcToDate);
  bool success = false;
  try {
    FAbortCounts = true;
    CheckAbort();
    success = AModule->FCalc->Do_Execute(FCurrentCalcPass, CalcToDate);
    if (NoteAbort())
      success = false;
    if (success)
      success = FBookings->BookGroupPayments();
    if (success && SuccessPasses) {
      SuccessPasses->append(FCurrentCalcPass);
      // In the pass's transaction: a pass commits together with its mention in the claim.
      if (FRequest && SuccessPasses == &FRequest->Record.Committed)
        FRequest->Claim.RecordRequest(FRequest->Record);
    }
  } catch (...) {
    NoteAbort();
    EndCalc(success, false);
    throw;
  }
  EndCalc(success, false);
  return success;
}

void TdmPluginNWMCalculations::BeginCalc(TCalcModule* Module, TDateTime CalcToDate) {
  ++FCalcCount;
  if (FCalcCount > 1) {
    WriteLog(GetTextFmt(QStringLiteral("IDS_PMTFWS"), {Module->Title()}), ltHint);
    return;
  }
  try {
    FAbortCounts = true;
    StartCalculation(Module, CalcToDate);
    WriteLog(GetTextFmt(QStringLiteral("IDS_PMTMST"), {Module->Title()}), ltHint);
  } catch (...) {
    NoteAbort();
    EndCalc(false, false);
    throw;
  }
}

void TdmPluginNWMCalculations::EndCalc(bool Success, bool CloseOnSuccess) {
  if (--FCalcCount == 0)
    FinishCalculation(Success, CloseOnSuccess);
}

void TdmPluginNWMCalculations::StartCalculation(TCalcModule* Module, TDateTime CalcToDate) {
  if (OnCalcBegin)
    OnCalcBegin(this, Module, QString());
  FLogLevel = 0;
  FPreviousCalcToDate = FRequest ? FRequest->PreviousCalcToDate : GetLatestExecuteCalcPass();
  FCurrentCalcPass = InsertCalcPass(Module, CalcToDate);
  FCurrentCalcToDate = CalcToDate;
  WriteLog(GetText(QStringLiteral("IDS_CMST")), ltHint);
  CheckAbort();
  FCalcModules->Start();
  CheckAbort();
  WriteLog(GetText(QStringLiteral("IDS_LPS")), ltHint);
  FPerStruct = std::make_unique<TPersonStructure>(this);
  FPerStruct->FMainInterface = MainInterface();
  FPerStruct->FPluginGUID = Plugin()->ModuleGUIDText();
  FPerStruct->FSalesPersonTypeID = dmPluginQVNWMMain ? dmPluginQVNWMMain->SellingPartnerAssignmentDBID() : -1;
  FPerStruct->OnLoadPersonItem = [this](TPersonStructure* ASender, TPersonItem* APerson) {
    DoLoadPersonItem(ASender, APerson);
  };
  FPerStruct->LoadFromTable();
  CheckAbort();
  qvrsProductQueryInfo->Close();
  DropSharedContractRows();
  WriteLog(GetText(QStringLiteral("IDS_LPT")), ltHint);
  RefreshCalcLookups();
  CheckAbort();
}

// The pass row keeps the executor's undo as data when it offers one, for a process without its module.
qint64 TdmPluginNWMCalculations::InsertCalcPass(TCalcModule* AModule, TDateTime CalcToDate) {
  TClientSQL sql(Database(), QStringLiteral("nwm_calcpasses"), csaInsert);
  sql.AddField(QStringLiteral("addressid"), UserAddressID());
  sql.AddField(QStringLiteral("login"), UserLogin());
  sql.AddField(QStringLiteral("passdate"), Now());
  sql.AddField(QStringLiteral("calcmodule"), AModule->ModuleID());
  IntfPtr<INWMCalcStoredUndo> storedUndo;
  if (Supports(AModule->FCalc.get(), storedUndo)) {
    const QList<TCalcPassUndoStep> steps = storedUndo->Get_StoredUndo();
    if (!steps.isEmpty())
      sql.AddField(QStringLiteral("undodata"), TCalcPassUndoStep::ToText(steps));
  }
  sql.AddField(QStringLiteral("calcpassstateid"), PassExecuted);
  sql.AddField(QStringLiteral("calctodate"), CalcToDate);
  const qint64 id = sql.Execute();
  if (id <= 0)
    throw Exception(QStringLiteral("Can't insert CalcPass to database!"));
  return id;
}

void TdmPluginNWMCalculations::RefreshCalcLookups() {
  qvrsProductTypes->CheckForRefresh();
  qvrsPayRecordTypesList->CheckForRefresh();
  qvrsAccountTypes->CheckForRefresh();
  // The storno and payment-splitter look-ups of the main data module are refreshed here once they exist.
  qvrsOwnerCalcParamValues->Close();
  qvrsOwnerCalcParamValues->DropThreadedClones();
}

void TdmPluginNWMCalculations::FinishCalculation(bool Success, bool CloseOnSuccess) {
  // A pass whose transaction the database rolled back is gone with it.
  if (!Success && !TransactionLost()) {
    WriteLog(GetText(QStringLiteral("IDS_RBPE")), ltWarning);
    DeleteCalculation(FCurrentCalcPass, true);
  }
  if (FPerStruct) {
    WriteLog(GetText(QStringLiteral("IDS_PSCUP")), ltHint);
    FPerStruct.reset();
  }
  WriteLog(GetText(QStringLiteral("IDS_PSM")), ltHint);
  FCalcModules->Stop();
  if (Success)
    WriteLog(GetText(QStringLiteral("IDS_CALCSUC")), ltHint);
  else
    WriteLog(GetText(QStringLiteral("IDS_CALCF")), ltWarning);
  qvrsProductQueryInfo->Close();
  DropSharedContractRows();
  if (OnCalcEnd)
    OnCalcEnd(this, Success, CloseOnSuccess);
  FCurrentCalcPass = -1;
  FCurrentCalcToDate = MinDateTime;
  FPreviousCalcToDate = MinDateTime;
}

// Collects the rows a deletion logs, so that they are stored after its transaction ended, whatever
// the transaction's fate; the subscriber still gets each line at once.
class TdmPluginNWMCalculations::TDeferredLogRows {
public:
  explicit TDeferredLogRows(TdmPluginNWMCalculations& AOwner) : FOwner(AOwner), FOuter(AOwner.FDeferredLogRows) {
    if (!FOuter)
      FOwner.FDeferredLogRows = &FRows;
  }
  // Called after the transaction scope has ended.
  void Flush() {
    if (FOuter)
      return;  // an enclosing deletion stores them
    FOwner.FDeferredLogRows = nullptr;
    for (const TLogRow& row : FRows)
      FOwner.InsertLogRow(row);
    FRows.clear();
  }
  ~TDeferredLogRows() {
    if (!FOuter)
      FOwner.FDeferredLogRows = nullptr;
  }

private:
  TdmPluginNWMCalculations& FOwner;
  QList<TLogRow>* FOuter;
  QList<TLogRow> FRows;
};

// All or nothing: the executors' resets, the deletion of the bookings and the state change run in one
// transaction, rolled back when an executor refuses or anything raises.
bool TdmPluginNWMCalculations::DeleteCalculation(qint64 CalcPassDBID, bool PrevSuccess) {
  RequireRunRight(Plugin()->ModuleGUID());
  const auto claim = ClaimCalculation(QStringLiteral("the deletion of a calculation pass"));
  TSystemAccessScope everyRow;  // a pass is deleted whole whoever deletes it
  const qint64 runningPass = FCurrentCalcPass;
  const bool outsideRun = runningPass == -1;
  FCurrentCalcPass = CalcPassDBID;
  if (outsideRun && OnCalcBegin)
    OnCalcBegin(this, nullptr, GetText(QStringLiteral("IDS_DELCMD")));
  bool deleted = false;
  std::exception_ptr error;
  {
    TDeferredLogRows logRows(*this);
    try {
      TScopedTransaction scope(Database());
      WriteLog(GetText(QStringLiteral("IDS_DLRQ")), ltWarning);
      deleted = AskExecutorsToUndo(CalcPassDBID);
      if (deleted && CalcPassDBID > 0)
        DeletePassBookings(CalcPassDBID);
      if (deleted)
        scope.Commit();
    } catch (...) {
      deleted = false;
      error = std::current_exception();
    }
    logRows.Flush();
  }
  FCurrentCalcPass = runningPass;
  if (outsideRun && OnCalcEnd)
    OnCalcEnd(this, deleted && PrevSuccess, false);
  if (error)
    std::rethrow_exception(error);
  return deleted;
}

bool TdmPluginNWMCalculations::HasStoredUndo(qint64 CalcPassDBID) {
  TClientSQL sql(Database(), QStringLiteral("nwm_calcpasses"), csaSelect);
  sql.AddField(QStringLiteral("undodata"));
  sql.Filters().AddFilter(QStringLiteral("id"), CalcPassDBID);
  return sql.Execute() > 0 && !sql.Rows().first().value(0).toString().isEmpty();
}

namespace {
// The steps of the pass's stored undo when a deletion applies them (its executor is not loaded here).
std::optional<QList<TCalcPassUndoStep>> StoredUndoToApply(TDatabase& ADb, TCalcModules& AModules, qint64 ACalcPassDBID,
                                                          QString& AModuleID) {
  TClientSQL pass(ADb, QStringLiteral("nwm_calcpasses"), csaSelect);
  pass.AddField(QStringLiteral("calcmodule"));
  pass.AddField(QStringLiteral("undodata"));
  pass.Filters().AddFilter(QStringLiteral("id"), ACalcPassDBID);
  if (pass.Execute() == 0)
    return std::nullopt;
  AModuleID = pass.Rows().first().value(0).toString();
  const QString text = pass.Rows().first().value(1).toString();
  const TCalcModule* module = AModules.ByModuleID(AModuleID);
  if ((module && module->ModuleType() == motCalcExecutor) || text.isEmpty())
    return std::nullopt;
  return TCalcPassUndoStep::FromText(text);
}
}  // namespace

// A pass of an executor that is not loaded here is undone by what its row keeps: each step names a
// catalogue table and fields (the SQL layer refuses any other) and resets or deletes the rows that name
// the pass.
void TdmPluginNWMCalculations::ApplyStoredUndo(qint64 CalcPassDBID) {
  QString moduleID;
  const std::optional<QList<TCalcPassUndoStep>> steps = StoredUndoToApply(Database(), *FCalcModules, CalcPassDBID, moduleID);
  if (!steps)
    return;
  WriteLog(GetTextFmt(QStringLiteral("IDS_DLSTORED"), {moduleID}), ltHint);
  TCalcPassUndoStep::Apply(Database(), *steps, CalcPassDBID);
}

// Every executor is asked, also after a refusal. A pass that was never inserted has nothing to undo.
bool TdmPluginNWMCalculations::AskExecutorsToUndo(qint64 CalcPassDBID) {
  if (CalcPassDBID <= 0)
    return true;
  // Its executor resets its own rows, or the pass row keeps their undo: else the deletion would leave them
  // marked as booked by a pass that is gone, never booked again.
  if (QString moduleID; PassState(CalcPassDBID, &moduleID) == PassExecuted &&
                        !IsExecutor(FCalcModules->ByModuleID(moduleID)) && !HasStoredUndo(CalcPassDBID))
    throw Exception(GetTextFmt(QStringLiteral("IDS_DLNOEXEC"), {QString::number(CalcPassDBID), moduleID}));
  ApplyStoredUndo(CalcPassDBID);
  bool allowed = true;
  for (TCalcModule* module : FCalcModules->OfType({motCalcExecutor})) {
    if (module->FCalc->Do_UndoCalculation(CalcPassDBID))
      continue;
    allowed = false;
    WriteLog(GetTextFmt(QStringLiteral("IDS_DLDABM"), {module->Title()}), ltError);
  }
  return allowed;
}

void TdmPluginNWMCalculations::DeletePassBookings(qint64 CalcPassDBID) {
  DeletePassRows(CalcPassDBID);
  TClientSQL state(Database(), QStringLiteral("nwm_calcpasses"), csaUpdate);
  state.AddField(QStringLiteral("calcpassstateid"), PassDeleted);
  state.Filters().AddFilter(QStringLiteral("id"), CalcPassDBID);
  state.Execute();
  WriteLog(GetText(QStringLiteral("IDS_CalcDL")), ltHint);
}

void TdmPluginNWMCalculations::DeletePassRows(qint64 CalcPassDBID) {
  DeleteRows(QStringLiteral("IDS_DLPACR"), QStringLiteral("nwm_accountrecords"), CalcPassDBID);
  DeleteRows(QStringLiteral("IDS_DLPBR"), QStringLiteral("nwm_productbruttorecords"), CalcPassDBID);
  DeleteRows(QStringLiteral("IDS_DLCAC"), QStringLiteral("nwm_productaccountrecords"), CalcPassDBID);
  DeleteRows(QStringLiteral("IDS_DLCATC"), QStringLiteral("nwm_producttypeaccount"), CalcPassDBID);

  WriteLog(GetText(QStringLiteral("IDS_DLCASHR")), ltHint);
  TClientSQL shares(Database(), QStringLiteral("nwm_productaccountrecords"), csaUpdate);
  shares.AddField(QStringLiteral("shares"), 0.0);
  shares.AddField(QStringLiteral("sharevaldate"), MinDateTime);
  shares.Filters().AddFilter(QStringLiteral("sharecalcpassid"), CalcPassDBID);
  shares.Execute();

  DeleteRows(QStringLiteral("IDS_DLPAYOACC"), QStringLiteral("nwm_payoutrecords"), CalcPassDBID);
  DeleteRows(QStringLiteral("IDS_DLPLVHIS"), QStringLiteral("nwm_personcarreerlevelhistory"), CalcPassDBID);
}

// Rows of a pass that does not exist: what a pass wrote outside its transaction after the database had
// rolled it back (older versions went on writing then). SQLite hands a rolled-back pass's id to the next
// pass again, so they are removed before a pass books; they carry ids above the highest pass.
void TdmPluginNWMCalculations::RemoveOrphanBookings() {
  TDbConnection& conn = Database().Connection();
  qint64 highest = 0;
  conn.Select(QStringLiteral("SELECT MAX(id) FROM nwm_calcpasses"), {}, [&](const TDbRow& ARow) { highest = ARow.value(0).toLongLong(); });
  QSet<qint64> orphans;
  const QList<QPair<QString, QString>> marks{{QStringLiteral("nwm_accountrecords"), QStringLiteral("calcpassid")},
                                             {QStringLiteral("nwm_productbruttorecords"), QStringLiteral("calcpassid")},
                                             {QStringLiteral("nwm_productaccountrecords"), QStringLiteral("calcpassid")},
                                             {QStringLiteral("nwm_productaccountrecords"), QStringLiteral("sharecalcpassid")},
                                             {QStringLiteral("nwm_producttypeaccount"), QStringLiteral("calcpassid")},
                                             {QStringLiteral("nwm_payoutrecords"), QStringLiteral("calcpassid")},
                                             {QStringLiteral("nwm_personcarreerlevelhistory"), QStringLiteral("calcpassid")}};
  const auto collect = [&](const QString& ATable, const QString& AField) {
    conn.Select(QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %1 > ?").arg(AField, ATable), {highest},
                [&](const TDbRow& ARow) { orphans.insert(ARow.value(0).toLongLong()); });
  };
  for (const auto& [table, field] : marks)
    collect(table, field);
  // Log lines would show under the pass that gets their id next. A log that cannot be read never fails a
  // run: its lines' own failures are shown as they are written.
  try {
    collect(QStringLiteral("nwm_calclog"), QStringLiteral("calcpassid"));
  } catch (const Exception&) {
  }
  if (orphans.isEmpty())
    return;
  QList<qint64> ids(orphans.cbegin(), orphans.cend());
  std::sort(ids.begin(), ids.end(), std::greater<>());
  TScopedTransaction scope(Database());
  for (qint64 pass : ids) {
    WriteLog(GetTextFmt(QStringLiteral("IDS_ORPHANS"), {QString::number(pass)}), ltWarning);
    AskExecutorsToUndo(pass);
    DeletePassRows(pass);
    try {
      TScopedTransaction logScope(Database());
      TClientSQL log(Database(), QStringLiteral("nwm_calclog"), csaDelete);
      log.Filters().AddFilter(QStringLiteral("calcpassid"), pass);
      log.Execute();
      logScope.Commit();
    } catch (const Exception& e) {
      ShowException(e.Message());
    }
  }
  scope.Commit();
}

void TdmPluginNWMCalculations::DeleteRows(const QString& ALogKey, const QString& ASchema, qint64 CalcPassDBID) {
  WriteLog(GetText(ALogKey), ltHint);
  TClientSQL sql(Database(), ASchema, csaDelete);
  sql.Filters().AddFilter(QStringLiteral("calcpassid"), CalcPassDBID);
  sql.Execute();
}

bool TdmPluginNWMCalculations::CanDeleteCalculation(qint64 CalcPassDBID) {
  const TDateTime latest = GetLatestExecuteCalcPass();
  qvrsCalcPasses->Close();
  qvrsCalcPasses->SetFilter(QStringLiteral("id"), CalcPassDBID);
  qvrsCalcPasses->Open();
  const bool found = qvrsCalcPasses->RecordCount() > 0;
  const TDateTime calcToDate = found ? qvrsCalcPasses->AsDateTime(QStringLiteral("calctodate")) : MinDateTime;
  qvrsCalcPasses->Close();
  if (!found)
    return true;
  if (calcToDate < latest)
    return false;
  for (TCalcModule* module : FCalcModules->OfType({motCalcExecutor}))
    if (!module->FCalc->Get_CanUndoCalculation(CalcPassDBID))
      return false;
  return true;
}

QString TdmPluginNWMCalculations::UndoRefusal(qint64 CalcPassDBID) {
  QStringList reasons;
  // A stored undo that its deletion would refuse (forged data of the pass row).
  try {
    QString moduleID;
    if (const std::optional<QList<TCalcPassUndoStep>> steps = StoredUndoToApply(Database(), *FCalcModules, CalcPassDBID, moduleID))
      CheckCalcPassUndo(Database(), *steps, CalcPassDBID);
  } catch (const Exception& e) {
    reasons << e.Message();
  }
  for (TCalcModule* module : FCalcModules->OfType({motCalcExecutor}))
    if (!module->FCalc->Get_CanUndoCalculation(CalcPassDBID))
      if (const QString reason = module->FCalc->Get_ErrorString(); !reason.isEmpty() && !reasons.contains(reason))
        reasons << reason;
  return reasons.join(u'\n');
}

QString TdmPluginNWMCalculations::RunDeletionRefusal(const QList<qint64>& CalcPassDBIDs) {
  // Checked for every pass first: a run is deleted pass by pass, and none of it may go then.
  for (qint64 pass : CalcPassDBIDs)
    if (QString moduleID; PassState(pass, &moduleID) == PassExecuted && !IsExecutor(FCalcModules->ByModuleID(moduleID)) &&
                          !HasStoredUndo(pass))
      return GetTextFmt(QStringLiteral("IDS_DLNOEXEC"), {QString::number(pass), moduleID});
  // A stored undo that would be refused while its pass is deleted refuses the whole run before anything goes.
  for (qint64 pass : CalcPassDBIDs) {
    try {
      QString moduleID;
      if (const std::optional<QList<TCalcPassUndoStep>> steps = StoredUndoToApply(Database(), *FCalcModules, pass, moduleID))
        CheckCalcPassUndo(Database(), *steps, pass);
    } catch (const Exception& e) {
      return e.Message();
    }
  }
  QStringList reasons;
  bool refused = false;
  for (qint64 pass : CalcPassDBIDs) {
    if (CanDeleteCalculation(pass))
      continue;
    refused = true;
    if (const QString reason = UndoRefusal(pass); !reason.isEmpty() && !reasons.contains(reason))
      reasons << reason;
  }
  if (!refused)
    return {};
  // IDS_CDC speaks of newer runs: with the executors' reasons their own words say why.
  return reasons.isEmpty() ? GetText(QStringLiteral("IDS_CDC")) : GetTextFmt(QStringLiteral("IDS_CDCWHY"), {reasons.join(u'\n')});
}

QString TdmPluginNWMCalculations::ExportedPayoutsQuestion(const QList<qint64>& CalcPassDBIDs) {
  if (CalcPassDBIDs.isEmpty())
    return {};
  QVariantList passes;
  for (qint64 pass : CalcPassDBIDs)
    passes << pass;
  TClientSQL exports(Database(), QStringLiteral("nwm_payoutexports"), csaSelect);
  for (const char* field : {"exportdate", "exportuser", "exportfile"})
    exports.AddField(QLatin1String(field));
  // The payouts of the passes not transferred (a transferred one refuses the deletion before).
  TDBSchemaFilters& payouts =
      exports.Filters().AddSubSelectFilter(QStringLiteral("payoutrecordid"), QStringLiteral("nwm_payoutrecords"), QStringLiteral("id"));
  payouts.AddFilter(QStringLiteral("calcpassid"), passes, qftIn);
  payouts.AddFilter(QStringLiteral("payedoutdate"), QVariant());
  exports.Execute();
  const TFormatSettings formats = MainInterface() ? MainInterface()->FormatSettings() : TFormatSettings::Invariant();
  QStringList lines;
  for (const QVariantList& row : exports.Rows()) {
    const QString user = row[1].toString();
    const QString line = GetTextFmt(QStringLiteral("IDS_PAYEXPITEM"),
                                    {DateTimeToStr(VarToDateTimeDef(row[0], 0), formats), user.isEmpty() ? QStringLiteral("-") : user,
                                     QDir::toNativeSeparators(row[2].toString())});
    if (!lines.contains(line))
      lines << line;
  }
  return lines.isEmpty() ? QString() : GetTextFmt(QStringLiteral("IDS_PAYEXPQ"), {lines.join(u'\n')});
}

namespace {

// A statement delivery's outbox row: what "crm_outbox"."deliverykey" names (the period, for a contract
// statement the contract before it) as the statement runs write it.
struct TDeliveredStatement {
  QString Recipient;
  bool Contract = false;
  qint64 Record = -1;  // the person (the recipient) or the contract
  QDate From, To;
  QString File;
  TDateTime On = 0;
};

bool ParseDeliveryKey(const QString& AKey, bool AContract, TDeliveredStatement& AStatement) {
  QString period = AKey.trimmed();
  if (AContract) {
    bool ok = false;
    AStatement.Record = period.section(u' ', 0, 0).toLongLong(&ok);
    if (!ok)
      return false;
    period = period.section(u' ', 1);
  }
  const QStringList dates = period.split(QStringLiteral(".."));
  if (dates.size() != 2)
    return false;
  AStatement.From = QDate::fromString(dates[0], Qt::ISODate);
  AStatement.To = QDate::fromString(dates[1], Qt::ISODate);
  return AStatement.From.isValid() && AStatement.To.isValid();
}

}  // namespace

// A delivered statement shows the passes' money when they booked on its person or contract at or before
// the end of its period (a later statement's previous balance holds it too).
QString TdmPluginNWMCalculations::DeliveredStatementsText(const QList<qint64>& CalcPassDBIDs, bool AQuestion) {
  if (CalcPassDBIDs.isEmpty())
    return {};
  // Part of a deletion, which asked its own right: the outbox is read under the row filters, without its
  // read right.
  const TDoorReadScope door;
  const QString persons = QStringLiteral("exrepBtnPersons"), contracts = QStringLiteral("exrepBtnContracts");
  TQVRecordSet outbox(Database(), QStringLiteral("crm_outbox"));
  outbox.SetSelectFields({QStringLiteral("id"), QStringLiteral("deliveryidentifier"), QStringLiteral("recipientid"), QStringLiteral("deliverykey"),
                          QStringLiteral("folder"), QStringLiteral("files"), QStringLiteral("creadate")});
  outbox.SetLoadLookupValues(QStringLiteral("recipientid"), true);
  outbox.Filters().AddFilter(QStringLiteral("deliveryidentifier"), QVariantList{persons, contracts}, qftIn);
  outbox.AddOrder(QStringLiteral("id"));
  outbox.Open();
  QList<TDeliveredStatement> delivered;
  QSet<qint64> recipients, contractIDs;
  for (outbox.First(); !outbox.Eof(); outbox.Next()) {
    TDeliveredStatement statement;
    statement.Contract = outbox.AsString(QStringLiteral("deliveryidentifier")) == contracts;
    if (!ParseDeliveryKey(outbox.AsString(QStringLiteral("deliverykey")), statement.Contract, statement))
      continue;
    if (!statement.Contract)
      statement.Record = outbox.AsInteger(QStringLiteral("recipientid"));
    (statement.Contract ? contractIDs : recipients).insert(statement.Record);
    statement.Recipient = outbox.DisplayText(QStringLiteral("recipientid"));
    const QString file = outbox.AsString(QStringLiteral("files")).section(u'\n', 0, 0);
    statement.File = QDir::toNativeSeparators(QDir(outbox.AsString(QStringLiteral("folder"))).filePath(file));
    statement.On = outbox.AsDateTime(QStringLiteral("creadate"));
    delivered << statement;
  }
  outbox.Close();
  if (delivered.isEmpty())
    return {};
  QVariantList passes;
  for (qint64 pass : CalcPassDBIDs)
    passes << pass;
  // The earliest booking of the passes on each person and contract that has a statement delivered.
  QHash<qint64, TDateTime> personFirst, contractFirst;
  const auto earliest = [](QHash<qint64, TDateTime>& AFirst, qint64 AID, TDateTime ADate) {
    const auto it = AFirst.find(AID);
    if (it == AFirst.end() || ADate < *it)
      AFirst.insert(AID, ADate);
  };
  // In pages of ids: a month end delivers to thousands.
  const auto read = [&](const QString& ATable, const QString& AField, const QSet<qint64>& AIDs, QHash<qint64, TDateTime>& AFirst) {
    const QList<qint64> ids(AIDs.cbegin(), AIDs.cend());
    for (qsizetype at = 0; at < ids.size(); at += 500) {
      QVariantList page;
      for (qint64 id : ids.mid(at, 500))
        page << id;
      TClientSQL rows(Database(), ATable, csaSelect);
      rows.AddField(AField);
      rows.AddField(QStringLiteral("valdate"));
      rows.Filters().AddFilter(QStringLiteral("calcpassid"), passes, qftIn);
      rows.Filters().AddFilter(AField, page, qftIn);
      rows.Execute();
      for (const QVariantList& row : rows.Rows())
        earliest(AFirst, row[0].toLongLong(), VarToDateTimeDef(row[1], 0));
    }
  };
  read(QStringLiteral("nwm_accountrecords"), QStringLiteral("adressid"), recipients, personFirst);
  read(QStringLiteral("nwm_accountrecords"), QStringLiteral("productid"), contractIDs, contractFirst);
  read(QStringLiteral("nwm_productaccountrecords"), QStringLiteral("productid"), contractIDs, contractFirst);
  const TFormatSettings formats = MainInterface() ? MainInterface()->FormatSettings() : TFormatSettings::Invariant();
  // A month end delivers to thousands: the question names the first ones and counts the rest.
  constexpr int Named = 20;
  QStringList lines;
  int more = 0;
  for (const TDeliveredStatement& statement : delivered) {
    const QHash<qint64, TDateTime>& first = statement.Contract ? contractFirst : personFirst;
    const auto it = first.constFind(statement.Record);
    if (it == first.constEnd() || *it > EndOfTheDay(QDateToDateTime(statement.To)))
      continue;
    if (lines.size() == Named) {
      ++more;
      continue;
    }
    lines << GetTextFmt(QStringLiteral("IDS_DLVSTMTITEM"),
                        {statement.Recipient, DateToStr(QDateToDateTime(statement.From), formats), DateToStr(QDateToDateTime(statement.To), formats),
                         DateToStr(statement.On, formats), statement.File});
  }
  if (lines.isEmpty())
    return {};
  if (more > 0)
    lines << GetTextFmt(QStringLiteral("IDS_DLVSTMTMORE"), {more});
  return GetTextFmt(AQuestion ? QStringLiteral("IDS_DLVSTMTQ") : QStringLiteral("IDS_DLVSTMTNOTE"), {lines.join(u'\n')});
}

// Read through the calling thread's clone, so that the call-back interface may be asked off the main
// thread too.
TDateTime TdmPluginNWMCalculations::GetLatestExecuteCalcPass() {
  TQVCustomRecordSet* clone = qvrsCalcPassMax->CreateThreadedClone();
  struct TCloneEnd {
    TQVRecordSet& Original;
    TQVCustomRecordSet* Clone;
    ~TCloneEnd() { Original.DestroyThreadedClone(Clone); }
  } cloneEnd{*qvrsCalcPassMax, clone};
  if (clone->Active()) {
    clone->Refresh();
  } else {
    LoadCalcExecutorFilters(clone->Filters());
    clone->Open();
  }
  if (clone->RecordCount() == 0)
    return MinDateTime;
  clone->First();
  return clone->AsDateTime(QStringLiteral("calctodate"));
}

void TdmPluginNWMCalculations::LoadCalcExecutorFilters(TDBSchemaFilters& AFilters) const {
  AFilters.Clear();
  for (TCalcModule* module : FCalcModules->OfType({motCalcExecutor}))
    AFilters.AddFilter(QStringLiteral("calcmodule"), module->ModuleID(), qftEqual, qflOr);
}

IntfPtr<IPersonStructure> TdmPluginNWMCalculations::NewPersonStructure(qint64 ASalesPersonTypeID) {
  if (ASalesPersonTypeID == -2 && FPerStruct)
    return IntfPtr<IPersonStructure>(FPerStruct.get());
  const qint64 type = ASalesPersonTypeID == -1 || ASalesPersonTypeID == -2
                          ? (dmPluginQVNWMMain ? dmPluginQVNWMMain->SellingPartnerAssignmentDBID() : -1)
                          : ASalesPersonTypeID;
  return TInterfacedPersonStructure::Create(
      MainInterface(), type, [this](TPersonStructure* ASender, TPersonItem* APerson) { DoLoadPersonItem(ASender, APerson); });
}

// A structure tells the item held as its tag object of every person it loads; the engine attaches none.
void TdmPluginNWMCalculations::DoLoadPersonItem(TPersonStructure* Sender, TPersonItem* Person) {
  if (auto* module = static_cast<TCalcModule*>(Sender->TagObject))
    module->FCalc->Do_OnAddPerson(Person);
}
