#pragma once
// The IGB2B import pre-processor that Xferra registers: insurers' commission and billing files become
// the tables "commissions", "commissiondetails", "billing" and "attachements", which the configuration
// writes as QVXML parts. Import only.
#include "src/components/_CustomFileDatasetImportPreProcessor.h"

class TIGB2BImportPreProcessor : public TCustomFileDatasetImportPreProcessor {
public:
  TIGB2BImportPreProcessor();
  static TCustomImportPreProcessor* Create() { return NewInterfaced<TIGB2BImportPreProcessor>(); }
  QString ClassName() const override { return QStringLiteral("TIGB2BImportPreProcessor"); }

  bool GetSupportsTableList() override { return true; }

protected:
  TFilesDataSetClass GetFilesDataSetClass() override;
  bool RetreiveTableList(const QString& InFile, QStringList& ATableList, const QString& ADetailConfigPartNamePrefix,
                         TMXCAction AMXCAction) override;
  // "commissions" and "billing" read the files; the two detail tables read the node of their master's row.
  std::unique_ptr<TMemDataSet> CreateDataSet(const QString& ATableName, const QString& AQuery,
                                             TDataSetTableSettings* ASettings, const QString& APrefix,
                                             TXMLPreProcessorFunction AFunction, const TFieldSplitting& ASplitting,
                                             const QStringList& AMapping, const QString& AInFile) override;
  void BindDetailDataSet(TDataSetTableSettings* ASettings, TMemDataSet* AMaster, TMemDataSet* ADetail) override;
};
