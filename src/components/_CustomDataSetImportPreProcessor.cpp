/*
 * Drives a dataset-based pre-processor run. It loads the INI configuration, creates the QVXML
 * writer and opens the main table's dataset through a settings object, then either writes the
 * table as a part (import) or lets the writer export into tables. Process loads the configuration
 * and guards it, so it is dropped when every run ends. ProcessTable builds the settings, opens the
 * dataset, shows an optional preview, writes, records the last-changed date and closes the
 * dataset, after an exception too. CreateDataSet answers null here, and CreateTableDataSet throws
 * on that. Further helpers answer host queries for table and field lists, retry navigation and
 * read limits from [Settings].
 */
#include "src/components/_CustomDataSetImportPreProcessor.h"

#include "host/dataset/ISO8601.h"
#include "host/framework/MainInterface.h"
#include "host/qvxml/DateTimeText.h"
#include "host/qvxml/IDataStream.h"
#include "host/qvxml/MemIniFile.h"
#include "host/qvxml/XMLValueTexts.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/StringLists.h"
#include "host/rtl/Variant.h"
#include "src/components/ConfigStoreIniFile.h"
#include "src/components/DataSetPreviewDataSource.h"
#include "src/components/DataSetProcessorQVXMLWriter.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Placeholder value for a guid parameter while only the field list is wanted.
const QLatin1String NullGuid("{00000000-0000-0000-0000-000000000000}");

// Matches case-insensitively, ignoring surrounding spaces, so ' Integer ' gives ftInteger. Any
// other name gives ftUnknown, which leaves the parameter's type as it is.
TFieldType ParamTypeByName(const QString& AName)
{
  const QString name = AName.trimmed().toLower();
  if (name == QLatin1String("guid"))
    return ftGuid;
  if (name == QLatin1String("autoinc"))
    return ftAutoInc;
  if (name == QLatin1String("integer"))
    return ftInteger;
  if (name == QLatin1String("string"))
    return ftString;
  return ftUnknown;
}

}  // namespace

TCustomDataSetImportPreProcessor::TCustomDataSetImportPreProcessor()
{
  // This processor offers import and export to tables, and its table settings are
  // TDataSetTableSettings.
  FSupportedFunctions = XMLPreProcessorFunctionBit(xpfImport) | XMLPreProcessorFunctionBit(xpfExportToTables);
  FDataTableSettingsClass = &TDataSetTableSettings::CreateInstance;
}

TCustomDataSetImportPreProcessor::~TCustomDataSetImportPreProcessor() = default;

bool TCustomDataSetImportPreProcessor::GetInterface(const TGUID& AIID, void** AObj)
{
  return GetInterfaceOf<IPreConverterDataBaseConfigSupport>(this, AIID, AObj) ||
         TCustomImportPreProcessor::GetInterface(AIID, AObj);
}

TCustomProcessorQVXMLWriterClass TCustomDataSetImportPreProcessor::GetWriterClass()
{
  return &TDataSetProcessorQVXMLWriter::CreateInstance;
}

TMemIniFile* TCustomDataSetImportPreProcessor::GetConfig() const
{
  // Every step that needs the configuration goes through this, so a run without one stops here
  // with an exception.
  if (!FConfig)
    throw Exception(QStringLiteral("There is no config file assigned!"));
  return FConfig.get();
}

void TCustomDataSetImportPreProcessor::CheckWriter(IQVXMLWriter* AWriter, bool AOk)
{
  // Turns a writer's false into an exception that carries the writer's own error text.
  if (!AOk)
    throw Exception(AWriter->Get_ErrorText());
}

QString TCustomDataSetImportPreProcessor::ReadInputReference(IDataStream* AInStream, bool AIgnoreInStream)
{
  // The whole input stream, read from its start, becomes the in-file reference. An ignored or
  // missing stream gives an empty reference.
  if (AIgnoreInStream || !AInStream)
    return QString();
  AInStream->SetPosition(0);
  QByteArray data(AInStream->GetSize(), '\0');
  // The array is cut to the bytes actually read.
  data.resize(AInStream->Read(data.data(), data.size()));
  return QString::fromUtf8(data);  // the system code page is UTF-8
}

// ---- the run

