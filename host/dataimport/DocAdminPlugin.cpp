#include "host/dataimport/DocAdminPlugin.h"

#include <QDir>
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
  if (table.startsWith(QLatin1String("@table:"), Qt::CaseInsensitive))
    table = table.mid(7);
  FPath = QDir(Root()).absoluteFilePath(QStringLiteral("%1/%2").arg(table.toLower()).arg(AID));
  if (!ASubPath.isEmpty())
    FPath = QDir(FPath).absoluteFilePath(ASubPath);
  if (ACreate)
    QDir().mkpath(FPath);
}
