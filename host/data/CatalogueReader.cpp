/*
 * Turns one catalogue JSON document into schema and field-view records, checking each declaration
 * and raising Exception with the source, the place and the fault at the first problem. Read parses
 * the document and reads the "tables", "views" and "imports" sections in that order through
 * ReadSchema, which reads each column through ReadField; it then builds field schemas and aliases
 * itself. ReadFile loads a file and hands its bytes to Read. ReadFieldViews reads the "fieldviews"
 * section of the same kind of document on its own. Every schema that Read returns carries the
 * document's "module" value as its Module, or the source name when there is none.
 */
#include "host/data/CatalogueReader.h"
#include "host/rtl/ImportNumber.h"
#include "host/rtl/Exceptions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {
// Builds "Catalogue <source>: <where>: <what>", where "where" is a schema, "schema.field" or a
// section name. Being noreturn, it can end a branch that would otherwise need a value.
[[noreturn]] void Fail(const QString& source, const QString& where, const QString& what)
{
    throw Exception(QStringLiteral("Catalogue %1: %2: %3").arg(source, where, what));
}

// A value that is not an array gives an empty list, and an element that is not a string gives an
// empty string.
QStringList Strings(const QJsonValue& v)
{
    QStringList r;
    for (const auto& e : v.toArray())
        r << e.toString();
    return r;
}

// Used for index lists, where each entry is itself an array of field names.
QList<QStringList> Lists(const QJsonValue& v)
{
    QList<QStringList> r;
    for (const auto& e : v.toArray())
        r << Strings(e);
    return r;
}

