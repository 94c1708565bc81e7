#pragma once
// The frame of the grid benchmarks: a side under test against a plain QSqlQueryModel read of the same rows,
// on a new database of generated rows, each side's best of three rounds after one warm-up round.
#include "bench/BenchSupport.h"
#include "TestDatabase.h"

#include "host/framework/HostMainInterface.h"
#include "host/rtl/Clock.h"
#include "host/rtl/DateTime.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

using TGridRun = std::function<double(TDatabase&)>;  // seconds
// What the side under test needs around the database (a module's data modules, a user), made after the
// rows and released before the database goes.
using TGridEnvironment = std::function<std::shared_ptr<void>(TDatabase&)>;

// One benchmark iteration per size; counters: rows, plain_ms, ratio_to_plain and, from the second size on,
// growth_vs_half (this size against half of it on the same database). ACatalogues: the database's
// catalogue files (default: the grid benchmarks' own table).
inline void RunGridAgainstPlain(benchmark::State& AState, bool APostgres, const std::function<void(TDatabase&, int)>& AGenerate,
                                const TGridRun& ARun, const TGridRun& APlain,
                                const QStringList& ACatalogues = {QStringLiteral("bench/forms/grid.json")},
                                const TGridEnvironment& AEnvironment = {}) {
  static std::map<std::pair<bool, int>, double> secondsBySize;
  const int rows = int(AState.range(0));
  double seconds = 0, plainSeconds = 0;
  for (auto _ : AState) {
    const QByteArray saved = qgetenv("NWM_TEST_PG_URL");
    if (!APostgres) qunsetenv("NWM_TEST_PG_URL");
    TestDatabase testDb(ACatalogues);
    qputenv("NWM_TEST_PG_URL", saved);
    AGenerate(testDb.db(), rows);
    const std::shared_ptr<void> environment = AEnvironment ? AEnvironment(testDb.db()) : nullptr;
    ARun(testDb.db());  // warm both
    APlain(testDb.db());
    for (int round = 0; round < 3; ++round) {
      const double run = ARun(testDb.db());
      const double plain = APlain(testDb.db());
      seconds = round == 0 ? run : std::min(seconds, run);
      plainSeconds = round == 0 ? plain : std::min(plainSeconds, plain);
    }
    AState.SetIterationTime(seconds);
  }
  secondsBySize[{APostgres, rows}] = seconds;
  AState.counters["rows"] = rows;
  AState.counters["plain_ms"] = plainSeconds * 1e3;
  AState.counters["ratio_to_plain"] = seconds / plainSeconds;
  const auto half = secondsBySize.find({APostgres, rows / 2});
  if (half != secondsBySize.end()) AState.counters["growth_vs_half"] = seconds / half->second;
}

// The full size of a run: NWM_BENCH_ROWS, else ADefault (then doubled).
inline int GridBenchRows(int ADefault) {
  const int rows = qEnvironmentVariableIntValue("NWM_BENCH_ROWS");
  return rows > 0 ? rows : ADefault;
}

// The main of a grid benchmark over forms: offscreen widgets, the host clock at 2025-06-15 12:00 and the
// host's main interface.
inline int RunGridBenchmarks(int argc, char** argv, void (*ARegister)()) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  HostClock::setFixed(EncodeDate(2025, 6, 15) + 0.5);
  IntfPtr<THostMainInterface> main(NewInterfaced<THostMainInterface>());
  SetHostMainInterface(main.get());
  const int result = RunBenchmarks(argc, argv, ARegister);
  SetHostMainInterface(nullptr);
  return result;
}
