/*
 * Fills the collection from a folder's "*.qvximport" files, read in file-name order; each load
 * starts over, so earlier items and errors are dropped even when the folder is missing.
 */
#include "host/dataimport/XMLImportCollection.h"

#include "host/rtl/Exceptions.h"

#include <QDir>

void TXMLImportCollection::LoadAdditionalImports(const QString& AFolder, TXMLImportCollectionLoadTypeSet ATypes)
{
  FItems.clear();
  FErrors.clear();
  const QDir folder(AFolder);
  if (AFolder.isEmpty() || !folder.exists())
    return;
  for (const QString& file : folder.entryList({QStringLiteral("*.qvximport")}, QDir::Files, QDir::Name)) {
    try {
      const TDataImportDefinition definition = TDataImportDefinition::Load(folder.absoluteFilePath(file));
      // A definition that names no collections belongs to every collection.
      const bool member = definition.Collections.isEmpty() ||
                          definition.Collections.contains(FIdentifier, Qt::CaseInsensitive);
      const bool wanted = (HasLoadType(ATypes, xicltImport) && definition.AllowImport) ||
                          (HasLoadType(ATypes, xicltExport) && definition.AllowExport);
      if (member && wanted)
        FItems << definition;
    } catch (const Exception& e) {
      FErrors << e.Message();
    }
  }
}
