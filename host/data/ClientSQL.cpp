/*
 * Builds and runs one insert, update, delete or select against a catalogue schema, using the
 * fields and values collected with AddField and the object's filters. Execute resolves a field
 * schema to its base table, checks the write right and the written references, converts values in
 * Prepare and refuses unique-text clashes. It then either runs the statement directly
 * (ExecutePlain) or inside a transaction with before and after notifications to the edit
 * listeners, over the exact key list the filter selected (ExecuteNotified). Insert texts are
 * cached per thread, and selects fill FRows with values converted from the database.
 */
#include "host/data/ClientSQL.h"
#include "host/data/DatabaseRefusal.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/FilterSqlBuilder.h"
#include "host/data/ScopedTransaction.h"
#include "host/data/SQLEditNotifyEvent.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"

#include <QHash>
#include <QSqlQuery>
#include <utility>

#include <vector>

namespace {
// Listeners may run statements that notify in turn; a cycle that never ends is stopped here.
constexpr int MaxNotifyDepth = 64;
// Counts, per thread, the ExecuteNotified calls currently nested, including those started by
// listeners.
thread_local int NotifyDepth = 0;

// The constructor undoes its own increment before throwing, because the destructor does not run
// for an object whose constructor threw. Example: the 65th nested call throws and leaves the count
// at 64.
struct TDepthGuard {
    explicit TDepthGuard(const QString& table)
    {
        if (++NotifyDepth > MaxNotifyDepth) {
            --NotifyDepth;
            throw Exception(QStringLiteral("Edit notifications nest deeper than %1 statements (at table \"%2\")")
                                .arg(MaxNotifyDepth)
                                .arg(table));
        }
    }
    ~TDepthGuard() { --NotifyDepth; }
};

// Used only in messages; "?" covers a value outside the enum.
const char* ActionName(TClientSQLAction a)
{
    switch (a) {
    case csaInsert: return "insert into";
    case csaUpdate: return "update";
    case csaDelete: return "delete from";
    case csaSelect: return "select from";
    }
    return "?";
}

QString Q(const QString& name) { return TDbDialect::Quote(name); }

// Lowers only A to Z; every other character, including non-ASCII letters, is returned unchanged.
char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

// The quoted name appended without a string of its own.
void AppendQuoted(QString& sql, const QString& name)
{
    // A name holding a double quote goes through Q. Any other name is wrapped in quotes directly.
    if (name.contains(u'"')) {
        sql += Q(name);
        return;
    }
    sql += u'"';
    sql += name;
    sql += u'"';
}

}

// Fields and Values run in parallel. Fields point into the catalogue schema, and GivesKey is true
// when the caller supplied the key field.
struct TClientSQL::TPrepared {
    QList<const TCatalogueField*> Fields;
    QVariantList Values; // converted to the fields' types
    bool GivesKey = false;
};

TClientSQL::TClientSQL(TDatabase& db, const QString& schema, TClientSQLAction action)
    : FDb(db), FSchemaName(schema), FAction(action)
{
}

// A name already present, matched ignoring case, has its value replaced in place. The first
// spelling and position stay, so adding "Name" after "name" only changes the value.
void TClientSQL::AddField(const QString& field, const QVariant& value)
{
    const int i = IndexOfField(field);
    if (i >= 0) {
        FValues[i] = value;
        return;
    }
    if (FFields.isEmpty()) {
        // A booked row names 20 to 30 fields: room for them at once instead of growing step by step.
        FFields.reserve(32);
        FValues.reserve(32);
    }
    FFields << field;
    FValues << value;
}

// An unknown name is ignored; both lists lose the same index, so they stay parallel.
void TClientSQL::RemoveField(const QString& field)
{
    const int i = IndexOfField(field);
    if (i >= 0) {
        FFields.removeAt(i);
        FValues.removeAt(i);
    }
}

void TClientSQL::ClearFields()
{
    FFields.clear();
    FValues.clear();
}

