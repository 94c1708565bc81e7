/*
 * Works out the values a field may take and how such values read: value lists are parsed into code
 * and text pairs, look-up fields query their look-up table through a fresh record set, and a
 * default that means every or no row gets a named entry. All field facts come from the catalogue
 * schema named by the record set's SchemaName.
 */
#include "host/framework/FieldChoices.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/LanguageTable.h"
#include "host/framework/QVLookupDataHandlerClient.h"

QList<TFieldChoice> ValueListChoices(const QStringList& AValueList) {
  QList<TFieldChoice> choices;
  for (const QString& line : AValueList) {
    // Only the first '=' splits, so "A=B=C" gives code "A" and text "B=C"; the code is trimmed,
    // the text kept as written.
    const int eq = line.indexOf(u'=');
    if (eq < 0) choices.append({line, line});
    else choices.append({line.left(eq).trimmed(), line.mid(eq + 1)});
  }
  // A first entry with a code and without text is the list's "none": editors offer it in place of an empty
  // entry.
  if (!choices.isEmpty() && choices.first().Text.isEmpty() && !choices.first().Value.toString().isEmpty()) choices.first().Unset = true;
  return choices;
}

QString ValueListText(const QStringList& AValueList, const QVariant& AValue) {
  if (!AValue.isValid() || AValue.isNull()) return {};
  // A Bool compares as its number, so true finds the line "1=Yes" and shows "Yes"; a value with no
  // entry shows as itself.
  const QString value = AValue.typeId() == QMetaType::Bool ? QString::number(AValue.toBool() ? 1 : 0) : AValue.toString();
  for (const TFieldChoice& choice : ValueListChoices(AValueList))
    if (choice.Value.toString() == value) return choice.Text;
  return value;
}

namespace {

const TCatalogueField* SchemaField(const TQVCustomRecordSet& ARecordSet, const QString& AField) {
  const TCatalogueSchema* schema = ARecordSet.Database().Catalogue().FindSchema(ARecordSet.SchemaName());
  // Null when the set's schema or the field is unknown; callers then answer no choices.
  return schema ? schema->FindField(AField) : nullptr;
}

QStringList ValueListOf(const TQVCustomRecordSet& ARecordSet, const TCatalogueField& AField) {
  return ARecordSet.Database().Catalogue().ValueList(ARecordSet.SchemaName(), AField.Name);
}

QString UnsetText(const TCatalogueField& AField) {
  // Built once on first use and shared by every later call.
  static const TLanguageTable texts = [] {
    TLanguageTable t;
    t.AddText(QStringLiteral("all"), QStringLiteral("(alle)"), QStringLiteral("(all)"), QStringLiteral("(tous)"), QStringLiteral("(tutti)"));
    t.AddText(QStringLiteral("none"), QStringLiteral("(keine)"), QStringLiteral("(none)"), QStringLiteral("(aucun)"), QStringLiteral("(nessuno)"));
    return t;
  }();
  return texts.Text(AField.UnsetMeansAll ? QStringLiteral("all") : QStringLiteral("none"), TCVBLang::ActiveLanguage());
}

}  // namespace

bool UnsetValueText(const TQVCustomRecordSet& ARecordSet, const QString& AField, const QVariant& AValue, QString& AText) {
  const TCatalogueField* field = SchemaField(ARecordSet, AField);
  if (!field || !field->HasUnsetValue() || !AValue.isValid() || AValue.isNull()) return false;
  bool number = false;
  const qint64 value = AValue.toLongLong(&number);
  // The engines read any id of 0 or less as "every" or "none".
  if (!number || (value > 0 && value != field->Default.toLongLong())) return false;
  AText = UnsetText(*field);
  return true;
}

bool FieldHasChoices(const TQVCustomRecordSet& ARecordSet, const QString& AField) {
  const TCatalogueField* field = SchemaField(ARecordSet, AField);
  return field && (field->IsLookup() || !ValueListOf(ARecordSet, *field).isEmpty());
}

QList<TFieldChoice> FieldChoices(TQVCustomRecordSet& ARecordSet, int ARecNo, const QString& AField) {
  const TCatalogueField* field = SchemaField(ARecordSet, AField);
  if (!field) return {};
  // A value list wins over a look-up: a field with both offers only the list.
  if (const QStringList list = ValueListOf(ARecordSet, *field); !list.isEmpty()) {
    QList<TFieldChoice> choices = ValueListChoices(list);
    const TCatalogueSchema& schema = ARecordSet.Database().Catalogue().Schema(ARecordSet.SchemaName());
    for (TFieldChoice& choice : choices) {
      try {
        // Codes arrive as text; converting gives them the field's type so they compare with stored
        // values.
        choice.Value = schema.ConvertValue(*field, choice.Value);
      } catch (const Exception&) {
        // A code that is no value of the field's type stays text.
      }
    }
    return choices;
  }
  if (!field->IsLookup()) return {};
  // A look-up list offers no row of a table the user may not read (the field keeps its value).
  if (!ARecordSet.Database().MayRead(field->LookupTable)) {
    if (field->HasUnsetValue()) return {{field->Default, UnsetText(*field), true}};
    return {};
  }
  // The look-up rows are read afresh on each call, through a record set with only the display
  // field selected.
  TQVRecordSet rows(ARecordSet.Database(), field->LookupTable);
  rows.SetSelectFields({field->LookupDisplayField});
  const QString schemaName = ARecordSet.Database().Catalogue().Schema(ARecordSet.SchemaName()).Name;
  // A module's look-up handler declared for the field narrows the rows to those this row may name.
  if (THostRegistries* registries = THostRegistries::Current())
    for (const TLookupHandlerDeclaration& handler : registries->LookupHandlers.Items()) {
      // Schema and field match case-insensitively; only the first matching handler is applied.
      if (handler.Schema.compare(schemaName, Qt::CaseInsensitive) != 0 || handler.Field.compare(AField, Qt::CaseInsensitive) != 0)
        continue;
      TQVLookupBase base{schemaName, {}, AField};
      // The row's values reach the handler only for an open set and a row it holds or its current
      // row; otherwise the handler sees an empty record.
      if (ARecordSet.Active() && ARecNo >= 0 && (ARecNo < ARecordSet.RecordCount() || ARecNo == ARecordSet.RecNo()))
        for (int i = 0; i < ARecordSet.FieldCount(); ++i) base.Record.insert(ARecordSet.FieldName(i), ARecordSet.Value(ARecNo, ARecordSet.FieldName(i)));
      TQVLookupDataHandlerClient::SetLookupFilters(handler.Identifier, &base, rows.Filters());
      break;
    }
  // The set's own filter callback runs after the handler, on the same filters, and gets the
  // field's index.
  if (ARecordSet.OnLookupCustomFilter) ARecordSet.OnLookupCustomFilter(&ARecordSet, ARecordSet.IndexOfField(AField), rows.Filters());
  rows.Open();
  QList<TFieldChoice> choices;
  // The unset entry, when the field has one, always comes before the table's rows.
  if (field->HasUnsetValue()) choices.append({field->Default, UnsetText(*field), true});
  QString key = ARecordSet.Database().Catalogue().Schema(field->LookupTable).KeyField;
  // A look-up table whose schema names no key field is read by its "id" column.
  if (key.isEmpty()) key = QStringLiteral("id");
  for (rows.First(); !rows.Eof(); rows.Next()) choices.append({rows.Value(key), rows.AsString(field->LookupDisplayField)});
  return choices;
}
