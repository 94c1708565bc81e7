// The sales-partner tree's model on N partners (a tree five wide, with one chain of 50 below the last
// partner) against a plain read of the same rows: load the structure, fill the model, expand every node
// in a tree view, then find the deepest partner by the search filter. Reported: the time of the four
// steps (and the load's share, also against a plain read of every column the load reads), the ratio to
// the plain read in the same run, the process's peak memory and the growth against half the partners
// (linear is 2). Times are the fastest of three. SQLite (a file) always; PostgreSQL
// when NWM_TEST_PG_URL names a server. NWM_BENCH_SHORT=1 runs a small size; NWM_BENCH_ROWS sets the full
// size (default 10000, then doubled).
#include "bench/BenchSupport.h"
#include "TestDatabase.h"

#include "plugins/src/persons-ui/_PersonStructureViewer.h"
#include "plugins/src/shared/_PersonStructure.h"

#include "host/data/ClientSQL.h"
#include "host/data/DbConnection.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostSession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTreeView>

#include <benchmark/benchmark.h>
#include <map>
#include <stdexcept>

namespace {

const bool Short = qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1;
constexpr int Chain = 50;

int FullSize() {
  const int rows = qEnvironmentVariableIntValue("NWM_BENCH_ROWS");
  return rows > 0 ? rows : 10000;
}

qint64 Generate(TDatabase& ADb, int APersons) {
  TScopedTransaction scope(ADb);
  TClientSQL type(ADb, QStringLiteral("adr_assignments"), csaInsert);
  type.AddField(QStringLiteral("descr"), QStringLiteral("Berater"));
  const qint64 typeID = type.Execute();
  QList<qint64> ids;
  for (int i = 0; i < APersons; ++i) {
    TClientSQL address(ADb, QStringLiteral("adresses"), csaInsert);
    address.AddField(QStringLiteral("firstname"), i == APersons - 1 ? QStringLiteral("Deepest") : QStringLiteral("Partner %1").arg(i));
    address.AddField(QStringLiteral("name"), QStringLiteral("Muster"));
    ids << address.Execute();
    // The first APersons - Chain partners five wide, the rest a chain below the last of those.
    const int firstOfChain = APersons - Chain;
    const int boss = i == 0 ? -1 : i <= firstOfChain ? (i - 1) / 5 : i - 1;
    TClientSQL person(ADb, QStringLiteral("nwm_persons"), csaInsert);
    person.AddField(QStringLiteral("adressid"), ids.last());
    person.AddField(QStringLiteral("bossid"), boss < 0 ? QVariant() : QVariant(ids[boss]));
    person.AddField(QStringLiteral("ptypeid"), typeID);
    person.Execute();
  }
  scope.Commit();
  return typeID;
}

double LoadSeconds = 0;  // of the last viewer run: the structure's load alone

double ViewerRun(TDatabase& ADb, qint64 AType) {
  QElapsedTimer timer;
  timer.start();
  TPersonStructure structure;
  structure.FDatabase = &ADb;
  structure.FSalesPersonTypeID = AType;
  structure.LoadFromTable();
  LoadSeconds = timer.nsecsElapsed() / 1e9;
  TCustomPersonStructureViewer viewer;
  viewer.SetPersonStructure(&structure);
  QTreeView view;
  view.setModel(&viewer);
  view.expandAll();
  viewer.SetFilter(QStringLiteral("deepest"));
  if (viewer.NodeCount() < Chain) throw std::runtime_error("the deepest partner's chain is not shown");
  viewer.SetPersonStructure(nullptr);
  return timer.nsecsElapsed() / 1e9;
}

double PlainRun(TDatabase& ADb, qint64 AType) {
  QElapsedTimer timer;
  timer.start();
  QSqlQuery query(ADb.Connection().Database());
  query.exec(QStringLiteral("SELECT p.adressid, p.bossid, a.firstname, a.name, a.companyname FROM nwm_persons p JOIN adresses a ON "
                            "a.id = p.adressid WHERE p.ptypeid = %1")
                 .arg(AType));
  QList<QVariantList> rows;
  while (query.next()) rows << QVariantList{query.value(0), query.value(1), query.value(2), query.value(3), query.value(4)};
  benchmark::DoNotOptimize(rows);
  return timer.nsecsElapsed() / 1e9;
}

// The same read of every column the structure loads (the view it reads), for the load's own cost.
double PlainViewRun(TDatabase& ADb, qint64 AType) {
  QElapsedTimer timer;
  timer.start();
  QSqlQuery query(ADb.Connection().Database());
  query.setForwardOnly(true);
  query.exec(QStringLiteral("SELECT * FROM nwm_struct_addressesdata WHERE ptypeid = %1").arg(AType));
  const int columns = query.record().count();
  QList<QVariantList> rows;
  while (query.next()) {
    QVariantList row;
    row.reserve(columns);
    for (int column = 0; column < columns; ++column) row << query.value(column);
    rows << row;
  }
  benchmark::DoNotOptimize(rows);
  return timer.nsecsElapsed() / 1e9;
}

struct TFigures {
  double ViewerSeconds = 0;
  double PlainSeconds = 0;
  double PlainViewSeconds = 0;
  double LoadSeconds = 0;
};

TFigures RunOnce(bool APostgres, int APersons) {
  const QByteArray saved = qgetenv("NWM_TEST_PG_URL");
  if (!APostgres) qunsetenv("NWM_TEST_PG_URL");
  TestDatabase testDb(THostSession::CatalogueFiles());
  qputenv("NWM_TEST_PG_URL", saved);
  SetHostDatabase(&testDb.db());
  const qint64 type = Generate(testDb.db(), APersons);
  ViewerRun(testDb.db(), type);  // warm both
  PlainRun(testDb.db(), type);
  TFigures figures;
  for (int round = 0; round < 3; ++round) {
    const double viewer = ViewerRun(testDb.db(), type);
    const double plain = PlainRun(testDb.db(), type);
    const double plainView = PlainViewRun(testDb.db(), type);
    if (round == 0 || viewer < figures.ViewerSeconds) figures.LoadSeconds = LoadSeconds;
    figures.PlainViewSeconds = round == 0 ? plainView : std::min(figures.PlainViewSeconds, plainView);
    figures.ViewerSeconds = round == 0 ? viewer : std::min(figures.ViewerSeconds, viewer);
    figures.PlainSeconds = round == 0 ? plain : std::min(figures.PlainSeconds, plain);
  }
  SetHostDatabase(nullptr);
  return figures;
}

std::map<std::pair<bool, int>, double> SecondsBySize;

void BM_PersonStructureViewer(benchmark::State& AState, bool APostgres) {
  const int persons = int(AState.range(0));
  TFigures figures;
  for (auto _ : AState) {
    figures = RunOnce(APostgres, persons);
    AState.SetIterationTime(figures.ViewerSeconds);
  }
  SecondsBySize[{APostgres, persons}] = figures.ViewerSeconds;
  AState.counters["persons"] = persons;
  AState.counters["plain_ms"] = figures.PlainSeconds * 1e3;
  AState.counters["load_ms"] = figures.LoadSeconds * 1e3;
  AState.counters["load_to_plain_view"] = figures.LoadSeconds / figures.PlainViewSeconds;
  AState.counters["ratio_to_plain"] = figures.ViewerSeconds / figures.PlainSeconds;
  AState.counters["peak_mb"] = PeakRssMb();
  const auto half = SecondsBySize.find({APostgres, persons / 2});
  if (half != SecondsBySize.end()) AState.counters["growth_vs_half"] = figures.ViewerSeconds / half->second;
}

void Register() {
  const int size = Short ? 400 : FullSize();
  RegisterOnEachDatabase("PersonStructureViewer", BM_PersonStructureViewer, {size, size * 2}, benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  return RunBenchmarks(argc, argv, Register);
}
