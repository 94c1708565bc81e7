#pragma once
// Dataset pre-processors whose tables come from files: each configured table is a file-set dataset
// (CustomFilesDataSet.h) of the class the descendant names, standing for the table as a virtual table,
// filled from the host's input reference or from the files its [Files] search finds.
#include "src/components/CustomFilesDataSet.h"
#include "src/components/_CustomDataSetImportPreProcessor.h"

using TFilesDataSetClass = std::unique_ptr<TCustomFilesDataSet> (*)();

class TCustomFileDatasetImportPreProcessor : public TCustomDataSetImportPreProcessor {
public:
  QString ClassName() const override { return QStringLiteral("TCustomFileDatasetImportPreProcessor"); }

protected:
  // The class of the tables' datasets; none here.
  virtual TFilesDataSetClass GetFilesDataSetClass() { return nullptr; }
  // A query raises "Queries not supported by <caption>-PreProcessor!". The search settings come from
  // [Files], overridden per table by [<prefix>Files].
  std::unique_ptr<TMemDataSet> CreateDataSet(const QString& ATableName, const QString& AQuery,
                                             TDataSetTableSettings* ASettings, const QString& APrefix,
                                             TXMLPreProcessorFunction AFunction, const TFieldSplitting& ASplitting,
                                             const QStringList& AMapping, const QString& AInFile) override;
  // The main table of an import without preview is read file by file.
  void PrepareMainDataSet(TDataSetTableSettings* ASettings, TXMLPreProcessorFunction AFunction) override;
  int PortionCount(TMemDataSet* ADataSet) override;
  bool ReadNextPortion(TMemDataSet* ADataSet) override;
  // The file the current record of the table, or of the nearest table above it, was read from.
  QString RecordSourceName(TDataSetTableSettings* ASettings) override;
  // Applies the search settings, the limits of one file and the input reference to a new dataset.
  void ConfigureFilesDataSet(TCustomFilesDataSet* ADataSet, const QString& APrefix, const QString& AInFile);
};
