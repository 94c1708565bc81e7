/*
 * Builds the texts an import's result is read in. A table of German and English texts keyed by
 * name is built once on first use and looked up in the active language. TDataImportSummary turns a
 * stored outcome and log into a headline, the unmatched rows and the details. Text composes those
 * three in that order, so a change to Headline, the unmatched lines or Details also changes the
 * message a request's Run shows.
 */
#include "host/dataimport/DataImportSummary.h"

#include "host/dataimport/QVXMLImportContainer.h"
#include "host/framework/CVBLang.h"
#include "host/framework/LanguageTable.h"

namespace {

const TLanguageTable& Texts() {
  // The table is a function-local static: it is filled on the first call and shared by every later
  // one, and each key gets a German and an English text.
  static const TLanguageTable table = [] {
    TLanguageTable t;
    const auto add = [&t](const char* AKey, const char* ADe, const char* AEn) {
      t.AddText(QLatin1String(AKey), QString::fromUtf8(ADe), QString::fromUtf8(AEn));
    };
    add("Done", "Import abgeschlossen.", "Import finished.");
    add("Failed", "Der Import ist fehlgeschlagen: %1", "The import has failed: %1");
    add("Nothing", "Die Dateien enthielten nichts zu importieren.", "The files held nothing to import.");
    // Headline chooses among Rows1, Rows and RowsNone by the count, so one row and no row read
    // naturally. Here %1 is a part's caption and %2 the count.
    add("Rows1", "%1: 1 Zeile importiert", "%1: 1 line imported");
    add("Rows", "%1: %2 Zeilen importiert", "%1: %2 lines imported");
    add("RowsNone", "%1: keine Zeile importiert", "%1: no line imported");
    add("New", "%1 neu", "%1 new");
    add("Changed", "%1 geändert", "%1 changed");
    add("Unchanged", "%1 unverändert", "%1 unchanged");
    add("FoundIn", "%1 gefunden in „%2“", "%1 found in '%2'");
    add("FailedN", "%1 fehlgeschlagen", "%1 failed");
    add("SeeDetails", "Die Details nennen, was fehlschlug.", "The details say what failed.");
    add("Unmatched1", "1 Zeile ist noch nicht zugeordnet:", "1 line is not assigned yet:");
    add("UnmatchedN", "%1 Zeilen sind noch nicht zugeordnet:", "%1 lines are not assigned yet:");
    add("UnmatchedLine", "Nr. %1: %2", "No. %1: %2");
    // The counts per part, as the command line prints them and the details end.
    add("CountInserted", "%1 eingefügt", "inserted %1");
    add("CountUpdated", "%1 geändert", "updated %1");
    add("CountUnchanged", "%1 unverändert", "unchanged %1");
    add("CountSkipped", "%1 übersprungen", "skipped %1");
    add("CountFailed", "%1 fehlgeschlagen", "failed %1");
    add("CountUnmatched", "%1 nicht zugeordnet", "unmatched %1");
    add("NoFile", "Keine Datei zum Importieren gewählt", "No file to import");
    add("NotAFile", "'%1' ist keine Datei", "'%1' is no file");
    // What a failed import stored, and its command's refusals.
    add("StoredNothing", "von '%1' wurde nichts gespeichert", "nothing of '%1' was stored");
    add("StoredSome",
        "von '%1' wurde gespeichert: %2; die fehlgeschlagenen Einträge nicht: ein neuer Import der berichtigten Datei findet "
        "die gespeicherten und fügt sie nicht doppelt hinzu",
        "of '%1' these were stored: %2; the failed items were not: importing the corrected file again finds the stored "
        "ones and does not add them twice");
    add("ItemsFailed", "%1 Eintrag/Einträge fehlgeschlagen", "%1 item(s) failed");
    // The import command's switch parser fills this: %1 with the option's name and %2 with the
    // value given.
    add("SwitchOnOff", "--%1 ist on oder off, nicht '%2'", "--%1 is on or off, not '%2'");
    add("QipNeedsConfig", "--qip braucht --config", "--qip needs --config");
    add("ConfigNeedsQip", "--config braucht --qip", "--config needs --qip");
    add("NoInput", "keine Eingabe: QVXML-Dateien nennen, oder --qip und --config", "no input: name QVXML files, or --qip and --config");
    add("Cancelled", "abgebrochen", "cancelled");
    add("NoDefinition", "keine Importdefinition %1 in '%2'", "no import definition %1 in '%2'");
    // What an import says of its items as it goes (its details).
    add("ItemFailed", "%1: %2 (%3) fehlgeschlagen: %4", "%1: %2 (%3) failed: %4");
    add("ItemStopped", "%1 (Zeile %2): %3", "%1 (line %2): %3");
    // A stored row is named by its number (id), which the lists and commands show, not by a line of the document.
    add("ItemSettled", "%1: %2 (Nr. %3) ist abgerechnet und bleibt unverändert", "%1: %2 (no. %3) is settled and left unchanged");
    add("ItemRemoved", "%1: %2 (Nr. %3) wurde von einem Benutzer entfernt und wird nicht wieder importiert",
        "%1: %2 (no. %3) was removed by a user and is not imported again");
    add("PlaceLine", "Zeile %1", "line %1");
    add("PlaceConverted", "Zeile %1 des umgewandelten Dokuments", "line %1 of the converted document");
    add("PlaceGroupConverted", "%1, Zeile %2 des umgewandelten Dokuments", "%1, line %2 of the converted document");
    add("FieldValue", "Feld \"%1\": %2", "field \"%1\": %2");
    add("NotWholeNumber", "\"%1\" ist keine ganze Zahl", "\"%1\" is not a whole number");
    add("NotANumber", "\"%1\" ist keine Zahl", "\"%1\" is not a number");
    add("NotABoolean", "\"%1\" ist weder wahr noch falsch", "\"%1\" is neither true nor false");
    add("NotADate", "\"%1\" ist kein Datum", "\"%1\" is not a date");
    add("NoRowMatches", "Feld \"%1\": keine Zeile von \"%2\" passt zu \"%3\"", "field \"%1\": no row of \"%2\" matches \"%3\"");
    add("RowsMatch", "Feld \"%1\": %2 Zeilen von \"%3\" passen zu \"%4\"", "field \"%1\": %2 rows of \"%3\" match \"%4\"");
    add("RowsMatchFields", "%1 Zeilen von \"%2\" passen zu den Feldern %3", "%1 rows of \"%2\" match the fields %3");
    add("PartWritesRefused", "Der Teil '%1' schreibt \"%2\": %3", "The part '%1' writes \"%2\": %3");
    add("RowHidden", "\"%1\": Der Eintrag nennt keine Zeile, die Sie sehen dürfen; nichts wird geändert",
        "\"%1\": the item names no row that you may see; nothing is changed");
    add("RowNotVisible", "Feld \"%1\": keine Zeile von \"%2\" zu \"%3\", die Sie sehen dürfen",
        "field \"%1\": no row of \"%2\" for \"%3\" that you may see");
    add("RowNotVisibleAttached", "keine Zeile von \"%1\", die Sie sehen dürfen", "no row of \"%1\" that you may see");
    add("ValueAdded", "%1: \"%2\" zu \"%3\" hinzugefügt", "%1: \"%2\" added to \"%3\"");
    add("NotAField", "%1: Attribut '%2' ist kein Feld von '%3' und wird nicht importiert",
        "%1: attribute '%2' is no field of '%3' and is not imported");
    add("RowsHidden", "%1: %2 Zeile(n) von %3, die Sie nicht sehen dürfen, werden nicht gelöscht",
        "%1: %2 row(s) of %3 that you may not see are not deleted");
    add("RowsDeleted", "%1: %2 Zeile(n) von %3 gelöscht (%4)", "%1: %2 row(s) of %3 deleted (%4)");
    add("NotInDocument", "nicht im Dokument, Quelle %1", "not in the document, source %1");
    add("ValueAfterPart", "%1: Zeile %2: Wertelement '%3' nach einem eingebetteten Teil wird nicht importiert",
        "%1: line %2: value element '%3' after a nested part is not imported");
    add("FileLine", "%1: Zeile %2: %3", "%1: line %2: %3");
    return t;
  }();
  return table;
}

// The language is read at each call, not when the table is built, so texts follow the language
// active at the time of the lookup.
QString Tr(const char* AKey) { return Texts().Text(QLatin1String(AKey), TCVBLang::ActiveLanguage()); }

}  // namespace

