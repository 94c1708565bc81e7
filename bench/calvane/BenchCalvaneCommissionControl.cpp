// The commission control at size, each run on a fresh database in the same process: N monthly contracts on
// a yearly model (three years: 36 expected payments each), a year of commissions (12 per contract, a tenth
// without contract). Timed: the calculator's load, and the rebuild after an option change (one expectation
// per payment); against reading the same rows (contracts, commissions, periods, stored payments) with plain
// record sets in the same run (each the better of two); and the growth when N doubles.
// SQLite (a file) always; PostgreSQL when NWM_TEST_PG_URL names a server. Size: NWM_BENCH_CONTROL_CONTRACTS
// (default 10000); NWM_BENCH_SHORT=1 runs a seconds-long size.
#include "bench/BenchSupport.h"
#include "TestDatabase.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/DateTime.h"
#include "plugins/src/generalcalc-ui/_CommissionAssignmentCalculator.h"
#include "plugins/src/generalcalc/_dmCalvaneMain.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/shared/_ContractPayModePeriodData.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

const QString PersonsModule = QStringLiteral("{14003704-5069-4B18-AA23-A71F76B231C2}");
const bool Short = qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1;

int Size() {
  if (Short)
    return 50;
  const int given = qEnvironmentVariableIntValue("NWM_BENCH_CONTROL_CONTRACTS");
  return given > 0 ? given : 10000;
}

qint64 Insert(TDatabase& ADb, const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(ADb, ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it)
    sql.AddField(it.key(), it.value());
  return sql.Execute();
}

// Both data modules over a fresh database, as the unit tests start them.
class TControlBench {
public:
  TControlBench(bool APostgres, int AContracts) {
    const QByteArray saved = qgetenv("NWM_TEST_PG_URL");
    if (!APostgres)
      qunsetenv("NWM_TEST_PG_URL");
    FTestDb = std::make_unique<TestDatabase>(THostSession::CatalogueFiles());
    qputenv("NWM_TEST_PG_URL", saved);
    FRegistries = std::make_unique<THostRegistries>();
    FMain = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    SetHostMainInterface(FMain.get());
    SetHostDatabase(&Db());
    FUser = std::make_unique<TUserAccess>(Db(), TUserAccess::EnsureUser(Db(), QStringLiteral("bench")));
    TUserAccess::SetCurrent(FUser.get());
    Fill(AContracts);
    FPersons = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(PersonsModule, nullptr, nullptr, true));
    FCalvane = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(QLatin1String(CalvaneModuleGUID), nullptr, nullptr, true));
    FMain->SetStartupContext({hrmUnattended, false, false});
    FEngine = std::make_unique<TdmPluginNWMCalculations>(FPersons.get());
    FDm = std::make_unique<TdmCalvaneMain>(FCalvane.get());
    FDm->Init();
    FDm->SetLanguage();
    FDm->AfterStartup();
  }
  ~TControlBench() {
    FDm.reset();
    FEngine.reset();
    FCalvane.reset();
    FPersons.reset();
    TUserAccess::SetCurrent(nullptr);
    FUser.reset();
    SetHostDatabase(nullptr);
    SetHostMainInterface(nullptr);
    FMain.reset();
    FRegistries.reset();
    FTestDb.reset();
  }
  TDatabase& Db() { return FTestDb->db(); }
  TdmCalvaneMain& Dm() { return *FDm; }

private:
  void Fill(int AContracts) {
    TDatabase& db = Db();
    TScopedTransaction scope(db);
    const qint64 type = Insert(db, "nwm_payrecordtype", {{"descr", "Courtage"}});
    const qint64 comType = Insert(db, "nwmgc_commissiontypes", {{"descr", "Courtage"}, {"payrecordtypeid", type}, {"isdefault", true}});
    const qint64 model = Insert(db, "nwm_contractpaymodemodels",
                                {{"descr", "yearly"}, {"shipperiodid", 5}, {"usemainsettlement", false}, {"endforecastonstopdate", true}});
    Insert(db, "nwm_cpmexpectedcommissons", {{"contractpaymodemodelid", model}, {"payrecordtypeid", type},
                                             {"repeatmode", int(rmPaymentPeriod)}, {"amountmode", 0}, {"commissionamount", 25.0},
                                             {"validshipperiodid", -1}});
    const qint64 monthly = Insert(db, "nwm_paymentmods", {{"descr", "monthly"}, {"shipperiodid", 1}});
    for (int c = 0; c < AContracts; ++c) {
      const qint64 contract = Insert(db, "nwm_products", {{"pnumber", QStringLiteral("AB-%1").arg(c)}, {"startdate", EncodeDate(2024, 1, 1)},
                                                          {"stopdate", EncodeDate(2026, 12, 31)}, {"contractpaymodemodelid", model},
                                                          {"paymentmodid", monthly}});
      for (int m = 1; m <= 12; ++m)
        Insert(db, "nwmgc_commissions", {{"contractid", (c % 10 == 9) ? 0 : contract}, {"commissiontypeid", comType},
                                         {"periodfrom", EncodeDate(2025, m, 1)}, {"valdate", EncodeDate(2025, m, 5)},
                                         {"amount", 25.0}, {"amountincome", 25.0}, {"calcpassid", 1},
                                         {"pnumber", QStringLiteral("XX-%1").arg(c)}});
    }
    scope.Commit();
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostRegistries> FRegistries;
  IntfPtr<THostMainInterface> FMain;
  std::unique_ptr<TUserAccess> FUser;
  IntfPtr<TClientPluginBase> FPersons, FCalvane;
  std::unique_ptr<TdmPluginNWMCalculations> FEngine;
  std::unique_ptr<TdmCalvaneMain> FDm;
};

double Seconds(const QElapsedTimer& ATimer) { return ATimer.nsecsElapsed() / 1e9; }

struct TTimes {
  double Load = 0, Rebuild = 0, Plain = 0;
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
  for (int round = 0; round < 2; ++round) {
    timer.start();
    calc.Load(false);
    times.Load = std::min(times.Load, Seconds(timer));
  }
  const int expectedItems = AContracts + AContracts / 10 * 12;
  if (calc.Count() != expectedItems)
    throw std::runtime_error("the load built another number of items than expected");
  times.Rebuild = 1e30;
  for (int round = 0; round < 2; ++round) {
    calc.SetExactSingleBookingsMode(false);
    timer.start();
    calc.SetExactSingleBookingsMode(true);
    times.Rebuild = std::min(times.Rebuild, Seconds(timer));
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
}

void Register() { RegisterOnEachDatabase("CommissionControl", BM_CommissionControl, {Size()}, benchmark::kSecond); }

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, Register); }
