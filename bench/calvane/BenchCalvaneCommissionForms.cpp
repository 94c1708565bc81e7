// The commission work form's plain classes at size, each run on a fresh database in the same process: N
// commissions of 2025 (two per contract, a tenth without contract) on N/2 monthly contracts on a yearly model.
// Timed: the list page read into its model (the editor's list with its filters), the control page shown
// (the data source's period: the calculator's load), a hide box toggled and the single-bookings mode
// switched; the assignment pop-up's item shown, a contract applied (the calculator's assignment data reloaded)
// and its expected periods listed; each against a plain read of the same commission rows in the same run (each the better of two);
// and the growth when N doubles. SQLite (a file) always; PostgreSQL when NWM_TEST_PG_URL names a server.
// Size: NWM_BENCH_FORMS_COMMISSIONS (default 20000); NWM_BENCH_SHORT=1 runs a seconds-long size.
#include "bench/BenchSupport.h"
#include "bench/calvane/CommissionBench.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/LocalSettings.h"
#include "plugins/src/generalcalc-ui/_CalvaneContractBookingsEditor.h"
#include "plugins/src/generalcalc-ui/_CommissionAssignmentCalculator.h"
#include "plugins/src/generalcalc-ui/_CommissionDataSource.h"
#include "plugins/src/generalcalc-ui/_CommissionToContractAssignment.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace {

using namespace commission_bench;

int Size() {
  if (qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1)
    return 200;
  const int given = qEnvironmentVariableIntValue("NWM_BENCH_FORMS_COMMISSIONS");
  return given > 0 ? given : 20000;
}

struct TTimes {
  double Plain = 0, List = 0, Control = 0, HideBox = 0, SingleBookings = 0, ItemShown = 0, ContractApplied = 0, Periods = 0;
};

double Best(const std::function<void()>& AWork) {
  double best = 1e30;
  for (int round = 0; round < 2; ++round) {
    QElapsedTimer timer;
    timer.start();
    AWork();
    best = std::min(best, Seconds(timer));
  }
  return best;
}

TTimes Measure(bool APostgres, int ACommissions) {
  TControlBench bench(APostgres, ACommissions / 2, 2);
  TTimes times;
  times.Plain = Best([&] {
    TQVRecordSet rows(bench.Db(), QStringLiteral("nwmgc_commissions"));
    rows.Open();
    double sum = 0;
    for (int i = 0; i < rows.RecordCount(); ++i)
      sum += rows.Value(i, QStringLiteral("amount")).toDouble();
    benchmark::DoNotOptimize(sum);
  });
  TLocalSettings settings(bench.Db(), TUserAccess::Current()->UserID());
  TCalvaneContractBookingsEditor editor(bench.Dm(), &settings);
  editor.SetOption(TCalvaneContractBookingsEditor::opHideCalced, false);
  times.List = Best([&] { editor.RefreshList(); });
  if (editor.Commissions().RecordCount() != ACommissions)
    throw std::runtime_error("the list read another number of commissions");
  TcxCommissionDataSource source(bench.Dm());
  source.SetIsViewActive(true);
  times.Control = Best([&] { source.SetPeriod(EncodeDate(2025, 1, 1), EncodeDate(2025, 12, 31)); });
  if (source.RowCount() == 0)
    throw std::runtime_error("the control page shows no rows");
  TCommissionAssignmentCalculator& calculator = source.CommissionCalculator();
  times.HideBox = Best([&] {
    calculator.SetFilterHideAssigned(true);
    benchmark::DoNotOptimize(source.RowCount());
    calculator.SetFilterHideAssigned(false);
    benchmark::DoNotOptimize(source.RowCount());
  });
  times.SingleBookings = Best([&] {
    calculator.SetExactSingleBookingsMode(true);
    calculator.SetExactSingleBookingsMode(false);
  });
  // The pop-up on an expectation met by received commissions.
  TfrmCommissionToContractAssignment popUp(bench.Dm());
  popUp.SetCommissionCalculator(&calculator);
  popUp.SetCommissionRS(&calculator.Commissions());
  TCommissionAssignmentItem* met = nullptr;
  for (int i = 0; i < calculator.Count() && !met; ++i)
    if (calculator.GetItem(i)->FIncomeAssigned)
      met = calculator.GetItem(i);
  if (!met)
    throw std::runtime_error("no expectation meets a commission");
  times.ItemShown = Best([&] { popUp.ShowItem(met); });
  times.ContractApplied = Best([&] { popUp.ReloadAssignmentData(false, false); });
  times.Periods = Best([&] { popUp.LoadExpectedPeriods(); });
  if (popUp.ExpectedPeriods().isEmpty())
    throw std::runtime_error("the pop-up lists no expected periods");
  return times;
}

void BM_CommissionForms(benchmark::State& AState, bool APostgres) {
  const int count = int(AState.range(0));
  TTimes once, doubled;
  for (auto _ : AState) {
    once = Measure(APostgres, count);
    doubled = Measure(APostgres, 2 * count);
    AState.SetIterationTime(once.Control);
  }
  AState.counters["commissions"] = count;
  AState.counters["plain_read_s"] = once.Plain;
  AState.counters["list_to_plain"] = once.List / once.Plain;
  AState.counters["control_to_plain"] = once.Control / once.Plain;
  AState.counters["hidebox_to_plain"] = once.HideBox / once.Plain;
  AState.counters["single_to_plain"] = once.SingleBookings / once.Plain;
  AState.counters["list_growth_x2"] = doubled.List / once.List;
  AState.counters["control_growth_x2"] = doubled.Control / once.Control;
  AState.counters["hidebox_growth_x2"] = doubled.HideBox / once.HideBox;
  AState.counters["single_growth_x2"] = doubled.SingleBookings / once.SingleBookings;
  AState.counters["popup_item_to_plain"] = once.ItemShown / once.Plain;
  AState.counters["popup_apply_to_plain"] = once.ContractApplied / once.Plain;
  AState.counters["popup_periods_to_plain"] = once.Periods / once.Plain;
  AState.counters["popup_item_growth_x2"] = doubled.ItemShown / once.ItemShown;
  AState.counters["popup_apply_growth_x2"] = doubled.ContractApplied / once.ContractApplied;
  AState.counters["popup_periods_growth_x2"] = doubled.Periods / once.Periods;
}

void Register() { RegisterOnEachDatabase("CommissionForms", BM_CommissionForms, {Size()}, benchmark::kSecond); }

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, Register); }
