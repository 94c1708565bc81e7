#include "host/dataimport/QVLookupInfo.h"

#include "host/data/CatalogueSchema.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/rtl/Exceptions.h"

qint64 TQVLookupInfo::SingleQueryDBID(TDatabase& ADatabase, const TCatalogueField& AField, const QString& AText)
{
  if (!AField.IsLookup())
    throw Exception(QStringLiteral("Field '%1' has no look-up").arg(AField.Name));
  const QString text = AText.trimmed();
  if (text.isEmpty())
    return -1;
  TClientSQL sql(ADatabase, AField.LookupTable, csaSelect);
  sql.AddField(QStringLiteral("id"));
  sql.Filters().AddFilter(AField.LookupDisplayField, text);
  sql.Execute();
  if (sql.Rows().isEmpty())
    return -1;
  if (sql.Rows().size() > 1)
    throw Exception(QStringLiteral("Field '%1': %2 rows of '%3' are named '%4'")
                        .arg(AField.Name)
                        .arg(sql.Rows().size())
                        .arg(AField.LookupTable, text));
  return sql.Rows().first().value(0).toLongLong();
}
