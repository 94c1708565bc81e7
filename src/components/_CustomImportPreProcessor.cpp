/*
 * Carries the common run of an import pre-processor. The host entry points (Execute, GetFieldList,
 * LoadWriterParameters, GetOptionalSupport) call the descendant's virtual work and turn any
 * exception into error text and an error-log line, so nothing escapes to the host. Execute stores
 * the host interfaces for the run only and clears them afterwards; outside a run,
 * MainInterfaceOutsideRun falls back to the host's global main interface. Helpers load the INI
 * configuration, fill writer parameters, expand $APP$ against the program folder and check that
 * configured output paths stay under their folder. Progress and cancellation pass through to the
 * host.
 */
#include "src/components/_CustomImportPreProcessor.h"

#include "host/framework/MainInterface.h"
#include "host/qvxml/MemIniFile.h"
#include "host/qvxml/QVXMLWriter.h"
#include "host/qvxml/QVXMLWriterParams.h"
#include "host/rtl/EcorvaneCustomException.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/OwnerFiles.h"
#include "src/components/CustomProcessorQVXMLWriter.h"
#include "src/components/DataTableSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Section of the configuration that holds the writer parameters.
const QLatin1String WriterParameterSection("WriterParameter");

// Class name and message of a caught exception; false for EAbort (a cancel already reported).
bool DescribeException(std::exception_ptr AError, QString& AClassName, QString& AMessage, bool& AIsUserMessage)
{
  // Reset before the rethrow, so an EAbort leaves it false.
  AIsUserMessage = false;
  try {
    std::rethrow_exception(AError);
  } catch (const EAbort&) {
    return false;
  } catch (const EcorvaneCustomException& E) {
    AClassName = E.ClassName();
    AMessage = E.Message();
    AIsUserMessage = E.IsUserMessage();
  } catch (const EQVUserMessageException& E) {
    AClassName = E.ClassName();
    AMessage = E.Message();
    AIsUserMessage = true;
  } catch (const Exception& E) {
    AClassName = E.ClassName();
    AMessage = E.Message();
  } catch (const std::exception& E) {
    AClassName = QStringLiteral("Exception");
    AMessage = QString::fromUtf8(E.what());
  } catch (...) {
    AClassName = QStringLiteral("Exception");
    AMessage = QStringLiteral("unknown error");
  }
  return true;
}

}  // namespace

TMXCAction ProcessorFunctionToMXCAction(TXMLPreProcessorFunction AFunction)
{
  switch (AFunction) {
  case xpfImport:
    return mxcImport;
  case xpfExport:
  case xpfExportToTables:
    return mxcExport;
  }
  // Reached only by a value outside the enumerators listed above, for example an int cast to the
  // type.
  throw Exception(QStringLiteral("TCustomImportPreProcessor.ProcessorFunctionToMXCAction: unknow TXMLPreProcessorFunction"));
}

QString ProcessorFunctionActionName(TXMLPreProcessorFunction AFunction)
{
  // Both export functions are named "export".
  return ProcessorFunctionToMXCAction(AFunction) == mxcImport ? QStringLiteral("import") : QStringLiteral("export");
}

TCustomImportPreProcessor::TCustomImportPreProcessor() : FDataTableSettingsClass(&TDataTableSettings::CreateInstance) {}

TCustomImportPreProcessor::~TCustomImportPreProcessor() = default;

bool TCustomImportPreProcessor::GetInterface(const TGUID& AIID, void** AObj)
{
  // The three pre-processor interfaces are answered by this object; anything else goes to the base
  // lookup.
  return GetInterfaceOf<IXMLPreProcessor, IQVXMLPreProcessorInstance, IXMLPreProcessorStoreFiles>(this, AIID, AObj) ||
         TInterfacedObject::GetInterface(AIID, AObj);
}

