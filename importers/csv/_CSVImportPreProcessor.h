#pragma once
// The host's CSV import pre-processor ("csv.qip"): each configured table is read from CSV files
// (CSVFilesDataSet.h) and written as a QVXML part by the configuration. The file's format is the
// section [CSV] (per table [<prefix>CSV]): Separator (one character, "tab" for a tab; default ";"),
// Quote (one character, empty for none; default "), HeaderLine (1/0, default 1), Columns (the column
// names, separated by ","). Size limits: [Files] MaxFileSizeMB and MaxElements (records per file).
// Import only.
#include "src/components/_CustomFileDatasetImportPreProcessor.h"

class TCSVImportPreProcessor : public TCustomFileDatasetImportPreProcessor {
public:
  TCSVImportPreProcessor();
  static TCustomImportPreProcessor* Create() { return NewInterfaced<TCSVImportPreProcessor>(); }
  QString ClassName() const override { return QStringLiteral("TCSVImportPreProcessor"); }

protected:
  TFilesDataSetClass GetFilesDataSetClass() override;
  std::unique_ptr<TMemDataSet> CreateDataSet(const QString& ATableName, const QString& AQuery,
                                             TDataSetTableSettings* ASettings, const QString& APrefix,
                                             TXMLPreProcessorFunction AFunction, const TFieldSplitting& ASplitting,
                                             const QStringList& AMapping, const QString& AInFile) override;
};
