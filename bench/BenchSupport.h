#pragma once
// What every database benchmark does alike: one run per size on SQLite and, when NWM_TEST_PG_URL names a
// server, on PostgreSQL, timed by the benchmark itself; and the program's main.

#include "TestDatabase.h"
#include "host/data/AccessScope.h"
#include "host/data/QVCustomRecordSet.h"

#include <benchmark/benchmark.h>
#include <QFile>
#include <QList>
#include <malloc.h>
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

// Reads every value of every row, as a program using the rows reads them: a record set converts a row's
// values when the row is first used, so a baseline that only opens the set measures the query alone.
// Answers the number of values that are not Null.
inline qint64 ReadEveryValue(const TQVCustomRecordSet& ARows) {
  QStringList fields;
  for (int f = 0; f < ARows.FieldCount(); ++f)
    fields << ARows.FieldName(f);
  qint64 set = 0;
  for (int r = 0; r < ARows.RecordCount(); ++r)
    for (const QString& field : fields)
      set += ARows.Value(r, field).isNull() ? 0 : 1;
  return set;
}

// The process's peak resident memory in MB since the last ResetPeakRss (Linux: VmHWM, reset through
// clear_refs); 0 where the system does not tell.
inline double PeakRssMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return 0;
}

// Starts a new peak at the memory resident now, freed memory handed back first: what was freed before a
// measured step is no part of its peak.
inline void ResetPeakRss() {
  malloc_trim(0);
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  if (refs.open(QIODevice::WriteOnly))
    refs.write("5");
}

inline int RunBenchmarks(int argc, char** argv, void (*ARegister)()) {
  TestDatabase::EnsureApplication();
  // The fixtures write as an installation is set up, before anybody logs in; a benchmark of a user's work
  // sets that user's scope itself.
  TSystemAccessScope setup;
  ARegister();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
