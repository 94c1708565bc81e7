#pragma once
// The host's container "tables": a part named like a catalogue table imports each item as one row of
// that table through the record import, so configuration can be loaded before its forms exist.
// Refused: views, the calculation pass, log and booking tables, the user and rights tables, the host's
// own tables and every table that a module's container imports.
#include "host/dataimport/CustomXMLImportProcessor.h"
#include "host/dataimport/DataImportExport.h"
#include "host/dataimport/QVXMLImportContainer.h"

class TCatalogue;

class NWM_DATAIMPORT_EXPORT TTablesImportContainer : public TQVXMLImportContainer {
public:
  TTablesImportContainer();
  // Why the table cannot be a part ("" when it can).
  static QString Refusal(const TCatalogue& ACatalogue, const QString& ATable);
  // Adds the part for ATable when it can be one; false otherwise.
  bool TakePart(const TCatalogue& ACatalogue, const QString& ATable);

private:
  TCustomXMLImportProcessor FProcessor;
};
