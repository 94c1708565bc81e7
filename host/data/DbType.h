#pragma once
#include "host/data/DataExport.h"
#include <QString>
#include <QVariant>

// Column types of the catalogue. Ids and integers are 64-bit; date-times are TDateTime in memory
// (MinDateTime for no date) and NULL in the database.
enum class TDbType { Id, Integer, Float, Boolean, Text, DateTime, Blob };
// What a date-time column holds: catalogue types "date" and "time" are date-times (stored, read and
// compared as the date-time is) that hold only a day or only a time of day.
enum class TDateKind { DateTime, Date, Time };

// Type codes answered to schema questions: 0 integer, 1 floating, 3 text, 4 binary, 5 Boolean,
// 6 date-time (2, currency, is not used: amounts are floating).
NWM_DATA_EXPORT int DbTypeCode(TDbType type);
NWM_DATA_EXPORT QString DbTypeName(TDbType type);
// Reads a catalogue type name ("id", "integer", "float", "boolean", "text", "datetime", "blob").
NWM_DATA_EXPORT bool DbTypeFromName(const QString& name, TDbType& type);

// Converts a value to the in-memory form of a column type: qint64, double, bool, QString, TDateTime
// (double) or QByteArray; Null and Unassigned become Null, as does MinDateTime on a date-time.
// Answers false when the value does not convert ("abc" on an id, 2.5 on an integer).
NWM_DATA_EXPORT bool ConvertToDbType(TDbType type, const QVariant& value, QVariant& result);
