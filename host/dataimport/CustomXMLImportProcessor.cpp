/*
 * Writes imported XML items into database tables. ImportData maps an item's attributes onto its
 * target table and turns each text into a typed value, resolving references to other rows through
 * ResolveReference. It then finds the row the item already has, by its stored identity, an adopted
 * earlier identity or its match fields, and inserts, updates or skips that row before recording
 * the identity in a bookkeeping table. Per-item settings are keyed by item name and lower-cased
 * field name. The running session comes from TQVXMLImportSession::Current.
 */
#include "host/dataimport/CustomXMLImportProcessor.h"
#include "host/data/AccessScope.h"

#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/dataimport/DataImportSummary.h"
#include "host/dataimport/QVXMLImportContainer.h"
#include "host/dataimport/QVLookupInfo.h"
#include "host/dataimport/QVXMLImportSession.h"
#include "host/dataimport/RecordImportNames.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/SettingsStore.h"
#include "host/qvxml/XMLValueTexts.h"
#include "host/rtl/AmountRange.h"
#include "host/rtl/BoundedRead.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/ImportNumber.h"
#include "host/rtl/OwnerFiles.h"
#include "host/rtl/Variant.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>

namespace {

// The largest file an item names as its attachment ("attachmentfile").
constexpr qint64 MaxAttachmentBytes = qint64(256) << 20;

// Identities never hold NULL: a missing source is the empty text.
QString NotNull(const QString& AText) { return AText.isNull() ? QStringLiteral("") : AText; }

// Each identity is one row here: basetable, source and ident together name the recordid of the
// item's row.
const QString IdentTable = QStringLiteral("nwm_importidents");
// A row whose value in this column is above 0 is left untouched by the import (see ImportData).
const QString SettledField = QStringLiteral("calcpassid");

// Example: Key("line", "Amount") gives "line\namount". The field half ignores case and the item
// name does not; the newline keeps the two halves apart.
QString Key(const QString& AItemName, const QString& AField) { return AItemName + QLatin1Char('\n') + AField.toLower(); }

QString FieldText(const TXMLDataStore& AData, int AIndex)
{
  // The entry's raw bytes are decoded with the code page that entry carries.
  const TXMLDataStoreEntry& entry = AData.Entry(AIndex);
  return QVXMLBytesToText(entry.Value, entry.CodePage);
}

// Example: " a, ,b,," gives ["a", "b"]: empty and blank-only parts are dropped, and the rest are
// trimmed.
QStringList SplitList(const QString& AText)
{
  QStringList result;
  for (const QString& part : AText.split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (!part.trimmed().isEmpty())
      result << part.trimmed();
  return result;
}

// Answers the key values of ATable's rows that the filters select, read from column 0 of each row
// the query returns.
QList<qint64> SelectIDs(TDatabase& ADb, const QString& ATable, const TDBSchemaFilters& AFilters)
{
  TClientSQL sql(ADb, ATable, csaSelect);
  sql.AddField(ADb.Catalogue().Schema(ATable).KeyField);
  sql.Filters() = AFilters;
  sql.Execute();
  QList<qint64> ids;
  for (const QVariantList& row : sql.Rows())
    ids << row.value(0).toLongLong();
  return ids;
}

}  // namespace

// For a table item both pointers are the same schema; for an import or field schema, Schema says
// which attributes count and Table receives them.
struct TCustomXMLImportProcessor::TTarget {
  const TCatalogueSchema* Schema = nullptr;  // what the item names: import schema or table
  const TCatalogueSchema* Table = nullptr;   // where its rows land
};

TCustomXMLImportProcessor::TCustomXMLImportProcessor(const void* AOwner) : FOwner(AOwner) {}

TCustomXMLImportProcessor::~TCustomXMLImportProcessor() = default;

// As shown, this leaves AValues as written, so identities are built from the written values.
void TCustomXMLImportProcessor::IdentityValues(TXMLImportPartHandler&, const QString&, const QStringList&, const TXMLDataStore&,
                                               QStringList&)
{
}

// Answering false sends every found row on to the update or skip decision in ImportData.
bool TCustomXMLImportProcessor::LeaveFoundRow(TXMLImportPartHandler&, const QString&, const QString&, qint64) { return false; }

TQVXMLImportSession& TCustomXMLImportProcessor::Session() const
{
  // Throws instead of answering null, so callers may rely on a session.
  TQVXMLImportSession* session = TQVXMLImportSession::Current();
  if (!session)
    throw Exception(QStringLiteral("no import is running"));
  return *session;
}

TQVCustomContext& TCustomXMLImportProcessor::Context()
{
  // The context lives for one import run: when the running session's serial differs from the last
  // one seen, the variables an earlier run left are cleared first.
  if (TQVXMLImportSession* session = TQVXMLImportSession::Current(); session && session->Serial() != FContextSerial) {
    FContext.Clear();
    FContextSerial = session->Serial();
  }
  return FContext;
}

void TCustomXMLImportProcessor::SetFieldOptions(const QString& AItemName, const QString& AField, TXMLImportFieldOptions AOptions)
{
  FFieldOptions.insert(Key(AItemName, AField), AOptions);
}

TXMLImportFieldOptions TCustomXMLImportProcessor::FieldOptions(const QString& AItemName, const QString& AField) const
{
  // 0 (no options) for a field that was never set.
  return FFieldOptions.value(Key(AItemName, AField), 0);
}

void TCustomXMLImportProcessor::SetConsumedAttributes(const QString& AItemName, const QStringList& ANames)
{
  for (const QString& name : ANames)
    FConsumed.insert(Key(AItemName, name));
}

void TCustomXMLImportProcessor::SetLookupValueMode(const QString& AItemName, const QString& AField, int AMode)
{
  FLookupModes.insert(Key(AItemName, AField), AMode);
}

int TCustomXMLImportProcessor::LookupValueMode(const QString& AItemName, const QString& AField) const
{
  return FLookupModes.value(Key(AItemName, AField), 0);
}

void TCustomXMLImportProcessor::SetLookupExportField(const QString& AItemName, const QString& AField, const QString& AExportField)
{
  FLookupExportFields.insert(Key(AItemName, AField), AExportField);
}

QString TCustomXMLImportProcessor::LookupExportField(const QString& AItemName, const QString& AField) const
{
  return FLookupExportFields.value(Key(AItemName, AField));
}

bool TCustomXMLImportProcessor::BeginPart(TXMLImportPartHandler& APartHandler, const TXMLDataStore& /*AData*/,
                                          const QString& ACaption, bool /*AShow*/)
{
  // The part's update-check flag is stored in the context before its items run, so code reading
  // the context sees it.
  Context().SetVariables(QStringLiteral("updatecheck"), APartHandler.UpdateCheck());
  if (!ACaption.isEmpty())
    APartHandler.Session().Log(QStringLiteral("%1: %2").arg(APartHandler.PartName(), ACaption));
  return true;
}

void TCustomXMLImportProcessor::BeginChildPart(const QString& APart, const TXMLDataStore& AData, TXMLImportPartHandler& ACaller)
{
  // The child part handler is looked up with no item name and begins with the caller's data.
  ACaller.Session().ChildPartHandler(APart, QString()).BeginAsChild(AData);
}

void TCustomXMLImportProcessor::EndPart(TXMLImportPartHandler& /*APartHandler*/) {}

void TCustomXMLImportProcessor::EndImport(const QString& /*AName*/) {}

// Empty is compared first: null counts as empty, and for text fields so does an empty string. Two
// empties are the same; empty against a value never is. Example: a text field storing "" and a
// null value match, while an integer field storing 0 against null does not.
bool TCustomXMLImportProcessor::SameValue(const TCatalogueField& AField, const QVariant& AStored, const QVariant& AValue)
{
  const bool text = AField.Type == TDbType::Text;
  const bool storedEmpty = AStored.isNull() || (text && AStored.toString().isEmpty());
  const bool valueEmpty = AValue.isNull() || (text && AValue.toString().isEmpty());
  if (storedEmpty || valueEmpty)
    return storedEmpty == valueEmpty;
  switch (AField.Type) {
  case TDbType::Id:
  case TDbType::Integer:
    // Ids and integers are compared as 64-bit numbers, so 5 and "5" are the same.
    return AStored.toLongLong() == AValue.toLongLong();
  case TDbType::Float:
    return AStored.toDouble() == AValue.toDouble();
  case TDbType::Boolean:
    return AStored.toBool() == AValue.toBool();
  case TDbType::DateTime:
    // Date-times are kept to the millisecond.
    return std::abs(VarToDateTimeDef(AStored) - VarToDateTimeDef(AValue)) < 0.5 / MSecsPerDay;
  case TDbType::Blob:
    return AStored.toByteArray() == AValue.toByteArray();
  default:
    return AStored.toString() == AValue.toString();
  }
}

TCustomXMLImportProcessor::TTarget TCustomXMLImportProcessor::Target(TDatabase& ADb, const QString& ASchema) const
{
  TTarget target;
  target.Schema = ADb.Catalogue().FindSchema(ASchema);
  if (!target.Schema)
    throw Exception(QStringLiteral("unknown import schema \"%1\"").arg(ASchema));
  switch (target.Schema->Kind) {
  case TCatalogueSchema::skView:
    throw Exception(QStringLiteral("\"%1\" is a view: rows cannot be imported into it").arg(ASchema));
  case TCatalogueSchema::skTable:
    target.Table = target.Schema;
    break;
  case TCatalogueSchema::skImport:
  case TCatalogueSchema::skFieldSchema:  // the base table's columns that the schema names
    // Tables are looked up under the "@table:" prefix followed by the base table's name.
    target.Table = ADb.Catalogue().FindSchema(QStringLiteral("@table:") + target.Schema->BaseTable);
    if (!target.Table)
      throw Exception(QStringLiteral("import schema \"%1\" names no table").arg(ASchema));
    break;
  case TCatalogueSchema::skAlias:  // the catalogue answers an alias with its table's schema
    throw Exception(QStringLiteral("import schema \"%1\" names no table").arg(ASchema));
  }
  // Rows are found and identities are stored by key, so a table without one cannot be a target.
  if (!target.Table->HasKey())
    throw Exception(QStringLiteral("table \"%1\" has no key").arg(target.Table->Name));
  return target;
}

TXMLDataStore TCustomXMLImportProcessor::Merge(const QString& AItemName, const TXMLDataStore& AData,
                                               const TXMLDataStore* AExtra) const
{
  // Entries of AExtra overwrite the item's entries of the same name or are appended with all their
  // settings.
  TXMLDataStore data = AData;
  if (AExtra)
    for (int i = 0; i < AExtra->Count(); ++i) {
      const int index = data.IndexOf(AExtra->Name(i));
      if (index >= 0)
        data.Entry(index) = AExtra->Entry(i);
      else
        data.AddValueElement(AExtra->Name(i), AExtra->Entry(i).Value, AExtra->Entry(i).CodePage,
                             AExtra->Entry(i).BinaryHandlingMode, AExtra->Entry(i).SourceEncoding);
    }
  // Mapping "target=source": the target field takes the source attribute's value.
  for (const QString& line : FMappings.value(AItemName)) {
    // Lines without "=", or starting with it, are skipped; so is a mapping whose source is missing
    // or equals its target. Mappings run in order, so a later one sees an earlier one's result.
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0)
      continue;
    const QString target = line.left(eq).trimmed();
    const QString source = line.mid(eq + 1).trimmed();
    const int from = data.IndexOf(source);
    if (from < 0 || target == source)
      continue;
    const TXMLDataStoreEntry entry = data.Entry(from);
    const int to = data.IndexOf(target);
    // An existing target keeps its own code page and modes and takes only the source's bytes.
    if (to >= 0)
      data.Entry(to).Value = entry.Value;
    else
      data.AddValueElement(target, entry.Value, entry.CodePage, entry.BinaryHandlingMode, entry.SourceEncoding);
  }
  return data;
}