TCatalogueField ReadField(const QJsonObject& o, const QString& source, const QString& schema)
{
    TCatalogueField f;
    f.Name = o.value(QLatin1String("name")).toString();
    if (f.Name.isEmpty())
        Fail(source, schema, QStringLiteral("a field has no name"));
    // A missing "type" means text. "date" and "time" match ignoring case and both become DateTime,
    // differing only in DateKind; any other name goes to DbTypeFromName.
    const QString type = o.value(QLatin1String("type")).toString(QStringLiteral("text"));
    if (type.compare(QLatin1String("date"), Qt::CaseInsensitive) == 0 || type.compare(QLatin1String("time"), Qt::CaseInsensitive) == 0) {
        f.Type = TDbType::DateTime;
        f.DateKind = type.compare(QLatin1String("date"), Qt::CaseInsensitive) == 0 ? TDateKind::Date : TDateKind::Time;
    } else if (!DbTypeFromName(type, f.Type)) {
        Fail(source, schema + QLatin1Char('.') + f.Name, QStringLiteral("unknown type \"%1\"").arg(type));
    }
    // "null" defaults to true, so a column is NotNull only when "null": false is given explicitly.
    f.NotNull = o.value(QLatin1String("null")).toBool(true) == false;
    if (o.contains(QLatin1String("default"))) {
        const QVariant raw = o.value(QLatin1String("default")).toVariant();
        // The default is converted to the column's type here, so a bad default fails at load time,
        // and the message quotes the raw value and the type as written.
        if (!ConvertToDbType(f.Type, raw, f.Default))
            Fail(source, schema + QLatin1Char('.') + f.Name,
                 QStringLiteral("default \"%1\" is not a %2").arg(raw.toString(), type));
    }
    const QJsonObject lookup = o.value(QLatin1String("lookup")).toObject();
    f.LookupTable = lookup.value(QLatin1String("table")).toString();
    f.LookupDisplayField = lookup.value(QLatin1String("display")).toString();
    // An absent or empty "unset" leaves UnsetMeansAll false; any value other than "all" or "none"
    // raises.
    if (const QString unset = lookup.value(QLatin1String("unset")).toString(); !unset.isEmpty()) {
        if (unset != QLatin1String("all") && unset != QLatin1String("none"))
            Fail(source, schema + QLatin1Char('.') + f.Name, QStringLiteral("look-up \"unset\" is \"all\" or \"none\", not \"%1\"").arg(unset));
        f.UnsetMeansAll = unset == QLatin1String("all");
    }
    f.Caption = o.value(QLatin1String("caption")).toString();
    f.ValueList = Strings(o.value(QLatin1String("values")));
    f.Kind = o.value(QLatin1String("kind")).toInt(0);
    f.Generated = o.value(QLatin1String("generated")).toString().trimmed();
    f.MatchAlso = Strings(o.value(QLatin1String("matchalso")));
    // Only "unique": "filled" on a text column is accepted; any other value or column type raises.
    if (o.contains(QLatin1String("unique"))) {
        if (f.Type != TDbType::Text || o.value(QLatin1String("unique")).toString() != QLatin1String("filled"))
            Fail(source, schema + QLatin1Char('.') + f.Name, QStringLiteral("\"unique\" is \"filled\", for a text column"));
        f.UniqueWhenFilled = true;
    }
    if (o.contains(QLatin1String("decimals"))) {
        // The default of -1 makes a non-numeric "decimals" fail the range check as well, so only 0
        // to 9 on a float column pass.
        const int decimals = o.value(QLatin1String("decimals")).toInt(-1);
        if (f.Type != TDbType::Float || decimals < 0 || decimals > 9)
            Fail(source, schema + QLatin1Char('.') + f.Name, QStringLiteral("\"decimals\" is 0 to 9, for a float column"));
        // The decimals are not kept in the returned field; they are declared by schema and field
        // name while the file is being read.
        DeclareColumnDecimals(schema, f.Name, decimals);
    }
    // A generated column must leave "null" and "default" unset. Its Kind is then forced to 14
    // (read-only), overriding any "kind" given.
    if (f.IsGenerated()) {
        if (f.NotNull || !f.Default.isNull())
            Fail(source, schema + QLatin1Char('.') + f.Name, QStringLiteral("a generated column takes no default and no \"null\""));
        f.Kind = TCatalogueField::ReadOnlyKind;
    }
    f.Right = o.value(QLatin1String("right")).toString().trimmed();
    if (!f.Right.isEmpty()) {
        // Expects a brace-enclosed run of 36 hex digits and dashes, a slash, then decimal digits,
        // for example "{…}/12" with the 36 characters inside the braces.
        static const QRegularExpression right(QStringLiteral("^\\{[0-9A-Fa-f-]{36}\\}/[0-9]+$"));
        if (!right.match(f.Right).hasMatch())
            Fail(source, schema + QLatin1Char('.') + f.Name,
                 QStringLiteral("right \"%1\" is not \"{module GUID}/right id\"").arg(f.Right));
    }
    return f;
}

