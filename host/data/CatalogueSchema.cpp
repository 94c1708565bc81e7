#include "host/data/CatalogueSchema.h"
#include "host/rtl/Exceptions.h"

const TCatalogueField* TCatalogueSchema::FindField(const QString& name) const
{
    // Names are unique ignoring case, and callers mostly spell them as the catalogue does: an exact
    // match (lengths first) is looked for before the slower comparison ignoring case.
    for (const auto& f : Fields)
        if (f.Name == name)
            return &f;
    for (const auto& f : Fields)
        if (f.Name.size() == name.size() && f.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

const TCatalogueField& TCatalogueSchema::Field(const QString& name) const
{
    if (const auto* f = FindField(name))
        return *f;
    throw Exception(QStringLiteral("Schema \"%1\" has no field \"%2\"").arg(Name, name));
}

QVariant TCatalogueSchema::ConvertValue(const TCatalogueField& field, const QVariant& value) const
{
    QVariant result;
    if (!ConvertToDbType(field.Type, value, result))
        throw EConvertError(QStringLiteral("Field \"%1.%2\": value \"%3\" is not a valid %4")
                                .arg(Name, field.Name, value.toString(), DbTypeName(field.Type)));
    return result;
}