// TextToFieldValue with the decimals the field's column keeps (-1: any).
static QVariant ImportedFieldValue(const TCatalogueField& AField, const QString& AText, int ADecimals);

QVariant TCustomXMLImportProcessor::TextToFieldValue(const TCatalogueField& AField, const QString& AText)
{
  // Any number of decimals is accepted here; ImportData passes the column's own count instead.
  return ImportedFieldValue(AField, AText, -1);
}

static QVariant ImportedFieldValue(const TCatalogueField& AField, const QString& AText, int ADecimals)
{
  // Only the type checks use the trimmed text: a text field keeps AText as given, including its
  // outer blanks, and an empty text or blob text is not turned into null.
  const QString text = AText.trimmed();
  if (AField.Type != TDbType::Text && AField.Type != TDbType::Blob && text.isEmpty())
    return QVariant();
  if (AField.Type == TDbType::Float) {
    // Read as every importer reads a number (host/rtl/ImportNumber.h). A text that is no number is said in
    // the user's language; a number past an amount's range by the check.
    double value = 0;
    // A fault other than NotANumber (as ReadImportNumber reports it, for example too many
    // decimals) gets its own wording from ImportNumberFaultText.
    if (const TImportNumberFault fault = ReadImportNumber(text, value, ADecimals); fault == TImportNumberFault::NotANumber)
      throw EConvertError(DataImportText("FieldValue").arg(AField.Name, DataImportText("NotANumber").arg(text)));
    else if (fault != TImportNumberFault::None)
      throw EConvertError(DataImportText("FieldValue").arg(AField.Name, ImportNumberFaultText(fault, text, ADecimals)));
    try {
      // A readable number can still be refused by the amount range; its message is wrapped with
      // the field name.
      CheckAmountRange(value, text);
    } catch (const Exception& e) {
      throw EConvertError(DataImportText("FieldValue").arg(AField.Name, e.Message()));
    }
    return value;
  }
  try {
    switch (AField.Type) {
    case TDbType::Id:
    case TDbType::Integer: {
      bool ok = false;
      // toLongLong reads only whole numbers, so "1.5" or "1,000" fail here and raise
      // NotWholeNumber.
      const qint64 value = text.toLongLong(&ok);
      if (!ok)
        throw EConvertError(DataImportText("NotWholeNumber").arg(text));
      return value;
    }
    case TDbType::Float:
      break;
    case TDbType::Boolean:
      return XMLStrToBool(text);
    case TDbType::DateTime: {
      const TDateTime value = XMLStrToDateTime(text);
      // A date at or below MinDateTime is stored as null.
      return value <= MinDateTime ? QVariant() : QVariant(value);
    }
    case TDbType::Text:
      return AText;
    case TDbType::Blob:
      // A blob given as text is stored as its UTF-8 bytes; ImportData passes a blob attribute's
      // raw bytes itself and does not come here.
      return AText.toUtf8();
    }
  } catch (const EConvertError& e) {
    // A text the type cannot read is said in the user's language (the readers word it in English).
    QString what = e.Message();
    // Only boolean and date messages are replaced; the other types already raise a worded message.
    if (AField.Type == TDbType::Boolean)
      what = DataImportText("NotABoolean").arg(text);
    else if (AField.Type == TDbType::DateTime)
      what = DataImportText("NotADate").arg(text);
    throw EConvertError(DataImportText("FieldValue").arg(AField.Name, what));
  } catch (const Exception& e) {
    throw EConvertError(DataImportText("FieldValue").arg(AField.Name, e.Message()));
  }
  return AText;
}

