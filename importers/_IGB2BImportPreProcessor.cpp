/*
 * Registers the IGB2B import: its caption, file filter, the four table names, and how each table's
 * dataset is made. "commissions" and "billing" are file datasets created through the base
 * preprocessor. The two detail tables are built directly with only their virtual table name set.
 * They read nothing until BindDetailDataSet hands them the master's file version and current row
 * source.
 */
#include "importers/_IGB2BImportPreProcessor.h"

#include "host/qvxml/MemIniFile.h"
#include "importers/CVBInsuranceIGB2BXMLAttachementDetailsDataSet.h"
#include "importers/CVBInsuranceIGB2BXMLStatementDetailsDataSet.h"

TIGB2BImportPreProcessor::TIGB2BImportPreProcessor()
{
  FCaption = QStringLiteral("IGB2B Import");
  FCanUseByUser = true;
  FValidFileExt = {QStringLiteral("IGB2B-XML-Datei (*.xml)|*.xml")};
  // Only the import function is offered.
  FSupportedFunctions = XMLPreProcessorFunctionBit(xpfImport);
}

TFilesDataSetClass TIGB2BImportPreProcessor::GetFilesDataSetClass()
{
  return &TCVBInsuranceIGB2BXMLDataSet::CreateInstance;
}

bool TIGB2BImportPreProcessor::RetreiveTableList(const QString&, QStringList& ATableList, const QString&, TMXCAction)
{
  ATableList << QStringLiteral("commissions") << QStringLiteral("commissiondetails") << QStringLiteral("billing")
             << QStringLiteral("attachements");
  return true;
}

std::unique_ptr<TMemDataSet> TIGB2BImportPreProcessor::CreateDataSet(const QString& ATableName, const QString& AQuery,
                                                                     TDataSetTableSettings* ASettings,
                                                                     const QString& APrefix,
                                                                     TXMLPreProcessorFunction AFunction,
                                                                     const TFieldSplitting& ASplitting,
                                                                     const QStringList& AMapping, const QString& AInFile)
{
  // Any query is refused before a dataset is created.
  if (!AQuery.isEmpty())
    throw Exception(QStringLiteral("Queries not supported by %1-PreProcessor!").arg(GetCaption()));
  std::unique_ptr<TCVBInsuranceIGB2BXMLDataSet> dataset;
  if (ATableName == QLatin1String("commissions") || ATableName == QLatin1String("billing")) {
    std::unique_ptr<TMemDataSet> files = TCustomFileDatasetImportPreProcessor::CreateDataSet(
      ATableName, AQuery, ASettings, APrefix, AFunction, ASplitting, AMapping, AInFile);
    // The cast expects the base to have made the dataset through
    // TCVBInsuranceIGB2BXMLDataSet::CreateInstance, the factory GetFilesDataSetClass returns.
    dataset.reset(static_cast<TCVBInsuranceIGB2BXMLDataSet*>(files.release()));
    if (ATableName == QLatin1String("commissions"))
      dataset->SetBrokenXSLTImportFix(
        GetConfig()->ReadBool(QStringLiteral("Files"), QStringLiteral("BrokenXSLTImportFix"), false));
    return dataset;
  }
  if (ATableName == QLatin1String("commissiondetails"))
    dataset = std::make_unique<TCVBInsuranceIGB2BXMLStatementDetailsDataSet>();
  else if (ATableName == QLatin1String("attachements"))
    dataset = std::make_unique<TCVBInsuranceIGB2BXMLAttachementDetailsDataSet>();
  // An unknown table name yields a null dataset, not an exception.
  if (dataset)
    dataset->SetVirtualTableName(ATableName);
  return dataset;
}

void TIGB2BImportPreProcessor::BindDetailDataSet(TDataSetTableSettings*, TMemDataSet* AMaster, TMemDataSet* ADetail)
{
  auto* master = dynamic_cast<TCVBInsuranceIGB2BXMLDataSet*>(AMaster);
  // A master that is not an IGB2B dataset leaves the detail unbound, so a "commissiondetails"
  // detail then raises its exception when it loads.
  if (!master)
    return;
  // SetRootStatement closes the detail, so it reloads from the master's current record the next
  // time it opens.
  if (auto* statements = dynamic_cast<TCVBInsuranceIGB2BXMLStatementDetailsDataSet*>(ADetail))
    statements->SetRootStatement(master->IGB2BXMLVersion(), master->CurRowSource());
  else if (auto* attachements = dynamic_cast<TCVBInsuranceIGB2BXMLAttachementDetailsDataSet*>(ADetail))
    attachements->SetRoot(master->IGB2BXMLVersion(), master->CurRowSource());
}
