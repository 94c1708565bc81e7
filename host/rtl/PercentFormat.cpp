/*
 * Formats the value with two decimals as a percentage, without multiplying it by 100.
 */
#include "host/rtl/PercentFormat.h"

QString FormatFloatAsPercent(double value, bool withFormat, const TFormatSettings& settings)
{
    const QString text = FormatFloat(QStringLiteral("0.00"), value, settings);
    return withFormat ? text + QLatin1Char('%') : text;
}