qint64 TCustomXMLImportProcessor::FindIdentity(TDatabase& ADb, const QString& ATable, const QString& ASource,
                                               const QString& AIdent) const
{
  // Answers the recordid of the identity, or -1 when none is stored.
  TClientSQL sql(ADb, IdentTable, csaSelect);
  sql.AddField(QStringLiteral("recordid"));
  sql.Filters().AddFilter(QStringLiteral("basetable"), ATable);
  // Source and ident go through NotNull, as they do when KeepIdentity writes them, so a missing
  // source still matches its stored empty text.
  sql.Filters().AddFilter(QStringLiteral("source"), NotNull(ASource));
  sql.Filters().AddFilter(QStringLiteral("ident"), NotNull(AIdent));
  sql.Execute();
  return sql.Rows().isEmpty() ? -1 : sql.Rows().first().value(0).toLongLong();
}

// A row this database exported carries the database's GUID as its source and its id as its ident (when
// it has no import identity): read back into the same database, the item names that row.
qint64 TCustomXMLImportProcessor::OwnRowOf(TDatabase& ADb, const TCatalogueSchema& ATable, const QString& ASource,
                                           const QString& AIdent) const
{
  // Example: ident "42" with a source starting with "{" that equals this database's stored GUID
  // answers 42 if row 42 exists, else -1. A non-numeric or non-positive ident, or a source not
  // starting with "{", is refused before the settings are read.
  bool number = false;
  const qint64 id = AIdent.toLongLong(&number);
  if (!number || id <= 0 || !ATable.HasKey() || !ASource.startsWith(QLatin1Char('{')) || !HostGlobalSettings())
    return -1;
  if (ASource != HostGlobalSettings()->ReadString(QStringLiteral("System"), QStringLiteral("DatabaseGUID")))
    return -1;
  TDBSchemaFilters byID;
  byID.AddFilter(ATable.KeyField, id);
  return SelectIDs(ADb, ATable.Name, byID).isEmpty() ? -1 : id;
}

// Identities an earlier version wrote for a statement's line: the same values and ordinal with the SHA-256 of
// the statement's file among them, or fewer values (the first ones of today's). The row holding the item's
// values whose identity is such is the item's: its identity is renamed, so the line is found, not added.
qint64 TCustomXMLImportProcessor::AdoptEarlierIdentity(TDatabase& ADb, const TCatalogueSchema& ATable, const QString& ASource,
                                                       const QString& AJoined, const QString& AIdent,
                                                       const QList<std::pair<const TCatalogueField*, QVariant>>& AValues) const
{
  // With no values to compare, no row can be told apart, so nothing is adopted.
  if (AValues.isEmpty())
    return -1;
  TClientSQL rows(ADb, ATable.Name, csaSelect);
  rows.AddField(ATable.KeyField);
  // A date the row holds may have been moved since (a line booked late): the identity's own text decides.
  for (const auto& [field, value] : AValues) {
    rows.AddField(field->Name);
    if (field->Type != TDbType::DateTime && !value.isNull() && !(value.typeId() == QMetaType::QString && value.toString().isEmpty()))
      rows.Filters().AddFilter(field->Name, value);
  }
  rows.Execute();
  QVariantList ids;
  for (const QVariantList& row : rows.Rows()) {
    bool same = true;
    for (int k = 0; k < AValues.size() && same; ++k)
      same = AValues[k].first->Type == TDbType::DateTime || SameValue(*AValues[k].first, row.value(k + 1), AValues[k].second);
    if (same)
      ids << row.value(0);
  }
  if (ids.isEmpty())
    return -1;
  TClientSQL idents(ADb, IdentTable, csaSelect);
  idents.AddField(QStringLiteral("ident"));
  idents.AddField(QStringLiteral("recordid"));
  idents.Filters().AddFilter(QStringLiteral("basetable"), ATable.Name);
  idents.Filters().AddFilter(QStringLiteral("source"), NotNull(ASource));
  idents.Filters().AddFilter(QStringLiteral("recordid"), ids, qftIn);
  idents.Execute();
  // A value of 64 lowercase hex digits is taken as a file fingerprint and dropped before
  // comparing.
  static const QRegularExpression fingerprint(QStringLiteral("^[0-9a-f]{64}$"));
  QString earlier;
  qint64 row = -1;
  int lowest = 0;
  for (const QVariantList& stored : idents.Rows()) {
    const QString ident = stored.value(0).toString();
    const qsizetype hash = ident.lastIndexOf(QLatin1Char('#'));
    bool number = false;
    // An ident without "#", or whose ordinal is not a number, is skipped (number stays false).
    const int ordinal = hash < 0 ? 0 : ident.mid(hash + 1).toInt(&number);
    if (!number)
      continue;
    QStringList values = ident.left(hash).split(QLatin1Char('|'));
    const qsizetype before = values.size();
    values.removeIf([](const QString& AValue) { return fingerprint.match(AValue).hasMatch(); });
    const QString joined = values.join(QLatin1Char('|'));
    // Example with AJoined "A|B": a stored "A|<fingerprint>|B#2" matches because it lost a value
    // and the rest equals AJoined; "A#1" matches because "A|B" starts with "A|"; "A|B#1" does not,
    // since nothing was removed and it is not a prefix.
    if (!((values.size() < before && joined == AJoined) || AJoined.startsWith(joined + QLatin1Char('|'))))
      continue;
    const qint64 id = stored.value(1).toLongLong();
    // The lowest ordinal wins, and on a tie the smaller row id. Example: "A#3" for row 9 and "A#1"
    // for row 12 give row 12.
    if (row < 0 || ordinal < lowest || (ordinal == lowest && id < row)) {
      earlier = ident;
      row = id;
      lowest = ordinal;
    }
  }
  if (row < 0)
    return -1;
  const TSystemAccessScope own;  // the import's own bookkeeping
  TClientSQL rename(ADb, IdentTable, csaUpdate);
  // Only the ident text is renamed; the stored recordid stays, so the next lookup of AIdent finds
  // this row directly.
  rename.AddField(QStringLiteral("ident"), AIdent);
  rename.Filters().AddFilter(QStringLiteral("basetable"), ATable.Name);
  rename.Filters().AddFilter(QStringLiteral("source"), NotNull(ASource));
  rename.Filters().AddFilter(QStringLiteral("ident"), earlier);
  rename.Execute();
  return row;
}

