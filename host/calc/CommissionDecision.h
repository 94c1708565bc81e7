#pragma once
// What the clerk sees of a held commission line: a line of the general calculation module's
// "nwmgc_commissions" that may repeat or correct a stored line of another statement ("recordflags" bit
// DecisionFlag, "correctsid" the stored line), its flags, its text, what "replace" would book, and a copy of
// a line the insurer paid twice. The decisions themselves and every other move of a line's state are
// CommissionChain's (CommissionChain.h). The commission form and nwmhost commissions share both.
#include "host/calc/CalcExport.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"

#include <QList>
#include <QString>

class ICommissionTrial;
class TDatabase;
class TQVCustomRecordSet;

namespace CommissionDecision {

// Held: waits for the clerk, booked by no run.
inline constexpr qint64 DecisionFlag = 8;
// Decided on or edited by the clerk ("decidedon", "decidedby"): an import of its statement leaves it.
inline constexpr qint64 ClerkFlag = 16;
// Replaces its "correctsid" line, the version in force when the clerk decided: the next run takes back
// every row that version booked and books this line in full.
inline constexpr qint64 ReplacesFlag = 32;
// Replaced by the line that names it with ReplacesFlag: no longer in force. Open, it is never booked; booked,
// the run that books its successor takes its rows back.
inline constexpr qint64 SupersededFlag = 64;
// Dropped by the clerk: stored with the decision ("correctsid" the version it was held against) so that it can
// be taken back, never booked, never in force, and not waiting.
inline constexpr qint64 DroppedFlag = 128;

enum class TAction { BookBoth, Replace, Drop };

// A decision that finds a line of its chain changed since it was read (another decision, another process).
class NWM_CALC_EXPORT EChainChanged : public Exception {
public:
  using Exception::Exception;
};

struct TLine {
  qint64 ID = 0;
  QString PolicyNumber, Customer, Text, Statement;
  double Amount = 0;
  QString Currency;
  TDateTime ValueDate = MinDateTime;
  qint64 Pass = 0;  // the pass that booked it, 0 while open
  qint64 CorrectsID = 0;
  qint64 Flags = 0;
};

// The line by id; false when there is none.
NWM_CALC_EXPORT bool ReadLine(TDatabase& ADb, qint64 AID, TLine& ALine);
// "12: AB-1001, Muster, 1,000.00 EUR, 15/04/2024, text, file 'statement.xml', booked by pass 3" in the
// given formats; AFileFormat and ABookedFormat ("%1") are the caller's words for the last two.
NWM_CALC_EXPORT QString LineText(const TLine& ALine, const TFormatSettings& AFormats, const QString& AFileFormat,
                                 const QString& ABookedFormat);
// What "replace" of AStored by AHeld makes the next run do, in the held line's contract's currency: take back
// what AStored booked (0 while it is open) and book AHeld in full. Known false when a rate is missing (the
// amounts are then AHeld's as stated and what AStored booked).
struct TEffect {
  double TakenBack = 0;
  qint64 TakenBackFrom = 0;  // the line whose rows are taken back; 0: none
  double Booked = 0;
  QString Currency;
  bool Known = true;
};
NWM_CALC_EXPORT TEffect ReplaceEffect(TDatabase& ADb, const TLine& AHeld, const TLine& AStored);
// Who "replace" of AStored by AHeld affects: the partners whose rows the next run takes back (what the
// version that booked gave each, as booked, negated) and those it books AHeld for (by today's structure and
// rules: the booking trial of the module that books the lines, ATrial, rolled back), each with the amount in
// the currency his rows are kept in. Booked stays empty with BookedUnknown saying why when there is no trial
// or it books nothing.
struct TPartnerAmount {
  qint64 Person = 0;
  QString Name;
  double Amount = 0;
  QString Currency;
};
struct TPartners {
  QList<TPartnerAmount> TakenBack, Booked;
  QString BookedUnknown;
};
NWM_CALC_EXPORT TPartners ReplacePartners(TDatabase& ADb, const TLine& AHeld, const TLine& AStored, ICommissionTrial* ATrial);
// "Sam Seller 72.00 EUR, Mia Middle 108.00 EUR" in the formats given, ASeparator between the partners; ANone
// when the list is empty.
NWM_CALC_EXPORT QString PartnersText(const QList<TPartnerAmount>& APartners, const TFormatSettings& AFormats, const QString& ANone,
                                     const QString& ASeparator = QStringLiteral(", "));
// A copy of line AID, open, of no statement and marked as the clerk's: the next run books it. Answers its id.
NWM_CALC_EXPORT qint64 Copy(TDatabase& ADb, qint64 AID, const QString& ALogin);
// The flags of the row being edited in ARows as stored now (the chains' owner may have moved them since the
// rows were read); a new row's as set.
NWM_CALC_EXPORT qint64 StoredFlags(const TQVCustomRecordSet& ARows);
// Marks the row being edited in ARows as the clerk's (flag, now, ALogin).
NWM_CALC_EXPORT void MarkAsClerks(TQVCustomRecordSet& ARows, const QString& ALogin);

}  // namespace CommissionDecision
