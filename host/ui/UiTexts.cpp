/*
 * Keeps the client's own texts, in German and English, in a table that is built on first use.
 * UiText looks a key up in the active language on each call. SetTextKey stores a key and a target
 * property name on an object as dynamic properties, so that ApplyTextKeys can set that property
 * again for the object and all its descendants. TUiLanguage::Apply does this for every top-level
 * window and only then emits LanguageChanged, so listeners already find the widgets' texts in the
 * new language.
 */
#include "host/ui/UiTexts.h"

#include "host/framework/CVBLang.h"
#include "host/framework/LanguageTable.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

namespace {
// Name of the dynamic property that holds an object's text key; an object without it is left alone
// by ApplyKey.
const char* const KeyProperty = "nwmTextKey";
// Name of the dynamic property that holds the name of the property receiving the text, stored as a
// QByteArray.
const char* const TargetProperty = "nwmTextProperty";

// Builds the table the first time any text is asked for; the function-local static is initialised
// once and then shared by every lookup.
const TLanguageTable& Texts() {
  static const TLanguageTable table = [] {
    TLanguageTable t;
    // Each entry is a key, its German text and its English text. Keys pass through QLatin1String,
    // so they must be plain Latin-1 literals.
    const auto add = [&t](const char* AKey, const QString& ADe, const QString& AEn) { t.AddText(QLatin1String(AKey), ADe, AEn); };
    add("OK", QStringLiteral("OK"), QStringLiteral("OK"));
    add("Cancel", QStringLiteral("Abbrechen"), QStringLiteral("Cancel"));
    add("Yes", QStringLiteral("Ja"), QStringLiteral("Yes"));
    add("No", QStringLiteral("Nein"), QStringLiteral("No"));
    // "Abort" and "Cancel" share their German text but stay separate keys, so their English texts
    // can differ.
    add("Abort", QStringLiteral("Abbrechen"), QStringLiteral("Abort"));
    add("Retry", QStringLiteral("Wiederholen"), QStringLiteral("Retry"));
    add("Ignore", QStringLiteral("Ignorieren"), QStringLiteral("Ignore"));
    add("Filter", QStringLiteral("Filtern"), QStringLiteral("Filter"));
    add("ClearFilters", QStringLiteral("Filter löschen"), QStringLiteral("Clear filters"));
    add("RecordMenu", QStringLiteral("Datensatz"), QStringLiteral("Record"));
    add("StartPage", QStringLiteral("Startseite"), QStringLiteral("Start page"));
    add("OpenRecord", QStringLiteral("Datensatz öffnen"), QStringLiteral("Open record"));
    // %1 and %2 are QString::arg placeholders. In both languages the same numbers must stand for
    // the same values, though the order of the words may differ.
    add("RecordCannotBeShown", QStringLiteral("Der Datensatz %1 kann nicht angezeigt werden: %2"),
        QStringLiteral("The record %1 cannot be shown: %2"));
    add("LanguageMenu", QStringLiteral("Sprache"), QStringLiteral("Language"));
    add("Table", QStringLiteral("Tabelle"), QStringLiteral("Table"));
    add("RecordID", QStringLiteral("Datensatz-Nr."), QStringLiteral("Record id"));
    add("SearchRecord", QStringLiteral("Suchen..."), QStringLiteral("Search..."));
    add("Search", QStringLiteral("Suchen"), QStringLiteral("Search"));
    add("SearchMode", QStringLiteral("Suchart"), QStringLiteral("Search by"));
    add("SearchText", QStringLiteral("Suchtext"), QStringLiteral("Text"));
    add("SearchTextFields", QStringLiteral("Text in allen Textfeldern"), QStringLiteral("Text in any text field"));
    add("RecordSearchTitle", QStringLiteral("Datensatz suchen: %1"), QStringLiteral("Find a record: %1"));
    // The count is inserted as %1 into the plural wording, for example "%1 records found" with 12
    // gives "12 records found".
    add("RowsFound", QStringLiteral("%1 Datensätze gefunden"), QStringLiteral("%1 records found"));
    // Column captions of the address module's table in the record search ("cap.TABLE.FIELD").
    add("cap.adresses.name", QStringLiteral("Name"), QStringLiteral("Last name"));
    // Entries under one table prefix follow the "cap.TABLE.FIELD" pattern, with the table spelled
    // "adresses" as written.
    add("cap.adresses.firstname", QStringLiteral("Vorname"), QStringLiteral("First name"));
    add("cap.adresses.companyname", QStringLiteral("Firma"), QStringLiteral("Company"));
    add("cap.adresses.iscompany", QStringLiteral("Ist Firma"), QStringLiteral("Is a company"));
    add("cap.adresses.adress", QStringLiteral("Adresse"), QStringLiteral("Address"));
    add("cap.adresses.zip", QStringLiteral("PLZ"), QStringLiteral("Postcode"));
    add("cap.adresses.city", QStringLiteral("Ort"), QStringLiteral("City"));
    add("cap.adresses.snumber", QStringLiteral("Nummer"), QStringLiteral("Number"));
    add("cap.adresses.insnumber", QStringLiteral("Versicherten-Nr."), QStringLiteral("Insured no."));
    add("cap.adresses.ahvinsnumber", QStringLiteral("AHV-Nr."), QStringLiteral("Social insurance no."));
    add("cap.adresses.custnumber", QStringLiteral("Kunden-Nr."), QStringLiteral("Customer no."));
    add("cap.adresses.agencyid", QStringLiteral("Agentur"), QStringLiteral("Agency"));
    add("cap.adresses.parentaddressgroupid", QStringLiteral("Adressgruppe"), QStringLiteral("Address group"));
    // A caption for a combined column: one cell shows the name, the first name and the city.
    add("cap.adresses.fullname", QStringLiteral("Name, Vorname (Ort)"), QStringLiteral("Name, first name (city)"));
    // The address module's windows.
    add("AddressMenu", QStringLiteral("Adressen"), QStringLiteral("Addresses"));
    add("AddressList", QStringLiteral("Adressen"), QStringLiteral("Addresses"));
    add("NewAddressEntry", QStringLiteral("Neue Adresse..."), QStringLiteral("New address..."));
    add("AddressNew", QStringLiteral("Neu"), QStringLiteral("New"));
    add("AddressOpen", QStringLiteral("Öffnen"), QStringLiteral("Open"));
    add("AddressSearch", QStringLiteral("Suchen (Name, Nummer, Ort):"), QStringLiteral("Search (name, number, city):"));
    add("AddressGroup", QStringLiteral("Gruppe:"), QStringLiteral("Group:"));
    add("AddressGroupAll", QStringLiteral("(alle Adressen)"), QStringLiteral("(every address)"));
    add("AddressGroupNone", QStringLiteral("(keine)"), QStringLiteral("(none)"));
    add("AddressCount", QStringLiteral("%1 Adressen"), QStringLiteral("%1 addresses"));
    add("NewAddressTitle", QStringLiteral("Neue Adresse"), QStringLiteral("New address"));
    add("AddressKind", QStringLiteral("Art:"), QStringLiteral("Kind:"));
    add("AddressPerson", QStringLiteral("Person"), QStringLiteral("Person"));
    add("AddressCompany", QStringLiteral("Firma"), QStringLiteral("Company"));
    // Entries prefixed "Address." are field captions for the address forms and are separate from
    // the "cap.adresses." grid captions.
    add("Address.custnumber", QStringLiteral("Nummer"), QStringLiteral("Number"));
    add("Address.groups", QStringLiteral("Gruppen"), QStringLiteral("Groups"));
    add("ReportNoTemplate", QStringLiteral("(keine Vorlage)"), QStringLiteral("(no template)"));
    add("ReportSave", QStringLiteral("Bericht speichern"), QStringLiteral("Save report"));
    add("NoRecordID", QStringLiteral("Bitte eine Datensatz-Nr. angeben."), QStringLiteral("Please enter a record id."));
    add("NavAppend", QStringLiteral("Neu"), QStringLiteral("New"));
    add("NavDelete", QStringLiteral("Löschen"), QStringLiteral("Delete"));
    add("NavEdit", QStringLiteral("Bearbeiten"), QStringLiteral("Edit"));
    add("NavCopy", QStringLiteral("Kopieren"), QStringLiteral("Copy"));
    add("NavPost", QStringLiteral("Speichern"), QStringLiteral("Save"));
    add("NavCancel", QStringLiteral("Verwerfen"), QStringLiteral("Discard"));
    add("NavRefresh", QStringLiteral("Aktualisieren"), QStringLiteral("Refresh"));
    add("NoTables", QStringLiteral("Kein Modul zeigt Datensätze."), QStringLiteral("No module shows records."));
    add("NoDocuments", QStringLiteral("Keine Dokumente vorhanden."), QStringLiteral("No documents."));
    add("DocumentNotInFolder", QStringLiteral("\"%1\" ist kein Dokument dieses Datensatzes."),
        QStringLiteral("\"%1\" is not a document of this record."));
    add("DocumentNotOpened", QStringLiteral("Das Dokument \"%1\" konnte nicht geöffnet werden."),
        QStringLiteral("The document \"%1\" could not be opened."));
    add("Address.name", QStringLiteral("Name"), QStringLiteral("Name"));
    add("Address.firstname", QStringLiteral("Vorname"), QStringLiteral("First name"));
    add("Address.companyname", QStringLiteral("Firma"), QStringLiteral("Company"));
    add("Address.adress", QStringLiteral("Straße"), QStringLiteral("Street"));
    add("Address.zip", QStringLiteral("PLZ"), QStringLiteral("Zip code"));
    add("Address.city", QStringLiteral("Ort"), QStringLiteral("City"));
    add("AdministrationMenu", QStringLiteral("Verwaltung"), QStringLiteral("Administration"));
    // TQVUsersWindow looks up "Users." plus a field name as the grid caption of each column
    // (login, name, isadmin, addressid). It reads the capitalised "Users." entries for its tab,
    // header and label texts.
    add("Users", QStringLiteral("Benutzer"), QStringLiteral("Users"));
    add("Users.login", QStringLiteral("Anmeldename"), QStringLiteral("Login"));
    add("Users.name", QStringLiteral("Name"), QStringLiteral("Name"));
    add("Users.isadmin", QStringLiteral("Administrator"), QStringLiteral("Administrator"));
    add("Users.addressid", QStringLiteral("Adresse"), QStringLiteral("Address"));
    add("Users.Rights", QStringLiteral("Rechte"), QStringLiteral("Rights"));
    add("Users.Right", QStringLiteral("Recht"), QStringLiteral("Right"));
    add("Users.RightName", QStringLiteral("Kennung"), QStringLiteral("Name"));
    add("Users.AdministratorRights", QStringLiteral("Administratoren haben jedes Recht."), QStringLiteral("Administrators hold every right."));
    // Shown above a user's pages when the chosen user has no address. The command name inside the
    // text stays the same in both languages, and only its placeholder arguments are translated.
    add("Users.NoAddress", QStringLiteral("Diesem Benutzer ist keine Adresse zugeordnet: seine Zugriffslisten sind leer. "
                                          "Die Adresse setzt \"nwmhost acl ANMELDENAME --address NR\"."),
        QStringLiteral("This user has no address: his access lists are empty. "
                       "\"nwmhost acl LOGIN --address ID\" sets it."));
    // Refusals of the database and the record sets (FormErrors.cpp).
    add("Refusal.Row", QStringLiteral("Datensatz %1"), QStringLiteral("Row %1"));
    // "Refusal.Row" and "Refusal.NewRow" fill the %2 of the refusals below, which name the row
    // that was not saved.
    add("Refusal.NewRow", QStringLiteral("Der neue Datensatz"), QStringLiteral("The new row"));
    add("Refusal.NotNull", QStringLiteral("'%1' muss ausgefüllt werden. %2 wurde nicht gespeichert."),
        QStringLiteral("'%1' must be filled in. %2 was not saved."));
    add("Refusal.Unique", QStringLiteral("'%1' muss eindeutig sein: ein anderer Datensatz hat schon diesen Wert. %2 wurde nicht gespeichert."),
        QStringLiteral("'%1' must be unique: another row already has this value. %2 was not saved."));
    add("Refusal.Hidden",
        QStringLiteral("%1 wurde nicht gespeichert: Ihre Zugriffsfilter würden ihn danach ausblenden, Sie sähen ihn nicht mehr. Prüfen "
                       "Sie, ob er Sie nennt, wo Ihre Filter es verlangen (etwa als Berater eines Vertrags); Ihre Eingaben bleiben stehen."),
        QStringLiteral("%1 was not saved: your access filters would hide it afterwards, and you would no longer see it. Check that it "
                       "names you where your filters ask for it (such as a contract's selling partner); your entries stay."));
    // %1 of the two "meanwhile" refusals is a detail filled in by the caller.
    add("Refusal.ChangedByOther",
        QStringLiteral("Der Datensatz wurde inzwischen von anderen geändert (%1). Ihre Änderung wurde nicht gespeichert; Ihre Eingaben "
                       "bleiben stehen. Verwerfen Sie sie, um den neuen Stand zu sehen."),
        QStringLiteral("The row was changed by another user meanwhile (%1). Your change was not saved; your entries are kept. "
                       "Discard them to see the current state."));
    add("Refusal.RowGone", QStringLiteral("Der Datensatz wurde inzwischen von anderen gelöscht (%1). Ihre Änderung wurde nicht gespeichert."),
        QStringLiteral("The row was deleted by another user meanwhile (%1). Your change was not saved."));
    add("Refusal.Pending", QStringLiteral("Bitte speichern oder verwerfen Sie zuerst die offene Änderung."),
        QStringLiteral("Please save or discard the pending change first."));
    add("Connection.Lost",
        QStringLiteral("Die Verbindung zur Datenbank ist unterbrochen. Nichts wurde gespeichert; Ihre Eingaben bleiben stehen. Sobald der "
                       "Datenbankserver wieder erreichbar ist, verbindet sich das Programm von selbst neu: speichern Sie dann erneut."),
        QStringLiteral("The connection to the database is lost. Nothing was saved; your entries stay. Once the database server can be "
                       "reached again, the program reconnects by itself: then save again."));
    add("Connection.LostUnknown",
        QStringLiteral("Die Verbindung zur Datenbank ist beim Speichern abgebrochen, und der Datenbankserver konnte nicht mehr sagen, ob "
                       "gespeichert wurde. Ihre Eingaben bleiben stehen. Sehen Sie nach, ob die Änderung gespeichert ist, bevor Sie sie "
                       "erneut speichern."),
        QStringLiteral("The connection to the database broke off while saving, and the database server could not tell whether it was "
                       "saved. Your entries stay. Look whether the change is stored before you save it again."));
    // The amount's limit is written out in each language's own digit grouping: dots for German,
    // commas for English.
    add("Refusal.OutOfRange",
        QStringLiteral("'%1' liegt außerhalb des Bereichs eines Betrags (höchstens 999.999.999.999,99 über oder unter null). %2 wurde nicht "
                       "gespeichert."),
        QStringLiteral("'%1' is beyond the range of an amount (at most 999,999,999,999.99 either side of zero). %2 was not saved."));
    add("Refusal.Busy",
        QStringLiteral("Die Datenbank ist gerade belegt: ein anderes Programm oder ein anderer Benutzer schreibt darin. Ihre Änderung "
                       "wurde nicht gespeichert; Ihre Eingaben bleiben stehen. Speichern Sie in einem Moment erneut."),
        QStringLiteral("The database is busy: another program or user is writing to it. Your change was not saved; your entries stay. "
                       "Save again in a moment."));
    // After the refusal of a calculation run's claim (which names the run, its user, start and host).
    add("Refusal.BusyKept", QStringLiteral("Ihre Änderung wurde nicht gespeichert; Ihre Eingaben bleiben stehen."),
        QStringLiteral("Your change was not saved; your entries stay."));
    add("Refusal.Other", QStringLiteral("Die Datenbank hat die Änderung abgelehnt: %1"), QStringLiteral("The database refused the change: %1"));
    // Grids (QVGridView.cpp, QVRecordSetModel.cpp) and forms with pending changes (PluginForm.cpp).
    add("Grid.AskCommitEditor",
        QStringLiteral("In einer Zelle steht Text, der noch nicht mit Enter übernommen wurde. Soll er übernommen werden?"),
        QStringLiteral("A cell holds text not yet confirmed with Enter. Shall it be taken over?"));
    add("Grid.AskDelete", QStringLiteral("Den aktuellen Datensatz löschen?"), QStringLiteral("Delete the current row?"));
    add("Grid.MayNotDelete", QStringLiteral("Dieser Datensatz darf nicht gelöscht werden: er kann nicht geändert werden."),
        QStringLiteral("This row may not be deleted: it cannot be changed."));
    add("Grid.MayNotChange", QStringLiteral("Dieser Datensatz darf nicht geändert werden."), QStringLiteral("This row may not be changed."));
    // Refusals the grid shows itself, apart from the database's refusals above.
    add("Grid.OtherRowEdited", QStringLiteral("Ein anderer Datensatz wird gerade bearbeitet: speichern oder verwerfen Sie ihn zuerst."),
        QStringLiteral("Another row is being edited: save or discard it first."));
    add("Grid.ResetColumns", QStringLiteral("Spalten zurücksetzen"), QStringLiteral("Reset columns"));
    add("Grid.Views", QStringLiteral("Ansichten"), QStringLiteral("Views"));
    add("Grid.SaveView", QStringLiteral("Ansicht speichern unter..."), QStringLiteral("Save view as..."));
    add("Grid.SaveViewForAll", QStringLiteral("Ansicht für alle Benutzer speichern unter..."), QStringLiteral("Save view for all users as..."));
    add("Grid.DeleteView", QStringLiteral("Ansicht löschen"), QStringLiteral("Delete view"));
    // %1 is a view's name, marked as shared with every user.
    add("Grid.ForAllUsers", QStringLiteral("%1 (alle Benutzer)"), QStringLiteral("%1 (all users)"));
    add("Grid.ViewName", QStringLiteral("Name der Ansicht:"), QStringLiteral("Name of the view:"));
    add("Grid.ViewNeedsName", QStringLiteral("Eine Ansicht braucht einen Namen."), QStringLiteral("A view needs a name."));
    add("Grid.NoSettings", QStringLiteral("Diese Tabelle speichert keine Einstellungen."), QStringLiteral("This grid keeps no settings."));
    add("Grid.ViewsForAllAdmin", QStringLiteral("Nur Administratoren dürfen Ansichten für alle Benutzer speichern oder löschen."),
        QStringLiteral("Only administrators may save or delete views for all users."));
    add("AskSave", QStringLiteral("Möchten Sie ihre Änderungen vor dem Schliessen speichern?"),
        QStringLiteral("You like to save your changes before close?"));
    // Before an act that closes nothing (a page switched, a form's button, another row chosen).
    add("AskSaveAction", QStringLiteral("Möchten Sie Ihre Änderungen speichern?"), QStringLiteral("Do you want to save your changes?"));
    add("AskSaveRefresh", QStringLiteral("Möchten Sie Ihre Änderungen speichern, bevor die Daten neu gelesen werden?"),
        QStringLiteral("Do you want to save your changes before the data is read again?"));
    add("UnexpectedError", QStringLiteral("Ein Fehler ist aufgetreten: %1"), QStringLiteral("An error occurred: %1"));
    // The import dialog.
    add("Import.Import", QStringLiteral("Import:"), QStringLiteral("Import:"));
    add("Import.Files", QStringLiteral("Dateien:"), QStringLiteral("Files:"));
    add("Import.Choose", QStringLiteral("Auswählen..."), QStringLiteral("Choose..."));
    add("Import.Start", QStringLiteral("Importieren"), QStringLiteral("Import"));
    add("Import.Close", QStringLiteral("Schliessen"), QStringLiteral("Close"));
    add("Import.Details", QStringLiteral("Details"), QStringLiteral("Details"));
    add("Import.Assign", QStringLiteral("Zuordnen..."), QStringLiteral("Assign..."));
    // Four placeholders, in this order in both languages: the user who started the run, the start,
    // the process and the host.
    add("UpgradeDuringRun",
        QStringLiteral("Die Tabellen der Datenbank können jetzt nicht für diese Version aktualisiert werden: Der Abrechnungslauf, "
                       "den %1 am %2 gestartet hat (Prozess %3 auf %4), läuft noch. Starten Sie das Programm wieder, wenn er "
                       "beendet ist."),
        QStringLiteral("The database's tables cannot be upgraded now for this version: the calculation run started by %1 at %2 "
                       "(process %3 on host %4) is still running. Start the program again when it has ended."));
    return t;
  }();
  return table;
}

// Sets the target property of one object from its stored key. An object without a key is skipped.
// If the target names no declared property, QObject::setProperty creates a dynamic property of
// that name.
void ApplyKey(QObject* AObject) {
  const QVariant key = AObject->property(KeyProperty);
  if (!key.isValid()) return;
  AObject->setProperty(AObject->property(TargetProperty).toByteArray().constData(), UiText(key.toString()));
}
}  // namespace

