/*
 * Holds the schemas loaded from catalogue JSON, keyed by lower-case name, along with aliases,
 * field views, and captions and value lists overridden at run time. AddFile adds a file's schemas
 * and field views. Resolve must run after everything is added: it fills field schemas from their
 * base table, computes each schema's source tables, checks field views and maps aliases onto their
 * table. AddSchemas and Resolve each take a new generation number. Schema, Field and the lookups
 * built on them raise for unknown names, while FindSchema, FieldView and FieldExists answer null
 * or false. A read-write lock guards the runtime overrides.
 */
#include "host/data/Catalogue.h"

#include "host/data/CatalogueReader.h"
#include "host/rtl/Exceptions.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>

namespace {
// A name with this prefix is looked up as a table only.
const QString TablePrefix = QStringLiteral("@table:");
// This counter is shared by every catalogue, so no two generations are ever equal, even across
// instances. The first one is 1.
std::atomic<quint64> LastGeneration{0};
}

TCatalogue::TCatalogue() { NewGeneration(); }
TCatalogue::~TCatalogue() = default;

void TCatalogue::NewGeneration() { FGeneration = ++LastGeneration; }

void TCatalogue::AddFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Catalogue %1: cannot be read: %2").arg(fileName, file.errorString()));
    const QByteArray json = file.readAll();
    // The same bytes are read twice. Schemas go first, so a duplicate schema raises before any
    // field view is added.
    AddSchemas(TCatalogueReader::Read(json, fileName));
    AddFieldViews(TCatalogueReader::ReadFieldViews(json, fileName));
}

void TCatalogue::AddFieldViews(const QList<TCatalogueFieldView>& views)
{
    for (const TCatalogueFieldView& view : views) {
        // Names ignore case: "Contracts" and "contracts" collide, and the message names the module
        // that declared it first.
        const QString key = view.Name.toLower();
        if (const auto existing = FFieldViews.value(key))
            throw Exception(QStringLiteral("Catalogue %1: field view \"%2\" is already declared by %3").arg(view.Module, view.Name, existing->Module));
        FFieldViews.insert(key, std::make_shared<TCatalogueFieldView>(view));
    }
}

const TCatalogueFieldView* TCatalogue::FieldView(const QString& name) const
{
    return FFieldViews.value(name.toLower()).get();
}

void TCatalogue::AddSchemas(const QList<TCatalogueSchema>& schemas)
{
    // Schemas added before a duplicate stay added when the exception leaves.
    NewGeneration();
    for (const auto& s : schemas) {
        const QString key = s.Name.toLower();
        // No schema of any kind may reuse an alias name. The check in the alias branch goes
        // against FByName, which holds no aliases before Resolve.
        for (const auto& alias : FAliases)
            if (alias.Name.compare(s.Name, Qt::CaseInsensitive) == 0)
                throw Exception(QStringLiteral("Catalogue %1: schema \"%2\" is already declared by %3")
                                    .arg(s.Module, s.Name, alias.Module));
        if (s.Kind == TCatalogueSchema::skAlias) {
            if (const auto existing = FByName.value(key))
                throw Exception(QStringLiteral("Catalogue %1: schema \"%2\" is already declared by %3")
                                    .arg(s.Module, s.Name, existing->Module));
            // Aliases stay out of FByName until Resolve maps them.
            FAliases << s;
            continue;
        }
        if (const auto existing = FByName.value(key))
            throw Exception(QStringLiteral("Catalogue %1: schema \"%2\" is already declared by %3")
                                .arg(s.Module, s.Name, existing->Module));
        auto p = std::make_shared<TCatalogueSchema>(s);
        FSchemas << p;
        FByName.insert(key, p);
    }
}

