/*
 * Converts between QVariant and the run-time's types while keeping a database Null apart from
 * Unassigned. The Def conversions read strings with the run-time's parsers, not QVariant's own.
 * Other types go through QVariant's conversion with its success flag, and def is the answer when
 * either way fails.
 */
#include "host/rtl/Variant.h"

#include "host/rtl/Format.h"

#include <QDateTime>

QVariant Null() { return QVariant::fromValue(nullptr); }

QVariant Unassigned() { return QVariant(); }

// Qt's isNull is true for an invalid variant as well as for one holding a null pointer, so
// validity is tested first. VarIsNullOrEmpty relies on isNull alone.
bool VarIsNull(const QVariant& v) { return v.isValid() && v.isNull(); }

bool VarIsEmpty(const QVariant& v) { return !v.isValid(); }

bool VarIsNullOrEmpty(const QVariant& v) { return v.isNull(); }

QString VarToStr(const QVariant& v)
{
    // Null and Unassigned both give the empty string, before the type is looked at.
    if (v.isNull()) return {};
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: return FloatToStr(v.toDouble());
    case QMetaType::QDateTime: return DateTimeToSqlText(QDateTimeToDateTime(v.toDateTime()));
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate);
    default: return v.toString();
    }
}

qint64 VarToInt64Def(const QVariant& v, qint64 def)
{
    if (v.isNull()) return def;
    // A string goes through StrToInt64Def, so the run-time's integer syntax decides what counts as
    // a number.
    if (v.typeId() == QMetaType::QString) return StrToInt64Def(v.toString(), def);
    bool ok = false;
    const qint64 result = v.toLongLong(&ok);
    return ok ? result : def;
}

double VarToFloatDef(const QVariant& v, double def)
{
    if (v.isNull()) return def;
    if (v.typeId() == QMetaType::QString) return StrToFloatDef(v.toString(), def);
    bool ok = false;
    const double result = v.toDouble(&ok);
    return ok ? result : def;
}

bool VarToBoolDef(const QVariant& v, bool def)
{
    if (v.isNull()) return def;
    if (v.typeId() == QMetaType::QString) {
        // Blanks are trimmed, then true and false are read in any case. Other text is read as an
        // integer and is true when non-zero: " 0 " gives false, "yes" gives def.
        const QString text = v.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
        qint64 number = 0;
        return TryStrToInt64(text, number) ? number != 0 : def;
    }
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    bool ok = false;
    // Other types count as true when they convert to a non-zero number.
    const double number = v.toDouble(&ok);
    return ok ? number != 0 : def;
}

TDateTime VarToDateTimeDef(const QVariant& v, TDateTime def)
{
    if (v.isNull()) return def;
    switch (v.typeId()) {
    case QMetaType::QDateTime: return QDateTimeToDateTime(v.toDateTime());
    case QMetaType::QDate: return QDateToDateTime(v.toDate());
    case QMetaType::QString: {
        bool ok = false;
        // A string must be in the SQL text form. Any other type is taken as a number, the date
        // serial itself.
        const TDateTime result = SqlTextToDateTime(v.toString(), &ok);
        return ok ? result : def;
    }
    default: {
        bool ok = false;
        const double result = v.toDouble(&ok);
        return ok ? result : def;
    }
    }
}
