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

  // Files a document in the documents of the row ARecordID of ASchema ("@table:X" or a table name;
  // AFolderID 0: the record's own folder) for module APluginGUID; answers the stored file. Refused
  // (Exception, nothing stored or removed): a table the catalogue lacks, a record id naming no row of it
  // (naming table and id), a missing file. AMoveDocument removes the file once the copy is complete.
  QString StoreDocument(const QString& APluginGUID, const QString& ASchema, qint64 ARecordID, qint64 AFolderID,
                        const QString& AFileName, bool AMoveDocument);
  // Copies AFileName into AFolder under a name not yet taken there; with AMove the original is removed
  // only once the copy is complete. Answers the new file.
  static QString CopyDocument(const QString& AFileName, const QString& AFolder, bool AMove);

private:
  QString FPlugin;
  QString FPath;
};
