/*
 * Builds a row search over one table. The constructor checks the table and its key, then collects
 * the text fields other than the key and the quick-search modes the table offers. Search and
 * ShowRow reset the filters of the single read-only record set and read it again through Read,
 * which always orders by the key. RowID and RecNoOf map between row numbers and key values of the
 * rows last read; both answer -1 outside them.
 */
#include "host/framework/RecordSearch.h"

#include "host/framework/QVFilterHandlerClient.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

TRecordSearch::TRecordSearch(TDatabase& ADatabase, const QString& ATable) : FDatabase(ADatabase), FTable(ATable), FRows(ADatabase, ATable) {
  if (!ADatabase.Catalogue().SchemaExists(ATable)) throw Exception(QStringLiteral("There is no table or view \"%1\"").arg(ATable));
  const TCatalogueSchema& schema = ADatabase.Catalogue().Schema(ATable);
  FKey = schema.KeyField;
  // A table without a key raises, because a chosen row is reported by its key value.
  if (FKey.isEmpty()) throw Exception(QStringLiteral("\"%1\" has no key to choose a row by").arg(ATable));
  for (const TCatalogueField& field : schema.Fields)
    if (field.Type == TDbType::Text && field.Name.compare(FKey, Qt::CaseInsensitive) != 0) FTextFields << field.Name;
  for (const TQuickSearchMode& mode : TQuickSearch::Modes(ADatabase, ATable))
    FModes.append({mode.Item().Identifier, mode.Item().Caption, mode.Item().UseAsDefault});
  // With no quick-search modes, a single mode with a null identifier stands for the text-field
  // search, so Modes is never empty and DefaultMode's fallback of 0 is valid.
  if (FModes.isEmpty()) FModes.append({TGUID(), TLangText(), true});
  FRows.SetReadOnly(true);
}

QString TRecordSearch::Caption() const {
  const TCatalogueSchema& schema = FDatabase.Catalogue().Schema(FTable);
  return schema.Caption.isEmpty() ? schema.Name : schema.Caption;
}

int TRecordSearch::DefaultMode() const {
  for (int i = 0; i < FModes.size(); ++i)
    if (FModes[i].UseAsDefault) return i;
  return 0;
}

void TRecordSearch::Search(int AMode, const QString& AText) {
  if (AMode < 0 || AMode >= FModes.size()) throw Exception(QStringLiteral("There is no search mode %1 for \"%2\"").arg(AMode).arg(FTable));
  FRows.Close();
  // The previous search's filters are cleared so that successive searches do not pile up.
  FRows.Filters().Clear();
  const QString text = AText.trimmed();
  if (!text.isEmpty()) {
    // A mode with an identifier applies its quick search. The null mode looks for the text in all
    // text fields joined by commas. With no text fields, a key = -1 filter leaves no row. A blank
    // text adds no filter, so every row is read.
    if (!FModes[AMode].Identifier.isNull())
      TQuickSearch::Apply(FDatabase, FTable, FModes[AMode].Identifier, text, FRows.Filters());
    else if (!FTextFields.isEmpty())
      AddMultiFieldLikeFilter(FRows.Filters(), text, FTextFields.join(u','), true, qflAnd);
    else
      FRows.Filters().AddFilter(FKey, -1);  // nothing to look in: nothing found
  }
  Read();
}

void TRecordSearch::ShowRow(qint64 AID) {
  FRows.Close();
  FRows.Filters().Clear();
  FRows.Filters().AddFilter(FKey, AID);
  Read();
}

void TRecordSearch::Read() {
  FRows.ClearOrder();
  FRows.AddOrder(FKey);
  FRows.Open();
}

qint64 TRecordSearch::RowID(int ARecNo) const {
  // Also answers -1 before the first read, and when the key value does not convert.
  if (!FRows.Active() || ARecNo < 0 || ARecNo >= FRows.RecordCount()) return -1;
  return VarToInt64Def(FRows.Value(ARecNo, FKey), -1);
}

int TRecordSearch::RecNoOf(qint64 AID) const {
  // A linear scan of the rows read.
  for (int i = 0; FRows.Active() && i < FRows.RecordCount(); ++i)
    if (RowID(i) == AID) return i;
  return -1;
}
