// The commission control at size, each run on a fresh database in the same process: N monthly contracts on
// a yearly model (three years: 36 expected payments each), a year of commissions (12 per contract, a tenth
// without contract). Timed: the calculator's load, and the rebuild after an option change (one expectation
// per payment); against reading the same rows (contracts, commissions, periods, stored payments) with plain
// record sets in the same run (each the better of two); and the growth when N doubles. Memory: the
// process's peak during the load (load_peak_rss_mb) and what was resident when it began (before_load_rss_mb),
// and the peak during the rebuild with one item per payment (rebuild_peak_rss_mb), at N and at 2N (the
// counters ending in _x2).
// SQLite (a file) always; PostgreSQL when NWM_TEST_PG_URL names a server. Size: NWM_BENCH_CONTROL_CONTRACTS
// (default 10000); NWM_BENCH_SHORT=1 runs a seconds-long size.
#include "bench/BenchSupport.h"
#include "bench/calvane/CommissionBench.h"
#include "host/data/QVRecordSet.h"
#include "plugins/src/generalcalc-ui/_CommissionAssignmentCalculator.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

using namespace commission_bench;

const bool Short = qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1;

int Size() {
  if (Short)
    return 50;
  const int given = qEnvironmentVariableIntValue("NWM_BENCH_CONTROL_CONTRACTS");
  return given > 0 ? given : 10000;
}


struct TTimes {
  double Load = 0, Rebuild = 0, Plain = 0;
  double BeforeLoadMb = 0, LoadPeakMb = 0, RebuildPeakMb = 0;
};

TTimes Measure(bool APostgres, int AContracts) {
  TControlBench bench(APostgres, AContracts);
  TTimes times;
  QElapsedTimer timer;
  // Each time is the better of two, against the noise of a shared machine.
  times.Plain = 1e30;
  for (int round = 0; round < 2; ++round) {
    timer.start();
    for (const char* schema : {"nwm_products", "nwmgc_commissions", "nwm_contractpaymodeperioddata", "nwm_expectedcontractpayments"}) {
      TQVRecordSet rows(bench.Db(), QLatin1String(schema));
      rows.Open();
      double sum = 0;
      for (int i = 0; i < rows.RecordCount(); ++i)
        sum += rows.Value(i, QStringLiteral("id")).toDouble();
      benchmark::DoNotOptimize(sum);
    }
    times.Plain = std::min(times.Plain, Seconds(timer));
  }
  TCommissionAssignmentCalculator calc(&bench.Dm());
  calc.SetCalcClient(&bench.Dm().NWMCalcClient);
  calc.FCalcFromDate = EncodeDate(2025, 1, 1);
  calc.CalcToDate = EncodeDate(2025, 12, 31);
  times.Load = 1e30;
  ResetPeakRss();
  times.BeforeLoadMb = PeakRssMb();
  for (int round = 0; round < 2; ++round) {
    timer.start();
    calc.Load(false);
    times.Load = std::min(times.Load, Seconds(timer));
  }
  times.LoadPeakMb = PeakRssMb();
  const int expectedItems = AContracts + AContracts / 10 * 12;
  if (calc.Count() != expectedItems)
    throw std::runtime_error("the load built another number of items than expected");
  times.Rebuild = 1e30;
  for (int round = 0; round < 2; ++round) {
    calc.SetExactSingleBookingsMode(false);
    ResetPeakRss();
    timer.start();
    calc.SetExactSingleBookingsMode(true);
    times.Rebuild = std::min(times.Rebuild, Seconds(timer));
    times.RebuildPeakMb = std::max(times.RebuildPeakMb, PeakRssMb());
  }
  if (calc.Count() < AContracts * 12)
    throw std::runtime_error("the rebuild built too few items");
  return times;
}

void BM_CommissionControl(benchmark::State& AState, bool APostgres) {
  const int count = int(AState.range(0));
  TTimes once, doubled;
  for (auto _ : AState) {
    once = Measure(APostgres, count);
    doubled = Measure(APostgres, 2 * count);
    AState.SetIterationTime(once.Load);
  }
  AState.counters["contracts"] = count;
  AState.counters["load_s"] = once.Load;
  AState.counters["rebuild_s"] = once.Rebuild;
  AState.counters["plain_read_s"] = once.Plain;
  AState.counters["load_to_plain"] = once.Load / once.Plain;
  AState.counters["rebuild_to_plain"] = once.Rebuild / once.Plain;
  AState.counters["growth_x2"] = doubled.Load / once.Load;
  AState.counters["rebuild_growth_x2"] = doubled.Rebuild / once.Rebuild;
  AState.counters["before_load_rss_mb"] = once.BeforeLoadMb;
  AState.counters["load_peak_rss_mb"] = once.LoadPeakMb;
  AState.counters["before_load_rss_mb_x2"] = doubled.BeforeLoadMb;
  AState.counters["load_peak_rss_mb_x2"] = doubled.LoadPeakMb;
  AState.counters["rebuild_peak_rss_mb"] = once.RebuildPeakMb;
  AState.counters["rebuild_peak_rss_mb_x2"] = doubled.RebuildPeakMb;
}

void Register() { RegisterOnEachDatabase("CommissionControl", BM_CommissionControl, {Size()}, benchmark::kSecond); }

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, Register); }