void TCustomDataSetImportPreProcessor::LoadConfiguration(const QString& AConfig, bool AConfigIsText)
{
  // Any earlier configuration is dropped first, so after a failed load none remains and GetConfig
  // throws.
  FConfig.reset();
  FConfigFile = AConfigIsText ? QString() : ExpandHostPath(AConfig);
  // A file configuration is expanded by the host and must exist, while a text configuration is
  // parsed as it stands. If neither applies, no configuration is loaded.
  if (!FConfigFile.isEmpty() && !QFileInfo::exists(FConfigFile))
    throw Exception(QStringLiteral("Configuration file '%1' not found!").arg(FConfigFile));
  if (!FConfigFile.isEmpty())
    FConfig = std::make_unique<TMemIniFile>(FConfigFile, UserFormatSettings());
  else if (AConfigIsText)
    FConfig = std::make_unique<TMemIniFile>(TMemIniFile::FromText(AConfig, UserFormatSettings()));
}

void TCustomDataSetImportPreProcessor::Process(IDataStream* AInStream, IDataStream* AOutStream, const QString& AConfig,
                                               bool AIgnoreInStream, bool AConfigIsText,
                                               TXMLPreProcessorFunction AFunction, bool AOnlyThisPlace,
                                               INamedVariantListData* AOptions)
{
  // The configuration is released on every exit from Process, exceptions included.
  struct TConfigGuard {
    std::unique_ptr<TMemIniFile>& Config;
    ~TConfigGuard() { Config.reset(); }
  } guard{FConfig};
  LoadConfiguration(AConfig, AConfigIsText);
  if (FConfig)
    SetConfiguredErrorLogFile(FConfig->ReadString(QStringLiteral("QVXML"), QStringLiteral("ErrorLogFile"), QString()));
  IntfPtr<IQVXMLWriter> writer = CreateWriter(AOutStream, AFunction, AOnlyThisPlace, AOptions);
  // A false from StartDocument or EndDocument becomes an exception carrying the writer's error
  // text.
  CheckWriter(writer.get(), writer->StartDocument(ExpandApplicationName(GetApplicationName())));
  ProcessInput(AInStream, writer.get(), AFunction, AIgnoreInStream, AConfig);
  CheckWriter(writer.get(), writer->EndDocument());
  writer.reset();  // the document is complete in the stream before it is copied
  // The output file is written only when a configuration exists and the stream has received data.
  if (FConfig && AOutStream && AOutStream->GetSize() > 0)
    WriteOutputFile(FConfig.get(), AOutStream, AFunction);
}

void TCustomDataSetImportPreProcessor::ProcessInput(IDataStream* AInStream, IQVXMLWriter* AWriter,
                                                    TXMLPreProcessorFunction AFunction, bool AIgnoreInStream,
                                                    const QString& AConfig)
{
  // This only makes sure a configuration is loaded, throwing when there is none.
  GetConfig();
  ProcessTable(AInStream, AIgnoreInStream, AWriter, AFunction);
}

void TCustomDataSetImportPreProcessor::ProcessTable(IDataStream* AInStream, bool AIgnoreInStream, IQVXMLWriter* AWriter,
                                                    TXMLPreProcessorFunction AFunction)
{
  const QString inFile = ReadInputReference(AInStream, AIgnoreInStream);
  std::unique_ptr<TDataTableSettings> owned = CreateMainTableSettings(AFunction);
  auto* settings = static_cast<TDataSetTableSettings*>(owned.get());
  settings->SetInFile(inFile);
  settings->SetConfig(GetConfig());
  // The dataset is closed on both paths: in the handler before rethrowing, and after the try block
  // on success.
  try {
    PrepareMainDataSet(settings, AFunction);
    OpenDataSet(settings);
    QList<bool> selection;
    // The preview runs only for an import with preview turned on. Cancelling it aborts the run.
    if (AFunction == xpfImport && settings->ImportPreview() && !ShowPreview(settings, selection))
      Abort();
    // The option "DebugPreProcessorException=1" raises a test exception after the dataset is open,
    // and the handler below still closes the dataset.
    if (Values(settings->XMLOptions(), QStringLiteral("DebugPreProcessorException")) == QLatin1String("1"))
      throw EPreProcessorErrorTest(QStringLiteral("PreProcessor Error Test Exception for debug purpose."));
    // An empty selection is passed as null, meaning every record is written.
    if (AFunction == xpfImport)
      WritePart(settings, AWriter, nullptr, nullptr, selection.isEmpty() ? nullptr : &selection);
    else
      ExportToTables(settings, AWriter);
    // The last-changed date and the config stores are saved only after the write has gone through
    // without an exception.
    FinishImportRun(settings, AWriter, AFunction);
    settings->SaveConfigStores();
  } catch (...) {
    CloseTableDataSet(settings);
    throw;
  }
  CloseTableDataSet(settings);
}