bool TCustomImportPreProcessor::Execute(IDataStream* AInStream, IDataStream* AOutStream, const QString& AConfig,
                                        bool AIgnoreInStream, bool AConfigIsText, IMainInterface* AMainInterface,
                                        IXMLPreProcessorHost* AHost, TXMLPreProcessorFunction AFunction,
                                        IQVXMLPartHandlerContainer* APartHandlerContainer, bool AOnlyThisPlace,
                                        INamedVariantListData* AOptions, QString& AErrorText, bool& AIsUserMessage)
{
  AErrorText.clear();
  AIsUserMessage = false;
  // These are valid only during Process and are cleared at the end of Execute.
  FPreProcessorHost = AHost;
  FMainInterface = AMainInterface;
  FFunctionMacroHandler.SetMainInterface(AMainInterface);
  FPartHandlerContainer = APartHandlerContainer;
  // The list of stored files starts empty on each run.
  FRunStoreFiles.clear();
  bool result = false;
  try {
    Process(AInStream, AOutStream, AConfig, AIgnoreInStream, AConfigIsText, AFunction, AOnlyThisPlace, AOptions);
    result = true;
  } catch (...) {
    QString className, message;
    // After a cancel the result is false and AErrorText stays empty, so the host sees a failure
    // with no message.
    if (DescribeException(std::current_exception(), className, message, AIsUserMessage)) {
      AErrorText = className + QStringLiteral(": ") + message;
      LogErrorToFile(QStringLiteral("(") + className + QStringLiteral(") ") + message);
    }
  }
  // Cleared after the error is logged, so that the log line still reads the host's clock and formats.
  FFunctionMacroHandler.SetMainInterface(nullptr);
  FMainInterface = nullptr;
  FPreProcessorHost = nullptr;
  FPartHandlerContainer = nullptr;
  return result;
}

QString TCustomImportPreProcessor::GetCaption()
{
  return FCaption.isEmpty() ? ClassName().mid(1) : FCaption;
}

bool TCustomImportPreProcessor::GetFieldList(const QString& AConfig, bool AConfigIsText, IDataStream* AInStream,
                                             bool AIgnoreInStream, bool AWithSplitFields, QStringList& AFieldList,
                                             QString& AErrorText, const QString& ATablePrefix)
{
  AErrorText.clear();
  try {
    // A prefix "Orders" becomes "Orders_"; an empty prefix adds nothing.
    const QString prefix = ATablePrefix.isEmpty() ? QString() : ATablePrefix + QLatin1Char('_');
    QStringList list;
    const bool result =
      GetTableFields(AConfig, AConfigIsText, AInStream, AIgnoreInStream, AWithSplitFields, list, prefix);
    // The list is filled locally and copied only on success, so a throw part way leaves no partial
    // list behind.
    AFieldList = list;
    return result;
  } catch (...) {
    QString className;
    bool isUserMessage = false;
    // Unlike Execute, only the message is returned, without the class name, and nothing is logged.
    DescribeException(std::current_exception(), className, AErrorText, isUserMessage);
    AFieldList.clear();
    return false;
  }
}

bool TCustomImportPreProcessor::LoadWriterParameters(IQVXMLWriter* AWriter, const QString& AConfig,
                                                     bool AConfigIsText, QString& AErrorText)
{
  AErrorText.clear();
  try {
    return LoadWriterParametersFromConfig(AWriter, AConfig, AConfigIsText);
  } catch (...) {
    QString className, message;
    bool isUserMessage = false;
    if (DescribeException(std::current_exception(), className, message, isUserMessage)) {
      AErrorText = className + QStringLiteral(": ") + message;
      LogErrorToFile(QStringLiteral("(") + className + QStringLiteral(") ") + message);
    }
    return false;
  }
}

bool TCustomImportPreProcessor::GetOptionalSupport()
{
  try {
    // Any exception counts as no optional support.
    return QueryOptionalSupport();
  } catch (...) {
    return false;
  }
}

TCustomProcessorQVXMLWriterClass TCustomImportPreProcessor::GetWriterClass()
{
  return &TCustomProcessorQVXMLWriter::CreateInstance;
}

IntfPtr<IQVXMLWriter> TCustomImportPreProcessor::CreateWriter(IDataStream* AOutStream, TXMLPreProcessorFunction AFunction,
                                                              bool AOnlyThisPlace, INamedVariantListData* AOptions)
{
  switch (AFunction) {
  case xpfImport:
    // An import writes to the output stream. Export to tables uses the writer class with no
    // stream. Plain xpfExport falls to the throw below.
    return IntfPtr<IQVXMLWriter>(NewInterfaced<TQVXMLWriter>(AOutStream, AOnlyThisPlace, AOptions));
  case xpfExportToTables:
    return IntfPtr<IQVXMLWriter>(GetWriterClass()(this, nullptr, AOnlyThisPlace, AOptions));
  default:
    throw Exception(QStringLiteral("%1.CreateWriter: there is no writer for function %2").arg(ClassName()).arg(int(AFunction)));
  }
}

