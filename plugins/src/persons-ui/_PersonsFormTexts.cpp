/*
 * Builds the texts of the sales-partner forms and dialogs as one language table, with a German and
 * an English text for each key. The table is filled on the first call, and every call returns that
 * same object. Keys beginning with col. caption grid columns. Placeholders such as %1, %s or %n
 * stay in the texts and are the same in both languages, so one set of arguments fills either.
 */
#include "plugins/src/persons-ui/_PersonsFormTexts.h"

const TLanguageTable& PersonsFormTexts() {
  // A function-local static built by a lambda called at once: C++ runs the lambda only on the
  // first call, even when several threads make that call at the same time, and keeps the table
  // until the program ends.
  static const TLanguageTable table = [] {
    TLanguageTable t;
    // The key is read as Latin-1 and both texts as UTF-8, which the German umlauts need. An empty
    // English text (its first character is the terminating zero) takes the German one, so no key
    // is left without an English text.
    auto add = [&t](const char* AKey, const char* ADe, const char* AEn) {
      t.AddText(QString::fromLatin1(AKey), QString::fromUtf8(ADe), QString::fromUtf8(*AEn ? AEn : ADe));
    };
    // Sales partners form and its tree.
    add("frmPluginPersons", "Vertriebspartner", "Sales partners");
    add("grpPersons", "Personen", "Persons");
    add("tbsVPs", "Berater", "Salesman");
    add("edtSearchVP", "Suchen...", "Search...");
    add("btnPrint", "Drucken", "Print");
    // An & marks the next letter as the keyboard accelerator in a Qt caption, so each language
    // picks its own letter: A in the German text, E in the English one.
    add("mnuExpandAll", "Alle &Aufklappen", "&Expand all");
    add("mnuCollapseAll", "Alle &Zusammenklappen", "&Collapse all");
    add("mnuRemoveFromStruct", "Aus Struktur entfernen", "Remove from structure");
    // A new partner placed in the structure.
    add("btnNewPartner", "Neuer Partner", "New partner");
    add("dlgNewPartner", "Neuer Partner", "New partner");
    add("lblNewPartnerBoss", "Übergeordneter Partner:", "Superior partner:");
    add("lblNewPartnerNoBoss", "(keiner: oberste Ebene)", "(none: top level)");
    // %1 is filled by the caller; both languages keep it, so one argument serves either.
    add("lblNewPartnerUnderCompany", "(keiner: direkt unter der Firma %1)", "(none: directly under the company %1)");
    add("lblNewPartnerNewAddress", "%1 (neu, wird mit dem Partner gespeichert)", "%1 (new, stored with the partner)");
    add("lblNewPartnerAddress", "Adresse:", "Address:");
    add("lblNewPartnerNoAddress", "(noch keine gewählt)", "(none chosen yet)");
    add("btnNewPartnerNewAddress", "Neue Adresse...", "New address...");
    add("btnNewPartnerFindAddress", "Vorhandene Adresse...", "Existing address...");
    add("lblNewPartnerLevel", "Karrierestufe:", "Career level:");
    add("lblNewPartnerCurrency", "Währung:", "Currency:");
    add("IDS_NEWPARTNERFIND", "Adresse für neuen Partner", "Address of the new partner");
    add("IDS_NEWPARTNERFINDTEXT", "Wählen Sie die Adresse, die als Partner in die Struktur kommt.",
        "Choose the address to place in the structure as a partner.");
    add("IDS_NEWPARTNERNOADDRESS", "Bitte wählen Sie eine Adresse oder legen Sie eine neue an.",
        "Please choose an address or add a new one.");
    // The IDS_NEWPARTNER messages refuse a new partner: no address chosen, an address already in
    // the structure, or a career level, plan, structure or currency that doesn't fit.
    add("IDS_NEWPARTNERISPERSON", "%1 ist schon Partner in der Struktur.", "%1 is a partner in the structure already.");
    add("IDS_NEWPARTNERLEVEL", "Die Karrierestufe muss 1 oder höher sein.", "The career level must be 1 or higher.");
    // Two placeholders in the same order in both languages: %1 is the level entered, %2 the levels
    // the plan has.
    add("IDS_NEWPARTNERLEVELPLAN", "Die Karrierestufe %1 gibt es im Karriereplan nicht; er kennt die Stufen %2.",
        "The career plan has no career level %1; its levels are %2.");
    add("IDS_NEWPARTNERNOPLAN",
        "Der Karriereplan hat noch keine Stufe. Legen Sie die Stufen unter \"Konfiguration / Karrierepläne\" an.",
        "The career plan has no level yet. Add its levels under \"Configuration / Career plans\".");
    // Adjacent string literals join into one, so a piece split inside a sentence must keep its
    // blank: here it ends the first piece, after "für" and after "sales".
    add("IDS_NEWPARTNERNOSTRUCTURE",
        "Die Vertriebsstruktur hat noch keine Zuordnung. Wählen Sie sie unter \"Konfiguration / Produkte\", \"Zuordnung für "
        "Vertriebsstruktur\".",
        "The sales structure has no assignment yet. Choose it under \"Configuration / Products\", \"Assignment for the sales "
        "structure\".");
    add("IDS_NEWPARTNERCURRENCY", "Bitte wählen Sie die Währung, in der der Partner abgerechnet wird.",
        "Please choose the currency the partner is paid in.");
    add("IDS_NEWPARTNERRIGHT", "Neue Partner anlegen", "Adding partners");
    add("tbsPayOuts", "Auszahlungen", "Payouts");
    add("tbsHandler", "Händler", "Merchant");
    add("tbsFirma", "Firma", "Company");
    add("btnChooseCompany", "Firma wählen...", "Choose company...");
    add("IDS_COMPANYADMIN", "Nur ein Administrator wählt die Firma der Installation.", "Only an administrator chooses the installation's company.");
    add("IDS_COMPANYCHOOSE", "Firma der Installation", "The installation's company");
    add("IDS_COMPANYCHOOSETEXT",
        "Wählen Sie die Adresse Ihrer eigenen Firma: sie erhält den Rest der Provisionen und steht als Absender auf den "
        "Kontoauszügen.",
        "Choose the address of your own company: it gets the rest of the commissions and is the sender of the statements.");
    add("tbsAddressDet", "Einstellungen", "Settings");
    add("tbsAccount", "Konten", "Accounts");
    add("tbsProducts", "Produkte", "Products");
    add("tbsStruct", "Downline", "Downline");
    // IDS_HIDDENTAB takes three arguments and IDS_HIDDENTABS one; going by their wording, the
    // second names the tabs that a missing right hides.
    add("IDS_HIDDENTAB", "\"%1\" mit dem Recht \"%2\" (%3)", "\"%1\" with the right \"%2\" (%3)");
    add("IDS_HIDDENTABS", "Weitere Reiter zeigt ein Recht, das Ihnen fehlt und ein Administrator erteilen kann: %1.",
        "More tabs show with a right you lack, which an administrator can grant: %1.");
    add("grpSettings", "Einstellungen für Abrechnung", "Settings for calculation");
    add("btnDiscardSettings", "Verwerfen", "Discard");
    add("btnDiscardSettingsHint", "Eigene Änderungen der Einstellungen verwerfen und den gespeicherten Stand neu lesen",
        "Drop your changes of the settings and read what is stored again");
    // The message quotes the caption of btnDiscardSettings in each language, so a new wording of
    // that button must be carried into this text as well.
    add("IDS_SETTINGSCHANGEDBYOTHER",
        "Die Einstellungen von %1 wurden inzwischen von anderen geändert. Ihre Änderung wurde nicht gespeichert; Ihre Eingaben "
        "bleiben stehen. \"Verwerfen\" unter den Einstellungen zeigt den gespeicherten Stand.",
        "The settings of %1 were changed by another user meanwhile. Your change was not saved; your entries stay. \"Discard\" "
        "below the settings shows what is stored now.");
    add("grpProvision", "Provisionierung", "Commissioning");
    add("grpCalcParams", "Berechnungsparameter", "Calculation parameters");
    add("grpLevelHistory", "Karrierestufen-Verlauf", "Career level history");
    add("grpProvParticipiants", "Sonderbeteiligungen", "Special participations");
    add("colCarreerPlan", "Karriereplan", "Career plan");
    add("colLevel", "Provisionsstufe", "Provision level");
    add("colParameter", "Parameter", "Parameter");
    add("colValue", "Wert", "Value");
    add("IDS_LEVELACP", "Standard-Provisionsstufe", "Default provision level");
    add("IDS_SelledProd", "Vermittelte Produkte", "Promoted products");
    add("IDS_SupportProd", "Gehandelte Produkte", "Traded products");
    add("lblFrom", "Von:", "From:");
    add("lblTo", "Bis:", "To:");
    add("lblAccountTypeFilter", "Konto:", "Account:");
    // These placeholders carry an argument index and a type letter: argument 1 shows as a string
    // before argument 0 as a number, in both languages.
    add("IDS_TOTAMLABEL", "Aktueller Kontostand: %1:s %0:n", "Total Balance: %1:s %0:n");
    add("IDS_TOTDVOLLABEL", "Vol: %n", "Vol: %n");
    // German EV and UV become OV and CV in English, and col.evdvol and col.uvdvol below use the
    // same pairs, so a column caption and its total label read alike.
    add("IDS_TOTEVDVOLLABEL", "EV-Vol: %n", "OV-Vol: %n");
    add("IDS_TOTUVDVOLLABEL", "UV-Vol: %n", "CV-Vol: %n");
    add("IDS_TOTSHARESLABEL", "Shares: %n", "Shares: %n");
    add("btnOpenContract", "Vertrag/Police öffnen", "Open contract/policy");
    add("btnOpenContractHint", "Vertrag/Police dieser Buchung öffnen", "Open the contract/policy of this booking");
    add("btnAdd", "Hinzufügen", "Add");
    add("btnEdit", "Bearbeiten", "Edit");
    add("btnCopy", "Kopieren", "Copy");
    // This text and IDS_CANTDLCPBK below refuse to change or delete a booking made by a
    // calculation run; only the delete text tells when such a booking goes away.
    add("IDS_CANTCHGCPBK", "Diese Buchung wurde durch eine Abrechung erstellt und kann nicht geändert werden!",
        "This posting was automatically created by a calculation run and cannot be changed!");
    add("IDS_NORIGHT", "Sie haben keine Berechtigung für diese Änderung.", "You have no right for this change.");
    add("IDS_BKNOACCOUNT", "'Konto' muss ausgefüllt werden. Die Buchung wurde nicht gespeichert.",
        "'Account' must be filled in. The booking was not saved.");
    add("IDS_BKNOPAYTYPE", "'Buchungsart' muss ausgefüllt werden. Die Buchung wurde nicht gespeichert.",
        "'Booking type' must be filled in. The booking was not saved.");
    add("cbShowSelfInFlat", "Selbst in Downline einbeziehen", "Include self into downline");
    add("lblDownlineFrom", "Kontostand am:", "Balance on:");
    add("btnRepAccount", "Kontoauszug", "Account statement");
    add("btnRepDownline", "Downline", "Downline");
    add("GMNU_Export", "Export", "Export");
    add("mnuExportStatement", "QVXML Kontoauszug", "QVXML account statement");
    add("IDS_EXPORTTITLE", "Policen, Kunden und Buchungen exportieren", "Export contracts, customers and bookings");
    // A caption and a file pattern split by a bar; the pattern *.qvxml is the same in both
    // languages.
    add("IDS_EXPORTFILTER", "QVXML-Datei|*.qvxml", "QVXML file|*.qvxml");
    // A key of its own beside col.currencyid of the payouts grid, so the settings column can be
    // worded apart even though both read Währung now.
    add("col.currencyid.settings", "Währung", "Currency");
    add("col.shiptypeid", "Versandart", "Shipping type");
    add("col.shipperiodid", "Versandperiode", "Shipping period");
    add("col.nwmsavedir", "Ablageverzeichnis", "Storage folder");
    add("col.personcalcmodegroupid", "Abrechnungsgruppe", "Calculation group");
    add("col.accounttypeid", "Konto", "Account");
    add("col.dvol", "Vol", "Vol");
    add("col.evdvol", "EV-Vol", "OV-Vol");
    add("col.uvdvol", "UV-Vol", "CV-Vol");
    add("col.productid", "Vertrag", "Contract");
    add("col.level", "Stufe", "Level");
    add("col.modulident", "Karriereplan", "Career plan");
    add("col.reachdate", "Erreicht am", "Reached on");
    add("col.percentev", "EV-%", "OV-%");
    add("col.percentuv", "UV-%", "CV-%");
    add("col.participiantaddressid", "Beteiligter", "Participant");
    add("col.producttypeid", "Produktart", "Product type");
    add("col.amountmode", "Betragsart", "Amount mode");
    add("col.structbookingmode", "Buchungen", "Bookings");
    add("col.name", "Name", "Surname");
    add("col.firstname", "Vorname", "First name");
    add("col.companyname", "Firma", "Company");
    add("col.city", "Ort", "City");
    add("col.pnumber", "Policennummer", "Contract number");
    add("col.startdate", "Beginn", "Start");
    add("col.stopdate", "Ablauf", "Expiry");
    add("col.customerid", "Kunde", "Customer");
    // Under adrivo_addresses_det the field name is captioned as the first name and surname as the
    // name, the other way round from col.name and col.firstname above.
    add("col.adrivo_addresses_det.name", "Vorname", "First name");
    add("col.adrivo_addresses_det.surname", "Name", "Surname");
    add("col.adrivo_addresses_det.companyname", "Firma", "Company");
    add("btnAddPayOut", "Auszahlung erstellen...", "Create payout...");
    add("btnPayOut", "Überweisung", "Bank transfer");
    add("btnDelete", "Löschen", "Delete");
    // Columns of the payouts grid.
    add("col.valdate", "Valuta", "Value date");
    add("col.amount", "Betrag", "Amount");
    add("col.currencyid", "Währung", "Currency");
    add("col.payrecordtypeid", "Buchungsart", "Booking type");
    add("col.descr", "Buchungstext", "Booking text");
    add("col.payedoutdate", "Überwiesen am", "Transferred on");
    add("col.intdescr", "Interne Bemerkung", "Internal note");
    add("col.calcpassid", "Abrechnung", "Calculation run");
    add("IDS_SETPAYEDOUTDATE", "Überweisung ausführen...", "Execute bank transfer...");
    // The tree model's MovePerson asks this question under this exact key before a dragged person
    // moves, so the key keeps its spelling as it stands.
    add("IDS_RealyMovePer", "Wollen Sie den Vertriebspartner inkl. seiner Struktur wirklich verschieben?",
        "Do you really want to move the sales partner including its structure?");
    add("IDS_VPSPRN", "Vertriebspartner Struktur", "Selling partner structure");
    // %s takes one argument; \n breaks the line, and \n\n leaves an empty line between the parts
    // of the message.
    add("IDS_CANTDLCPBK",
        "Diese Buchung wurde durch eine Abrechung erstellt und kann nicht gelöscht werden!\nEs können nur manuell erstellte "
        "Buchungen gelöscht werden.\n\nDiese Buchung wird entfernt wenn die Abrechung vom %s gelöscht wird.",
        "This posting was automatically created by a calculation run and cannot be deleted!\nOnly manually created records "
        "can be deleted.\n\nThis booking will remove with deletion of the caluclation run %s.");
    // Manual payout dialog.
    add("frmPluginPersonAddManualPayOutDialog", "Auszahlung erstellen", "Create payout booking");
    add("lblAccountType", "Abbuchungskonto:", "Debit account:");
    add("lblValDate", "Valuta:", "Value:");
    add("lblAmount", "Betrag:", "Amount:");
    add("lblCurrency", "Währung:", "Currency:");
    add("lblPayRecordType", "Buchungsart:", "Booking type:");
    add("lblDescr", "Buchungstext:", "Booking text:");
    add("DefaultPayOutText", "Auszahlung", "Payout");
    add("btnCancel", "&Abbrechen", "&Cancel");
    add("btnSave", "&Speichern", "Save");
    add("IDS_NOPTID", "Es ist keine Buchungsart ausgewählt!", "No booking type is selected!");
    add("IDS_NOAMOUNT", "Es ist ein gültiger Betrag erforderlich!", "A valid amount is required!");
    add("IDS_NOACTP", "Es ist kein güliges Abbuchungskonto ausgewählt!", "There is no valid debit account selected!");
    add("IDS_NOPAYOUTBOOKED", "Die Auszahlung konnte nicht gebucht werden.", "The payout could not be booked.");
    // Payout date dialog.
    add("frmCVBPayOutRecordDialog", "Überweisung", "Bank transfer");
    add("lblDate", "Überweisungsdatum:", "Transfer date:");
    add("barDate", "Datum", "Date");
    add("btnSetToday", "Heute Übernehmen", "Take today");
    add("btnClose", "Schliessen", "Close");
    // && shows a single ampersand in a Qt caption instead of marking an accelerator.
    add("btnSaveClose", "Speichern && Beenden", "Save && Close");
    add("IDS_ASKSAVE", "Möchten Sie ihre Änderungen vor dem Schliessen speichern?", "You like to save your changes before close?");
    // Multi-detail editor.
    add("grpAdd", "Hinzufügen", "Add");
    add("grpDelete", "Entfernen", "Remove");
    add("IDS_MPUCAP", "Produkte bearbeiten", "Edit products");
    // Quit-contract dialog.
    add("frmPluginNWMQuitContract", "Ablauf bearbeiten", "Edit expiration");
    add("grpContract", "Police", "Contract");
    add("barDialog", "Dialog", "Dialog");
    add("btnQuitCancel", "Abbrechen", "Cancel");
    add("btnEditContract", "Police bearbeiten", "Edit policy");
    add("btnQuit", "Kündigung ausführen", "Execute cancellation");
    add("mnuQuitAtExpiry", "Auf Ablauf kündigen...", "Cancel at expiration");
    add("mnuQuitToday", "Heute kündigen...", "Cancel today");
    add("btnExtend", "Ablauf verlängern", "Extend expiration");
    add("mnuExtendMainSettlement", "Auf nächste Hauptfälligkeit...", "To next major renewal");
    add("mnuExtendYear", "Ein Jahr...", "One year...");
    add("mnuExtendHalfYear", "Ein Halbjahr...", "One half-year...");
    add("mnuExtendQuarter", "Ein Quartal...", "On quarter...");
    add("mnuExtendMonth", "Ein Monat...", "One month...");
    add("mnuExtendWeek", "Eine Woche...", "One week...");
    // The escaped quotes set the name of the setting apart inside the message in both languages.
    add("IDS_NOQUITSTATE",
        "Für gekündigte Verträge ist kein Vertragsstatus eingestellt (Abrechnungskonfiguration, Standard-Vertragsstatus \"Gekündigt:\"). Der Vertrag wird nicht gekündigt.",
        "No contract state is set for cancelled contracts (settlement configuration, default contract state \"Cancelled:\"). The contract is not cancelled.");
    add("IDS_NOSTOPDTAE", "Es ist kein Ablaufdatum erfasst. Kündigung auf Ablauf ist deshalb nicht möglich.",
        "No expiration date defined. It is therefore not possible to give notice on expiration.");
    add("IDS_NOMAINSETT", "Es ist keine Hauptfälligkeit erfasst. Aktion kann nicht ausgeführt werden!",
        "No major renewal defined. Action cannot be executed!");
    // t becomes the static table, which stays valid for every caller until the program ends.
    return t;
  }();
  return table;
}
