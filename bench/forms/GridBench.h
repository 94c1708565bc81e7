#pragma once
// The frame of the grid benchmarks: a side under test against a plain QSqlQueryModel read of the same rows,
// on a new database of generated rows, each side's best of three rounds after one warm-up round.
#include "bench/BenchSupport.h"
#include "TestDatabase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <map>

using TGridRun = std::function<double(TDatabase&)>;  // seconds

// One benchmark iteration per size; counters: rows, plain_ms, ratio_to_plain and, from the second size on,
// growth_vs_half (this size against half of it on the same database).
// ACatalogues: the database's tables (source paths), the grid benchmarks' own table by default.
inline void RunGridAgainstPlain(benchmark::State& AState, bool APostgres, const std::function<void(TDatabase&, int)>& AGenerate,
                                const TGridRun& ARun, const TGridRun& APlain,
                                const QStringList& ACatalogues = {QStringLiteral("bench/forms/grid.json")}) {
  static std::map<std::pair<bool, int>, double> secondsBySize;
  const int rows = int(AState.range(0));
  double seconds = 0, plainSeconds = 0;
  for (auto _ : AState) {
    const QByteArray saved = qgetenv("NWM_TEST_PG_URL");
    if (!APostgres) qunsetenv("NWM_TEST_PG_URL");
    TestDatabase testDb(ACatalogues);
    qputenv("NWM_TEST_PG_URL", saved);
    AGenerate(testDb.db(), rows);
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
