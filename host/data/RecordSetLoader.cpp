#include "host/data/RecordSetLoader.h"
#include "host/data/AccessScope.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/rtl/Exceptions.h"

#include <QMutex>
#include <QSqlQuery>

#include <algorithm>
#include <deque>

namespace {
QString Q(const QString& name) { return TDbDialect::Quote(name); }
const QString Main = QStringLiteral("t0");

// Per loaded field: whether rows are grouped by it (a distinct read groups by every field).
QList<bool> GroupFlags(const TCatalogueSchema& schema, const TRecordSetQuery& query, const QList<const TCatalogueField*>& fields)
{
    QList<bool> r;
    for (const auto* f : fields) {
        bool group = query.Distinct;
        for (const auto& name : query.GroupFields)
            group = group || &schema.Field(name) == f;
        r << group;
    }
    return r;
}

// Converts a read's columns into a row: the fields' values, then the look-up texts, then a grouped row's
// keys.
class TRowConverter {
public:
    TRowConverter(const TDbDialect& dialect, const TRecordSetData& data)
        : FDialect(dialect), FLookups(data.Lookups), FGroupIDs(data.GroupIDs)
    {
        for (const auto* f : data.Fields)
            FTypes << f->Type;
        FLastTexts.resize(2 * FTypes.size());
        FLookupCount = int(FLookups.count(true));
        FAnyLookup = FLookupCount > 0;
    }

    template <class TValue>
    void FillFrom(const TValue& value, TRecordSetRow& row) const
    {
        const int n = FTypes.size();
        // Rows of one read may be converted by the copies of a record set on other threads.
        const QMutexLocker lock(&FTextsLock);
        row.Values.reserve(n);
        for (int i = 0; i < n; ++i) {
            QVariant v = FDialect.FromDatabase(FTypes[i], value(i));
            if (FTypes[i] == TDbType::Text && !v.isNull())
                v = SharedText(i, v.toString());
            row.Values << v;
        }
        int col = n;
        if (FAnyLookup) {
            row.Display.reserve(FLookupCount);
            for (int i = 0; i < n; ++i)
                if (FLookups[i])
                    row.Display << SharedText(n + i, value(col++).toString());
        }
        if (FGroupIDs) {
            for (const QString& id : value(col).toString().split(u',', Qt::SkipEmptyParts))
                row.GroupIDs << id.toLongLong();
            std::sort(row.GroupIDs.begin(), row.GroupIDs.end());
        }
    }

private:
    // Texts repeat from row to row (an insurer's name, the contract many commissions name, a type's
    // look-up text): a row whose text equals the one the row converted before it had in that column
    // shares it instead of holding a copy.
    QString SharedText(int AColumn, const QString& AText) const
    {
        QString& last = FLastTexts[AColumn];
        if (AText.isEmpty() || last != AText)
            last = AText;
        return last;
    }

    const TDbDialect& FDialect;
    QList<TDbType> FTypes;
    QList<bool> FLookups;
    bool FGroupIDs = false;
    bool FAnyLookup = false;
    int FLookupCount = 0;
    mutable QMutex FTextsLock;
    mutable QList<QString> FLastTexts; // by column: a field's values, then (field count + field) its look-up texts
};

// A block of a read's rows waiting for their conversion; freed once its last row is converted.
class TBlockRows : public TRecordSetRawRows {
public:
    TBlockRows(std::shared_ptr<const TRowConverter> converter, std::shared_ptr<const TDbKeptRows> rows)
        : FConverter(std::move(converter)), FRows(std::move(rows))
    {
    }
    void Fill(int ARow, TRecordSetRow& ATarget) const override
    {
        FConverter->FillFrom([this, ARow](int column) { return FRows->value(ARow, column); }, ATarget);
    }

private:
    std::shared_ptr<const TRowConverter> FConverter;
    std::shared_ptr<const TDbKeptRows> FRows;
};

// Rows in a block of a read: enough to make the blocks' own cost small, few enough that a block is a
// small part of a large read.
constexpr int BlockRows = 2000;
}

// What a read of a schema selects, worked out once per shape of query: the fields, their look-ups and
// the text of the select list, joins, grouping and order. The filters' text is made for each read.
struct TReadShape {
    // The key: the catalogue (by generation), the schema and what of the query shapes the text.
    quint64 Generation = 0;
    const TCatalogueSchema* Schema = nullptr;
    bool Postgres = false;
    QStringList Fields;
    QStringList GroupFields;
    bool Distinct = false;
    QSet<QString> LookupsOff;
    QList<TRecordSetQuery::TOrder> Order;

