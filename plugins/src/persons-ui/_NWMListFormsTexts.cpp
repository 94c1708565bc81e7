#include "plugins/src/persons-ui/_NWMListFormsTexts.h"

const TLanguageTable& ListFormsTexts() {
  static const TLanguageTable table = [] {
    TLanguageTable t;
    auto add = [&t](const char* AKey, const char* ADe, const char* AEn) {
      t.AddText(QString::fromLatin1(AKey), QString::fromUtf8(ADe), QString::fromUtf8(*AEn ? AEn : ADe));
    };
    // Product types form.
    add("frmPluginNWMProductTypes", "Produkte", "Products");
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
    add("frmNWMPaymentSplitterConfig", "Konfiguration Buchungsaufteilungen", "Booking splitter settings");
    add("grpPaymentSplitters", "Buchungsaufteiler", "Booking splitters");
    add("grpPaymentSplitterItems", "Teilbuchungen", "Part bookings");
    add("IDS_NOMASTER", "Bitte wählen Sie zuerst den Eintrag, zu dem der Teil gehört.", "Please select the entry the part belongs to first.");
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
    // Premium invoices.
    add("frmPluginPremiumInvoices", "Prämienrechnungen", "Premium invoices");
    add("edtSearchInvoice", "Rechnungs-Nr.", "Invoice no.");
    add("edtSearchContract", "Policen/Vertrags-Nr.", "Policy/contract no.");
    add("edtFilterACK", "Freigabestatus", "Approval status");
    add("rbIsNotACK", "Bereit für Freigabe", "Ready for approval");
    add("rbIsACK", "Freigegeben", "Approved");
    add("edtFilterDlv", "Versandstatus", "Delivery status");
    add("rbIsReadyForDlv", "Bereit für Versand", "Ready for delivery");
    add("rbIsDlv", "Versendet", "Delivered");
    add("edtStateFilter", "Status", "State");
    add("cbMissingContractAssignment", "Nicht zugeordnete", "Unassigned");
    add("btnApprove", "Freigeben", "Approve");
    add("btnSendInvoice", "Versenden", "Send");
    add("btnInvoiceList", "Liste", "List");
    add("btnAutoAssign", "Automatisch Zuordnung ausführen", "Run automatic assignment");
    add("btnAddInvoice", "Neu", "New");
    add("btnEditInvoice", "Bearbeiten", "Edit");
    add("tbsDocuments", "Dokumente", "Documents");
    add("tbsDetails", "Details", "Details");
    add("tbsPremiums", "Prämien", "Premiums");
    add("lblNoDocuments", "Keine Dokumente zu dieser Prämienrechnung.", "No documents for this premium invoice.");
    add("IDS_CONTMISSCANTACK", "Die Prämienrechnung (Rechnungsnummer '%1') ist noch keinem Vertrag zugeordnet. Freigabe nicht möglich.",
        "The premium invoice (invoice number '%1') is not assigned to a contract yet. It cannot be approved.");
    add("IDS_CONTARACK", "Diese Prämienrechnung (Rechnungsnummer '%1') ist bereits freigegeben.",
        "This premium invoice (invoice number '%1') is approved already.");
    add("IDS_NNA", "Dieser Prämienrechnung ist noch keine Vertrag (Police) zugeordnet.", "This premium invoice is not assigned to a contract (policy) yet.");
    // Columns of the premium invoices.
    add("colInvoices.invoiceno", "Rechnungs-Nr.", "Invoice no.");
    add("colInvoices.invoicedate", "Rechnungsdatum", "Invoice date");
    add("colInvoices.contractid", "Police", "Policy");
    add("colInvoices.contractno", "Policen-Nr. (Rechnung)", "Policy no. (invoice)");
    add("colInvoices.insurercompanyname", "Versicherer", "Insurer");
    add("colInvoices.customername", "Vorname", "First name");
    add("colInvoices.customersurname", "Name", "Last name");
    add("colInvoices.periodfrom", "Periode von", "Period from");
    add("colInvoices.periodto", "Periode bis", "Period to");
    add("colInvoices.amount", "Betrag", "Amount");
    add("colInvoices.contractamount", "Prämie", "Premium");
    add("colInvoices.oldcontractamount", "Bisherige Prämie", "Previous premium");
    add("colInvoices.contractamountdiff", "Differenz", "Difference");
    add("colInvoices.ackdate", "Freigegeben am", "Approved on");
    add("colInvoices.ackpersonid", "Freigegeben von", "Approved by");
    add("colInvoices.fwddeliverydate", "Versendet am", "Delivered on");
    add("colInvoices.fwddeliverypersonid", "Versendet von", "Delivered by");
    return t;
  }();
  return table;
}
