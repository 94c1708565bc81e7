/*
 * Files documents in a folder per record under a root taken from an environment variable or the
 * application's data folder. StoreDocument checks that the table exists and that the caller can
 * see the record. It then sets the folder through SetPathToRecordDocuments, which keeps it in
 * FPath, and passes the file to CopyDocument. CopyDocument copies under a free name and removes
 * the original only after a complete copy.
 */
#include "host/dataimport/DocAdminPlugin.h"

#include "host/framework/HostDatabase.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/rtl/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString TDocAdminPlugin::Root()
{
  const QString configured = qEnvironmentVariable("NWM_DOCUMENTS_DIR");
  return configured.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/documents")
                              : configured;
}

void TDocAdminPlugin::SetPathToRecordDocuments(const QString& ASchema, qint64 AID, const QString& ASubPath, bool ACreate)
{
  QString table = ASchema;
  // The prefix is 7 characters long, so "@table:Orders" becomes "Orders", which is then
  // lowercased. With AID 42 the folder is <root>/orders/42.
  if (table.startsWith(QLatin1String("@table:"), Qt::CaseInsensitive))
    table = table.mid(7);
  FPath = QDir(Root()).absoluteFilePath(QStringLiteral("%1/%2").arg(table.toLower()).arg(AID));
  if (!ASubPath.isEmpty())
    FPath = QDir(FPath).absoluteFilePath(ASubPath);
  if (ACreate)
    QDir().mkpath(FPath);
}

QString TDocAdminPlugin::CopyDocument(const QString& AFileName, const QString& AFolder, bool AMove)
{
  const QFileInfo source(AFileName);
  if (!source.isFile()) throw Exception(QStringLiteral("The document \"%1\" does not exist").arg(AFileName));
  if (!QDir().mkpath(AFolder)) throw Exception(QStringLiteral("Cannot create the folder \"%1\"").arg(AFolder));
  QString target = QDir(AFolder).absoluteFilePath(source.fileName());
  // Counts from 2, so a taken "report.pdf" becomes "report (2).pdf", then "report (3).pdf". A file
  // without a suffix gets no dot.
  for (int n = 2; QFileInfo::exists(target); ++n)
    target = QDir(AFolder).absoluteFilePath(QStringLiteral("%1 (%2)%3").arg(source.completeBaseName()).arg(n)
                                                .arg(source.suffix().isEmpty() ? QString() : u'.' + source.suffix()));
  // A copy whose size differs from the source counts as failed and is removed, so no partial file
  // stays behind.
  if (!QFile::copy(AFileName, target) || QFileInfo(target).size() != source.size()) {
    QFile::remove(target);
    throw Exception(QStringLiteral("Cannot copy the document \"%1\" to \"%2\"").arg(AFileName, AFolder));
  }
  // The original is removed only after the copy is in place. If that removal fails, the copy stays
  // and the exception names both files.
  if (AMove && !QFile::remove(AFileName))
    throw Exception(QStringLiteral("The document was stored as \"%1\" but \"%2\" could not be removed").arg(target, AFileName));
  return target;
}

QString TDocAdminPlugin::StoreDocument(const QString& APluginGUID, const QString& ASchema, qint64 ARecordID, qint64 AFolderID,
                                       const QString& AFileName, bool AMoveDocument)
{
  QString table = ASchema;
  if (table.startsWith(QLatin1String("@table:"), Qt::CaseInsensitive)) table = table.mid(7);
  TDatabase& database = HostDatabaseRef();
  if (!database.Catalogue().SchemaExists(table)) throw Exception(QStringLiteral("There is no table \"%1\" to file documents on").arg(table));
  {
    // As the caller sees the table: a record hidden from the caller takes no documents from the caller.
    TQVCustomRecordSet rs(database, QStringLiteral("@table:") + table);
    const QString key = database.Catalogue().Schema(table).KeyField;
    rs.SetSelectFields({key});
    rs.Filters().AddFilter(key, ARecordID);
    // Ids below 1 never open the set and are refused as naming no record.
    if (ARecordID > 0) rs.Open();
    if (ARecordID < 1 || rs.RecordCount() == 0)
      throw Exception(QStringLiteral("No document stored: table \"%1\" has no record %2").arg(table).arg(ARecordID));
  }
  SetPlugin(APluginGUID);
  SetPathToRecordDocuments(table, ARecordID, AFolderID > 0 ? QString::number(AFolderID) : QString(), false);
  return CopyDocument(AFileName, FPath, AMoveDocument);
}