    QList<const TCatalogueField*> DataFields;
    QList<bool> Lookups;
    bool GroupIDs = false;
    QString Head;    // SELECT ... FROM ... joins
    QString GroupBy; // empty: not grouped
    QString OrderBy; // empty: no order

    bool Matches(const TCatalogue& cat, const TCatalogueSchema& schema, bool postgres, const TRecordSetQuery& q) const
    {
        if (Schema != &schema || Generation != cat.Generation() || Postgres != postgres || Distinct != q.Distinct
            || Fields != q.Fields || GroupFields != q.GroupFields || LookupsOff != q.LookupsOff || Order.size() != q.Order.size())
            return false;
        for (int i = 0; i < Order.size(); ++i)
            if (Order[i].Descending != q.Order[i].Descending || Order[i].Field != q.Order[i].Field)
                return false;
        return true;
    }
};

namespace {
// Kept per thread, the most recently used first.
constexpr int MaxReadShapes = 64;
thread_local std::deque<TReadShape> ReadShapes;
}

const TReadShape& TRecordSetLoader::Shape(const TCatalogueSchema& schema, const TRecordSetQuery& query) const
{
    const TCatalogue& cat = FDb.Catalogue();
    const bool postgres = FDb.Dialect().IsPostgres();
    for (auto it = ReadShapes.begin(); it != ReadShapes.end(); ++it)
        if (it->Matches(cat, schema, postgres, query)) {
            if (it != ReadShapes.begin()) {
                TReadShape found = std::move(*it);
                ReadShapes.erase(it);
                ReadShapes.push_front(std::move(found));
            }
            return ReadShapes.front();
        }
    TReadShape shape = MakeShape(schema, query);
    shape.Generation = cat.Generation();
    shape.Schema = &schema;
    shape.Postgres = postgres;
    shape.Fields = query.Fields;
    shape.GroupFields = query.GroupFields;
    shape.Distinct = query.Distinct;
    shape.LookupsOff = query.LookupsOff;
    shape.Order = query.Order;
    if (ReadShapes.size() >= size_t(MaxReadShapes))
        ReadShapes.pop_back();
    ReadShapes.push_front(std::move(shape));
    return ReadShapes.front();
}

TRecordSetLoader::TRecordSetLoader(TDatabase& db) : FDb(db) {}

QStringList TRecordSetLoader::WatchedTables(const TRecordSetQuery& query) const
{
    const TCatalogue& cat = FDb.Catalogue();
    const TCatalogueSchema& schema = cat.Schema(query.Schema);
    QStringList tables = schema.SourceTables;
    for (const auto& f : schema.Fields)
        if (f.IsLookup() && !query.LookupsOff.contains(f.Name.toLower()))
            if (const auto* lookup = cat.FindSchema(f.LookupTable))
                for (const auto& t : lookup->SourceTables)
                    if (!tables.contains(t))
                        tables << t;
    return tables;
}

TRecordSetData TRecordSetLoader::Load(const TRecordSetQuery& query, bool ADeferConversion)
{
    const TCatalogueSchema& schema = FDb.Catalogue().Schema(query.Schema);
    if (schema.Kind == TCatalogueSchema::skImport)
        throw Exception(QStringLiteral("Schema \"%1\" is an import schema: it has no rows to read").arg(schema.Name));
    if (query.IsGrouped() && !query.ParentField.isEmpty())
        throw Exception(QStringLiteral("Record set \"%1\": grouped or distinct rows cannot be read as a tree").arg(schema.Name));
    TRecordSetData data;
    ResolveFields(schema, query, data);
    // Stamps first: a change that lands while the rows are read makes them stale, never missed.
    data.Stamps = FDb.ChangeStamps(WatchedTables(query));
    data.Scope = query.Scope;
    if (query.NoRows)
        return data;
    if (query.ParentField.isEmpty())
        ReadRows(schema, query, query.Filters, data, ADeferConversion);
    else
        ReadTree(schema, query, data);
    return data;
}

qint64 TRecordSetLoader::Count(const TRecordSetQuery& query)
{
    const TCatalogueSchema& schema = FDb.Catalogue().Schema(query.Schema);
    if (schema.Kind == TCatalogueSchema::skImport)
        throw Exception(QStringLiteral("Schema \"%1\" is an import schema: it has no rows to read").arg(schema.Name));
    TRecordSetQuery q = query;
    q.Limit = 0;
    q.Offset = 0;
    q.LockRows = false;
    TRecordSetData data;
    ResolveFields(schema, q, data);
    const TSqlFragment sql = SelectSql(schema, q, q.Filters, data);
    qint64 count = 0;
    FDb.Connection().Select(QStringLiteral("SELECT COUNT(*) FROM (") + sql.Sql + QStringLiteral(") counted"), sql.Binds,
                            [&](const TDbRow& row) { count = row.value(0).toLongLong(); });
    return count;
}

