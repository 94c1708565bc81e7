#pragma once
// Look-ups of single values for importers: the text an import file carries for a look-up field (its
// look-up table's display value) turned into the row id the field stores.
#include "host/dataimport/DataImportExport.h"

#include <QString>

class TDatabase;
struct TCatalogueField;

class NWM_DATAIMPORT_EXPORT TQVLookupInfo {
public:
  // The id of the row of AField's look-up table whose display field equals AText (outer blanks
  // ignored); -1 for an empty text or when no row has it. Several rows with it raise, naming field and
  // text, as does a field without look-up.
  static qint64 SingleQueryDBID(TDatabase& ADatabase, const TCatalogueField& AField, const QString& AText);
};
