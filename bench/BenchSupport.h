#pragma once
// What every database benchmark does alike: one run per size on SQLite and, when NWM_TEST_PG_URL names a
// server, on PostgreSQL, timed by the benchmark itself; and the program's main.

#include "TestDatabase.h"

#include <benchmark/benchmark.h>
#include <QList>
#include <string>

// Registers "NAME/SQLite" and, with a server, "NAME/PostgreSQL"; the function is told which it runs on.
inline void RegisterOnEachDatabase(const std::string& AName, void (*AFunction)(benchmark::State&, bool),
                                   const QList<int>& ASizes, benchmark::TimeUnit AUnit) {
  for (const bool postgres : {false, true}) {
    if (postgres && qEnvironmentVariableIsEmpty("NWM_TEST_PG_URL"))
      continue;
    auto* run = benchmark::RegisterBenchmark((AName + (postgres ? "/PostgreSQL" : "/SQLite")).c_str(), AFunction, postgres);
    for (const int size : ASizes)
      run->Arg(size);
    run->Iterations(1)->UseManualTime()->Unit(AUnit);
  }
}

inline int RunBenchmarks(int argc, char** argv, void (*ARegister)()) {
  TestDatabase::EnsureApplication();
  ARegister();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
