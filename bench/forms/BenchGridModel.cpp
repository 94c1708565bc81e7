// A QTableView over the record-set model on N rows of 10 columns against a QTableView over QSqlQueryModel
// over the same query fetched to the end: load, reset, first offscreen paint and a sort by one column.
// Reported: the time of the four steps, the ratio to the plain model in the same run and the growth
// against half the rows (linear is 2). Times are the fastest of three. SQLite (a file) always; PostgreSQL
// when NWM_TEST_PG_URL names a server. NWM_BENCH_SHORT=1 runs a small size; NWM_BENCH_ROWS sets the full
// size (default 5000, then doubled).
#include "bench/BenchSupport.h"
#include "bench/forms/GridBench.h"
#include "TestDatabase.h"

#include "host/data/ClientSQL.h"
#include "host/data/DbConnection.h"
#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/DateTime.h"
#include "host/ui/QVRecordSetModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>

#include <benchmark/benchmark.h>
#include <map>

namespace {

const bool Short = qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1;
const QString Columns = QStringLiteral("id, name, city, amount, premium, count, level, startdate, stopdate, note");

void Generate(TDatabase& ADb, int ARows) {
  TScopedTransaction scope(ADb);
  for (int i = 0; i < ARows; ++i) {
    TClientSQL sql(ADb, QStringLiteral("nwm_benchgrid"), csaInsert);
    sql.AddField(QStringLiteral("name"), QStringLiteral("Name %1").arg((i * 7919) % ARows, 6, 10, QLatin1Char('0')));
    sql.AddField(QStringLiteral("city"), QStringLiteral("City %1").arg(i % 97));
    sql.AddField(QStringLiteral("amount"), 10.5 * (i % 1000));
    sql.AddField(QStringLiteral("premium"), 1.25 * i);
    sql.AddField(QStringLiteral("count"), i % 13);
    sql.AddField(QStringLiteral("level"), i % 5);
    sql.AddField(QStringLiteral("startdate"), EncodeDate(2020, 1 + i % 12, 1 + i % 28));
    sql.AddField(QStringLiteral("stopdate"), EncodeDate(2030, 1 + i % 12, 1));
    sql.AddField(QStringLiteral("note"), QStringLiteral("Note of row %1").arg(i));
    sql.Execute();
  }
  scope.Commit();
}

// Load, reset, first paint, sort: the time of the four.
double RecordSetModelRun(TDatabase& ADb) {
  QElapsedTimer timer;
  timer.start();
  TQVRecordSet rs(ADb, QStringLiteral("nwm_benchgrid"));
  rs.AddOrder(QStringLiteral("id"));
  TQVRecordSetModel model(&rs);
  QTableView view;
  view.setModel(&model);
  rs.Open();
  rs.Refresh();
  view.resize(1000, 600);
  view.grab();
  model.sort(1);
  return timer.nsecsElapsed() / 1e9;
}

double QueryModelRun(TDatabase& ADb) {
  QElapsedTimer timer;
  timer.start();
  QSqlDatabase& connection = ADb.Connection().Database();
  QSqlQueryModel model;
  QTableView view;
  view.setModel(&model);
  const auto load = [&](const QString& AOrder) {
    model.setQuery(QSqlQuery(QStringLiteral("SELECT %1 FROM nwm_benchgrid ORDER BY %2").arg(Columns, AOrder), connection));
    while (model.canFetchMore()) model.fetchMore();
  };
  load(QStringLiteral("id"));
  load(QStringLiteral("id"));
  view.resize(1000, 600);
  view.grab();
  load(QStringLiteral("name, id"));
  return timer.nsecsElapsed() / 1e9;
}

void BM_GridOverRecordSet(benchmark::State& AState, bool APostgres) {
  RunGridAgainstPlain(AState, APostgres, Generate, RecordSetModelRun, QueryModelRun);
}

void Register() {
  const int size = Short ? 200 : GridBenchRows(5000);
  RegisterOnEachDatabase("GridOverRecordSet", BM_GridOverRecordSet, {size, size * 2}, benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  return RunBenchmarks(argc, argv, Register);
}
