/*
 * Holds one table's configuration read from an INI file. SetConfig loads the names, value
 * processing, line sections and binary options, then the detail tables, which load their own
 * subtrees inside it. A detail table reads sections prefixed with its name and an underscore. Each
 * table also keeps its writer and a lazily made store for its last-changed date, which
 * SaveConfigStores writes for the whole tree.
 */
#include "src/components/DataTableSettings.h"

#include "host/qvxml/FileNameConversion.h"
#include "host/qvxml/MemIniFile.h"
#include "host/rtl/Exceptions.h"
#include "src/components/ConfigStoreIniFile.h"
#include "src/components/CustomProcessorQVXMLWriter.h"
#include "src/components/_CustomImportPreProcessor.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

// Gives the part before the first '=', or the whole line when there is none.
QString LineKey(const QString& ALine)
{
  const qsizetype eq = ALine.indexOf(QLatin1Char('='));
  return eq < 0 ? ALine : ALine.left(eq);
}

// Adds '/' only when it is missing: "out" gives "out/", "out/" stays as it is.
QString WithTrailingSlash(const QString& AFolder)
{
  return AFolder.endsWith(QLatin1Char('/')) ? AFolder : AFolder + QLatin1Char('/');
}

}  // namespace

TDataTableSettings::TDataTableSettings(TCustomImportPreProcessor* AProcessor, const QString& ADetailConfigPartName,
                                       TXMLPreProcessorFunction AFunction, TDataTableSettings* AParent)
  : FProcessor(AProcessor), FDetailConfigPartName(ADetailConfigPartName), FParent(AParent), FFunction(AFunction)
{
}

TDataTableSettings::~TDataTableSettings() = default;

TDataTableSettings* TDataTableSettings::CreateInstance(TCustomImportPreProcessor* AProcessor,
                                                       const QString& ADetailConfigPartName,
                                                       TXMLPreProcessorFunction AFunction, TDataTableSettings* AParent)
{
  return new TDataTableSettings(AProcessor, ADetailConfigPartName, AFunction, AParent);
}

QString TDataTableSettings::Prefix() const
{
  // A master table uses no prefix; detail "Pos" uses "Pos_".
  return IsMaster() ? QString() : FDetailConfigPartName + QLatin1Char('_');
}

void TDataTableSettings::SetConfig(TMemIniFile* AConfig)
{
  // A null config is only stored; a real one loads this table, then its details, each of which
  // loads its own subtree.
  FConfig = AConfig;
  if (!FConfig)
    return;
  LoadSettings(FFunction);
  LoadDetails();
}

TDataTableSettings* TDataTableSettings::AddDetailDataTable(const QString& ADetailConfigPartName)
{
  // Uses the processor's settings class, so details of dataset tables are dataset table settings,
  // owned by FDetailDataTables.
  FDetailDataTables.emplace_back(
    FProcessor->DataTableSettingsClass()(FProcessor, ADetailConfigPartName, FFunction, this));
  return FDetailDataTables.back().get();
}

TDataTableSettings* TDataTableSettings::GetDetailDataTableByPartName(const QString& APartName) const
{
  // Case-sensitive; the first match wins.
  for (const auto& detail : FDetailDataTables)
    if (detail->FXMLPartName == APartName)
      return detail.get();
  return nullptr;
}

QStringList TDataTableSettings::SectionLines(const QString& AName) const
{
  return FConfig->ReadSectionValues(Section(AName));
}

bool TDataTableSettings::ImportPreview() const
{
  // These read the fixed sections Settings and DB without the table prefix, so every table of a
  // configuration gives the same answer.
  return FConfig->ReadBool(QStringLiteral("Settings"), QStringLiteral("ImportPreview"), false);
}

bool TDataTableSettings::OnlyChanged() const
{
  return FConfig->ReadBool(QStringLiteral("DB"), QStringLiteral("OnlyChanged"), false);
}

bool TDataTableSettings::OnlyThisPlace() const
{
  return FConfig->ReadBool(QStringLiteral("DB"), QStringLiteral("OnlyThisPlace"), false);
}

