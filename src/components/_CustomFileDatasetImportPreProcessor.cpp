/*
 * Builds the datasets of a pre-processor whose tables are sets of files, and lets the base import
 * loop read them one file at a time. CreateDataSet refuses queries, gets a dataset factory from
 * the descendant, names the virtual table and passes the dataset to ConfigureFilesDataSet. That
 * method reads the search settings and size limits from the table's own [<prefix>Files] section,
 * falling back to [Files]. PrepareMainDataSet switches the main table of a plain import to
 * file-by-file reading. PortionCount and ReadNextPortion then report and advance that reading, and
 * RecordSourceName names the file being read.
 */
#include "src/components/_CustomFileDatasetImportPreProcessor.h"

#include "host/qvxml/MemIniFile.h"

std::unique_ptr<TMemDataSet> TCustomFileDatasetImportPreProcessor::CreateDataSet(
  const QString& ATableName, const QString& AQuery, TDataSetTableSettings*, const QString& APrefix,
  TXMLPreProcessorFunction, const TFieldSplitting&, const QStringList&, const QString& AInFile)
{
  if (!AQuery.isEmpty())
    throw Exception(QStringLiteral("Queries not supported by %1-PreProcessor!").arg(GetCaption()));
  // A descendant that names no dataset class gets no dataset: nullptr is returned instead of an
  // exception.
  const TFilesDataSetClass filesClass = GetFilesDataSetClass();
  if (!filesClass)
    return nullptr;
  std::unique_ptr<TCustomFilesDataSet> dataset = filesClass();
  dataset->SetVirtualTableName(ATableName);
  ConfigureFilesDataSet(dataset.get(), APrefix, AInFile);
  return dataset;
}

namespace {

// A limit of [<prefix>Files], else of [Files]; a value that is no number above 0 is refused.
qint64 ReadLimit(TMemIniFile* AConfig, const QString& AOwnSection, const char* AKey, qint64 ADefault)
{
  const QString key = QString::fromLatin1(AKey);
  // The table's own section wins over [Files]. When the key is missing from both, the text is
  // empty and the default is used. Surrounding blanks are trimmed, so " 64 " reads as 64.
  const QString text =
    AConfig->ReadString(AOwnSection, key, AConfig->ReadString(QStringLiteral("Files"), key, QString())).trimmed();
  if (text.isEmpty())
    return ADefault;
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  // Text that is not a whole number, a value of 0 or below, and a value above 1 << 40 are all
  // refused. For example, "0" or "ten" throws.
  if (!ok || value <= 0 || value > (qint64(1) << 40))
    throw Exception(QStringLiteral("[Files] %1 must be a number above 0, not '%2'").arg(key, text));
  return value;
}

}  // namespace

void TCustomFileDatasetImportPreProcessor::ConfigureFilesDataSet(TCustomFilesDataSet* ADataSet, const QString& APrefix,
                                                                 const QString& AInFile)
{
  TMemIniFile* config = GetConfig();
  const QString global = QStringLiteral("Files");
  // The prefix is joined without a separator, so prefix "Orders" reads section [OrdersFiles].
  const QString own = APrefix + global;
  auto read = [&](const char* AKey, const QString& ADefault) {
    const QString key = QString::fromLatin1(AKey);
    return config->ReadString(own, key, config->ReadString(global, key, ADefault));
  };
  const QString searchPath = read("SearchPath", QString());
  // An empty search path stays empty; only a configured path goes through $APP$ expansion.
  ADataSet->SetSearchPath(searchPath.isEmpty() ? QString() : ExpandHostPath(searchPath));
  // The dataset's own current mask is the fallback when neither section sets one.
  ADataSet->SetFileMask(read("FileMask", ADataSet->FileMask()));
  ADataSet->SetDirectoryMask(read("DirectoryMask", QStringLiteral("*")));
  ADataSet->SetSearchRecursive(config->ReadBool(own, QStringLiteral("Recursive"),
                                                config->ReadBool(global, QStringLiteral("Recursive"), true)));
  TXMLDocumentLimits limits;
  // The setting is in megabytes and the limit is in bytes. The default is shifted down by 20 bits
  // and the result shifted back up, so "10" gives 10485760 bytes. Any part of a default below a
  // whole megabyte is dropped.
  limits.MaxFileSize = ReadLimit(config, own, "MaxFileSizeMB", limits.MaxFileSize >> 20) << 20;
  limits.MaxElements = ReadLimit(config, own, "MaxElements", limits.MaxElements);
  ADataSet->SetLimits(limits);
  // While the dataset reads, this reports the last progress again, so a cancel in the host takes
  // effect inside the file reading.
  ADataSet->SetCancelCheck([this] { CheckCancel(); });
  ADataSet->SetSingleFile(AInFile);
}

void TCustomFileDatasetImportPreProcessor::PrepareMainDataSet(TDataSetTableSettings* ASettings,
                                                              TXMLPreProcessorFunction AFunction)
{
  auto* files = dynamic_cast<TCustomFilesDataSet*>(ASettings->DataSet());
  // Preview imports and tree tables keep reading all their files at once; only the main table of a
  // plain import is split into files.
  if (files && AFunction == xpfImport && !ASettings->ImportPreview() && !ASettings->IsTree())
    files->SetFileByFile(true);
}

int TCustomFileDatasetImportPreProcessor::PortionCount(TMemDataSet* ADataSet)
{
  auto* files = dynamic_cast<TCustomFilesDataSet*>(ADataSet);
  // A dataset that is not read file by file reports 0 portions.
  return files && files->FileByFile() ? files->FileCount() : 0;
}

bool TCustomFileDatasetImportPreProcessor::ReadNextPortion(TMemDataSet* ADataSet)
{
  auto* files = dynamic_cast<TCustomFilesDataSet*>(ADataSet);
  // False, whether from a non-file dataset or from no file left, ends the portion loop.
  return files && files->FileByFile() && files->ReadNextFile();
}

QString TCustomFileDatasetImportPreProcessor::RecordSourceName(TDataSetTableSettings* ASettings)
{
  // Walks from the table up through its parents. The first non-empty current file name wins; with
  // none found, the base class decides.
  for (TDataSetTableSettings* table = ASettings; table; table = table->DataSetParent())
    if (auto* files = dynamic_cast<TCustomFilesDataSet*>(table->DataSet()))
      if (const QString name = files->CurrentFileName(); !name.isEmpty())
        return name;
  return TCustomDataSetImportPreProcessor::RecordSourceName(ASettings);
}