// Remembers the start of a run that handles only changed records.
void TCustomDataSetImportPreProcessor::FinishImportRun(TDataSetTableSettings* ASettings, IQVXMLWriter* AWriter,
                                                       TXMLPreProcessorFunction AFunction)
{
  // Nothing is done unless both OnlyChanged and UpdateLastChanged are set.
  if (!ASettings->OnlyChanged() || !ASettings->UpdateLastChanged())
    return;
  // For an export, the start time taken when the dataset opened becomes the last-changed date at
  // once, provided one was taken.
  if (AFunction != xpfImport) {
    if (ASettings->ProcessStartDate() > MinDateTime)
      ASettings->SetLastChangedDate(ASettings->ProcessStartDate());
    return;
  }
  TDateTime date = ASettings->ProcessStartDate();
  // The date goes in by reference, so DetermineProcessStartDate may replace the opening time with
  // another one.
  DetermineProcessStartDate(ASettings->DataSet(), date);
  ASettings->SetProcessStartDate(date);
  const QString storeFile = ASettings->ConfigStore()->FileName();
  // Nothing is stored without a real date or without a store file.
  if (date <= MinDateTime || storeFile.isEmpty())
    return;
  // For an import, the date is not written now. A post-process command asks for the INI value to
  // be written, with "success" as its last argument: file, section, ident and date text.
  AddRunStoreFile(storeFile);
  WritePostProcessCommand(AWriter, QStringLiteral("WriteINIFileValue"),
                          {storeFile, ASettings->LastChangedDateSection(), TDataTableSettings::LastChangedDateIdent(),
                           DateTimeToStr(date, UserFormatSettings())},
                          QStringLiteral("success"));
}

void TCustomDataSetImportPreProcessor::ExportToTables(TDataSetTableSettings* ASettings, IQVXMLWriter* AWriter)
{
  // A writer without the IProcessorQVXMLWriter interface gets no export call.
  auto writer = IntfPtr<IProcessorQVXMLWriter>::queryFrom(AWriter);
  if (writer && !writer->AttachAndExport(ASettings))
    static_cast<TCustomProcessorQVXMLWriter*>(writer.get())->RaiseRecordedError();  // one library: its own error
}

std::unique_ptr<TMemDataSet> TCustomDataSetImportPreProcessor::CreateDataSet(const QString&, const QString&,
                                                                             TDataSetTableSettings*, const QString&,
                                                                             TXMLPreProcessorFunction,
                                                                             const TFieldSplitting&, const QStringList&,
                                                                             const QString&)
{
  // The base class makes no dataset, so every table needs a class that supplies one.
  return nullptr;
}

std::unique_ptr<TMemDataSet> TCustomDataSetImportPreProcessor::CreateTableDataSet(TDataSetTableSettings* ASettings,
                                                                                  const QString& ATableName,
                                                                                  const QString& AQuery)
{
  std::unique_ptr<TMemDataSet> dataset = CreateDataSet(ATableName, AQuery, ASettings, ASettings->Prefix(),
                                                       ASettings->Function(), ASettings->FieldSplitting(),
                                                       ASettings->Mapping(), ASettings->InFile());
  // A missing dataset is an error that names the caption, the part and the table.
  if (!dataset)
    throw Exception(QStringLiteral("%1 has no dataset for table '%2' (TableName '%3')")
                      .arg(GetCaption(), ASettings->XMLPartName(), ATableName));
  // An unnamed dataset takes the XML part name.
  if (dataset->Name().isEmpty())
    dataset->SetName(ASettings->XMLPartName());
  return dataset;
}

