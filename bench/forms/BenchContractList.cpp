// A contract list through the filter bar (a check list of states and the period preset control over the
// start date, both switched on, then cleared again) into a grid over the record-set model, against a
// QTableView over QSqlQueryModel running the same two queries (the narrowed one and all rows), fetched to
// the end. Each side: the filtered read and its first offscreen paint, then the cleared read and its
// paint. Reported: the time, the ratio to the plain model in the same run and the growth against half the
// rows (linear is 2). Times are the fastest of three. SQLite (a file) always; PostgreSQL when
// NWM_TEST_PG_URL names a server. NWM_BENCH_SHORT=1 runs a small size; NWM_BENCH_ROWS sets the full size
// (default 10,000, then doubled).
#include "bench/BenchSupport.h"
#include "bench/forms/GridBench.h"
#include "TestDatabase.h"

#include "host/data/ClientSQL.h"
#include "host/data/DbConnection.h"
#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/CVBFilterControls.h"
#include "host/framework/CVBRecordFilterBar.h"
#include "host/framework/HostMainInterface.h"
#include "host/rtl/Clock.h"
#include "host/rtl/DateTime.h"
#include "host/ui/QVGridView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>

#include <benchmark/benchmark.h>
#include <map>

namespace {

const bool Short = qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1;
const QString Columns = QStringLiteral("id, pnumber, ownerid, contractstateid, startdate, stopdate, premium, acomment, rowversion");

void Generate(TDatabase& ADb, int ARows) {
  TScopedTransaction scope(ADb);
  for (int i = 0; i < ARows; ++i) {
    TClientSQL sql(ADb, QStringLiteral("nwm_benchcontracts"), csaInsert);
    sql.AddField(QStringLiteral("pnumber"), QStringLiteral("P-%1").arg((i * 7919) % ARows, 6, 10, QLatin1Char('0')));
    sql.AddField(QStringLiteral("ownerid"), 1 + i % 250);
    sql.AddField(QStringLiteral("contractstateid"), i % 4);
    sql.AddField(QStringLiteral("startdate"), EncodeDate(2024 + i % 3, 1 + i % 12, 1 + i % 28));
    sql.AddField(QStringLiteral("stopdate"), EncodeDate(2040, 1 + i % 12, 1));
    sql.AddField(QStringLiteral("premium"), 12.5 * (i % 400));
    sql.AddField(QStringLiteral("acomment"), QStringLiteral("Contract %1").arg(i));
    sql.Execute();
  }
  scope.Commit();
}

// The list as a form shows it: states 1 and 2, started this year (the host clock: 2025-06-15).
double FilterBarRun(TDatabase& ADb) {
  QElapsedTimer timer;
  timer.start();
  TQVRecordSet rs(ADb, QStringLiteral("nwm_benchcontracts"));
  rs.AddOrder(QStringLiteral("id"));
  TCVBRecordFilterBar bar(rs, QStringLiteral("benchContracts"));
  TCVBRecordFilter states;
  states.Kind = rfkCheckList;
  states.FieldName = QStringLiteral("contractstateid");
  states.Items = {QStringLiteral("0=proposal"), QStringLiteral("1=active"), QStringLiteral("2=cancelled"), QStringLiteral("3=expired")};
  const int stateFilter = bar.AddFilter(states);
  bar.Filter(stateFilter).Active = true;
  bar.Filter(stateFilter).Checked = {1, 2};
  auto period = std::make_shared<TCVBPeriodPresetFilter>();
  period->LoadFields(ADb, QStringLiteral("nwm_benchcontracts"));
  for (auto& field : period->Fields) field.Checked = field.Name == u"startdate";
  period->Preset = TCVBPeriodPresetFilter::ppThisYear;
  bar.AddCustomControl(QStringLiteral("period"), QStringLiteral("Zeitraum"), period);
  TQVGridView grid;
  grid.SetRecordSet(&rs);
  grid.resize(1000, 600);
  bar.ExecuteFilters();
  grid.grab();
  bar.ClearAllFilters();
  grid.grab();
  return timer.nsecsElapsed() / 1e9;
}

double QueryModelRun(TDatabase& ADb) {
  QElapsedTimer timer;
  timer.start();
  QSqlDatabase& connection = ADb.Connection().Database();
  QSqlQueryModel model;
  QTableView view;
  view.setModel(&model);
  view.resize(1000, 600);
  const auto load = [&](const QString& AWhere) {
    model.setQuery(QSqlQuery(QStringLiteral("SELECT %1 FROM nwm_benchcontracts %2 ORDER BY id").arg(Columns, AWhere), connection));
    while (model.canFetchMore()) model.fetchMore();
  };
  load(QStringLiteral("WHERE contractstateid IN (1, 2) AND startdate >= '2025-01-01 00:00:00.000' AND startdate <= '2025-12-31 23:59:59.999'"));
  view.grab();
  load({});
  view.grab();
  return timer.nsecsElapsed() / 1e9;
}

void BM_ContractListThroughFilterBar(benchmark::State& AState, bool APostgres) {
  RunGridAgainstPlain(AState, APostgres, Generate, FilterBarRun, QueryModelRun);
}

void Register() {
  const int size = Short ? 200 : GridBenchRows(10000);
  RegisterOnEachDatabase("ContractListThroughFilterBar", BM_ContractListThroughFilterBar, {size, size * 2}, benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) { return RunGridBenchmarks(argc, argv, Register); }