TCatalogueSchema ReadSchema(const QJsonObject& o, TCatalogueSchema::TKind kind, const QString& source)
{
    TCatalogueSchema s;
    s.Kind = kind;
    s.Module = source;
    s.Name = o.value(QLatin1String("name")).toString();
    if (s.Name.isEmpty())
        Fail(source, QStringLiteral("schema"), QStringLiteral("a schema has no name"));
    s.Caption = o.value(QLatin1String("caption")).toString();
    // Tables and views may name a group too: a form lists the schemas of a group (a product line's
    // extra tables, "NWM_PRFADVTBL@<field schema>").
    s.Group = o.value(QLatin1String("group")).toString();
    // A table's key defaults to "id". Views and imports have no key unless "key" names one.
    s.KeyField = o.value(QLatin1String("key")).toString(kind == TCatalogueSchema::skTable ? QStringLiteral("id")
                                                                                          : QString());
    s.Sql = o.value(QLatin1String("sql")).toString();
    s.Configuration = o.value(QLatin1String("configuration")).toBool(false);
    const QJsonObject writeRight = o.value(QLatin1String("writeright")).toObject();
    s.WriteRightModule = writeRight.value(QLatin1String("module")).toString();
    s.WriteRight = writeRight.value(QLatin1String("right")).toInt(0);
    // {"administrators": true}: administrators only, kept as right -1 (a table naming nothing has 0).
    if (writeRight.value(QLatin1String("administrators")).toBool(false)) {
        s.WriteRightModule.clear();
        s.WriteRight = -1;
    } else if (!writeRight.isEmpty() && (s.WriteRight <= 0 || s.WriteRightModule.isEmpty())) {
        Fail(source, s.Name, QStringLiteral("\"writeright\" names a module and a right above 0, or \"administrators\": true"));
    }
    const QJsonValue readRight = o.value(QLatin1String("readright"));
    // A single object is wrapped in an array so both forms go through one loop. An absent
    // "readright" becomes one undefined entry, which is skipped.
    const QJsonArray readRights = readRight.isArray() ? readRight.toArray() : QJsonArray{readRight};
    for (const QJsonValue& entry : readRights) {
        if (entry.isUndefined() || entry.isNull())
            continue;
        const QJsonObject r = entry.toObject();
        TCatalogueSchema::TReadRight right;
        // "administrators" takes precedence over "users", which takes precedence over a module
        // right.
        if (r.value(QLatin1String("administrators")).toBool(false)) {
            right.Right = TCatalogueSchema::ReadByAdministrators;
        } else if (r.value(QLatin1String("users")).toBool(false)) {
            right.Right = TCatalogueSchema::ReadByUsers;
        } else {
            right.Module = r.value(QLatin1String("module")).toString();
            right.Right = r.value(QLatin1String("right")).toInt(0);
            if (right.Right <= 0 || right.Module.isEmpty())
                Fail(source, s.Name, QStringLiteral("\"readright\" names a module and a right above 0, \"administrators\": true or \"users\": true"));
        }
        s.ReadRights << right;
    }
    if (kind == TCatalogueSchema::skImport)
        s.BaseTable = o.value(QLatin1String("table")).toString();
    s.Indexes = Lists(o.value(QLatin1String("indexes")));
    s.UniqueIndexes = Lists(o.value(QLatin1String("unique")));
    s.LikeIndexes = Strings(o.value(QLatin1String("likeindexes")));
    // The key column is added first with type Id and NOT NULL. For example, a "fields" entry named
    // "ID" then raises "declared twice", because FindField ignores case.
    if (kind == TCatalogueSchema::skTable && !s.KeyField.isEmpty()) {
        TCatalogueField key;
        key.Name = s.KeyField;
        key.Type = TDbType::Id;
        key.NotNull = true;
        s.Fields << key;
    }
    for (const auto& fv : o.value(QLatin1String("fields")).toArray()) {
        const TCatalogueField f = ReadField(fv.toObject(), source, s.Name);
        // Duplicate names are detected ignoring case, against both the added key and the earlier
        // fields.
        if (s.FindField(f.Name))
            Fail(source, s.Name, QStringLiteral("field \"%1\" is declared twice").arg(f.Name));
        if (f.IsGenerated() && kind != TCatalogueSchema::skTable)
            Fail(source, s.Name + QLatin1Char('.') + f.Name, QStringLiteral("only a table's column can be generated"));
        s.Fields << f;
    }
    // The row-version column is appended after the declared fields unless a field of that name was
    // declared, in which case the declaration is kept as given.
    if (kind == TCatalogueSchema::skTable && !s.KeyField.isEmpty() && !s.FindField(TCatalogueSchema::RowVersionField())) {
        TCatalogueField version;
        version.Name = TCatalogueSchema::RowVersionField();
        version.Type = TDbType::Integer;
        version.NotNull = true;
        version.Default = 0;
        s.Fields << version;
    }
    const QJsonObject access = o.value(QLatin1String("access")).toObject();
    s.AccessTable = access.value(QLatin1String("table")).toString();
    s.AccessField = access.value(QLatin1String("field")).toString();
    s.AccessShowsUnlinked = access.value(QLatin1String("unlinked")).toBool();
    // An access field is required only when an access table is named.
    if (!s.AccessTable.isEmpty() && !s.FindField(s.AccessField))
        Fail(source, s.Name, QStringLiteral("access field \"%1\" is not among its fields").arg(s.AccessField));
    for (const QJsonValue& lv : o.value(QLatin1String("accesslinks")).toArray()) {
        const QJsonObject link = lv.toObject();
        const QJsonObject kindOf = link.value(QLatin1String("kind")).toObject();
        // The values are taken in member order: Field, Table, KindField, KindValue, UnlessLinked.
        s.AccessLinks.append({link.value(QLatin1String("field")).toString(), link.value(QLatin1String("table")).toString(),
                              kindOf.value(QLatin1String("field")).toString(), kindOf.value(QLatin1String("value")).toVariant(),
                              link.value(QLatin1String("unlesslinked")).toBool()});
        // Each link must name one of the schema's fields and a non-empty table. A link's kind
        // field, when given, must also be one of the fields.
        if (!s.FindField(s.AccessLinks.last().Field) || s.AccessLinks.last().Table.isEmpty())
            Fail(source, s.Name, QStringLiteral("access link \"%1\" names no field of it or no table").arg(s.AccessLinks.last().Field));
        if (!s.AccessLinks.last().KindField.isEmpty() && !s.FindField(s.AccessLinks.last().KindField))
            Fail(source, s.Name, QStringLiteral("access link kind \"%1\" is not among its fields").arg(s.AccessLinks.last().KindField));
    }
    s.AccessLinksOnly = o.value(QLatin1String("accesslinksonly")).toBool();
    // A view whose "sql" is only whitespace counts as missing.
    if (kind == TCatalogueSchema::skView && s.Sql.trimmed().isEmpty())
        Fail(source, s.Name, QStringLiteral("a view needs \"sql\""));
    // For tables this holds already, because the key column was added above; for views and imports
    // it checks a declared "key".
    if (!s.KeyField.isEmpty() && !s.FindField(s.KeyField))
        Fail(source, s.Name, QStringLiteral("key field \"%1\" is not among its fields").arg(s.KeyField));
    // These checks run after all fields are read, so "matchalso" and index entries may name fields
    // declared later in the list.
    for (const auto& f : s.Fields)
        for (const auto& name : f.MatchAlso)
            if (!s.FindField(name))
                Fail(source, s.Name + QLatin1Char('.') + f.Name, QStringLiteral("\"matchalso\" names unknown field \"%1\"").arg(name));
    // LikeIndexes is wrapped as one more list so its names are checked the same way as those of
    // the other indexes.
    for (const auto& idx : s.Indexes + s.UniqueIndexes + QList<QStringList>{s.LikeIndexes})
        for (const auto& name : idx)
            if (!s.FindField(name))
                Fail(source, s.Name, QStringLiteral("index names unknown field \"%1\"").arg(name));
    return s;
}
}

