#pragma once
// The dataset pre-processor layer: every configured table is a dataset that a descendant creates
// (CreateDataSet). An import run writes the main table and its details as QVXML parts; an export run
// (function 2) hands the host's data to the export writer, which stores it into the datasets.
#include "host/dataset/MemDataSet.h"
#include "host/qvxml/XMLDataStore.h"
#include "host/rtl/Exceptions.h"
#include "src/components/DataSetTableSettings.h"
#include "src/components/XMLFieldList.h"
#include "src/components/_CustomImportPreProcessor.h"

#include <functional>

class TMemIniFile;
class TFieldSplitting;

// Raised by the debug switch [QVXML Options] DebugPreProcessorException=1.
class EPreProcessorErrorTest : public Exception {
public:
  using Exception::Exception;
  QString ClassName() const override { return QStringLiteral("EPreProcessorErrorTest"); }
};

enum TNavigateAction { naFirst = 0, naNext = 1, naPost = 2 };

class TCustomDataSetImportPreProcessor;
using TBeforeExportRecordEvent =
  std::function<void(TCustomDataSetImportPreProcessor* Sender, TMemDataSet* ADataSet, bool& Accept)>;

class TCustomDataSetImportPreProcessor : public TCustomImportPreProcessor, public IPreConverterDataBaseConfigSupport {
public:
  TCustomDataSetImportPreProcessor();
  ~TCustomDataSetImportPreProcessor() override;
  QString ClassName() const override { return QStringLiteral("TCustomDataSetImportPreProcessor"); }

  // IPreConverterDataBaseConfigSupport
  bool GetSupportsExtendedConfig() override { return false; }
  bool GetSupportsTableList() override { return false; }
  bool ExtendConfigValue(QString& AValue, const QString& AText, QString& AErrorText) override;
  bool GetTableList(const QString& AConfig, bool AConfigIsText, IDataStream* AInStream, bool AIgnoreInStream,
                    TMXCAction AAction, QStringList& ATableList, QString& AErrorText, const QString& APrefix) override;

  // The loaded configuration; raises "There is no config file assigned!" when there is none.
  TMemIniFile* GetConfig() const;
  // First record, next record or post, skipping records AcceptRecord refuses; retryable errors are
  // retried three times after the host's retry wait.
  void Navigate(TMemDataSet* ADataSet, TNavigateAction AAction);
  // The host's import preview of a table; ASelection as the host answered it.
  bool ShowPreview(TDataSetTableSettings* ASettings, QList<bool>& ASelection);
  void OpenDataSet(TDataSetTableSettings* ASettings);
  // The table's dataset from CreateDataSet; a table without one raises Exception naming it.
  std::unique_ptr<TMemDataSet> CreateTableDataSet(TDataSetTableSettings* ASettings, const QString& ATableName,
                                                  const QString& AQuery);

  // Values (import direction).
  virtual TDateTime FieldAsDateTime(TField* AField);
  virtual QString FieldAsText(TField* AField);
  virtual QVariant FieldAsVariant(TField* AField);
  QString FieldToXMLValue(TDataSetTableSettings* ASettings, const QString& AXMLFieldName, TFieldType ADataType,
                          TField* AField);
  void AddFieldValue(TDataSetTableSettings* ASettings, const TXMLFieldData& AField, TXMLDataStore& AValues,
                     TXMLDataStore& AAttributes);
  // The [DataFormats] type names: String, Date, Time, DateTime, Float, Blob, Memo; others give ADefault.
  static TFieldType DataFormatToFieldType(const QString& AName, TFieldType ADefault);
  void BuildFieldList(TDataSetTableSettings* ASettings, TMemDataSet* ADataSet, TXMLFieldList& AList);

  // QVXML output.
  void WritePart(TDataSetTableSettings* ASettings, IQVXMLWriter* AWriter, TMemDataSet* AMaster = nullptr,
                 TMemDataSet* ADataSet = nullptr, const QList<bool>* ASelection = nullptr);
  void WriteSourceCommands(const QString& AItemName, const QString& ACommand, const QStringList& ALines,
                           IQVXMLWriter* AWriter);
  void WriteDeleteRecordCommands(const QString& AItemName, const QStringList& ALines, IQVXMLWriter* AWriter);
  void WritePostProcessCommand(IQVXMLWriter* AWriter, const QString& ACommand, const QStringList& ALines,
                               const QString& ARunType);
  static void AddOptionsToStore(const QStringList& ALines, TXMLDataStore& AStore);
  void WriteOutputFile(TMemIniFile* AConfig, IDataStream* AOutStream, TXMLPreProcessorFunction AFunction);
  QString BuildOutputFileName(TMemIniFile* AConfig, const QString& AFileName, TXMLPreProcessorFunction AFunction);
  void CopyOutputToFile(IDataStream* AOutStream, const QString& AFileName);

  // Values (export direction): the text of an attribute stored into a field by its type, or for text
  // fields by the attribute's [DataFormats] type; a key value for locating records. Bad numbers and
  // dates raise EConvertError.
  void SetFieldFromXMLText(const QString& AText, TField* AField, TFieldType AFormatType);
  static QVariant XMLTextToVariant(const QString& AText, TFieldType AFieldType);

  // Reading the main table in portions (an import without preview): each portion's records are written
  // before the next is read, so that memory stays flat. PrepareMainDataSet is called before the main
  // table opens; PortionCount answers how many portions the open dataset is read in (0: it holds all its
  // records); ReadNextPortion replaces the records by the next portion's, false after the last.
  virtual void PrepareMainDataSet(TDataSetTableSettings* ASettings, TXMLPreProcessorFunction AFunction) {}
  virtual int PortionCount(TMemDataSet* ADataSet) { return 0; }
  virtual bool ReadNextPortion(TMemDataSet* ADataSet) { return false; }

