#pragma once
// Names the record import gives a meaning to, and the address module's field names: the address
// attributes "name" and "surname" of imported data are the columns "firstname" and "name".
#include "host/dataimport/DataImportExport.h"
#include "host/qvxml/XMLDataStore.h"

#include <QLatin1String>
#include <QStringList>

inline constexpr QLatin1String RefIdSuffix("--refid");
inline constexpr QLatin1String SourceFieldSuffix("--sourcefield");
inline constexpr QLatin1String OptAssignmentsSuffix("--opt-assignments");
// Which addresses hold which assignment (address module).
inline constexpr QLatin1String AddressAssignmentLinks("adr_addressassignments");

// The column an imported name stands for in ATable.
NWM_DATAIMPORT_EXPORT QString MapFieldName(const QString& ATable, const QString& AName);
NWM_DATAIMPORT_EXPORT QStringList MapFieldNames(const QString& ATable, const QStringList& ANames);
// AData with every attribute renamed as MapFieldName says (also the names before "--").
NWM_DATAIMPORT_EXPORT TXMLDataStore MapAttributeNames(const QString& ATable, const TXMLDataStore& AData);