void TCustomXMLImportProcessor::KeepIdentity(TDatabase& ADb, const QString& ATable, const QString& ASource,
                                             const QString& AIdent, qint64 AID)
{
  // Nothing is written when the identity already names AID.
  if (FindIdentity(ADb, ATable, ASource, AIdent) == AID)
    return;
  const TSystemAccessScope own;  // the import's own bookkeeping
  // Delete and then insert, so this method leaves one identity row for table, source and ident.
  TClientSQL remove(ADb, IdentTable, csaDelete);
  remove.Filters().AddFilter(QStringLiteral("basetable"), ATable);
  remove.Filters().AddFilter(QStringLiteral("source"), NotNull(ASource));
  remove.Filters().AddFilter(QStringLiteral("ident"), NotNull(AIdent));
  remove.Execute();
  TClientSQL insert(ADb, IdentTable, csaInsert);
  insert.AddField(QStringLiteral("basetable"), ATable);
  insert.AddField(QStringLiteral("source"), NotNull(ASource));
  insert.AddField(QStringLiteral("ident"), AIdent);
  insert.AddField(QStringLiteral("recordid"), AID);
  insert.Execute();
}

QVariant TCustomXMLImportProcessor::ResolveReference(TXMLImportPartHandler& APart, const QString& AItemName,
                                                     const TCatalogueField& AField, const QString& ATable,
                                                     const TXMLDataStore& AData, const QString& AText,
                                                     const QString& ASource, bool AMayInsert)
{
  // A blank reference is null, not an error.
  const QString text = AText.trimmed();
  if (text.isEmpty())
    return QVariant();
  TDatabase& db = APart.Session().Database();
  const TCatalogueSchema* lookup =
      AField.LookupTable.isEmpty() ? nullptr : db.Catalogue().FindSchema(QStringLiteral("@table:") + AField.LookupTable);
  // A companion attribute named with RefIdSuffix says the text is already the referenced row's
  // key.
  const bool byRefID = AData.IndexOf(AField.Name + RefIdSuffix) >= 0;
  if (!AField.LookupTable.isEmpty() && !lookup && !byRefID)
    throw Exception(QStringLiteral("field \"%1\" refers to the unknown table \"%2\"").arg(AField.Name, AField.LookupTable));
  // A reference names a row its user sees, however it names it (its key, its identity, its display or match
  // fields): pointing a row at one hidden from him would book on it, or show it to him through his own row.
  // The choice among the rows does not depend on who imports; a hidden answer is refused.
  const auto visible = [&](qint64 AID) -> qint64 {
    // HiddenRows answers which of the given rows the session's user may not see; any hidden row
    // refuses the reference.
    if (lookup && AID > 0 && !APart.Session().HiddenRows(lookup->Name, {AID}).isEmpty())
      throw Exception(DataImportText("RowNotVisible").arg(AField.Name, lookup->Name, text));
    return AID;
  };
  // Without a look-up table, or with a refid, the text is converted as it stands; only a numeric
  // result is checked for visibility.
  if (byRefID || !lookup) {
    const QVariant value = TextToFieldValue(AField, text);
    bool isNumber = false;
    const qint64 id = value.toLongLong(&isNumber);
    if (isNumber)
      visible(id);
    return value;
  }
  const QString table = lookup->Name;

  TDBSchemaFilters filters;
  bool matches = true;  // false when no column compared can hold the text: no row matches
  // Source fields come from the attribute named with SourceFieldSuffix and are mapped to the
  // table's names.
  const QStringList sourceFields = MapFieldNames(table, SplitList(AData.Value(AField.Name + SourceFieldSuffix)));
  const int mode = LookupValueMode(AItemName, AField.Name);
  QString matchField = AField.LookupDisplayField;
  // In mode 3, an export field set for the item replaces the display field as the column to match.
  if (mode == 3 && !LookupExportField(AItemName, AField.Name).isEmpty())
    matchField = LookupExportField(AItemName, AField.Name);
  if (!sourceFields.isEmpty()) {
    for (const QString& name : sourceFields)
      lookup->Field(name);  // unknown names raise, naming table and field
    // Any one field equal to the text, or two of them equal to the text's two halves at a blank
    // ("Max Muster": first name and name, either way round).
    filters.AddFilterGroup(qfgOpen);
    bool first = true;
    for (const QString& name : sourceFields) {
      // A field that cannot hold the text gets no condition, which avoids comparing, say, a word
      // with a number column.
      if (!TQVLookupInfo::CanHold(*lookup, name, text))
        continue;
      filters.AddFilter(name, text, qftEqual, first ? qflAnd : qflOr);
      first = false;
    }
    // Every blank is tried in turn. Example: "Max Muster" with fields first and name adds (first =
    // Max and name = Muster) or (name = Max and first = Muster).
    for (int blank = text.indexOf(QLatin1Char(' ')); blank > 0; blank = text.indexOf(QLatin1Char(' '), blank + 1)) {
      const QString left = text.left(blank).trimmed();
      const QString right = text.mid(blank + 1).trimmed();
      for (const QString& a : sourceFields)
        for (const QString& b : sourceFields) {
          if (a == b || !TQVLookupInfo::CanHold(*lookup, a, left) || !TQVLookupInfo::CanHold(*lookup, b, right))
            continue;
          filters.AddFilterGroup(qfgOpen, first ? qflAnd : qflOr);
          filters.AddFilter(a, left);
          filters.AddFilter(b, right);
          filters.AddFilterGroup(qfgClose);
          first = false;
        }
    }
    filters.AddFilterGroup(qfgClose);
    // If no condition was added, first is still true and no row can match.
    matches = !first;
  } else {
    // The referenced row's import ident of the same source, else its display value.
    const qint64 id = mode == 0 ? FindIdentity(db, table, ASource, text) : -1;
    if (id > 0)
      return visible(id);
    // AddMatchFilters answers whether it could add any condition; without one the search is
    // skipped.
    matches = TQVLookupInfo::AddMatchFilters(filters, *lookup, {matchField.isEmpty() ? lookup->KeyField : matchField}, text);
  }
  const QStringList assignments = SplitList(AData.Value(AField.Name + OptAssignmentsSuffix));
  TQVXMLImportContainer& container = APart.Container();
  const TQVXMLImportLookupHandlerItem* handler = container.FindLookupHandler(table);
  // The rows the match conditions find among those the assignments and the container allow.
  const auto select = [&](TDBSchemaFilters AFilters) {
    // Assignments narrow the rows with two nested sub-selects: the key must be an addressid of a
    // link whose assignmentid belongs to an assignment whose descr is in the list.
    if (!assignments.isEmpty() && db.Catalogue().SchemaExists(AddressAssignmentLinks)) {
      TDBSchemaFilters& links = AFilters.AddSubSelectFilter(lookup->KeyField, AddressAssignmentLinks, QStringLiteral("addressid"));
      TDBSchemaFilters& names = links.AddSubSelectFilter(QStringLiteral("assignmentid"), QStringLiteral("adr_assignments"), QStringLiteral("id"));
      names.AddFilter(QStringLiteral("descr"), QVariant(QVariantList(assignments.cbegin(), assignments.cend())), qftIn);
    }
    // The container may narrow the filters further before the rows are selected.
    if (handler && container.OnLookupDataCustomFilter)
      container.OnLookupDataCustomFilter(container, *handler, AField, AFilters, APart, AData);
    return SelectIDs(db, table, AFilters);
  };
  // Without match conditions no query runs and no row is found.
  QList<qint64> ids = matches ? select(filters) : QList<qint64>();
  // A text that names no row by a computed display may name one by the columns shown before it.
  const TCatalogueField* display = sourceFields.isEmpty() && !matchField.isEmpty() ? lookup->FindField(matchField) : nullptr;
  // Only a display field with MatchAlso columns gets this second search, and only when the first
  // found nothing.
  if (ids.isEmpty() && display && !display->MatchAlso.isEmpty()) {
    TDBSchemaFilters also;
    if (TQVLookupInfo::AddMatchFilters(also, *lookup, display->MatchAlso, text))
      ids = select(also);
  }
  if (ids.size() == 1)
    return visible(ids.first());
  // More than one match is an error that gives the number of rows, not a guess.
  if (ids.size() > 1)
    throw Exception(DataImportText("RowsMatch").arg(AField.Name).arg(ids.size()).arg(table, text));
  // Documents written while the field was a plain id hold the row's key: a whole number that no display
  // value matches names the row with that key, when there is one. Ids are above 0: 0 or less names no row
  // but "none" (or "every"), as such columns read it, and is taken as it stands, never inserted.
  bool isNumber = false;
  // Example: text "0" or "-3" is answered as that number without a query; "17" with no source
  // fields and mode 0 answers row 17 when exactly one row has that key.
  const qint64 key = text.toLongLong(&isNumber);
  if (isNumber && key <= 0)
    return key;
  if (isNumber && sourceFields.isEmpty() && mode == 0 && !lookup->KeyField.isEmpty()) {
    TDBSchemaFilters byKey;
    byKey.AddFilter(lookup->KeyField, key);
    if (SelectIDs(db, table, byKey).size() == 1)
      return visible(key);
  }
  // A table the import inserts into takes the value into the item's first match field, if it names any.
  const bool insertsHere = APart.Session().Options().InsertLookups.contains(table, Qt::CaseInsensitive) && sourceFields.size() <= 1;
  // A single source field takes the inserted text; otherwise the match field does.
  QString insertField = sourceFields.isEmpty() ? matchField : sourceFields.first();
  // A computed display is not written: the text goes into the first column it is matched by besides.
  if (display && display->IsGenerated())
    insertField = display->MatchAlso.value(0);
  // Inserting needs permission from the caller, a look-up handler for the table, a column to
  // write, and either no source fields or a table listed in InsertLookups.
  if (AMayInsert && handler && (sourceFields.isEmpty() || insertsHere) && !insertField.isEmpty()) {
    // A new look-up value: inserted, then completed by the container.
    TClientSQL insert(db, table, csaInsert);
    insert.AddField(insertField, text);
    // Execute answers the new row's key, which the container and the caller both receive.
    const qint64 id = insert.Execute();
    if (container.OnLookupValueInserted)
      container.OnLookupValueInserted(container, *handler, AField, id, APart, AData);
    APart.Session().Log(DataImportText("ValueAdded").arg(APart.PartName(), text, table));
    return id;
  }
  // No match and no insert: the reference is refused, naming field, table and text.
  throw Exception(DataImportText("NoRowMatches").arg(AField.Name, table, text));
}

