// Loading the premium periods of every contract (TContractPayModePeriodData::Load without record set)
// over generated contracts: weekly, monthly, quarterly, half-yearly and yearly models in turn, each
// contract open-ended from ten years back with two stored period rows. Reported: the load's time, the
// ratio to plain reads of the same contract and period rows in the same run, time and memory per
// period, and the time's growth against half the contracts (linear is 2). SQLite (a file) always;
// PostgreSQL when NWM_TEST_PG_URL names a server. NWM_BENCH_SHORT=1 runs a seconds-long size;
// NWM_BENCH_CONTRACTS sets the full size (default 200, then doubled).
#include "TestDatabase.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/Clock.h"
#include "plugins/src/shared/_ContractPayModePeriodData.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <QFile>
#include <map>
#include <unistd.h>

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

// Resident memory of the process in bytes.
qint64 ResidentBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly))
    return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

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

// The same rows read plainly: the contracts' fields and every period row, ordered as the load orders them.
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
  benchmark::DoNotOptimize(contracts.RecordCount() + periods.RecordCount());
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
    TContractPayModePeriodData warm(&testDb.db());  // look-up rows and statements once
    warm.Load(0, nullptr, -1, false);
  }
  const qint64 before = ResidentBytes();
  QElapsedTimer timer;
  timer.start();
  TContractPayModePeriodData data(&testDb.db());
  data.LoadExpectedPayments = false;
  data.Load(-1, nullptr, -1, false);
  figures.LoadSeconds = timer.nsecsElapsed() / 1e9;
  figures.Bytes = ResidentBytes() - before;
  for (int i = 0; i < data.ContractCount(); ++i)
    figures.Periods += data.GetContract(i)->PeriodCount();
  figures.PlainSeconds = PlainReads(testDb.db(), data.RequiredContractFields());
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
  const auto add = [size](const char* AName, bool APostgres) {
    benchmark::RegisterBenchmark(AName, BM_LoadAllContracts, APostgres)
        ->Arg(size)
        ->Arg(size * 2)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  };
  add("PayModeLoad/SQLite", false);
  if (!qEnvironmentVariableIsEmpty("NWM_TEST_PG_URL"))
    add("PayModeLoad/PostgreSQL", true);
}
}  // namespace

int main(int argc, char** argv) {
  TestDatabase::EnsureApplication();
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
