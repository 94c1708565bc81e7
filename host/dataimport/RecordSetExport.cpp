/*
 * Writes record sets as QVXML parts. WriteRecordSet opens a part element carrying the row count,
 * reads rows in pages ordered by key, and has a TRecordSetPartWriter turn each row into one item
 * element whose attributes are field values as XML text, mapping-helper outputs, and a source and
 * ident taken from nwm_importidents or made from the database GUID and the row id. An optional
 * callback may change the field list, the output names and a row's values, and may write inside
 * each item. ApplyXMLWriterFilter narrows a record set by the writer's export variables, and
 * TQVXMLExportContext keeps, per thread, the parts being exported and the callbacks run once a
 * document is written.
 */
#include "host/dataimport/RecordSetExport.h"

#include "host/rtl/ModuleState.h"

#include "host/data/Catalogue.h"
#include "host/data/CatalogueSchema.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/data/SchemaFilters.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/framework/SettingsStore.h"
#include "host/qvxml/IQVXMLWriter.h"
#include "host/qvxml/QVXMLWriterParams.h"
#include "host/qvxml/XMLValueTexts.h"
#include "host/rtl/Exceptions.h"

#include <QRegularExpression>

namespace {

// The filter list's type is registered while this library loads: a module loaded at run time that puts
// filters into a variant then takes this record, and leaves none of its own in Qt's type registry, where
// it would dangle once the module is unloaded.
[[maybe_unused]] const int SchemaFiltersType = qRegisterMetaType<TDBSchemaFilters>();

// Rows read per page: enough to keep the round trips few, few enough to keep memory flat.
constexpr int PageSize = 500;

void Check(IQVXMLWriter* AWriter, bool AOk)
{
  // A writer call that returned false becomes an exception with the writer's error text, or a
  // generic text when it gave none.
  if (!AOk)
    throw Exception(AWriter->Get_ErrorText().isEmpty() ? QStringLiteral("the writer failed") : AWriter->Get_ErrorText());
}

// The table whose rows a schema shows: a view's access table, an import schema's table, else itself.
QString BaseTableOf(const TCatalogueSchema& ASchema)
{
  if (ASchema.Kind == TCatalogueSchema::skView && !ASchema.AccessTable.isEmpty())
    return ASchema.AccessTable;
  if (ASchema.Kind == TCatalogueSchema::skImport && !ASchema.BaseTable.isEmpty())
    return ASchema.BaseTable;
  return ASchema.Name;
}

// The import identities of a page's rows: id -> (source, ident), the first kept for each row.
QHash<qint64, QPair<QString, QString>> Identities(TDatabase& ADb, const QString& ATable, const QVariantList& AIDs)
{
  QHash<qint64, QPair<QString, QString>> result;
  // Without the identity table, or for an empty page, the map stays empty and WriteRow falls back
  // to the database GUID and the row id.
  if (AIDs.isEmpty() || !ADb.Catalogue().SchemaExists(QStringLiteral("nwm_importidents")))
    return result;
  TClientSQL sql(ADb, QStringLiteral("nwm_importidents"), csaSelect);
  sql.AddField(QStringLiteral("recordid"));
  sql.AddField(QStringLiteral("source"));
  sql.AddField(QStringLiteral("ident"));
  sql.Filters().AddFilter(QStringLiteral("basetable"), ATable);
  // Only this page's ids are asked for: one query per page.
  sql.Filters().AddFilter(QStringLiteral("recordid"), AIDs, qftIn);
  sql.Execute();
  for (const QVariantList& row : sql.Rows())
    if (!result.contains(row.value(0).toLongLong()))
      result.insert(row.value(0).toLongLong(), {row.value(1).toString(), row.value(2).toString()});
  return result;
}

QString ValueText(const TCatalogueField& AField, const QVariant& AValue)
{
  // A null value is written as empty text, whatever its type.
  if (AValue.isNull())
    return {};
  switch (AField.Type) {
  case TDbType::Id:
  case TDbType::Integer:
    return QString::number(AValue.toLongLong());
  case TDbType::Float:
    return FloatToXMLStr(AValue.toDouble());
  case TDbType::Boolean:
    return BoolToXMLStr(AValue.toBool());
  case TDbType::DateTime:
    // Date and time values are read as doubles; the field's DateKind picks a date-only, a
    // time-only or a combined text.
    if (AField.DateKind == TDateKind::Date)
      return DateToXMLStr(AValue.toDouble());
    if (AField.DateKind == TDateKind::Time)
      return TimeToXMLStr(AValue.toDouble());
    return DateTimeToXMLStr(AValue.toDouble());
  case TDbType::Blob:
    // Blob bytes go out as base64 text.
    return QString::fromLatin1(AValue.toByteArray().toBase64());
  case TDbType::Text:
    break;
  }
  // Text fields are written with QVariant's own string conversion.
  return AValue.toString();
}

void SetPartAttributes(TXMLDataStore& AAttributes, const TQVXMLWriterParams* AParams)
{
  // Root attributes from the params replace both defaults. Each line is split at its first '=':
  // "updatecheck=0" gives updatecheck "0", "x=a=b" gives x "a=b", and a line without '=' gives its
  // name with an empty value.
  if (AParams && !AParams->RootAttributes.isEmpty()) {
    for (const QString& line : AParams->RootAttributes) {
      const int eq = line.indexOf(QLatin1Char('='));
      AAttributes.Add(eq < 0 ? line : line.left(eq), eq < 0 ? QString() : line.mid(eq + 1));
    }
    return;
  }
  // Each flag is written "1" unless a params object clears it; without params both are "1".
  AAttributes.Add(QStringLiteral("modifyexisting"), AParams && !AParams->ModifyExisting ? QStringLiteral("0") : QStringLiteral("1"));
  AAttributes.Add(QStringLiteral("updatecheck"), AParams && !AParams->UpdateCheck ? QStringLiteral("0") : QStringLiteral("1"));
}

}  // namespace