void TRecordSetLoader::ResolveFields(const TCatalogueSchema& schema, const TRecordSetQuery& query,
                                     TRecordSetData& data) const
{
    const TReadShape& shape = Shape(schema, query);
    data.Fields = shape.DataFields;
    data.Lookups = shape.Lookups;
    data.GroupIDs = shape.GroupIDs;
}

TReadShape TRecordSetLoader::MakeShape(const TCatalogueSchema& schema, const TRecordSetQuery& query) const
{
    TReadShape shape;
    QList<const TCatalogueField*>& fields = shape.DataFields;
    if (query.Fields.isEmpty()) {
        for (const auto& f : schema.Fields)
            fields << &f;
    } else {
        // The key is always read: edits, locate and clones need it. A grouped row has no key of its own.
        if (schema.HasKey() && !query.IsGrouped())
            fields << &schema.Field(schema.KeyField);
        for (const auto& name : query.Fields) {
            const TCatalogueField* f = &schema.Field(name);
            if (!fields.contains(f))
                fields << f;
        }
        // So is the row version, last: a post checks it.
        if (schema.HasRowVersion() && !query.IsGrouped() && !fields.contains(&schema.Field(TCatalogueSchema::RowVersionField())))
            fields << &schema.Field(TCatalogueSchema::RowVersionField());
    }
    // The fields a set is grouped by are always read.
    for (const auto& name : query.GroupFields) {
        const TCatalogueField* f = &schema.Field(name);
        if (!fields.contains(f))
            fields << f;
    }
    shape.GroupIDs = !query.GroupFields.isEmpty() && !query.Distinct && schema.HasKey();
    // Look-up values of a summed field would name no row: only fields grouped by show them.
    const QList<bool> group = GroupFlags(schema, query, fields);
    for (int i = 0; i < fields.size(); ++i) {
        const TCatalogueField* f = fields[i];
        const TCatalogueSchema* lookup = f->IsLookup() ? FDb.Catalogue().FindSchema(f->LookupTable) : nullptr;
        shape.Lookups << (lookup && lookup->HasKey() && !query.LookupsOff.contains(f->Name.toLower()) &&
                          (group[i] || !query.IsGrouped()));
    }

    const TCatalogue& cat = FDb.Catalogue();
    const TDbDialect& d = FDb.Dialect();
    const bool grouped = query.IsGrouped();
    const bool rawDates = d.IsPostgres() && (schema.Kind == TCatalogueSchema::skTable || schema.Kind == TCatalogueSchema::skFieldSchema);
    QStringList cols, joins, groupBy;
    for (int i = 0; i < fields.size(); ++i) {
        const QString column = Main + QLatin1Char('.') + Q(fields[i]->Name);
        const bool summed = grouped && !group[i];
        const QString value = summed ? d.Aggregate(column, fields[i]->Type) : column;
        // A table's date-times are TIMESTAMP(3) columns, read as the server writes them (kept results
        // answer their text); a view's may be of any time type and are formatted by the server.
        cols << (rawDates && fields[i]->Type == TDbType::DateTime ? value : d.SelectColumn(value, fields[i]->Type));
        if (grouped && group[i])
            groupBy << column;
    }
    for (int i = 0; i < fields.size(); ++i) {
        if (!shape.Lookups[i])
            continue;
        // A left join keeps rows whose look-up id is NULL or names no row.
        const TCatalogueSchema& lookup = cat.Schema(fields[i]->LookupTable);
        const QString alias = QStringLiteral("l%1").arg(i);
        const TCatalogueField& display = lookup.Field(fields[i]->LookupDisplayField);
        const QString displayColumn = alias + QLatin1Char('.') + Q(display.Name);
        cols << QStringLiteral("CAST(%1 AS TEXT)").arg(d.SelectColumn(displayColumn, display.Type));
        joins << QStringLiteral("LEFT JOIN %1 %2 ON %2.%3 = %4.%5")
                     .arg(Q(lookup.Name), alias, Q(lookup.KeyField), Main, Q(fields[i]->Name));
        if (grouped)
            groupBy << displayColumn;
    }
    // A grouped row answers the keys of the rows it sums, last.
    if (shape.GroupIDs) {
        const QString key = Main + QLatin1Char('.') + Q(schema.KeyField);
        cols << (d.IsPostgres() ? QStringLiteral("STRING_AGG(CAST(%1 AS TEXT), ',' ORDER BY %1)").arg(key)
                                : QStringLiteral("GROUP_CONCAT(%1)").arg(key));
    }
    shape.Head = QStringLiteral("SELECT %1 FROM %2 %3").arg(cols.join(u','), Q(schema.SqlName()), Main);
    if (!joins.isEmpty())
        shape.Head += QLatin1Char(' ') + joins.join(u' ');
    shape.GroupBy = groupBy.join(u',');
    TRecordSetData data;
    data.Fields = fields;
    shape.OrderBy = OrderSql(schema, query, data, group);
    return shape;
}

