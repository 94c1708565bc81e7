#pragma once
// Reads ISO 8601 date and date-time texts (docs/dataset.md lists the forms): calendar, ordinal and week
// dates, basic and extended, a time after "T" or a blank with an optional fraction, and a zone "Z" or
// "+hh[:mm]". A text with a zone is converted to UTC; one without keeps its wall clock.
#include "host/dataset/DataSetExport.h"
#include "host/rtl/DateTime.h"

#include <QString>

NWM_DATASET_EXPORT bool TryISO8601ToDate(const QString& AText, TDateTime& AValue);
// ADefault for a text that is no ISO 8601 date.
NWM_DATASET_EXPORT TDateTime ISO8601ToDate(const QString& AText, TDateTime ADefault);
