#pragma once
// Reads a date-time text written in a user's format (DateTimeToStr of the run-time library): the date
// in the order of ShortDateFormat with any of the separators "." "/" "-" or the DateSeparator, a
// four-digit year first meaning year-month-day, then optionally the time as h:n[:s[.z]] with AM/PM.
#include "host/qvxml/QVXMLExport.h"
#include "host/rtl/Format.h"

NWM_QVXML_EXPORT bool TryStrToDateTime(const QString& AText, TDateTime& AValue, const TFormatSettings& AFormat);