TRecordSetExportHelper* TRecordSetExportHelper::Root()
{
  TRecordSetExportHelper* helper = this;
  // Follows parent links to the outermost helper, or stops at this helper when it has none.
  while (helper->FParent)
    helper = helper->FParent;
  return helper;
}

QString DatabaseGUID()
{
  TSettingsStore& settings = HostGlobalSettingsRef();
  QString guid = settings.ReadString(QStringLiteral("System"), QStringLiteral("DatabaseGUID"));
  // The GUID is made once and stored in the global settings, so every later export of this
  // database returns the same one.
  if (guid.isEmpty()) {
    guid = CreateGUID().toString();
    settings.WriteString(QStringLiteral("System"), QStringLiteral("DatabaseGUID"), guid);
  }
  return guid;
}

void AddMappingFieldsToExportList(TRecordSetExportHelper* AHelper, QStringList& AFields)
{
  // Walks from this helper out through its parents; each line's text before '=' is the output
  // name, added once with case ignored, so a name already in the list or added by a nearer helper
  // is not repeated.
  for (TRecordSetExportHelper* helper = AHelper; helper; helper = helper->Parent())
    for (const QString& line : helper->MappingFields) {
      const QString output = line.section(QLatin1Char('='), 0, 0);
      if (!output.isEmpty() && !AFields.contains(output, Qt::CaseInsensitive))
        AFields << output;
    }
}

void ApplyXMLWriterFilter(TQVCustomRecordSet& ARecordSet, TQVXMLWriterParams* AParams, const QString& ASourceField,
                          bool AOnlyOwnRows)
{
  if (!AParams)
    return;
  const TCatalogueSchema& schema = ARecordSet.Database().Catalogue().Schema(ARecordSet.SchemaName());
  // The id list is split at commas, semicolons and whitespace: "12, 15;20" selects keys 12, 15 and
  // 20. A piece that is no integer ends the export with an exception.
  if (AParams->HasVariable(QStringLiteral("{EXPORTDBIDLIST}"))) {
    if (!schema.HasKey())
      throw Exception(QStringLiteral("%1 has no key: an id list cannot select its rows").arg(schema.Name));
    QVariantList ids;
    for (const QString& part : AParams->Variable(QStringLiteral("{EXPORTDBIDLIST}")).toString().split(
             QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts)) {
      bool ok = false;
      const qint64 id = part.toLongLong(&ok);
      if (!ok)
        throw Exception(QStringLiteral("'%1' in the export's id list is no id").arg(part));
      ids << id;
    }
    ARecordSet.Filters().AddFilter(schema.KeyField, ids, qftIn);
  }
  if (AParams->HasVariable(QStringLiteral("{EXPORTFILTERS}"))) {
    const QVariant filters = AParams->Variable(QStringLiteral("{EXPORTFILTERS}"));
    // The variable must convert to the filter list type registered above.
    if (!filters.canConvert<TDBSchemaFilters>())
      throw Exception(QStringLiteral("The export's filters are no filter list"));
    ARecordSet.Filters().AddFilters(filters.value<TDBSchemaFilters>());
  }
  // When only own rows are wanted, the place flag is set and the schema has the source field, rows
  // are kept whose source is null or empty; the group keeps the OR between these two conditions
  // apart from the other filters.
  if (AOnlyOwnRows && AParams->OnlyThisPlace && !ASourceField.isEmpty() && schema.FindField(ASourceField)) {
    ARecordSet.Filters().AddFilterGroup(qfgOpen);
    ARecordSet.Filters().AddFilter(ASourceField, QVariant());
    ARecordSet.Filters().AddFilter(ASourceField, QString(), qftEqual, qflOr);
    ARecordSet.Filters().AddFilterGroup(qfgClose);
  }
}

