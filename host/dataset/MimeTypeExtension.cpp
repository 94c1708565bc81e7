/*
 * Returns a MIME type's preferred suffix with a dot, or empty when Qt's database gives none.
 */
#include "host/dataset/MimeTypeExtension.h"

#include <QMimeDatabase>

QString MimeTypeToFileExtension(const QString& AMimeType)
{
  const QMimeType type = QMimeDatabase().mimeTypeForName(AMimeType.trimmed().toLower());
  if (!type.isValid() || type.preferredSuffix().isEmpty())
    return QString();
  return QLatin1Char('.') + type.preferredSuffix();
}