// The active language is asked for on every call and nothing is cached, so after a language change
// each new call returns the new text.
QString UiText(const QString& AKey) { return Texts().Text(AKey, TCVBLang::ActiveLanguage()); }

// Both properties are stored before the text is set, so later ApplyTextKeys calls can set it
// again. AProperty is copied into a QByteArray, so the caller's string need not outlive this call.
void SetTextKey(QObject* AObject, const QString& AKey, const char* AProperty) {
  AObject->setProperty(KeyProperty, AKey);
  AObject->setProperty(TargetProperty, QByteArray(AProperty));
  ApplyKey(AObject);
}

// findChildren searches recursively by default, so grandchildren and deeper objects are covered,
// not only direct children.
void ApplyTextKeys(QObject* AObject) {
  ApplyKey(AObject);
  for (QObject* child : AObject->findChildren<QObject*>()) ApplyKey(child);
}

// One instance per process, created on first use; listeners connect to its LanguageChanged.
TUiLanguage& TUiLanguage::Instance() {
  static TUiLanguage instance;
  return instance;
}

// Walks every top-level widget, hidden ones included, so closed-but-alive windows also get the new
// texts.
void TUiLanguage::Apply() {
  for (QWidget* window : QApplication::topLevelWidgets()) ApplyTextKeys(window);
  // Apply is static, so the signal is emitted on the shared instance. It comes after the texts are
  // set, so slots see them already changed.
  emit Instance().LanguageChanged();
}