QList<TCatalogueFieldView> TCatalogueReader::ReadFieldViews(const QByteArray& json, const QString& source)
{
    // Parse errors are not reported here: a document that does not parse yields an empty object
    // and so no views.
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    const QString module = root.value(QLatin1String("module")).toString(source);
    QList<TCatalogueFieldView> result;
    for (const auto& v : root.value(QLatin1String("fieldviews")).toArray()) {
        const QJsonObject o = v.toObject();
        TCatalogueFieldView view;
        view.Module = module;
        view.Name = o.value(QLatin1String("name")).toString();
        view.Schema = o.value(QLatin1String("schema")).toString();
        if (view.Name.isEmpty() || view.Schema.isEmpty())
            Fail(source, QStringLiteral("fieldviews"), QStringLiteral("a field view needs \"name\" and \"schema\""));
        for (const auto& fv : o.value(QLatin1String("fields")).toArray()) {
            TCatalogueField f;
            // An entry may be a plain name or an object with "name" and "caption"; a plain string
            // gives an empty caption.
            f.Name = fv.isString() ? fv.toString() : fv.toObject().value(QLatin1String("name")).toString();
            f.Caption = fv.toObject().value(QLatin1String("caption")).toString();
            if (f.Name.isEmpty())
                Fail(source, view.Name, QStringLiteral("a field has no name"));
            view.Fields << f;
        }
        result << view;
    }
    return result;
}

