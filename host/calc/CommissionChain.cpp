#include "host/calc/CommissionChain.h"

#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/IQVSQLEditNotify.h"
#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/MainInterface.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"

#include <QDate>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>

namespace CommissionChain {

namespace {

const QString Commissions = QStringLiteral("nwmgc_commissions");
const QString AccountRows = QStringLiteral("nwm_productaccountrecords");

TFormatSettings Formats() {
  IMainInterface* main = HostMainInterface();
  return main ? main->FormatSettings() : TFormatSettings::English();
}

QString MonthText(TDateTime ADate) {
  return ADate <= MinDateTime ? QStringLiteral("-") : DateTimeToQDate(ADate).toString(QStringLiteral("MM/yyyy"));
}

qint64 Int(const QVariant& AValue) { return VarToInt64Def(AValue, 0); }

// The lines by a filter, each with the fields named, in id order.
QList<QVariantList> Select(TDatabase& ADb, const QStringList& AFields, const std::function<void(TDBSchemaFilters&)>& AFilter) {
  TClientSQL sql(ADb, Commissions, csaSelect);
  for (const QString& field : AFields)
    sql.AddField(field);
  if (AFilter)
    AFilter(sql.Filters());
  sql.Execute();
  QList<QVariantList> rows = sql.Rows();
  std::sort(rows.begin(), rows.end(), [](const QVariantList& A, const QVariantList& B) { return Int(A.value(0)) < Int(B.value(0)); });
  return rows;
}

bool BookedRows(TDatabase& ADb, qint64 AID) {
  if (AID < 1 || !ADb.Catalogue().SchemaExists(AccountRows))
    return false;
  TClientSQL rows(ADb, AccountRows, csaSelect);
  rows.AddField(QStringLiteral("id"));
  rows.Filters().AddFilter(QStringLiteral("sourcecommissionid"), AID);
  return rows.Execute() > 0;
}

// Writes AFlags and ACorrects to line AID only when it still holds AWas (and names AWasCorrects, -1: any):
// the statement locks the row until the transaction ends, so two decisions on one chain follow one another,
// and the second finds the first's change. Plain SQL on the connection: the condition must reach the row.
bool Claim(TDatabase& ADb, qint64 AID, qint64 AWas, qint64 AFlags, qint64 AWasCorrects = -1) {
  ADb.CheckMayChange(Commissions);
  QString sql = QStringLiteral("UPDATE nwmgc_commissions SET recordflags = ? WHERE id = ? AND recordflags = ?");
  QVariantList binds{AFlags, AID, AWas};
  if (AWasCorrects >= 0) {
    sql += AWasCorrects > 0 ? QStringLiteral(" AND correctsid = ?") : QStringLiteral(" AND (correctsid IS NULL OR correctsid <= 0)");
    if (AWasCorrects > 0)
      binds << AWasCorrects;
  }
  return ADb.Connection().Exec(sql, binds).RowsAffected == 1;
}

[[noreturn]] void Changed(TDatabase& ADb, qint64 AID) {
  QString other = WhatWasDecided(ADb, AID);
  if (other.isEmpty())
    other = Text("ChangedUnknown");
  else
    other = other.at(0).toUpper() + other.mid(1) + u'.';
  throw CommissionDecision::EChainChanged(Text("Changed", {QString::number(AID), other}));
}

// Sets flags and "correctsid" of lines through the table's record set: its rules and write rights apply.
void Write(TDatabase& ADb, qint64 AID, qint64 AFlags, qint64 ACorrects, const QString& ALogin = QString(), bool AClerk = false) {
  TQVRecordSet line(ADb, Commissions);
  line.Filters().AddFilter(QStringLiteral("id"), AID);
  line.Open();
  if (line.RecordCount() == 0)
    throw ERefused(Text("NoLine", {QString::number(AID)}));
  line.Edit();
  if (AClerk)
    CommissionDecision::MarkAsClerks(line, ALogin);
  line.SetValue(QStringLiteral("recordflags"), AClerk ? AFlags | ClerkFlag : AFlags);
  line.SetValue(QStringLiteral("correctsid"), ACorrects > 0 ? QVariant(ACorrects) : QVariant());
  line.Post();
}

void Point(TDatabase& ADb, const QList<qint64>& AIDs, qint64 ATo) {
  if (AIDs.isEmpty())
    return;
  QVariantList ids;
  for (qint64 id : AIDs)
    ids << id;
  TClientSQL sql(ADb, Commissions, csaUpdate);
  sql.AddField(QStringLiteral("correctsid"), ATo > 0 ? QVariant(ATo) : QVariant());
  sql.Filters().AddFilter(QStringLiteral("id"), ids, qftIn);
  sql.Execute();
}

// Held: open, flagged, and not replaced meanwhile (a line that waited alone keeps its flag when a later line
// replaces it, so that taking that decision back lets it wait again).
bool Waits(const TChainLine& ALine) {
  return ALine.Exists() && ALine.Pass < 1 && (ALine.Flags & DecisionFlag) != 0 && !(ALine.Flags & SupersededFlag);
}

// The lines that waited on AOld, which is no version any more: they wait on ANew, or, where no version
// stands, the earliest waits alone and the later on it.
void Rehome(TDatabase& ADb, const QList<qint64>& AHeld, qint64 ANew) {
  if (AHeld.isEmpty())
    return;
  if (ANew > 0) {
    Point(ADb, AHeld, ANew);
    return;
  }
  Point(ADb, {AHeld.first()}, 0);
  Point(ADb, AHeld.mid(1), AHeld.first());
}

// The lines naming AID in "correctsid", by what they are.
struct TPointing {
  QList<qint64> Held, Dropped, Beside, Replacing;
};
TPointing PointingAt(TDatabase& ADb, qint64 AID) {
  TPointing pointing;
  for (const QVariantList& row : Select(ADb, {QStringLiteral("id"), QStringLiteral("recordflags"), QStringLiteral("calcpassid")},
                                        [&](TDBSchemaFilters& AFilters) { AFilters.AddFilter(QStringLiteral("correctsid"), AID); })) {
    const qint64 id = Int(row.value(0)), flags = Int(row.value(1)), pass = Int(row.value(2));
    if (id == AID)
      continue;
    if (flags & ReplacesFlag)
      pointing.Replacing << id;
    else if (pass < 1 && (flags & DecisionFlag) && !(flags & SupersededFlag))
      pointing.Held << id;
    else if (flags & DroppedFlag)
      pointing.Dropped << id;
    else
      pointing.Beside << id;
  }
  return pointing;
}

}  // namespace


TChainLine ReadChainLine(TDatabase& ADb, qint64 AID) {
  TChainLine line;
  if (AID < 1)
    return line;
  const QList<QVariantList> rows =
      Select(ADb, {QStringLiteral("id"), QStringLiteral("recordflags"), QStringLiteral("correctsid"), QStringLiteral("calcpassid"),
                   QStringLiteral("contractid"), QStringLiteral("bookdate"), QStringLiteral("valdate")},
             [&](TDBSchemaFilters& AFilters) { AFilters.AddFilter(QStringLiteral("id"), AID); });
  if (rows.isEmpty())
    return line;
  const QVariantList& row = rows.first();
  line.ID = Int(row.value(0));
  line.Flags = Int(row.value(1));
  line.CorrectsID = qMax<qint64>(0, Int(row.value(2)));
  line.Pass = qMax<qint64>(0, Int(row.value(3)));
  line.Contract = Int(row.value(4));
  line.BookDate = VarToDateTimeDef(row.value(5), MinDateTime);
  line.ValueDate = VarToDateTimeDef(row.value(6), MinDateTime);
  return line;
}

TState StateOf(TDatabase& ADb, const TChainLine& ALine) {
  if (ALine.Pass > 0) {
    if (ALine.Flags & SupersededFlag)
      return BookedRows(ADb, ALine.ID) ? TState::Replaced : TState::Settled;
    return TState::Booked;
  }
  if (ALine.Flags & SupersededFlag)
    return TState::Superseded;
  if (ALine.Flags & DecisionFlag)
    return ALine.CorrectsID > 0 ? TState::Held : TState::HeldAlone;
  if (ALine.Flags & DroppedFlag)
    return TState::Dropped;
  if (ALine.Flags & ReplacesFlag)
    return TState::Replacing;
  return TState::Open;
}

qint64 Successor(TDatabase& ADb, qint64 AID) {
  if (AID < 1)
    return 0;
  for (const QVariantList& row : Select(ADb, {QStringLiteral("id"), QStringLiteral("recordflags")},
                                        [&](TDBSchemaFilters& AFilters) { AFilters.AddFilter(QStringLiteral("correctsid"), AID); }))
    if ((Int(row.value(1)) & ReplacesFlag) && Int(row.value(0)) != AID)
      return Int(row.value(0));
  return 0;
}

qint64 VersionInForce(TDatabase& ADb, qint64 AID) {
  QSet<qint64> seen;
  qint64 id = AID;
  while (id > 0 && !seen.contains(id)) {
    seen.insert(id);
    const TChainLine line = ReadChainLine(ADb, id);
    if (!line.Exists())
      return 0;
    if (line.Flags & SupersededFlag) {
      const qint64 next = Successor(ADb, id);
      if (next <= 0)
        return id;  // a flag without successor (Check names it): the line stands
      id = next;
    } else if (Waits(line)) {
      if (line.CorrectsID <= 0)
        return id;  // waits alone: the version of its chain until the clerk decides
      id = line.CorrectsID;
    } else if (line.Flags & DroppedFlag) {
      id = line.CorrectsID;
    } else {
      return id;
    }
  }
  return 0;
}

QList<qint64> HeldAgainst(TDatabase& ADb, qint64 AID, qint64 AExcept) {
  QList<qint64> held = AID > 0 ? PointingAt(ADb, AID).Held : QList<qint64>();
  held.removeAll(AExcept);
  return held;
}

bool IsHeld(const CommissionDecision::TLine& ALine) {
  return ALine.ID > 0 && ALine.Pass < 1 && (ALine.Flags & DecisionFlag) != 0 && !(ALine.Flags & SupersededFlag);
}

QList<CommissionDecision::TLine> HeldLines(TDatabase& ADb, TDateTime ATo) {
  QList<CommissionDecision::TLine> held;
  if (!ADb.Catalogue().SchemaExists(Commissions))
    return held;
  for (const QVariantList& row : Select(ADb, {QStringLiteral("id"), QStringLiteral("recordflags"), QStringLiteral("valdate")},
                                        [](TDBSchemaFilters& AFilters) { AFilters.AddFilter(QStringLiteral("calcpassid"), 0, qftLessEqual); })) {
    if (!(Int(row.value(1)) & DecisionFlag) || (Int(row.value(1)) & SupersededFlag))
      continue;
    const TDateTime valdate = VarToDateTimeDef(row.value(2), MinDateTime);
    if (ATo > MinDateTime && valdate > ATo)
      continue;
    CommissionDecision::TLine line;
    if (CommissionDecision::ReadLine(ADb, Int(row.value(0)), line))
      held.append(line);
  }
  return held;
}

qint64 Hold(TDatabase& ADb, qint64 AID, qint64 ACandidate) {
  const qint64 version = VersionInForce(ADb, ACandidate);
  const TChainLine line = ReadChainLine(ADb, AID);
  if (!line.Exists())
    throw ERefused(Text("NoLine", {QString::number(AID)}));
  if (version == AID)
    return 0;  // the candidate waits on this line: it is the version, nothing to wait on
  // The lines that waited on it (it was a version) wait with it, on the version it waits on now.
  const QList<qint64> waiting = HeldAgainst(ADb, AID);
  TClientSQL mark(ADb, Commissions, csaUpdate);
  mark.AddField(QStringLiteral("recordflags"), line.Flags | DecisionFlag);
  mark.AddField(QStringLiteral("correctsid"), version > 0 ? QVariant(version) : QVariant());
  mark.Filters().AddFilter(QStringLiteral("id"), AID);
  mark.Execute();
  Point(ADb, waiting, version);
  return version;
}

// ---- Decisions

namespace {
// Line ABeside is now booked beside AVersion: the other lines held against AVersion that repeat or correct
// ABeside more closely than AVersion and every other line held against it (held with ABeside while it
// waited) wait on ABeside. A tie leaves a line where it is.
void FollowBeside(TDatabase& ADb, qint64 ABeside, qint64 AVersion) {
  const QList<qint64> held = HeldAgainst(ADb, AVersion, ABeside);
  if (held.isEmpty())
    return;
  TFactsReader reader(ADb);
  // Compared with every line of the chain it may have waited with: the version, the lines held and those
  // dropped against it (a correction held with one of those may be nearer the line beside than the version).
  QList<qint64> ids = held;
  ids << PointingAt(ADb, AVersion).Dropped << ABeside << AVersion;
  const QList<TFacts> lines = reader.Read(ids);
  const auto find = [&](qint64 AID) { return std::find_if(lines.begin(), lines.end(), [&](const TFacts& A) { return A.ID == AID; }); };
  if (find(ABeside) == lines.end())
    return;
  QList<qint64> follow;
  for (qint64 id : held) {
    const auto line = find(id);
    if (line == lines.end())
      continue;
    TCandidate toBeside;
    if (!MayRepeatOrCorrect(reader, *line, *find(ABeside), line->PeriodFrom, line->PeriodTo, toBeside))
      continue;
    bool closest = true;
    for (const TFacts& other : lines) {
      TCandidate toOther;
      if (other.ID == id || other.ID == ABeside)
        continue;
      if (MayRepeatOrCorrect(reader, *line, other, line->PeriodFrom, line->PeriodTo, toOther) &&
          toOther.Differs.size() <= toBeside.Differs.size())
        closest = false;
    }
    if (closest)
      follow << id;
  }
  Point(ADb, follow, ABeside);
}
// The version line AID waits on when it waits again: AVersion, or a line booked beside AVersion that AID
// repeats or corrects more closely than AVersion's chain (it waited with that line before).
qint64 Closest(TDatabase& ADb, qint64 AID, qint64 AVersion) {
  const TPointing pointing = PointingAt(ADb, AVersion);
  QList<qint64> beside;
  for (qint64 id : pointing.Beside)
    if (VersionInForce(ADb, id) == id && id != AID)
      beside << id;
  if (beside.isEmpty())
    return AVersion;
  TFactsReader reader(ADb);
  const QList<TFacts> self = reader.Read({AID});
  if (self.isEmpty())
    return AVersion;
  const TFacts& line = self.first();
  // Facts apart from each (3: none it may repeat or correct); a line beside wins only alone and strictly closer
  // than the version's chain: the version and the lines held or dropped against it (a correction held with
  // one of those may be no correction of the version itself).
  const auto apart = [&](const TFacts& AOther) {
    TCandidate candidate;
    return MayRepeatOrCorrect(reader, line, AOther, line.PeriodFrom, line.PeriodTo, candidate) ? int(candidate.Differs.size()) : 3;
  };
  QList<qint64> chain = QList<qint64>{AVersion} + pointing.Held + pointing.Dropped;
  chain.removeAll(AID);
  int fromVersion = 3, fewest = 3;
  QList<qint64> closest;
  for (const TFacts& other : reader.Read(chain + beside)) {
    const int facts = apart(other);
    if (chain.contains(other.ID)) {
      fromVersion = qMin(fromVersion, facts);
    } else if (facts < fewest) {
      fewest = facts;
      closest = {other.ID};
    } else if (facts == fewest) {
      closest << other.ID;
    }
  }
  const qint64 best = closest.size() == 1 && fewest < fromVersion ? closest.first() : AVersion;
  return best;
}
}  // namespace

QList<qint64> Decide(TDatabase& ADb, qint64 AID, CommissionDecision::TAction AAction, const QString& ALogin) {
  using CommissionDecision::TAction;
  const TChainLine held = ReadChainLine(ADb, AID);
  if (!held.Exists())
    throw ERefused(Text("NoLine", {QString::number(AID)}));
  if (!Waits(held))
    throw ERefused(Text("NotHeld", {QString::number(AID)}));
  // The version in force it waits on (a line named before a replacement the owner did not see: its successor).
  const TChainLine stored = ReadChainLine(ADb, VersionInForce(ADb, held.CorrectsID));
  if (!stored.Exists() && AAction == TAction::Replace)
    throw ERefused(Text("NothingToReplace", {QString::number(AID)}));
  QList<qint64> rehold;
  TScopedTransaction transaction(ADb);
  // The version first, then the held line: every decision on the chain takes the same first lock.
  const bool replace = AAction == TAction::Replace;
  if (stored.Exists() && !Claim(ADb, stored.ID, stored.Flags, replace ? stored.Flags | SupersededFlag : stored.Flags))
    Changed(ADb, stored.ID);
  if (!Claim(ADb, AID, held.Flags, held.Flags, held.CorrectsID))
    Changed(ADb, AID);
  qint64 flags = held.Flags & ~DecisionFlag;
  if (AAction == TAction::Drop)
    flags |= DroppedFlag;
  if (replace) {
    flags |= ReplacesFlag;
    // Every other line held against the version now ends waits on its successor.
    rehold = HeldAgainst(ADb, stored.ID, AID);
    Point(ADb, rehold, AID);
  } else if (AAction == TAction::BookBoth && stored.Exists()) {
    FollowBeside(ADb, AID, stored.ID);
  } else if (AAction == TAction::Drop && !stored.Exists()) {
    // It waited alone: the lines that waited on it wait alone in turn, the later on the earliest.
    Rehome(ADb, HeldAgainst(ADb, AID), 0);
  }
  Write(ADb, AID, flags, stored.ID, ALogin, true);
  transaction.Commit();
  return rehold;
}

qint64 Undecide(TDatabase& ADb, qint64 AID, const QString& ALogin) {
  const TChainLine line = ReadChainLine(ADb, AID);
  if (!line.Exists())
    throw ERefused(Text("NoLine", {QString::number(AID)}));
  if (line.Pass > 0)
    throw ERefused(Text("BookedDecision", {QString::number(AID), QString::number(line.Pass)}));
  const bool replaced = (line.Flags & ReplacesFlag) != 0, dropped = (line.Flags & DroppedFlag) != 0;
  if ((line.Flags & DecisionFlag) || !(line.Flags & ClerkFlag) || (line.CorrectsID < 1 && !dropped))
    throw ERefused(Text("NoDecision", {QString::number(AID)}));
  if (line.Flags & SupersededFlag)
    throw ERefused(Text("ReplacedInTurn", {QString::number(AID), QString::number(VersionInForce(ADb, AID))}));
  TChainLine stored;
  if (replaced) {
    stored = ReadChainLine(ADb, line.CorrectsID);
    if (!stored.Exists() || !(stored.Flags & SupersededFlag))
      throw ERefused(Text("NoDecision", {QString::number(AID)}));
    // A run settled the replaced line as replaced (booked without a row): it cannot stand unbooked again.
    if (stored.Pass > 0 && !BookedRows(ADb, stored.ID))
      throw ERefused(Text("Settled", {QString::number(stored.ID), QString::number(stored.Pass)}));
  } else {
    // "Both" and a dropped line: held against the version now in force of the chain they were decided
    // against (it may have been replaced since, or wait itself: then its version).
    const qint64 version = VersionInForce(ADb, line.CorrectsID);
    if (version == AID)
      throw ERefused(Text("NoDecision", {QString::number(AID)}));
    stored = ReadChainLine(ADb, Closest(ADb, AID, version));
  }
  TScopedTransaction transaction(ADb);
  if (stored.Exists() && !Claim(ADb, stored.ID, stored.Flags, replaced ? stored.Flags & ~SupersededFlag : stored.Flags))
    Changed(ADb, stored.ID);
  if (!Claim(ADb, AID, line.Flags, (line.Flags & ~(ReplacesFlag | DroppedFlag)) | DecisionFlag, line.CorrectsID))
    Changed(ADb, AID);
  // The lines that waited on this line wait on the version it waits on now (it waits alone: on it).
  Point(ADb, HeldAgainst(ADb, AID), stored.Exists() ? stored.ID : AID);
  Write(ADb, AID, (line.Flags & ~(ReplacesFlag | DroppedFlag)) | DecisionFlag, stored.ID, ALogin, true);
  transaction.Commit();
  return stored.ID;
}

QString WhatWasDecided(TDatabase& ADb, qint64 AID) {
  CommissionDecision::TLine line;
  if (!CommissionDecision::ReadLine(ADb, AID, line))
    return Text("OtherGone", {QString::number(AID)});
  const QString id = QString::number(AID);
  QString what;
  qint64 decided = AID;  // the line that carries the decision
  if (line.Pass > 0 && !(line.Flags & SupersededFlag)) {
    what = Text("OtherBooked", {id, QString::number(line.Pass)});
  } else if (line.Flags & SupersededFlag) {
    decided = Successor(ADb, AID);
    what = Text("OtherReplaced", {id, QString::number(decided)});
  } else if (line.Flags & DecisionFlag) {
    what = Text("OtherHeld", {id, QString::number(line.CorrectsID)});
  } else if (line.Flags & DroppedFlag) {
    what = Text("OtherDropped", {id});
  } else if (line.Flags & ReplacesFlag) {
    what = Text("OtherReplaces", {id, QString::number(line.CorrectsID)});
  } else if ((line.Flags & ClerkFlag) && line.CorrectsID > 0) {
    what = Text("OtherBoth", {id, QString::number(line.CorrectsID)});
  } else {
    return {};
  }
  // Who decided, when that line carries it.
  TClientSQL sql(ADb, Commissions, csaSelect);
  sql.AddField(QStringLiteral("decidedon"));
  sql.AddField(QStringLiteral("decidedby"));
  sql.AddField(QStringLiteral("recordflags"));
  sql.Filters().AddFilter(QStringLiteral("id"), decided);
  if (decided > 0 && sql.Execute() > 0 && (Int(sql.Rows().first().value(2)) & ClerkFlag)) {
    const TDateTime on = VarToDateTimeDef(sql.Rows().first().value(0), MinDateTime);
    if (on > MinDateTime)
      what += u' ' + Text("OtherBy", {DateTimeToStr(on, Formats()), sql.Rows().first().value(1).toString()});
  }
  return what;
}

TBatchEffect BatchEffect(TDatabase& ADb, const QList<qint64>& AIDs, CommissionDecision::TAction AAction) {
  TBatchEffect effect;
  QList<qint64> ids = AIDs;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  for (qint64 id : ids) {
    CommissionDecision::TLine held, stored;
    if (!CommissionDecision::ReadLine(ADb, id, held) || !IsHeld(held)) {
      effect.Skipped << id;
      continue;
    }
    effect.Lines << id;
    // "Replace" takes back what the chain booked; "both" and "drop" take back nothing. Dropped lines are
    // counted as what the run will not book.
    if (AAction == CommissionDecision::TAction::Replace)
      CommissionDecision::ReadLine(ADb, VersionInForce(ADb, held.CorrectsID), stored);
    const CommissionDecision::TEffect one = CommissionDecision::ReplaceEffect(ADb, held, stored);
    effect.Known = effect.Known && one.Known;
    auto total = std::find_if(effect.Totals.begin(), effect.Totals.end(), [&](const TBatchTotal& A) { return A.Currency == one.Currency; });
    if (total == effect.Totals.end())
      total = effect.Totals.insert(effect.Totals.end(), TBatchTotal{one.Currency, 0, 0});
    total->TakenBack += one.TakenBack;
    total->Booked += one.Booked;
  }
  return effect;
}

QList<qint64> HeldOfStatement(TDatabase& ADb, qint64 AStatement) {
  QList<qint64> held;
  for (const QVariantList& row : Select(ADb, {QStringLiteral("id"), QStringLiteral("recordflags"), QStringLiteral("calcpassid")},
                                        [&](TDBSchemaFilters& AFilters) { AFilters.AddFilter(QStringLiteral("statementid"), AStatement); }))
    if (Int(row.value(2)) < 1 && (Int(row.value(1)) & DecisionFlag))
      held << Int(row.value(0));
  return held;
}

// ---- Removing and assigning

namespace {
const QString KeptFlags = QStringLiteral("recordflags");
const QString KeptCorrects = QStringLiteral("correctsid");
const QString KeptPass = QStringLiteral("calcpassid");
const QString KeptContract = QStringLiteral("contractid");

bool WritesContract(IQVSQLEditNotify& AEvent) {
  return AEvent.Action() == seaUpdate && AEvent.IndexOfField(QStringLiteral("contractid")) >= 0 && Int(AEvent.FieldValue(QStringLiteral("contractid"))) > 0;
}

// Line AID (flags, corrects as they were) is gone: the chain around it is mended.
void Removed(TDatabase& ADb, qint64 AID, qint64 AFlags, qint64 ACorrects) {
  const TPointing pointing = PointingAt(ADb, AID);
  qint64 version = 0;  // the version in force of the chain now
  if (AFlags & SupersededFlag) {
    // A version replaced before it was booked: its successor replaces the line it replaced in turn, or,
    // where it replaced none, nothing.
    for (qint64 successor : pointing.Replacing) {
      const TChainLine next = ReadChainLine(ADb, successor);
      if ((AFlags & ReplacesFlag) && ACorrects > 0) {
        Point(ADb, {successor}, ACorrects);
      } else {
        Claim(ADb, next.ID, next.Flags, next.Flags & ~ReplacesFlag);
        Point(ADb, {successor}, 0);
      }
      version = VersionInForce(ADb, successor);
    }
  } else if (AFlags & ReplacesFlag) {
    // An open replacement: the version it replaced is in force again.
    const TChainLine replaced = ReadChainLine(ADb, ACorrects);
    if (replaced.Exists()) {
      Claim(ADb, replaced.ID, replaced.Flags, replaced.Flags & ~SupersededFlag);
      version = VersionInForce(ADb, replaced.ID);
    }
  } else if ((AFlags & (DecisionFlag | DroppedFlag)) && ACorrects > 0) {
    version = VersionInForce(ADb, ACorrects);
  }
  // The lines that waited on it wait on the version in force now; where none stands, the earliest alone
  // and the later on it. Dropped lines and lines booked beside it name that version (or the earliest
  // waiting one).
  Rehome(ADb, pointing.Held, version);
  const qint64 named = version > 0 ? version : pointing.Held.value(0);
  Point(ADb, pointing.Dropped, named);
  Point(ADb, pointing.Beside, named);
}

// Line AID was given its contract: held when a stored line may be the one it repeats or corrects.
QString Assigned(TDatabase& ADb, qint64 AID, bool AAutomatic) {
  TFactsReader reader(ADb);
  const QList<TFacts> lines = reader.Read({AID});
  if (lines.isEmpty())
    return {};
  TFacts line = lines.first();
  if (line.Pass > 0)
    return {};
  if (!AAutomatic && !(line.Flags & ByHandFlag)) {
    line.Flags |= ByHandFlag;
    Claim(ADb, AID, line.Flags & ~ByHandFlag, line.Flags);
  }
  // Matching's own, or a line that waits or was decided on already: not compared.
  if (AAutomatic || (line.Flags & (DecisionFlag | ReplacesFlag | SupersededFlag | DroppedFlag)))
    return {};
  QList<TCandidate> candidates;
  for (const TFacts& stored : reader.Near(line, line.PeriodFrom, line.PeriodTo)) {
    TCandidate candidate;
    if (stored.Statement > 0 && stored.Statement == line.Statement)
      continue;
    // A line that waits on this one (its chain's version) is none it can wait on.
    if (!MayBeCandidate(ADb, stored) || VersionInForce(ADb, stored.ID) == AID ||
        !MayRepeatOrCorrect(reader, line, stored, line.PeriodFrom, line.PeriodTo, candidate))
      continue;
    candidates << candidate;
  }
  if (candidates.isEmpty())
    return {};
  std::stable_sort(candidates.begin(), candidates.end(), [](const TCandidate& A, const TCandidate& B) {
    if (Waits(A.Line) != Waits(B.Line))
      return !Waits(A.Line);
    return A.Differs.size() + int(A.TextDiffers) < B.Differs.size() + int(B.TextDiffers);
  });
  const TCandidate& best = candidates.first();
  const qint64 version = Hold(ADb, AID, best.Line.ID);
  static const char* const facts[] = {"FactValDate", "FactKind", "FactAmount", "FactCurrency"};
  const QString fact = best.Differs.isEmpty() ? Text("FactNone") : Text(facts[best.Differs.first()]);
  return Text("AssignedHeld", {QString::number(AID), QString::number(version > 0 ? version : best.Line.ID), fact});
}
}  // namespace

void BeforeWrite(IQVSQLEditNotify& AEvent) {
  if (AEvent.Phase() != sepBefore || !AEvent.IsTable(Commissions))
    return;
  TDatabase& db = AEvent.Database();
  if (AEvent.Action() == seaDelete) {
    for (qint64 id : AEvent.IDs()) {
      const TChainLine line = ReadChainLine(db, id);
      if (!line.Exists())
        continue;
      if (line.Pass > 0) {
        AEvent.Refuse(Text("RemoveBooked", {QString::number(id), QString::number(line.Pass)}));
        return;
      }
      if (line.Flags & ReplacesFlag) {
        const TChainLine replaced = ReadChainLine(db, line.CorrectsID);
        if (replaced.Exists() && replaced.Pass > 0 && !BookedRows(db, replaced.ID)) {
          AEvent.Refuse(Text("RemoveSettled", {QString::number(id), QString::number(replaced.ID), QString::number(replaced.Pass)}));
          return;
        }
      }
    }
    AEvent.KeepValues(KeptFlags);
    AEvent.KeepValues(KeptCorrects);
  } else if (WritesContract(AEvent)) {
    AEvent.KeepValues(KeptContract);
  }
}

QStringList AfterWrite(IQVSQLEditNotify& AEvent, bool AAutomatic) {
  QStringList said;
  if (AEvent.Phase() != sepAfter || !AEvent.IsTable(Commissions))
    return said;
  TDatabase& db = AEvent.Database();
  if (AEvent.Action() == seaDelete) {
    const QVariantList flags = AEvent.KeptValues(KeptFlags), corrects = AEvent.KeptValues(KeptCorrects);
    for (int i = 0; i < AEvent.IDs().size(); ++i)
      Removed(db, AEvent.IDs()[i], Int(flags.value(i)), qMax<qint64>(0, Int(corrects.value(i))));
  } else if (WritesContract(AEvent)) {
    const QVariantList before = AEvent.KeptValues(KeptContract);
    for (int i = 0; i < AEvent.IDs().size(); ++i)
      if (Int(before.value(i)) <= 0) {
        const QString note = Assigned(db, AEvent.IDs()[i], AAutomatic);
        if (!note.isEmpty())
          said << note;
      }
  }
  return said;
}

// ---- The run

TRunAction RunActionOf(TDatabase& ADb, qint64 AID) {
  const TChainLine line = ReadChainLine(ADb, AID);
  switch (StateOf(ADb, line)) {
  case TState::Held:
  case TState::HeldAlone:
    return TRunAction::LeaveHeld;
  case TState::Dropped:
    return TRunAction::Skip;
  case TState::Superseded:
    return Successor(ADb, AID) > 0 ? TRunAction::SettleReplaced : TRunAction::Book;
  default:
    return TRunAction::Book;
  }
}

qint64 TakenBackFrom(TDatabase& ADb, qint64 AID) {
  const TChainLine line = ReadChainLine(ADb, AID);
  if (!(line.Flags & ReplacesFlag))
    return 0;
  return BookedVersionFrom(ADb, line.CorrectsID, {AID});
}

qint64 BookedVersionFrom(TDatabase& ADb, qint64 AVersion, QSet<qint64> ASeen) {
  qint64 id = AVersion;
  while (id > 0 && !ASeen.contains(id)) {
    ASeen.insert(id);
    const TChainLine version = ReadChainLine(ADb, id);
    if (!version.Exists())
      return 0;
    if (version.Pass > 0 && BookedRows(ADb, id))
      return id;
    if (!(version.Flags & ReplacesFlag))
      return 0;  // nothing of the chain was booked
    id = version.CorrectsID;
  }
  return 0;
}

QList<qint64> SettleReplaced(TDatabase& ADb, qint64 AID, qint64 APass, TDateTime ABookDate) {
  QList<qint64> settled;
  TChainLine line = ReadChainLine(ADb, AID);
  while ((line.Flags & ReplacesFlag) && line.CorrectsID > 0 && !settled.contains(line.CorrectsID) && line.CorrectsID != AID) {
    line = ReadChainLine(ADb, line.CorrectsID);
    if (!line.Exists() || !(line.Flags & SupersededFlag) || line.Pass > 0)
      break;
    TClientSQL sql(ADb, Commissions, csaUpdate);
    sql.AddField(QStringLiteral("calcpassid"), APass);
    sql.AddField(QStringLiteral("bookdate"), ABookDate);
    sql.Filters().AddFilter(QStringLiteral("id"), line.ID);
    sql.Execute();
    settled << line.ID;
  }
  return settled;
}

void UndoPass(TDatabase& ADb, qint64 APass) {
  TClientSQL sql(ADb, Commissions, csaUpdate);
  sql.AddField(QStringLiteral("calcpassid"), 0);
  sql.AddField(QStringLiteral("bookdate"), QVariant());
  sql.Filters().AddFilter(QStringLiteral("calcpassid"), APass);
  sql.Execute();
}

// ---- In words

QString ChainText(TDatabase& ADb, qint64 AID) {
  const TChainLine line = ReadChainLine(ADb, AID);
  const QString corrects = QString::number(line.CorrectsID);
  switch (StateOf(ADb, line)) {
  case TState::Held: {
    const qint64 version = VersionInForce(ADb, line.CorrectsID);
    return version > 0 ? Text("WaitsOn", {QString::number(version)}) : Text("WaitsAlone");
  }
  case TState::HeldAlone:
    return Text("WaitsAlone");
  case TState::Dropped:
    return line.CorrectsID > 0 ? Text("Dropped", {corrects}) : Text("DroppedAlone");
  case TState::Superseded:
  case TState::Settled: {
    const qint64 next = Successor(ADb, AID);
    return next > 0 ? Text(line.Pass > 0 ? "ReplacedBySettled" : "ReplacedBy", {QString::number(next)}) : QString();
  }
  case TState::Replaced: {
    const qint64 next = Successor(ADb, AID);
    const TChainLine successor = ReadChainLine(ADb, next);
    if (successor.Pass > 0) {
      const TDateTime day = successor.BookDate > MinDateTime ? successor.BookDate : successor.ValueDate;
      return Text("ReplacedByTakenBack", {QString::number(next), MonthText(day)});
    }
    return Text("ReplacedBy", {QString::number(next)});
  }
  case TState::Replacing:
    return Text("Replaces", {corrects});
  case TState::Open:
  case TState::Booked:
    if (line.Flags & ReplacesFlag)
      return Text("Replaces", {corrects});
    if ((line.Flags & ClerkFlag) && line.CorrectsID > 0)
      return Text("Beside", {corrects});
    return {};
  }
  return {};
}

// ---- The invariants

QStringList Check(TDatabase& ADb) {
  QStringList faults;
  struct TRow {
    qint64 Flags, Corrects, Pass;
  };
  QHash<qint64, TRow> lines;
  QList<qint64> order;
  for (const QVariantList& row :
       Select(ADb, {QStringLiteral("id"), QStringLiteral("recordflags"), QStringLiteral("correctsid"), QStringLiteral("calcpassid")}, {})) {
    lines.insert(Int(row.value(0)), {Int(row.value(1)), qMax<qint64>(0, Int(row.value(2))), qMax<qint64>(0, Int(row.value(3)))});
    order << Int(row.value(0));
  }
  QHash<qint64, QList<qint64>> successors;
  for (qint64 id : order)
    if (lines[id].Flags & ReplacesFlag)
      successors[lines[id].Corrects] << id;
  const auto waits = [&](qint64 AID) {
    return lines.contains(AID) && lines[AID].Pass < 1 && (lines[AID].Flags & DecisionFlag) && !(lines[AID].Flags & SupersededFlag);
  };
  const auto inForce = [&](qint64 AID) {
    if (!lines.contains(AID))
      return false;
    const TRow& r = lines[AID];
    return !(r.Flags & (SupersededFlag | DroppedFlag)) && (!waits(AID) || r.Corrects == 0);
  };
  for (qint64 id : order) {
    const TRow& r = lines[id];
    const QString line = QStringLiteral("line %1").arg(id);
    if (waits(id) && r.Corrects > 0) {
      if (!lines.contains(r.Corrects))
        faults << line + QStringLiteral(" waits on line %1, which was removed").arg(r.Corrects);
      else if (!inForce(r.Corrects))
        faults << line + QStringLiteral(" waits on line %1, which is not in force (flags %2)").arg(r.Corrects).arg(lines[r.Corrects].Flags);
    }
    if ((r.Flags & ReplacesFlag) && !(r.Flags & DecisionFlag)) {
      if (!lines.contains(r.Corrects))
        faults << line + QStringLiteral(" replaces line %1, which was removed").arg(r.Corrects);
      else if (!(lines[r.Corrects].Flags & SupersededFlag))
        faults << line + QStringLiteral(" replaces line %1, which is still in force").arg(r.Corrects);
    }
    if (r.Flags & SupersededFlag) {
      const int count = successors.value(id).size();
      if (count != 1)
        faults << line + QStringLiteral(" is superseded with %1 successors").arg(count);
      if (r.Pass > 0 && count == 1 && !BookedRows(ADb, id) && !lines.contains(successors.value(id).first()))
        faults << line + QStringLiteral(" was settled as replaced, but its successor is gone");
    }
    if ((r.Flags & DroppedFlag) && (r.Flags & (DecisionFlag | ReplacesFlag)))
      faults << line + QStringLiteral(" is dropped and decided otherwise (flags %1)").arg(r.Flags);
    if (r.Pass > 0 && ((r.Flags & DroppedFlag) || ((r.Flags & DecisionFlag) && !(r.Flags & SupersededFlag))))
      faults << line + QStringLiteral(" is booked by pass %1 but held or dropped (flags %2)").arg(r.Pass).arg(r.Flags);
    if ((r.Flags & ReplacesFlag) && r.Pass > 0 && lines.contains(r.Corrects) && lines[r.Corrects].Pass < 1)
      faults << line + QStringLiteral(" is booked, its replaced line %1 not settled").arg(r.Corrects);
  }
  return faults;
}

}  // namespace CommissionChain
