/*
 * Builds a closure table. It reads (id, parent) pairs from the source, walks each person up his
 * bosses in memory, then rewrites the target in batched inserts inside one transaction.
 * OnCheckAbortCondition is polled after reading, every 1024 persons, before each batch and before
 * the commit, and it aborts by throwing.
 */
#include "host/framework/TreeDataBuilder.h"

#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/DbDialect.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/Exceptions.h"

#include <QHash>
#include <QSet>

namespace {
// Rows per insert statement: four values each, well below every backend's limit of bound values.
constexpr int RowsPerStatement = 200;
}  // namespace

TCustomTreeDataBuilder::TCustomTreeDataBuilder(TDatabase& ADatabase) : FDb(ADatabase) {}

TCustomTreeDataBuilder::~TCustomTreeDataBuilder() = default;

void TCustomTreeDataBuilder::InitTreeStructure(TQVCustomRecordSet& ASource) {
  ASource.SetSchemaName(SourceSchema);
  ASource.SetSelectFields({SourceIDField, SourceParentField});
  ASource.SetLoadLookupValues(SourceParentField, false);
  ASource.SetLoadLookupValues(SourceIDField, false);
}

void TCustomTreeDataBuilder::CheckAbort() const {
  if (OnCheckAbortCondition && OnCheckAbortCondition()) throw EAbort(QStringLiteral("The tree data build was aborted"));
}

qint64 TCustomTreeDataBuilder::BuildTreeData() {
  const TCatalogueSchema* target = FDb.Catalogue().FindSchema(TargetSchema);
  if (!target) throw Exception(QStringLiteral("Tree data: the table \"%1\" does not exist").arg(TargetSchema));
  const QStringList columns{TargetIDField, TargetChildField, TargetLevelField, TargetRelLevelField};
  for (const QString& column : columns) target->Field(column);  // raises for a field the table lacks

  // The structure: each person's boss, in the order read.
  QList<qint64> persons;
  QHash<qint64, qint64> bossOf;
  {
    TQVCustomRecordSet source(FDb);
    InitTreeStructure(source);
    source.Open();
    persons.reserve(source.RecordCount());
    for (source.First(); !source.Eof(); source.Next()) {
      const qint64 id = source.AsInteger(SourceIDField);
      // Ids of zero or below are skipped, and for a repeated id the first row read wins; a null
      // parent becomes -1, which ends any walk.
      if (id <= 0 || bossOf.contains(id)) continue;
      persons.append(id);
      bossOf.insert(id, source.IsNull(SourceParentField) ? -1 : source.AsInteger(SourceParentField));
    }
  }
  CheckAbort();

  // Each person's walk up his bosses: the ancestors in order, ending at a boss not in the structure or
  // at one the walk met already. His depth is the walk's length.
  struct TRow {
    qint64 Ancestor, Child;
    int Level, RelLevel;
  };
  QList<TRow> rows;
  QList<qint64> walk;
  QSet<qint64> met;
  for (int i = 0; i < persons.size(); ++i) {
    if (i % 1024 == 0) CheckAbort();
    const qint64 person = persons[i];
    walk.clear();
    met.clear();
    walk.append(person);
    met.insert(person);
    // Example: A has no boss, B's boss is A and C's is B. C's walk is [C, B, A] with level 2,
    // giving rows (C,C,2,0), (B,C,2,1) and (A,C,2,2). If X and Y are each other's boss, X's walk
    // [X, Y] stops when Y's boss X is met, so its level is 1.
    for (qint64 boss = bossOf.value(person, -1); boss > 0 && bossOf.contains(boss) && !met.contains(boss);
         boss = bossOf.value(boss, -1)) {
      walk.append(boss);
      met.insert(boss);
    }
    const int level = int(walk.size()) - 1;
    // step is the relative level, so walk[0] gives the person's own row; the three-person chain
    // above yields 1 + 2 + 3 = 6 rows.
    for (int step = 0; step < walk.size(); ++step) rows.append({walk[step], person, level, step});
  }

  const QString prefix = QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES ")
                             .arg(TDbDialect::Quote(target->Name), TDbDialect::Quote(target->Field(TargetIDField).Name),
                                  TDbDialect::Quote(target->Field(TargetChildField).Name),
                                  TDbDialect::Quote(target->Field(TargetLevelField).Name),
                                  TDbDialect::Quote(target->Field(TargetRelLevelField).Name));
  TScopedTransaction scope(FDb);
  TDbConnection& conn = FDb.Connection();
  // The delete and all inserts share the transaction, so a throw anywhere before Commit leaves the
  // old rows in place.
  conn.Exec(QStringLiteral("DELETE FROM %1").arg(TDbDialect::Quote(target->Name)));
  QString full;
  for (qsizetype start = 0; start < rows.size(); start += RowsPerStatement) {
    CheckAbort();
    // The last batch takes the remainder: 450 rows go as 200, 200 and 50, each row binding four
    // values (800 in a full statement).
    const qsizetype count = std::min<qsizetype>(RowsPerStatement, rows.size() - start);
    QVariantList binds;
    binds.reserve(count * 4);
    for (qsizetype i = start; i < start + count; ++i)
      binds << rows[i].Ancestor << rows[i].Child << rows[i].Level << rows[i].RelLevel;
    QString sql = prefix;
    for (qsizetype i = 0; i < count; ++i) sql += i == 0 ? QStringLiteral("(?, ?, ?, ?)") : QStringLiteral(", (?, ?, ?, ?)");
    conn.Exec(sql, binds);
  }
  // Checked once more after the last batch, so an abort here still drops the whole rewrite.
  CheckAbort();
  scope.Commit();
  // The count is of rows built; an empty source empties the target and answers 0.
  return rows.size();
}