bool TDataTableSettings::UpdateLastChanged() const
{
  return FConfig->ReadBool(QStringLiteral("DB"), QStringLiteral("UpdateLastChanged"), false);
}

QString TDataTableSettings::LastChangedParamName() const
{
  return FConfig->ReadString(QStringLiteral("DB"), QStringLiteral("LastChangedParamName"), QString());
}

void TDataTableSettings::LoadSettings(TXMLPreProcessorFunction AFunction)
{
  // LoadNames comes first and throws without a PartName. LoadBinarySettings and the mode options
  // come after LoadLineSections, because ProcessingOption reads FProcessingOptions, which is
  // filled there.
  LoadNames();
  LoadFieldValueProcessing(AFunction);
  LoadLineSections(AFunction);
  LoadBinarySettings();
  // Any non-zero integer turns tree mode on; a missing or non-numeric value gives 0.
  FIsTree = ProcessingOption(QStringLiteral("treemode")).toInt() != 0;
  bool ok = false;
  // "2" gives TDetailMode(2); a missing or non-numeric value gives dmInsideItem.
  const int detailMode = ProcessingOption(QStringLiteral("detailmode")).toInt(&ok);
  FDetailMode = ok ? TDetailMode(detailMode) : dmInsideItem;
  FTreeRootParams = SectionLines(QStringLiteral("TreeRootParams"));
}

void TDataTableSettings::LoadFieldValueProcessing(TXMLPreProcessorFunction AFunction)
{
  // All of these read sections with this table's prefix; the filter expressions also depend on
  // import or export.
  FFieldSplitting.LoadFromINI(*FConfig, Prefix());
  FReplacements.LoadFormINI(*FConfig, Prefix());
  FFieldValueManipulator.LoadFormINI(*FConfig, Prefix());
  FFilterExpressions.LoadFromINI(*FConfig, Prefix(), AFunction);
  FLookupExportModes.LoadFormINI(*FConfig, Prefix());
}

void TDataTableSettings::LoadNames()
{
  const QString section = Section(QStringLiteral("QVXML"));
  FXMLPartName = FConfig->ReadString(section, QStringLiteral("PartName"), QString());
  if (FXMLPartName.isEmpty())
    throw Exception(QStringLiteral("PartName for QVXML not found in configuration!"));
  // The item name defaults to the part name plus "_item", so "Orders" gives "Orders_item".
  // StorePath defaults to the program folder plus "qvxml" and is expanded, with the section and
  // key named for messages.
  FXMLRowName = FConfig->ReadString(section, QStringLiteral("ItemName"), FXMLPartName + QStringLiteral("_item"));
  FConfigUID = FConfig->ReadString(section, QStringLiteral("UID"), QString());
  FStorePath = FProcessor->ExpandOutputPath(
    FConfig->ReadString(section, QStringLiteral("StorePath"), FProcessor->ProgramFolder() + QStringLiteral("qvxml")),
    QStringLiteral("[%1] StorePath").arg(section), true);
}

void TDataTableSettings::LoadLineSections(TXMLPreProcessorFunction AFunction)
{
  FMapping = SectionLines(QStringLiteral("Mapping"));
  // Duplicates are refused right after reading, before any other section.
  CheckMappingKeys();
  // An import uses ConstantValuesImport when that section exists, even empty, and ConstantValues
  // otherwise; an export reads only ConstantValuesExport.
  if (AFunction == xpfImport) {
    const bool hasImport = FConfig->SectionExists(Section(QStringLiteral("ConstantValuesImport")));
    FConstValues = SectionLines(hasImport ? QStringLiteral("ConstantValuesImport") : QStringLiteral("ConstantValues"));
  } else {
    FConstValues = SectionLines(QStringLiteral("ConstantValuesExport"));
  }
  FXMLOptions = SectionLines(QStringLiteral("QVXML Options"));
  FDeleteSources = SectionLines(QStringLiteral("DeleteSources"));
  FSyncSources = SectionLines(QStringLiteral("SyncSources"));
  FProcessingOptions = SectionLines(QStringLiteral("ProcessingOptions"));
  FDeleteRecordCommands = SectionLines(QStringLiteral("DeleteRecordCommands"));
  FWriterOptions = SectionLines(QStringLiteral("WriterOptions"));
}

