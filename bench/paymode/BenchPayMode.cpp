// Loading the premium periods of every contract (TContractPayModePeriodData::Load without record set)
// over generated contracts: weekly, monthly, quarterly, half-yearly and yearly models in turn, each
// contract open-ended from ten years back with two stored period rows. Reported: the load's time, the
// ratio to plain reads of the same contract and period rows in the same run, time and memory per
// period, and the time's growth against half the contracts (linear is 2). Times are the fastest of three. SQLite (a file) always;
// PostgreSQL when NWM_TEST_PG_URL names a server. NWM_BENCH_SHORT=1 runs a seconds-long size;
// NWM_BENCH_CONTRACTS sets the full size (default 200, then doubled).
#include "bench/BenchSupport.h"
#include "TestDatabase.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/Clock.h"
#include "plugins/src/shared/_ContractPayModePeriodData.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <malloc.h>
#include <map>

namespace {
const bool Short = qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1;
const TDateTime Today = EncodeDate(2025, 6, 1);
const QStringList Catalogues = {QStringLiteral("host/modules/catalogue/addresses.json"),
                                QStringLiteral("plugins/src/persons/data/catalogue.json"),
                                QStringLiteral("plugins/src/persons/data/calculation.json")};

int FullSize() {
  const int contracts = qEnvironmentVariableIntValue("NWM_BENCH_CONTRACTS");
  return contracts > 0 ? contracts : 200;
}

// Bytes allocated on the heap and not freed.
qint64 HeapBytes() { return qint64(mallinfo2().uordblks + mallinfo2().hblkhd); }

qint64 Insert(TDatabase& ADb, const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(ADb, ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it)
    sql.AddField(it.key(), it.value());
  return sql.Execute();
}

void Generate(TDatabase& ADb, int AContracts) {
  TScopedTransaction scope(ADb);
  QList<qint64> models;
  for (int ship : {6, 1, 3, 4, 5})
    models << Insert(ADb, "nwm_contractpaymodemodels", {{"descr", "model"}, {"shipperiodid", ship}, {"usemainsettlement", false}});
  const TDateTime start = IncYear(Today, -10);
  for (int i = 0; i < AContracts; ++i) {
    const qint64 contract = Insert(ADb, "nwm_products", {{"pnumber", QStringLiteral("K-%1").arg(i)}, {"startdate", start},
                                                         {"contractpaymodemodelid", models[i % models.size()]},
                                                         {"coastnet", 100.0 + i}});
    Insert(ADb, "nwm_contractpaymodeperioddata", {{"contractid", contract}, {"perioddate", IncYear(start, 2)},
                                                  {"contractamount", 150.0}, {"usedamountfieldsmask", 1 | 4}});
    Insert(ADb, "nwm_contractpaymodeperioddata", {{"contractid", contract}, {"perioddate", IncYear(start, 5) + 3},
                                                  {"contractamount", 175.0}, {"usedamountfieldsmask", 1 | 4}});
  }
  scope.Commit();
}

struct TFigures {
  double LoadSeconds = 0;
  double PlainSeconds = 0;
  qint64 Periods = 0;
  qint64 Bytes = 0;
};

// The same rows read plainly: the contracts' fields and every period row, ordered as the load orders them,
// every value of them read.
double PlainReads(TDatabase& ADb, const QStringList& AFields) {
  QElapsedTimer timer;
  timer.start();
  TQVRecordSet contracts(ADb, QStringLiteral("@table:nwm_products"));
  contracts.SetSelectFields(AFields);
  for (const auto& field : AFields)
    contracts.SetLoadLookupValues(field, false);
  contracts.Open();
  TQVRecordSet periods(ADb, QStringLiteral("nwm_contractpaymodeperioddata"));
  periods.SetLoadLookupValues(QStringLiteral("contractid"), false);
  periods.AddOrder(QStringLiteral("contractid"));
  periods.AddOrder(QStringLiteral("perioddate"));
  periods.Open();
  benchmark::DoNotOptimize(ReadEveryValue(contracts) + ReadEveryValue(periods));
  return timer.nsecsElapsed() / 1e9;
}

TFigures RunOnce(bool APostgres, int AContracts) {
  const QByteArray saved = qgetenv("NWM_TEST_PG_URL");
  if (!APostgres)
    qunsetenv("NWM_TEST_PG_URL");
  TestDatabase testDb(Catalogues);
  qputenv("NWM_TEST_PG_URL", saved);
  HostClock::setFixed(Today);
  Generate(testDb.db(), AContracts);
  TFigures figures;
  {
    // Once through the rows and the look-ups before anything is timed (after the generation's write,
    // SQLite's first read is much slower than any later one).
    TContractPayModePeriodData warm(&testDb.db());
    warm.Load(0, nullptr, -1, false);
    PlainReads(testDb.db(), warm.RequiredContractFields());
  }
  // The fastest of three loads and of three plain reads: single runs on a busy machine vary several-fold.
  QStringList fields;
  for (int run = 0; run < 3; ++run) {
    const qint64 before = HeapBytes();
    QElapsedTimer timer;
    timer.start();
    TContractPayModePeriodData data(&testDb.db());
    data.LoadExpectedPayments = false;
    data.Load(-1, nullptr, -1, false);
    const double seconds = timer.nsecsElapsed() / 1e9;
    figures.LoadSeconds = run == 0 ? seconds : std::min(figures.LoadSeconds, seconds);
    figures.Bytes = HeapBytes() - before;
    figures.Periods = 0;
    for (int i = 0; i < data.ContractCount(); ++i)
      figures.Periods += data.GetContract(i)->PeriodCount();
    fields = data.RequiredContractFields();
  }
  for (int run = 0; run < 3; ++run) {
    const double seconds = PlainReads(testDb.db(), fields);
    figures.PlainSeconds = run == 0 ? seconds : std::min(figures.PlainSeconds, seconds);
  }
  HostClock::reset();
  return figures;
}

std::map<std::pair<bool, int>, double> SecondsBySize;

void BM_LoadAllContracts(benchmark::State& AState, bool APostgres) {
  const int contracts = int(AState.range(0));
  TFigures figures;
  for (auto _ : AState) {
    figures = RunOnce(APostgres, contracts);
    AState.SetIterationTime(figures.LoadSeconds);
  }
  SecondsBySize[{APostgres, contracts}] = figures.LoadSeconds;
  AState.counters["contracts"] = contracts;
  AState.counters["periods"] = double(figures.Periods);
  AState.counters["us_per_period"] = figures.LoadSeconds * 1e6 / double(figures.Periods);
  AState.counters["bytes_per_period"] = double(figures.Bytes) / double(figures.Periods);
  AState.counters["ratio_to_plain"] = figures.LoadSeconds / figures.PlainSeconds;
  const auto half = SecondsBySize.find({APostgres, contracts / 2});
  if (half != SecondsBySize.end())
    AState.counters["growth_vs_half"] = figures.LoadSeconds / half->second;
}

void Register() {
  const int size = Short ? 10 : FullSize();
  RegisterOnEachDatabase("PayModeLoad", BM_LoadAllContracts, {size, size * 2}, benchmark::kMillisecond);
}
}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, Register); }
