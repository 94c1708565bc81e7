/*
 * Reads import definitions from INI files that have an [Import] section. Relative paths are
 * resolved against the definition's own folder, and switches become optional booleans, so callers
 * decide the default when a key is missing. Find loads every "*.qvximport" file of a folder in
 * name order until one's normalized ID matches. Because Load raises on a bad file, a broken file
 * met before the match stops the search. DefaultFolder supplies Find's folder when the caller
 * gives none.
 */
#include "host/dataimport/DataImportDefinition.h"
#include "host/dataimport/DataImportSummary.h"

#include "host/qvxml/MemIniFile.h"
#include "host/rtl/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

const QString Section = QStringLiteral("Import");

// Trims and upper-cases the ID, then adds braces unless it already starts with '{'. So " abc " and
// "{ABC}" both become "{ABC}", and an empty ID becomes "{}".
QString NormalID(QString AID)
{
  AID = AID.trimmed().toUpper();
  if (!AID.startsWith(QLatin1Char('{')))
    AID = QLatin1Char('{') + AID + QLatin1Char('}');
  return AID;
}

// A missing key gives nullopt, so each caller picks its own default. Any present value other than
// "0" after trimming counts as true, an empty value included.
std::optional<bool> Switch(const TMemIniFile& AIni, const QString& AKey)
{
  if (!AIni.ValueExists(Section, AKey))
    return std::nullopt;
  return AIni.ReadString(Section, AKey, QString()).trimmed() != QLatin1String("0");
}

}  // namespace

TDataImportDefinition TDataImportDefinition::Load(const QString& AFileName)
{
  const QFileInfo info(AFileName);
  if (!info.isFile())
    throw Exception(QStringLiteral("import definition '%1' does not exist").arg(AFileName));
  const TMemIniFile ini(AFileName);
  if (!ini.SectionExists(Section))
    throw Exception(QStringLiteral("import definition '%1' has no [%2] section").arg(AFileName, Section));
  const QDir folder = info.absoluteDir();
  const auto path = [&](const QString& AValue) {
    // Backslashes become slashes first, so Windows-style entries resolve on any platform. An empty
    // value stays empty instead of turning into the folder itself. cleanPath folds "..": in /defs,
    // "..\bin\x.qip" gives /bin/x.qip, and absolute values keep their own root.
    const QString value = QString(AValue).replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed();
    return value.isEmpty() ? value : QDir::cleanPath(folder.absoluteFilePath(value));
  };
  TDataImportDefinition definition;
  definition.FileName = info.absoluteFilePath();
  definition.ID = NormalID(ini.ReadString(Section, QStringLiteral("ID"), QString()));
  // With no Caption, "orders.v2.qvximport" gives "orders.v2", because only the last suffix is
  // dropped.
  definition.Caption = ini.ReadString(Section, QStringLiteral("Caption"), info.completeBaseName());
  definition.PreProcessor = path(ini.ReadString(Section, QStringLiteral("PreProcessor"), QString()));
  definition.Config = path(ini.ReadString(Section, QStringLiteral("Config"), QString()));
  // Inputs are separated by ';' and empty entries are skipped; each is resolved like the other
  // paths.
  for (const QString& input : ini.ReadString(Section, QStringLiteral("Inputs"), QString()).split(QLatin1Char(';'), Qt::SkipEmptyParts))
    definition.Inputs << path(input);
  definition.UpdateCheck = Switch(ini, QStringLiteral("UpdateCheck"));
  definition.ModifyExisting = Switch(ini, QStringLiteral("ModifyExisting"));
  for (const QString& collection : ini.ReadString(Section, QStringLiteral("Collections"), QString()).split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (!collection.trimmed().isEmpty())
      definition.Collections << collection.trimmed();
  // Import defaults to allowed and Export to not allowed, as the header's comment on these keys
  // states.
  definition.AllowImport = Switch(ini, QStringLiteral("Import")).value_or(true);
  definition.AllowExport = Switch(ini, QStringLiteral("Export")).value_or(false);
  definition.DataFileExt = ini.ReadString(Section, QStringLiteral("DataFileExt"), QStringLiteral(".qvxml")).trimmed();
  // "csv" is stored as ".csv"; an explicitly empty value stays empty and gets no dot.
  if (!definition.DataFileExt.isEmpty() && !definition.DataFileExt.startsWith(QLatin1Char('.')))
    definition.DataFileExt.prepend(QLatin1Char('.'));
  definition.AskForFile = Switch(ini, QStringLiteral("AskForFile")).value_or(true);
  definition.PartName = ini.ReadString(Section, QStringLiteral("Part"), QString()).trimmed();
  for (const QString& table : ini.ReadString(Section, QStringLiteral("InsertLookups"), QString()).split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (!table.trimmed().isEmpty())
      definition.InsertLookups << table.trimmed();
  // Checked only after everything is read, so a pre-processor without a Config is rejected however
  // the keys are ordered.
  if (!definition.PreProcessor.isEmpty() && definition.Config.isEmpty())
    throw Exception(QStringLiteral("import definition '%1' names a pre-processor but no Config").arg(AFileName));
  return definition;
}

TDataImportDefinition TDataImportDefinition::Find(const QString& AID, const QString& AFolder)
{
  const QString id = NormalID(AID);
  const QDir folder(AFolder);
  // Sorted by name, so when two files share an ID, the alphabetically first one wins.
  const QStringList files = folder.entryList({QStringLiteral("*.qvximport")}, QDir::Files, QDir::Name);
  for (const QString& file : files) {
    const TDataImportDefinition definition = Load(folder.absoluteFilePath(file));
    if (definition.ID == id)
      return definition;
  }
  // The message shows the normalized ID and the folder in native separators.
  throw Exception(DataImportText("NoDefinition").arg(id, QDir::toNativeSeparators(folder.absolutePath())));
}

QString TDataImportDefinition::DefaultFolder()
{
  // A non-empty variable is returned as it stands, without checking that the folder exists.
  const QString configured = qEnvironmentVariable("NWM_QVXML_DIR");
  if (!configured.isEmpty())
    return configured;
  return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("qvxml"));
}