TRecordSetPartWriter::TRecordSetPartWriter(TQVCustomRecordSet& ARecordSet, IQVXMLWriter* AWriter, const QString& AItem,
                                           const QString& ASourceField, const QString& AIdentField,
                                           TWriteRecordSetCallback ACallback, TRecordSetExportHelper* AHelper)
    : FRecordSet(ARecordSet), FWriter(AWriter), FItem(AItem), FSourceField(ASourceField), FIdentField(AIdentField),
      FCallback(std::move(ACallback)), FHelper(AHelper),
      FSchema(ARecordSet.Database().Catalogue().Schema(ARecordSet.SchemaName()))
{
  // Paging and the identity look-up both need the key, so a schema without one is refused at
  // construction.
  if (!FSchema.HasKey())
    throw Exception(QStringLiteral("%1 has no key: its rows cannot be written with their identity").arg(FSchema.Name));
}

void TRecordSetPartWriter::PrepareFields()
{
  // The row version and what the database computes are no data to carry elsewhere.
  for (int i = 0; i < FRecordSet.FieldCount(); ++i)
    if (FRecordSet.FieldName(i).compare(TCatalogueSchema::RowVersionField(), Qt::CaseInsensitive) != 0 &&
        !FRecordSet.Field(i).IsGenerated())
      FFields << FRecordSet.FieldName(i);
  // The callback first sees the whole field list and may change it; only then is each remaining
  // field given an output name, which the callback may rename one at a time, so FOutputs stays
  // index-aligned with FFields.
  if (FCallback) {
    TWriteRecordSetState state{wrsFieldList, FRecordSet, FWriter, FHelper};
    state.Fields = &FFields;
    FCallback(state);
  }
  for (const QString& field : FFields) {
    QString output = field;
    if (FCallback) {
      TWriteRecordSetState state{wrsFieldName, FRecordSet, FWriter, FHelper};
      state.FieldName = field;
      state.OutputName = &output;
      FCallback(state);
    }
    FOutputs << output;
  }
  FPrepared = true;
}

void TRecordSetPartWriter::RowsLoaded()
{
  // Fields are prepared on the first page only; FPrepared skips it later.
  if (!FPrepared)
    PrepareFields();
  QVariantList ids;
  // The keys of every row on the loaded page are gathered so that Identities fetches them in one
  // query.
  for (int row = 0; row < FRecordSet.RecordCount(); ++row)
    ids << FRecordSet.Value(row, FSchema.KeyField);
  // Identities are looked up under the schema's base table, so a view's rows find those stored for
  // its access table.
  FIdentities = Identities(FRecordSet.Database(), BaseTableOf(FSchema), ids);
}

void TRecordSetPartWriter::BeginPart(const QString& APart, qint64 ACount)
{
  TXMLDataStore attributes;
  SetPartAttributes(attributes, FWriter->Get_Params(APart));
  // The count is the total the caller passes, written before any row and not checked against the
  // rows that follow.
  attributes.Add(QStringLiteral("count"), QString::number(ACount));
  Check(FWriter, FWriter->StartElement(APart, &attributes, qdeNone, qdeNone, qbhInline, 0));
}

void TRecordSetPartWriter::EndPart(const QString& APart)
{
  Check(FWriter, FWriter->EndElement(APart));
}

void TRecordSetPartWriter::WritePart(const QString& APart, const QList<int>& ARecNos)
{
  // Writes only the given record numbers of the rows now loaded, with their number as the count.
  BeginPart(APart, ARecNos.size());
  for (const int row : ARecNos)
    WriteRow(row);
  EndPart(APart);
}

