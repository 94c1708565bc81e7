#pragma once
// The one owner of the state of received commission lines ("nwmgc_commissions") and their chains: a line
// the insurer sent, the corrections and repeats that followed it and the clerk's decisions on them. Every
// operation that moves a line's flags or "correctsid" goes through here: the import's outcome, the clerk's
// decisions and their taking back, removing and assigning a line (through the table's write notification,
// whichever door writes), the run's settling and the undo of a run. Check() states the invariants.
//
// A line's state, by its flags ("recordflags"), "correctsid" and pass ("calcpassid"):
//
//   state       flags             correctsid              pass  the next run
//   Open        none of 8..128    -/the line decided on   0     books it (a "both" line: beside the other)
//   Held        8                 the version in force    0     leaves it open
//   HeldAlone   8                 0 (its versions gone)   0     leaves it open
//   Replacing   32                the version it replaces 0     takes back what the chain booked, books it
//   Superseded  64                -                       0     settles it as replaced, without rows
//   Dropped     128               the version held with   0     skips it
//   Booked      none of 8,64,128  -                       >0    -
//   Replaced    64                -                       >0    (its successor's run takes its rows back)
//   Settled     64, no rows       -                       >0    -
//
// A version is in force when it is neither held, superseded nor dropped (a line held alone is the version
// of its chain until the clerk decides). Transitions:
//
//   import   new: Open; the same: unchanged; held: Open -> Held against the version in force of the line it
//            may repeat or correct (a line that waits itself: its version, "held with it")
//   both     Held -> Open (beside its version); HeldAlone -> Open
//   replace  Held -> Replacing, its version -> Superseded (open) or Replaced (booked); the lines held against
//            that version wait on the new line
//   drop     Held -> Dropped
//   again    Open (both) / Replacing / Dropped -> Held against the version now in force of the chain; a
//            replaced version is in force again; refused once booked, or when a run settled the replaced
//            version without rows
//   remove   any unbooked line; the lines held against it wait on the version in force now, or, where none
//            stands, the earliest waits alone and the later on it; a replacement's version is in force again;
//            refused like "again" where a run settled the replaced version without rows
//   assign   Open -> Held when a stored line of the same insurer and number (or contract) may be the one it
//            repeats or corrects; the line is marked as assigned by hand (ByHandFlag)
//   run      Open, Replacing -> Booked; Superseded -> Settled (or Replaced once its rows are taken back); a
//            booked replacement settles its superseded versions with it, whatever their value dates
//   undo     the pass's lines -> their open state
#include "host/calc/CalcExport.h"
#include "host/calc/CommissionDecision.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class IQVSQLEditNotify;
class TDatabase;
class TDBSchemaFilters;