bool TCustomImportPreProcessor::ExecutePreview(IXMLPreProcessorPreviewDataSource* ADataSource, QList<bool>& ASelection)
{
  ASelection.clear();
  // Without a host, the preview counts as accepted, with an empty selection.
  return !FPreProcessorHost || FPreProcessorHost->ShowImportPreview(ADataSource, ASelection);
}

std::unique_ptr<TMemIniFile> TCustomImportPreProcessor::LoadConfig(const QString& AConfig, bool AConfigIsText)
{
  auto ini = std::make_unique<TMemIniFile>();
  if (AConfigIsText) {
    // The format settings are set before the text is parsed, so dates in the text read with the
    // user's formats.
    ini->SetFormatSettings(UserFormatSettings());
    ini->SetText(AConfig);
    return ini;
  }
  // A file name may use $APP$; a name that does not exist after expansion throws.
  const QString fileName = ExpandHostPath(AConfig);
  if (!QFileInfo::exists(fileName))
    throw Exception(QStringLiteral("Configuration file '%1' not found!").arg(fileName));
  return std::make_unique<TMemIniFile>(fileName, UserFormatSettings());
}

bool TCustomImportPreProcessor::LoadWriterParametersFromConfig(IQVXMLWriter* AWriter, const QString& AConfig,
                                                               bool AConfigIsText)
{
  const std::unique_ptr<TMemIniFile> ini = LoadConfig(AConfig, AConfigIsText);
  TQVXMLWriterParams* params = AWriter->Get_Params();
  if (!params)
    throw Exception(QStringLiteral("%1.LoadWriterParameters: the writer has no parameters").arg(ClassName()));
  // [WriterParameter] wins, then [DB], then the writer's current value.
  params->OnlyChanged = ini->ReadBool(WriterParameterSection, QStringLiteral("OnlyChanged"),
                                      ini->ReadBool(QStringLiteral("DB"), QStringLiteral("OnlyChanged"), params->OnlyChanged));
  params->OnlyThisPlace = ini->ReadBool(WriterParameterSection, QStringLiteral("OnlyThisPlace"), params->OnlyThisPlace);
  params->SkipEmptyLookups =
    ini->ReadBool(WriterParameterSection, QStringLiteral("SkipEmptyLookups"), params->SkipEmptyLookups);
  params->ProcessToDate = ini->ReadDateTime(WriterParameterSection, QStringLiteral("ProcessToDate"), params->ProcessToDate);
  params->LastChangedDate =
    ini->ReadDateTime(WriterParameterSection, QStringLiteral("LastChangedDate"), params->LastChangedDate);
  // Appended to the existing list only when the key is present. "a,b" adds two entries, with no
  // trimming.
  if (ini->ValueExists(WriterParameterSection, QStringLiteral("ChildPartExportList")))
    params->ChildPartExportList +=
      ini->ReadString(WriterParameterSection, QStringLiteral("ChildPartExportList"), QString()).split(QLatin1Char(','));
  for (const QString& line : ini->ReadSectionValues(QStringLiteral("PartWriterOptions"))) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // The line is split at the first '=': "a=b=c" sets option "a" to "b=c". A line without '='
    // sets its whole text with an empty value.
    params->SetOption(eq < 0 ? line : line.left(eq), eq < 0 ? QString() : line.mid(eq + 1));
  }
  return true;
}

IMainInterface* TCustomImportPreProcessor::MainInterfaceOutsideRun()
{
  // During a run, the run's interface is used; otherwise the host's global one.
  IMainInterface* main = FMainInterface ? FMainInterface : HostMainInterface();
  if (!main)
    throw Exception(QStringLiteral("%1: the host's main interface is not available").arg(ClassName()));
  return main;
}