void TCatalogue::Resolve()
{
    NewGeneration();
    // Field schemas are resolved first, so that TablesOf below reads their BaseTable in the
    // table's own spelling.
    for (auto& s : FSchemas)
        if (s->Kind == TCatalogueSchema::skFieldSchema)
            ResolveFieldSchema(*s);
    for (auto& s : FSchemas)
        s->SourceTables = TablesOf(*s, 0);
    // A field view names fields of a loaded schema (a view waiting for its schema's module is left alone).
    for (const auto& view : FFieldViews) {
        // A view whose schema is not loaded yet is skipped; it is checked again on a later
        // Resolve.
        const auto schema = FByName.value(view->Schema.toLower());
        if (!schema)
            continue;
        for (const TCatalogueField& f : view->Fields)
            if (!schema->FindField(f.Name))
                throw Exception(QStringLiteral("Catalogue %1: field view \"%2\": \"%3\" has no field \"%4\"")
                                    .arg(view->Module, view->Name, schema->Name, f.Name));
    }
    // One table under two names: one change stamp, one set of notifications.
    for (const auto& alias : FAliases) {
        const auto table = FByName.value(alias.BaseTable.toLower());
        // An alias of an unknown name or of a non-table stays unmapped, and FindSchema does not
        // find it. Mapping happens after TablesOf, so view SQL that names an alias does not reach
        // its table.
        if (table && table->Kind == TCatalogueSchema::skTable)
            FByName.insert(alias.Name.toLower(), table);
    }
}

// The key, the named columns with the base table's types (a caption given overrides the table's) and
// the row version, so that record sets over the schema edit the base table's rows as their own.
void TCatalogue::ResolveFieldSchema(TCatalogueSchema& s) const
{
    const auto base = FByName.value(s.BaseTable.toLower());
    // This check runs on every Resolve, before the early return.
    if (!base || base->Kind != TCatalogueSchema::skTable)
        throw Exception(QStringLiteral("Catalogue %1: field schema \"%2\": \"%3\" is no table").arg(s.Module, s.Name, s.BaseTable));
    if (!s.KeyField.isEmpty())
        return;  // resolved before (a second Resolve)
    s.BaseTable = base->Name;
    s.KeyField = base->KeyField;
    QList<TCatalogueField> fields;
    // The key comes first. A key named again in the schema is skipped below: with key "id", fields
    // "id, name" give id, name and then the row version.
    if (base->HasKey())
        fields << base->Field(base->KeyField);
    for (const auto& named : s.Fields) {
        const TCatalogueField* f = base->FindField(named.Name);
        if (!f)
            throw Exception(QStringLiteral("Catalogue %1: field schema \"%2\": \"%3\" has no column \"%4\"")
                                .arg(s.Module, s.Name, base->Name, named.Name));
        if (f->Name.compare(base->KeyField, Qt::CaseInsensitive) == 0)
            continue;
        TCatalogueField field = *f;
        if (!named.Caption.isEmpty())
            field.Caption = named.Caption;
        fields << field;
    }
    // The row version, when the base table has one, is always last.
    if (const TCatalogueField* version = base->FindField(TCatalogueSchema::RowVersionField()))
        fields << *version;
    s.Fields = fields;
}

QStringList TCatalogue::TablesOf(const TCatalogueSchema& s, int depth) const
{
    if (s.Kind == TCatalogueSchema::skTable)
        return {s.Name};
    if (s.Kind == TCatalogueSchema::skFieldSchema)
        return {s.BaseTable};
    // Depth beyond 32 stops views that refer to each other in a cycle. A view naming itself is
    // skipped below.
    if (s.Kind == TCatalogueSchema::skImport || depth > 32)
        return {};
    // A view reads every catalogue table or view whose name appears in its SQL.
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    QStringList result;
    for (auto it = word.globalMatch(s.Sql); it.hasNext();) {
        const auto source = FByName.value(it.next().captured().toLower());
        if (!source || source.get() == &s)
            continue;
        for (const auto& t : TablesOf(*source, depth + 1))
            if (!result.contains(t))
                result << t;
    }
    return result;
}