// A field is mapped once: of two lines for it only the first would act, so the second is refused, naming
// both lines (field names match without regard to case, as they are looked up).
void TDataTableSettings::CheckMappingKeys() const
{
  // Keys are trimmed and case-folded, so " Name=A" and "name=B" clash. The line numbers come by
  // index, and value() gives 0 when there are fewer numbers than lines.
  const QList<int> numbers = FConfig->ReadSectionLineNumbers(Section(QStringLiteral("Mapping")));
  QHash<QString, int> first;  // by folded field name: the index of its first line
  for (int i = 0; i < FMapping.size(); ++i) {
    const QString key = LineKey(FMapping[i]).trimmed();
    const auto found = first.constFind(key.toCaseFolded());
    if (found == first.cend()) {
      first.insert(key.toCaseFolded(), i);
      continue;
    }
    throw Exception(QStringLiteral("[%1] line %2: the field '%3' is mapped already at line %4; a field takes one attribute")
                      .arg(Section(QStringLiteral("Mapping")))
                      .arg(numbers.value(i))
                      .arg(key)
                      .arg(numbers.value(*found)));
  }
}

QString TDataTableSettings::ProcessingOption(const QString& AName, const QString& ADefault) const
{
  // The first line whose untrimmed key matches without regard to case wins, and its value is
  // everything after the first '='. A line without '=' returns the whole line, since indexOf gives
  // -1.
  for (const QString& line : FProcessingOptions)
    if (LineKey(line).compare(AName, Qt::CaseInsensitive) == 0)
      return line.mid(line.indexOf(QLatin1Char('=')) + 1);
  return ADefault;
}

void TDataTableSettings::LoadBinarySettings()
{
  // An explicit keylocatemode wins; only when it yields rlmNone does a non-empty keyfields switch
  // to key-field locating.
  FRecordLocateMode = TQVXMLRecordLocateMode(ProcessingOption(QStringLiteral("keylocatemode")).toInt());
  if (FRecordLocateMode == rlmNone && !ProcessingOption(QStringLiteral("keyfields")).isEmpty())
    FRecordLocateMode = rlmKeyFields;
  FBinaryHandlingMode = TextToQVXMLBinaryHandlingMode(ProcessingOption(QStringLiteral("binaryhandlingmode")));
  FSourceBinaryDataEncoding = TextToQVXMLDataEncoding(ProcessingOption(QStringLiteral("sourcebinaryencoding")));
  QString path = ProcessingOption(QStringLiteral("binaryattachementpath"));
  if (!path.isEmpty())
    path = FProcessor->ExpandOutputPath(path, QStringLiteral("binaryattachementpath"), true);
  // Only attachment-file mode gets a default folder: the first input file's folder, or the temp
  // folder when there is none. Other modes keep an empty path.
  if (FBinaryHandlingMode == qbhAttachmentFile && path.isEmpty()) {
    // The input reference may list several files, one per line: the first one's folder.
    const QString firstFile = InFile().section(QLatin1Char('\n'), 0, 0).trimmed();
    path = firstFile.isEmpty() ? QDir::tempPath() : QFileInfo(firstFile).absolutePath();
  }
  // The folder is created along with any missing parents, and a failure throws. It is stored with
  // a trailing slash so file names can be appended directly.
  if (!path.isEmpty()) {
    if (!QDir().mkpath(path))
      throw Exception(QStringLiteral("Cannot create the attachment folder '%1'").arg(path));
    path = WithTrailingSlash(path);
  }
  FBinaryAttachementPath = path;
}

void TDataTableSettings::LoadDetails()
{
  // Only each line's key names a detail, and its value is ignored. The name is checked before the
  // detail is created and loaded.
  for (const QString& line : SectionLines(QStringLiteral("DetailParts"))) {
    const QString name = LineKey(line);
    CheckDetailPath(name);
    AddDetailDataTable(name)->SetConfig(FConfig);
  }
}

