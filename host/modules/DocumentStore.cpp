/*
 * Stores a file to a named document target from name/value pairs. A pair that names a target
 * property is checked and typed: a look-up takes a record id above 0, a list value must be in the
 * list refreshed through the client. Any other pair becomes a plain attribute. Every look-up
 * property must be given; then the target's client stores the document and answers where it went.
 */
#include "host/modules/DocumentStore.h"

#include "host/modules/CVBDocumentTargetClient.h"

#include "host/rtl/Exceptions.h"

#include <QFileInfo>

QString TDocumentStore::Store(const QString& ATargetIdentifier, const QList<QPair<QString, QString>>& AValues, const QString& AFileName,
                              bool AMoveDocument) {
  TCVBDocumentTarget* target = TCVBDocumentTargetClient::FindTarget(ATargetIdentifier);
  if (!target) throw Exception(QStringLiteral("There is no document target %1").arg(ATargetIdentifier));
  const QFileInfo file(AFileName);
  if (!file.isFile()) throw Exception(QStringLiteral("The document \"%1\" does not exist").arg(AFileName));
  TDocumentAttributeValues values;
  // The absolute path keeps the client independent of the current folder.
  values.FileName = file.absoluteFilePath();
  for (const auto& [name, value] : AValues) {
    TCVBDocumentTargetProp* prop = target->TargetPropByIdentifier(name);
    if (!prop) {
      values.Attributes.insert(name, value);
      continue;
    }
    if (prop->Kind == dtpLookup) {
      bool ok = false;
      // Blanks around the id are ignored; "0", "-3" or "abc" are refused.
      const qint64 id = value.trimmed().toLongLong(&ok);
      if (!ok || id < 1)
        throw Exception(QStringLiteral("%1 takes the id of a record of \"%2\", not \"%3\"").arg(prop->Identifier, prop->LookupTable, value));
      values.PropertyValues.insert(prop->Identifier, id);
    } else {
      // The list is refilled before each check so the value is tested against current data; the
      // test is exact and case-sensitive.
      target->Client->InvalidateValueList(*target, *prop);
      if (!prop->ValueList.contains(value))
        throw Exception(QStringLiteral("%1 takes one of \"%2\", not \"%3\"").arg(prop->Identifier, prop->ValueList.join(QStringLiteral("\", \"")), value));
      values.PropertyValues.insert(prop->Identifier, value);
    }
  }
  // Value-list properties may be left out; only look-ups are required.
  for (const TCVBDocumentTargetProp& prop : target->TargetProps)
    if (prop.Kind == dtpLookup && !values.PropertyValues.contains(prop.Identifier))
      throw Exception(QStringLiteral("The document target needs %1 (a record of \"%2\")").arg(prop.Identifier, prop.LookupTable));
  // Raises when the client has no OnStoreDocument.
  target->Client->StoreDocument(*target, values, AMoveDocument);
  return values.StoredTo;
}
