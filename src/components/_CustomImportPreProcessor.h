#pragma once
// The base of every import pre-processor: the host's pre-processor interfaces, the run entry Execute
// with its error reporting and error log file, progress and preview through the host, writer creation
// and the reading of writer parameters from a configuration. The unit also holds the per-table
// settings (DataTableSettings.h), the store of last-changed dates (ConfigStoreIniFile.h) and the export
// writer base (CustomProcessorQVXMLWriter.h).
#include "host/qvxml/IQVXMLWriter.h"
#include "host/qvxml/IXMLPreProcessor.h"
#include "host/qvxml/QVXMLProcessorFunctionMacroHandler.h"
#include "host/rtl/Format.h"

#include <QFile>
#include <QStringList>

#include <exception>
#include <memory>

class IMainInterface;
class TCustomProcessorQVXMLWriter;
class TDataTableSettings;
class TMemIniFile;

class TCustomImportPreProcessor;
using TCustomImportPreProcessorClass = TCustomImportPreProcessor* (*)();
using TDataTableSettingsClass = TDataTableSettings* (*)(TCustomImportPreProcessor* AProcessor,
                                                        const QString& ADetailConfigPartName,
                                                        TXMLPreProcessorFunction AFunction,
                                                        TDataTableSettings* AParent);
using TCustomProcessorQVXMLWriterClass = TCustomProcessorQVXMLWriter* (*)(TCustomImportPreProcessor* AOwner,
                                                                          TCustomProcessorQVXMLWriter* AParentWriter,
                                                                          bool AOnlyThisPlace,
                                                                          INamedVariantListData* AOptions);

// The library-wide processor class that XMLPreProc creates; each pre-processor library defines it.
extern TCustomImportPreProcessorClass RegisteredPreProcessorClass;

// Maps a pre-processor function to the host's action: 0 → import, 1 and 2 → export.
TMXCAction ProcessorFunctionToMXCAction(TXMLPreProcessorFunction AFunction);
// "import" for function 0, "export" for 1 and 2.
QString ProcessorFunctionActionName(TXMLPreProcessorFunction AFunction);

