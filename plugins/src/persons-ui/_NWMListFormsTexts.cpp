/*
 * Builds the German and English texts of several list and settings forms once and hands them out
 * as one shared language table. Each entry pairs a key with a German and an English text; keys
 * name a form, a control, a message (the IDS_ entries) or a grid column written as
 * "col<group>.<field>". The table is filled on the first call of ListFormsTexts, and later calls
 * return that same object, so callers may keep the reference. Entries are grouped by the form they
 * belong to, each group opened by a short comment.
 */
#include "plugins/src/persons-ui/_NWMListFormsTexts.h"

// Returns a reference to a function-local static, so the table lives until the program ends and is
// built only once; since C++11 that first initialisation is also serialised if two threads call at
// the same moment.
const TLanguageTable& ListFormsTexts() {
  // An immediately invoked lambda fills a local table and returns it, which lets the static stay
  // const although it is built by many AddText calls.
  static const TLanguageTable table = [] {
    TLanguageTable t;
    // The helper captures the table by reference and exists only inside the initialiser, so no
    // text can be added once the first call has finished.
    auto add = [&t](const char* AKey, const char* ADe, const char* AEn) {
      // Keys are converted as Latin-1 and texts as UTF-8, so umlauts written in the source, such
      // as "Priorität", decode correctly only while this source stays UTF-8 encoded. An empty
      // English text falls back to the German one: add("k", "Alle", "") would store "Alle" for
      // both languages.
      t.AddText(QString::fromLatin1(AKey), QString::fromUtf8(ADe), QString::fromUtf8(*AEn ? AEn : ADe));
    };
    // Product types form.
    add("frmPluginNWMProductTypes", "Produkte", "Products");
    // The account filter's captions: the From and To labels and the three buttons that move or
    // widen its period.
    add("grpProductTypes", "Produktauswahl", "Product selection");
    add("grpAccountFilter", "Filter für Konto", "Account filter");
    add("lblFrom", "Von:", "From:");
    add("lblTo", "Bis:", "To:");
    add("btnMonthBack", "Einen Monat zurück", "One month back");
    add("btnMonthForward", "Einen Monat vorwärts", "One month forward");
    add("btnWholeYear", "Ganzes aktuelles Jahr", "Whole current year");
    add("grpAccountHistory", "Konto Historie", "Account history");
    add("tbsNAV", "NAV", "NAV");
    add("tbsShares", "Anteile", "Shares");
    add("tbsAmount", "Volumen", "Volume");
    add("lblNoChart", "Zu wenige Kontoeinträge für ein Diagramm.", "Too few account entries for a chart.");
    add("IDS_NOPRODUCTTYPE", "Kein Produkt ausgewählt.", "No product selected.");
    // Columns of the product type account.
    add("colAccount.valdate", "Valuta", "Value date");
    add("colAccount.descr", "Buchungstext", "Booking text");
    add("colAccount.amount", "Volumen", "Volume");
    add("colAccount.shares", "Anteile", "Shares");
    add("colAccount.nav", "NAV", "NAV");
    add("colAccount.calcpassid", "Abrechnung", "Calculation run");
    // Storno and booking splitter settings.
    add("frmPluginNWMStornoSettings", "Einstellungen Storno", "Cancellation settings");
    add("tbsStornoRules", "Stornohaftung", "Cancellation liability");
    add("grpStornoRules", "Stornohaftungsregeln", "Cancellation liability rules");
    add("grpStornoRuleItems", "Definition der markierten Regel", "Definition of the selected rule");
    add("tbsStornoBookingRules", "Stornokontoregelung", "Cancellation account rules");
    add("grpStornoBookingRules", "Regeln Stornokontoführung", "Rules of the cancellation account");
    add("grpStornoBookingRuleItems", "Definition der markierten Kontoführungsregel", "Definition of the selected account rule");
    // The booking splitter configuration: its caption, the splitter grid and the grid of its part
    // bookings.
    add("frmNWMPaymentSplitterConfig", "Konfiguration Buchungsaufteilungen", "Booking splitter settings");
    add("grpPaymentSplitters", "Buchungsaufteiler", "Booking splitters");
    add("grpPaymentSplitterItems", "Teilbuchungen", "Part bookings");
    add("IDS_NOMASTER", "Bitte wählen Sie zuerst den Eintrag, zu dem der Teil gehört.", "Please select the entry the part belongs to first.");
    // Numbered %1 and %2 placeholders are filled in that order, the entry's name first and then
    // the count of records still using it: "Storno A" and 3 give "\"Storno A\" is still used by 3
    // records and cannot be deleted."; the escaped quotes wrap the name.
    add("IDS_MASTERNAMED", "\"%1\" wird noch von %2 Datensätzen verwendet und kann nicht gelöscht werden.",
        "\"%1\" is still used by %2 records and cannot be deleted.");
    // Columns of the settings.
    add("colSettings.descr", "Bezeichnung", "Description");
    add("colSettings.validsocietyid", "Gesellschaft", "Company");
    add("colSettings.contractformulaconditionid", "Bedingung", "Condition");
    add("colSettings.percentcontractformulaid", "Formel Prozentsatz", "Percentage formula");
    add("colSettings.validfromyears", "Ab Jahren", "From years");
    add("colSettings.validfrommonths", "Ab Monaten", "From months");
    add("colSettings.validfromdays", "Ab Tagen", "From days");
    add("colSettings.sortpriority", "Priorität", "Priority");
    add("colSettings.percent", "Prozent", "Percent");
    add("colSettings.pmtdescrruled", "Buchungstext geregelt", "Booking text (ruled)");
    add("colSettings.pmtdescrfull", "Buchungstext voll", "Booking text (full)");
    add("colSettings.accounttypeid", "Konto", "Account");
    add("colSettings.amountsignmode", "Vorzeichen", "Amount sign");
    add("colSettings.validpayrecordtypeid", "Buchungsart", "Booking type");
    add("colSettings.maxbalance", "Max. Saldo", "Max. balance");
    add("colSettings.pmtdescr", "Buchungstext", "Booking text");
    add("colSettings.validproducttypeid", "Produkt", "Product");
    add("colSettings.validaccounttypeid", "Konto", "Account");
    add("colSettings.destaccounttypeid", "Zielkonto", "Destination account");
    add("colSettings.factorcontractformulaid", "Formel Faktor", "Factor formula");
    add("colSettings.amountcontractformulaid", "Formel Betrag", "Amount formula");
    add("colSettings.ispayoutrule", "Auszahlungsregel", "Payout rule");
    add("colSettings.splitfactor", "Faktor", "Factor");
    add("colSettings.valdatemodifiertype", "Valuta-Verschiebung", "Value date shift");
    add("colSettings.valdatemodifiervalue", "Verschiebung um", "Shift by");
    add("colSettings.splitamount", "Betrag teilen", "Split amount");
    add("colSettings.splitprovpercent", "Provisionssatz teilen", "Split commission rate");
    add("colSettings.splitdvol", "Volumen teilen", "Split volume");
    add("colSettings.amountroundingtype", "Rundung", "Rounding");
    add("colSettings.amountdecimals", "Nachkommastellen", "Decimals");
    add("colSettings.dontbookdvol", "Volumen nicht buchen", "Do not book volume");
    add("colSettings.dontbookdvolev", "EV nicht buchen", "Do not book EV volume");
    add("colSettings.dontbookdvoluv", "UV nicht buchen", "Do not book UV volume");
    // Claims overview.
    add("frmPluginNWMContractDetailOverview", "Übersicht Schadenfälle", "Claims overview");
    // The same key is added again for the contracts form, with the same German and English texts.
    add("edtSearchFilterPeriod", "Zeitraum", "Period");
    add("edtStatusFilter", "Aufgabe", "Task");
    add("edtSearchClaim", "Suche Schadenfall", "Search claim");
    add("fltCoverType", "Deckungsart", "Cover type");
    add("fltClaimType", "Schadenart", "Claim type");
    add("fltClaimState", "Schadenstatus", "Claim state");
    add("rbAll", "Alle", "All");
    add("rbClosed", "Nur erledigte Fälle", "Closed claims only");
    add("rbOpenSince", "Fälle offen seit:", "Claims open since:");
    add("rbDueDateTo", "Aufgabe fällig in:", "Task due in:");
    add("lblDays", "Tag/en", "day(s)");
    add("btnAddClaim", "Neu", "New");
    add("btnEditClaim", "Bearbeiten", "Edit");
    add("btnOpenContract", "Police öffnen", "Open policy");
    add("btnSendClaimList", "Versand Schadenliste", "Send claim list");
    add("btnSendClaim", "Versand Schadenfall", "Send claim");
    add("mnuDeliver", "Versand an Kunden...", "Deliver to customers...");
    // Columns of the claims.
    add("colClaims.claimno", "Schadennummer", "Claim number");
    add("colClaims.title", "Titel", "Title");
    add("colClaims.customerid", "Kunde", "Customer");
    add("colClaims.contractid", "Police", "Policy");
    add("colClaims.prtypeid", "Produkt", "Product");
    add("colClaims.claimtypeid", "Schadenart", "Claim type");
    add("colClaims.claimcovertypeid", "Deckungsart", "Cover type");
    add("colClaims.claimstateid", "Schadenstatus", "Claim state");
    add("colClaims.demagedate", "Schadendatum", "Damage date");
    add("colClaims.reportdate", "Meldedatum", "Report date");
    add("colClaims.finishdate", "Erledigt am", "Closed on");
    add("colClaims.duedate", "Aufgabe fällig", "Task due");
    add("colClaims.totalvalue", "Schadensumme", "Total");
    add("colClaims.lastaccountingtotalcalctsp", "Letzte Summenberechnung", "Last total calculation");
    add("colClaims.creadate", "Erstellt am", "Created on");
    add("colClaims.fwddate", "Weitergeleitet am", "Forwarded on");
    // Contracts form.
    add("frmPluginQVNWMProducts", "Policenübersicht", "Contract overview");
    add("qvgrpContract", "Vertragsliste", "Contract list");
    add("pnlAccounts", "Buchungen der markierten Police", "Bookings of the selected policy");
    add("tbsPersonPayments", "Vertriebsprovisionierung", "Sales provisions");
    add("tbsBruttoPayments", "Brutto Buchungen", "Gross bookings");
    add("tbsContractPayments", "Konto", "Account");
    add("edtSearchFilterProducts", "Produktsparten", "Product lines");
    add("edtSearchFilterPeriod", "Zeitraum", "Period");
    add("edtStatusFilter", "Status", "State");
    add("rbCurrentState", "Aktueller Status", "Current state");
    add("rbStateHistory", "Historie", "History");
    add("rbCurrentAndHistory", "Aktueller Status und Historie", "Current state and history");
    add("edtVPFilter", "Berater", "Sales partner");
    add("cbWholeStructure", "Policen der ganzen Struktur", "Policies of the whole structure");
    add("lblSociety", "Gesellschaft:", "Society:");
    add("lblCustomer", "Kunde:", "Customer:");
    add("lblInsured", "Versicherte Person:", "Insured person:");
    add("edtTypedProducts", "Produkte", "Products");
    add("edtSearch", "Policen suchen", "Search policies");
    add("btnListPrint", "Liste drucken", "Print list");
    add("btnSpecialAgreements", "Sondervereinbarungen", "Special agreements");
    add("btnChangeProductType", "Sparte ändern", "Change product line");
    add("hintChangeProductType", "Vertrag/Police einer anderen Sparte zuordnen", "Assign the contract/policy to another product line");
    add("btnAssignCustomer", "Kunde zuordnen...", "Assign customer...");
    add("btnSend", "Versenden", "Send");
    add("btnAssignProducts", "Produkte zuordnen", "Assign products");
    add("btnStatement", "Kontoauszug", "Account statement");
    add("btnSingleBooking", "Einzelbuchung", "Single booking");
    add("btnDeleteBooking", "Buchung löschen", "Delete booking");
    add("IDS_ASKDELBK", "Möchten Sie diese Buchung mit ihrer Abrechnung wirklich löschen?", "Do you really want to delete this booking with its calculation run?");
    add("mnuExportSelected", "Markierte Police(n)", "Selected policies");
    add("MNU_ExportQVXML", "QVXML exportieren...", "Export QVXML...");
    add("lblCustomerTitle", "Kunde", "Customer");
    add("lblCustomerCaption", "Kunde für Police", "Customer of the policy");
    // Uses the printf-style %d rather than the numbered %1 of other entries, so it has to be
    // filled printf-style: 12 gives "Anzahl: 12" or "Count: 12".
    add("lblBookingCount", "Anzahl: %d", "Count: %d");
    add("IDS_RECNFOINFOCAP", "%d Datensätze", "%d records");
    add("IDS_MPUCAP", "Produkte bearbeiten", "Edit products");
    // The printf-style %s takes the name of the product line all marked policies are to move to.
    add("IDS_ASKCHPT", "Möchten Sie die Sparte aller markierten Police wirklich auf %s ändern?",
        "Do you really want to change the product line of all selected policies to %s?");
    add("IDS_CHPTPR", "Umteilung wird ausgeführt", "Processing changes");
    // Both languages hold only the bare placeholder, so the text shown is exactly what is filled
    // in.
    add("IDS_SPAGRMNU", "%s", "%s");
    add("IDS_NOSPAV", "<Keine verfügbar>", "<None available>");
    // Three numbered placeholders in the order balance, return, peak: 1,000, 5% and 1,200 give
    // "Balance: 1,000, ROI: 5%, Peak: 1,200".
    add("IDS_CACT", "Kontostand: %1, Rendite: %2, Höchststand: %3", "Balance: %1, ROI: %2, Peak: %3");
    // The \n splits the message into two lines; %s takes the date up to which calculation has
    // already run.
    add("IDS_ARCCI", "Es wurde bereits bis %s abgerechnet.\nEs kann keine Buchung in einen bereits abgerechneten Zeitraum eingefügt werden!",
        "It has already been calculated up to %s.\nNo booking can be inserted in a period that has already been finalized!");
    add("IDS_CER", "Beim Berechnen ist ein Fehler aufgetreten. Datensatz wird nicht gespeichert!",
        "An error occurred during calculation. Record is not saved!");
    add("IDS_CDRBNIC", "Dieser Datensatz kann nicht gelöscht werden, da nachfolgende Berechnungen davon abhängig sind.",
        "This record cannot be deleted because subsequent calculations depend on it.");
    add("IDS_CANTCHGBK", "Diese Buchung wurde von einer Abrechnung erstellt oder abgerechnet und kann nicht geändert werden.",
        "This booking was made or settled by a calculation and cannot be changed.");
    add("IDS_NORIGHT", "Dazu fehlt Ihnen das Recht.", "You do not have the right to do this.");
    // The escaped quotes show the names of the two date filters in double quotes.
    add("IDS_FTD", "Um diese Funktion auszuführen müssen die Filter Datum \"Von\" und Datum \"Bis\" einen Wert haben.",
        "To perform this function, the Date \"From\" and Date \"To\" filters must have a value.");
    add("IDS_FTDCB", "Um diese Funktion auszuführen muss eine Konto-Buchung markiert sein.",
        "To execute this function, an account-booking record must be selected.");
    // Columns of the contracts and their bookings.
    add("colContracts.prtypeid", "Sparte", "Product line");
    add("colContracts.pnumber", "Policennummer", "Policy number");
    add("colContracts.proposalnumber", "Antragsnummer", "Proposal number");
    add("colContracts.customerid", "Kunde", "Customer");
    add("colContracts.ownerid", "Berater", "Sales partner");
    add("colContracts.societyid", "Gesellschaft", "Society");
    add("colContracts.brokerid", "Vermittler", "Broker");
    add("colContracts.currencyid", "Währung", "Currency");
    add("colContracts.leverage", "Hebel", "Leverage");
    add("colContracts.startdate", "Beginn", "Start");
    add("colContracts.stopdate", "Ablauf", "Expiry");
    add("colContracts.quitdate", "Kündigung", "Termination");
    add("colContracts.insuredaddressid", "Versicherte Person", "Insured person");
    add("colContracts.paymentmodid", "Zahlweise", "Payment mode");
    add("colContracts.contractpaymodemodelid", "Zahlungsmodell", "Payment model");
    add("colContracts.coastnet", "Nettokosten", "Net costs");
    add("colContracts.mainsettlementmonth", "Hauptfälligkeit Monat", "Main due month");
    add("colContracts.mainsettlementday", "Hauptfälligkeit Tag", "Main due day");
    add("colContracts.recruiterid", "Werber", "Recruiter");
    add("colContracts.agencyid", "Agentur", "Agency");
    add("colContracts.acomment", "Bemerkung", "Comment");
    add("colContracts.ismastercontract", "Rahmenvertrag", "Master contract");
    add("colContracts.creaid", "Erstellt von", "Created by");
    add("colContracts.creadate", "Erstellt am", "Created on");
    add("colContracts.signdate", "Unterschrieben am", "Signed on");
    add("colContracts.contractstateid", "Status", "State");
    add("colContracts.aggproducts", "Produkte", "Products");
    add("colContracts.branchofficeid", "Filiale", "Branch office");
    add("colContracts.societyagencyid", "Agentur der Gesellschaft", "Society agency");
    // Booking columns; amount, amount_brutto and amount_income each get their own header.
    add("colBookings.amount", "Betrag", "Amount");
    add("colBookings.amount_brutto", "Betrag brutto", "Gross amount");
    add("colBookings.amount_income", "Eingang", "Income");
    add("colBookings.currencyid", "Währung", "Currency");
    add("colBookings.payrecordtypeid", "Buchungsart", "Booking type");
    add("colBookings.valdate", "Valuta", "Value date");
    add("colBookings.accounttypeid", "Konto", "Account");
    add("colBookings.descr", "Buchungstext", "Booking text");
    add("colBookings.adressid", "Berater", "Sales partner");
    add("colBookings.calcpassid", "Abrechnung", "Calculation run");
    // The English abbreviations differ from the German for EV and UV (PV and SV) while OV stays
    // OV; the volume columns evdvol and uvdvol below keep the same pairing.
    add("colBookings.isevbooking", "EV", "PV");
    add("colBookings.isuvbooking", "UV", "SV");
    add("colBookings.isovbooking", "OV", "OV");
    add("colBookings.provfactor", "Faktor", "Factor");
    add("colBookings.provpercent", "Prozent", "Percent");
    add("colBookings.dvol", "Volumen", "Volume");
    add("colBookings.evdvol", "EV-Volumen", "PV volume");
    add("colBookings.uvdvol", "UV-Volumen", "SV volume");
    add("colBookings.sourcecommissionid", "Provisionsquelle", "Commission source");
    add("colBookings.cancellationcalcpassid", "Storno-Abrechnung", "Cancellation run");
    add("colBookings.shares", "Anteile", "Shares");
    add("colBookings.sharevaldate", "Anteile Valuta", "Shares value date");
    add("colBookings.winpercent", "Rendite", "ROI");
    add("colBookings.maxfull", "Höchststand", "Peak");
    // Hands the filled table to the static, by move or copy elision; nothing is added to it after
    // this.
    return t;
  }();
  // Every call returns this one object, built on the first call.
  return table;
}
