#pragma once
// The export writer of the dataset layer (function 2): the host's part handler exports a configured part
// into it, and it stores each item into the table's dataset: located by key fields and updated, or
// appended; a "syncexisting" part deletes the records its items do not name. A nested detail part goes
// to the detail table's own writer. Constant values (function macros too) are set before each post.
#include "host/qvxml/XMLDataStore.h"
#include "src/components/CustomProcessorQVXMLWriter.h"
#include "src/components/XMLFieldList.h"

#include <set>

class TCustomDataSetImportPreProcessor;
class TDataSetTableSettings;
class TField;
class TMemDataSet;

class TDataSetProcessorQVXMLWriter : public TCustomProcessorQVXMLWriter {
public:
  using TCustomProcessorQVXMLWriter::TCustomProcessorQVXMLWriter;
  ~TDataSetProcessorQVXMLWriter() override;

  static TCustomProcessorQVXMLWriter* CreateInstance(TCustomImportPreProcessor* AOwner,
                                                     TCustomProcessorQVXMLWriter* AParentWriter, bool AOnlyThisPlace,
                                                     INamedVariantListData* AOptions);

  // Makes itself the table's writer when the table has none, then opens the dataset and reads the
  // table's field list, constant values and writer parameters.
  void AttachDataTableSettings(TDataTableSettings* ADataTableSettings) override;
  TCustomProcessorQVXMLWriter* CreateChildWriter(TDataTableSettings* ASettings) override;

protected:
  // Asks the host's part handler of the table's part to export into this writer; a failure is logged
  // as "raising PartHandlerError: ..." and raised as the writer's own error, else as the handler's text.
  void ExportPart() override;
  virtual void BeforeExportPart() {}
  virtual void AfterExportPart();

  void InternalStartElement(const QString& AName, const TXMLDataStore* AAttributes, TQVXMLDataEncoding AEncoding,
                            TQVXMLDataEncoding ASourceEncoding, TQVXMLBinaryHandlingMode ABinaryHandlingMode,
                            quint16 ACodePage) override;
  void InternalCharacters(const QVariant& AData) override;
  void InternalEndElement(const QString& AName) override;

  bool DoOnGetDataRequired() override;
  bool DoOnExportChildPartRequired(const QString& APartName) override;
  TLookupFieldValueMode DoOnGetLookupFieldExportMode(const QString& AFieldName, QString& ACustomLookupField) override;
  IQVXMLRecordFilter* DoOnGetRecordExpressionFilter() override;
  TQVXMLWriterParams* ActiveParams(const QString& APartName) override;

private:
  struct TConstantValue {
    QString Name;
    QString Value;
    TField* Field = nullptr;
  };
  struct TLocateKeyField {
    QString QVXMLAttrName;
    TField* Field = nullptr;
  };

  TCustomDataSetImportPreProcessor* Processor() const;
  TMemDataSet* DataSet() const;
  TDataSetProcessorQVXMLWriter* ChildWriterFor(TDataTableSettings* ADetail);
  void StartItem(const TXMLDataStore& AAttributes);
  void StartOtherElement(const QString& AName, bool AIsValueElement);
  void EndPart();
  void EndItem();
  void SetConstantValues();
  void SetMappedAttributes(const TXMLDataStore& AAttributes);
  const TXMLFieldData* OwnField(const QString& AXMLFieldName) const;
  bool LocateRecord(const TXMLDataStore& AAttributes);
  const std::vector<TLocateKeyField>& LocateKeyFields();

  TXMLFieldList FXMLFields;
  TDataSetTableSettings* FDataSetTableSettings = nullptr;
  TQVXMLDataEncoding FActiveEncoding = qdeNone;
  quint16 FActiveCodePage = 0;
  TField* FCDATAField = nullptr;
  TXMLDataStore FCurrentRowValues;  // the item's attributes, then its value elements' data
  TDataSetProcessorQVXMLWriter* FActiveChildWriter = nullptr;
  int FCurrentNodeLevel = 0;
  int FStartNodeLevel = 0;
  int FActiveQVXMLCommand = 0;  // 1: "syncexisting"
  std::set<int> FActiveQVXMLCommandRecordList;
  std::vector<TConstantValue> FConstantValues;
  std::vector<TLocateKeyField> FLocateKeyFields;
  bool FLocateKeyFieldsValid = false;
  IntfPtr<IQVXMLRecordFilter> FRecordFilter;
};