void TCustomDataSetImportPreProcessor::OpenDataSet(TDataSetTableSettings* ASettings)
{
  TMemDataSet* dataset = ASettings->DataSet();
  // An open dataset is left alone, so the second call from ShowPreview keeps the start time taken
  // by the first.
  if (dataset->Active())
    return;
  // For a changes-only run the start time is taken before the dataset opens. An import also passes
  // the last-changed date to the query parameter.
  if (ASettings->OnlyChanged()) {
    ASettings->SetProcessStartDate(HostNow());
    if (ASettings->Function() == xpfImport)
      SetLastChangedParam(ASettings, dataset, ASettings->LastChangedDate());
  } else {
    // MinDateTime marks a full run, where no date is taken.
    ASettings->SetProcessStartDate(MinDateTime);
  }
  dataset->Open();
}

void TCustomDataSetImportPreProcessor::CloseTableDataSet(TDataSetTableSettings* ASettings)
{
  if (ASettings->DataSet())
    ASettings->DataSet()->Close();
}

void TCustomDataSetImportPreProcessor::SetLastChangedParam(TDataSetTableSettings* ASettings, TMemDataSet* ADataSet,
                                                           TDateTime ADate)
{
  const QString name = ASettings->LastChangedParamName();
  TParams* params = GetDataSetParams(ADataSet);
  // Without a parameter name or any parameters there is nothing to set.
  if (name.isEmpty() || !params || params->Count() == 0)
    return;
  TParam& param = params->ParamByName(name);
  param.SetValue(DateTimeToQDateTime(ADate));
}

TParams* TCustomDataSetImportPreProcessor::GetDataSetParams(TMemDataSet* ADataSet)
{
  return ADataSet ? &ADataSet->Params() : nullptr;
}

void TCustomDataSetImportPreProcessor::BindDetailDataSet(TDataSetTableSettings* ASettings, TMemDataSet* AMaster,
                                                         TMemDataSet* ADetail)
{
  TParams* params = GetDataSetParams(ADetail);
  if (!params || params->Count() == 0)
    return;
  // A tree's root level is the dataset bound to itself. Its parameters come from the
  // TreeRootParams name=value lines, and a parameter with no line gets Null.
  const bool treeRoot = ASettings->IsTree() && AMaster == ADetail;
  for (int i = 0; i < params->Count(); ++i) {
    TParam& param = params->Items(i);
    if (treeRoot) {
      const int line = IndexOfName(ASettings->TreeRootParams(), param.Name());
      param.SetValue(line < 0 ? Null() : QVariant(ValueFromIndex(ASettings->TreeRootParams(), line)));
    } else {
      // Otherwise each parameter takes the value of the master field with the same name, or Null
      // when there is no master or no such field.
      TField* field = AMaster ? AMaster->FindField(param.Name()) : nullptr;
      param.SetValue(field ? field->Value() : Null());
    }
  }
  // The dataset is told once, after all of its parameters are set.
  DataSetParamsAssigned(ADetail);
}

// ---- navigation and preview

void TCustomDataSetImportPreProcessor::NavigateStep(TMemDataSet* ADataSet, TNavigateAction AAction)
{
  // First and Next then skip the records AcceptRecord rejects until Eof is reached. Post only
  // posts a record being edited and skips nothing.
  switch (AAction) {
  case naFirst:
    ADataSet->First();
    break;
  case naNext:
    ADataSet->Next();
    break;
  case naPost:
    if (ADataSet->IsEditing())
      ADataSet->Post();
    return;
  }
  while (!ADataSet->Eof() && !AcceptRecord(ADataSet))
    ADataSet->Next();
}

void TCustomDataSetImportPreProcessor::Navigate(TMemDataSet* ADataSet, TNavigateAction AAction)
{
  // There are at most four attempts, with a one-second wait between them when a main interface
  // exists. Only exceptions IsRetryableException accepts are retried, and after the last attempt
  // the first of them is rethrown. Other exceptions pass straight through.
  std::exception_ptr first;
  for (int attempt = 0; attempt <= 3; ++attempt) {
    try {
      NavigateStep(ADataSet, AAction);
      return;
    } catch (const std::exception& E) {
      if (!IsRetryableException(E))
        throw;
      if (!first)
        first = std::current_exception();
    }
    // After the fourth attempt no wait is made.
    if (attempt < 3 && FMainInterface)
      FMainInterface->Wait(1000);
  }
  std::rethrow_exception(first);
}