const TCatalogueSchema* TCatalogue::FindSchema(const QString& name) const
{
    if (name.startsWith(TablePrefix, Qt::CaseInsensitive)) {
        // "@table:Orders" finds orders only if it is a table, or an alias mapped to one. A view of
        // that name gives nullptr.
        const auto s = FByName.value(name.mid(TablePrefix.size()).toLower());
        return s && s->Kind == TCatalogueSchema::skTable ? s.get() : nullptr;
    }
    // Names are mostly lower case already: lowered only where they are not (a look-up per statement).
    const bool lower = std::none_of(name.cbegin(), name.cend(), [](QChar c) {
        return c.unicode() < 0x80 ? (c >= u'A' && c <= u'Z') : c.isSurrogate() || c.toLower() != c;
    });
    const auto it = FByName.constFind(lower ? name : name.toLower());
    return it == FByName.cend() ? nullptr : it->get();
}

const TCatalogueSchema& TCatalogue::Schema(const QString& name) const
{
    if (const auto* s = FindSchema(name))
        return *s;
    throw Exception(QStringLiteral("Unknown schema \"%1\"").arg(name));
}

const TCatalogueField& TCatalogue::Field(const QString& schema, const QString& field) const
{
    return Schema(schema).Field(field);
}

QList<const TCatalogueSchema*> TCatalogue::Schemas() const
{
    QList<const TCatalogueSchema*> r;
    for (const auto& s : FSchemas)
        r << s.get();
    return r;
}

bool TCatalogue::FieldExists(const QString& schema, const QString& field) const
{
    const auto* s = FindSchema(schema);
    return s && s->FindField(field);
}

int TCatalogue::FieldTypeCode(const QString& schema, const QString& field) const
{
    // DbTypeCode converts the field's Type; Field raises for unknown names.
    return DbTypeCode(Field(schema, field).Type);
}

QString TCatalogue::LookupTable(const QString& schema, const QString& field) const
{
    return Field(schema, field).LookupTable;
}

// An empty field names the schema itself (its caption).
QString TCatalogue::RuntimeKey(const QString& schema, const QString& field) const
{
    const auto& s = Schema(schema);
    // The schema and field names are canonical, so "ORDERS" and "orders" share one key. An empty
    // field gives "orders\n", the schema's own caption.
    return s.Name.toLower() + QLatin1Char('\n') + (field.isEmpty() ? QString() : Field(schema, field).Name.toLower());
}

QString TCatalogue::Caption(const QString& schema, const QString& field) const
{
    const QString key = RuntimeKey(schema, field);
    // The lock is taken after RuntimeKey, which may raise for an unknown schema or field.
    QReadLocker lock(&FRuntimeLock);
    const auto it = FCaptions.constFind(key);
    if (it != FCaptions.cend())
        return *it;
    // With no runtime override, the catalogue's caption applies.
    return field.isEmpty() ? Schema(schema).Caption : Field(schema, field).Caption;
}

void TCatalogue::SetCaption(const QString& schema, const QString& field, const QString& caption)
{
    const QString key = RuntimeKey(schema, field);
    QWriteLocker lock(&FRuntimeLock);
    FCaptions.insert(key, caption);
}

QStringList TCatalogue::ValueList(const QString& schema, const QString& field) const
{
    const QString key = RuntimeKey(schema, field);
    QReadLocker lock(&FRuntimeLock);
    const auto it = FValueLists.constFind(key);
    // With no runtime override, the field's ValueList from the catalogue applies.
    return it != FValueLists.cend() ? *it : Field(schema, field).ValueList;
}

void TCatalogue::SetValueList(const QString& schema, const QString& field, const QStringList& values)
{
    const QString key = RuntimeKey(schema, field);
    QWriteLocker lock(&FRuntimeLock);
    FValueLists.insert(key, values);
}