void TDataTableSettings::CheckDetailPath(const QString& ADetailConfigPartName) const
{
  QStringList path;
  bool cycle = false;
  // Walks from this table up to the master, building a readable path and flagging a cycle when the
  // new name equals any name on it, case-insensitively. For example, adding "A" under master > A >
  // B throws with "main table > A > B".
  for (const TDataTableSettings* table = this; table; table = table->FParent) {
    path.prepend(table->IsMaster() ? QStringLiteral("main table") : table->FDetailConfigPartName);
    cycle = cycle || table->FDetailConfigPartName.compare(ADetailConfigPartName, Qt::CaseInsensitive) == 0;
  }
  if (cycle)
    throw Exception(QStringLiteral("[%1DetailParts] names '%2', which is already on its own path (%3)")
                      .arg(Prefix(), ADetailConfigPartName, path.join(QStringLiteral(" > "))));  if (path.size() > MaxDetailDepth)
    throw Exception(QStringLiteral("[%1DetailParts] names '%2' deeper than %3 levels of detail parts (%4)")
                      .arg(Prefix(), ADetailConfigPartName)
                      .arg(MaxDetailDepth)
                      .arg(path.join(QStringLiteral(" > "))));
  // The counter lives on the master, so MaxDetailParts limits the whole tree, not each parent.
  const TDataTableSettings* master = this;
  while (master->FParent)
    master = master->FParent;
  if (++master->FDetailCount > MaxDetailParts)
    throw Exception(QStringLiteral("[%1DetailParts] names '%2': a configuration holds at most %3 detail parts")
                      .arg(Prefix(), ADetailConfigPartName)
                      .arg(MaxDetailParts));
}

QString TDataTableSettings::StoreFileName() const
{
  // Uses the UID, or else the Application key of the QVXML section. With neither there is no store
  // file. For example, UID "orders" with StorePath "/data/qvxml" gives "/data/qvxml/orders.store".
  QString name = FConfigUID;
  if (name.isEmpty())
    name = FConfig ? FConfig->ReadString(Section(QStringLiteral("QVXML")), QStringLiteral("Application"), QString())
                   : QString();
  if (name.isEmpty())
    return QString();
  return WithTrailingSlash(FStorePath) + MakeValidFileName(name, 260) + QStringLiteral(".store");
}

TConfigStoreIniFile* TDataTableSettings::ConfigStore()
{
  // Made once. Without a file name the store has no file, and SaveConfigStores then never writes
  // it.
  if (!FConfigStore) {
    const QString fileName = StoreFileName();
    FConfigStore = fileName.isEmpty() ? std::make_unique<TConfigStoreIniFile>()
                                      : std::make_unique<TConfigStoreIniFile>(fileName);
    FConfigStore->SetFormatSettings(FProcessor->UserFormatSettings());
  }
  return FConfigStore.get();
}

TDateTime TDataTableSettings::LastChangedDate()
{
  // MinDateTime when nothing is stored yet.
  return ConfigStore()->ReadDateTime(LastChangedDateSection(), LastChangedDateIdent(), MinDateTime);
}

void TDataTableSettings::SetLastChangedDate(TDateTime ADate)
{
  ConfigStore()->WriteDateTime(LastChangedDateSection(), LastChangedDateIdent(), ADate);
}

void TDataTableSettings::SaveConfigStores()
{
  // Writes only a modified store that has a file, then recurses into every detail table.
  if (FConfigStore && FConfigStore->Modified() && !FConfigStore->FileName().isEmpty())
    FConfigStore->UpdateFile();
  for (const auto& detail : FDetailDataTables)
    detail->SaveConfigStores();
}

TCustomProcessorQVXMLWriter* TDataTableSettings::XMLWriter() const { return FXMLWriterObject; }

void TDataTableSettings::SetXMLWriter(TCustomProcessorQVXMLWriter* AWriter)
{
  // FXMLWriter holds the interface and FXMLWriterObject the class pointer that XMLWriter returns.
  // Both are set before AttachDataTableSettings, so the writer sees itself as the table's writer
  // and attaches instead of calling back here.
  FXMLWriter = IntfPtr<IQVXMLWriter>(AWriter);
  FXMLWriterObject = AWriter;
  if (AWriter)
    AWriter->AttachDataTableSettings(this);
}
