/*
 * Adds the dataset to the table settings. After the base loading, LoadSettings either binds the
 * filter expressions to a nested dataset the parent has already set, or has the processor create
 * the dataset from TableName and Query. LoadDetails adds a nested detail table for each
 * dataset-typed field named in DetailConfig before the configured detail parts. ChildDataSet makes
 * the datasets of dataset-typed fields on first use, keyed by field name.
 */
#include "src/components/DataSetTableSettings.h"

#include "host/qvxml/MemIniFile.h"
#include "host/rtl/Exceptions.h"
#include "src/components/_CustomDataSetImportPreProcessor.h"

TDataSetTableSettings::TDataSetTableSettings(TCustomImportPreProcessor* AProcessor, const QString& ADetailConfigPartName,
                                             TXMLPreProcessorFunction AFunction, TDataTableSettings* AParent)
  : TDataTableSettings(AProcessor, ADetailConfigPartName, AFunction, AParent)
{
}

// The child datasets are released and the filter expressions unbound before the members, and with
// them FDataSet, are destroyed.
TDataSetTableSettings::~TDataSetTableSettings()
{
  FChildDataSet.clear();
  FilterExpressions().Bind(nullptr);
}

TDataTableSettings* TDataSetTableSettings::CreateInstance(TCustomImportPreProcessor* AProcessor,
                                                          const QString& ADetailConfigPartName,
                                                          TXMLPreProcessorFunction AFunction, TDataTableSettings* AParent)
{
  return new TDataSetTableSettings(AProcessor, ADetailConfigPartName, AFunction, AParent);
}

TCustomDataSetImportPreProcessor* TDataSetTableSettings::Processor() const
{
  return static_cast<TCustomDataSetImportPreProcessor*>(FProcessor);
}

// Read from this table's DB section and passed through GetConfigEntryValue with this table as
// context; a missing key gives an empty string. The const_cast is needed because that call takes a
// non-const table.
QString TDataSetTableSettings::Query() const
{
  return FProcessor->GetConfigEntryValue(
    FConfig->ReadString(Section(QStringLiteral("DB")), QStringLiteral("Query"), QString()), const_cast<TDataSetTableSettings*>(this));
}

QString TDataSetTableSettings::TableName() const
{
  return FProcessor->GetConfigEntryValue(
    FConfig->ReadString(Section(QStringLiteral("DB")), QStringLiteral("TableName"), QString()), const_cast<TDataSetTableSettings*>(this));
}

// Format settings go only to a non-null dataset; the filter is bound even to null.
void TDataSetTableSettings::SetDataSet(std::unique_ptr<TMemDataSet> ADataSet)
{
  FDataSet = std::move(ADataSet);
  if (FDataSet)
    FDataSet->SetFormatSettings(FProcessor->UserFormatSettings());
  FilterExpressions().Bind(FDataSet.get());
}

TDateTime TDataSetTableSettings::ProcessStartDate() const
{
  // A detail table takes the date of the topmost table in its parent chain, so only that table's
  // SetProcessStartDate counts.
  return DataSetParent() ? DataSetParent()->ProcessStartDate() : FProcessStartDate;
}

void TDataSetTableSettings::LoadSettings(TXMLPreProcessorFunction AFunction)
{
  TDataTableSettings::LoadSettings(AFunction);
  // A nested table received its dataset from the parent's LoadNestedDetails before SetConfig, so
  // it only binds the filter, which the base loading has just reloaded.
  if (FIsNestedDataSet) {
    FilterExpressions().Bind(FDataSet.get());
    return;
  }
  SetDataSet(Processor()->CreateTableDataSet(this, TableName(), Query()));
}

void TDataSetTableSettings::LoadDetails()
{
  // Nested details are added first, so GetDetailDataTableByPartName, which returns the first
  // match, prefers them over DetailParts entries with the same part name.
  LoadNestedDetails();
  TDataTableSettings::LoadDetails();
}

void TDataSetTableSettings::LoadNestedDetails()
{
  // Does nothing without a dataset or when the processor has no nested-dataset support.
  if (!FDataSet || !Processor()->GetSupportsNestedDataSets())
    return;
  for (int i = 0; i < FDataSet->FieldCount(); ++i) {
    TField* field = FDataSet->Fields(i);
    // In the DetailConfig section, each key is a field name and its value a detail config name,
    // prefixed with this table's Prefix: a field mapped to "Sub" in detail "Pos" gives detail
    // "Pos_Sub". Fields that are not dataset-typed, or that have no name, are skipped.
    const QString name = FConfig->ReadString(Section(QStringLiteral("DetailConfig")), field->FieldName(), QString());
    if (field->DataType() != ftDataSet || name.isEmpty())
      continue;
    auto* detail = static_cast<TDataSetTableSettings*>(AddDetailDataTable(Prefix() + name));
    auto dataset = FDataSet->NewDataSet();
    dataset->SetDataSetField(field);
    detail->FIsNestedDataSet = true;
    detail->FDataSet = std::move(dataset);
    detail->FDataSet->SetFormatSettings(FDataSet->FormatSettings());
    // SetConfig comes last because it runs the detail's LoadSettings and LoadDetails, which need
    // the dataset and the nested flag already set.
    detail->SetConfig(FConfig);
  }
}

TMemDataSet* TDataSetTableSettings::ChildDataSet(TField* AField)
{
  // The map's operator[] makes an empty entry on first lookup, and the dataset is then created
  // from FDataSet, so FDataSet must exist.
  std::unique_ptr<TMemDataSet>& child = FChildDataSet[AField->FieldName()];
  if (!child) {
    child = FDataSet->NewDataSet();
    child->SetDataSetField(AField);
    child->SetFormatSettings(FDataSet->FormatSettings());
  }
  return child.get();
}
