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
    add("tbsShares", "Shares", "Shares");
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
    return t;
  }();
  return table;
}