// Exported so the request's validation and the import command share these texts.
QString DataImportText(const char* AKey) { return Tr(AKey); }

TDataImportSummary::TDataImportSummary(const TDataImportOutcome& AOutcome, QStringList ALog)
    : FOutcome(AOutcome), FLog(std::move(ALog)) {}

// Asks each registered container in turn, and the first that knows the part and has a non-empty
// caption for it wins. A part known only without a caption falls back to its identifier.
QString TDataImportSummary::PartCaption(const QString& APart) {
  for (const TQVXMLImportContainer* container : TQVXMLImportContainer::Registered())
    if (const TQVXMLImportPart* part = container->FindPart(APart); part && !part->Caption.isEmpty())
      return part->Caption;
  return APart;
}

QStringList TDataImportSummary::Headline() const {
  QStringList lines;
  // Only the first line of a multi-line error goes into the headline; Details adds the full text.
  if (!FOutcome.Success)
    lines << Tr("Failed").arg(FOutcome.ErrorText.section(u'\n', 0, 0));
  else
    lines << Tr(FOutcome.Counts.isEmpty() ? "Nothing" : "Done");
  for (const auto& [part, counts] : FOutcome.Counts) {
    const QString caption = PartCaption(part);
    // Inserted plus updated rows count as imported, while skipped and failed rows are listed
    // apart. Example: 3 inserted, 2 updated and 1 skipped give "X: 5 lines imported (3 new, 2
    // changed, 1 unchanged)".
    const qint64 taken = counts.Inserted + counts.Updated;
    QString line = taken == 0 ? Tr("RowsNone").arg(caption)
                   : taken == 1 ? Tr("Rows1").arg(caption)
                                : Tr("Rows").arg(caption).arg(taken);
    QStringList parts;
    // The split into new and changed appears only when both occur; with a single kind, the total
    // already says it.
    if (counts.Inserted > 0 && counts.Updated > 0)
      parts << Tr("New").arg(counts.Inserted) << Tr("Changed").arg(counts.Updated);
    if (counts.Skipped > 0)
      parts << Tr("Unchanged").arg(counts.Skipped);
    if (counts.Failed > 0)
      parts << Tr("FailedN").arg(counts.Failed);
    if (!parts.isEmpty())
      line += QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + u')';
    // Rows not imported again because they are stored already, by where they are.
    for (const TQVXMLImportFound& found : FOutcome.Found)
      if (found.Part == part)
        line += QStringLiteral(", ") + Tr("FoundIn").arg(found.Count).arg(found.Where);
    lines << line;
  }
  // The outcome's notes follow all part lines and come before the pointer to the details.
  lines << FOutcome.Notes;
  // At most one SeeDetails line is added, when any part reports a failed row; the break stops at
  // the first.
  for (const auto& [part, counts] : FOutcome.Counts)
    if (counts.Failed > 0) {
      lines << Tr("SeeDetails");
      break;
    }
  return lines;
}

