#pragma once
// The text forms of typed values inside QVXML documents. They never depend on the user's locale, and a
// text written here reads back to the same value: floats in their shortest exact form, dates and times to
// the millisecond (the resolution of TDateTime texts). The readers raise EConvertError naming the text.
#include "host/qvxml/QVXMLExport.h"
#include "host/rtl/DateTime.h"

#include <QString>

NWM_QVXML_EXPORT QString BoolToXMLStr(bool AValue);                   // "1" or "0"
NWM_QVXML_EXPORT QString FloatToXMLStr(double AValue);                // "12.5", "1e+20", "NaN", "INF", "-INF"
NWM_QVXML_EXPORT QString DateToXMLStr(TDateTime AValue);              // "2024-01-31"
NWM_QVXML_EXPORT QString TimeToXMLStr(TDateTime AValue);              // "13:45:00" or "13:45:00.250"
NWM_QVXML_EXPORT QString DateTimeToXMLStr(TDateTime AValue);          // "2024-01-31T13:45:00[.250]"; "" for MinDateTime

NWM_QVXML_EXPORT bool XMLStrToBool(const QString& AText);             // "1", "0", "true", "false" (any case)
NWM_QVXML_EXPORT double XMLStrToFloat(const QString& AText);
NWM_QVXML_EXPORT TDateTime XMLStrToDate(const QString& AText);
NWM_QVXML_EXPORT TDateTime XMLStrToTime(const QString& AText);
// Accepts a date, a date and time ("T" or a blank between) or a time alone; "" gives MinDateTime.
NWM_QVXML_EXPORT TDateTime XMLStrToDateTime(const QString& AText);