// Example: "Amount" against "amount" passes the length test, both first letters lower to 'a', and
// the full compare matches. "amount" against "bmount" is skipped at the letter test. When either
// first letter is non-ASCII, that test is skipped, because AsciiLower does not fold it.
int TClientSQL::IndexOfField(const QString& field) const
{
    // Names equal ignoring case have the same length, and ASCII first letters that differ ignoring case
    // tell them apart: the cheap tests first (fields are added one by one, each looked for among those before).
    const char16_t first = field.isEmpty() ? 0 : AsciiLower(field.front().unicode());
    for (int i = 0; i < FFields.size(); ++i) {
        const QString& name = FFields[i];
        if (name.size() != field.size())
            continue;
        const char16_t c = name.isEmpty() ? 0 : AsciiLower(name.front().unicode());
        if (c != first && c < 0x80 && first < 0x80)
            continue;
        if (name.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant TClientSQL::FieldValue(const QString& field) const
{
    const int i = IndexOfField(field);
    return i < 0 ? QVariant() : FValues[i];
}

// schema.Field resolves each name. Generated fields are refused only for insert and update. A
// select keeps no values, since only the field names are used. IndexOfField with the catalogue's
// spelling still finds a caller's "CreaID" ignoring case. The creator is stamped only when the
// database reports an address above 0.
TClientSQL::TPrepared TClientSQL::Prepare(const TCatalogueSchema& schema) const
{
    TPrepared p;
    p.Fields.reserve(FFields.size() + 2); // the fields, a creator and a creation time
    p.Values.reserve(FFields.size() + 2);
    for (int i = 0; i < FFields.size(); ++i) {
        const TCatalogueField& f = schema.Field(FFields[i]);
        if (f.IsGenerated() && FAction != csaSelect && FAction != csaDelete)
            throw Exception(QStringLiteral("\"%1\".\"%2\" is computed by the database and cannot be written").arg(schema.Name, f.Name));
        p.Fields << &f;
        p.Values << (FAction == csaSelect ? QVariant() : schema.ConvertValue(f, FValues[i]));
        p.GivesKey = p.GivesKey || f.Name == schema.KeyField;
    }
    if (FAction == csaInsert && schema.Kind == TCatalogueSchema::skTable) {
        // A declared creator and creation time are stamped unless the insert gives them.
        const TCatalogueField* creator = schema.FindField(QStringLiteral("creaid"));
        if (creator && IndexOfField(creator->Name) < 0) {
            const qint64 address = FDb.CreatorAddressID();
            if (address > 0) {
                p.Fields << creator;
                p.Values << schema.ConvertValue(*creator, address);
            }
        }
        const TCatalogueField* created = schema.FindField(QStringLiteral("creadate"));
        if (created && created->Type == TDbType::DateTime && IndexOfField(created->Name) < 0) {
            p.Fields << created;
            p.Values << schema.ConvertValue(*created, QVariant::fromValue(Now()));
        }
    }
    return p;
}

qint64 TClientSQL::Execute()
{
    // The field schema is resolved one level only. Selects may read non-tables such as views. The
    // write right is checked before Prepare, so a refused write converts nothing. An update naming
    // no field is refused only after the reference check. The notified path needs a key because
    // notifications carry row IDs.
    const TCatalogueSchema* named = &FDb.Catalogue().Schema(FSchemaName);
    // A field schema's rows are its base table's: the statement is the table's, notified as such.
    if (named->Kind == TCatalogueSchema::skFieldSchema)
        named = &FDb.Catalogue().Schema(named->BaseTable);
    const TCatalogueSchema& schema = *named;
    if (FAction != csaSelect && schema.Kind != TCatalogueSchema::skTable)
        throw Exception(QStringLiteral("Cannot %1 \"%2\": it is not a table").arg(QLatin1String(ActionName(FAction)), schema.Name));
    // The table's write right decides every insert, update and delete, before anything is read or written
    // (the system scope, a module's own work, is not asked).
    if (FAction != csaSelect)
        FDb.CheckMayChange(schema.Name);
    const TPrepared p = Prepare(schema);
    // A reference the user writes names a row he sees.
    if (FAction == csaInsert || FAction == csaUpdate)
        FDb.CheckReferences(schema, p.Fields, p.Values);
    if (FAction == csaUpdate && p.Fields.isEmpty())
        throw Exception(QStringLiteral("Update of \"%1\" names no field to write").arg(schema.Name));
    // Inserts take no filter. For update and delete, an empty fragment means RunStatement writes
    // no WHERE, and the statement reaches every row.
    const TSqlFragment where =
        FAction == csaInsert ? TSqlFragment{} : TFilterSqlBuilder(FDb.Catalogue(), FDb.Dialect()).Build(schema, FFilters, {});
    if (FAction == csaSelect)
        return Select(schema, where);
    CheckUniqueTexts(schema, p, where);
    if (FDb.EditListeners().isEmpty() || !schema.HasKey())
        return ExecutePlain(schema, p, where);
    return ExecuteNotified(schema, p, where);
}

qint64 TClientSQL::ExecutePlain(const TCatalogueSchema& schema, const TPrepared& p, const TSqlFragment& where)
{
    // On PostgreSQL an insert that gives its own key also runs KeepSequenceAbove inside Insert.
    // The scope makes both statements commit together.
    if (FAction == csaInsert && p.GivesKey && FDb.Dialect().IsPostgres()) {
        // The insert and the sequence move belong together.
        TScopedTransaction scope(FDb);
        const qint64 r = RunStatement(schema, p, where);
        scope.Commit();
        return r;
    }
    return RunStatement(schema, p, where);
}

// The depth guard lives for the whole call, including listeners run from Notify. When a refusal is
// thrown, the scope has not been committed. The statement runs on WhereIDs instead of the original
// filter, so it changes exactly the rows the listeners were told about. For an insert, result is
// the new key.
qint64 TClientSQL::ExecuteNotified(const TCatalogueSchema& schema, const TPrepared& p, const TSqlFragment& where)
{
    TDepthGuard depth(schema.Name);
    QStringList names;
    for (const auto* f : p.Fields)
        names << f->Name;
    TSQLEditNotifyEvent event(FDb, schema, TQVSQLEditAction(FAction), names, p.Values);
    TScopedTransaction scope(FDb);
    if (FAction != csaInsert) {
        // The rows are those the filter selects now; the statement then changes exactly these.
        event.SetIDs(SelectIDs(schema, where));
        // Nothing matches: the scope is committed empty and no listener is notified.
        if (event.IDs().isEmpty()) {
            scope.Commit();
            return 0;
        }
    }
    event.Notify(sepBefore);
    if (event.Refused())
        throw ESQLEditRefused(event.RefusalMessage().isEmpty()
                                  ? QStringLiteral("The %1 of \"%2\" was refused").arg(QLatin1String(ActionName(FAction)), schema.Name)
                                  : event.RefusalMessage());
    // Runs before the statement, so the kept values are those the rows held before the change.
    ReadKeptValues(schema, event);
    const qint64 result =
        RunStatement(schema, p, FAction == csaInsert ? TSqlFragment{} : WhereIDs(schema, event.IDs()));
    if (FAction == csaInsert)
        event.SetInserted(result);
    event.Notify(sepAfter);
    scope.Commit();
    return result;
}

// Binds follow the placeholder order: first the SET values, then the filter's binds. The result is
// the driver's affected-row count.
qint64 TClientSQL::RunStatement(const TCatalogueSchema& schema, const TPrepared& p, const TSqlFragment& where)
{
    if (FAction == csaInsert)
        return Insert(schema, p);
    TDbConnection& conn = FDb.Connection();
    const TDbDialect& d = FDb.Dialect();
    QString sql;
    QVariantList binds;
    if (FAction == csaUpdate) {
        QStringList sets;
        for (int i = 0; i < p.Fields.size(); ++i) {
            sets << Q(p.Fields[i]->Name) + QStringLiteral(" = ") + d.Placeholder(p.Fields[i]->Type);
            binds << d.ToDatabase(p.Fields[i]->Type, p.Values[i]);
        }
        sql = QStringLiteral("UPDATE %1 SET %2").arg(Q(schema.Name), sets.join(QStringLiteral(", ")));
    } else {
        sql = QStringLiteral("DELETE FROM %1").arg(Q(schema.Name));
    }
    if (!where.IsEmpty()) {
        sql += QStringLiteral(" WHERE ") + where.Sql;
        binds += where.Binds;
    }
    return conn.Exec(sql, binds).RowsAffected;
}

namespace {
// An insert's text for its table and fields, made once per catalogue generation and dialect and kept per
// thread: a booked row's insert names 20 to 30 quoted fields, and the same few inserts run for every
// booked row. The connection finds a kept statement by the text it was made with without reading it.
struct TInsertText {
    // A cached text is reused only when the generation, the schema pointer, the PostgreSQL flag
    // and the field-pointer list, in order, all match.
    quint64 Generation = 0;
    const TCatalogueSchema* Schema = nullptr;
    bool Postgres = false;
    QList<const TCatalogueField*> Fields;
    QString Sql;
};
// When the cache is full, it is emptied entirely rather than losing one entry.
constexpr int MaxInsertTexts = 64;
thread_local std::vector<TInsertText> InsertTexts;

// Example: table t with fields a and b, keyed by id, gives INSERT INTO "t" ("a","b") VALUES (p,p)
// RETURNING "id", where each p is the dialect's placeholder for that field's type. With no fields,
// DEFAULT VALUES is used.
QString MakeInsertText(const TDbDialect& d, const TCatalogueSchema& schema, const QList<const TCatalogueField*>& fields)
{
    QString sql;
    sql.reserve(64 + schema.Name.size() + 24 * fields.size());
    sql += QLatin1String("INSERT INTO ");
    AppendQuoted(sql, schema.Name);
    if (fields.isEmpty()) {
        sql += QLatin1String(" DEFAULT VALUES");
    } else {
        for (int i = 0; i < fields.size(); ++i) {
            sql += i == 0 ? QLatin1String(" (") : QLatin1String(",");
            AppendQuoted(sql, fields[i]->Name);
        }
        sql += QLatin1String(") VALUES (");
        for (int i = 0; i < fields.size(); ++i) {
            if (i > 0)
                sql += u',';
            sql += d.Placeholder(fields[i]->Type);
        }
        sql += u')';
    }
    if (schema.HasKey()) {
        sql += QLatin1String(" RETURNING ");
        AppendQuoted(sql, schema.KeyField);
    }
    return sql;
}

QString InsertText(const TCatalogue& catalogue, const TDbDialect& d, const TCatalogueSchema& schema,
                   const QList<const TCatalogueField*>& fields)
{
    // A linear search; with at most 64 entries this stays short.
    for (const TInsertText& t : InsertTexts)
        if (t.Schema == &schema && t.Generation == catalogue.Generation() && t.Postgres == d.IsPostgres() && t.Fields == fields)
            return t.Sql;
    if (InsertTexts.size() >= size_t(MaxInsertTexts))
        InsertTexts.clear();
    InsertTexts.push_back({catalogue.Generation(), &schema, d.IsPostgres(), fields, MakeInsertText(d, schema, fields)});
    return InsertTexts.back().Sql;
}
}

// Without a key, the affected-row count is returned. With a key, the first value of the RETURNING
// row is returned, or 0 when no row comes back. On PostgreSQL, a caller-given key is bound into
// the dialect's KeepSequenceAbove statement.
qint64 TClientSQL::Insert(const TCatalogueSchema& schema, const TPrepared& p)
{
    const TDbDialect& d = FDb.Dialect();
    QVariantList binds;
    binds.reserve(p.Fields.size());
    for (int i = 0; i < p.Fields.size(); ++i)
        binds << d.ToDatabase(p.Fields[i]->Type, p.Values[i]);
    const QString sql = InsertText(FDb.Catalogue(), d, schema, p.Fields);
    if (!schema.HasKey())
        return FDb.Connection().Exec(sql, binds).RowsAffected;
    const TDbResult r = FDb.Connection().Exec(sql, binds);
    const qint64 id = r.Rows.isEmpty() ? 0 : r.Rows.first().value(0).toLongLong();
    if (p.GivesKey && d.IsPostgres())
        FDb.Connection().Exec(d.KeepSequenceAbove(schema.Name, schema.KeyField), {id});
    return id;
}

// With no fields named, every catalogue field is read in declaration order. Rows are ordered by
// the key when the schema has one. FRows is cleared first, so it holds only this call's rows, and
// the row count is returned.
qint64 TClientSQL::Select(const TCatalogueSchema& schema, const TSqlFragment& where)
{
    const TDbDialect& d = FDb.Dialect();
    QList<const TCatalogueField*> fields;
    for (const auto& name : FFields)
        fields << &schema.Field(name);
    if (fields.isEmpty())
        for (const auto& f : schema.Fields)
            fields << &f;
    QStringList cols;
    for (const auto* f : fields)
        cols << d.SelectColumn(Q(f->Name), f->Type);
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(cols.join(u','), Q(schema.Name));
    if (!where.IsEmpty())
        sql += QStringLiteral(" WHERE ") + where.Sql;
    if (schema.HasKey())
        sql += QStringLiteral(" ORDER BY ") + Q(schema.KeyField);
    FRows.clear();
    FDb.Connection().Select(sql, where.Binds, [&](const TDbRow& q) {
        QVariantList row;
        for (int i = 0; i < fields.size(); ++i)
            row << d.FromDatabase(fields[i]->Type, q.value(i));
        FRows << row;
    });
    return FRows.size();
}

// A text that must be unique once filled ("unique": "filled") and that another row holds already, compared
// without blanks around it and ignoring case, is refused before anything is written; so is one update
// giving it to several rows. Every row counts, whoever writes.
void TClientSQL::CheckUniqueTexts(const TCatalogueSchema& schema, const TPrepared& p, const TSqlFragment& where)
{
    // Holders are identified by key, so a table without a key is not checked.
    if (!schema.HasKey())
        return;
    for (int i = 0; i < p.Fields.size(); ++i) {
        const TCatalogueField& field = *p.Fields[i];
        const QString text = p.Values[i].isNull() ? QString() : p.Values[i].toString().trimmed();
        if (!field.UniqueWhenFilled || text.isEmpty())
            continue;
        QList<qint64> written;
        // For an update, the rows being written are excluded from the holders. If the filter
        // selects none, nothing can clash.
        if (FAction == csaUpdate) {
            written = SelectIDs(schema, where);
            if (written.isEmpty())
                continue;
        }
        QList<qint64> holders;
        FDb.Connection().Select(QStringLiteral("SELECT %1 FROM %2 WHERE LOWER(TRIM(%3)) = LOWER(CAST(? AS TEXT)) ORDER BY %1")
                                    .arg(Q(schema.KeyField), Q(schema.Name), Q(field.Name)),
                                {text}, [&](const TDbRow& q) {
                                    if (!written.contains(q.value(0).toLongLong()))
                                        holders << q.value(0).toLongLong();
                                });
        // Example: an update selects rows 4 and 9 with text " Abc ", checked as "Abc". If row 12
        // holds "abc ", the refusal names row 12. With no holder, two written rows are still
        // refused as "held by 2 rows". The refusal carries row -1 for an insert.
        if (holders.isEmpty() && written.size() < 2)
            continue;
        const qint64 row = written.isEmpty() ? qint64(-1) : written.first();
        throw EDatabaseRefusal(holders.isEmpty()
                                   ? QStringLiteral("\"%1\" of \"%2\": \"%3\" would be held by %4 rows; it must be unique; nothing was stored")
                                         .arg(field.Name, schema.Name, text)
                                         .arg(written.size())
                                   : QStringLiteral("\"%1\" of \"%2\": \"%3\" is held by row %4 already; it must be unique; nothing was stored")
                                         .arg(field.Name, schema.Name, text)
                                         .arg(holders.first()),
                               EDatabaseRefusal::drUnique, schema.Name, field.Name, row);
    }
}

// Ordered by key, so the IDs come back ascending.
QList<qint64> TClientSQL::SelectIDs(const TCatalogueSchema& schema, const TSqlFragment& where)
{
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(Q(schema.KeyField), Q(schema.Name));
    if (!where.IsEmpty())
        sql += QStringLiteral(" WHERE ") + where.Sql;
    sql += QStringLiteral(" ORDER BY ") + Q(schema.KeyField);
    QList<qint64> ids;
    FDb.Connection().Select(sql, where.Binds, [&](const TDbRow& q) { ids << q.value(0).toLongLong(); });
    return ids;
}

// The key is selected as the first column and the kept fields after it. Values are then laid out
// in the order of event.IDs. An ID the select did not return gets null values, since value(i) on
// an empty list gives an empty QVariant.
void TClientSQL::ReadKeptValues(const TCatalogueSchema& schema, TSQLEditNotifyEvent& event)
{
    if (event.KeptFields().isEmpty() || event.IDs().isEmpty())
        return;
    const TDbDialect& d = FDb.Dialect();
    QStringList cols{Q(schema.KeyField)};
    for (const auto& f : event.KeptFields())
        cols << d.SelectColumn(Q(f), schema.Field(f).Type);
    const TSqlFragment where = WhereIDs(schema, event.IDs());
    QHash<qint64, QVariantList> byId;
    FDb.Connection().Select(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(cols.join(u','), Q(schema.Name), where.Sql), where.Binds,
        [&](const TDbRow& q) {
            QVariantList values;
            for (int i = 0; i < event.KeptFields().size(); ++i)
                values << d.FromDatabase(schema.Field(event.KeptFields()[i]).Type, q.value(i + 1));
            byId.insert(q.value(0).toLongLong(), values);
        });
    for (int i = 0; i < event.KeptFields().size(); ++i) {
        QVariantList column;
        for (qint64 id : event.IDs())
            column << byId.value(id).value(i);
        event.SetKeptValues(event.KeptFields()[i], column);
    }
}

TSqlFragment TClientSQL::WhereIDs(const TCatalogueSchema& schema, const QList<qint64>& ids) const
{
    QVariantList list;
    for (qint64 id : ids)
        list << id;
    // Builds a filter on the key column listing exactly the given IDs.
    return TFilterSqlBuilder(FDb.Catalogue(), FDb.Dialect()).InList(schema, schema.KeyField, Q(schema.KeyField), list, false);
}