class TCustomImportPreProcessor : public TInterfacedObject,
                                  public IXMLPreProcessor,
                                  public IQVXMLPreProcessorInstance,
                                  public IXMLPreProcessorStoreFiles {
public:
  TCustomImportPreProcessor();
  ~TCustomImportPreProcessor() override;

  static TCustomImportPreProcessor* Create() { return NewInterfaced<TCustomImportPreProcessor>(); }
  virtual QString ClassName() const { return QStringLiteral("TCustomImportPreProcessor"); }

  // IXMLPreProcessor
  bool Execute(IDataStream* AInStream, IDataStream* AOutStream, const QString& AConfig, bool AIgnoreInStream,
               bool AConfigIsText, IMainInterface* AMainInterface, IXMLPreProcessorHost* AHost,
               TXMLPreProcessorFunction AFunction, IQVXMLPartHandlerContainer* APartHandlerContainer,
               bool AOnlyThisPlace, INamedVariantListData* AOptions, QString& AErrorText,
               bool& AIsUserMessage) override;
  QStringList GetValidFileExtensions() override { return FValidFileExt; }
  QString GetCaption() override;
  bool GetCanUseByUser() override { return FCanUseByUser; }
  TXMLPreProcessorFunctionSet GetSupportedFunctions() override { return FSupportedFunctions; }
  TQVXLPreProcessorOptionSet GetOptions() override { return FOptions; }
  bool GetFieldList(const QString& AConfig, bool AConfigIsText, IDataStream* AInStream, bool AIgnoreInStream,
                    bool AWithSplitFields, QStringList& AFieldList, QString& AErrorText,
                    const QString& ATablePrefix) override;
  bool LoadWriterParameters(IQVXMLWriter* AWriter, const QString& AConfig, bool AConfigIsText,
                            QString& AErrorText) override;
  bool GetOptionalSupport() override;

  // IQVXMLPreProcessorInstance (GetSupportedFunctions above)
  IXMLPreProcessor* GetPreProcessorInstance() override { return this; }

  // IXMLPreProcessorStoreFiles: the store files the last Execute's document asks to write.
  QStringList GetRunStoreFiles() override { return FRunStoreFiles; }
  // Records a store file the running document asks the host to write after its import.
  void AddRunStoreFile(const QString& AFileName);

  // Used by the settings, writers and descendants.
  void ProgressStart(int ACount);
  void ProgressStep(int APosition, int ACount);  // a cancel raises EAbort
  void ProgressEnd();
  // Asks the host's progress whether the run is cancelled, at the position last reported; a cancel
  // raises EAbort. For waits that report no progress of their own (a read of a named pipe).
  void CheckCancel();
  QString GetConfigEntryValue(const QString& AConfigValue, TDataTableSettings* ADataSetTableSettings);
  QString ExpandHostPath(const QString& AText);  // "$APP$" and "\" as "/"; only during Execute
  // A path the configuration names for something the run writes (ASetting names the entry for the
  // message): expanded as ExpandHostPath and checked by CheckOutputPath.
  QString ExpandOutputPath(const QString& AConfigured, const QString& ASetting, bool AIsFolder);
  // Raises unless APath, written for the configured text AConfigured, stays inside the folder that text
  // gives: no ".." step, and a path under the program folder ("$APP$", "%APP%") or relative to the
  // current folder still lies there once the symbolic links of its existing folders are resolved.
  void CheckOutputPath(const QString& AConfigured, const QString& APath, const QString& ASetting, bool AIsFolder);
  // The error log named by the configuration's [QVXML] ErrorLogFile (checked as an output path).
  void SetConfiguredErrorLogFile(const QString& AConfigured);
  QString ProgramFolder();                        // with a trailing "/"
  TFormatSettings UserFormatSettings();
  TDateTime HostNow();
  void SetErrorLogFile(const QString& AFileName);
  void LogErrorToFile(const QString& AErrorMessage);
  const QString& ErrorLogFile() const { return FErrorLogFile; }
  TDataTableSettingsClass DataTableSettingsClass() const { return FDataTableSettingsClass; }
  IQVXMLPartHandlerContainer* PartHandlerContainer() const { return FPartHandlerContainer; }
  TQVXMLProcessorFunctionMacroHandler& FunctionMacroHandler() { return FFunctionMacroHandler; }
  // A run's main table settings from FDataTableSettingsClass (no parent, no detail name).
  std::unique_ptr<TDataTableSettings> CreateMainTableSettings(TXMLPreProcessorFunction AFunction);
  // The configuration given to a run: the INI text, or the file (with "$APP$") that must exist.
  std::unique_ptr<TMemIniFile> LoadConfig(const QString& AConfig, bool AConfigIsText);

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override;

  virtual void Process(IDataStream* AInStream, IDataStream* AOutStream, const QString& AConfig,
                       bool AIgnoreInStream, bool AConfigIsText, TXMLPreProcessorFunction AFunction,
                       bool AOnlyThisPlace, INamedVariantListData* AOptions) {}
  virtual bool QueryOptionalSupport() { return false; }
  virtual TCustomProcessorQVXMLWriterClass GetWriterClass();
  virtual IntfPtr<IQVXMLWriter> CreateWriter(IDataStream* AOutStream, TXMLPreProcessorFunction AFunction,
                                             bool AOnlyThisPlace, INamedVariantListData* AOptions);
  virtual bool ExecutePreview(IXMLPreProcessorPreviewDataSource* ADataSource, QList<bool>& ASelection);
  virtual bool GetTableFields(const QString& AConfig, bool AConfigIsText, IDataStream* AInStream,
                              bool AIgnoreInStream, bool AWithSplitFields, QStringList& AFieldList,
                              const QString& APrefix) { return false; }
  virtual bool LoadWriterParametersFromConfig(IQVXMLWriter* AWriter, const QString& AConfig, bool AConfigIsText);
  virtual bool IsRetryableException(const std::exception& E) { return false; }

  QStringList FValidFileExt;
  IMainInterface* FMainInterface = nullptr;
  QString FCaption;
  bool FCanUseByUser = true;
  IXMLPreProcessorHost* FPreProcessorHost = nullptr;
  int FProgressHandle = -1;
  int FProgressPosition = 0;
  int FProgressCount = 0;
  TDataTableSettingsClass FDataTableSettingsClass;
  IQVXMLPartHandlerContainer* FPartHandlerContainer = nullptr;
  TXMLPreProcessorFunctionSet FSupportedFunctions = XMLPreProcessorFunctionBit(xpfImport);
  QString FErrorLogFile;
  std::unique_ptr<QFile> FErrorLog;
  QStringList FRunStoreFiles;
  TQVXMLProcessorFunctionMacroHandler FFunctionMacroHandler;
  TQVXLPreProcessorOptionSet FOptions = 25;  // options 0, 3 and 4

private:
  IMainInterface* MainInterfaceOutsideRun();
  // The text and log line of an exception caught at the interface; false for EAbort.
  bool ReportException(std::exception_ptr AError, QString& AErrorText, bool& AIsUserMessage, bool AWithClassName);
};