qint64 TCustomXMLImportProcessor::ImportData(TXMLImportPartHandler& APartHandler, const QString& AItemName,
                                             const TXMLDataStore& AData, const QString& ASchema,
                                             const QString& ASourceField, const QString& AIdentField,
                                             const QString& ACaption, const QString& AKeyField, bool /*AReserved*/,
                                             const TXMLDataStore* AExtra, bool AStandAlone, qint64 /*ADefaultID*/,
                                             TXMLImportOptionSet /*AOptions*/)
{
  TQVXMLImportSession& session = APartHandler.Session();
  TDatabase& db = session.Database();
  // Target raises for unknown schemas, views and tables without a key, before anything is read or
  // written.
  const TTarget target = Target(db, ASchema);
  const QString table = target.Table->Name;
  // Extra values and mappings are applied first, then the attribute names are mapped for the
  // table.
  TXMLDataStore data = MapAttributeNames(table, Merge(AItemName, AData, AExtra));

  const QString keyText = data.Value(MapFieldName(table, AKeyField));
  // Example with key text "17": "Invoice %s" gives "Invoice 17", "Invoice" gives "Invoice 17", and
  // an empty caption with an empty key gives "".
  session.LastCaption = ACaption.contains(QLatin1String("%s")) ? QString(ACaption).replace(QLatin1String("%s"), keyText)
                                                                : (ACaption + QLatin1Char(' ') + keyText).trimmed();
  QString source = data.Value(ASourceField);
  // An item without its own source takes the part's importsource attribute.
  if (source.isEmpty())
    source = APartHandler.PartAttributes().Value(QStringLiteral("importsource"));
  QString ident = data.Value(AIdentField);
  FLastImported = TImportedItem();
  QString identJoined;  // the values of an identity made from "identfields"
  QString writtenJoined;  // the same values as written, as the last version joined them
  QString writtenIdent;   // its identity, when it differs
  const QStringList identFields = APartHandler.IdentFields();
  // An identity is built only when the item carries none and the part names identity fields.
  if (ident.isEmpty() && !identFields.isEmpty()) {
    QStringList values;
    // An item under a parent row (its reference given with "--refid") is one of that parent's: equal
    // items of two parents stay apart.
    if (AExtra && !AStandAlone)
      for (int i = 0; i < AExtra->Count(); ++i)
        if (AExtra->IndexOf(AExtra->Name(i) + RefIdSuffix) >= 0)
          values << AExtra->Name(i) + QLatin1Char('=') + AExtra->Value(AExtra->Name(i));
    // An item is known by what it says, never by the bytes of the file it came in.
    QStringList fields, written;
    // Identity fields are read under the table's field names, so the values come from the mapped
    // data.
    for (const QString& name : identFields) {
      fields << MapFieldName(table, name);
      written << data.Value(fields.last());
    }
    QStringList meant = written;
    // meant may differ from written after IdentityValues; the identity uses meant, and
    // writtenJoined keeps the written form for finding older identities.
    IdentityValues(APartHandler, AItemName, fields, data, meant);
    FLastImported.IdentValues = meant;
    identJoined = (values + meant).join(QLatin1Char('|'));
    writtenJoined = (values + written).join(QLatin1Char('|'));
    // The ordinal counts equal items within their group (a pre-processor's input file), else the document.
    const QString group = data.Value(QStringLiteral("qvxml_identgroup"));
    FLastImported.Group = group;
    // The ordinal keeps equal items in one group apart: two items with the same values get
    // different ordinals, so each keeps its own row.
    const int ordinal = session.NextIdentOrdinal(APartHandler.PartName(), group + QLatin1Char('\n') + identJoined);
    ident = QStringLiteral("%1#%2").arg(identJoined).arg(ordinal);
    if (writtenJoined != identJoined) {
      // The "written" prefix keeps this count separate from the one for the meant values, so both
      // run in step for the same items.
      const int writtenOrdinal =
          session.NextIdentOrdinal(APartHandler.PartName(), QStringLiteral("written\n") + group + QLatin1Char('\n') + writtenJoined);
      writtenIdent = QStringLiteral("%1#%2").arg(writtenJoined).arg(writtenOrdinal);
    }
  }
  // Example: "line_ident" gives "line", whose "line_source", "line_ident" and "line_sourcefields"
  // attributes are skipped below as bookkeeping.
  const QString identBase = AIdentField.endsWith(QLatin1String("_ident")) ? AIdentField.chopped(6) : AIdentField;

  // The values of the row: attributes that are fields of the schema and of its table.
  struct TValue {
    const TCatalogueField* Field;
    QVariant Value;
  };
  QList<TValue> values;
  QList<TValue> parents;
  for (int i = 0; i < data.Count(); ++i) {
    const QString name = data.Name(i);
    // Import-internal attributes, double-dash companions and the item's source and identity
    // attributes never become field values.
    if (name.startsWith(QLatin1String("qvxml_")) || name.contains(QLatin1String("--")) ||
        name.endsWith(QLatin1String("_sourcefields")) || name == ASourceField || name == AIdentField ||
        name == identBase + QLatin1String("_source") || name == identBase + QLatin1String("_ident"))
      continue;
    const TCatalogueField* declared = target.Schema->FindField(name);
    const TCatalogueField* field = target.Table->FindField(name);
    // An attribute is written only if both the schema and its table know it; the key and the row
    // version are never written from the item.
    if (!declared || !field || field->Name.compare(target.Table->KeyField, Qt::CaseInsensitive) == 0 ||
        field->Name == TCatalogueSchema::RowVersionField()) {
      // An attribute that only identifies the item (the statement's insurer and period) is used, not lost.
      if (!identFields.contains(name, Qt::CaseInsensitive) && !FConsumed.contains(Key(AItemName, name)))
        APartHandler.ReportUndeclared(name, target.Schema->Name);
      continue;
    }
    // Read-only fields of the schema are dropped without a report.
    if (declared->Kind == TCatalogueField::ReadOnlyKind)
      continue;
    const QString text = FieldText(data, i);
    QVariant value;
    // A blob takes the raw bytes, not their decoded text.
    if (field->Type == TDbType::Blob)
      value = data.Entry(i).Value;
    else if (field->Type == TDbType::Id) {
      // An import schema may name the look-up its table's column lacks.
      TCatalogueField reference = *field;
      // The copy takes the schema's look-up without changing the catalogue's field.
      if (declared->IsLookup()) {
        reference.LookupTable = declared->LookupTable;
        reference.LookupDisplayField = declared->LookupDisplayField;
      }
      value = ResolveReference(APartHandler, AItemName, reference, table, data, text, source);
    }
    else
      value = ImportedFieldValue(*field, text, ColumnDecimals(target.Table->Name, field->Name));
    values << TValue{field, value};
    // A value given in AExtra together with its refid companion names the parent row; it narrows
    // the match-field search below.
    if (AExtra && AExtra->IndexOf(name) >= 0 && AExtra->IndexOf(name + RefIdSuffix) >= 0)
      parents << TValue{field, value};
  }

  const bool updateCheck = APartHandler.UpdateCheck();
  qint64 rowID = -1;
  // Without the update check, knownIdentity stays 0 and no existing row is looked for, so every
  // item is inserted.
  qint64 knownIdentity = 0;  // 0 not looked up, -1 none, else the row the identity names
  if (updateCheck) {
    if (!ident.isEmpty()) {
      // Lookups run in order: the stored identity, a row this database exported itself, the
      // identity as last written, and finally adoption of an earlier identity.
      qint64 known = FindIdentity(db, table, source, ident);
      if (known < 0)
        known = OwnRowOf(db, *target.Table, source, ident);
      if (known < 0 && !writtenIdent.isEmpty()) {
        // The identity the last version stored with the values as written: taken over, whatever became of
        // the row since (a line booked late had its value date moved).
        known = FindIdentity(db, table, source, writtenIdent);
        if (known > 0) {
          const TSystemAccessScope own;  // the import's own bookkeeping
          TClientSQL rename(db, IdentTable, csaUpdate);
          rename.AddField(QStringLiteral("ident"), ident);
          rename.Filters().AddFilter(QStringLiteral("basetable"), table);
          rename.Filters().AddFilter(QStringLiteral("source"), NotNull(source));
          rename.Filters().AddFilter(QStringLiteral("ident"), writtenIdent);
          rename.Execute();
        }
      }
      knownIdentity = known > 0 ? known : -1;
      if (known > 0) {
        TDBSchemaFilters byID;
        byID.AddFilter(target.Table->KeyField, known);
        // If the identity names an existing row, that row is the item's. If the row is gone and
        // the item is not listed as staying removed, a new row is inserted and the identity is
        // moved to it below.
        if (!SelectIDs(db, table, byID).isEmpty())
          rowID = known;
        else if (FRemovedStayRemoved.contains(AItemName)) {
          // A user removed the row the item names: it is not brought back.
          APartHandler.CountRow(qroSkipped);
          session.Log(DataImportText("ItemRemoved").arg(APartHandler.PartName(), session.LastCaption).arg(known));
          FLastImported.Row = known;
          FLastImported.Removed = true;
          session.LastWrittenID = -1;
          return -1;
        }
      }
      // Adoption applies only to identities built from identity fields; its values are the
      // converted values of those fields.
      if (known < 0 && !identJoined.isEmpty()) {
        QList<std::pair<const TCatalogueField*, QVariant>> identValues;
        for (const QString& name : identFields)
          for (const TValue& v : values)
            if (v.Field->Name.compare(MapFieldName(table, name), Qt::CaseInsensitive) == 0)
              identValues.append({v.Field, v.Value});
        rowID = AdoptEarlierIdentity(db, *target.Table, source, writtenJoined, ident, identValues);
      }
      // The adopted identity was already renamed, so knownIdentity equals rowID and the identity
      // is not written again below.
      if (rowID > 0 && knownIdentity < 0)
        knownIdentity = rowID;
    }
    // Match fields from the "_sourcefields" attribute find a row when no identity did.
    const QStringList matchFields = MapFieldNames(table, SplitList(data.Value(identBase + QLatin1String("_sourcefields"))));
    if (rowID < 0 && !matchFields.isEmpty()) {
      TDBSchemaFilters filters;
      for (const QString& name : matchFields) {
        const TCatalogueField& field = target.Table->Field(name);
        QVariant value;
        bool found = false;
        // A field's converted value is used when the item gives it; otherwise its attribute text
        // is converted here.
        for (const TValue& v : values)
          if (v.Field == &field) {
            value = v.Value;
            found = true;
          }
        if (!found)
          value = TextToFieldValue(field, data.Value(field.Name));
        filters.AddFilter(field.Name, value);
      }
      // Unless the item stands alone, its parent values narrow the match, so equal items of two
      // parents find their own rows.
      if (!AStandAlone)
        for (const TValue& parent : parents)
          filters.AddFilter(parent.Field->Name, parent.Value);
      QList<qint64> candidates = SelectIDs(db, table, filters);
      if (!ident.isEmpty() && !candidates.isEmpty()) {
        // A row carrying another identity of this source belongs to another item.
        TDBSchemaFilters others;
        others.AddFilter(QStringLiteral("basetable"), table);
        others.AddFilter(QStringLiteral("source"), NotNull(source));
        others.AddFilter(QStringLiteral("ident"), ident, qftNotEqual);
        QVariantList ids;
        for (qint64 id : candidates)
          ids << id;
        others.AddFilter(QStringLiteral("recordid"), QVariant(ids), qftIn);
        TClientSQL sql(db, IdentTable, csaSelect);
        sql.AddField(QStringLiteral("recordid"));
        sql.Filters() = others;
        sql.Execute();
        for (const QVariantList& row : sql.Rows())
          candidates.removeAll(row.value(0).toLongLong());
      }
      // Several candidates are an error; none leaves rowID at -1, so the item is inserted.
      if (candidates.size() > 1)
        throw Exception(DataImportText("RowsMatchFields").arg(candidates.size()).arg(table, matchFields.join(QStringLiteral(", "))));
      if (candidates.size() == 1)
        rowID = candidates.first();
    }
  }

  // A row the importing user may not see is never changed through the import (nor through its identity).
  if (rowID > 0 && !session.HiddenRows(table, {rowID}).isEmpty())
    throw Exception(DataImportText("RowHidden").arg(table));
  if (rowID > 0) {
    // One read of the row: whether a pass settled it, and the values the item would write.
    const bool hasSettled = target.Table->FindField(SettledField) != nullptr;
    TClientSQL read(db, table, csaSelect);
    if (hasSettled)
      read.AddField(SettledField);
    for (const TValue& v : values)
      read.AddField(v.Field->Name);
    read.Filters().AddFilter(target.Table->KeyField, rowID);
    // With no columns to read, no query runs and current is empty.
    if (!read.FieldNames().isEmpty())
      read.Execute();
    const QVariantList current = read.Rows().value(0);
    const int offset = hasSettled ? 1 : 0;
    // A settled row is skipped without writing, but its identity is still kept below.
    if (hasSettled && current.value(0).toLongLong() > 0) {
      APartHandler.CountRow(qroSkipped);
      session.Log(DataImportText("ItemSettled").arg(APartHandler.PartName(), session.LastCaption).arg(rowID));
    } else if (LeaveFoundRow(APartHandler, AItemName, table, rowID)) {
      APartHandler.CountRow(qroUnchanged);
    } else if (APartHandler.ModifyExisting()) {
      TClientSQL update(db, table, csaUpdate);
      for (int k = 0; k < values.size(); ++k) {
        const TValue& v = values[k];
        const QVariant& stored = current.value(offset + k);
        // With KeepExisting, a stored non-empty value is never overwritten.
        if ((FieldOptions(AItemName, v.Field->Name) & xfoKeepExisting) && !stored.isNull() && !stored.toString().isEmpty())
          continue;
        // Only values that differ by SameValue are written, so an item equal to its row counts as
        // unchanged and issues no update.
        if (!SameValue(*v.Field, stored, v.Value))
          update.AddField(v.Field->Name, v.Value);
      }
      update.Filters().AddFilter(target.Table->KeyField, rowID);
      if (update.FieldNames().isEmpty()) {
        APartHandler.CountRow(qroUnchanged);
      } else {
        update.Execute();
        APartHandler.CountRow(qroUpdated);
      }
    } else {
      APartHandler.CountRow(qroSkipped);
    }
  } else {
    // A new row takes every converted value; Execute answers its key.
    TClientSQL insert(db, table, csaInsert);
    for (const TValue& v : values)
      insert.AddField(v.Field->Name, v.Value);
    rowID = insert.Execute();
    APartHandler.CountRow(qroInserted);
    FLastImported.Inserted = true;
  }
  FLastImported.Row = rowID;
  // knownIdentity 0 means the identity was not read (no update check), so KeepIdentity reads and
  // writes it. Otherwise -1 inserts it, and a different row updates it. Example: identity for
  // removed row 7, new row 12 moves it to 12.
  if (!ident.isEmpty() && knownIdentity == 0) {
    KeepIdentity(db, table, source, ident, rowID);
  } else if (!ident.isEmpty() && knownIdentity != rowID) {
    // The identity was read above: it is written without reading it again.
    const TSystemAccessScope own;  // the import's own bookkeeping
    TClientSQL keep(db, IdentTable, knownIdentity > 0 ? csaUpdate : csaInsert);
    if (knownIdentity > 0) {
      keep.Filters().AddFilter(QStringLiteral("basetable"), table);
      keep.Filters().AddFilter(QStringLiteral("source"), NotNull(source));
      keep.Filters().AddFilter(QStringLiteral("ident"), NotNull(ident));
    } else {
      keep.AddField(QStringLiteral("basetable"), table);
      keep.AddField(QStringLiteral("source"), NotNull(source));
      keep.AddField(QStringLiteral("ident"), NotNull(ident));
    }
    keep.AddField(QStringLiteral("recordid"), rowID);
    keep.Execute();
  }
  // The part learns every written row, including skipped and unchanged ones.
  APartHandler.NoteWritten(table, rowID);
  session.LastWrittenID = rowID;
  return rowID;
}