TSqlFragment TRecordSetLoader::SelectSql(const TCatalogueSchema& schema, const TRecordSetQuery& query,
                                         const TDBSchemaFilters& filters, const TRecordSetData& data) const
{
    Q_UNUSED(data);  // the fields ResolveFields gave it, of the same shape
    // Copied: the access filters may read record sets, which reorder the kept shapes.
    QString groupBy, orderBy;
    TSqlFragment r;
    {
        const TReadShape& shape = Shape(schema, query);
        r.Sql = shape.Head;
        groupBy = shape.GroupBy;
        orderBy = shape.OrderBy;
    }
    const TDbDialect& d = FDb.Dialect();
    const bool grouped = query.IsGrouped();
    TDBSchemaFilters all = filters;
    TDBSchemaFilters access;
    {
        TAccessScopeGuard scope(query.Scope);
        FDb.ApplyAccessFilters(schema.SqlName(), access, query.AccessMode);
        FDb.ApplySubSelectAccess(all, query.AccessMode);
    }
    all.AddFilters(access, qflAnd);
    // Filters select rows before they are grouped.
    const TSqlFragment where = TFilterSqlBuilder(FDb.Catalogue(), d).Build(schema, all, Main);
    if (!where.IsEmpty()) {
        r.Sql += QStringLiteral(" WHERE ") + where.Sql;
        r.Binds = where.Binds;
    }
    if (grouped)
        r.Sql += QStringLiteral(" GROUP BY ") + groupBy;
    if (!orderBy.isEmpty())
        r.Sql += QStringLiteral(" ORDER BY ") + orderBy;
    if (query.Limit > 0)
        r.Sql += QStringLiteral(" LIMIT ") + QString::number(query.Limit);
    if (query.Limit > 0 && query.Offset > 0)
        r.Sql += QStringLiteral(" OFFSET ") + QString::number(query.Offset);
    // SQLite's writer holds the whole database; look-up rows are not locked.
    if (query.LockRows && d.IsPostgres() && !grouped)
        r.Sql += QStringLiteral(" FOR UPDATE OF ") + Main;
    return r;
}

QString TRecordSetLoader::OrderSql(const TCatalogueSchema& schema, const TRecordSetQuery& query,
                                   const TRecordSetData& data, const QList<bool>& group) const
{
    const TDbDialect& d = FDb.Dialect();
    const bool grouped = query.IsGrouped();
    QStringList order;
    QList<const TCatalogueField*> ordered;
    // A table's key holds no NULL, nor a view's key declared not null (its main table's key): ordered
    // without NULL placement, the key's index gives the order (and a page of a view reads only its rows).
    const bool keyed = schema.HasKey() &&
                       (schema.Kind == TCatalogueSchema::skTable || schema.Kind == TCatalogueSchema::skFieldSchema ||
                        (schema.FindField(schema.KeyField) && schema.FindField(schema.KeyField)->NotNull));
    const TCatalogueField* key = keyed ? &schema.Field(schema.KeyField) : nullptr;
    for (const auto& o : query.Order) {
        const TCatalogueField& f = schema.Field(o.Field);
        const QString column = Main + QLatin1Char('.') + Q(f.Name);
        const int i = data.Fields.indexOf(&f);
        // A field not grouped by orders by its group's value, loaded or not.
        const bool summed = grouped && (i < 0 || !group[i]);
        order << d.OrderTerm(summed ? d.Aggregate(column, f.Type) : column, f.Type, o.Descending, summed || &f != key);
        ordered << &f;
    }
    // Ties, and a record set without order, go by ascending id; grouped rows by the fields grouped by.
    if (grouped) {
        QList<const TCatalogueField*> groupOrder;
        for (const auto& name : query.GroupFields)
            groupOrder << &schema.Field(name);
        for (int i = 0; i < data.Fields.size(); ++i)
            if (group[i] && !groupOrder.contains(data.Fields[i]))
                groupOrder << data.Fields[i];
        for (const auto* f : groupOrder)
            if (!ordered.contains(f))
                order << d.OrderTerm(Main + QLatin1Char('.') + Q(f->Name), f->Type, false);
    } else if (schema.HasKey() && !ordered.contains(&schema.Field(schema.KeyField))) {
        order << d.OrderTerm(Main + QLatin1Char('.') + Q(schema.KeyField), TDbType::Id, false, !keyed);
    }
    return order.join(u',');
}

