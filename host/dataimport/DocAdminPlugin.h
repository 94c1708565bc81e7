#pragma once
// Accessor of the record documents as the import stores them: a folder per record,
// <documents>/<table>/<id>/ (documents: NWM_DOCUMENTS_DIR, else "documents" in the user's data folder).
#include "host/dataimport/DataImportExport.h"

#include <QString>

class NWM_DATAIMPORT_EXPORT TDocAdminPlugin {
public:
  // The module whose documents are meant ("" the calling module's own). The folder of a record depends on
  // its table and id alone, so every module finds a record's documents in the same place.
  void SetPlugin(const QString& APluginGUID) { FPlugin = APluginGUID; }
  const QString& Plugin() const { return FPlugin; }
  // The documents of the row AID of ASchema ("@table:X" or a table name); ASubPath a folder inside them.
  void SetPathToRecordDocuments(const QString& ASchema, qint64 AID, const QString& ASubPath, bool ACreate);
  // The folder set last ("" before any).
  const QString& Path() const { return FPath; }

  static QString Root();

private:
  QString FPlugin;
  QString FPath;
};