void TRecordSetPartWriter::WriteRow(int ARecNo)
{
  // Moves the cursor, because the name-based Value and DisplayText calls below read the current
  // row.
  FRecordSet.SetRecNo(ARecNo);
  TXMLDataStore values;
  for (int i = 0; i < FFields.size(); ++i) {
    const int index = FRecordSet.IndexOfField(FFields[i]);
    // A field name the record set lacks (a mapping output or one the callback added) has index -1.
    if (index < 0)
      continue;  // a mapping output: written below
    const TCatalogueField& field = FRecordSet.Field(index);
    if (field.Name.compare(FSchema.KeyField, Qt::CaseInsensitive) == 0)
      continue;  // a row's id is its ident, never a value
    const QVariant value = FRecordSet.Value(field.Name);
    QString custom;
    const TLookupFieldValueMode mode = field.IsLookup() ? FWriter->GetLookupFieldExportMode(field.Name, custom) : lfvmValue;
    // A look-up is written as the text it names unless the writer asks for the value: ids of one
    // database mean nothing in another.
    if (field.IsLookup() && mode != lfvmValue) {
      // A value that names no text (0 for "none", a row without one) is written as it stands: the import
      // reads it back as that value.
      QString display = value.isNull() ? QString() : FRecordSet.DisplayText(field.Name);
      // A look-up value that names no text falls back to the value's own text: 0 without a text
      // writes "0".
      if (display.isEmpty() && !value.isNull())
        display = ValueText(field, value);
      // Both: the value goes under the output name and the text under that name plus "_display",
      // e.g. "customer" and "customer_display".
      if (mode == lfvmBoth) {
        values.Add(FOutputs[i], ValueText(field, value));
        values.Add(FOutputs[i] + QStringLiteral("_display"), display);
      } else {
        // A custom field mode writes the text under the writer's custom name when it gave one,
        // else under the output name.
        values.Add(mode == lfvmCustomField && !custom.isEmpty() ? custom : FOutputs[i], display);
      }
    } else {
      values.Add(FOutputs[i], ValueText(field, value));
    }
  }
  for (TRecordSetExportHelper* helper = FHelper; helper; helper = helper->Parent())
    for (const QString& line : helper->MappingFields) {
      // The source is everything after the first '=', so "out=a=b" reads a field named "a=b";
      // helpers are walked from this one outward, so when two set the same output the outer one's
      // SetValue comes last.
      const QString source = line.section(QLatin1Char('='), 1);
      const int index = FRecordSet.IndexOfField(source);
      if (index >= 0)
        values.SetValue(line.section(QLatin1Char('='), 0, 0), ValueText(FRecordSet.Field(index), FRecordSet.Value(source)));
    }
  const qint64 id = FRecordSet.Value(FSchema.KeyField).toLongLong();
  const auto identity = FIdentities.constFind(id);
  if (!FSourceField.isEmpty()) {
    // The database's own identity, read once: every read of a setting checks the settings' change
    // stamp, a round trip outside a transaction.
    if (identity == FIdentities.cend() && FOwnSource.isEmpty())
      FOwnSource = DatabaseGUID();
    values.SetValue(FSourceField, identity != FIdentities.cend() ? identity->first : FOwnSource);
  }
  // Without a stored identity the ident is the row id as decimal text: id 42 writes "42".
  if (!FIdentField.isEmpty())
    values.SetValue(FIdentField, identity != FIdentities.cend() ? identity->second : QString::number(id));
  if (FCallback) {
    // The callback sees the finished attributes before the element opens, so it may change or add
    // values.
    TWriteRecordSetState state{wrsRowValues, FRecordSet, FWriter, FHelper};
    state.Values = &values;
    FCallback(state);
  }
  Check(FWriter, FWriter->StartElement(FItem, &values, qdeNone, qdeNone, qbhInline, 0));
  if (FCallback) {
    // This event runs between the start and the end of the item, so the callback can write child
    // elements inside it.
    TWriteRecordSetState state{wrsRowOpened, FRecordSet, FWriter, FHelper};
    FCallback(state);
  }
  Check(FWriter, FWriter->EndElement(FItem));
}