QString TDataImportSummary::UnmatchedTitle() const {
  // No title is given when nothing is unmatched, so callers can test for an empty string. A single
  // row takes the singular text instead of the count.
  const qsizetype count = FOutcome.Unmatched.size();
  if (count == 0)
    return {};
  return count == 1 ? Tr("Unmatched1") : Tr("UnmatchedN").arg(count);
}

QString TDataImportSummary::UnmatchedLine(int AIndex) const {
  // AIndex must lie in the range of Unmatched().
  const TQVXMLImportUnmatched& row = FOutcome.Unmatched.at(AIndex);
  return Tr("UnmatchedLine").arg(row.ID).arg(row.Text);
}

QStringList TDataImportSummary::Details() const {
  // Starts from the log lines as they were recorded, then adds the data import's per-part counts.
  // The full error text is added only when the import failed and gave one.
  QStringList lines = FLog;
  lines << TDataImport::CountLines(FOutcome);
  if (!FOutcome.Success && !FOutcome.ErrorText.isEmpty())
    lines << FOutcome.ErrorText;
  return lines;
}

QString TDataImportSummary::Text() const {
  QStringList lines = Headline();
  // Each unmatched row goes under the title, indented by two spaces.
  if (!FOutcome.Unmatched.isEmpty()) {
    lines << UnmatchedTitle();
    for (int i = 0; i < FOutcome.Unmatched.size(); ++i)
      lines << QStringLiteral("  ") + UnmatchedLine(i);
  }
  const QStringList details = Details();
  // An empty line separates the details from what precedes them. With no details nothing is added,
  // so the text never ends in a blank line.
  if (!details.isEmpty())
    lines << QString() << details;
  return lines.join(u'\n');
}
