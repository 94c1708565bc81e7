/*
 * Turns the text an import carries for a look-up field into the key of the matching row in the
 * look-up table. SingleQueryDBID makes one query per attempt: first the display field alone, then
 * what that field's MatchAlso holds. AddMatchFilters builds each attempt's filter group, and it
 * uses CanHold to keep only the columns whose type can take the text. The first attempt that
 * returns any row decides the result.
 */
#include "host/dataimport/QVLookupInfo.h"

#include "host/data/Catalogue.h"
#include "host/data/CatalogueSchema.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/rtl/Exceptions.h"

qint64 TQVLookupInfo::SingleQueryDBID(TDatabase& ADatabase, const TCatalogueField& AField, const QString& AText)
{
  if (!AField.IsLookup())
    throw Exception(QStringLiteral("Field '%1' has no look-up").arg(AField.Name));
  // Blank or whitespace-only text names no row, so -1 comes back before any catalogue lookup or
  // query.
  const QString text = AText.trimmed();
  if (text.isEmpty())
    return -1;
  const TCatalogueSchema* table = ADatabase.Catalogue().FindSchema(QStringLiteral("@table:") + AField.LookupTable);
  if (!table)
    throw Exception(QStringLiteral("Field '%1' refers to the unknown table '%2'").arg(AField.Name, AField.LookupTable));
  // When the look-up names no display field, the look-up table's key field itself is compared with
  // the text.
  const QString displayName = AField.LookupDisplayField.isEmpty() ? table->KeyField : AField.LookupDisplayField;
  const TCatalogueField* display = table->FindField(displayName);
  // Attempts run in order: the display field alone first, then the display field's MatchAlso
  // entries when it declares any.
  QList<QStringList> matches{{displayName}};
  if (display && !display->MatchAlso.isEmpty())
    matches << display->MatchAlso;
  for (const QStringList& fields : matches) {
    TClientSQL sql(ADatabase, table->Name, csaSelect);
    sql.AddField(table->KeyField);
    // An attempt where no column can hold the text is skipped rather than run without its filter
    // group.
    if (!AddMatchFilters(sql.Filters(), *table, fields, text))
      continue;
    sql.Execute();
    // An attempt that finds nothing passes on to the next, so later attempts run only when every
    // earlier one found no row.
    if (sql.Rows().isEmpty())
      continue;
    // A text shared by several rows is an error, never a pick of one of them.
    if (sql.Rows().size() > 1)
      throw Exception(QStringLiteral("Field '%1': %2 rows of '%3' are named '%4'")
                          .arg(AField.Name)
                          .arg(sql.Rows().size())
                          .arg(AField.LookupTable, text));
    return sql.Rows().first().value(0).toLongLong();
  }
  return -1;
}

bool TQVLookupInfo::CanHold(const TCatalogueSchema& ATable, const QString& AField, const QString& AText)
{
  const TCatalogueField* field = ATable.FindField(AField);
  QVariant value;
  // A column the table does not know passes, leaving its comparison to the query. The converted
  // value is thrown away; only whether the conversion succeeds matters.
  return !field || ConvertToDbType(field->Type, AText, value);
}

bool TQVLookupInfo::AddMatchFilters(TDBSchemaFilters& AFilters, const TCatalogueSchema& ATable, const QStringList& AFields,
                                    const QString& AText)
{
  QStringList fields;
  for (const QString& name : AFields)
    if (CanHold(ATable, name, AText))
      fields << name;
  if (fields.isEmpty())
    return false;
  AFilters.AddFilterGroup(qfgOpen);
  for (const QString& name : fields)
    AFilters.AddFilter(name, AText, qftEqual, name == fields.first() ? qflAnd : qflOr);
  AFilters.AddFilterGroup(qfgClose);
  return true;
}