namespace CommissionChain {

using CommissionDecision::ClerkFlag;
using CommissionDecision::DecisionFlag;
using CommissionDecision::DroppedFlag;
using CommissionDecision::ReplacesFlag;
using CommissionDecision::SupersededFlag;
// Left to be assigned by hand: matching leaves its contract alone.
inline constexpr qint64 AssignByHandFlag = 4;
// Its contract was assigned by hand: a line of the same insurer and number is compared with it, whatever
// contract the clerk gave it.
inline constexpr qint64 ByHandFlag = 256;

enum class TState { Open, Held, HeldAlone, Replacing, Superseded, Dropped, Booked, Replaced, Settled };

// A chain operation the line's state does not allow; the message is in the user's language.
class NWM_CALC_EXPORT ERefused : public Exception {
public:
  using Exception::Exception;
};

// The text of AKey in the user's language, "%1"... filled with AArgs (the owner's texts, German and
// English).
NWM_CALC_EXPORT QString Text(const char* AKey, const QStringList& AArgs = {});

// What the run and the lists need of a line.
struct TChainLine {
  qint64 ID = 0, Flags = 0, CorrectsID = 0, Pass = 0, Contract = 0;
  TDateTime BookDate = MinDateTime, ValueDate = MinDateTime;
  bool Exists() const { return ID > 0; }
};
NWM_CALC_EXPORT TChainLine ReadChainLine(TDatabase& ADb, qint64 AID);
// The state of a line (for a booked, superseded line: whether it booked contract-account rows).
NWM_CALC_EXPORT TState StateOf(TDatabase& ADb, const TChainLine& ALine);

// The version in force of the chain line AID belongs to: AID itself while it is in force, the line that
// replaced it, the version a held or dropped line stands against; 0 when no version stands.
NWM_CALC_EXPORT qint64 VersionInForce(TDatabase& ADb, qint64 AID);
// The line that replaced AID (ReplacesFlag naming it); 0: none.
NWM_CALC_EXPORT qint64 Successor(TDatabase& ADb, qint64 AID);
// The other open lines held against AID, by id.
NWM_CALC_EXPORT QList<qint64> HeldAgainst(TDatabase& ADb, qint64 AID, qint64 AExcept = 0);
// Whether the line waits for the clerk (held, open).
NWM_CALC_EXPORT bool IsHeld(const CommissionDecision::TLine& ALine);
// The open held lines, by id; with ATo only those of a value date up to it (or without one).
NWM_CALC_EXPORT QList<CommissionDecision::TLine> HeldLines(TDatabase& ADb, TDateTime ATo = MinDateTime);

// ---- The import's outcome and the comparison of lines

// What a line means for the comparison of an incoming line with a stored one.
struct TFacts {
  qint64 ID = 0, Flags = 0, Pass = 0, Contract = 0, Statement = 0, Society = 0, Kind = 0, Currency = 0;
  QString Number, SocietyName, Text;
  double Amount = 0;
  TDateTime ValueDate = MinDateTime, PeriodFrom = MinDateTime, PeriodTo = MinDateTime;
};
enum TFact { fcValDate, fcKind, fcAmount, fcCurrency };
struct TCandidate {
  TFacts Line;
  QList<int> Differs;  // TFact
  bool TextDiffers = false;
};
// Reads lines with what the comparison needs; the currency none states is the contract's, else the base
// currency (as the run books it).
class NWM_CALC_EXPORT TFactsReader {
public:
  explicit TFactsReader(TDatabase& ADb) : FDb(ADb) {}
  QList<TFacts> Read(const QList<qint64>& AIDs);
  // The stored lines an incoming line may be compared with: of its contract, of its number (normalised)
  // where it has no contract or was assigned by hand, and those assigned by hand of its number.
  QList<TFacts> Near(const TFacts& ALine, TDateTime APeriodFrom, TDateTime APeriodTo);
  qint64 CurrencyOf(const TFacts& ALine);

private:
  QList<TFacts> Select(const QString& AField, const QVariantList& AValues);
  QList<QVariantList> Rows(const QStringList& AFields, const std::function<void(TDBSchemaFilters&)>& AFilter);
  TDatabase& FDb;
  QHash<qint64, qint64> FContractCurrencies;
  qint64 FBaseCurrency = 0;
};
// A policy number as matching compares it: its letters and digits, in capitals.
NWM_CALC_EXPORT QString NormalisedNumber(const QString& ANumber);
// How far a corrected value date may lie from the stored line's, beyond the statement's period.
inline constexpr int CorrectedDaysApart = 7;
// Whether AStored may be the line ALine repeats or corrects: the same insurer, the same contract (or the
// same number, where either has no contract or the stored one was assigned by hand), the same sign, and at
// most one of value date, kind, amount and currency apart (a value date within the statement's period
// APeriodFrom..APeriodTo or a few days); ACandidate says which.
NWM_CALC_EXPORT bool MayRepeatOrCorrect(TFactsReader& AReader, const TFacts& ALine, const TFacts& AStored, TDateTime APeriodFrom,
                                        TDateTime APeriodTo, TCandidate& ACandidate);
// Whether the line waits for the clerk (open, held, not replaced meanwhile); among candidates equally close,
// one that does not wait is the better.
NWM_CALC_EXPORT bool Waits(const TFacts& ALine);
// Whether a stored line may be a candidate at all: in force, or waiting itself (a line held with it).
NWM_CALC_EXPORT bool MayBeCandidate(TDatabase& ADb, const TFacts& AStored);
// The import's outcome "held": line AID waits for the clerk against the version in force of ACandidate
// (a line that waits itself: the version it waits on). Answers that version.
NWM_CALC_EXPORT qint64 Hold(TDatabase& ADb, qint64 AID, qint64 ACandidate);

// ---- The clerk's decisions

// Carries out the clerk's decision (ALogin) on the held line AID against the version in force it waits on:
// both lines are booked; the held line replaces that version (superseded: open, it is never booked; booked,
// the next run takes back what it booked and books the held line in full); or the held line is dropped. A
// replacement holds every other line held against the old version against the held line: their ids are
// answered. Raises ERefused when the line is not held, CommissionDecision::EChainChanged when a line of the
// chain changed since it was read (nothing is changed then; the message says what the other decision did).
// "Both" lets the other lines held against the version that are closer to the held line (held with it
// while it waited) wait on it.
NWM_CALC_EXPORT QList<qint64> Decide(TDatabase& ADb, qint64 AID, CommissionDecision::TAction AAction, const QString& ALogin);
// Takes back the clerk's decision on line AID while it is not booked: the line is held again against the
// version now in force of the chain it was decided against (a replaced version is in force again), and the
// lines held against AID since go back to that version. Answers the line it is held against (0: it waits
// alone). Raises ERefused when there is no decision to take back.
NWM_CALC_EXPORT qint64 Undecide(TDatabase& ADb, qint64 AID, const QString& ALogin);
// What a decision made meanwhile by another did to line AID, for the loser's message: "line 1 is now
// replaced by line 4 (decided on ... by ...)"; empty when the line carries no decision.
NWM_CALC_EXPORT QString WhatWasDecided(TDatabase& ADb, qint64 AID);

// Several held lines decided alike (a selection, every held line of a statement), in id order: what the
// next run takes back and books, per currency of the lines' contracts (amounts of two currencies are never
// added). Lines that do not wait (any more) are named in Skipped.
struct TBatchTotal {
  QString Currency;
  double TakenBack = 0, Booked = 0;
};
struct TBatchEffect {
  QList<qint64> Lines, Skipped;
  QList<TBatchTotal> Totals;
  bool Known = true;  // false: a rate is missing, an amount is the line's as stated
};
NWM_CALC_EXPORT TBatchEffect BatchEffect(TDatabase& ADb, const QList<qint64>& AIDs, CommissionDecision::TAction AAction);
// The held lines of statement AStatement, by id.
NWM_CALC_EXPORT QList<qint64> HeldOfStatement(TDatabase& ADb, qint64 AStatement);

// ---- Removing and assigning: the table's write notification (a record set's delete, nwmhost's remove,
// the form's delete; any write that gives an unassigned line its contract)

// Phase 0: refuses removing a booked line or a replacement whose replaced line a run settled without rows
// (naming the pass to undo), and keeps what phase 1 needs.
NWM_CALC_EXPORT void BeforeWrite(IQVSQLEditNotify& AEvent);
// Phase 1: the lines held against a removed line wait on the version in force now; a line given its
// contract by hand is held when a stored line may be the one it repeats or corrects. Answers what it says
// about that (a held line, in the user's language). AAutomatic: the contract came from matching.
NWM_CALC_EXPORT QStringList AfterWrite(IQVSQLEditNotify& AEvent, bool AAutomatic);

// ---- The run

enum class TRunAction { Book, LeaveHeld, Skip, SettleReplaced };
NWM_CALC_EXPORT TRunAction RunActionOf(TDatabase& ADb, qint64 AID);
// For a replacing line: the version whose rows the run takes back (the replaced line, or, where that was
// replaced before it was booked, the line before it, and so on); 0: nothing of the chain was booked.
NWM_CALC_EXPORT qint64 TakenBackFrom(TDatabase& ADb, qint64 AID);
// The version that booked, from AVersion back: AVersion itself when its rows are booked, else, where it
// replaced a line before it was booked, the line it replaced, and so on; 0: nothing was booked (ASeen: lines
// not to walk again).
NWM_CALC_EXPORT qint64 BookedVersionFrom(TDatabase& ADb, qint64 AVersion, QSet<qint64> ASeen = {});
// The run that books the replacing line AID settles, in pass APass on ABookDate, the versions it replaced that
// no run settled yet: a version dated after the run's end books nothing either, and is never left open behind
// its booked successor. Answers their ids.
NWM_CALC_EXPORT QList<qint64> SettleReplaced(TDatabase& ADb, qint64 AID, qint64 APass, TDateTime ABookDate);
// The undo of a pass: its lines are open again (their booking dates go, value dates stay).
NWM_CALC_EXPORT void UndoPass(TDatabase& ADb, qint64 APass);

// ---- In words

// The line's place in its chain, in the user's words: "waits for a decision on line 1", "replaced by line 5",
// "taken back in 05/2024", "dropped in favour of line 1: never booked", "replaces line 1"; empty for an
// ordinary line.
NWM_CALC_EXPORT QString ChainText(TDatabase& ADb, qint64 AID);

// ---- The invariants

// What is wrong with the chains of the database, one sentence each (English: for tests and logs); empty when
// every invariant holds:
// - a held line waits on a version in force (not held itself, unless it waits alone; not dropped,
//   superseded or removed);
// - a superseded line has exactly one successor, and a replacing line names a superseded line;
// - at most one version of a chain is in force (a superseded line is never in force);
// - a settled line (superseded, booked without rows) has an open or booked successor;
// - no line is booked while held or dropped, and no replacing line is booked before its replaced line.
NWM_CALC_EXPORT QStringList Check(TDatabase& ADb);

}  // namespace CommissionChain
