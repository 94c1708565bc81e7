#include "host/data/FilterSqlBuilder.h"
#include "host/data/Catalogue.h"
#include "host/data/DbDialect.h"
#include "host/data/SchemaFilters.h"
#include "host/rtl/Exceptions.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// One parenthesis level while the list is read.
struct TLevel {
    TSqlFragment Expr;
    TQVFilterLink OwnLink = qflAnd; // joins this parenthesis to the level above
    TQVFilterLink LastLink = qflAnd;
    int Terms = 0;

    void Add(const TSqlFragment& term, TQVFilterLink link)
    {
        if (term.IsEmpty())
            return;
        if (Terms == 0) {
            Expr = term;
        } else {
            if (Terms > 1 && link != LastLink)
                Expr.Sql = QLatin1Char('(') + Expr.Sql + QLatin1Char(')');
            Expr.Sql += link == qflOr ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
            Expr.Sql += term.Sql;
            Expr.Binds += term.Binds;
        }
        LastLink = link;
        ++Terms;
    }

    TSqlFragment AsTerm() const
    {
        if (Terms < 2)
            return Expr;
        return {QLatin1Char('(') + Expr.Sql + QLatin1Char(')'), Expr.Binds};
    }
};

QVariantList ListElements(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) {
        QVariantList r;
        for (const auto& part : value.toString().split(QLatin1Char(',')))
            if (!part.trimmed().isEmpty())
                r << part.trimmed();
        return r;
    }
    if (value.canConvert<QVariantList>() && value.typeId() != QMetaType::QByteArray)
        return value.toList();
    return value.isNull() ? QVariantList() : QVariantList{value};
}

QJsonValue JsonElement(TDbType type, const QVariant& v, bool postgres)
{
    switch (type) {
    case TDbType::Id:
    case TDbType::Integer: return QJsonValue(v.toLongLong());
    case TDbType::Float: return QJsonValue(v.toDouble());
    case TDbType::Boolean: return postgres ? QJsonValue(v.toBool()) : QJsonValue(v.toBool() ? 1 : 0);
    default: return QJsonValue(v.toString());
    }
}

