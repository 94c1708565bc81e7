#pragma once
// The settings of one configured table of a pre-processor run, read from the run's INI configuration:
// the main table (no prefix) and, as a tree below it, its detail tables, whose sections carry the
// detail's name and "_" as prefix ([commissiondetails_QVXML]).
#include "host/qvxml/IQVXMLWriter.h"
#include "host/qvxml/QVXMLTypes.h"
#include "host/rtl/DateTime.h"
#include "src/components/DataTableFilterExpressions.h"
#include "src/components/FieldSplitting.h"
#include "src/components/FieldValueManipulator.h"
#include "src/components/FieldValueReplacements.h"
#include "src/components/LookupExportModes.h"

#include <QStringList>

#include <memory>
#include <vector>

class TConfigStoreIniFile;
class TCustomImportPreProcessor;
class TCustomProcessorQVXMLWriter;
class TMemIniFile;

enum TDetailMode : int { dmNone = 0, dmInsideItem = 1, dmBeforeMaster = 2, dmAfterMaster = 3 };

class TDataTableSettings {
public:
  TDataTableSettings(TCustomImportPreProcessor* AProcessor, const QString& ADetailConfigPartName,
                     TXMLPreProcessorFunction AFunction, TDataTableSettings* AParent);
  virtual ~TDataTableSettings();

  // The virtual constructor of this class, for TDataTableSettingsClass.
  static TDataTableSettings* CreateInstance(TCustomImportPreProcessor* AProcessor, const QString& ADetailConfigPartName,
                                            TXMLPreProcessorFunction AFunction, TDataTableSettings* AParent);

  // Keeps AConfig (not owned) and, when given, loads the settings and the detail tables.
  void SetConfig(TMemIniFile* AConfig);
  TDataTableSettings* AddDetailDataTable(const QString& ADetailConfigPartName);
  int DetailDataTablesCount() const { return int(FDetailDataTables.size()); }
  TDataTableSettings* GetDetailDataTables(int AIndex) const { return FDetailDataTables.at(AIndex).get(); }
  TDataTableSettings* GetDetailDataTableByPartName(const QString& APartName) const;

  QString Prefix() const;  // "" or the detail config part name and "_"
  bool IsMaster() const { return FDetailConfigPartName.isEmpty(); }
  const QString& DetailConfigPartName() const { return FDetailConfigPartName; }
  TDataTableSettings* Parent() const { return FParent; }
  TXMLPreProcessorFunction Function() const { return FFunction; }
  TDetailMode DetailMode() const { return IsMaster() ? dmNone : FDetailMode; }
  QString InFile() const { return FParent ? FParent->InFile() : FInFile; }
  void SetInFile(const QString& AInFile) { FInFile = AInFile; }
  TMemIniFile* Config() const { return FConfig; }

  // Global keys, never prefixed.
  bool ImportPreview() const;
  bool OnlyChanged() const;
  bool OnlyThisPlace() const;
  bool UpdateLastChanged() const;
  QString LastChangedParamName() const;

  const QString& XMLPartName() const { return FXMLPartName; }
  const QString& XMLRowName() const { return FXMLRowName; }
  const QString& ConfigUID() const { return FConfigUID; }
  const QString& StorePath() const { return FStorePath; }
  const QStringList& Mapping() const { return FMapping; }
  const QStringList& ConstValues() const { return FConstValues; }
  const QStringList& XMLOptions() const { return FXMLOptions; }
  const QStringList& DeleteSources() const { return FDeleteSources; }
  const QStringList& SyncSources() const { return FSyncSources; }
  const QStringList& ProcessingOptions() const { return FProcessingOptions; }
  const QStringList& DeleteRecordCommands() const { return FDeleteRecordCommands; }
  const QStringList& WriterOptions() const { return FWriterOptions; }
  const QStringList& TreeRootParams() const { return FTreeRootParams; }
  TQVXMLRecordLocateMode RecordLocateMode() const { return FRecordLocateMode; }
  bool IsTree() const { return FIsTree; }
  TQVXMLBinaryHandlingMode BinaryHandlingMode() const { return FBinaryHandlingMode; }
  TQVXMLDataEncoding SourceBinaryDataEncoding() const { return FSourceBinaryDataEncoding; }
  const QString& BinaryAttachementPath() const { return FBinaryAttachementPath; }

