/*
 * Renames imported names for a table named "adresses" (in any case): MapFieldName maps one name,
 * MapFieldNames maps a list in its order, and MapAttributeNames maps each attribute's name before
 * its first "--", keeping the suffix. Every other table gets its input back unchanged.
 */
#include "host/dataimport/RecordImportNames.h"

QString MapFieldName(const QString& ATable, const QString& AName)
{
  if (ATable.compare(QLatin1String("adresses"), Qt::CaseInsensitive) != 0)
    return AName;
  // The compare is case-sensitive and each rename happens once, so "Name" passes unchanged and
  // "surname" becomes "name" without then becoming "firstname".
  if (AName == QLatin1String("name"))
    return QStringLiteral("firstname");
  if (AName == QLatin1String("surname"))
    return QStringLiteral("name");
  return AName;
}

QStringList MapFieldNames(const QString& ATable, const QStringList& ANames)
{
  QStringList result;
  for (const QString& name : ANames)
    result << MapFieldName(ATable, name);
  return result;
}

TXMLDataStore MapAttributeNames(const QString& ATable, const TXMLDataStore& AData)
{
  if (ATable.compare(QLatin1String("adresses"), Qt::CaseInsensitive) != 0)
    return AData;
  TXMLDataStore result = AData;
  for (int i = 0; i < result.Count(); ++i) {
    QString& name = result.Entry(i).Name;
    // With a suffix, only the base is mapped: "surname--refid" becomes "name--refid".
    const int dashes = name.indexOf(QLatin1String("--"));
    const QString base = dashes < 0 ? name : name.left(dashes);
    const QString rest = dashes < 0 ? QString() : name.mid(dashes);
    name = MapFieldName(ATable, base) + rest;
  }
  return result;
}