QString TCustomImportPreProcessor::ProgramFolder()
{
  // For example, "C:\Prog" becomes "C:/Prog/", so joined names get exactly one slash.
  QString folder = QString(MainInterfaceOutsideRun()->ProgramFolder()).replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (!folder.endsWith(QLatin1Char('/')))
    folder += QLatin1Char('/');
  return folder;
}

TFormatSettings TCustomImportPreProcessor::UserFormatSettings()
{
  return MainInterfaceOutsideRun()->FormatSettings();
}

TDateTime TCustomImportPreProcessor::HostNow()
{
  return MainInterfaceOutsideRun()->Now();
}

QString TCustomImportPreProcessor::ExpandHostPath(const QString& AText)
{
  // $APP$ is matched in any case, together with one slash after it, so "$app$/data" becomes
  // "<folder>/data" without a double slash.
  static const QRegularExpression app(QStringLiteral("\\$APP\\$/?"), QRegularExpression::CaseInsensitiveOption);
  // Backslashes become slashes even when there is no $APP$ in the text.
  QString text = QString(AText).replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (text.contains(app))
    text.replace(app, ProgramFolder());
  return text;
}

QString TCustomImportPreProcessor::ExpandOutputPath(const QString& AConfigured, const QString& ASetting, bool AIsFolder)
{
  const QString path = ExpandHostPath(AConfigured);
  CheckOutputPath(AConfigured, path, ASetting, AIsFolder);
  return path;
}

