#pragma once
// What the host's own programs (nwmhost, the tests) need of the engine to start runs and delete
// passes as the calculation-run form does: the engine's data module provides it by GUID.

#include "host/calc/INWMCalc.h"
#include "host/data/DatabaseClaim.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

class INWMCalcRunControl : public virtual IInterface {
public:
  NWM_IID("{49042DF6-3CC6-4046-B9A4-58D9985A38F5}");

  using TWriteLogEvent = std::function<void(const QString& AMsg, TLogType ALogType,
                                            TQVCalcErrorJumpType AJumpType, qint64 AJumpDBID)>;
  using TCalcBeginEvent = std::function<void(const QString& AModuleID, const QString& AModuleStr)>;
  using TCalcEndEvent = std::function<void(bool ASuccess, bool ACloseOnSuccess)>;
  using TProgressEvent = std::function<void(const QString& ACaption, int ACurrent, int AMax)>;

  // The registered items of these types, in registry order.
  virtual QList<IntfPtr<INWMCalc>> Get_CalcModules(TModuleTypeSet ATypes) = 0;
  // Holds the database's calculation claim until the answer goes (AWork names the work in another
  // process's refusal: "a calculation run"). A run request left unfinished by a process that died is
  // removed first (its passes deleted newest first, logged). Whoever checks before a run or a deletion
  // (the latest pass) takes it first, so that nobody runs in between.
  virtual std::unique_ptr<TDatabaseClaim> ClaimCalculation(const QString& AWork) = 0;
  // Whether another process holds the calculation claim now, and who (AHolder.BusyMessage() is what
  // a run or a deletion would be refused with); takes nothing.
  virtual bool CalculationClaimedElsewhere(TClaimHolder* AHolder = nullptr) = 0;
  // An administrator releases the claim of a process that no longer runs but cannot be asked (one on
  // another host), logged in the calculation log; the next claim then removes what it left. False when
  // nothing holds the claim; raises for anybody but an administrator and while the holder still runs.
  virtual bool ReleaseCalculationClaim(TClaimHolder* AReleased = nullptr) = 0;
  // Runs the items of these module ids in the given order, each in a pass of its own, up to
  // ACalcToDate: one request, all passes kept or none (a failing pass deletes the earlier ones, newest
  // first); raises on an id that no registered item has.
  virtual bool ExecuteCalcModules(const QStringList& AModuleIDs, TDateTime ACalcToDate) = 0;
  virtual bool DeleteCalculation(qint64 ACalcPassDBID) = 0;
  virtual bool CanDeleteCalculation(qint64 ACalcPassDBID) = 0;
  // The refusal to delete these passes of one run when any of them may not be deleted (the engine's text
  // and why the executors refuse, such as transferred payouts); empty when all may go.
  virtual QString RunDeletionRefusal(const QList<qint64>& ACalcPassDBIDs) = 0;
  // The question to ask before deleting passes whose payouts were exported and not transferred, naming the
  // exports; empty when none was exported.
  virtual QString ExportedPayoutsQuestion(const QList<qint64>& ACalcPassDBIDs) = 0;
  // The statements delivered that show money these passes booked, named: the question before deleting them
  // (AQuestion) or the notice after it; empty when none was delivered.
  virtual QString DeliveredStatementsText(const QList<qint64>& ACalcPassDBIDs, bool AQuestion) = 0;
  virtual TDateTime GetLatestExecuteCalcPass() = 0;
  // The refusal to show the passes, their log and what they booked to the current user: the calculation run
  // form's right, as statements take it; empty when he holds it.
  virtual QString ReadRefusal() = 0;
  // A text of the engine's language table in the active language.
  virtual QString GetText(const QString& AKey) = 0;
  // Subscribers, as the run form subscribes; an empty function unsubscribes.
  virtual void SetOnWriteLog(TWriteLogEvent AEvent) = 0;
  virtual void SetOnCalcBegin(TCalcBeginEvent AEvent) = 0;
  virtual void SetOnCalcEnd(TCalcEndEvent AEvent) = 0;
  virtual void SetOnProgress(TProgressEvent AEvent) = 0;
  // Cancels the running request: its running pass fails and its earlier passes are deleted, newest
  // first. Counts while a pass starts and while its executor runs; outside a request it does nothing.
  virtual void Cancel() = 0;
  // A log line's jump, as the run form's log follows it (a commission opens in the general calculation
  // module's client).
  virtual void ExecuteCalcLogJump(TQVCalcErrorJumpType AJumpType, qint64 AJumpDBID) = 0;

protected:
  ~INWMCalcRunControl() = default;
};
