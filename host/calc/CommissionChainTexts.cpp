/*
 * Keeps one table of German and English messages about commission lines and their decisions, keyed
 * by short names. The table is built the first time any text is asked for. Text fills a message in
 * the active language, replacing its %-markers in order with the given arguments. Keys come in
 * groups: errors when a decision cannot be made or taken back, the facts a held line may differ
 * in, what a line is in its chain, and what a competing decision did.
 */
#include "host/calc/CommissionChain.h"

#include "host/framework/CVBLang.h"
#include "host/framework/LanguageTable.h"

namespace CommissionChain {

namespace {

// The owner's sentences, German and English: the client and nwmhost say the same.
const TLanguageTable& Texts() {
  // The static local is built once, on the first call, by the lambda. C++ makes that first
  // initialisation thread-safe, and every later call returns the same table.
  static const TLanguageTable table = [] {
    TLanguageTable t;
    // Each key gets a German and an English text. The literals are read as UTF-8 so umlauts
    // survive, and keys as Latin-1.
    const auto add = [&](const char* AKey, const char* ADe, const char* AEn) {
      t.AddText(QLatin1String(AKey), QString::fromUtf8(ADe), QString::fromUtf8(AEn));
    };
    add("NoLine", "Es gibt keine Kommissionszeile %1.", "There is no commission line %1.");
    add("NotHeld", "Die Kommissionszeile %1 wartet auf keine Entscheidung.", "The commission line %1 waits for no decision.");
    // Only %1 appears twice here, and QString::arg fills both with the same line id.
    add("NothingToReplace", "Die Kommissionszeile %1 wartet allein (ihre gespeicherten Zeilen sind entfernt): es gibt nichts zu ersetzen; "
                            "buchen Sie sie (beide buchen) oder verwerfen Sie sie.",
        "The commission line %1 waits alone (its stored lines were removed): there is nothing to replace; book it (both) or drop it.");
    // %2 is a whole sentence of its own, placed before "Nothing was decided", with its own closing
    // punctuation.
    add("Changed", "Die Kommissionszeile %1 wurde inzwischen geändert: %2 Es wurde nichts entschieden; sehen Sie sie sich noch einmal an.",
        "The commission line %1 was changed meanwhile: %2 Nothing was decided; look at it again.");
    add("ChangedUnknown", "Eine andere Entscheidung kam zuvor.", "Another decision came first.");
    add("NoDecision", "Die Kommissionszeile %1 hat keine Entscheidung, die sich zurücknehmen lässt.",
        "The commission line %1 has no decision to take back.");
    add("BookedDecision", "Die Kommissionszeile %1 ist mit Lauf %2 gebucht: ihre Entscheidung gilt; löschen Sie zuerst diesen Lauf, "
                          "oder korrigieren Sie sie mit einer neuen Zeile.",
        "The commission line %1 is booked by pass %2: its decision stands; undo that pass first, or correct it by a new line.");
    add("ReplacedInTurn", "Die Kommissionszeile %1 wurde ihrerseits durch die Zeile %2 ersetzt: nehmen Sie zuerst diese Entscheidung zurück.",
        "The commission line %1 was replaced in turn by line %2: take that decision back first.");
    add("Settled", "Die Kommissionszeile %1 wurde von Lauf %2 als ersetzt abgeschlossen (ohne Buchung): löschen Sie zuerst den Lauf %2.",
        "The commission line %1 was settled as replaced by pass %2 (without rows): undo pass %2 first.");
    add("RemoveBooked", "Die Kommissionszeile %1 ist mit Lauf %2 gebucht und bleibt; löschen Sie zuerst diesen Lauf.",
        "The commission line %1 is booked by pass %2 and stays; undo that pass first.");
    // %1 and %3 each occur twice; one argument fills every occurrence of its marker.
    add("RemoveSettled", "Die Kommissionszeile %1 ersetzt die Zeile %2, die Lauf %3 als ersetzt abgeschlossen hat (ohne Buchung): ohne die "
                         "Zeile %1 würde die Zahlung nie gebucht. Löschen Sie zuerst den Lauf %3.",
        "The commission line %1 replaces line %2, which pass %3 settled as replaced (without rows): without line %1 the payment would "
        "never be booked. Undo pass %3 first.");
    // %3 reads as one of the Fact texts below ("in all but its amount"). %1 is repeated inside the
    // quoted command line the clerk may type.
    add("AssignedHeld", "Die Kommissionszeile %1 gleicht der Zeile %2 derselben Versicherung und Nummer bis auf %3 und wiederholt oder "
                        "korrigiert sie vielleicht: sie wartet auf Ihre Entscheidung (\"Entscheiden...\" oder 'nwmhost commissions "
                        "both|replace|drop %1').",
        "The commission line %1 agrees with line %2 of the same insurer and number in all but %3 and may repeat or correct it: it waits "
        "for your decision (\"Decide...\" or 'nwmhost commissions both|replace|drop %1').");
    // The German fact names carry an accusative article and the English ones "its", so both fit
    // the "bis auf %3" and "in all but %3" sentences.
    add("FactNone", "nichts", "nothing");
    add("FactValDate", "das Valutadatum", "its value date");
    add("FactKind", "die Kommissionsart", "its kind");
    add("FactAmount", "den Betrag", "its amount");
    add("FactCurrency", "die Währung", "its currency");
    // What a line is in its chain.
    add("WaitsOn", "wartet auf Entscheidung: wiederholt oder korrigiert vielleicht Zeile %1",
        "waits for a decision: may repeat or correct line %1");
    add("WaitsAlone", "wartet auf Entscheidung: ihre gespeicherte Zeile wurde entfernt", "waits for a decision: its stored line was removed");
    add("ReplacedBy", "ersetzt durch Zeile %1", "replaced by line %1");
    add("ReplacedByTakenBack", "ersetzt durch Zeile %1, zurückgebucht in %2", "replaced by line %1, taken back in %2");
    add("ReplacedBySettled", "ersetzt durch Zeile %1 vor der Buchung: nie gebucht", "replaced by line %1 before it was booked: never booked");
    add("Replaces", "ersetzt Zeile %1", "replaces line %1");
    add("Beside", "neben Zeile %1 gebucht", "booked beside line %1");
    add("Dropped", "verworfen zugunsten der Zeile %1: wird nicht gebucht", "dropped in favour of line %1: never booked");
    add("DroppedAlone", "verworfen: wird nicht gebucht", "dropped: never booked");
    // What another decision did, for the one that lost.
    add("OtherReplaces", "Zeile %1 ersetzt nun die Zeile %2", "line %1 now replaces line %2");
    add("OtherBoth", "Zeile %1 wird nun neben der Zeile %2 gebucht", "line %1 is now booked beside line %2");
    add("OtherDropped", "Zeile %1 ist nun verworfen", "line %1 is now dropped");
    add("OtherHeld", "Zeile %1 wartet nun auf eine Entscheidung zur Zeile %2", "line %1 now waits for a decision on line %2");
    add("OtherReplaced", "Zeile %1 ist nun durch Zeile %2 ersetzt", "line %1 is now replaced by line %2");
    add("OtherGone", "Zeile %1 ist entfernt", "line %1 was removed");
    add("OtherBooked", "Zeile %1 ist nun mit Lauf %2 gebucht", "line %1 is now booked by pass %2");
    // %1 is the moment of the decision and %2 who made it.
    add("OtherBy", "(entschieden am %1 von %2)", "(decided on %1 by %2)");
    return t;
  }();
  return table;
}

}  // namespace

QString Text(const char* AKey, const QStringList& AArgs) {
  QString text = Texts().Text(QLatin1String(AKey), TCVBLang::ActiveLanguage());
  for (const QString& arg : AArgs)
    text = text.arg(arg);
  return text;
}

}  // namespace CommissionChain