bool TCustomDataSetImportPreProcessor::ShowPreview(TDataSetTableSettings* ASettings, QList<bool>& ASelection)
{
  // The dataset is opened if needed before the preview source reads from it.
  OpenDataSet(ASettings);
  IntfPtr<TDataSetPreviewDataSource> source(NewInterfaced<TDataSetPreviewDataSource>(
    this, ASettings->DataSet(), ASettings->Mapping(), ASettings->FieldSplitting(), ASettings->XMLPartName()));
  const bool result = ExecutePreview(source.get(), ASelection);
  // An error recorded by the preview source is thrown even when the preview itself returned true.
  if (!source->GetErrorText().isEmpty())
    throw Exception(source->GetErrorText());
  return result;
}

bool TCustomDataSetImportPreProcessor::DoBeforeExportRecord(TMemDataSet* ADataSet)
{
  bool accept = true;
  // An assigned handler can set accept to false and so leave the record out.
  if (OnBeforeExportRecord)
    OnBeforeExportRecord(this, ADataSet, accept);
  return accept;
}

// ---- limits and messages

QString TCustomDataSetImportPreProcessor::RecordSourceName(TDataSetTableSettings* ASettings)
{
  return ASettings->XMLPartName();
}

qint64 TCustomDataSetImportPreProcessor::MaxValueSize()
{
  // An empty value gives 256 MiB. Otherwise the megabytes must be 1 to 4095 and are shifted into
  // bytes, so 10 gives 10485760. Anything else throws.
  const QString text = GetConfig()->ReadString(QStringLiteral("Settings"), QStringLiteral("MaxValueSizeMB"), QString()).trimmed();
  if (text.isEmpty())
    return qint64(256) << 20;
  bool ok = false;
  const qint64 megabytes = text.toLongLong(&ok);
  if (!ok || megabytes <= 0 || megabytes > 4095)
    throw Exception(QStringLiteral("[Settings] MaxValueSizeMB must be a number from 1 to 4095, not '%1'").arg(text));
  return megabytes << 20;
}

// ---- application text

QString TCustomDataSetImportPreProcessor::GetApplicationName()
{
  // Without a configuration or an application entry, the fallback text is used. Its %FILE% is
  // filled in by ExpandApplicationName.
  static const QString fallback = QStringLiteral("DB2QVXML;%FILE%");
  return FConfig ? FConfig->ReadString(QStringLiteral("Settings"), QStringLiteral("application"), fallback) : fallback;
}

QString TCustomDataSetImportPreProcessor::ExpandApplicationName(const QString& AText)
{
  // %FILE% is replaced case-insensitively by the configuration file's name, or by nothing for a
  // text configuration. "DB2QVXML;%FILE%" with /x/conf.ini gives "DB2QVXML;conf.ini".
  const QString name = FConfigFile.isEmpty() ? QString() : QFileInfo(FConfigFile).fileName();
  return QString(AText).replace(QStringLiteral("%FILE%"), name, Qt::CaseInsensitive);
}

// ---- host queries

bool TCustomDataSetImportPreProcessor::ExtendConfigValue(QString& AValue, const QString& AText, QString& AErrorText)
{
  // Exceptions do not reach the host. An abort is caught first and answers false with no text, and
  // other exceptions give their message.
  AErrorText.clear();
  try {
    return DoExtendConfigValue(AValue, AText);
  } catch (const EAbort&) {
    return false;
  } catch (const std::exception& E) {
    AErrorText = QString::fromUtf8(E.what());
    return false;
  }
}

bool TCustomDataSetImportPreProcessor::GetTableList(const QString& AConfig, bool AConfigIsText, IDataStream* AInStream,
                                                    bool AIgnoreInStream, TMXCAction AAction, QStringList& ATableList,
                                                    QString& AErrorText, const QString& APrefix)
{
  AErrorText.clear();
  try {
    LoadConfiguration(AConfig, AConfigIsText);
    // The list is built locally, so ATableList stays untouched when an exception is caught.
    QStringList list;
    const bool result = RetreiveTableList(ReadInputReference(AInStream, AIgnoreInStream), list, APrefix, AAction);
    ATableList = list;
    return result;
  } catch (const EAbort&) {
    return false;
  } catch (const std::exception& E) {
    AErrorText = QString::fromUtf8(E.what());
    return false;
  }
}