// The key and the first column of an index: an IN list on them is answered from the index.
bool LeadsIndex(const TCatalogueSchema& schema, const QString& field)
{
    if (field.compare(schema.KeyField, Qt::CaseInsensitive) == 0)
        return true;
    for (const auto* list : {&schema.Indexes, &schema.UniqueIndexes})
        for (const auto& index : *list)
            if (!index.isEmpty() && index.first().compare(field, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

const char* Operator(TQVFilterType type)
{
    switch (type) {
    case qftEqual: return " = ";
    case qftNotEqual: return " <> ";
    case qftLess: return " < ";
    case qftGreaterEqual: return " >= ";
    case qftLessEqual: return " <= ";
    case qftGreater: return " > ";
    default: return nullptr;
    }
}
}

TFilterSqlBuilder::TFilterSqlBuilder(const TCatalogue& catalogue, const TDbDialect& dialect)
    : FCatalogue(catalogue), FDialect(dialect)
{
}

QString TFilterSqlBuilder::Column(const QString& alias, const QString& name) const
{
    return alias.isEmpty() ? TDbDialect::Quote(name) : alias + QLatin1Char('.') + TDbDialect::Quote(name);
}

TSqlFragment TFilterSqlBuilder::Build(const TCatalogueSchema& schema, const TDBSchemaFilters& filters,
                                      const QString& alias) const
{
    QList<TLevel> stack{TLevel{}};
    for (int i = 0; i < filters.Count(); ++i) {
        const TDBSchemaFilter& f = filters[i];
        if (f.Group == qfgOpen) {
            TLevel level;
            level.OwnLink = f.Link;
            stack << level;
        } else if (f.Group == qfgClose) {
            if (stack.size() < 2)
                throw Exception(QStringLiteral("Filters of \"%1\": a closing parenthesis without an opening one")
                                    .arg(schema.Name));
            const TLevel done = stack.takeLast();
            stack.last().Add(done.AsTerm(), done.OwnLink);
        } else if (f.Active) {
            stack.last().Add(Condition(schema, f, alias), f.Link);
        }
    }
    if (stack.size() != 1)
        throw Exception(QStringLiteral("Filters of \"%1\": an opening parenthesis is not closed").arg(schema.Name));
    return stack.first().AsTerm();
}

TSqlFragment TFilterSqlBuilder::Condition(const TCatalogueSchema& schema, const TDBSchemaFilter& f,
                                          const QString& alias) const
{
    if (f.FilterType == qftLike)
        return Like(schema, f, alias);
    const TCatalogueField& field = schema.Field(f.FieldName);
    const QString column = Column(alias, field.Name);
    if (f.FilterType == qftIn || f.FilterType == qftNotIn) {
        if (f.IsSubSelect())
            return SubSelect(f, column);
        return InList(schema, field.Name, column, f.Value, f.FilterType == qftNotIn);
    }
    const char* op = Operator(f.FilterType);
    if (!op)
        throw Exception(QStringLiteral("Filters of \"%1\": unknown filter code %2 on \"%3\"")
                            .arg(schema.Name)
                            .arg(int(f.FilterType))
                            .arg(field.Name));
    const QVariant value = schema.ConvertValue(field, f.Value);
    // No date (MinDateTime) and Null are stored as NULL.
    if (value.isNull() && (f.FilterType == qftEqual || f.FilterType == qftNotEqual))
        return {column + (f.FilterType == qftEqual ? QStringLiteral(" IS NULL") : QStringLiteral(" IS NOT NULL")), {}};
    const TSqlFragment compare{column + QLatin1String(op) + FDialect.Placeholder(field.Type),
                               {FDialect.ToDatabase(field.Type, value)}};
    if (field.Type == TDbType::DateTime)
        return EmptyDateComparison(f.FilterType, column, value, compare);
    return compare;
}

// An empty date (NULL) compares as the smallest date: it is before every real date, so "before" and
// "not after" a date include it and "after" and "not before" exclude it.
TSqlFragment TFilterSqlBuilder::EmptyDateComparison(int type, const QString& column, const QVariant& value,
                                                    const TSqlFragment& compare)
{
    if (value.isNull()) {
        switch (type) {
        case qftLess: return {QStringLiteral("1 = 0"), {}};
        case qftLessEqual: return {column + QStringLiteral(" IS NULL"), {}};
        case qftGreater: return {column + QStringLiteral(" IS NOT NULL"), {}};
        default: return {QStringLiteral("1 = 1"), {}};
        }
    }
    if (type == qftLess || type == qftLessEqual)
        return {QLatin1Char('(') + column + QStringLiteral(" IS NULL OR ") + compare.Sql + QLatin1Char(')'), compare.Binds};
    return compare;
}

TSqlFragment TFilterSqlBuilder::Like(const TCatalogueSchema& schema, const TDBSchemaFilter& f,
                                     const QString& alias) const
{
    const QStringList fields = f.LikeFields.isEmpty() ? QStringList{f.FieldName} : f.LikeFields;
    QStringList parts;
    QVariantList binds;
    const QString pattern = f.Value.toString();
    const QString prefix = TDbDialect::LikePrefix(pattern);
    for (const auto& name : fields) {
        const TCatalogueField& field = schema.Field(name);
        const QString column = Column(alias, field.Name);
        // A pattern without a leading wildcard is a range of the lower-case text too: an index answers it.
        if (field.Type == TDbType::Text && !prefix.isEmpty() && prefix.back().unicode() < 0xD800) {
            const QString key = FDialect.LikeKey(column);
            parts << QStringLiteral("(%1 >= ? AND %1 < ? AND %2)").arg(key, FDialect.Like(column, field.Type));
            binds << prefix << TDbDialect::PrefixUpperBound(prefix);
        } else {
            parts << FDialect.Like(column, field.Type);
        }
        binds << pattern;
    }
    if (parts.size() == 1)
        return {parts.first(), binds};
    return {QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')'), binds};
}

TSqlFragment TFilterSqlBuilder::SubSelect(const TDBSchemaFilter& f, const QString& column) const
{
    const TCatalogueSchema& sub = FCatalogue.Schema(f.SubTable);
    // A sub-select naming no field selects the key.
    const TCatalogueField& subField = sub.Field(f.SubField.isEmpty() ? sub.KeyField : f.SubField);
    TSqlFragment r;
    r.Sql = column + (f.FilterType == qftNotIn ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN ("));
    r.Sql += QStringLiteral("SELECT %1 FROM %2").arg(TDbDialect::Quote(subField.Name), TDbDialect::Quote(sub.SqlName()));
    if (f.SubFilters) {
        const TSqlFragment where = Build(sub, *f.SubFilters, QString());
        if (!where.IsEmpty()) {
            r.Sql += QStringLiteral(" WHERE ") + where.Sql;
            r.Binds = where.Binds;
        }
    }
    r.Sql += QLatin1Char(')');
    return r;
}

TSqlFragment TFilterSqlBuilder::InList(const TCatalogueSchema& schema, const QString& fieldName, const QString& expr,
                                       const QVariant& values, bool negate) const
{
    const TCatalogueField& field = schema.Field(fieldName);
    if (FDialect.IsPostgres() && !negate && (field.Type == TDbType::Id || field.Type == TDbType::Integer) &&
        LeadsIndex(schema, field.Name)) {
        QStringList numbers;
        for (const auto& element : ListElements(values)) {
            const QVariant v = schema.ConvertValue(field, element);
            if (!v.isNull())
                numbers << QString::number(v.toLongLong());
        }
        if (numbers.isEmpty())
            return {QStringLiteral("1 = 0"), {}};
        return {TDbDialect::AnyOfIntegers(expr), {QLatin1Char('{') + numbers.join(u',') + QLatin1Char('}')}};
    }
    QJsonArray array;
    for (const auto& element : ListElements(values)) {
        const QVariant v = schema.ConvertValue(field, element);
        if (!v.isNull())
            array << JsonElement(field.Type, field.Type == TDbType::DateTime ? FDialect.ToDatabase(field.Type, v) : v,
                                 FDialect.IsPostgres());
    }
    if (array.isEmpty())
        return {negate ? QStringLiteral("1 = 1") : QStringLiteral("1 = 0"), {}};
    return {FDialect.InList(expr, field.Type, negate),
            {QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact))}};
}
