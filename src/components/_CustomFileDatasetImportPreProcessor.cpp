#include "src/components/_CustomFileDatasetImportPreProcessor.h"

#include "host/qvxml/MemIniFile.h"

std::unique_ptr<TMemDataSet> TCustomFileDatasetImportPreProcessor::CreateDataSet(
  const QString& ATableName, const QString& AQuery, TDataSetTableSettings*, const QString& APrefix,
  TXMLPreProcessorFunction, const TFieldSplitting&, const QStringList&, const QString& AInFile)
{
  if (!AQuery.isEmpty())
    throw Exception(QStringLiteral("Queries not supported by %1-PreProcessor!").arg(GetCaption()));
  const TFilesDataSetClass filesClass = GetFilesDataSetClass();
  if (!filesClass)
    return nullptr;
  std::unique_ptr<TCustomFilesDataSet> dataset = filesClass();
  dataset->SetVirtualTableName(ATableName);
  ConfigureFilesDataSet(dataset.get(), APrefix, AInFile);
  return dataset;
}

void TCustomFileDatasetImportPreProcessor::ConfigureFilesDataSet(TCustomFilesDataSet* ADataSet, const QString& APrefix,
                                                                 const QString& AInFile)
{
  TMemIniFile* config = GetConfig();
  const QString global = QStringLiteral("Files");
  const QString own = APrefix + global;
  auto read = [&](const char* AKey, const QString& ADefault) {
    const QString key = QString::fromLatin1(AKey);
    return config->ReadString(own, key, config->ReadString(global, key, ADefault));
  };
  const QString searchPath = read("SearchPath", QString());
  ADataSet->SetSearchPath(searchPath.isEmpty() ? QString() : ExpandHostPath(searchPath));
  ADataSet->SetFileMask(read("FileMask", ADataSet->FileMask()));
  ADataSet->SetDirectoryMask(read("DirectoryMask", QStringLiteral("*")));
  ADataSet->SetSearchRecursive(config->ReadBool(own, QStringLiteral("Recursive"),
                                                config->ReadBool(global, QStringLiteral("Recursive"), true)));
  ADataSet->SetSingleFile(AInFile);
}
