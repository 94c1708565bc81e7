#pragma once
// The clerk's decision on a held commission line: a line of the general calculation module's
// "nwmgc_commissions" that may repeat or correct a stored line of another statement ("recordflags" bit
// DecisionFlag, "correctsid" the stored line). It is left open by every run until the clerk books both,
// lets it replace the stored line, or drops it; and a copy of a line the insurer paid twice. The commission
// form and nwmhost commissions share it; every change goes through the table's record set, so its rules
// and write rights apply.
#include "host/calc/CalcExport.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Format.h"

#include <QList>
#include <QString>

class TDatabase;
class TQVCustomRecordSet;

namespace CommissionDecision {

// Held: waits for the clerk, booked by no run.
inline constexpr qint64 DecisionFlag = 8;
// Decided on or edited by the clerk ("decidedon", "decidedby"): an import of its statement leaves it.
inline constexpr qint64 ClerkFlag = 16;
// Replaces its "correctsid" line, which was booked: a run books only the difference to what that line
// (and the lines it replaced in turn) booked.
inline constexpr qint64 ReplacesFlag = 32;

enum class TAction { BookBoth, Replace, Drop };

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
// Whether the line waits for the clerk: held, open, and the stored line it names is still there (removing
// either line of a pair ends the decision: the other is an ordinary line again).
NWM_CALC_EXPORT bool IsHeld(TDatabase& ADb, const TLine& ALine);
// The open held lines, by id; with ATo only those of a value date up to it (or without one).
NWM_CALC_EXPORT QList<TLine> HeldLines(TDatabase& ADb, TDateTime ATo = MinDateTime);
// "12: AB-1001, Muster, 1,000.00 EUR, 15/04/2024, text, file 'statement.xml', booked by pass 3" in the
// given formats; AFileFormat and ABookedFormat ("%1") are the caller's words for the last two.
NWM_CALC_EXPORT QString LineText(const TLine& ALine, const TFormatSettings& AFormats, const QString& AFileFormat,
                                 const QString& ABookedFormat);
// Carries out the clerk's decision (ALogin) on the held line AID: both lines are booked; the held line
// replaces the stored one (removed when it is open, else the next run books the difference); or the held
// line is removed. Raises Exception when the line is not held.
NWM_CALC_EXPORT void Decide(TDatabase& ADb, qint64 AID, TAction AAction, const QString& ALogin);
// A copy of line AID, open, of no statement and marked as the clerk's: the next run books it. Answers its id.
NWM_CALC_EXPORT qint64 Copy(TDatabase& ADb, qint64 AID, const QString& ALogin);
// Marks the row being edited in ARows as the clerk's (flag, now, ALogin).
NWM_CALC_EXPORT void MarkAsClerks(TQVCustomRecordSet& ARows, const QString& ALogin);

}  // namespace CommissionDecision