QList<TCatalogueSchema> TCatalogueReader::ReadFile(const QString& fileName)
{
    QFile file(fileName);
    // The message carries the file name and Qt's error text.
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Catalogue %1: cannot be read: %2").arg(fileName, file.errorString()));
    return Read(file.readAll(), fileName);
}

QList<TCatalogueSchema> TCatalogueReader::Read(const QByteArray& json, const QString& source)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    // The error's position in the bytes is reported as "offset N".
    if (err.error != QJsonParseError::NoError)
        Fail(source, QStringLiteral("offset %1").arg(err.offset), err.errorString());
    if (!doc.isObject())
        Fail(source, QStringLiteral("top level"), QStringLiteral("expected an object"));
    const QJsonObject root = doc.object();
    // The source name stands in as the module when the document names none.
    const QString module = root.value(QLatin1String("module")).toString(source);
    QList<TCatalogueSchema> result;
    const std::pair<const char*, TCatalogueSchema::TKind> sections[] = {
        {"tables", TCatalogueSchema::skTable}, {"views", TCatalogueSchema::skView},
        {"imports", TCatalogueSchema::skImport}};
    for (const auto& [key, kind] : sections)
        for (const auto& v : root.value(QLatin1String(key)).toArray()) {
            TCatalogueSchema s = ReadSchema(v.toObject(), kind, source);
            // Overrides the source name that ReadSchema set.
            s.Module = module;
            result << s;
        }
    // Field schemas name columns of their base table; the catalogue gives them the table's types.
    for (const auto& v : root.value(QLatin1String("fieldschemas")).toArray()) {
        const QJsonObject o = v.toObject();
        TCatalogueSchema s;
        s.Kind = TCatalogueSchema::skFieldSchema;
        s.Module = module;
        s.Name = o.value(QLatin1String("name")).toString();
        s.BaseTable = o.value(QLatin1String("table")).toString();
        if (s.Name.isEmpty() || s.BaseTable.isEmpty())
            Fail(source, QStringLiteral("fieldschemas"), QStringLiteral("a field schema needs \"name\" and \"table\""));
        s.Caption = o.value(QLatin1String("caption")).toString();
        s.Group = o.value(QLatin1String("group")).toString();
        s.ReportNumber = o.value(QLatin1String("reportnumber")).toInt(0);
        s.FieldCategories = o.value(QLatin1String("fieldcategories")).toBool(false);
        // The form-designer table defaults to the base table. Field entries carry only a name and
        // a caption; types are not read here.
        s.FormDesignerTable = o.value(QLatin1String("formdesignertable")).toString(s.BaseTable);
        for (const auto& fv : o.value(QLatin1String("fields")).toArray()) {
            TCatalogueField f;
            f.Name = fv.toObject().value(QLatin1String("name")).toString();
            f.Caption = fv.toObject().value(QLatin1String("caption")).toString();
            if (f.Name.isEmpty())
                Fail(source, s.Name, QStringLiteral("a field has no name"));
            if (s.FindField(f.Name))
                Fail(source, s.Name, QStringLiteral("field \"%1\" is declared twice").arg(f.Name));
            s.Fields << f;
        }
        result << s;
    }
    // Only the name and the target table are read; whether the table exists is not checked at this
    // point.
    for (const auto& v : root.value(QLatin1String("aliases")).toArray()) {
        const QJsonObject o = v.toObject();
        TCatalogueSchema s;
        s.Kind = TCatalogueSchema::skAlias;
        s.Module = module;
        s.Name = o.value(QLatin1String("name")).toString();
        s.BaseTable = o.value(QLatin1String("table")).toString();
        if (s.Name.isEmpty() || s.BaseTable.isEmpty())
            Fail(source, QStringLiteral("aliases"), QStringLiteral("an alias needs \"name\" and \"table\""));
        result << s;
    }
    return result;
}
