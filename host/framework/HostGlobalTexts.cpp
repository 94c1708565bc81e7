/*
 * Builds a German and English text table once and looks texts up by key, in a given language or
 * the active one from TCVBLang. It also turns a catalogue schema's fields into "name=caption"
 * lines. The table is built on first use and read-only afterwards, so both lookup functions share
 * one instance.
 */
#include "host/framework/HostGlobalTexts.h"

#include "host/framework/CVBLang.h"
#include "host/framework/HostDatabase.h"
#include "host/data/Catalogue.h"
#include "host/data/Database.h"

namespace {
const TLanguageTable& GlobalTexts() {
  // A function-local static initialised by a lambda: the table is filled on the first call only,
  // and C++ makes that first initialisation happen once even when threads race.
  static const TLanguageTable table = [] {
    TLanguageTable t;
    t.AddText(QStringLiteral("IDF_contractamount"), QStringLiteral("Prämie"), QStringLiteral("Premium"));
    // Sixteen keys, IDF_contractamount6 to IDF_contractamount21, each captioned with its number
    // minus one. For example, no = 6 gives "IDF_contractamount6" → "Partial premium 5", and no =
    // 21 gives "Partial premium 20".
    for (int no = 6; no <= 21; ++no)
      t.AddText(QStringLiteral("IDF_contractamount%1").arg(no), QStringLiteral("Teilprämie %1").arg(no - 1),
                QStringLiteral("Partial premium %1").arg(no - 1));
    t.AddText(QStringLiteral("apvNetto"), QStringLiteral("Netto"), QStringLiteral("Net"));
    t.AddText(QStringLiteral("apvGross"), QStringLiteral("Brutto"), QStringLiteral("Gross"));
    t.AddText(QStringLiteral("apvComPremium"), QStringLiteral("Provisionsprämie"), QStringLiteral("Commission premium"));
    // Captions and hints of the premium part editor's amount edits.
    t.AddText(QStringLiteral("apvNetto_short"), QStringLiteral("Netto"), QStringLiteral("Net"));
    t.AddText(QStringLiteral("apvGross_short"), QStringLiteral("Brutto"), QStringLiteral("Gross"));
    t.AddText(QStringLiteral("apvComPremium_short"), QStringLiteral("Prov.-Prämie"), QStringLiteral("Comm. premium"));
    t.AddText(QStringLiteral("apvNetto_Hint"), QStringLiteral("Nettoprämie"), QStringLiteral("Net premium"));
    t.AddText(QStringLiteral("apvGross_Hint"), QStringLiteral("Bruttoprämie"), QStringLiteral("Gross premium"));
    t.AddText(QStringLiteral("apvComPremium_Hint"), QStringLiteral("Provisionsberechtigte Prämie"),
              QStringLiteral("Commission-eligible premium"));
    // Refusals of numbers typed into forms (after the field's caption): the text, a number in the user's
    // formats.
    t.AddText(QStringLiteral("IDS_NOTANUMBER"), QStringLiteral("\"%1\" ist keine Zahl. Zahlen werden so geschrieben: %2"),
              QStringLiteral("\"%1\" is not a number. Numbers are written like this: %2"));
    t.AddText(QStringLiteral("IDS_NOTAWHOLENUMBER"), QStringLiteral("\"%1\" ist keine ganze Zahl."),
              QStringLiteral("\"%1\" is not a whole number."));
    t.AddText(QStringLiteral("IDS_AMOUNTRANGE"),
              QStringLiteral("\"%1\" liegt außerhalb des Bereichs eines Betrags (höchstens 999.999.999.999,99 über oder unter null)."),
              QStringLiteral("\"%1\" is beyond the range of an amount (at most 999,999,999,999.99 either side of zero)."));
    t.AddText(QStringLiteral("IDS_TOOMANYDIGITS"),
              QStringLiteral("\"%1\" hat mehr Ziffern, als eine Zahl genau fasst (höchstens 15); gespeichert würde eine andere Zahl."),
              QStringLiteral("\"%1\" has more digits than a number holds exactly (at most 15); another number would be stored."));
    t.AddText(QStringLiteral("IDS_AMOUNTREQUIRED"), QStringLiteral("Ein Betrag muss angegeben werden (%1 für keinen)."),
              QStringLiteral("An amount is required (%1 for none)."));
    t.AddText(QStringLiteral("IDS_NOTADATE"), QStringLiteral("\"%1\" ist kein Datum. Daten werden so geschrieben: %2"),
              QStringLiteral("\"%1\" is not a date. Dates are written like this: %2"));
    return t;
  }();
  return table;
}
}  // namespace

QString GetGlobalText(const QString& AKey) { return GlobalTexts().Text(AKey, TCVBLang::ActiveLanguage()); }

QString GetGlobalText(const QString& AKey, const QString& ALanguage) {
  // An empty language falls back to the active one, so GetGlobalText(k, QString()) gives the same
  // result as GetGlobalText(k).
  return GlobalTexts().Text(AKey, ALanguage.isEmpty() ? TCVBLang::ActiveLanguage() : ALanguage);
}

void FillVisibleSchemaFields(const QString& ASchema, QStringList& ADest, const QList<TDbType>& ATypes) {
  const TCatalogueSchema& schema = HostDatabaseRef().Catalogue().Schema(ASchema);
  for (const TCatalogueField& field : schema.Fields) {
    // Names are compared case-insensitively, so a key or row-version field whose case differs in
    // the catalogue is still left out.
    if (field.Name.compare(schema.KeyField, Qt::CaseInsensitive) == 0 ||
        field.Name.compare(TCatalogueSchema::RowVersionField(), Qt::CaseInsensitive) == 0)
      continue;
    if (!ATypes.isEmpty() && !ATypes.contains(field.Type)) continue;
    // For example, a field "Amount" captioned "Betrag" gives "Amount=Betrag".
    ADest.append(field.Name + QLatin1Char('=') + (field.Caption.isEmpty() ? field.Name : field.Caption));
  }
}
