#include "host/data/DbType.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Variant.h"

#include <QDateTime>
#include <cmath>

namespace {
struct TTypeInfo { TDbType Type; const char* Name; int Code; };
constexpr TTypeInfo Types[] = {
    {TDbType::Id, "id", 0},           {TDbType::Integer, "integer", 0}, {TDbType::Float, "float", 1},
    {TDbType::Boolean, "boolean", 5}, {TDbType::Text, "text", 3},       {TDbType::DateTime, "datetime", 6},
    {TDbType::Blob, "blob", 4},
};

const TTypeInfo& Info(TDbType type)
{
    for (const auto& t : Types)
        if (t.Type == type)
            return t;
    return Types[0];
}

bool ToInteger(const QVariant& v, QVariant& r)
{
    switch (v.typeId()) {
    case QMetaType::Bool: r = qint64(v.toBool() ? 1 : 0); return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::trunc(d) != d || std::fabs(d) > 9.2e18)
            return false;
        r = qint64(d);
        return true;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        const qint64 i = v.toString().trimmed().toLongLong(&ok);
        r = i;
        return ok;
    }
    default: {
        bool ok = false;
        const qint64 i = v.toLongLong(&ok);
        r = i;
        return ok;
    }
    }
}

bool ToFloat(const QVariant& v, QVariant& r)
{
    bool ok = false;
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    r = d;
    return ok && std::isfinite(d);
}

bool ToBoolean(const QVariant& v, QVariant& r)
{
    if (v.typeId() == QMetaType::Bool) {
        r = v.toBool();
        return true;
    }
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("1") || s == QLatin1String("-1")) {
            r = true;
            return true;
        }
        if (s == QLatin1String("false") || s == QLatin1String("0")) {
            r = false;
            return true;
        }
        return false;
    }
    QVariant i;
    if (!ToInteger(v, i))
        return false;
    // Delphi's True is -1; 1 is what most callers write.
    const qint64 n = i.toLongLong();
    if (n != 0 && n != 1 && n != -1)
        return false;
    r = n != 0;
    return true;
}

bool ToDateTime(const QVariant& v, QVariant& r)
{
    TDateTime d = 0;
    switch (v.typeId()) {
    case QMetaType::QDateTime: d = QDateTimeToDateTime(v.toDateTime()); break;
    case QMetaType::QDate: d = QDateToDateTime(v.toDate()); break;
    case QMetaType::QString: {
        bool ok = false;
        d = SqlTextToDateTime(v.toString().trimmed(), &ok);
        if (!ok)
            return false;
        break;
    }
    default: {
        bool ok = false;
        d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return false;
    }
    }
    r = d <= MinDateTime ? Null() : QVariant(d);
    return true;
}
}

int DbTypeCode(TDbType type) { return Info(type).Code; }

QString DbTypeName(TDbType type) { return QLatin1String(Info(type).Name); }

bool DbTypeFromName(const QString& name, TDbType& type)
{
    for (const auto& t : Types)
        if (name.compare(QLatin1String(t.Name), Qt::CaseInsensitive) == 0) {
            type = t.Type;
            return true;
        }
    return false;
}

bool ConvertToDbType(TDbType type, const QVariant& value, QVariant& result)
{
    if (VarIsNullOrEmpty(value)) {
        result = Null();
        return true;
    }
    switch (type) {
    case TDbType::Id:
    case TDbType::Integer: return ToInteger(value, result);
    case TDbType::Float: return ToFloat(value, result);
    case TDbType::Boolean: return ToBoolean(value, result);
    case TDbType::DateTime: return ToDateTime(value, result);
    case TDbType::Text:
        result = value.typeId() == QMetaType::Double ? QString::number(value.toDouble(), 'g', 17) : value.toString();
        return true;
    case TDbType::Blob: result = value.toByteArray(); return true;
    }
    return false;
}
