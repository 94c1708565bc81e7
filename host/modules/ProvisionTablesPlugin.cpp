/*
 * Serves commission tables from the database. GetProvisionTable reads a table's header row by id,
 * keeps one TTable per id in FTables, and refreshes that table's caption and kind on every call.
 * Each TTable holds a record set of its own cells, ordered by valid-from and then id. From it, on
 * the first look-up and again whenever the record set reports a change, it builds a hash from each
 * (X, Y) key pair to that pair's cells in that order. GetValue looks up the pair and picks, by
 * binary search, the last cell valid on or before the date. The record set and index are mutable,
 * so const look-ups rebuild shared state without any lock.
 */
#include "host/modules/ProvisionTablesPlugin.h"

#include "host/framework/HostDatabase.h"
#include "host/framework/HostRegistries.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"

#include <QPair>
#include <QVector>
#include <algorithm>

namespace {
const QString TablesTable = QStringLiteral("provisiontables");
const QString CellsTable = QStringLiteral("provisiontablecells");

// A key as a whole number; false for Null and for anything else that is no whole number.
bool KeyOf(const QVariant& AKey, qint64& AValue) {
  // Null and invalid variants carry no key, so GetValue answers Null for them.
  if (AKey.isNull() || !AKey.isValid()) return false;
  bool ok = false;
  switch (AKey.typeId()) {
    // A floating value counts only without a fraction: 3.0 gives 3, but 3.5 fails because
    // qint64(3.5) is 3 and 3.0 != 3.5.
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = AKey.toDouble();
      if (d != double(qint64(d))) return false;
      AValue = qint64(d);
      return true;
    }
    default:
      // Other types, text included, go through toLongLong: "12" gives 12, while "abc" leaves ok
      // false.
      AValue = AKey.toLongLong(&ok);
      return ok;
  }
}
}  // namespace

class TProvisionTablesPlugin::TTable : public ICVBProvisionTable {
public:
  // The cells are limited to this table's id and ordered by validfrom, then id. Index relies on
  // this order to append each key pair's cells already sorted.
  TTable(TDatabase& ADatabase, qint64 AID) : FID(AID), FCells(ADatabase, CellsTable) {
    FCells.SetSelectFields({QStringLiteral("xkey"), QStringLiteral("ykey"), QStringLiteral("validfrom"),
                            QStringLiteral("value")});
    FCells.SetFilter(QStringLiteral("provisiontableid"), AID);
    FCells.AddOrder(QStringLiteral("validfrom"));
    FCells.AddOrder(QStringLiteral("id"));
  }

  qint64 ID() const override { return FID; }
  QString Caption() const override { return FCaption; }
  QString Kind() const override { return FKind; }

  // The kind is looked up in the host's registries on every call. The answer is empty without
  // registries, for an undeclared kind, or for an axis other than 0 or 1.
  QString KeyField(int AAxis) const override {
    THostRegistries* registries = THostRegistries::Current();
    const TProvisionTableDeclaration* kind = registries ? registries->ProvisionTables.Find(FKind) : nullptr;
    if (!kind) return QString();
    return AAxis == 0 ? kind->XAxisField : AAxis == 1 ? kind->YAxisField : QString();
  }

  QVariant GetValue(const QVariant& AXKey, const QVariant& AYKey, TDateTime ADate) const override {
    qint64 x = 0, y = 0;
    // Keys that are not whole numbers answer Null before the index is touched.
    if (!KeyOf(AXKey, x) || !KeyOf(AYKey, y)) return QVariant();
    // The index is brought up to date before every look-up.
    Index();
    const auto it = FIndex.constFind(qMakePair(x, y));
    if (it == FIndex.constEnd()) return QVariant();
    const QVector<TCell>& cells = it.value();
    // Cells sorted by valid-from (ties in entry order): the last one valid on or before ADate.
    const auto after = std::upper_bound(cells.begin(), cells.end(), ADate,
                                        [](TDateTime ADay, const TCell& ACell) { return ADay < ACell.ValidFrom; });
    // upper_bound finds the first cell that starts after ADate. With cells from day 10 and day 20
    // and ADate day 15, it points at the day-20 cell and prev gives the day-10 cell. With ADate
    // day 5 it is begin, so no cell is valid yet.
    if (after == cells.begin()) return QVariant();
    // A cell starting exactly on ADate counts, because upper_bound steps past equal ValidFrom
    // values.
    return std::prev(after)->Value;
  }

