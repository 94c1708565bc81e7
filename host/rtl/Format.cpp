#include "host/rtl/Format.h"

#include "host/rtl/Exceptions.h"

// Minimal first cut; the full formatter follows.
TFormatSettings TFormatSettings::English() { return Invariant(); }
TFormatSettings TFormatSettings::German()
{
    TFormatSettings s = Invariant();
    s.DecimalSeparator = QLatin1Char(',');
    s.ThousandSeparator = QLatin1Char('.');
    return s;
}
TFormatSettings TFormatSettings::Invariant() { return {}; }
TFormatSettings TFormatSettings::FromLocale(const QLocale&) { return Invariant(); }

QString FormatFloat(const QString&, double value, const TFormatSettings&) { return QString::number(value); }
QString Format(const QString& fmt, const QVariantList&, const TFormatSettings&) { return fmt; }
QString FormatDateTime(const QString&, TDateTime value, const TFormatSettings&) { return DateTimeToSqlText(value); }
QString DateToStr(TDateTime value, const TFormatSettings&) { return DateTimeToSqlText(value); }
QString TimeToStr(TDateTime value, const TFormatSettings&) { return DateTimeToSqlText(value); }
QString DateTimeToStr(TDateTime value, const TFormatSettings&) { return DateTimeToSqlText(value); }
QString FloatToStr(double value, const TFormatSettings&) { return QString::number(value, 'g', 15); }
QString FloatToStrF(double value, TFloatFormat, int precision, int, const TFormatSettings&) { return QString::number(value, 'g', precision); }
QString IntToStr(qint64 value) { return QString::number(value); }
QString IntToHex(qint64 value, int digits) { return QString::number(quint64(value), 16).toUpper().rightJustified(digits, QLatin1Char('0')); }
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings&)
{
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok;
}
double StrToFloat(const QString& text, const TFormatSettings& s)
{
    double v = 0;
    if (!TryStrToFloat(text, v, s)) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}
double StrToFloatDef(const QString& text, double def, const TFormatSettings& s)
{
    double v = 0;
    return TryStrToFloat(text, v, s) ? v : def;
}
bool TryStrToInt(const QString& text, int& value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}
bool TryStrToInt64(const QString& text, qint64& value)
{
    bool ok = false;
    value = text.trimmed().toLongLong(&ok);
    return ok;
}
int StrToInt(const QString& text)
{
    int v = 0;
    if (!TryStrToInt(text, v)) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}
qint64 StrToInt64(const QString& text)
{
    qint64 v = 0;
    if (!TryStrToInt64(text, v)) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}
int StrToIntDef(const QString& text, int def)
{
    int v = 0;
    return TryStrToInt(text, v) ? v : def;
}
qint64 StrToInt64Def(const QString& text, qint64 def)
{
    qint64 v = 0;
    return TryStrToInt64(text, v) ? v : def;
}
