#pragma once
// Look-ups of single values for importers: the text an import file carries for a look-up field (its
// look-up table's display value) turned into the row id the field stores.
#include "host/dataimport/DataImportExport.h"

#include <QString>
#include <QStringList>

class TDatabase;
class TDBSchemaFilters;
struct TCatalogueField;
struct TCatalogueSchema;

class NWM_DATAIMPORT_EXPORT TQVLookupInfo {
public:
  // The id of the row of AField's look-up table whose display field equals AText (outer blanks
  // ignored), or, when none does, whose columns a computed display is matched by besides ("matchalso");
  // -1 for an empty text or when no row has it. Several rows with it raise, naming field and text, as
  // does a field without look-up.
  static qint64 SingleQueryDBID(TDatabase& ADatabase, const TCatalogueField& AField, const QString& AText);

  // Whether ATable's column AField can hold AText: a text that cannot (a number where the look-up shows
  // a date) names no row by that column instead of failing the comparison. Unknown fields answer true.
  static bool CanHold(const TCatalogueSchema& ATable, const QString& AField, const QString& AText);
  // Adds to AFilters one group comparing AText with each of AFields that can hold it, any one equal;
  // false, adding nothing, when none can.
  static bool AddMatchFilters(TDBSchemaFilters& AFilters, const TCatalogueSchema& ATable, const QStringList& AFields,
                              const QString& AText);
};
