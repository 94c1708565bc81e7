// The general calculation module's table-driven items at size, each on a fresh database in the same process.
// GrossSteps: N contract-account bookings (one per contract) forwarded to a gross calculation of 50 steps
// that all book, among other calculations' steps; reported: gross rows per second, the run's time against
// plain inserts of as many gross rows, and the growth of the run's time when the other steps double.
// Payouts: P persons with 100,000 account rows among them and three payout templates; reported: the
// payout run's time against a plain read of the summed view (every value of it), and its growth when the
// persons double.
// SQLite (a file) always; PostgreSQL when NWM_TEST_PG_URL names a server. Sizes: NWM_BENCH_CONTRACTS
// (default 200), NWM_BENCH_PERSONS (default 2000); NWM_BENCH_SHORT=1 runs seconds-long sizes.
#include "bench/BenchSupport.h"
#include "bench/calvane/CalvaneBenchSession.h"
#include "TestDatabase.h"
#include "host/calc/INWMCalcRunControl.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/HostSession.h"
#include "host/framework/MainInterface.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <functional>
#include <memory>

namespace {
using namespace calvanebench;
const QString StepsItem = QStringLiteral("{5C7D1E00-0000-4000-8000-00000000B002}");
const QString PayoutsItem = QStringLiteral("{C1636D33-AF64-4322-8E64-FB46A9F09A4A}");
constexpr int Steps = 50;

qint64 Organisation(TDatabase& ADb, int APersons) {
  const qint64 eur = Insert(ADb, "currencies", {{"code", "EUR"}, {"name", "Euro"}, {"isbase", true}, {"decimals", 2}});
  TGlobalSettings settings(ADb);
  settings.WriteString("NWM", "VPAss", "1");
  settings.WriteString("NWM", "CLLV", "2");  // errors, warnings and bookings: no hints
  for (int p = 0; p < APersons; ++p) {
    const qint64 id = Insert(ADb, "adresses", {{"firstname", "P"}, {"name", QStringLiteral("Partner %1").arg(p)}});
    Insert(ADb, "nwm_addressfields", {{"addressid", id}, {"currencyid", eur}});
    Insert(ADb, "nwm_persons", {{"adressid", id}, {"bossid", 0}, {"ptypeid", 1}});
  }
  return eur;
}

// ---- Gross steps

struct TStepsRun {
  double Seconds = 0;
  qint64 Rows = 0;
};

// N contracts of one partner, the commission forwarded to the 50 steps; AOtherSteps steps of other
// calculations in the same table.
TStepsRun RunSteps(bool APostgres, int AContracts, int AOtherSteps) {
  TBenchSession session(APostgres);
  TDatabase& db = session.Db();
  {
    TScopedTransaction scope(db);
    const qint64 eur = Organisation(db, 1);
    const qint64 fund = Insert(db, "nwm_producttypes", {{"descr", "Fund"}, {"dbschema", "nwm_products"}, {"currencyid", eur}});
    TClientSQL partner(db, QStringLiteral("adresses"), csaSelect);
    partner.AddField(QStringLiteral("id"));
    partner.Execute();
    for (int c = 0; c < AContracts; ++c)
      Insert(db, "nwm_products", {{"pnumber", QStringLiteral("K-%1").arg(c)}, {"prtypeid", fund},
                                  {"ownerid", partner.Rows().value(0).value(0)}, {"currencyid", eur}, {"startdate", Day - 60}});
    const qint64 gross = Insert(db, "nwm_payrecordtype", {{"descr", "Gross"}});
    const qint64 commission = Insert(db, "nwm_payrecordtype", {{"descr", "Commission"}, {"calc_module", StepsItem}});
    const qint64 steps = Insert(db, "nwmgc_scripts", {{"globalrecuid", StepsItem}, {"title", "Steps"}, {"scripttypeid", 2}});
    const qint64 others = Insert(db, "nwmgc_scripts", {{"globalrecuid", "{OTHER}"}, {"title", "Other"}, {"scripttypeid", 2}});
    for (int s = 0; s < Steps + AOtherSteps; ++s)
      Insert(db, "nwm_scriptfixed", {{"scriptid", s < Steps ? steps : others}, {"sortpriority", s}, {"percent", 1.0},
                                     {"payrecordtypeid", gross}, {"debaccountmode", 1}, {"pmtdescr", "step %PERCENT%"}});
    TGlobalSettings settings(db);
    settings.WriteString("CALCRUN", "AMOUNT", "1000");
    settings.WriteString("CALCRUN", "PAYRECORDTYPE", QString::number(commission));
    scope.Commit();
  }
  TStepsRun run;
  run.Seconds = session.Run({QStringLiteral("RUNEXEC")});
  run.Rows = session.Count(QStringLiteral("nwm_productbruttorecords"));
  if (run.Rows != qint64(AContracts) * Steps)
    throw std::runtime_error("the steps booked another number of gross rows than 50 per contract");
  return run;
}

// The same number of gross rows inserted plainly, one statement each, in one transaction.
double PlainGrossInserts(bool APostgres, int ARows) {
  TBenchSession session(APostgres);
  TDatabase& db = session.Db();
  QElapsedTimer timer;
  timer.start();
  TScopedTransaction scope(db);
  for (int r = 0; r < ARows; ++r)
    Insert(db, "nwm_productbruttorecords", {{"productid", 1 + r % 100}, {"payrecordtypeid", 1}, {"valdate", Day},
                                            {"amount_brutto", 10.0}, {"amount_income", 1000.0}, {"calcpassid", 1}});
  scope.Commit();
  return timer.nsecsElapsed() / 1e9;
}

void BM_GrossSteps(benchmark::State& AState, bool APostgres) {
  const int contracts = int(AState.range(0));
  const int others = Short ? 200 : 2000;
  TStepsRun run, doubled;
  double plain = 0;
  for (auto _ : AState) {
    plain = PlainGrossInserts(APostgres, contracts * Steps);
    run = RunSteps(APostgres, contracts, others);
    doubled = RunSteps(APostgres, contracts, 2 * others);
    AState.SetIterationTime(run.Seconds);
  }
  AState.counters["contracts"] = contracts;
  AState.counters["other_steps"] = others;
  AState.counters["gross_rows_per_s"] = run.Rows / run.Seconds;
  AState.counters["plain_rows_per_s"] = run.Rows / plain;
  AState.counters["ratio_to_plain"] = run.Seconds / plain;
  AState.counters["growth_other_steps_x2"] = doubled.Seconds / run.Seconds;
}

// ---- Payouts

// P persons sharing AAccountRows rows on two account types; three templates for everyone: half of the
// commission balance with a reserve of 10 %, the whole bonus balance above 50, and a fixed 5 in a group
// the first takes.
double RunPayouts(bool APostgres, int APersons, int AAccountRows, double& APlainRead) {
  TBenchSession session(APostgres);
  TDatabase& db = session.Db();
  {
    TScopedTransaction scope(db);
    const qint64 eur = Organisation(db, APersons);
    const qint64 commission = Insert(db, "nwm_accounttypes", {{"descr", "Commission"}});
    const qint64 bonus = Insert(db, "nwm_accounttypes", {{"descr", "Bonus"}});
    const qint64 reserve = Insert(db, "nwm_accounttypes", {{"descr", "Reserve"}, {"maxbalance", 1000.0}});
    const qint64 payout = Insert(db, "nwm_payrecordtype", {{"descr", "Payout"}});
    const qint64 debit = Insert(db, "nwm_payrecordtype", {{"descr", "Debit"}});
    TClientSQL persons(db, QStringLiteral("nwm_persons"), csaSelect);
    persons.AddField(QStringLiteral("adressid"));
    persons.Execute();
    for (int r = 0; r < AAccountRows; ++r)
      Insert(db, "nwm_accountrecords", {{"adressid", persons.Rows()[r % APersons].value(0)},
                                        {"accounttypeid", r % 3 == 0 ? bonus : commission}, {"amount", 10.0 + r % 7},
                                        {"payrecordtypeid", debit}, {"valdate", Day - 1 - r % 300}, {"currencyid", eur},
                                        {"descr", "earlier"}});
    const auto tmpl = [&](const QVariantMap& AValues) {
      QVariantMap row{{"descr", "payout %PAYOUTMODE%"}, {"payoutpayrecordtypeid", payout}, {"reserved_payrecordtypeid", debit},
                      {"reserved_descr", "reserve %PAYOUTMODE%"}, {"balancesignmode", 1}};
      for (auto it = AValues.begin(); it != AValues.end(); ++it)
        row.insert(it.key(), it.value());
      Insert(db, "nwmgc_payoutsettings", row);
    };
    tmpl({{"priority", 1}, {"groupindex", 1}, {"source_accounttypeid", commission}, {"payoutmode", 1}, {"payoutamount", 50.0},
          {"reserved_accounttypeid", reserve}, {"reserved_mode", 1}, {"reserved_amount", 10.0}});
    tmpl({{"priority", 2}, {"source_accounttypeid", bonus}, {"payoutrestrict_min", 50.0}});
    tmpl({{"priority", 3}, {"groupindex", 1}, {"source_accounttypeid", commission}, {"payoutmode", 2}, {"payoutamount", 5.0}});
    scope.Commit();
  }
  {
    QElapsedTimer timer;
    timer.start();
    TQVRecordSet sums(db, QStringLiteral("nwm_accounttype_sum"));
    sums.Filters().AddFilter(QStringLiteral("valdate"), Day + 0.99999999, qftLessEqual);
    sums.Refresh();
    benchmark::DoNotOptimize(ReadEveryValue(sums));
    APlainRead = timer.nsecsElapsed() / 1e9;
  }
  const double seconds = session.Run({PayoutsItem});
  if (session.Count(QStringLiteral("nwm_payoutrecords")) < APersons)
    throw std::runtime_error("the payouts booked fewer payout rows than persons");
  return seconds;
}

void BM_Payouts(benchmark::State& AState, bool APostgres) {
  const int persons = int(AState.range(0));
  const int rows = Short ? 2000 : 100000;
  double run = 0, doubled = 0, plain = 0, plainDoubled = 0;
  for (auto _ : AState) {
    run = RunPayouts(APostgres, persons, rows, plain);
    doubled = RunPayouts(APostgres, 2 * persons, rows, plainDoubled);
    AState.SetIterationTime(run);
  }
  AState.counters["persons"] = persons;
  AState.counters["account_rows"] = rows;
  AState.counters["persons_per_s"] = persons / run;
  AState.counters["ratio_to_plain_read"] = run / plain;
  AState.counters["growth_persons_x2"] = doubled / run;
}

void Register() {
  RegisterOnEachDatabase("GrossSteps", BM_GrossSteps, {SizeOf("NWM_BENCH_CONTRACTS", 200, 10)}, benchmark::kSecond);
  RegisterOnEachDatabase("Payouts", BM_Payouts, {SizeOf("NWM_BENCH_PERSONS", 2000, 50)}, benchmark::kSecond);
}
}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, Register); }