  // Where the current record of the table came from, for messages: the table's part name here.
  virtual QString RecordSourceName(TDataSetTableSettings* ASettings);
  // The most a source value may unpack to: [Settings] MaxValueSizeMB (default 256).
  qint64 MaxValueSize();

  // Export into the tables (function 2): the writer stores the host's part.
  void ExportToTables(TDataSetTableSettings* ASettings, IQVXMLWriter* AWriter);
  // Called by the export writer when it is done.
  virtual void AfterWriterFinished(TCustomProcessorQVXMLWriter* AWriter) {}
  virtual bool GetSupportsNestedDataSets() { return false; }

  TBeforeExportRecordEvent OnBeforeExportRecord;

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override;
  void Process(IDataStream* AInStream, IDataStream* AOutStream, const QString& AConfig, bool AIgnoreInStream,
               bool AConfigIsText, TXMLPreProcessorFunction AFunction, bool AOnlyThisPlace,
               INamedVariantListData* AOptions) override;
  TCustomProcessorQVXMLWriterClass GetWriterClass() override;
  bool GetTableFields(const QString& AConfig, bool AConfigIsText, IDataStream* AInStream, bool AIgnoreInStream,
                      bool AWithSplitFields, QStringList& AFieldList, const QString& APrefix) override;

  virtual TParams* GetDataSetParams(TMemDataSet* ADataSet);
  virtual void DataSetParamsAssigned(TMemDataSet* ADataSet) {}
  virtual void BindDetailDataSet(TDataSetTableSettings* ASettings, TMemDataSet* AMaster, TMemDataSet* ADetail);
  virtual void ListDataSetFields(const QString& AInFile, const QString& APrefix, QStringList& AList,
                                 const TFieldSplitting& ASplitting);
  virtual bool GetFieldNamesOfTable(const QString& AInFile, bool AWithSplitFields, QStringList& AList,
                                    const QString& APrefix);
  virtual void ProcessInput(IDataStream* AInStream, IQVXMLWriter* AWriter, TXMLPreProcessorFunction AFunction,
                            bool AIgnoreInStream, const QString& AConfig);
  // The descendants create the datasets; none here. ASettings is null when only the fields are listed.
  virtual std::unique_ptr<TMemDataSet> CreateDataSet(const QString& ATableName, const QString& AQuery,
                                                     TDataSetTableSettings* ASettings, const QString& APrefix,
                                                     TXMLPreProcessorFunction AFunction,
                                                     const TFieldSplitting& ASplitting, const QStringList& AMapping,
                                                     const QString& AInFile);
  virtual QString ExpandApplicationName(const QString& AText);
  virtual QString GetApplicationName();
  virtual void SetLastChangedParam(TDataSetTableSettings* ASettings, TMemDataSet* ADataSet, TDateTime ADate);
  virtual void DetermineProcessStartDate(TMemDataSet* ADataSet, TDateTime& ADate) {}
  virtual bool AcceptRecord(TMemDataSet* ADataSet) { return true; }
  virtual bool DoExtendConfigValue(QString& AValue, const QString& AText) { return false; }
  virtual bool RetreiveTableList(const QString& InFile, QStringList& ATableList,
                                 const QString& ADetailConfigPartNamePrefix, TMXCAction AMXCAction) { return false; }
  virtual bool DoBeforeExportRecord(TMemDataSet* ADataSet);
  virtual void CloseTableDataSet(TDataSetTableSettings* ASettings);

  void ProcessTable(IDataStream* AInStream, bool AIgnoreInStream, IQVXMLWriter* AWriter,
                    TXMLPreProcessorFunction AFunction);
  static QString ReadInputReference(IDataStream* AInStream, bool AIgnoreInStream);
  // Raises the writer's error when a step failed.
  static void CheckWriter(IQVXMLWriter* AWriter, bool AOk);

  std::unique_ptr<TMemIniFile> FConfig;
  QString FConfigFile;

private:
  void LoadConfiguration(const QString& AConfig, bool AConfigIsText);
  void NavigateStep(TMemDataSet* ADataSet, TNavigateAction AAction);
  const TXMLFieldList& CachedFieldList(TDataSetTableSettings* ASettings, TMemDataSet* ADataSet);
  void StartPart(TDataSetTableSettings* ASettings, IQVXMLWriter* AWriter, int ACount);
  bool WritesRecord(TDataSetTableSettings* ASettings, TMemDataSet* ADataSet, const QList<bool>* ASelection,
                    int ACounter);
  void WriteWholePart(TDataSetTableSettings* ASettings, IQVXMLWriter* AWriter, TMemDataSet* ADataSet,
                      const TXMLFieldList& AFields, bool ATopLevel, const QList<bool>* ASelection);
  void WritePartInPortions(TDataSetTableSettings* ASettings, IQVXMLWriter* AWriter, TMemDataSet* ADataSet,
                           const TXMLFieldList& AFields, int APortions);
  void WriteRecord(TDataSetTableSettings* ASettings, IQVXMLWriter* AWriter, TMemDataSet* ADataSet,
                   const TXMLFieldList& AFields);
  void WriteSplitValues(TDataSetTableSettings* ASettings, TField* AField, TXMLDataStore& AAttributes);
  void WriteTreeChildren(TDataSetTableSettings* ASettings, IQVXMLWriter* AWriter, TMemDataSet* ADataSet);
  QString WriteAttachment(TDataSetTableSettings* ASettings, TField* AField);
  void FinishImportRun(TDataSetTableSettings* ASettings, IQVXMLWriter* AWriter, TXMLPreProcessorFunction AFunction);
};