  // Called by GetProvisionTable on every fetch, so the caption and kind follow the header row as
  // it is now.
  void SetHeader(const QString& ACaption, const QString& AKind) {
    FCaption = ACaption;
    FKind = AKind;
  }

private:
  struct TCell {
    TDateTime ValidFrom;
    QVariant Value;
  };

  // Rebuilds the look-up once the cells changed.
  void Index() const {
    // CheckForRefresh is asked first on every look-up. The index is rebuilt when it reports a
    // change, or when none was built yet.
    if (!FCells.CheckForRefresh() && FIndexed) return;
    FIndex.clear();
    for (int r = 0; r < FCells.RecordCount(); ++r) {
      // A Null key column becomes 0 here through toLongLong.
      const QPair<qint64, qint64> key(FCells.Value(r, QStringLiteral("xkey")).toLongLong(),
                                      FCells.Value(r, QStringLiteral("ykey")).toLongLong());
      const QVariant value = FCells.Value(r, QStringLiteral("value"));
      // Appending in record order keeps each pair's cells sorted by validfrom and then id, which
      // GetValue's binary search needs.
      FIndex[key].append({FCells.Value(r, QStringLiteral("validfrom")).toDouble(), value});
    }
    FIndexed = true;
  }

  qint64 FID;
  QString FCaption;
  QString FKind;
  mutable TQVRecordSet FCells;
  mutable QHash<QPair<qint64, qint64>, QVector<TCell>> FIndex;
  // Starts false, so the first look-up builds the index even if no change is reported.
  mutable bool FIndexed = false;
};

TProvisionTablesPlugin::TProvisionTablesPlugin(TDatabase* ADatabase) : FDatabase(ADatabase) {}

TProvisionTablesPlugin::~TProvisionTablesPlugin() = default;

// A null FDatabase falls back to the host's database on each call.
TDatabase& TProvisionTablesPlugin::Database() const { return FDatabase ? *FDatabase : HostDatabaseRef(); }

bool TProvisionTablesPlugin::Available() const {
  const TCatalogue& catalogue = Database().Catalogue();
  return catalogue.SchemaExists(TablesTable) && catalogue.SchemaExists(CellsTable);
}

std::shared_ptr<ICVBProvisionTable> TProvisionTablesPlugin::GetProvisionTable(qint64 AID) const {
  // Ids below 1 and a database without both tables answer nullptr without a query.
  if (AID < 1 || !Available()) return nullptr;
  TQVRecordSet header(Database(), TablesTable);
  header.SetSelectFields({QStringLiteral("descr"), QStringLiteral("kind")});
  header.SetFilter(QStringLiteral("id"), AID);
  header.Open();
  if (header.RecordCount() == 0) {
    // A vanished header drops the cached table, so a later table with that id gets a fresh TTable.
    // Pointers handed out earlier keep their object alive.
    FTables.remove(AID);
    return nullptr;
  }
  // operator[] inserts an empty slot that the next line fills. Every caller of one id shares the
  // same object, so earlier holders see the refreshed header too.
  std::shared_ptr<TTable>& table = FTables[AID];
  if (!table) table = std::make_shared<TTable>(Database(), AID);
  table->SetHeader(header.AsString(QStringLiteral("descr")), header.AsString(QStringLiteral("kind")));
  return table;
}