void WriteRecordSet(const QString& APart, const QString& AItem, TQVCustomRecordSet& ARecordSet, IQVXMLWriter* AWriter,
                    const QString& ASourceField, const QString& AIdentField, const TWriteRecordSetCallback& ACallback,
                    int AProgress, TRecordSetExportHelper* AHelper)
{
  TRecordSetPartWriter rows(ARecordSet, AWriter, AItem, ASourceField, AIdentField, ACallback, AHelper);
  const TCatalogueSchema& schema = rows.Schema();
  // Progress is reported only for a positive AProgress and when a main interface exists.
  IProgressService* progress = AProgress > 0 && HostMainInterface() ? HostMainInterface()->Progress() : nullptr;

  // The count is taken before the paging filter and limit are added, so it covers every row the
  // caller's filters select.
  const qint64 count = ARecordSet.CountRows();
  rows.BeginPart(APart, count);

  // Pages by key: the caller's order is replaced by the key's, so that a page starts after the last.
  const int keyFilter = ARecordSet.Filters().Count();
  // The key filter starts inactive, so the first page begins at the lowest key. After each page it
  // takes that page's last key and turns active, so the next page reads only greater keys. With
  // 1200 rows, pages of 500, 500 and 200 are read; the third is short, so the loop ends without a
  // fourth query. With exactly 1000, a third, empty page ends it.
  ARecordSet.Filters().AddFilter(schema.KeyField, 0, qftGreater).Active = false;
  ARecordSet.SetLimit(PageSize);
  // Runs on every exit, also when the writer throws or the user cancels: the record set is closed,
  // the limit lifted, the key filter deleted at the index it was added at and the caller's order
  // restored.
  struct TRestore {
    TQVCustomRecordSet& RecordSet;
    int KeyFilter;
    QList<TRecordSetQuery::TOrder> Order;
    ~TRestore() {
      RecordSet.Close();
      RecordSet.SetLimit(0);
      RecordSet.Filters().Delete(KeyFilter);
      RecordSet.SetOrder(Order);
    }
  } restore{ARecordSet, keyFilter, ARecordSet.Order()};
  ARecordSet.ClearOrder();

  qint64 written = 0;
  for (;;) {
    ARecordSet.Refresh();
    rows.RowsLoaded();
    if (ARecordSet.RecordCount() == 0)
      break;
    for (int row = 0; row < ARecordSet.RecordCount(); ++row) {
      rows.WriteRow(row);
      ++written;
      if (progress && !progress->Update(AProgress, written, count, APart))
        throw EAbort(QStringLiteral("Export cancelled"));
    }
    ARecordSet.Filters()[keyFilter].Value = ARecordSet.Value(ARecordSet.RecordCount() - 1, schema.KeyField);
    ARecordSet.Filters()[keyFilter].Active = true;
    if (ARecordSet.RecordCount() < PageSize)
      break;
  }
  rows.EndPart(APart);
}

namespace {
// The names of the parts being exported on this thread, innermost last.
thread_local QStringList OpenExportParts;
}

void TQVXMLExportContext::BeginPartExport(const QString& APart)
{
  OpenExportParts << APart;
}

void TQVXMLExportContext::EndPartExport(const QString& APart)
{
  // Drops the last entry of that name and every part opened after it, so ending a part also closes
  // children still listed; a name not listed changes nothing.
  const int at = OpenExportParts.lastIndexOf(APart);
  if (at >= 0)
    OpenExportParts.remove(at, OpenExportParts.size() - at);
}

QStringList TQVXMLExportContext::OpenParts()
{
  // Callers get a copy of the list.
  return OpenExportParts;
}

namespace {
thread_local QList<std::function<void(const QString&)>> DocumentWrittenCallbacks;

// The callbacks are code of the modules that asked: they go before any module is unloaded.
void ReleaseExportState()
{
  // Both lists are thread_local, so this clears the instances of the thread that runs the release.
  DocumentWrittenCallbacks.clear();
  OpenExportParts.clear();
}
[[maybe_unused]] const bool ReleaseRegistered = RegisterModuleStateRelease(&ReleaseExportState);
}

void TQVXMLExportContext::AfterDocumentWritten(std::function<void(const QString& AFileName)> ACallback)
{
  DocumentWrittenCallbacks << std::move(ACallback);
}

void TQVXMLExportContext::DocumentStarted()
{
  // Drops callbacks left by a document that was never finished, so they do not run for this one.
  DocumentWrittenCallbacks.clear();
}

void TQVXMLExportContext::DocumentWritten(const QString& AFileName)
{
  // The list is taken out and cleared before any callback runs, so each runs once, and one
  // registered during a callback waits for the next document.
  const QList<std::function<void(const QString&)>> callbacks = std::move(DocumentWrittenCallbacks);
  DocumentWrittenCallbacks.clear();
  for (const auto& callback : callbacks)
    callback(AFileName);
}