qint64 TCustomXMLImportProcessor::ImportChildData(const QString& APart, const QString& AItemName,
                                                  const TXMLDataStore& AData, const QString& /*AIdentField*/)
{
  TQVXMLImportSession& session = Session();
  // The child part's handler begins with empty data before the container's callbacks see the item.
  TXMLImportPartHandler& child = session.ChildPartHandler(APart, AItemName);
  child.BeginAsChild(TXMLDataStore());
  TQVXMLImportContainer& container = child.Container();
  TXMLImportPartHandler* caller = session.CurrentPart();
  // LastWrittenID is reset first, so -1 is answered when the child writes no row.
  session.LastWrittenID = -1;
  session.SetCurrentPart(&child);
  try {
    if (container.OnImportData)
      container.OnImportData(container, child, AItemName, AData);
    if (container.OnEndChildPart)
      container.OnEndChildPart(container, child, AItemName);
  } catch (...) {
    // The caller's part is restored before the exception passes on, so the session is not left on
    // the child.
    session.SetCurrentPart(caller);
    throw;
  }
  session.SetCurrentPart(caller);
  return session.LastWrittenID;
}

QVariant TCustomXMLImportProcessor::GetNativeFieldValue(const QString& ASchema, const QString& AField,
                                                        const TXMLDataStore& AData, int AIndex,
                                                        const QString& AItemName, const QString& AIdentField,
                                                        const QString& ASourceField, const QVariant& ADefault)
{
  // ADefault is answered for an index out of range, a field the table lacks, a blank text, a
  // failed conversion or a null result.
  if (AIndex < 0 || AIndex >= AData.Count())
    return ADefault;
  TQVXMLImportSession& session = Session();
  const TTarget target = Target(session.Database(), ASchema);
  const TCatalogueField* field = target.Table->FindField(AField);
  if (!field)
    return ADefault;
  const QString text = FieldText(AData, AIndex);
  if (text.trimmed().isEmpty())
    return ADefault;
  Q_UNUSED(AIdentField);
  QVariant value;
  try {
    if (field->Type == TDbType::Id && session.CurrentPart())
      value = ResolveReference(*session.CurrentPart(), AItemName, *field, target.Table->Name, AData, text,
                               AData.Value(ASourceField), false);
    else
      value = TextToFieldValue(*field, text);
  } catch (const Exception&) {
    return ADefault;  // a value that names no row has no native value
  }
  return value.isNull() ? ADefault : value;
}