bool TCustomDataSetImportPreProcessor::GetTableFields(const QString& AConfig, bool AConfigIsText, IDataStream* AInStream,
                                                      bool AIgnoreInStream, bool AWithSplitFields, QStringList& AFieldList,
                                                      const QString& APrefix)
{
  // Unlike the other host queries, this one does not catch, so configuration errors reach the
  // caller. GetConfig throws when no configuration was loaded.
  LoadConfiguration(AConfig, AConfigIsText);
  GetConfig();
  return GetFieldNamesOfTable(ReadInputReference(AInStream, AIgnoreInStream), AWithSplitFields, AFieldList, APrefix);
}

bool TCustomDataSetImportPreProcessor::GetFieldNamesOfTable(const QString& AInFile, bool AWithSplitFields,
                                                            QStringList& AList, const QString& APrefix)
{
  TFieldSplitting splitting;
  // Split fields are loaded only when asked for. Their names are appended after the dataset's
  // fields, and names already in the list are skipped.
  if (AWithSplitFields)
    splitting.LoadFromINI(*GetConfig(), APrefix);
  ListDataSetFields(AInFile, APrefix, AList, splitting);
  for (int i = 0; i < splitting.Count(); ++i)
    for (int part = 0; part < splitting.GetSplitData(i)->Count(); ++part)
      if (!AList.contains(splitting.GetSplitData(i)->GetFieldName(part)))
        AList.append(splitting.GetSplitData(i)->GetFieldName(part));
  return true;
}

void TCustomDataSetImportPreProcessor::ListDataSetFields(const QString& AInFile, const QString& APrefix,
                                                         QStringList& AList, const TFieldSplitting& ASplitting)
{
  TMemIniFile* config = GetConfig();
  const QString db = APrefix + QStringLiteral("DB");
  // Query and TableName come from [<prefix>DB], and the dataset is made without table settings.
  const QString query = GetConfigEntryValue(config->ReadString(db, QStringLiteral("Query"), QString()), nullptr);
  const QString tableName = GetConfigEntryValue(config->ReadString(db, QStringLiteral("TableName"), QString()), nullptr);
  std::unique_ptr<TMemDataSet> dataset =
    CreateDataSet(tableName, query, nullptr, APrefix, xpfImport, ASplitting, QStringList(), AInFile);
  // Without a dataset the list keeps only what the caller put in.
  if (!dataset)
    return;
  // Parameters are filled only for a prefixed section. With an empty prefix they keep whatever
  // values they have.
  TParams* params = APrefix.isEmpty() ? nullptr : GetDataSetParams(dataset.get());
  for (int i = 0; params && i < params->Count(); ++i) {
    const QString key = QStringLiteral("MasterDetailEmptyParamValue");
    // The section's own MasterDetailEmptyParamValue wins over the one in [DB], and the value found
    // is used as it stands.
    const bool own = config->ValueExists(db, key);
    if (own || config->ValueExists(QStringLiteral("DB"), key)) {
      params->Items(i).SetValue(config->ReadString(own ? db : QStringLiteral("DB"), key, QString()));
      continue;
    }
    // The type is likewise looked up in the section first and then in [DB]. The placeholder then
    // follows the type: the null guid for a guid, empty text for text types, 0 otherwise.
    const QString typeKey = QStringLiteral("MasterDetailParamType");
    const QString typeName = GetConfigEntryValue(
      config->ReadString(db, typeKey, config->ReadString(QStringLiteral("DB"), typeKey, QString())), nullptr);
    TParam& param = params->Items(i);
    if (ParamTypeByName(typeName) != ftUnknown)
      param.SetDataType(ParamTypeByName(typeName));
    if (param.DataType() == ftGuid)
      param.SetValue(QString(NullGuid));
    else if (IsTextFieldType(param.DataType()))
      param.SetValue(QString());
    else
      param.SetValue(0);
  }
  // The field definitions are read only after every parameter has its value.
  dataset->UpdateFieldDefs();
  for (int i = 0; i < dataset->FieldDefs().Count(); ++i)
    AList.append(dataset->FieldDefs().Items(i).Name());
}
