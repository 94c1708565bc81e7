/*
 * Turns a template's JSON design into report output. Execute builds the queries from the design
 * and the report item, lets the source's OnExecute adjust them, opens the top queries and lays the
 * bands out depth first into FLines, a list of title, text, header, row and sum lines that
 * CsvTables and Paint render. While bands print, FCurrent maps each query name to the record set
 * at its current row, which Expand, SumOf and detail links read; details reopen through OpenQuery
 * per master row. RunReport picks the source, template and format, checks the read right, then
 * prints or saves.
 */
#include "host/reporting/ReportRun.h"

#include "host/framework/CVBLang.h"
#include "host/framework/MainInterface.h"
#include "host/framework/UserRights.h"

#include "host/data/AccessScope.h"
#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/OwnerFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonObject>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>
#include <optional>
#include <limits>

namespace {

// A function-local static, so the handler exists before any setter runs; while it is empty
// RunReport accepts only saving to a file.
TReportPrintHandler& PrintHandler() {
  static TReportPrintHandler handler;
  return handler;
}

// Matches the design's "op" text after lower-casing it; any other text, including "=" or an empty
// op, falls back to equality.
TQVFilterType FilterType(const QString& AOperator) {
  const QString op = AOperator.toLower();
  if (op == u"<>") return qftNotEqual;
  if (op == u"<") return qftLess;
  if (op == u">=") return qftGreaterEqual;
  if (op == u"<=") return qftLessEqual;
  if (op == u">") return qftGreater;
  if (op == u"like") return qftLike;
  if (op == u"in") return qftIn;
  return qftEqual;
}

// A text cell that a spreadsheet would take for a formula (=, +, -, @, or a tab or carriage return before
// one) is written with a leading apostrophe; numbers and dates stand as they are.
QString CsvCell(const QString& AText, bool ANumber) {
  QString text = AText;
  // Only text cells get the apostrophe: "-5" in a number column stays a number, while "-5" as text
  // is written '-5.
  if (!ANumber && !text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front())) text.prepend(QLatin1Char('\''));
  // Inner quotes are doubled before the cell is wrapped: a"b becomes "a""b".
  text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + text + QLatin1Char('"');
}

// The decimal places a FormatFloat format prints: the digit places after the point of its first section.
int DecimalsOf(const QString& AFormat) {
  // Quoted parts of the format are skipped, so "0.00 \"x.0\"" still counts 2 decimals.
  int decimals = 0;
  bool afterPoint = false;
  QChar quote;
  for (const QChar c : AFormat) {
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u';' || c == u'E' || c == u'e') {
      break;
    } else if (c == u'.') {
      afterPoint = true;
    } else if (afterPoint && (c == u'0' || c == u'#')) {
      ++decimals;
    }
  }
  return decimals;
}

// A value as printed with the given decimal places, in units of the last place: FormatFloat's own
// rounding, so that the units add up to what the printed values add up to.
qint64 PrintedUnits(double AValue, int ADecimals) {
  // The format is exactly ADecimals zeros after the point, with no grouping, under invariant
  // settings so the separator to strip is known.
  const TFormatSettings invariant = TFormatSettings::Invariant();
  QString text = FormatFloat(ADecimals > 0 ? QStringLiteral("0.") + QString(ADecimals, QLatin1Char('0')) : QStringLiteral("0"), AValue, invariant);
  text.remove(invariant.DecimalSeparator);
  // With 2 decimals a value printed "12.35" becomes 1235 units and "-0.50" becomes -50, the
  // leading zeros parsing away.
  return text.toLongLong();
}

// Back from units: 1235 units with 2 decimals give 12.35; with 0 decimals the units are the value
// itself.
double FromUnits(qint64 AUnits, int ADecimals) { return double(AUnits) / std::pow(10.0, ADecimals); }

// One design filter {"field", "op", "value"}; the value is kept as given, so a ${NAME} reference
// is only resolved when the query opens.
TReportFilterSlot FilterSlot(const QJsonObject& AFilter) {
  TReportFilterSlot slot;
  slot.Field = AFilter.value(QLatin1String("field")).toString();
  slot.Type = FilterType(AFilter.value(QLatin1String("op")).toString());
  slot.Value = AFilter.value(QLatin1String("value")).toVariant();
  return slot;
}

bool IsVariableReference(const QVariant& AValue, QString& AName) {
  // Only a string that is a whole ${NAME} counts as a reference; "x${A}" or "${A.b}" stays a
  // literal value.
  static const QRegularExpression reference(QStringLiteral("^\\$\\{([A-Za-z0-9_]+)\\}$"));
  if (AValue.typeId() != QMetaType::QString) return false;
  const auto match = reference.match(AValue.toString());
  if (!match.hasMatch()) return false;
  AName = match.captured(1);
  return true;
}

// A band of the design tree; Layout is the index of its TReportBandLayout in FBands, given in the
// order BuildNode visits bands.
struct TBandNode {
  QJsonObject Band;
  int Layout = -1;
  QList<TBandNode> Children;
};

}  // namespace

// The access scope current when the run is made is kept and re-entered by Execute, Paint and
// HiddenRows, so rows read later are read as its creator would read them.
TReportRun::TReportRun(TDatabase& ADatabase, TReportingPlugin& ASource, const TReportTemplateSource& ATemplateSource,
                       TReportTemplate ATemplate, QVariantMap AVariables, TFormatSettings AFormatSettings, int AAction)
    : FDb(ADatabase), FSource(ASource), FTemplateSource(ATemplateSource), FTemplate(std::move(ATemplate)),
      FFormat(std::move(AFormatSettings)), FAction(AAction), FScope(TAccessScope::Current()) {
  // The caller's variables become the map of the template source's number, the only map Variable
  // and HasVariables read; an empty map stores nothing.
  if (!AVariables.isEmpty()) FVariables[FTemplateSource.Number] = std::move(AVariables);
}

TReportRun::~TReportRun() = default;

QString TReportRun::Title() const {
  const QString title = FTemplate.Design.value(QLatin1String("title")).toString();
  // A design title may hold ${...} references and is expanded; without a title the template's name
  // stands unexpanded.
  return title.isEmpty() ? FTemplate.Name : Expand(title);
}

// ---- engine operations

bool TReportRun::SetFilterValue(int ANumber, int AQuery, int AFilter, const QVariant& AValue) {
  // Only the run's own number and an existing query and filter slot are accepted, otherwise
  // nothing changes and the answer is false. Before Execute builds the queries there are none, so
  // every call answers false; afterwards the new value applies to each later opening of that
  // query.
  if (ANumber != Number() || AQuery < 0 || AQuery >= FQueries.size() || AFilter < 0 || AFilter >= FQueries[AQuery].FilterSlots.size())
    return false;
  FQueries[AQuery].FilterSlots[AFilter].Value = AValue;
  return true;
}

// Creates the number's map on first access; maps of any number can be filled, but Variable reads
// only the run's own number.
TReportVariables& TReportRun::Variables(int ANumber) { return FVariables[ANumber]; }

bool TReportRun::HasVariables() const { return !FVariables.value(Number()).isEmpty(); }

QVariant TReportRun::Variable(const QString& AName) const { return FVariables.value(Number()).value(AName); }

bool TReportRun::HasIdList(const QString& AName) const {
  const QVariant value = Variable(AName);
  // A variable that is unset or Null has no id list; an empty string still counts as having one.
  return value.isValid() && !value.isNull();
}

namespace {

// A whole number that fits 64 bits, from an id list's entry; false for anything else.
bool IdOf(const QVariant& AEntry, qint64& AId) {
  // Integer types convert directly; text must be one whole number after trimming, so " 42 " gives
  // 42 while "4x" or "4.5" give false.
  bool ok = false;
  switch (AEntry.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
      AId = AEntry.toLongLong(&ok);
      return ok;
    case QMetaType::ULongLong:
      // An unsigned value above the signed 64-bit maximum is refused rather than wrapped into a
      // negative id.
      if (AEntry.toULongLong() > quint64(std::numeric_limits<qint64>::max())) return false;
      AId = AEntry.toLongLong(&ok);
      return ok;
    case QMetaType::QString:
    case QMetaType::QByteArray: AId = AEntry.toString().trimmed().toLongLong(&ok); return ok;
    default: return false;  // a fraction, a date, a Boolean: no id
  }
}

}  // namespace