QVariant TCustomXMLImportProcessor::GetNativeVirtualFieldValue(const QString& ATableSchema, const TXMLDataStore& AData,
                                                               int AIndex, const QString& /*AItemName*/,
                                                               const QString& /*AIdentField*/,
                                                               const QString& ASourceField, bool& AFound)
{
  // AFound is true only when the row exists and the user sees it; every other case answers null
  // with AFound false.
  AFound = false;
  if (AIndex < 0 || AIndex >= AData.Count())
    return QVariant();
  TQVXMLImportSession& session = Session();
  TDatabase& db = session.Database();
  const TTarget target = Target(db, ATableSchema);
  const QString text = FieldText(AData, AIndex).trimmed();
  if (text.isEmpty())
    return QVariant();
  const QString name = AData.Name(AIndex);
  qint64 id = -1;
  // With a refid companion the text is the key itself; otherwise it is looked up as an identity of
  // the item's source.
  if (AData.IndexOf(name + RefIdSuffix) >= 0) {
    bool ok = false;
    id = text.toLongLong(&ok);
    if (!ok)
      return QVariant();
  } else {
    id = FindIdentity(db, target.Table->Name, AData.Value(ASourceField), text);
  }
  if (id <= 0)
    return QVariant();
  TDBSchemaFilters byID;
  byID.AddFilter(target.Table->KeyField, id);
  // An id that names no existing row is treated as not found.
  if (SelectIDs(db, target.Table->Name, byID).isEmpty())
    return QVariant();
  // What is attached to a row is attached only to one its user sees.
  if (!session.HiddenRows(target.Table->Name, {id}).isEmpty())
    throw Exception(DataImportText("RowNotVisibleAttached").arg(target.Table->Name));
  AFound = true;
  return id;
}

