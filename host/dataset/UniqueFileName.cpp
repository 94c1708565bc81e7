#include "host/dataset/UniqueFileName.h"

#include "host/rtl/Exceptions.h"

#include <QDir>
#include <QTemporaryFile>

QString CreateUniqueFile(const QString& AFolder, const QString& ASuffix)
{
  // The suffix must not carry a folder part: the file stays inside AFolder.
  QString suffix = ASuffix;
  suffix.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
  QTemporaryFile file(QDir(AFolder).filePath(QStringLiteral("nwmXXXXXX") + suffix));
  file.setAutoRemove(false);
  if (!file.open())
    throw Exception(QStringLiteral("Cannot create a file in folder '%1': %2").arg(AFolder, file.errorString()));
  return file.fileName();
}
