#include "host/data/DoubletCheck.h"

#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/rtl/Exceptions.h"

#include <QMap>
#include <QSet>
#include <algorithm>

TDoubletCheck::TDoubletCheck(TDatabase& ADb, QString ASchema, QStringList ACompareFields)
    : FDb(ADb), FSchema(std::move(ASchema)), FCompareFields(std::move(ACompareFields)) {}

QList<QList<qint64>> TDoubletCheck::Groups() const {
  const TCatalogueSchema& schema = FDb.Catalogue().Schema(FSchema);
  if (!schema.HasKey()) throw Exception(QStringLiteral("The doublet check needs a keyed schema: \"%1\"").arg(FSchema));
  if (FCompareFields.isEmpty()) throw Exception(QStringLiteral("The doublet check needs at least one compared field"));
  for (const QString& field : FCompareFields) schema.Field(field);

  TClientSQL sql(FDb, FSchema, csaSelect);
  sql.AddField(schema.KeyField);
  for (const QString& field : FCompareFields) sql.AddField(field);
  sql.Execute();

  // Rows keyed by their compared values, each value written with its type so 1 and "1" stay apart.
  QMap<QString, QList<qint64>> byValues;
  for (const QVariantList& row : sql.Rows()) {
    QString key;
    for (int i = 1; i < row.size(); ++i) {
      const QVariant& v = row[i];
      key += v.isNull() ? QStringLiteral("\x01") : QString::number(v.metaType().id()) + u':' + v.toString();
      key += u'\x02';
    }
    byValues[key].append(row[0].toLongLong());
  }
  const QSet<qint64> check(FCheckIDs.cbegin(), FCheckIDs.cend());
  QList<QList<qint64>> groups;
  for (QList<qint64>& ids : byValues) {
    if (ids.size() < 2) continue;
    if (!check.isEmpty() && std::none_of(ids.cbegin(), ids.cend(), [&](qint64 id) { return check.contains(id); })) continue;
    std::sort(ids.begin(), ids.end());
    groups.append(ids);
  }
  std::sort(groups.begin(), groups.end(), [](const QList<qint64>& a, const QList<qint64>& b) { return a.first() < b.first(); });
  return groups;
}