void TCustomXMLImportProcessor::DoFileImportError(const QString& AText, bool AIsError)
{
  TQVXMLImportSession& session = Session();
  TXMLImportPartHandler* part = session.CurrentPart();
  const QString partName = part ? part->PartName() : QString();
  session.Log(DataImportText("FileLine").arg(partName).arg(part ? part->CurrentLine() : 0).arg(AText));
  // Only errors count as failures; other texts are just logged.
  if (AIsError)
    session.CountFailed(partName);
}

namespace {

// A name inside the record's folder: no "..", no absolute path, no drive or separator where a plain
// name is asked for.
bool SafeRelative(const QString& APath, bool AAllowFolders)
{
  // An empty path is allowed only as a folder, which means the record's own folder.
  if (APath.isEmpty())
    return AAllowFolders;
  // Examples: "C:x" is refused by its colon and "/x" as absolute; "sub/doc.pdf" passes as a folder
  // but not as a plain name; "a/../b" and "./a" are refused by their parts.
  if (QDir::isAbsolutePath(APath) || APath.contains(QLatin1Char(':')) || APath.startsWith(QLatin1Char('/')) ||
      APath.startsWith(QLatin1Char('\\')))
    return false;
  if (!AAllowFolders && (APath.contains(QLatin1Char('/')) || APath.contains(QLatin1Char('\\'))))
    return false;
  for (const QString& part : QString(APath).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/')))
    if (part == QLatin1String("..") || part == QLatin1String("."))
      return false;
  return true;
}

bool Below(const QString& AFile, const QString& AFolder)
{
  if (AFolder.isEmpty())
    return false;
  // Canonical paths resolve links and are empty for missing files, so a file that does not exist
  // is never below.
  const QString folder = QFileInfo(AFolder).canonicalFilePath();
  const QString file = QFileInfo(AFile).canonicalFilePath();
  // The appended "/" keeps "/input/x" from counting as below "/in"; the folder itself is not below
  // itself.
  return !folder.isEmpty() && !file.isEmpty() && file.startsWith(folder + QLatin1Char('/'));
}

}  // namespace

bool TCustomXMLImportProcessor::ImportFileToDocuments(const TXMLDataStore& AData)
{
  TQVXMLImportSession& session = Session();
  const TQVXMLImportOptions& options = session.Options();
  // Backslashes become slashes so the attachment path reads the same on every platform.
  const QString attachment = AData.Value(QStringLiteral("attachmentfile")).replace(QLatin1Char('\\'), QLatin1Char('/'));
  const int contentIndex = AData.IndexOf(QStringLiteral("filecontent"));
  QString name = AData.Value(QStringLiteral("filename"));
  const QString ext = AData.Value(QStringLiteral("fileext"));
  // Without a filename the attachment's file name is used; otherwise the extension gets a dot if
  // it lacks one, so "report" and "pdf" give "report.pdf".
  if (name.isEmpty())
    name = QFileInfo(attachment).fileName();
  else if (!ext.isEmpty())
    name += ext.startsWith(QLatin1Char('.')) ? ext : QLatin1Char('.') + ext;
  const QString destPath = AData.Value(QStringLiteral("destpath")).trimmed();
  const auto fail = [&](const QString& AWhy) {
    DoFileImportError(QStringLiteral("File \"%1\" error: %2").arg(attachment.isEmpty() ? name : attachment, AWhy), true);
    return false;
  };
  // The name and the destination are checked before any file is read.
  if (name.isEmpty() || !SafeRelative(name, false))
    return fail(QStringLiteral("the document name '%1' is not allowed").arg(name));
  if (!SafeRelative(destPath, true))
    return fail(QStringLiteral("the destination path '%1' leaves the record's documents").arg(destPath));
  QByteArray data;
  // Inline content wins over an attachment file when the item gives both.
  if (contentIndex >= 0) {
    data = AData.Entry(contentIndex).Value;
  } else if (!attachment.isEmpty()) {
    const QString programFolder = QCoreApplication::applicationDirPath();
    QString path = attachment;
    // A "$APP$" prefix stands for the program folder; other relative paths are taken from the
    // input folder.
    if (path.startsWith(QLatin1String("$APP$"), Qt::CaseInsensitive))
      path = programFolder + QLatin1Char('/') + path.mid(5);
    else if (QDir::isRelativePath(path))
      path = QDir(options.InputFolder).absoluteFilePath(path);
    // The resolved file must lie below the input folder, the attachment folder or the program
    // folder.
    if (!Below(path, options.InputFolder) && !Below(path, options.AttachmentFolder) && !Below(path, programFolder))
      return fail(QStringLiteral("attachments are read only below the input's folder, the attachment folder or the program folder"));
    QString cause;
    // Reading is capped at MaxAttachmentBytes; the reason for any failure goes into the log.
    if (!ReadRegularFile(path, MaxAttachmentBytes, data, cause))
      return fail(cause);
  } else {
    return fail(QStringLiteral("the item has neither filecontent nor attachmentfile"));
  }
  // Without a record's document path there is nowhere to write.
  if (FDocAdminPlugin.Path().isEmpty())
    return fail(QStringLiteral("no record is chosen for the document"));
  QDir folder(FDocAdminPlugin.Path());
  if (!destPath.isEmpty())
    folder.setPath(folder.absoluteFilePath(destPath));
  // Missing folders of the destination path are created first.
  if (!folder.mkpath(QStringLiteral(".")))
    return fail(QStringLiteral("cannot create the folder '%1'").arg(folder.absolutePath()));
  QString error;
  if (!WriteWholeFile(folder.absoluteFilePath(name), data, error))
    return fail(error);
  return true;
}
