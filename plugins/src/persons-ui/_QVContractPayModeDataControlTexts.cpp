/*
 * Builds the pay-mode control's text table, with a German and an English text for each key, used
 * by the inner form, its call-out and the add-period dialog, and picks format settings by
 * language. The table is filled once, on first use, and then shared by every caller. Keys name a
 * widget or menu entry, an IDS_ message, or a numbered family (SP_, state, mode) filled from small
 * arrays.
 */
#include "plugins/src/persons-ui/_QVContractPayModeDataControlTexts.h"

// Returns the single static table; the lambda runs only on the first call, and C++ makes that
// first initialisation thread-safe.
const TLanguageTable& PayModeControlTexts() {
  static const TLanguageTable table = [] {
    TLanguageTable t;
    // Keys are plain ASCII and read as Latin-1, while the texts go through fromUtf8 because the
    // literals carry umlauts such as "ä" and "Ö" as UTF-8 bytes.
    auto add = [&t](const char* AKey, const char* ADe, const char* AEn) {
      // A text without English stays German in English too.
      t.AddText(QString::fromLatin1(AKey), QString::fromUtf8(ADe), QString::fromUtf8(*AEn ? AEn : ADe));
    };
    // Inner form.
    add("IDS_SP", "<Unbekannte Periode>", "<unknown period>");
    // These three texts keep a %s slot at their start, and the German ones begin in lower case.
    add("IDS_PMP1", "%snettoprämie:", "%s net premium:");
    add("IDS_PMPBRUT", "%sbruttoprämie:", "%s gross premium:");
    add("IDS_PMPC", "%speriode:", "%s period:");
    add("IDS_BKTARE", "Ein Eintrag mit dieser Buchungsart existiert bereits.", "An entry with this posting type already exists.");
    // Row i gives the texts of key "SP_i": for example, row 3 becomes "SP_3" with "Qartals" and
    // "Quarter".
    const char* const periods[][2] = {{"Einmal", "One time"},   {"Monats", "Monthly"},     {"Monats", "Monthly"}, {"Qartals", "Quarter"},
                                      {"Halbjahres", "Halfyearly"}, {"Jahres", "Yearly"}, {"Wochen", "Weekly"}};
    // The bound 7 must match the rows of periods; QStringLiteral(...).toLatin1() is a temporary
    // that lives until the end of the statement, so the pointer stays valid while add copies it.
    for (int i = 0; i < 7; ++i)
      add(QStringLiteral("SP_%1").arg(i).toLatin1().constData(), periods[i][0], periods[i][1]);
    add("cbManualPayModel", "Prämienmodell manuell:", "Premium model manual:");
    add("lblPayModelPeriode", "Periode:", "Period:");
    add("mnuAddException", "Änderung einfügen", "Insert change");
    add("mnuDeleteException", "Änderung löschen", "Delete change");
    add("mnuApplyPremiumFromInvoices", "Prämie(n) aus Prämienrechnungen übernehmen", "Transfer premium(s) from premium invoices");
    add("pblPremiumParts", "Prämienanteile", "Premium shares");
    add("grpExpecredCommissions", "Erwartete Kommissionen", "Expected commissions");
    add("colMaturity", "Fälligkeit", "Maturity");
    add("colQuantity", "Menge", "Quantity");
    add("colMode", "Modus", "Mode");
    add("colPayRecordType", "Buchungsart", "Booking type");
    add("colState", "Status", "Status");
    add("colAmount", "Betrag", "Amount");
    add("mnuAddExceptionPayment", "Ausnahme hinzufügen", "Add exception");
    add("mnuDeletePaymentAsException", "Regulären Forecast löschen", "Delete regular forecast");
    add("mnuResetExpected", "Geänderten Eintrag zurücksetzen (regulärer Forecast)", "Reset changes to default");
    add("mnuDeleteExpectedException", "Ausnahme löschen", "Delete exception");
    // The grid's state column.
    add("state0", "Regulär", "Regular");
    add("state1", "Ausnahme", "Exception");
    add("state2", "Geändert", "Changed");
    add("state3", "Gelöscht", "Deleted");
    add("state4", "Ausnahme geändert", "Exception changed");
    // Row i becomes key "modei", for example "mode1" for "Prozent von Prämie"; AmountModeText
    // reads these keys.
    const char* const modes[][2] = {{"Fixbetrag", "Fixed amount"},
                                    {"Prozent von Prämie", "Percent of premium"},
                                    {"Differenz zur Prämie davor", "Difference to the premium before"},
                                    {"Prozent auf Differenz zur Prämie davor", "Percent of the difference to the premium before"},
                                    {"Prozent der Zahlung", "Percent of the payment"},
                                    {"Formel", "Formula"}};
    // The bound 6 must match the rows of modes.
    for (int i = 0; i < 6; ++i)
      add(QStringLiteral("mode%1").arg(i).toLatin1().constData(), modes[i][0], modes[i][1]);
    // Call-out.
    add("lblTotalPremium", "Netto:", "Net:");
    add("lblTotalPremiumGross", "Brutto:", "Gross:");
    add("lblTotalDif", "Zuschläge:", "Surcharges:");
    add("cbPrevPeriodComRate", "Provisionssätze aus Vorperiode", "Commission rates from previous period");
    add("lblComPremiumCaption", "Provisionsberechtigte Prämie:", "Commission-eligible premium:");
    add("lblComAmountAcquisitionCaption", "Erwartete Provision Abschluss:", "Expected commission closing:");
    add("lblComAmountRecurringCaption", "Erwartete Provision wiederkehrend:", "Expected commission recurring:");
    add("IDS_DefComRateA", "Standard Provisionssatz Abschluss (%s)", "Standard commission rate closing (%s)");
    add("IDS_DefComRateR", "Standard Provisionssatz wiederkehrend (%s)", "Standard commission rate recurring (%s)");
    // Add-period dialog.
    add("dlgAddPeriod", "Änderung einfügen", "Insert change");
    add("Label1", "Datum:", "Date:");
    add("QVButton1", "Einfügen", "Insert");
    add("QVButton2", "Abbrechen", "Cancel");
    return t;
  }();
  return table;
}

// Only an empty language or "de" in any case (for example "DE") gives German settings; every other
// code, such as "fr", gives English ones.
TFormatSettings PayModeControlFormat(const QString& ALanguage) {
  return ALanguage.isEmpty() || ALanguage.compare(QStringLiteral("de"), Qt::CaseInsensitive) == 0 ? TFormatSettings::German()
                                                                                                    : TFormatSettings::English();
}
