/*
 * Holds every message nwmhost prints as a table keyed by short ASCII names, each entry with a
 * German and an English text. The table is built on first use and hands back the text for the
 * language active at the moment of the call. Callers fill the %1, %2, ... placeholders with
 * QString::arg. Some keys are composed at run time, such as the "Phase." keys HostReport builds.
 * HostColumnWidth sizes a text column so its header always fits.
 */
#include "host/apps/nwmhost/HostTexts.h"

#include "host/framework/CVBLang.h"
#include "host/framework/LanguageTable.h"

#include <cstdlib>

namespace {
// The static is initialized once, by the immediately invoked lambda below. C++ makes that first
// initialization thread-safe, and later calls only return the reference.
const TLanguageTable& Texts() {
  static const TLanguageTable table = [] {
    TLanguageTable t;
    // Keys go through QLatin1String, so they must be plain Latin-1. Every entry supplies exactly
    // the German and the English text, in that order.
    const auto add = [&t](const char* AKey, const QString& ADe, const QString& AEn) { t.AddText(QLatin1String(AKey), ADe, AEn); };
    // Shared by several commands.
    add("Rows", QStringLiteral("%1 Zeilen"), QStringLiteral("%1 rows"));
    // One placeholder, which the caller fills.
    add("Sum", QStringLiteral("Summe %1"), QStringLiteral("sum %1"));
    // HostReport prints this when a module has no rights or no data modules.
    add("None", QStringLiteral("keine"), QStringLiteral("none"));
    // ExportCommand prints this when an export fails without an error text, and then exits with
    // status 2.
    add("Cancelled", QStringLiteral("abgebrochen"), QStringLiteral("cancelled"));
    // ReadDate fills %1 with the text it could not parse. The format named in the message matches
    // its Qt::ISODate parse.
    add("NotADate", QStringLiteral("\"%1\" ist kein Datum (JJJJ-MM-TT)"), QStringLiteral("\"%1\" is not a date (YYYY-MM-DD)"));
    add("NotAMonth", QStringLiteral("\"%1\" ist kein Monat (JJJJ-MM)"), QStringLiteral("\"%1\" is no month (YYYY-MM)"));
    add("NoArguments", QStringLiteral("nimmt keine Argumente"), QStringLiteral("takes no arguments"));
    add("PassIdHint", QStringLiteral("die Nummer einer Abrechnung, siehe nwmhost passes"), QStringLiteral("a pass id, see nwmhost passes"));
    // ExportStatement prints this when no loaded module provides the statement interface.
    add("NoStatementModule", QStringLiteral("kein geladenes Modul schreibt Kontoauszüge"),
        QStringLiteral("no loaded module writes account statements"));
    // The program's own command line.
    add("UnknownCommand", QStringLiteral("unbekannter Befehl \"%1\""), QStringLiteral("unknown command \"%1\""));
    // Starts with a capital letter, unlike most messages here.
    add("UnknownOption", QStringLiteral("Unbekannte Option %1"), QStringLiteral("Unknown option %1"));
    add("OptionNeedsValue", QStringLiteral("Die Option %1 braucht einen Wert"), QStringLiteral("Option %1 needs a value"));
    // Names four languages, while each entry in this table carries only German and English.
    add("UnknownLanguage", QStringLiteral("unbekannte Sprache \"%1\" (de, en, fr oder it)"),
        QStringLiteral("unknown language \"%1\" (de, en, fr or it)"));
    add("UnknownLocale", QStringLiteral("\"%1\" nennt kein Gebietsschema (de, en, de_CH, ...)"),
        QStringLiteral("\"%1\" names no locale (de, en, de_CH, ...)"));
    add("HelpTakesOne", QStringLiteral("help nimmt einen Befehl"), QStringLiteral("help takes one command"));
    // Points to the program's own --help, not to the help command.
    add("UsageHint", QStringLiteral("nwmhost --help zeigt den Aufruf"), QStringLiteral("nwmhost --help shows the usage"));
    // init and the module list.
    add("InitUpToDate", QStringLiteral("Die Datenbank ist aktuell: %1"), QStringLiteral("Database is up to date: %1"));
    // Two placeholders, in the same order in both languages.
    add("InitUpgraded", QStringLiteral("Datenbank angelegt oder aktualisiert: %1 (%2 Änderungen)"),
        QStringLiteral("Database created or upgraded: %1 (%2 changes)"));
    add("InitVerboseHint", QStringLiteral("nwmhost init --verbose zählt die Änderungen und die Tabellen auf"),
        QStringLiteral("nwmhost init --verbose lists the changes and the tables"));
    add("InitExamplesInstalled", QStringLiteral("Beispiel-Berichtsvorlagen eingerichtet aus %1: %2"),
        QStringLiteral("Example report templates installed from %1: %2"));
    add("InitArguments", QStringLiteral("nimmt keine Argumente außer --verbose und --examples"),
        QStringLiteral("takes no arguments but --verbose and --examples"));
    add("InitNoTemplates", QStringLiteral("keine Berichtsvorlagen in %1"), QStringLiteral("no report templates in %1"));
    // %1 names the user in quotes. The other NotAdministrator texts below follow the same pattern.
    add("InitNotAdministrator",
        QStringLiteral("nur ein Administrator aktualisiert oder repariert eine Datenbank mit Benutzern; \"%1\" ist keiner"),
        QStringLiteral("only an administrator upgrades or repairs a database that has users; \"%1\" is none"));
    // The labels from here to "Database" are used by PrintModules, PrintDetails and PrintTables.
    add("Modules", QStringLiteral("Module"), QStringLiteral("Modules"));
    add("ModuleDataModules", QStringLiteral("Datenmodule"), QStringLiteral("data modules"));
    add("ModuleRights", QStringLiteral("Rechte"), QStringLiteral("rights"));
    add("ModuleForms", QStringLiteral("Formulare"), QStringLiteral("forms"));
    // Printed when a module returns no forms list.
    add("ModuleNoForms", QStringLiteral("keine (Server-Ausgabe)"), QStringLiteral("none (server build)"));
    add("ModuleMenu", QStringLiteral("Menü"), QStringLiteral("menu"));
    add("ModuleOfHost", QStringLiteral("Host"), QStringLiteral("host"));
    add("Database", QStringLiteral("Datenbank"), QStringLiteral("Database"));
    // Every phase name needs a matching entry here, spelled exactly, including case and spaces,
    // because HostReport appends the name to "Phase.". A missing one trips the assert in HostText.
    add("Phase.opened", QStringLiteral("geöffnet"), QStringLiteral("opened"));
    add("Phase.registered", QStringLiteral("registriert"), QStringLiteral("registered"));
    add("Phase.initialised", QStringLiteral("initialisiert"), QStringLiteral("initialised"));
    add("Phase.created", QStringLiteral("erzeugt"), QStringLiteral("created"));
    // The key contains a space. Lookup compares whole strings, so the space is part of the key.
    add("Phase.Init done", QStringLiteral("Init erledigt"), QStringLiteral("Init done"));
    add("Phase.language set", QStringLiteral("Sprache gesetzt"), QStringLiteral("language set"));
    add("Phase.started", QStringLiteral("gestartet"), QStringLiteral("started"));
    add("Phase.running", QStringLiteral("läuft"), QStringLiteral("running"));
    add("Phase.stopping", QStringLiteral("hält an"), QStringLiteral("stopping"));
    add("Phase.failed", QStringLiteral("fehlgeschlagen"), QStringLiteral("failed"));
    // calc.
    add("CalcNoEngine", QStringLiteral("kein geladenes Modul bietet die Abrechnung"),
        QStringLiteral("no loaded module provides the calculation engine"));
    // Lists the three levels the calc usage accepts.
    add("CalcLogLevel", QStringLiteral("--log-level ist hints, warnings oder errors, nicht \"%1\""),
        QStringLiteral("--log-level is hints, warnings or errors, not \"%1\""));
    add("CalcToRequired", QStringLiteral("--to DATUM fehlt"), QStringLiteral("--to DATE is required"));
    add("CalcNoExecutor", QStringLiteral("es ist kein Abrechnungsmodul \"%1\" registriert"),
        QStringLiteral("no calculation executor \"%1\" is registered"));
    // A single message split over several literals, which the compiler joins. %1 is the module and
    // %2 the date it booked up to, in that order in both languages.
    add("CalcExecutorMissing",
        QStringLiteral("das Abrechnungsmodul %1 hat im letzten Lauf bis %2 gebucht, ist hier aber nicht geladen: ohne es "
                       "schlösse dieser Lauf den Zeitraum ohne seine Buchungen ab. Laden Sie es, oder nennen Sie die Module "
                       "dieses Laufs mit --module"),
        QStringLiteral("the calculation module %1 booked in the previous run up to %2 but is not loaded here: this run "
                       "would close the period without its bookings. Load it, or name this run's modules with --module"));
    // Three placeholders: a title, a file and a third value, in the same order in both languages.
    add("CalcModuleName", QStringLiteral("\"%1\" (Datei %2, %3)"), QStringLiteral("\"%1\" (file %2, %3)"));
    add("ModuleForexTitle", QStringLiteral("Erträge in PIP"), QStringLiteral("Earnings in PIP"));
    add("ModulePercentTitle", QStringLiteral("Erträge in Prozent"), QStringLiteral("Earnings in percent"));
    // Two placeholders: the requested date and today.
    add("CalcFuture", QStringLiteral("%1 liegt nach heute (%2): mit --future wird bis zu einem künftigen Tag abgerechnet"),
        QStringLiteral("%1 is after today (%2): give --future to calculate up to a day still to come"));
    add("CalcFailed", QStringLiteral("die Abrechnung ist fehlgeschlagen"), QStringLiteral("the calculation run failed"));
    add("CalcRefused", QStringLiteral("die Abrechnung wurde abgelehnt"), QStringLiteral("the calculation run was refused"));
    add("CalcSummary", QStringLiteral("Zusammenfassung"), QStringLiteral("Summary"));
    // The verbs named here must stay in step with the commissions usage in HostCommandUsage.cpp.
    add("CalcSummaryHeld", QStringLiteral("Offen, bis Sie entscheiden (nwmhost commissions both|replace|drop ID): %1 Kommissionszeile(n)"),
        QStringLiteral("Left open until you decide (nwmhost commissions both|replace|drop ID): %1 commission line(s)"));
    add("CalcSummaryPass", QStringLiteral("Abrechnung %1"), QStringLiteral("Pass %1"));
    add("CalcSummaryPerson", QStringLiteral("%1 Zeilen, Auszahlung %2, gesamt %3"), QStringLiteral("%1 rows, payout %2, total %3"));
    // Five placeholders, in the same order in both languages. The answer letters shown in brackets
    // are the German j and the English y of YesLetters.
    add("CalcReleaseQuestion",
        QStringLiteral("Die Sperre von %1, gestartet von %2 um %3 (Prozess %4 auf Rechner %5), freigeben? Nur tun, wenn dieser "
                       "Prozess nicht mehr läuft. [j/N]"),
        QStringLiteral("Release the claim of %1 started by %2 at %3 (process %4 on host %5)? Do so only when that process no "
                       "longer runs. [y/N]"));
    // The German entry holds both j and y, the English entry only y.
    add("YesLetters", QStringLiteral("jy"), QStringLiteral("y"));
    add("CalcClaimKept", QStringLiteral("die Sperre wurde nicht freigegeben"), QStringLiteral("the claim was not released"));
    add("CalcNoClaim", QStringLiteral("Kein Prozess hält die Sperre der Abrechnung: nichts wurde freigegeben"),
        QStringLiteral("No process holds the calculation claim: nothing was released"));
    // passes, log, delete-pass.
    add("ColId", QStringLiteral("Nr."), QStringLiteral("id"));
    // Column headers. The length of a header matters through HostColumnWidth, which widens a
    // column to fit it.
    add("ColCalcTo", QStringLiteral("Abrechnen bis"), QStringLiteral("calc-to date"));
    add("ColRunAt", QStringLiteral("Gelaufen am"), QStringLiteral("run at"));
    add("ColState", QStringLiteral("Status"), QStringLiteral("state"));
    add("ColRows", QStringLiteral("Zeilen"), QStringLiteral("rows"));
    add("ColModule", QStringLiteral("Modul"), QStringLiteral("module"));
    add("PassExecuted", QStringLiteral("ausgeführt"), QStringLiteral("executed"));
    add("PassDeleted", QStringLiteral("gelöscht"), QStringLiteral("deleted"));
    // Same German text as DeleteNoPass but a different English text, so the two stay separate
    // keys.
    add("LogNoPass", QStringLiteral("es gibt keine Abrechnung %1"), QStringLiteral("there is no pass %1"));
    add("LogEmpty", QStringLiteral("die Abrechnung %1 hat kein Protokoll gespeichert"), QStringLiteral("pass %1 stored no log"));
    add("LogError", QStringLiteral("Fehler"), QStringLiteral("error"));
    add("LogWarning", QStringLiteral("Warnung"), QStringLiteral("warning"));
    add("LogHint", QStringLiteral("Hinweis"), QStringLiteral("hint"));
    add("DeleteNoPass", QStringLiteral("es gibt keine Abrechnung %1"), QStringLiteral("there is no calculation pass %1"));
    // One placeholder, the pass id.
    add("DeleteDeletedAlready", QStringLiteral("die Abrechnung %1 ist schon gelöscht"),
        QStringLiteral("calculation pass %1 is deleted already"));
    add("DeleteUndoExportedHint", QStringLiteral("(nwmhost delete-pass --undo-exported %1 macht es rückgängig)"),
        QStringLiteral("(nwmhost delete-pass --undo-exported %1 undoes it)"));
    // No placeholder.
    add("DeleteRefused", QStringLiteral("das Löschen wurde abgelehnt"), QStringLiteral("the deletion was refused"));
    // commissions.
    add("ColPolicyNumber", QStringLiteral("Policennummer"), QStringLiteral("policy number"));
    // The column headers used by the commissions listings.
    add("ColCustomer", QStringLiteral("Kunde"), QStringLiteral("customer"));
    add("ColAmount", QStringLiteral("Betrag"), QStringLiteral("amount"));
    add("ColValueDate", QStringLiteral("Valuta"), QStringLiteral("value date"));
    add("ColPass", QStringLiteral("Abrechnung"), QStringLiteral("pass"));
    add("ColContract", QStringLiteral("Vertrag"), QStringLiteral("contract"));
    add("CommissionsUnassigned", QStringLiteral("nicht zugeordnet"), QStringLiteral("unassigned"));
    // Two counts: all lines and unassigned lines.
    add("CommissionsCount", QStringLiteral("%1 Zeile(n), %2 nicht zugeordnet"), QStringLiteral("%1 line(s), %2 unassigned"));
    add("CommissionsNoContract", QStringLiteral("es gibt keinen Vertrag \"%1\""), QStringLiteral("there is no contract \"%1\""));
    add("CommissionsSeveralContracts", QStringLiteral("mehrere Verträge haben die Policennummer \"%1\"; geben Sie die Nummer (id) an"),
        QStringLiteral("several contracts have the policy number \"%1\"; give the id"));
    add("CommissionsNoLine", QStringLiteral("es gibt keine Kommissionszeile %1"), QStringLiteral("there is no commission line %1"));
    // %1 is the commission line and %2 the pass it is booked in.
    add("CommissionsBooked", QStringLiteral("die Kommissionszeile %1 ist in der Abrechnung %2 gebucht; löschen Sie zuerst diese Abrechnung"),
        QStringLiteral("commission line %1 is booked in pass %2; delete that pass first"));
    add("CommissionsUsage", QStringLiteral("nwmhost help commissions zeigt den Aufruf"),
        QStringLiteral("nwmhost help commissions shows the usage"));
    add("CommissionsNoModule", QStringLiteral("kein geladenes Modul führt empfangene Kommissionen"),
        QStringLiteral("no loaded module keeps received commissions"));
    add("CommissionsAssigned", QStringLiteral("Kommissionszeile %1 dem Vertrag %2 zugeordnet"),
        QStringLiteral("commission line %1 assigned to contract %2"));
    add("CommissionsRemoved", QStringLiteral("Kommissionszeile %1 entfernt"), QStringLiteral("commission line %1 removed"));
    add("CommissionsKept", QStringLiteral("Kommissionszeile %1 wird neben der Zeile %2 abgerechnet"),
        QStringLiteral("commission line %1 is booked beside line %2"));
    add("CommissionsNothingToDecide", QStringLiteral("die Kommissionszeile %1 wartet auf keine Entscheidung"),
        QStringLiteral("commission line %1 waits for no decision"));
    // These labels carry their own padding spaces, so changing a label shifts where its value
    // starts.
    add("CommissionsHeldLine", QStringLiteral("neue Zeile       %1"), QStringLiteral("new line     %1"));
    add("CommissionsStoredLine", QStringLiteral("gespeicherte Zeile %1"), QStringLiteral("stored line  %1"));
    add("CommissionsTakenBackFrom", QStringLiteral("zurückgebucht bei %1"), QStringLiteral("taken back from %1"));
    add("CommissionsBookedFor", QStringLiteral("gebucht für      %1"), QStringLiteral("booked for      %1"));
    // Used when the booked person cannot be found any more. %1 is whatever the caller still knows.
    add("CommissionsBookedUnknown", QStringLiteral("gebucht für      (jetzt nicht bekannt: %1)"),
        QStringLiteral("booked for      (not known now: %1)"));
    add("CommissionsNobody", QStringLiteral("niemandem"), QStringLiteral("nobody"));
    add("CommissionsLineFile", QStringLiteral("Datei '%1'"), QStringLiteral("file '%1'"));
    add("CommissionsLineBooked", QStringLiteral("gebucht mit Lauf %1"), QStringLiteral("booked by pass %1"));
    // The question for the "both" decision.
    add("CommissionsAskBoth", QStringLiteral("Beide Zeilen buchen (der Versicherer hat zweimal gezahlt)? [j/N]"),
        QStringLiteral("Book both lines (the insurer paid twice)? [y/N]"));
    // Four placeholders: the replaced line, the amount taken back, the amount booked and the
    // total.
    add("CommissionsAskCorrection",
        QStringLiteral("Die neue Zeile ersetzt die gebuchte Zeile %1 (eine Korrektur): der nächste Lauf bucht deren %2 zurück und bucht %3, "
                       "zusammen %4. Fortfahren? [j/N]"),
        QStringLiteral("The new line replaces the booked line %1 (a correction): the next run takes back its %2 and books %3, "
                       "%4 in all. Go ahead? [y/N]"));
    // Two placeholders: the replaced line and the amount the next run books.
    add("CommissionsAskReplace",
        QStringLiteral("Die neue Zeile ersetzt die Zeile %1 (eine Korrektur); diese ist nicht gebucht und bucht nichts, der nächste Lauf "
                       "bucht %2. Fortfahren? [j/N]"),
        QStringLiteral("The new line replaces line %1 (a correction); that one is not booked and books nothing, the next run books %2. "
                       "Go ahead? [y/N]"));
    add("CommissionsAskAgain", QStringLiteral("Die Entscheidung zurücknehmen; die Zeile wartet wieder auf eine Entscheidung? [j/N]"),
        QStringLiteral("Take the decision back; the line waits for a decision again? [y/N]"));
    // %1 is the line whose decision is taken back and %2 the line it waits on.
    add("CommissionsUndecided",
        QStringLiteral("die Entscheidung zur Kommissionszeile %1 ist zurückgenommen: sie wartet wieder auf eine Entscheidung zur Zeile %2"),
        QStringLiteral("the decision on commission line %1 is taken back: it waits for a decision on line %2 again"));
    // %1 may list several lines.
    add("CommissionsAlsoHeld", QStringLiteral("auch die Zeile(n) %1 warten auf eine Entscheidung zur Zeile %2"),
        QStringLiteral("the line(s) %1 wait for a decision on line %2 as well"));
    add("CommissionsHeldAgain", QStringLiteral("Kommissionszeile %1 wartet nun auf eine Entscheidung zur Zeile %2"),
        QStringLiteral("commission line %1 now waits for a decision on line %2"));
    add("CommissionsAskDrop", QStringLiteral("Die neue Zeile verwerfen; die gespeicherte bleibt, wie sie ist? [j/N]"),
        QStringLiteral("Drop the new line; the stored one stays as it is? [y/N]"));
    add("CommissionsAskCopy", QStringLiteral("Die Zeile nochmals buchen (der Versicherer hat sie zweimal gezahlt)? [j/N]"),
        QStringLiteral("Book the line once more (the insurer paid it twice)? [y/N]"));
    add("CommissionsNotChanged", QStringLiteral("nichts geändert"), QStringLiteral("nothing changed"));
    // The German text uses %1 twice and the English text uses %2 twice. QString::arg fills every
    // occurrence of a placeholder, so the same two arguments serve both languages.
    add("CommissionsReplacedBooked",
        QStringLiteral("Kommissionszeile %1 ersetzt die gebuchte Zeile %2: der nächste Lauf bucht deren Buchungen zurück und bucht Zeile %1 ganz"),
        QStringLiteral("commission line %1 replaces the booked line %2: the next run takes back what line %2 booked and books line %1 in full"));
    add("CommissionsReplaced", QStringLiteral("Kommissionszeile %1 ersetzt die Zeile %2, die nicht gebucht wird"),
        QStringLiteral("commission line %1 replaces line %2, which is not booked"));
    add("CommissionsDropped", QStringLiteral("Kommissionszeile %1 verworfen; Zeile %2 bleibt"),
        QStringLiteral("commission line %1 dropped; line %2 stays"));
    // %1 is the copied line and %2 the id of the new line.
    add("CommissionsCopied", QStringLiteral("Kommissionszeile %1 als Zeile %2 noch einmal hinzugefügt"),
        QStringLiteral("commission line %1 added once more as line %2"));
    add("CommissionsBookedAlone", QStringLiteral("Kommissionszeile %1 wird gebucht"), QStringLiteral("commission line %1 is booked"));
    add("CommissionsDroppedAlone", QStringLiteral("Kommissionszeile %1 verworfen"), QStringLiteral("commission line %1 dropped"));
    add("CommissionsUndecidedAlone",
        QStringLiteral("die Entscheidung zur Kommissionszeile %1 ist zurückgenommen: sie wartet wieder auf eine Entscheidung"),
        QStringLiteral("the decision on commission line %1 is taken back: it waits for a decision again"));
    add("CommissionsNoStatement", QStringLiteral("es gibt keine Abrechnung \"%1\""), QStringLiteral("there is no statement \"%1\""));
    add("CommissionsSeveralStatements", QStringLiteral("mehrere Abrechnungen heissen \"%1\"; geben Sie die Nummer (id) an"),
        QStringLiteral("several statements are named \"%1\"; give the id"));
    add("CommissionsNoneHeldOf", QStringLiteral("keine Zeile der Abrechnung \"%1\" wartet auf eine Entscheidung"),
        QStringLiteral("no line of the statement \"%1\" waits for a decision"));
    add("CommissionsNoneHeld", QStringLiteral("keine der Zeilen wartet auf eine Entscheidung"), QStringLiteral("none of the lines waits for a decision"));
    // The three verbs fill %1 of CommissionsAskSeveral.
    add("CommissionsVerbBoth", QStringLiteral("Beide buchen"), QStringLiteral("Book both"));
    add("CommissionsVerbReplace", QStringLiteral("Ersetzen"), QStringLiteral("Replace"));
    add("CommissionsVerbDrop", QStringLiteral("Verwerfen"), QStringLiteral("Drop"));
    // Four placeholders: the verb, the number of lines, the line list and one of the Total texts
    // below.
    add("CommissionsAskSeveral", QStringLiteral("%1 für %2 Zeilen (%3): %4. Fortfahren? [j/N]"),
        QStringLiteral("%1 for %2 lines (%3): %4. Go ahead? [y/N]"));
    // Three amounts: taken back, booked and the total.
    add("CommissionsTotalReplace", QStringLiteral("der nächste Lauf bucht %1 zurück und bucht %2, zusammen %3"),
        QStringLiteral("the next run takes back %1 and books %2, %3 in all"));
    add("CommissionsTotalBoth", QStringLiteral("der nächste Lauf bucht %1 neben den gespeicherten Zeilen"),
        QStringLiteral("the next run books %1 beside the stored lines"));
    // %1 lists the dropped lines.
    add("CommissionsTotalDrop", QStringLiteral("die Zeilen (%1) werden nie gebucht, die gespeicherten bleiben"),
        QStringLiteral("the lines (%1) are never booked, the stored ones stay"));
    // statements, export, outbox, report.
    add("StatementsGroup", QStringLiteral("\"%1\" ist keines von partners, dealers, company"),
        QStringLiteral("\"%1\" is none of partners, dealers, company"));
    // One placeholder, the text that was given.
    add("StatementsProductType", QStringLiteral("\"%1\" ist keine Nummer (id) einer Produktart"),
        QStringLiteral("\"%1\" is no product type's id"));
    add("StatementsContractOptions", QStringLiteral("--product-type und --all-products gehören zu Vertragsauszügen"),
        QStringLiteral("--product-type and --all-products belong to contract statements"));
    add("StatementsPersonOptions", QStringLiteral("--group und --summary gehören zu Personenauszügen"),
        QStringLiteral("--group and --summary belong to person statements"));
    add("StatementsSummaryFile", QStringLiteral("--summary-file gehört zu einem Versand mit --summary"),
        QStringLiteral("--summary-file belongs to a delivery with --summary"));
    add("StatementsProductTypeOrAll", QStringLiteral("geben Sie --product-type oder --all-products an, nicht beide"),
        QStringLiteral("give --product-type or --all-products, not both"));
    // Three placeholders: delivered, skipped and the target folder.
    add("StatementsDelivered", QStringLiteral("%1 versandt, %2 übersprungen, in %3"), QStringLiteral("%1 delivered, %2 skipped, into %3"));
    // A separate key for one statement, because the noun differs between one and several in both
    // languages.
    add("StatementsWrittenOne", QStringLiteral("%1 Kontoauszug nach %2 geschrieben"), QStringLiteral("%1 statement written into %2"));
    add("StatementsWritten", QStringLiteral("%1 Kontoauszüge nach %2 geschrieben"), QStringLiteral("%1 statements written into %2"));
    add("StatementsSummary", QStringLiteral("Zusammenfassung %1"), QStringLiteral("summary %1"));
    // The messages from here to ExportFormat are the ones ReadArgs in ExportCommand.cpp chooses,
    // in the same order as its checks.
    add("ExportOutRequired", QStringLiteral("--out DATEI fehlt"), QStringLiteral("--out FILE is required"));
    add("ExportStatementOptions", QStringLiteral("--statement nimmt kein --part, --ids oder --definition"),
        QStringLiteral("--statement takes no --part, --ids or --definition"));
    add("ExportFromTo", QStringLiteral("--from und --to gehören zu --statement"), QStringLiteral("--from and --to belong to --statement"));
    add("ExportWhat", QStringLiteral("nennen Sie ein --part oder ein --statement"), QStringLiteral("name a --part or a --statement"));
    // Used whenever --ids appears with no --part or with several.
    add("ExportIds", QStringLiteral("--ids braucht genau ein --part"), QStringLiteral("--ids needs exactly one --part"));
    add("ExportFormat", QStringLiteral("--format ist cfxb oder qvxml"), QStringLiteral("--format is cfxb or qvxml"));
    // Printed when --statement is not a positive whole number.
    add("ExportStatementPerson", QStringLiteral("--statement nimmt die Adressnummer (id) einer Person"),
        QStringLiteral("--statement takes a person's address id"));
    // ExportStatement fills %1 with the person id and %2 with the output file.
    add("ExportStatementWritten", QStringLiteral("Kontoauszug von %1 nach %2 geschrieben"), QStringLiteral("Statement of %1 written to %2"));
    // Run fills %1 with the parts joined by ", " and %2 with the output file.
    add("ExportWritten", QStringLiteral("%1 nach %2 exportiert"), QStringLiteral("Exported %1 to %2"));
    add("OutboxNotAdministrator", QStringLiteral("nur ein Administrator setzt den Postausgang; \"%1\" ist keiner"),
        QStringLiteral("only an administrator sets the outbox; \"%1\" is none"));
    add("LanguageNotAdministrator", QStringLiteral("nur ein Administrator setzt die Sprache der Installation; \"%1\" ist keiner"),
        QStringLiteral("only an administrator sets the installation's language; \"%1\" is none"));
    // No placeholder.
    add("LanguageNone", QStringLiteral("keine Sprache der Installation ist gesetzt (die des Prozess-Gebietsschemas gilt)"),
        QStringLiteral("no installation language is set (the process locale's applies)"));
    add("OutboxNone", QStringLiteral("kein Postausgangsordner ist gesetzt (nwmhost outbox ORDNER setzt ihn)"),
        QStringLiteral("no outbox folder is set (nwmhost outbox FOLDER sets it)"));
    add("ReportNotAdministrator", QStringLiteral("nur ein Administrator speichert Berichtsvorlagen; \"%1\" ist keiner"),
        QStringLiteral("only an administrator stores report templates; \"%1\" is none"));
    add("ReportSources", QStringLiteral("Berichtsquellen"), QStringLiteral("Report sources"));
    add("ReportNoTemplate", QStringLiteral("keine Vorlage"), QStringLiteral("no template"));
    add("ReportNotASource", QStringLiteral("keine Kennung einer Berichtsquelle (eine GUID)"),
        QStringLiteral("not a report source's identifier (a GUID)"));
    // One placeholder, the identifier that was given.
    add("ReportNoSource", QStringLiteral("es gibt keine Berichtsquelle %1"), QStringLiteral("there is no report source %1"));
    add("ReportNoParameters", QStringLiteral("die Berichtsquelle \"%1\" nimmt keine Parameter"),
        QStringLiteral("the report source \"%1\" takes no parameters"));
    add("ReportNoParameter", QStringLiteral("die Berichtsquelle \"%1\" hat keinen Parameter \"%2\""),
        QStringLiteral("the report source \"%1\" has no parameter \"%2\""));
    add("ReportSaved", QStringLiteral("Bericht gespeichert in %1"), QStringLiteral("report saved to %1"));
    // A separate singular key, as with StatementsWrittenOne.
    add("ReportPage", QStringLiteral("%1 Seite"), QStringLiteral("%1 page"));
    add("ReportPages", QStringLiteral("%1 Seiten"), QStringLiteral("%1 pages"));
    add("ReportFurtherTable", QStringLiteral("weitere Tabelle gespeichert in %1"), QStringLiteral("further table saved to %1"));
    // periods.
    add("Yes", QStringLiteral("ja"), QStringLiteral("yes"));
    // Paired with the "Yes" entry just above.
    add("No", QStringLiteral("nein"), QStringLiteral("no"));
    add("PeriodsStart", QStringLiteral("Beginn"), QStringLiteral("start"));
    add("PeriodsEnd", QStringLiteral("Ende"), QStringLiteral("end"));
    add("PeriodsException", QStringLiteral("Ausnahme"), QStringLiteral("exception"));
    add("PeriodsEntered", QStringLiteral("erfasst"), QStringLiteral("entered"));
    add("PeriodsNet", QStringLiteral("Netto"), QStringLiteral("net"));
    add("PeriodsGross", QStringLiteral("Brutto"), QStringLiteral("gross"));
    add("PeriodsCommission", QStringLiteral("Provision"), QStringLiteral("commission"));
    add("PeriodsPart", QStringLiteral("Teil"), QStringLiteral("part"));
    // Six placeholders separated by two spaces each, in the same order in both languages.
    add("PeriodsPayment", QStringLiteral("Zahlung %1  Art %2  %3  Modus %4  Betrag %5  Provision %6"),
        QStringLiteral("payment %1  type %2  %3  mode %4  amount %5  commission %6"));
    add("PeriodsError", QStringLiteral("Fehler: %1"), QStringLiteral("error: %1"));
    add("PaymentUnknown", QStringLiteral("unbekannt"), QStringLiteral("unknown"));
    add("PaymentGenerated", QStringLiteral("erzeugt"), QStringLiteral("generated"));
    add("PaymentAdded", QStringLiteral("hinzugefügt"), QStringLiteral("added"));
    add("PaymentChanged", QStringLiteral("geändert"), QStringLiteral("changed"));
    add("PaymentDeleted", QStringLiteral("gelöscht"), QStringLiteral("deleted"));
    add("PaymentAddedChanged", QStringLiteral("hinzugefügt, geändert"), QStringLiteral("added, changed"));
    // Five placeholders, in the same order in both languages.
    add("PeriodsContract", QStringLiteral("Vertrag %1 (id %2): Versandperiode %3, Zahlweisenmodell %4 mit Versandperiode %5"),
        QStringLiteral("contract %1 (id %2): ship period %3, pay-mode model %4 with ship period %5"));
    add("PeriodsNoModule", QStringLiteral("kein geladenes Modul bietet die Prämienperioden von Verträgen"),
        QStringLiteral("no loaded module provides the premium periods of contracts"));
    add("PeriodsNoContract", QStringLiteral("es gibt keinen Vertrag mit der id %1"), QStringLiteral("there is no contract with id %1"));
    add("PeriodsNoPeriod", QStringLiteral("keine Periode des Vertrags %1 enthält den %2"), QStringLiteral("no period of contract %1 holds %2"));
    // agreements, assign-invoices, modules.
    add("LogInfo", QStringLiteral("Info"), QStringLiteral("info"));
    // The labels up to AgreementsExtra belong to the agreements command.
    add("AgreementsNoModule", QStringLiteral("kein geladenes Modul bietet Sondervereinbarungen"),
        QStringLiteral("no loaded module offers special agreements"));
    add("AgreementsName", QStringLiteral("Name"), QStringLiteral("name"));
    add("AgreementsCareer", QStringLiteral("Karriere %"), QStringLiteral("career %"));
    add("AgreementsAgreement", QStringLiteral("Vereinbarung %"), QStringLiteral("agreement %"));
    add("AgreementsTotal", QStringLiteral("gesamt %"), QStringLiteral("total %"));
    add("AgreementsExtra", QStringLiteral("zusätzlich"), QStringLiteral("extra"));
    add("NobodyLoggedIn", QStringLiteral("niemand ist angemeldet"), QStringLiteral("nobody is logged in"));
    add("InvoicesNoModule", QStringLiteral("kein geladenes Modul ordnet Prämienrechnungen zu"),
        QStringLiteral("no loaded module matches premium invoices"));
    add("InvoicesNotLoaded", QStringLiteral("die Verträge konnten nicht geladen werden; keine Rechnung wurde geändert"),
        QStringLiteral("the contracts could not be loaded; no invoice was changed"));
    add("InvoicesStoredBelow", QStringLiteral("die unten aufgeführten Rechnungen wurden gespeichert"),
        QStringLiteral("the invoices listed below were stored"));
    // Six placeholders, in the same order in both languages.
    add("InvoicesLine", QStringLiteral("Rechnung %1 (%2): Vertrag %3, Kunde %4, Gesellschaft %5, Produktart %6"),
        QStringLiteral("invoice %1 (%2): contract %3, customer %4, society %5, product type %6"));
    add("InvoicesPremium", QStringLiteral("Sollprämie %1, Differenz %2"), QStringLiteral("reference premium %1, difference %2"));
    // Four counts: all invoices, changed, with a contract and without.
    add("InvoicesCount", QStringLiteral("%1 Rechnungen, %2 geändert, %3 mit Vertrag, %4 ohne"),
        QStringLiteral("%1 invoices, %2 changed, %3 with a contract, %4 without"));
    // The labels up to ItemBadConfiguration belong to the list of calculation items.
    add("CalcItems", QStringLiteral("Berechnungsmodule"), QStringLiteral("Calculation items"));
    add("ItemCareer", QStringLiteral("Karriere"), QStringLiteral("career"));
    add("ItemGross", QStringLiteral("Brutto"), QStringLiteral("gross"));
    add("ItemExecutor", QStringLiteral("Ausführung"), QStringLiteral("executor"));
    add("ItemReady", QStringLiteral("bereit"), QStringLiteral("ready"));
    add("ItemUnused", QStringLiteral("unbenutzt"), QStringLiteral("unused"));
    add("ItemBadConfiguration", QStringLiteral("falsch eingerichtet"), QStringLiteral("bad configuration"));
    // deliver, acl, address-list, reminders, run-jobs, search, serve, store-document, token.
    add("DeliverySources", QStringLiteral("Versandquellen"), QStringLiteral("Delivery sources"));
    add("DeliveryRecordsOf", QStringLiteral("Datensätze von %1"), QStringLiteral("records of %1"));
    add("DeliveryNoSource", QStringLiteral("es gibt keine Versandquelle %1"), QStringLiteral("there is no delivery source %1"));
    add("DeliveryNoRecipientField", QStringLiteral("\"%1\" hat kein Feld \"%2\", das den Empfänger nennt"),
        QStringLiteral("\"%1\" has no field \"%2\" to name the recipient"));
    // Two placeholders: the source and the record.
    add("DeliveryMissing",
        QStringLiteral("\"%1\" hat keinen Datensatz %2 (oder der Benutzer darf ihn nicht sehen); nichts wurde versandt"),
        QStringLiteral("\"%1\" has no record %2 (or the user may not see it); nothing was delivered"));
    // The German singular and plural are the same text while the English ones differ, so both keys
    // are needed.
    add("DeliveryRecipient", QStringLiteral("%1 Empfänger"), QStringLiteral("%1 recipient"));
    add("DeliveryRecipients", QStringLiteral("%1 Empfänger"), QStringLiteral("%1 recipients"));
    add("DeliveryRecipientIds", QStringLiteral("Empfänger %1: ids %2"), QStringLiteral("recipient %1: ids %2"));
    // Four placeholders: delivered, skipped, failed and the target folder.
    add("DeliveryDone", QStringLiteral("%1 versandt, %2 übersprungen, %3 fehlgeschlagen, in %4"),
        QStringLiteral("%1 delivered, %2 skipped, %3 failed, into %4"));
    add("NotAnId", QStringLiteral("\"%1\" ist keine id"), QStringLiteral("\"%1\" is not an id"));
    add("NoUser", QStringLiteral("es gibt keinen Benutzer \"%1\""), QStringLiteral("there is no user \"%1\""));
    add("Granted", QStringLiteral("erteilt: %1"), QStringLiteral("granted %1"));
    add("Revoked", QStringLiteral("entzogen: %1"), QStringLiteral("revoked %1"));
    // One placeholder, the filter name.
    add("AclNoFilter", QStringLiteral("kein geladenes Modul deklariert den Zugriffsfilter \"%1\""),
        QStringLiteral("no loaded module declares the access filter \"%1\""));
    add("AclAddressSet", QStringLiteral("Adresse auf %1 gesetzt"), QStringLiteral("address set to %1"));
    add("AclNoAddress", QStringLiteral("der Benutzer hat keine Adresse"), QStringLiteral("the user has no address"));
    add("AclAgencyAdded", QStringLiteral("Agentur %1 hinzugefügt"), QStringLiteral("agency %1 added"));
    add("AclSocietyAdded", QStringLiteral("Gesellschaft %1 hinzugefügt"), QStringLiteral("society %1 added"));
    add("AclUser", QStringLiteral("Benutzer %1 (id %2), Adresse %3"), QStringLiteral("user %1 (id %2), address %3"));
    add("AclActiveFilters", QStringLiteral("wirksame Filter"), QStringLiteral("active filters"));
    add("AclRight", QStringLiteral("Recht %1"), QStringLiteral("right %1"));
    add("AclEveryRow", QStringLiteral("keine: jede Zeile"), QStringLiteral("none: every row"));
    // The quoted command must stay the same as the acl --enterprise form in the usage table.
    add("AclNotActing",
        QStringLiteral("Warnung: %1 ist erteilt, wirkt aber nicht: es ist ein Enterprise-Zugriffsfilter, der wirkt, sobald ein "
                       "Administrator \"nwmhost acl --enterprise on\" ausführt"),
        QStringLiteral("warning: %1 is granted but does not act: it is an enterprise access filter, which acts once an "
                       "administrator runs \"nwmhost acl --enterprise on\""));
    add("AclLists", QStringLiteral("Listen"), QStringLiteral("lists"));
    add("AclNoneUsed", QStringLiteral("keine benutzt"), QStringLiteral("none used"));
    add("AclEnterprise", QStringLiteral("Enterprise-Zugriffsfilter"), QStringLiteral("enterprise access filters"));
    add("AclActs", QStringLiteral("wirkt"), QStringLiteral("acts"));
    add("AclInactive", QStringLiteral("inaktiv"), QStringLiteral("inactive"));
    add("AclNotAdministratorEnterprise",
        QStringLiteral("nur ein Administrator schaltet die Enterprise-Zugriffsfilter; \"%1\" ist keiner"),
        QStringLiteral("only an administrator switches the enterprise access filters; \"%1\" is none"));
    // %1 is the new setting.
    add("AclEnterpriseSwitched",
        QStringLiteral("Enterprise-Zugriffsfilter %1 geschaltet; sie wirken ab dem nächsten Start von nwmhost oder nwmclient"),
        QStringLiteral("enterprise access filters switched %1; they act from the next start of nwmhost or nwmclient"));
    add("AclNotAdministrator", QStringLiteral("nur ein Administrator ändert Zugriffe; \"%1\" ist keiner"),
        QStringLiteral("only an administrator changes access; \"%1\" is none"));
    // The hint names the address-list command without arguments, which lists the sources.
    add("AddressListNoSource", QStringLiteral("keine Listenquelle \"%1\" (nwmhost address-list zählt sie auf)"),
        QStringLiteral("no list source \"%1\" (nwmhost address-list lists them)"));
    add("AddressListCount", QStringLiteral("%1 Adresse(n)"), QStringLiteral("%1 address(es)"));
    add("RemindersDue", QStringLiteral("%1 Erinnerung(en) fällig"), QStringLiteral("%1 reminder(s) due"));
    add("JobDone", QStringLiteral("erledigt"), QStringLiteral("done"));
    add("JobFailed", QStringLiteral("fehlgeschlagen"), QStringLiteral("failed"));
    add("JobAborted", QStringLiteral("abgebrochen"), QStringLiteral("aborted"));
    add("JobsNotAdministrator", QStringLiteral("nur ein Administrator führt die Server-Aufträge aus; \"%1\" ist keiner"),
        QStringLiteral("only an administrator runs the server jobs; \"%1\" is none"));
    // Two counts: jobs run and jobs failed.
    add("JobsRun", QStringLiteral("%1 Auftrag/Aufträge ausgeführt, %2 fehlgeschlagen"), QStringLiteral("%1 job(s) run, %2 failed"));
    add("SearchNoTable", QStringLiteral("es gibt keine Tabelle oder Sicht \"%1\""), QStringLiteral("there is no table or view \"%1\""));
    add("SearchDefault", QStringLiteral("Standard"), QStringLiteral("default"));
    add("SearchNoMode", QStringLiteral("für %1 wird keine Suchart angeboten"), QStringLiteral("no search mode is offered for %1"));
    add("SearchNoKey", QStringLiteral("\"%1\" hat keinen Schlüssel zum Auflisten"), QStringLiteral("\"%1\" has no key to list"));
    // Singular and plural keys, as with the other count pairs.
    add("SearchRowFound", QStringLiteral("%1 Zeile gefunden"), QStringLiteral("%1 row found"));
    add("SearchRowsFound", QStringLiteral("%1 Zeilen gefunden"), QStringLiteral("%1 rows found"));
    add("ServeCannotListen", QStringLiteral("kann nicht auf %1 hören: %2"), QStringLiteral("cannot listen on %1: %2"));
    // %1 is the listen address.
    add("ServePlainHttp",
        QStringLiteral("Warnung: %1 ist keine Loopback-Adresse, und der Dienst spricht unverschlüsseltes HTTP; stellen Sie ein "
                       "TLS-Frontend (einen Reverse-Proxy) davor (docs/rest.md)"),
        QStringLiteral("warning: %1 is not a loopback address and the service speaks plain HTTP; put a TLS front (a reverse "
                       "proxy) before it (docs/rest.md)"));
    add("ServeListening", QStringLiteral("hört auf %1"), QStringLiteral("listening on %1"));
    add("ServeStopped", QStringLiteral("beendet"), QStringLiteral("stopped"));
    add("DocumentMoved", QStringLiteral("%1 nach %2 verschoben"), QStringLiteral("moved %1 to %2"));
    add("DocumentStored", QStringLiteral("%1 nach %2 abgelegt"), QStringLiteral("stored %1 to %2"));
    // The bracketed endings cover one and several in a single key. These three take one number
    // each.
    add("Days", QStringLiteral("%1 Tag(e)"), QStringLiteral("%1 day(s)"));
    add("Hours", QStringLiteral("%1 Stunde(n)"), QStringLiteral("%1 hour(s)"));
    add("Minutes", QStringLiteral("%1 Minute(n)"), QStringLiteral("%1 minute(s)"));
    add("TokenLifetimeNotAdministrator", QStringLiteral("nur ein Administrator setzt die Gültigkeitsdauer der Tokens; \"%1\" ist keiner"),
        QStringLiteral("only an administrator sets the token lifetime; \"%1\" is none"));
    // One placeholder, a number of days.
    add("TokenLifetimeMax", QStringLiteral("ein Token gilt höchstens %1 Tage"), QStringLiteral("a token lifetime is at most %1 days"));
    add("TokenLifetime", QStringLiteral("Gültigkeitsdauer der Tokens: %1 ab ihrer Erstellung (auch früher erstellter Tokens)"),
        QStringLiteral("token lifetime: %1 from a token's making (tokens made earlier too)"));
    add("TokenNotAdministrator", QStringLiteral("nur ein Administrator erstellt Tokens für andere Benutzer; \"%1\" ist keiner"),
        QStringLiteral("only an administrator makes tokens for other users; \"%1\" is none"));
    // Two placeholders, in the same order in both languages.
    add("TokenValidUntil", QStringLiteral("gültig bis %1 (%2); POST /api/token erneuert es"),
        QStringLiteral("valid until %1 (%2); POST /api/token renews it"));
    // update-premium, updates, user, preprocess.
    add("PremiumNoPeriod", QStringLiteral("der Vertrag %1 hat keine Prämienperiode, die den %2 enthält (kein solcher Vertrag, oder "
                                          "keine seiner Perioden)"),
        QStringLiteral("contract %1 has no premium period holding %2 (no such contract, or none of its periods)"));
    // Two placeholders: the contract and the date, as in PremiumNoPeriod.
    add("PremiumUpdated", QStringLiteral("Vertrag %1: die Prämie der Periode, die den %2 enthält, folgt seinen typisierten Produkten "
                                         "(geschrieben nur, wo sie sich geändert hat)"),
        QStringLiteral("contract %1: the premium of the period holding %2 follows its typed products (written only where it "
                       "changed)"));
    add("UpdateActive", QStringLiteral("aktiv"), QStringLiteral("active"));
    add("UpdateInactive", QStringLiteral("inaktiv"), QStringLiteral("inactive"));
    add("NoUpdates", QStringLiteral("Keine Aktualisierungen angeboten"), QStringLiteral("No updates offered"));
    add("UpdateIdHint", QStringLiteral("eine Nummer oder Kennung aus nwmhost updates"),
        QStringLiteral("a number or identifier of nwmhost updates"));
    add("UpdateNotAdministrator", QStringLiteral("nur ein Administrator führt Aktualisierungen aus; \"%1\" ist keiner"),
        QStringLiteral("only an administrator runs updates; \"%1\" is none"));
    add("NoSuchUpdate", QStringLiteral("keine Aktualisierung \"%1\" wird angeboten (nwmhost updates zählt sie auf)"),
        QStringLiteral("no update \"%1\" is offered (nwmhost updates lists them)"));
    // One placeholder, the update's name.
    add("UpdateRunAlready", QStringLiteral("\"%1\" ist nicht aktiv: sie ist schon gelaufen"),
        QStringLiteral("\"%1\" is not active: it has run already"));
    add("UpdateFailed", QStringLiteral("\"%1\" ist fehlgeschlagen: %2"), QStringLiteral("\"%1\" failed: %2"));
    add("UpdateDone", QStringLiteral("Aktualisierung \"%1\" erledigt"), QStringLiteral("Update \"%1\" done"));
    add("UserAdministrator", QStringLiteral("Administrator (hat jedes Recht)"), QStringLiteral("administrator (holds every right)"));
    add("UserUsage", QStringLiteral("nwmhost help user zeigt den Aufruf"), QStringLiteral("nwmhost help user shows the usage"));
    add("UserNotAdministrator", QStringLiteral("nur ein Administrator verwaltet Benutzer; \"%1\" ist keiner"),
        QStringLiteral("only an administrator manages users; \"%1\" is none"));
    add("UserAdded", QStringLiteral("Benutzer \"%1\" hinzugefügt"), QStringLiteral("User \"%1\" added"));
    add("UserRemoved", QStringLiteral("Benutzer \"%1\" entfernt"), QStringLiteral("User \"%1\" removed"));
    // One placeholder, the login.
    add("UserHoldsEveryRight", QStringLiteral("\"%1\" ist Administrator und hat jedes Recht, solange er es ist"),
        QStringLiteral("\"%1\" is an administrator and holds every right while he is one"));
    add("UserLastAdministrator", QStringLiteral("\"%1\" ist der letzte Administrator"), QStringLiteral("\"%1\" is the last administrator"));
    add("UserIsAdministrator", QStringLiteral("\"%1\" ist jetzt Administrator"), QStringLiteral("\"%1\" is an administrator now"));
    add("UserIsNoAdministrator", QStringLiteral("\"%1\" ist jetzt kein Administrator"), QStringLiteral("\"%1\" is no administrator now"));
    add("UserRemovesHimself", QStringLiteral("ein Administrator entfernt sich nicht selbst"),
        QStringLiteral("an administrator does not remove himself"));
    // One placeholder, the reason the parts are missing.
    add("PreprocessNoParts", QStringLiteral("die Import-Teile der Module sind nicht verfügbar: %1"),
        QStringLiteral("the modules' import parts are not available: %1"));
    // The finished table initializes the static.
    return t;
  }();
  return table;
}
}  // namespace

// Converts the key and looks it up in the language active at the time of the call, so a language
// change affects only later calls. Texts() is called twice, but after the first call it only
// returns the built table.
QString HostText(const char* AKey) {
  const QString key = QLatin1String(AKey);
  // Q_ASSERT works only in debug builds. A release build goes on to the lookup with the missing
  // key.
  Q_ASSERT(Texts().Contains(key));
  return Texts().Text(key, TCVBLang::ActiveLanguage());
}

// Returns a column width that always fits the header and keeps the sign of AWidth. Examples:
// header "policy number" (13 characters) with -8 gives -13, and header "id" with 20 gives 20.
int HostColumnWidth(const QString& AHeader, int AWidth) {
  // Both operands are cast to int so that qMax gets one type.
  const int width = qMax(int(std::abs(AWidth)), int(AHeader.size()));
  return AWidth < 0 ? -width : width;
}
