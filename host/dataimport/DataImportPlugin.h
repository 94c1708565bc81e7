#pragma once
// Accessor of the host's data import for modules: runs an import definition by its ID, or imports one
// QVXML file, into the host's database; messages go to the host's message service.
#include "host/dataimport/DataImportExport.h"

#include <QString>

class NWM_DATAIMPORT_EXPORT TDataImportPlugin {
public:
  explicit TDataImportPlugin(const void* AOwner = nullptr) : FOwner(AOwner) {}

  // Runs the definition AImportID (GUID) found in the "qvxml" folder. ACaption names the import in the
  // messages; AFlags is reserved (0). Answers true when every item was imported; AErrorText says why not.
  bool ExecuteImport(const QString& AImportID, const QString& ACaption, int AFlags, QString* AErrorText = nullptr);
  // Imports one QVXML document.
  bool ImportQVXMLFile(const QString& AFileName, QString& AErrorText);

  const void* Owner() const { return FOwner; }

private:
  const void* FOwner;
};