QList<qint64> TReportRun::IdList(const QString& AName) const {
  // An entry that is no id spoils the whole list: it keeps no row rather than being skipped.
  const QVariant value = Variable(AName);
  QList<qint64> ids;
  // A typed list of 64-bit ids is answered as it is; variant lists, strings and string lists go
  // through the per-entry check below.
  if (value.canConvert<QList<qint64>>() && value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QString &&
      value.typeId() != QMetaType::QStringList)
    return value.value<QList<qint64>>();
  // A plain string is split at commas with empty and blank parts dropped: "3, 5,,7" gives the
  // entries 3, 5 and 7.
  QVariantList entries;
  if (value.typeId() == QMetaType::QVariantList)
    entries = value.toList();
  else if (value.typeId() == QMetaType::QStringList)
    for (const QString& entry : value.toStringList()) entries.append(entry);
  else
    for (const QString& entry : value.toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
      if (!entry.trimmed().isEmpty()) entries.append(entry);
  for (const QVariant& entry : entries) {
    qint64 id = 0;
    if (!IdOf(entry, id)) return {};
    ids.append(id);
  }
  return ids;
}

QVariant TReportRun::CurrentValue(const QString& AQueryName, const QString& AField) const {
  // A detail not printed yet is opened for its master's current row, but only once Execute has
  // started; before that an unknown name gives an invalid value.
  TQVCustomRecordSet* rs = FCurrent.value(AQueryName.toLower());
  if (!rs && FExecuted) rs = const_cast<TReportRun*>(this)->OpenForCurrentMaster(AQueryName);
  // End of set, a missing field or a row the reader may not see all give an invalid value, which a
  // link filter then treats as no master row.
  if (!rs || rs->Eof() || rs->IndexOfField(AField) < 0 || IsHiddenRow(AQueryName, *rs)) return {};
  return rs->Value(AField);
}

TQVCustomRecordSet* TReportRun::OpenForCurrentMaster(const QString& AQueryName) {
  // A detail asked for before its band prints (a source reading another data source's field while a
  // later query opens) is read for its master's current row.
  const int index = IndexOfQuery(AQueryName);
  // Top queries are never opened here; a query already being opened (its filters reading a detail
  // that reads it back) answers nullptr instead of recursing.
  if (index < 0 || !FQueries[index].IsDetail() || FOpening.contains(index)) return nullptr;
  FOpening.insert(index);
  TQVCustomRecordSet* external = nullptr;
  int recNoOnly = -1;
  std::unique_ptr<TQVCustomRecordSet> own;
  // The opening mark is removed on both paths, so an exception thrown by a source event or the
  // database does not leave the query marked for good.
  try {
    own = OpenQuery(index, external, recNoOnly);
  } catch (...) {
    FOpening.remove(index);
    throw;
  }
  FOpening.remove(index);
  // A source's own set is wrapped with a no-op deleter, as the source keeps it; the run's own set
  // is owned by the shared pointer.
  std::shared_ptr<TQVCustomRecordSet> rs =
      own ? std::shared_ptr<TQVCustomRecordSet>(std::move(own)) : std::shared_ptr<TQVCustomRecordSet>(external, [](TQVCustomRecordSet*) {});
  const QString key = FQueries[index].Name.toLower();
  // Hidden rows are computed only for a set a source handed over.
  if (external) FHiddenRows.insert(key, HiddenRows(*external));
  const QSet<int> hidden = FHiddenRows.value(key);
  // A source's single-row choice is taken as given; otherwise the set starts at its first row the
  // reader may see.
  rs->SetRecNo(recNoOnly >= 0 ? recNoOnly : 0);
  if (recNoOnly < 0)
    while (!rs->Eof() && hidden.contains(rs->RecNo())) rs->Next();
  // FPeeked keeps these sets alive for the rest of the run, since FCurrent holds raw pointers
  // only.
  FPeeked.append(rs);
  FCurrent.insert(key, rs.get());
  // The identifier is a second key to the same set, so ${id.field} and ${name.field} read the same
  // row.
  if (!FQueries[index].Identifier.isEmpty()) FCurrent.insert(FQueries[index].Identifier.toLower(), rs.get());
  return rs.get();
}

bool TReportRun::IsHiddenRow(const QString& AQueryName, const TQVCustomRecordSet& ARs) const {
  const int index = IndexOfQuery(AQueryName);
  // Hidden rows are stored under the query's lower-cased name, so asking by its identifier finds
  // the same entry.
  const QString name = index >= 0 ? FQueries[index].Name.toLower() : AQueryName.toLower();
  return FHiddenRows.value(name).contains(ARs.RecNo());
}

QSet<int> TReportRun::HiddenRows(TQVCustomRecordSet& ASet) const {
  // A record set handed by a source was read by whoever made it: its stored rows that the run's reader may
  // not see are left out. Rows not stored yet (no key) are the caller's own and stay.
  QSet<int> hidden;
  const TCatalogueSchema* schema = FDb.Catalogue().FindSchema(ASet.SchemaName());
  if (!schema || schema->KeyField.isEmpty() || !ASet.Active() || ASet.IndexOfField(schema->KeyField) < 0) return hidden;
  // Rows are grouped by key, so a key in several rows is asked once and hides all of them; rows
  // with a null or non-positive key are the caller's unsaved rows and stay visible.
  QHash<qint64, QList<int>> rowsOfKey;
  QVariantList keys;
  for (int row = 0; row < ASet.RecordCount(); ++row) {
    const QVariant key = ASet.Value(row, schema->KeyField);
    if (key.isNull() || key.toLongLong() <= 0) continue;
    if (!rowsOfKey.contains(key.toLongLong())) keys.append(key.toLongLong());
    rowsOfKey[key.toLongLong()].append(row);
  }
  if (keys.isEmpty()) return hidden;
  // One IN query for all keys runs under the run's scope; each key it returns is visible, and the
  // rows of every key left over are hidden.
  TAccessScopeGuard scope(FScope);
  TQVRecordSet visible(FDb, ASet.SchemaName());
  visible.SetSelectFields({schema->KeyField});
  visible.Filters().AddFilter(schema->KeyField, keys, qftIn);
  visible.Open();
  // For keys 4, 7 and 9 where the reader sees only 4 and 9, the rows of 7 remain in rowsOfKey and
  // become the hidden rows.
  for (int row = 0; row < visible.RecordCount(); ++row) rowsOfKey.remove(visible.Value(row, schema->KeyField).toLongLong());
  for (const QList<int>& rows : std::as_const(rowsOfKey))
    for (int row : rows) hidden.insert(row);
  return hidden;
}

// ---- queries

int TReportRun::IndexOfQuery(const QString& AName) const {
  // Name or identifier, case-insensitively; the first match wins, so a template query named like
  // an item dataset shadows it.
  for (int i = 0; i < FQueries.size(); ++i)
    if (FQueries[i].Name.compare(AName, Qt::CaseInsensitive) == 0 || FQueries[i].Identifier.compare(AName, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

void TReportRun::BuildQueries() {
  // Without a report item of the run's number the template's own queries are all there is.
  const TReportItem* item = TReportItems::Find(Number());
  const QJsonArray queries = FTemplate.Design.value(QLatin1String("queries")).toArray();
  for (int i = 0; i < queries.size(); ++i) {
    const QJsonObject o = queries[i].toObject();
    TReportQuery q;
    q.Identifier = o.value(QLatin1String("id")).toString();
    // A query without a name takes its id as its name.
    q.Name = o.value(QLatin1String("name")).toString(q.Identifier);
    q.Caption = o.value(QLatin1String("caption")).toString();
    q.Schema = o.value(QLatin1String("schema")).toString();
    q.OrderFields = o.value(QLatin1String("order")).toString();
    for (const QJsonValue& f : o.value(QLatin1String("fields")).toArray()) q.Fields.append(f.toString());
    for (const QJsonValue& f : o.value(QLatin1String("filters")).toArray()) {
      const QJsonObject filter = f.toObject();
      TReportFilterSlot slot = FilterSlot(filter);
      if (filter.contains(QLatin1String("select"))) {
        const QJsonObject select = filter.value(QLatin1String("select")).toObject();
        slot.SubSchema = select.value(QLatin1String("schema")).toString();
        slot.SubField = select.value(QLatin1String("field")).toString();
        // A sub-select's schema is checked while building, so a misspelt one stops the run before
        // any query opens.
        if (!FDb.Catalogue().SchemaExists(slot.SubSchema))
          throw Exception(QStringLiteral("%1: query \"%2\": there is no table or view \"%3\"").arg(FTemplate.Name, q.Name, slot.SubSchema));
        for (const QJsonValue& sub : select.value(QLatin1String("filters")).toArray()) slot.SubFilters.append(FilterSlot(sub.toObject()));
      }
      q.FilterSlots.append(slot);
    }
    for (const QJsonValue& l : o.value(QLatin1String("links")).toArray())
      q.Links.append({l.toObject().value(QLatin1String("field")).toString(), l.toObject().value(QLatin1String("master")).toString()});
    // A template query of an item dataset's name takes the dataset's schema and links unless it gives its own.
    if (const TReportItemQuery* declared = item ? item->FindQuery(q.Identifier.isEmpty() ? q.Name : q.Identifier) : nullptr) {
      // The match uses the query's id when it has one, otherwise its name; filters and fields are
      // never taken from the item.
      if (q.Schema.isEmpty()) q.Schema = declared->Schema;
      if (q.Links.isEmpty()) q.Links = declared->Links;
      if (q.OrderFields.isEmpty()) q.OrderFields = declared->OrderFields;
    }
    // The message counts queries from 1 in design order, so the third query is reported as query
    // 3.
    if (q.Schema.isEmpty()) throw Exception(QStringLiteral("%1: query %2 (\"%3\") names no table").arg(FTemplate.Name).arg(i + 1).arg(q.Name));
    if (!FDb.Catalogue().SchemaExists(q.Schema))
      throw Exception(QStringLiteral("%1: query \"%2\": there is no table or view \"%3\"").arg(FTemplate.Name, q.Name, q.Schema));
    FQueries.append(q);
  }
  if (!item) return;
  // The item's datasets follow the template's own; one whose schema the database lacks is left out.
  for (const TReportItemQuery& declared : item->Queries) {
    // An item dataset already covered by a template query of that name or id is skipped, so the
    // template's definition wins.
    if (IndexOfQuery(declared.Name) >= 0 || !FDb.Catalogue().SchemaExists(declared.Schema)) continue;
    TReportQuery q;
    // Only the main dataset "a" gets an identifier; other item datasets are found by name alone.
    q.Identifier = declared.Name == u"a" ? declared.Name : QString();
    q.Name = declared.Name;
    q.Caption = declared.Caption;
    q.Schema = declared.Schema;
    q.Links = declared.Links;
    q.OrderFields = declared.OrderFields;
    FQueries.append(q);
  }
}

std::unique_ptr<TQVCustomRecordSet> TReportRun::OpenQuery(int AIndex, TQVCustomRecordSet*& AExternal, int& ARecNoOnly) {
  TReportQuery q = FQueries[AIndex];  // a copy: per master row the events start from the template's query
  TReportEngineData data(*this);
  // The source's events run in this order on the copy, filter first, then order, then record set;
  // what they change lasts for this one opening.
  if (FSource.OnCustomFilter) FSource.OnCustomFilter(&FSource, Number(), q, &data);
  QString order = q.OrderFields;
  if (FSource.OnCustomOrder) FSource.OnCustomOrder(&FSource, Number(), q, order, &data);
  AExternal = nullptr;
  ARecNoOnly = -1;
  // A source may hand over a record set of its own and a single row; the design's fields, filters,
  // links and order below are then not applied to it.
  if (FSource.OnCustomRecordSet) FSource.OnCustomRecordSet(&FSource, Number(), q, AExternal, ARecNoOnly, &data);
  if (AExternal) return nullptr;

  // Otherwise the run reads the schema itself, selecting only the design's fields when it lists
  // any.
  auto rs = std::make_unique<TQVRecordSet>(FDb, q.Schema);
  if (!q.Fields.isEmpty()) rs->SetSelectFields(q.Fields);
  TDBSchemaFilters& filters = rs->Filters();
  const TCatalogueSchema& schema = FDb.Catalogue().Schema(q.Schema);
  for (const TReportFilterSlot& slot : q.FilterSlots) {
    if (!slot.SubSchema.isEmpty()) {
      // A sub-select keeps rows whose field relates to the sub-schema's field under the
      // sub-filters; a sub-filter that resolves to Null is dropped, while the sub-select itself
      // stays even with no conditions left.
      TDBSchemaFilters& sub = filters.AddSubSelectFilter(slot.Field, slot.SubSchema, slot.SubField, slot.Type);
      for (const TReportFilterSlot& condition : slot.SubFilters) {
        const QVariant value = Resolve(condition.Value);
        if (!value.isNull()) sub.AddFilter(condition.Field, value, condition.Type);
      }
      continue;
    }
    QVariant value = Resolve(slot.Value);
    // A filter given Null, or a date at or before the minimum date (no date), is left out.
    const TCatalogueField* field = schema.FindField(slot.Field);
    QString variable;
    // ${IDS} holding "3, 5" filters on 3 and 5, while "3, x" turns into an empty list.
    if (!value.isNull() && field && (slot.Type == qftIn || slot.Type == qftNotIn) &&
        (field->Type == TDbType::Id || field->Type == TDbType::Integer) && IsVariableReference(slot.Value, variable)) {
      // An id list from a variable: an entry that is no id keeps no row.
      QVariantList ids;
      for (qint64 id : IdList(variable)) ids.append(id);
      value = ids;
    }
    // Only single date comparisons go through the schema's conversion; value lists for IN and NOT
    // IN pass unchanged.
    if (!value.isNull() && field && field->Type == TDbType::DateTime && slot.Type != qftIn && slot.Type != qftNotIn)
      value = schema.ConvertValue(*field, value);
    if (!value.isNull()) filters.AddFilter(slot.Field, value, slot.Type);
  }
  // Links come after the design filters and read each master's current row, so a detail opened
  // inside a band sees the master row being printed.
  for (const TReportLink& link : q.Links) {
    const QVariant master = CurrentValue(link.MasterName(), link.MasterField());
    if (master.isNull())
      filters.AddFilter(link.DetailField, QVariantList(), qftIn);  // no master row: no detail rows
    else
      filters.AddFilter(link.DetailField, master);
  }
  // Filters the source's events added to the copy are appended after the design filters and links.
  if (!q.Filters.IsEmpty()) filters.AddFilters(q.Filters);
  // "name, date desc" sorts by name ascending, then by date descending; only the first two words
  // of each part count.
  for (const QString& part : order.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QStringList words = part.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!words.isEmpty()) rs->AddOrder(words.first(), words.size() > 1 && words[1].compare(u"desc", Qt::CaseInsensitive) == 0);
  }
  // Step is called on both sides of the database read, so the request's OnStep gets a call before
  // and after each opening.
  Step();
  rs->Open();
  Step();
  return rs;
}

void TReportRun::OpenTopQueries() {
  for (int i = 0; i < FQueries.size(); ++i) {
    // Details are skipped here; they open per master row while the bands are laid out.
    if (FQueries[i].IsDetail()) continue;
    TQVCustomRecordSet* external = nullptr;
    int recNoOnly = -1;
    std::shared_ptr<TQVCustomRecordSet> rs(OpenQuery(i, external, recNoOnly));
    if (external) {
      rs = std::shared_ptr<TQVCustomRecordSet>(external, [](TQVCustomRecordSet*) {});  // the source keeps it
      FHiddenRows.insert(FQueries[i].Name.toLower(), HiddenRows(*external));
    }
    // A chosen row outside the set falls back to the first row.
    if (recNoOnly >= 0 && recNoOnly < rs->RecordCount())
      rs->SetRecNo(recNoOnly);
    else
      rs->First();
    const QSet<int> hidden = FHiddenRows.value(FQueries[i].Name.toLower());
    if (recNoOnly < 0)
      while (!rs->Eof() && hidden.contains(rs->RecNo())) rs->Next();
    // FOpen owns the top sets for the run; FRecNoOnly keeps a single-row choice so band layout and
    // SumOf read only that row.
    FOpen.insert(FQueries[i].Name.toLower(), rs);
    FRecNoOnly.insert(FQueries[i].Name.toLower(), recNoOnly);
    FCurrent.insert(FQueries[i].Name.toLower(), rs.get());
    if (!FQueries[i].Identifier.isEmpty()) FCurrent.insert(FQueries[i].Identifier.toLower(), rs.get());
  }
}

QVariant TReportRun::Resolve(const QVariant& AValue) const {
  QString name;
  // A value that is no whole ${NAME} string is a literal and passes through.
  if (!IsVariableReference(AValue, name)) return AValue;
  const QVariant value = Variable(name);
  // An unset or Null variable resolves to Null, and the caller then leaves the filter out.
  if (!value.isValid() || value.isNull()) return {};
  // A typed id list becomes a variant list for an IN filter; strings are excluded because they can
  // convert too, and stay text.
  if (value.canConvert<QList<qint64>>() && value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QString) {
    QVariantList ids;
    for (qint64 id : value.value<QList<qint64>>()) ids.append(id);
    return ids;
  }
  return value;
}

// ---- layout

QString TReportRun::FieldText(const TQVCustomRecordSet& ARs, const QString& AField, const QString& AFormat, bool ADisplay) const {
  // A field the set lacks prints empty rather than failing.
  if (ARs.IndexOfField(AField) < 0) return {};
  // Display text comes from the set itself (a look-up's text, for example) and ignores any format.
  if (ADisplay) return ARs.DisplayText(AField);
  const QVariant value = ARs.Value(AField);
  if (value.isNull()) return {};
  const TCatalogueField* def = FDb.Catalogue().Schema(ARs.SchemaName()).FindField(AField);
  const TDbType type = def ? def->Type : TDbType::Text;
  switch (type) {
    // Amounts default to two decimals with grouping: 1234.5 prints as 1,234.50 with the separators
    // of the run's format settings.
    case TDbType::Float: return FormatFloat(AFormat.isEmpty() ? QStringLiteral("#,##0.00") : AFormat, value.toDouble(), FFormat);
    case TDbType::DateTime: {
      const TDateTime d = ARs.AsDateTime(AField);
      // A date at or before the minimum date stands for no date and prints empty.
      if (d <= MinDateTime) return {};
      return AFormat.isEmpty() ? DateToStr(d, FFormat) : FormatDateTime(AFormat, d, FFormat);
    }
    // A true flag prints X, a false one nothing.
    case TDbType::Boolean: return value.toBool() ? QStringLiteral("X") : QString();
    case TDbType::Integer:
    // Whole numbers print plain, or through FormatFloat when the column gives a format.
    case TDbType::Id: return AFormat.isEmpty() ? QString::number(value.toLongLong()) : FormatFloat(AFormat, value.toDouble(), FFormat);
    default: return value.toString();
  }
}

namespace {

// A column's field of the band's own rows, else "Query.field" of another query's current row.
QPair<QString, QString> ColumnField(const TQVCustomRecordSet& ARs, const QJsonObject& AColumn) {
  const QString field = AColumn.value(QLatin1String("field")).toString();
  const qsizetype dot = field.indexOf(QLatin1Char('.'));
  // A field the rows have wins over the dotted form, so an existing field "a.b" is read as it is;
  // otherwise "Claim.amount" reads field amount of query Claim's current row.
  if (ARs.IndexOfField(field) >= 0 || dot <= 0) return {QString(), field};
  return {field.left(dot), field.mid(dot + 1)};
}

}  // namespace

QString TReportRun::FormatValue(const TQVCustomRecordSet& ARs, const QJsonObject& AColumn) const {
  // A text column is a template line expanded and collapsed to single spaces; it reads no field of
  // its own.
  if (AColumn.contains(QLatin1String("text"))) return Expand(AColumn.value(QLatin1String("text")).toString()).simplified();
  const auto [query, field] = ColumnField(ARs, AColumn);
  // Another query's row comes from CurrentSet, which answers nullptr at its end or on a hidden
  // row, and the cell then stays empty.
  const TQVCustomRecordSet* rs = query.isEmpty() ? &ARs : CurrentSet(query);
  if (!rs) return {};
  return FieldText(*rs, field, AColumn.value(QLatin1String("format")).toString(), AColumn.value(QLatin1String("display")).toBool(false));
}

bool TReportRun::IsNumberColumn(const TQVCustomRecordSet& ARs, const QJsonObject& AColumn) const {
  if (AColumn.contains(QLatin1String("text"))) return false;
  const auto [query, field] = ColumnField(ARs, AColumn);
  const TQVCustomRecordSet* rs = query.isEmpty() ? &ARs : CurrentSet(query);
  if (!rs || rs->IndexOfField(field) < 0 || AColumn.value(QLatin1String("display")).toBool(false)) return false;
  const TCatalogueField* def = FDb.Catalogue().Schema(rs->SchemaName()).FindField(field);
  // Any type but text and blob counts as a number, dates and flags too; in CSV this spares them
  // the formula apostrophe.
  return def && def->Type != TDbType::Text && def->Type != TDbType::Blob;
}

TQVCustomRecordSet* TReportRun::CurrentSet(const QString& AQueryName) const {
  TQVCustomRecordSet* rs = FCurrent.value(AQueryName.toLower());
  if (!rs && FExecuted) rs = const_cast<TReportRun*>(this)->OpenForCurrentMaster(AQueryName);
  // Unlike CurrentValue no field is checked here; FieldText answers empty for a field the set
  // lacks.
  if (!rs || rs->Eof() || IsHiddenRow(AQueryName, *rs)) return nullptr;
  return rs;
}

void TReportRun::ForgetDetailsOf(const TReportQuery& AMaster) {
  // Walks the details below AMaster breadth first, through details of details; seen keeps a loop
  // of links from being walked twice.
  QList<const TReportQuery*> masters{&AMaster};
  QSet<const TReportQuery*> seen{&AMaster};
  while (!masters.isEmpty()) {
    const TReportQuery* master = masters.takeFirst();
    for (const TReportQuery& q : FQueries) {
      if (!q.IsDetail() || seen.contains(&q)) continue;
      const QString name = q.MasterName();
      if (name.compare(master->Name, Qt::CaseInsensitive) != 0 &&
          (master->Identifier.isEmpty() || name.compare(master->Identifier, Qt::CaseInsensitive) != 0))
        continue;
      seen.insert(&q);
      masters.append(&q);
      // Removing a detail from FCurrent makes the next CurrentSet or CurrentValue reopen it for
      // the master's new row instead of reading the rows of the old one.
      FCurrent.remove(q.Name.toLower());
      if (!q.Identifier.isEmpty()) FCurrent.remove(q.Identifier.toLower());
    }
  }
}

double TReportRun::SumOf(const QString& AQueryName, const QString& AField, int ADecimals) {
  const int index = IndexOfQuery(AQueryName);
  // An unknown query sums to 0.
  if (index < 0) return 0;
  const TReportQuery& query = FQueries[index];
  std::shared_ptr<TQVCustomRecordSet> rs;
  int recNoOnly = -1;
  QSet<int> hidden;
  // A detail is opened afresh for its master's current row and summed over that; a top query sums
  // the set already open.
  if (query.IsDetail()) {
    TQVCustomRecordSet* external = nullptr;
    std::unique_ptr<TQVCustomRecordSet> own = OpenQuery(index, external, recNoOnly);
    rs = own ? std::shared_ptr<TQVCustomRecordSet>(std::move(own)) : std::shared_ptr<TQVCustomRecordSet>(external, [](TQVCustomRecordSet*) {});
    // Hidden rows come from a handed set only; a detail set the run opened itself counts every row
    // it read.
    if (external) hidden = HiddenRows(*external);
  } else {
    rs = FOpen.value(query.Name.toLower());
    recNoOnly = FRecNoOnly.value(query.Name.toLower(), -1);
    hidden = FHiddenRows.value(query.Name.toLower());
  }
  if (!rs || rs->IndexOfField(AField) < 0) return 0;
  // The set's position is restored afterwards, since the band being printed may stand on it.
  const int current = rs->RecNo();
  double sum = 0;
  qint64 units = 0;
  // With a single row chosen only that row counts, clipped to the set's size.
  for (int row = recNoOnly >= 0 ? recNoOnly : 0; row < (recNoOnly >= 0 ? qMin(recNoOnly + 1, rs->RecordCount()) : rs->RecordCount()); ++row) {
    if (hidden.contains(row)) continue;
    rs->SetRecNo(row);
    // With ADecimals >= 0 each row adds its printed units and the answer is a unit count, not an
    // amount: rows 1.25 and 2.50 with 2 decimals answer 375. Without decimals the raw values are
    // added as doubles.
    if (ADecimals >= 0)
      units += PrintedUnits(rs->AsFloat(AField), ADecimals);
    else
      sum += rs->AsFloat(AField);
  }
  rs->SetRecNo(current);
  // Callers must know which form they asked for: Expand formats the raw sum, while ExpressionUnits
  // takes the unit count as it is.
  return ADecimals >= 0 ? double(units) : sum;
}

bool TReportRun::ExpressionUnits(const QString& AText, int ADecimals, qint64& AUnits) const {
  // Terms "sum:Query.field" (the stored sum, as printed) and "rowsum:Query.field" (the rows, each as
  // printed), joined by + and -.
  static const QRegularExpression term(QStringLiteral("\\G\\s*([-+]?)\\s*(sum|rowsum):([A-Za-z0-9_]+)\\.([A-Za-z0-9_]+)\\s*"));
  // \G anchors each term where the last one ended, so the whole text must be terms; "sum:A.x +
  // rowsum:B.y" is two terms.
  AUnits = 0;
  qsizetype at = 0;
  bool first = true;
  while (at < AText.size()) {
    const auto match = term.match(AText, at);
    // Each term after the first needs its sign: "sum:A.x sum:B.y" or any stretch that is no term
    // fails the whole expression.
    if (!match.hasMatch() || (!first && match.captured(1).isEmpty())) return false;
    auto* self = const_cast<TReportRun*>(this);
    // rowsum rounds each row as printed, sum rounds the unrounded total once: with 2 decimals,
    // rows 0.004 and 0.004 give rowsum 0 units but sum 1 unit.
    const qint64 value = match.captured(2) == u"rowsum" ? qint64(self->SumOf(match.captured(3), match.captured(4), ADecimals))
                                                         : PrintedUnits(self->SumOf(match.captured(3), match.captured(4)), ADecimals);
    AUnits += match.captured(1) == u"-" ? -value : value;
    at = match.capturedEnd();
    first = false;
  }
  // An empty text holds no term and answers false.
  return !first;
}

QStringList TReportRun::AddressLines(const TQVCustomRecordSet& ARs) const {
  const auto text = [&](const char* AField) {
    const QString field = QLatin1String(AField);
    return ARs.IndexOfField(field) >= 0 ? ARs.AsString(field).trimmed() : QString();
  };
  // Up to four lines: company, first name with name, street, then zip with city; a missing field
  // reads as empty.
  const QStringList lines{text("companyname"), QStringList{text("firstname"), text("name")}.join(QLatin1Char(' ')).trimmed(), text("adress"),
                          QStringList{text("zip"), text("city")}.join(QLatin1Char(' ')).trimmed()};
  QStringList out;
  // A line whose fields are all empty is dropped, so no blank line appears in the block.
  for (const QString& line : lines)
    if (!line.isEmpty()) out << line;
  return out;
}

QString TReportRun::Expand(const QString& AText, int APage, int APages) const {
  // ${NAME}, ${Query.field}, ${sum:Query.field}, the last two with an optional "|FORMAT" (a FormatFloat or
  // FormatDateTime format: "#,##0.00;#,##0.00" prints an amount without its sign); an amount expression
  // ${rowsum:Query.field}, ${sum:Q.f - rowsum:Q.f ...} with an optional "|FORMAT".
  static const QRegularExpression reference(QStringLiteral("\\$\\{(sum:)?([A-Za-z0-9_]+)(?:\\.([A-Za-z0-9_]+))?(?:\\|([^}]*))?\\}"));
  // The expression pattern also matches a plain ${sum:Q.f|FORMAT}, which the reference pattern
  // below handles instead.
  static const QRegularExpression expression(QStringLiteral("\\$\\{((?:sum|rowsum):[^}|]*)(?:\\|([^}]*))?\\}"));
  QString out;
  qsizetype last = 0;
  for (auto it = expression.globalMatch(AText); it.hasNext();) {
    const auto match = it.next();
    // When the reference pattern covers the whole match it is a plain sum, left for the reference
    // pass.
    if (reference.match(match.captured(0)).capturedLength() == match.capturedLength()) continue;  // a plain ${sum:Query.field}
    const QString format = match.captured(2).isEmpty() ? QStringLiteral("#,##0.00") : match.captured(2);
    const int decimals = DecimalsOf(format);
    qint64 units = 0;
    if (!ExpressionUnits(match.captured(1), decimals, units)) continue;  // no expression: printed as it stands
    // The text before an expression is expanded on its own for its plain references.
    out += Expand(AText.mid(last, match.capturedStart() - last), APage, APages);
    out += FormatFloat(format, FromUnits(units, decimals), FFormat);
    last = match.capturedEnd();
  }
  // With no expression replaced, last is still 0 and the plain references are expanded below;
  // otherwise the rest after the last expression is expanded the same way.
  if (last > 0) return out + Expand(AText.mid(last), APage, APages);
  for (auto it = reference.globalMatch(AText); it.hasNext();) {
    const auto match = it.next();
    out += AText.mid(last, match.capturedStart() - last);
    last = match.capturedEnd();
    const QString name = match.captured(2);
    const QString field = match.captured(3);
    const QString format = match.captured(4);
    // ${sum:NAME} without a field prints nothing; with one it formats the raw sum, not printed
    // units, defaulting to two decimals with grouping.
    if (!match.captured(1).isEmpty()) {
      // The sum of a field over a query's rows, as an amount.
      if (!field.isEmpty())
        out += FormatFloat(format.isEmpty() ? QStringLiteral("#,##0.00") : format, const_cast<TReportRun*>(this)->SumOf(name, field), FFormat);
    } else if (!field.isEmpty()) {
      // A field of a query's current (or first) row, shown as a user sees it: a look-up's text, amounts
      // and dates in the run's formats (or the format given).
      if (const TQVCustomRecordSet* rs = CurrentSet(name)) {
        const TCatalogueField* def = FDb.Catalogue().Schema(rs->SchemaName()).FindField(field);
        // Without a format, look-ups and text print their display text and a field without a
        // definition counts as text; other types go through FieldText.
        out += FieldText(*rs, field, format, format.isEmpty() && (!def || def->IsLookup() || def->Type == TDbType::Text));
      }
    } else if (name == u"PAGE") {
      // PAGE and PAGES print the numbers Paint passes for headers and footers; lines laid out by
      // LayoutBands are expanded before any page exists.
      out += QString::number(APage);
    } else if (name == u"PAGES") {
      out += QString::number(APages);
    } else if (name == u"DATE") {
      out += DateToStr(Date(), FFormat);
    } else if (name == u"TITLE") {
      // TITLE is the design title as written, without expanding references inside it.
      out += FTemplate.Design.value(QLatin1String("title")).toString(FTemplate.Name);
    } else {
      // Any other name is a variable of the run's number; a date prints in the run's date format,
      // an invalid date or unset name prints nothing.
      const QVariant value = Variable(name);
      if (value.typeId() == QMetaType::QDate)
        out += value.toDate().isValid() ? DateToStr(QDateToDateTime(value.toDate()), FFormat) : QString();
      else
        out += value.toString();
    }
  }
  return out + AText.mid(last);
}

void TReportRun::Execute() {
  // Runs once; a later call, as from CsvTables after SaveToFile, reuses the laid-out lines.
  if (FExecuted) return;
  // FExecuted is set before layout, so CurrentValue and CurrentSet may open details while bands
  // print.
  FExecuted = true;
  TAccessScopeGuard scope(FScope);
  BuildQueries();
  TReportEngine engine(*this);
  // OnExecute runs after the queries are built and before any opens, so variables and filter
  // values it sets are used by the first reads.
  if (FSource.OnExecute) FSource.OnExecute(&FSource, Number(), engine, FAction);
  OpenTopQueries();
  LayoutBands();
}

namespace {

TBandNode BuildNode(const QJsonObject& ABand, QList<TReportBandLayout>& ALayouts, int ALevel) {
  TBandNode node;
  node.Band = ABand;
  // Indices are given parents before children, so the bands nested in a top band follow it in
  // FBands until the next top band, which CsvTables relies on.
  node.Layout = ALayouts.size();
  TReportBandLayout layout;
  layout.Query = ABand.value(QLatin1String("query")).toString();
  layout.Level = ALevel;
  layout.SumCaption = ABand.value(QLatin1String("sumCaption")).toString();
  for (const QJsonValue& c : ABand.value(QLatin1String("columns")).toArray()) {
    const QJsonObject column = c.toObject();
    // A caption defaults to the column's field name; the width is a relative weight defaulting to
    // 1.
    layout.Captions.append(column.value(QLatin1String("caption")).toString(column.value(QLatin1String("field")).toString()));
    layout.Widths.append(column.value(QLatin1String("width")).toDouble(1.0));
    // A summed column is right-aligned even without "align".
    layout.RightAligned.append(column.value(QLatin1String("align")).toString() == u"right" || column.value(QLatin1String("sum")).toBool());
  }
  ALayouts.append(layout);
  for (const QJsonValue& child : ABand.value(QLatin1String("bands")).toArray())
    node.Children.append(BuildNode(child.toObject(), ALayouts, ALevel + 1));
  return node;
}

}  // namespace

void TReportRun::LayoutBands() {
  const QString title = FTemplate.Design.value(QLatin1String("title")).toString();
  // The design title becomes the first line with band -1, which Paint draws in the title font.
  if (!title.isEmpty()) FLines.append({TReportLine::Title, -1, 0, {Expand(title)}});
  QList<TBandNode> roots;
  for (const QJsonValue& band : FTemplate.Design.value(QLatin1String("bands")).toArray())
    roots.append(BuildNode(band.toObject(), FBands, 0));
  // Depth first: a band prints its rows, each followed by its detail bands read for that row.
  std::function<void(const TBandNode&, bool)> layout = [&](const TBandNode& ANode, bool ATop) {
    // layout is recursive: ATop is true for a band of the design's top level and for free-text
    // bands directly under it.
    const TReportBandLayout& band = FBands[ANode.Layout];
    const QJsonArray columns = ANode.Band.value(QLatin1String("columns")).toArray();
    const QJsonArray text = ANode.Band.value(QLatin1String("text")).toArray();
    const bool address = ANode.Band.value(QLatin1String("address")).toBool(false);
    // "unlessZero": an amount expression (optionally "|FORMAT"); the band is left out where it prints as 0.
    if (const QString condition = ANode.Band.value(QLatin1String("unlessZero")).toString(); !condition.isEmpty()) {
      // "unlessZero" text "sum:A.x - rowsum:B.y|0.00" splits into the expression and the format;
      // without a format two decimals are used.
      const QString format = condition.section(QLatin1Char('|'), 1);
      qint64 units = 0;
      if (!ExpressionUnits(condition.section(QLatin1Char('|'), 0, 0), DecimalsOf(format.isEmpty() ? QStringLiteral("#,##0.00") : format), units))
        throw Exception(QStringLiteral("%1: \"unlessZero\" holds no amount expression (\"sum:Query.field - rowsum:Query.field ...\"): %2")
                            .arg(FTemplate.Name, condition));
      // The band and all its children are left out when the expression comes to 0 units, which
      // includes an amount smaller than the printed precision.
      if (units == 0) return;
    }
    // A text block's lines for the current row: the address, then the free text with its fields.
    const auto block = [&](const TQVCustomRecordSet* ARs) {
      // The address lines come only for a band row; a free-text band has no row and prints its
      // text lines alone.
      if (address && ARs)
        for (const QString& line : AddressLines(*ARs)) FLines.append({TReportLine::Text, ANode.Layout, band.Level, {line}});
      for (const QJsonValue& line : text) FLines.append({TReportLine::Text, ANode.Layout, band.Level, {Expand(line.toString())}});
    };
    if (band.Query.isEmpty()) {  // free text printed once where it stands
      block(nullptr);
      for (const TBandNode& child : ANode.Children) layout(child, ATop);
      return;
    }
    const int index = IndexOfQuery(band.Query);
    if (index < 0 && ANode.Band.value(QLatin1String("optional")).toBool(false)) return;  // a dataset of a module not loaded
    if (index < 0) throw Exception(QStringLiteral("%1: a band names the query \"%2\", which the report does not have").arg(FTemplate.Name, band.Query));
    const TReportQuery& query = FQueries[index];
    // A detail band at the top is refused: its rows need the current row of a master band around
    // it.
    if (ATop && query.IsDetail())
      throw Exception(QStringLiteral("%1: the band of \"%2\" must sit inside the band of its master \"%3\"").arg(FTemplate.Name, query.Name, query.MasterName()));
    std::shared_ptr<TQVCustomRecordSet> rs;
    int recNoOnly = -1;
    // A band of a top query reads the set already open even when nested; a detail opens afresh for
    // each master row.
    if (ATop || !query.IsDetail()) {
      rs = FOpen.value(query.Name.toLower());
      recNoOnly = FRecNoOnly.value(query.Name.toLower(), -1);
    } else {
      TQVCustomRecordSet* external = nullptr;
      std::unique_ptr<TQVCustomRecordSet> own = OpenQuery(index, external, recNoOnly);
      rs = own ? std::shared_ptr<TQVCustomRecordSet>(std::move(own)) : std::shared_ptr<TQVCustomRecordSet>(external, [](TQVCustomRecordSet*) {});
      // For a detail the run opened itself, the hidden rows of an earlier master row are dropped.
      if (external) FHiddenRows.insert(query.Name.toLower(), HiddenRows(*external));
      else FHiddenRows.remove(query.Name.toLower());
    }
    const QSet<int> hidden = FHiddenRows.value(query.Name.toLower());
    // Without a set the band prints nothing, not even its title.
    if (!rs) return;
    const QString key = query.Name.toLower();
    // The current set under this query's name is restored after the band, so reads after it see
    // the same set as before.
    TQVCustomRecordSet* previous = FCurrent.value(key);
    const QString bandTitle = ANode.Band.value(QLatin1String("title")).toString();
    // A single chosen row lays out only that row; otherwise every row from 0 up.
    const int first = recNoOnly >= 0 ? recNoOnly : 0;
    const int end = recNoOnly >= 0 ? qMin(recNoOnly + 1, rs->RecordCount()) : rs->RecordCount();
    // The rows in print order with their depth: as read, or a tree's rows depth first below its root.
    QList<QPair<int, int>> rows;
    const QJsonObject tree = ANode.Band.value(QLatin1String("tree")).toObject();
    if (tree.isEmpty()) {
      for (int row = first; row < end; ++row) rows.append({row, 0});
    } else {
      const QString keyField = tree.value(QLatin1String("key")).toString(QStringLiteral("id"));
      const QString parentField = tree.value(QLatin1String("parent")).toString();
      if (rs->IndexOfField(keyField) < 0 || rs->IndexOfField(parentField) < 0)
        throw Exception(QStringLiteral("%1: the tree of \"%2\" needs its rows' fields \"%3\" and \"%4\"").arg(FTemplate.Name, query.Name, keyField, parentField));
      QMultiHash<qint64, int> children;  // by parent key, in reading order
      QSet<qint64> keys;
      // Rows are inserted last to first, so values(), which answers the last insertion first,
      // gives each parent's children in reading order.
      for (int row = end - 1; row >= first; --row) {
        rs->SetRecNo(row);
        keys.insert(rs->AsInteger(keyField));
        children.insert(rs->AsInteger(parentField), row);  // values() answers the last inserted first
      }
      QList<int> roots;
      const QString rootRef = tree.value(QLatin1String("root")).toString();
      // A root "Query:field" reads another query's current field: rows whose key equals it are the
      // roots, else its direct children; a Null value gives no roots.
      if (!rootRef.isEmpty()) {
        // The tree below one row (Query:field): that row, else the rows right below it.
        const QVariant root = CurrentValue(rootRef.section(QLatin1Char(':'), 0, 0), rootRef.section(QLatin1Char(':'), 1));
        for (int row = first; !root.isNull() && row < end; ++row) {
          rs->SetRecNo(row);
          if (rs->AsInteger(keyField) == root.toLongLong()) roots.append(row);
        }
        // Falling back to the children makes the root row itself optional, so a subtree can print
        // without its top row.
        if (roots.isEmpty() && !root.isNull()) roots = children.values(root.toLongLong());
      } else {
        // Without a root, every row whose parent key is no key among the rows read is a root, such
        // as a top row or a row whose parent was filtered out.
        for (int row = first; row < end; ++row) {
          rs->SetRecNo(row);
          if (!keys.contains(rs->AsInteger(parentField))) roots.append(row);
        }
      }
      QSet<int> seen;  // a cycle of parent links prints each row once
      // Depth first: a row, then its children one level deeper, each subtree finished before the
      // next sibling.
      std::function<void(int, int)> walk = [&](int ARow, int ADepth) {
        if (seen.contains(ARow)) return;
        seen.insert(ARow);
        rows.append({ARow, ADepth});
        rs->SetRecNo(ARow);
        for (int child : children.values(rs->AsInteger(keyField))) walk(child, ADepth + 1);
      };
      for (int root : roots) walk(root, 0);
    }
    // A nested band with no rows prints nothing, not even its title or header; a top band prints
    // both even when empty.
    if (rows.isEmpty() && !ATop) return;
    // The band title is expanded while the set stands on the last row the tree walk or earlier
    // code set.
    if (!bandTitle.isEmpty()) FLines.append({TReportLine::Title, ANode.Layout, band.Level, {Expand(bandTitle)}});
    if (!columns.isEmpty()) FLines.append({TReportLine::Header, ANode.Layout, band.Level, band.Captions});
    QList<double> sums(columns.size(), 0.0);
    bool anySum = false;
    for (const auto& [row, depth] : rows) {
      if (hidden.contains(row)) continue;  // a handed row the run's reader may not see
      Step();
      rs->SetRecNo(row);
      FCurrent.insert(key, rs.get());
      if (!query.Identifier.isEmpty()) FCurrent.insert(query.Identifier.toLower(), rs.get());
      // Details of this query are forgotten before the row's cells, so a detail read by a cell or
      // text line is read for this row.
      ForgetDetailsOf(query);
      block(rs.get());
      if (!columns.isEmpty()) {
        TReportLine line{TReportLine::Row, ANode.Layout, band.Level, {}};
        line.Indent = depth;
        for (int c = 0; c < columns.size(); ++c) {
          const QJsonObject column = columns[c].toObject();
          line.Cells.append(FormatValue(*rs, column));
          line.Numbers.append(IsNumberColumn(*rs, column));
          if (column.value(QLatin1String("sum")).toBool()) {
            anySum = true;
            // The sum line adds the values as the rows print them.
            const QString field = column.value(QLatin1String("field")).toString();
            // The sum uses the column format's decimals, so the total matches the printed cells:
            // rows 1.004 and 1.004 print 1.00 each and sum to 200 units, printed 2.00.
            const int decimals = DecimalsOf(column.value(QLatin1String("format")).toString(QStringLiteral("#,##0.00")));
            if (rs->IndexOfField(field) >= 0) sums[c] += double(PrintedUnits(rs->AsFloat(field), decimals));  // a field the rows lack prints empty and sums 0
            // A text column that is one amount expression ("${sum:Q.f}", "${sum:Q.f - rowsum:Q.g|FORMAT}") adds its amounts as printed.
            static const QRegularExpression amount(QStringLiteral("^\\$\\{((?:sum|rowsum):[^}|]*)(?:\\|[^}]*)?\\}$"));
            if (const auto match = amount.match(column.value(QLatin1String("text")).toString().trimmed()); field.isEmpty() && match.hasMatch())
              if (qint64 units = 0; ExpressionUnits(match.captured(1), decimals, units)) sums[c] += double(units);
          }
        }
        FLines.append(line);
        // FRows counts the row lines of every band, nested ones included; it becomes the result's
        // row count.
        ++FRows;
      }
      // Children lay out right after each row, so detail bands print under the row they belong to.
      for (const TBandNode& child : ANode.Children) layout(child, false);
    }
    // No sum line for a band without rows, even if a column is summed.
    if (anySum && !rows.isEmpty()) {
      TReportLine line{TReportLine::Sum, ANode.Layout, band.Level, {}};
      for (int c = 0; c < columns.size(); ++c) {
        const QJsonObject column = columns[c].toObject();
        const QString format = column.value(QLatin1String("format")).toString(QStringLiteral("#,##0.00"));
        // sums holds whole unit counts in doubles; they are turned back into amounts with the same
        // format's decimals.
        line.Cells.append(column.value(QLatin1String("sum")).toBool() ? FormatFloat(format, FromUnits(qint64(sums[c]), DecimalsOf(format)), FFormat) : QString());
        line.Numbers.append(true);
      }
      // The sum caption takes the first cell only when that column is not summed, and that cell is
      // then marked as text.
      if (!band.SumCaption.isEmpty() && !line.Cells.isEmpty() && line.Cells.first().isEmpty()) {
        line.Cells.first() = band.SumCaption;
        line.Numbers.first() = false;
      }
      FLines.append(line);
    }
    // Only a set that was current before is put back; a detail with no earlier set keeps pointing
    // at this band's set.
    if (previous) FCurrent.insert(key, previous);
    // A top set goes back to its first row, so later Expand calls, such as page headers and
    // footers, read its first row.
    if (ATop) rs->First();
  };
  for (const TBandNode& root : roots) layout(root, true);
}

// ---- output

QStringList TReportRun::CsvTables() {
  Execute();
  // With a decimal comma, cells are separated by semicolons; otherwise by commas.
  const QChar separator = FFormat.DecimalSeparator == u',' ? QLatin1Char(';') : QLatin1Char(',');
  // Bands are numbered depth first: a top band's table spans it and the bands up to the next top band,
  // those that printed (a band of a module not loaded has no columns).
  QList<bool> printed(FBands.size(), false);
  // Only bands that printed a header somewhere get columns; a band that never had rows or columns
  // adds none.
  for (const TReportLine& l : FLines)
    if (l.Kind == TReportLine::Header && l.Band >= 0) printed[l.Band] = true;
  const auto width = [&](int ABand) { return printed[ABand] ? int(FBands[ABand].Captions.size()) : 0; };
  QList<int> first(FBands.size()), offset(FBands.size());
  // Top band A with 2 columns, its detail B with 3, then top band C with 1: A and B form one table
  // of 5 columns with B at offset 2, and C starts a new table at offset 0.
  for (int b = 0, top = 0, used = 0; b < FBands.size(); ++b) {
    if (FBands[b].Level == 0) top = b, used = 0;
    first[b] = top;
    offset[b] = used;
    used += width(b);
  }
  // A table spans its top band and every following band with the same top band.
  const auto tableWidth = [&](int ATop) {
    int used = 0;
    for (int b = ATop; b < FBands.size() && first[b] == ATop; ++b) used += width(b);
    return used;
  };
  // Every cell goes through CsvCell, so header captions are quoted too and never count as numbers.
  const auto line = [&](const QStringList& ACells, const QList<bool>& ANumbers) {
    QStringList cells;
    for (int c = 0; c < ACells.size(); ++c) cells.append(CsvCell(ACells[c], ANumbers.value(c)));
    return cells.join(separator) + QLatin1Char('\n');
  };
  QStringList tables;
  QList<int> tops;
  QStringList row;  // the current row of the current table: its masters' cells and its own
  QList<bool> numbers;
  int level = -1;        // the level of the row line last read
  bool pending = false;  // that line is not written yet (it may still get detail rows)
  // A pending row is written only when a later line shows it gets no further detail, or at the
  // end.
  const auto flush = [&] {
    if (pending) tables.last() += line(row, numbers);
    pending = false;
  };
  for (const TReportLine& l : FLines) {
    // A top band's sum line with a caption is the table's last row.
    const bool sumRow = l.Kind == TReportLine::Sum && l.Band >= 0 && l.Level == 0 && !FBands[l.Band].SumCaption.isEmpty();
    if ((l.Kind != TReportLine::Row && l.Kind != TReportLine::Header && !sumRow) || l.Band < 0) continue;
    // The table a line belongs to is that of its band's top band.
    const int top = first[l.Band];
    if (tops.isEmpty() || tops.last() != top) {  // a table with its header, also when it has no rows
      flush();
      tops.append(top);
      QStringList captions(tableWidth(top));
      for (int b = top; b < FBands.size() && first[b] == top; ++b)
        for (int c = 0; c < width(b); ++c) captions[offset[b] + c] = FBands[b].Captions[c];
      tables.append(line(captions, {}));
      row = QStringList(captions.size());
      numbers = QList<bool>(captions.size(), false);
      level = -1;
    }
    if (l.Kind == TReportLine::Header) continue;
    // A line at the same or a higher level than the last row means that row got no detail row of
    // its own.
    if (l.Level <= level) {
      flush();  // the line before has no detail rows: it is a row of its own
    }
    // Cells of this level and below belong to rows written before; the masters' stay.
    for (int b = top; b < FBands.size() && first[b] == top; ++b)
      if (FBands[b].Level >= l.Level)
        for (int c = 0; c < width(b); ++c) {
          row[offset[b] + c].clear();
          numbers[offset[b] + c] = false;
        }
    // Each CSV row repeats its masters' cells: master M with details d1 and d2 writes "M,d1" and
    // "M,d2", and a master without details writes M with empty detail cells.
    for (int c = 0; c < l.Cells.size(); ++c) {
      row[offset[l.Band] + c] = l.Cells[c];
      numbers[offset[l.Band] + c] = l.Numbers.value(c);
    }
    level = l.Level;
    pending = true;
  }
  // The last pending row of the last table is written here.
  flush();
  return tables;
}

int TReportRun::Paint(QPagedPaintDevice& ADevice) {
  Execute();
  TAccessScopeGuard scope(FScope);
  QPainter painter;
  // Begin fails on a device that cannot be drawn on, and the run stops with the template's name.
  if (!painter.begin(&ADevice)) throw Exception(QStringLiteral("%1: cannot draw on the output").arg(FTemplate.Name));
  const double dpi = ADevice.logicalDpiY();
  // mm converts millimetres to device units from the vertical DPI; at 300 dpi that is about 11.8
  // units per millimetre.
  const double mm = dpi / 25.4;
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSizeF(8.5);
  QFont bold = font;
  bold.setBold(true);
  QFont titleFont = bold;
  titleFont.setPointSizeF(12);
  painter.setFont(font);
  const QRectF page(0, 0, ADevice.width(), ADevice.height());
  // Every line is 1.35 times the font height; wrapped cells grow a row by whole lines of this
  // height.
  const double lineHeight = QFontMetricsF(font, &ADevice).height() * 1.35;
  const QJsonObject pageDesign = FTemplate.Design.value(QLatin1String("page")).toObject();
  QStringList header, footer;
  for (const QJsonValue& v : pageDesign.value(QLatin1String("header")).toArray()) header.append(v.toString());
  for (const QJsonValue& v : pageDesign.value(QLatin1String("footer")).toArray()) footer.append(v.toString());
  if (footer.isEmpty()) footer.append(QStringLiteral("${PAGE} / ${PAGES}"));
  // The body starts below the header lines plus half a line when there is a header, and ends above
  // the footer lines less half a line.
  const double top = header.size() * lineHeight + (header.isEmpty() ? 0 : lineHeight * 0.5);
  const double bottom = page.height() - footer.size() * lineHeight - lineHeight * 0.5;
  // At least 2 lines per page, so a header or title with one line after it always fits.
  const int rowsPerPage = qMax(2, int((bottom - top) / lineHeight));

  // A table line's cells: where each starts and how wide it is, and its text in lines of that width. A text
  // wider than its column wraps (at a word, else anywhere) instead of being cut, and its row grows by the
  // lines it needs, so a booking's whole text is on the page.
  struct TCell {
    QRectF Rect;  // the first line's
    QStringList Lines;
  };
  const auto cellsOf = [&](const TReportLine& ALine) {
    QList<TCell> cells;
    const TReportBandLayout& band = FBands[ALine.Band];
    // Each band level indents its table by 5 mm.
    const double left = ALine.Level * 5 * mm;
    double total = 0;
    for (double w : band.Widths) total += w;
    double x = left;
    for (int c = 0; c < ALine.Cells.size() && c < band.Widths.size(); ++c) {
      // Widths are the band's weights scaled to the page width right of the indent: weights 1 and
      // 3 on 1000 units split 250 and 750.
      const double width = (page.width() - left) * band.Widths[c] / (total > 0 ? total : 1);
      // A tree row's depth indents only the first cell, 4 mm per level and at most half the
      // column.
      const double indent = c == 0 ? qMin(ALine.Indent * 4 * mm, width / 2) : 0;  // a tree row's depth
      TCell cell{QRectF(x + 0.5 * mm + indent, 0, width - 1 * mm - indent, lineHeight), {}};
      // Header and sum lines are laid out in bold, rows in the plain font, so the wrapping matches
      // what is drawn.
      QTextLayout layout(ALine.Cells[c], ALine.Kind == TReportLine::Row ? font : bold, &ADevice);
      QTextOption option;
      option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      layout.setTextOption(option);
      layout.beginLayout();
      // Each text line gets the cell's width; its piece of the cell text is kept trimmed.
      for (QTextLine text = layout.createLine(); text.isValid(); text = layout.createLine()) {
        text.setLineWidth(cell.Rect.width());
        cell.Lines << ALine.Cells[c].mid(text.textStart(), text.textLength()).trimmed();
      }
      layout.endLayout();
      if (cell.Lines.size() <= 1) cell.Lines = QStringList{ALine.Cells[c]};  // as it stands, blanks and all
      cells << cell;
      x += width;
    }
    return cells;
  };
  QList<QList<TCell>> tableCells(FLines.size());
  QList<int> heights(FLines.size(), 1);  // in lines
  for (int i = 0; i < FLines.size(); ++i) {
    const TReportLine& line = FLines[i];
    // Title and text lines stay one line high and are not wrapped.
    if (line.Kind == TReportLine::Title || line.Kind == TReportLine::Text) continue;
    tableCells[i] = cellsOf(line);
    for (const TCell& cell : tableCells[i]) heights[i] = qMax(heights[i], int(cell.Lines.size()));
  }

  // Pages as lists of line indices; a band's header is repeated at the top of a page its rows continue on.
  QList<QList<int>> pages{{}};
  int currentHeader = -1, used = 0;
  for (int i = 0; i < FLines.size(); ++i) {
    const TReportLine& line = FLines[i];
    if (line.Kind == TReportLine::Header) currentHeader = i;
    const bool keepWithNext = line.Kind == TReportLine::Header || line.Kind == TReportLine::Title;
    // A line goes to a new page when it does not fit; a header or title also needs room for one
    // line after it. The first line of a page always stays, even when taller than the page.
    if (!pages.last().isEmpty() && used + heights[i] + (keepWithNext ? 1 : 0) > rowsPerPage) {
      pages.append(QList<int>());
      used = 0;
      // Rows continuing a band repeat its latest header at the top of the new page, only when that
      // header is of the same band.
      if (!keepWithNext && currentHeader >= 0 && FLines[currentHeader].Band == line.Band) {
        pages.last().append(currentHeader);
        used += heights[currentHeader];
      }
    }
    pages.last().append(i);
    used += heights[i];
  }
  const auto draw = [&](int APage) {
    painter.setFont(font);
    double y = 0;
    for (const QString& text : header) {
      // Pagination is done before any page is drawn, so ${PAGES} in headers is already the final
      // count.
      painter.drawText(QRectF(0, y, page.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, Expand(text, APage + 1, pages.size()));
      y += lineHeight;
    }
    y = top;
    for (int index : pages[APage]) {
      const TReportLine& line = FLines[index];
      if (line.Kind == TReportLine::Title || line.Kind == TReportLine::Text) {
        // Text lines use the plain font; titles use the title font for the report title (band -1)
        // and bold for band titles.
        painter.setFont(line.Kind == TReportLine::Text ? font : line.Band < 0 ? titleFont : bold);
        painter.drawText(QRectF(line.Level * 5 * mm, y, page.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line.Cells.value(0));
        y += lineHeight;
        continue;
      }
      const TReportBandLayout& band = FBands[line.Band];
      const double left = line.Level * 5 * mm;
      painter.setFont(line.Kind == TReportLine::Row ? font : bold);
      const QList<TCell>& cells = tableCells[index];
      // Each cell's lines stack below its first line, aligned by the band's alignment for that
      // column.
      for (int c = 0; c < cells.size(); ++c)
        for (int k = 0; k < cells[c].Lines.size(); ++k)
          painter.drawText(cells[c].Rect.translated(0, y + k * lineHeight),
                           (band.RightAligned.value(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, cells[c].Lines[k]);
      const double height = heights[index] * lineHeight;
      // A rule is drawn under each header line and above each sum line, from the band's indent to
      // the page's right edge.
      if (line.Kind == TReportLine::Header) painter.drawLine(QPointF(left, y + height), QPointF(page.width(), y + height));
      if (line.Kind == TReportLine::Sum) painter.drawLine(QPointF(left, y), QPointF(page.width(), y));
      y += height;
    }
    painter.setFont(font);
    // Footer lines sit at the page bottom, right-aligned; the default footer prints "1 / 3" style
    // page numbers.
    y = page.height() - footer.size() * lineHeight;
    for (const QString& text : footer) {
      painter.drawText(QRectF(0, y, page.width(), lineHeight), Qt::AlignRight | Qt::AlignVCenter, Expand(text, APage + 1, pages.size()));
      y += lineHeight;
    }
  };
  for (int p = 0; p < pages.size(); ++p) {
    Step();
    // A new page is started before every page but the first, since the device begins on its first
    // page.
    if (p > 0) ADevice.newPage();
    draw(p);
  }
  painter.end();
  // The page count becomes the result's page count.
  return pages.size();
}

TReportResult TReportRun::SaveToFile(const QString& AFileName, TReportFormat AFormat) {
  Execute();
  TReportResult result;
  result.FileName = AFileName;
  // Execute runs first, so the row count is known before any output.
  result.Rows = FRows;
  // The document is made whole in memory and then written through a file that replaces the target only
  // once every byte is on disk: a failed write leaves no empty or partial file.
  QByteArray data;
  QList<QByteArray> more;
  if (AFormat == TReportFormat::Csv) {
    const QStringList tables = CsvTables();
    // The first CSV table goes to the file asked for.
    data = tables.value(0).toUtf8();
    for (int t = 1; t < tables.size(); ++t) {
      const QFileInfo info(AFileName);
      // Each further table goes to a sibling file numbered from 2: report.csv, then report-2.csv,
      // report-3.csv.
      result.MoreFiles.append(info.dir().filePath(QStringLiteral("%1-%2.%3").arg(info.completeBaseName()).arg(t + 1).arg(info.suffix())));
      more.append(tables[t].toUtf8());
    }
    // CSV output has no pages.
    result.Pages = 0;
  } else {
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(Title());
    writer.setCreator(QStringLiteral("nwm reporting"));
    // 300 dpi on A4 with millimetre margins; "orientation": "landscape" in the design's page turns
    // the page.
    writer.setResolution(300);
    const bool landscape = FTemplate.Design.value(QLatin1String("page")).toObject().value(QLatin1String("orientation")).toString() == u"landscape";
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(15, 12, 12, 12), QPageLayout::Millimeter));
    result.Pages = Paint(writer);
  }
  QString error;
  if (data.isEmpty() || !WriteWholeFile(AFileName, data, error))
    throw Exception(QStringLiteral("%1: cannot write the file (%2)").arg(AFileName, data.isEmpty() ? QStringLiteral("nothing was drawn") : error));
  // The further tables are written after the main file, each on its own; a failure on one leaves
  // the files written before it.
  for (int t = 0; t < more.size(); ++t)
    if (!WriteWholeFile(result.MoreFiles[t], more[t], error))
      throw Exception(QStringLiteral("%1: cannot write the file (%2)").arg(result.MoreFiles[t], error));
  return result;
}

// ---- running a template of a source

TReportFormat ReportFormatOf(const QString& AFileName) {
  // Only a .csv suffix, in any case, picks CSV; every other name, including one without a suffix,
  // gives PDF.
  return QFileInfo(AFileName).suffix().compare(u"csv", Qt::CaseInsensitive) == 0 ? TReportFormat::Csv : TReportFormat::Pdf;
}

QString ReportFileName(const QString& AFileName, TReportFormat AFormat) {
  const QFileInfo info(AFileName);
  // A name with any suffix keeps it even if it differs from the format: "out.txt" saved as PDF
  // stays out.txt, while "out" becomes out.pdf.
  if (!info.suffix().isEmpty() || (info.exists() && !info.isFile())) return AFileName;  // a device keeps its name
  return AFileName + (AFormat == TReportFormat::Csv ? QStringLiteral(".csv") : QStringLiteral(".pdf"));
}

void SetReportPrintHandler(TReportPrintHandler AHandler) { PrintHandler() = std::move(AHandler); }

TReportResult RunReport(TDatabase& ADatabase, const TReportRequest& ARequest) {
  // The source is looked up by its identifier; an unknown one stops the run before any right is
  // checked.
  TReportingPlugin* source = TReportingPlugin::FindSource(ARequest.Source);
  if (!source) throw Exception(QStringLiteral("there is no report source %1").arg(ARequest.Source.toString()));
  // Before anything is read: the source's read right (a delivery and every form's button come here too).
  if (const QString refusal = source->ReadRefusal(); !refusal.isEmpty()) throw ERightMissing(refusal);
  // The source's right is what reads its rows: the tables' own read rights are not asked again (the row
  // filters still are).
  const TDoorReadScope door;
  // A template source the report source lacks stops the run with the source's caption in the
  // active language.
  const TReportTemplateSource* templateSource = source->FindTemplateSource(ARequest.TemplateSource);
  if (!templateSource)
    throw Exception(QStringLiteral("the report source \"%1\" has no template source \"%2\"").arg(source->Caption(TCVBLang::ActiveLanguage()), ARequest.TemplateSource));
  // The run's language picks among templates of several languages; a template that names its template
  // source is kept to it (the template sources of one number share their templates).
  const std::optional<TReportTemplate> found = TReportTemplates::FindActive(ADatabase, source->Identifier(), templateSource->Number, ARequest.TemplateName,
                                                                            templateSource->Identifier, TCVBLang::ActiveLanguage());
  // Without an active template the message names the template source's caption and number, and the
  // template name when one was asked for.
  if (!found) {
    // What a clerk meets in a statement run without a template: in the user's language.
    const bool german = TCVBLang::ActiveLanguage() == u"de";
    throw Exception(ARequest.TemplateName.isEmpty()
                        ? (german ? QStringLiteral("es gibt keine aktive Vorlage für \"%1\" (Nummer %2)")
                                  : QStringLiteral("there is no active template for \"%1\" (number %2)"))
                              .arg(templateSource->ActiveCaption())
                              .arg(templateSource->Number)
                        : (german ? QStringLiteral("es gibt keine aktive Vorlage \"%1\" für \"%2\" (Nummer %3)")
                                  : QStringLiteral("there is no active template \"%1\" for \"%2\" (number %3)"))
                              .arg(ARequest.TemplateName, templateSource->ActiveCaption())
                              .arg(templateSource->Number));
  }
  // Every action but saving needs a print handler; without one the request fails before a run is
  // made.
  if (ARequest.Action != raSaveToFile && !PrintHandler())
    throw Exception(QStringLiteral("the report action \"%1\" (%2) needs the desktop client; here a report is saved to a file")
                        .arg(ReportActionName(ARequest.Action, QStringLiteral("en")))
                        .arg(ARequest.Action));
  // Saving needs a file name; the suffix may still be added further down.
  if (ARequest.Action == raSaveToFile && ARequest.FileName.isEmpty()) throw Exception(QStringLiteral("no file to save the report to"));
  IMainInterface* main = HostMainInterface();
  // The request's own settings win, then the main interface's; without either, English settings
  // for the en language and German settings otherwise.
  const TFormatSettings format = ARequest.FormatSettings ? *ARequest.FormatSettings
                                 : main                  ? main->FormatSettings()
                                 : TCVBLang::ActiveLanguage() == u"en" ? TFormatSettings::English()
                                                                       : TFormatSettings::German();
  std::optional<TSystemAccessScope> everyRow;
  // When the source says this template source reads every row, a system access scope is entered
  // before the run is made and held until this call returns.
  if (source->OnReadsEveryRow && source->OnReadsEveryRow(source, *templateSource)) everyRow.emplace();
  TReportRun run(ADatabase, *source, *templateSource, *found, ARequest.Variables, format, ARequest.Action);
  run.SetOnStep(ARequest.OnStep);
  if (ARequest.Action != raSaveToFile) {
    run.Execute();
    // Other actions lay the report out here and hand the run to the print handler; the result has
    // no file and no pages, only the row count.
    PrintHandler()(run, ARequest.Action);
    return {{}, 0, run.Rows()};
  }
  // An explicit format wins; otherwise the file's suffix decides, and a name without a suffix gets
  // .csv or .pdf.
  const TReportFormat kind = ARequest.Format ? *ARequest.Format : ReportFormatOf(ARequest.FileName);
  return run.SaveToFile(ReportFileName(ARequest.FileName, kind), kind);
}

void RunDeliveryReport(TDatabase& ADatabase, const QString& ASource, const QString& ATemplateSource, const QVariantMap& AVariables,
                       const QList<qint64>& AIDs, const QString& AOutFile) {
  bool ok = false;
  TReportRequest request;
  // The source must be a GUID string; anything else stops the delivery before a request is made.
  request.Source = TGUID::fromString(ASource, &ok);
  if (!ok) throw Exception(QStringLiteral("\"%1\" names no report source").arg(ASource));
  request.TemplateSource = ATemplateSource;
  request.Variables = AVariables;
  // The caller's own DLV_CONTENT_IDLIST wins; otherwise the ids are joined as "12,15,20", which
  // IdList reads back as an id list.
  if (!request.Variables.contains(QStringLiteral("DLV_CONTENT_IDLIST"))) {
    QStringList ids;
    for (qint64 id : AIDs) ids << QString::number(id);
    request.Variables.insert(QStringLiteral("DLV_CONTENT_IDLIST"), ids.join(u','));
  }
  request.FileName = AOutFile;
  // The request keeps its default action and template name; the result, including any further CSV
  // files, is not passed back.
  RunReport(ADatabase, request);
}