  // Field value processing of the table.
  const TFieldValueReplacements& Replacements() const { return FReplacements; }
  const TFieldSplitting& FieldSplitting() const { return FFieldSplitting; }
  const TFieldValueManipulator& FieldValueManipulator() const { return FFieldValueManipulator; }
  TDataTableFilterExpressions& FilterExpressions() { return FFilterExpressions; }
  const TLookupExportModes& LookupExportModes() const { return FLookupExportModes; }

  // The store of last-changed dates, made on first use: StorePath/<UID or Application>.store, or an
  // in-memory store when both names are empty.
  TConfigStoreIniFile* ConfigStore();
  QString LastChangedDateSection() const { return Prefix() + QStringLiteral("DB"); }
  static QString LastChangedDateIdent() { return QStringLiteral("LastChangedDate"); }
  TDateTime LastChangedDate();
  void SetLastChangedDate(TDateTime ADate);
  // Saves the modified stores of this table and its details (creating StorePath); raises on failure.
  // An explicit step at the end of a run: destroying the settings never writes.
  void SaveConfigStores();

  TCustomProcessorQVXMLWriter* XMLWriter() const;
  // Keeps a counted reference to AWriter and attaches these settings to it.
  void SetXMLWriter(TCustomProcessorQVXMLWriter* AWriter);

protected:
  virtual void LoadSettings(TXMLPreProcessorFunction AFunction);
  virtual void LoadDetails();
  // The field value processing of the table: splitting, replacements, manipulations with the RTF
  // defaults, filter expressions and look-up modes.
  virtual void LoadFieldValueProcessing(TXMLPreProcessorFunction AFunction);

  QString Section(const QString& AName) const { return Prefix() + AName; }
  QStringList SectionLines(const QString& AName) const;
  void CheckMappingKeys() const;

  TCustomImportPreProcessor* FProcessor;
  TMemIniFile* FConfig = nullptr;

private:
  void LoadNames();
  void LoadLineSections(TXMLPreProcessorFunction AFunction);
  void LoadBinarySettings();
  QString ProcessingOption(const QString& AName, const QString& ADefault = {}) const;
  QString StoreFileName() const;
  // A detail part's path must not come back to a part on it, nor reach deeper than MaxDetailDepth levels;
  // a configuration holds at most MaxDetailParts detail parts in all.
  static constexpr int MaxDetailDepth = 16;
  static constexpr int MaxDetailParts = 256;
  void CheckDetailPath(const QString& ADetailConfigPartName) const;

  std::vector<std::unique_ptr<TDataTableSettings>> FDetailDataTables;
  TFieldValueReplacements FReplacements;
  TFieldSplitting FFieldSplitting;
  TFieldValueManipulator FFieldValueManipulator;
  TDataTableFilterExpressions FFilterExpressions;
  TLookupExportModes FLookupExportModes;
  QStringList FConstValues;
  QStringList FMapping;
  QString FXMLPartName;
  QString FXMLRowName;
  QStringList FXMLOptions;
  QStringList FDeleteSources;
  QString FDetailConfigPartName;
  TDataTableSettings* FParent;
  mutable int FDetailCount = 0;  // the master's: detail parts of the whole configuration
  QStringList FProcessingOptions;
  TXMLPreProcessorFunction FFunction;
  IntfPtr<IQVXMLWriter> FXMLWriter;
  TCustomProcessorQVXMLWriter* FXMLWriterObject = nullptr;
  QString FConfigUID;
  QString FStorePath;
  std::unique_ptr<TConfigStoreIniFile> FConfigStore;
  QStringList FSyncSources;
  TQVXMLRecordLocateMode FRecordLocateMode = rlmNone;
  QString FInFile;
  bool FIsTree = false;
  TDetailMode FDetailMode = dmNone;
  QStringList FTreeRootParams;
  QStringList FDeleteRecordCommands;
  QStringList FWriterOptions;
  TQVXMLBinaryHandlingMode FBinaryHandlingMode = qbhInline;
  TQVXMLDataEncoding FSourceBinaryDataEncoding = qdeNone;
  QString FBinaryAttachementPath;
};