void TCustomImportPreProcessor::CheckOutputPath(const QString& AConfigured, const QString& APath,
                                                const QString& ASetting, bool AIsFolder)
{
  // An empty setting means no output, so there is nothing to check.
  if (AConfigured.isEmpty())
    return;
  // Matches %APP% as well as $APP$ at the start of the raw setting.
  static const QRegularExpression programFolder(QStringLiteral("^(\\$APP\\$|%APP%)"),
                                                QRegularExpression::CaseInsensitiveOption);
  const QString text = QString(AConfigured).replace(QLatin1Char('\\'), QLatin1Char('/'));
  const auto refuse = [&](const QString& AReason) {
    throw Exception(QStringLiteral("The configured %1 '%2' leaves its folder: %3").arg(ASetting, AConfigured, AReason));
  };
  // A ".." part in either the raw or the expanded path is refused, wherever it would resolve.
  if (text.split(QLatin1Char('/')).contains(QStringLiteral("..")) ||
      QString(APath).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/')).contains(QStringLiteral("..")))
    refuse(QStringLiteral("it climbs out with '..'"));
  // A setting that starts with the program-folder marker and expands under that folder is held to
  // the program folder. A relative path is held to the current folder. An absolute path is not
  // checked further.
  QString anchor;
  if (programFolder.match(text).hasMatch() && APath.startsWith(ProgramFolder()))
    anchor = ProgramFolder();
  else if (QDir::isRelativePath(APath))
    anchor = QDir::currentPath();
  else
    return;  // an absolute folder is the folder it names
  const QString root = QFileInfo(anchor).canonicalFilePath();
  // The deepest folder of the path that exists already, its links resolved: what is created below it
  // stays below it. A file at the end is not followed here (writers refuse a link there themselves).
  QString existing = QDir::cleanPath(AIsFolder ? QFileInfo(APath).absoluteFilePath() : QFileInfo(APath).absolutePath());
  // Climbs to the parent until a folder exists. The loop stops at the root, where path() returns
  // the same text.
  while (!QFileInfo::exists(existing) && existing != QFileInfo(existing).path())
    existing = QFileInfo(existing).path();
  const QString resolved = QFileInfo(existing).canonicalFilePath();
  // The path is refused when either folder cannot be resolved. With a root of "/", anything
  // passes. Otherwise the resolved folder must equal the root or lie below it with a slash
  // between, so "/data/out2" does not count as below "/data/out".
  if (root.isEmpty() || resolved.isEmpty() ||
      (root != QLatin1String("/") && resolved != root && !resolved.startsWith(root + QLatin1Char('/'))))
    refuse(QStringLiteral("'%1' lies outside '%2'").arg(resolved.isEmpty() ? existing : resolved, root.isEmpty() ? anchor : root));
}

void TCustomImportPreProcessor::AddRunStoreFile(const QString& AFileName)
{
  // Names are kept once each, compared as cleaned absolute paths, so "a/../b.txt" and "b.txt" are
  // one entry.
  const QString path = QDir::cleanPath(QFileInfo(AFileName).absoluteFilePath());
  if (!FRunStoreFiles.contains(path))
    FRunStoreFiles.append(path);
}

void TCustomImportPreProcessor::SetConfiguredErrorLogFile(const QString& AConfigured)
{
  // The configured name is expanded and must not leave its folder before the log opens.
  SetErrorLogFile(ExpandOutputPath(AConfigured, QStringLiteral("[QVXML] ErrorLogFile"), false));
}

QString TCustomImportPreProcessor::GetConfigEntryValue(const QString& AConfigValue, TDataTableSettings*)
{
  // Empty values and values that are no function macro are returned as they are.
  if (AConfigValue.isEmpty() || !FFunctionMacroHandler.IsFunctionMacro(AConfigValue))
    return AConfigValue;
  bool isXMLText = false;
  return FFunctionMacroHandler.Execute(AConfigValue, nullptr, isXMLText).toString();
}

void TCustomImportPreProcessor::ProgressStart(int ACount)
{
  // A new progress run starts at position 0.
  FProgressPosition = 0;
  FProgressCount = ACount;
  if (FPreProcessorHost)
    FPreProcessorHost->ProgressStart(ACount, FProgressHandle);
}

void TCustomImportPreProcessor::CheckCancel()
{
  // Reports the last step again, so the host can signal a cancel without the progress moving.
  ProgressStep(FProgressPosition, FProgressCount);
}

void TCustomImportPreProcessor::ProgressStep(int APosition, int ACount)
{
  FProgressPosition = APosition;
  FProgressCount = ACount;
  if (!FPreProcessorHost)
    return;
  bool cancel = false;
  FPreProcessorHost->ProgressStep(FProgressHandle, APosition, ACount, cancel);
  // A cancel from the host calls Abort from inside whatever work is checking for it.
  if (cancel)
    Abort();
}

void TCustomImportPreProcessor::ProgressEnd()
{
  if (FPreProcessorHost)
    FPreProcessorHost->ProgressEnd(FProgressHandle);
  // The handle is reset even without a host.
  FProgressHandle = -1;
}

void TCustomImportPreProcessor::SetErrorLogFile(const QString& AFileName)
{
  // Any previous log is closed first. An empty name turns logging off.
  FErrorLog.reset();
  FErrorLogFile = AFileName;
  if (AFileName.isEmpty())
    return;
  auto log = std::make_unique<QFile>();
  const QString folder = QFileInfo(AFileName).absolutePath();
  QString error;
  // The folder is created first. If creating or opening fails, this throws and FErrorLog stays
  // empty.
  if (!QDir().mkpath(folder))
    error = QStringLiteral("cannot create its folder");
  else
    OpenOwnerFile(*log, AFileName, true, error);
  if (!error.isEmpty())
    throw Exception(QStringLiteral("Cannot open the error log file '%1': %2").arg(AFileName, error));
  FErrorLog = std::move(log);
}

void TCustomImportPreProcessor::LogErrorToFile(const QString& AErrorMessage)
{
  if (!FErrorLog)
    return;
  QString stamp;
  try {
    // A failing host clock still gives an entry, stamped "(no time: ...)" instead of a time.
    stamp = DateTimeToStr(HostNow(), UserFormatSettings());
  } catch (const std::exception& E) {
    stamp = QStringLiteral("(no time: %1)").arg(QString::fromUtf8(E.what()));
  }
  // One entry, one line: line breaks within (a statement's text may hold them) are written escaped.
  QString line = stamp + QStringLiteral(" - ") + FCaption + QStringLiteral(": ") + AErrorMessage;
  line.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
  // Each entry ends with CR LF.
  line += QStringLiteral("\r\n");
  FErrorLog->write(line.toUtf8());
  // Flushed after each entry, so every line is written out before the run goes on.
  FErrorLog->flush();
}

std::unique_ptr<TDataTableSettings> TCustomImportPreProcessor::CreateMainTableSettings(TXMLPreProcessorFunction AFunction)
{
  // The main table's settings have an empty name and no parent table.
  return std::unique_ptr<TDataTableSettings>(FDataTableSettingsClass(this, QString(), AFunction, nullptr));
}