void TRecordSetLoader::ReadRows(const TCatalogueSchema& schema, const TRecordSetQuery& query,
                                const TDBSchemaFilters& filters, TRecordSetData& data, bool deferConversion)
{
    const TSqlFragment sql = SelectSql(schema, query, filters, data);
    auto converter = std::make_shared<TRowConverter>(FDb.Dialect(), data);
    const auto block = [&](std::shared_ptr<const TDbKeptRows> rows) {
        const int count = rows->Count();
        const auto raw = std::make_shared<TBlockRows>(converter, std::move(rows));
        for (int i = 0; i < count; ++i) {
            TRecordSetRow& row = data.Rows.emplaceBack();
            if (deferConversion) {
                row.Raw = raw;
                row.RawRow = i;
            } else {
                raw->Fill(i, row);
            }
        }
    };
    if (FDb.Connection().SelectKept(sql.Sql, sql.Binds, BlockRows, block)) {
        // The row count was not known beforehand: the list lets go of what its growth left over.
        if (data.Rows.capacity() - data.Rows.size() > BlockRows)
            data.Rows.squeeze();
        return;
    }
    FDb.Connection().Select(sql.Sql, sql.Binds, [&](const TDbRow& q) {
        converter->FillFrom([&q](int column) { return q.value(column); }, data.Rows.emplaceBack());
    });
}

QString TRecordSetLoader::LookupText(const TCatalogueField& AField, const QVariant& AValue)
{
    const TCatalogueSchema* lookup = AField.IsLookup() ? FDb.Catalogue().FindSchema(AField.LookupTable) : nullptr;
    if (!lookup || !lookup->HasKey() || AValue.isNull())
        return {};
    const TCatalogueField& display = lookup->Field(AField.LookupDisplayField);
    const TCatalogueField& key = lookup->Field(lookup->KeyField);
    const TDbDialect& d = FDb.Dialect();
    // The join of a read, for one row.
    const QString sql = QStringLiteral("SELECT CAST(%1 AS TEXT) FROM %2 l0 WHERE l0.%3 = ?")
                            .arg(d.SelectColumn(QStringLiteral("l0.") + Q(display.Name), display.Type), Q(lookup->Name), Q(key.Name));
    QString text;
    FDb.Connection().Select(sql, {d.ToDatabase(key.Type, AValue)}, [&text](const TDbRow& q) { text = q.value(0).toString(); });
    return text;
}

void TRecordSetLoader::ReadTree(const TCatalogueSchema& schema, const TRecordSetQuery& query, TRecordSetData& data)
{
    if (!schema.HasKey())
        throw Exception(QStringLiteral("Schema \"%1\" has no key: it cannot be read as a tree").arg(schema.Name));
    const QString parent = schema.Field(query.ParentField).Name;
    const int keyIndex = data.Fields.indexOf(&schema.Field(schema.KeyField));
    QSet<qint64> seen;
    TDBSchemaFilters level = query.Filters;
    TDBSchemaFilters root = query.Filters;
    if (!query.RootFilters.IsEmpty())
        root.AddFilters(query.RootFilters);
    for (bool isRoot = true;; isRoot = false) {
        const int first = data.Rows.size();
        ReadRows(schema, query, isRoot ? root : level, data, false);
        QVariantList ids;
        for (int i = first; i < data.Rows.size();) {
            const qint64 id = data.Rows[i].Values[keyIndex].toLongLong();
            // A cycle of parent links would load rows again: each row is taken once.
            if (seen.contains(id)) {
                data.Rows.removeAt(i);
                continue;
            }
            seen.insert(id);
            ids << id;
            ++i;
        }
        if (ids.isEmpty())
            return;
        // The next level: the same filters, the parent field's now naming the rows just read.
        for (int i = 0; i < level.Count(); ++i)
            if (level[i].Group == qfgNone && level[i].FieldName.compare(parent, Qt::CaseInsensitive) == 0) {
                level[i].FilterType = qftIn;
                level[i].Value = ids;
                level[i].SubTable.clear();
                level[i].SubFilters.reset();
            }
        if (level.IndexOf(parent) < 0)
            level.AddFilter(parent, ids, qftIn);
    }
}
