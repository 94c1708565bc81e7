// Career plans at size, each run on a fresh database in the same process. A generated organisation of P
// persons in chains of depth D (each chain's bottom person owns one contract): the calcrun executor books
// each contract, its gross item forwards the amount to a career plan whose levels are the place on the
// selling partner's upline, so every person of the chain is paid and the rest goes to the company.
// Reported: person rows per second, the run's time against plain inserts of as many person rows, the
// growth of the run's time when the persons double (same depth), and of the time per row when the depth
// doubles (same persons). SQLite (a file) always; PostgreSQL when NWM_TEST_PG_URL names a server.
// Sizes: NWM_BENCH_PERSONS (default 3000), NWM_BENCH_DEPTH (default 30); NWM_BENCH_SHORT=1: 120 and 6.
#include "bench/BenchSupport.h"
#include "bench/calvane/CalvaneBenchSession.h"
#include "TestDatabase.h"
#include "host/calc/INWMCalcRunControl.h"
#include "host/data/ClientSQL.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/HostSession.h"
#include "host/framework/MainInterface.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <memory>

namespace {
using namespace calvanebench;
const QString CareerItem = QStringLiteral("{6C0B5D4E-1A2B-4C3D-8E9F-0000000BE001}");

struct TCareerRun {
  double Seconds = 0;
  qint64 Rows = 0;
};

TCareerRun RunCareer(bool APostgres, int APersons, int ADepth) {
  TBenchSession session(APostgres);
  TDatabase& db = session.Db();
  const int chains = std::max(1, APersons / ADepth);
  {
    TScopedTransaction scope(db);
    const qint64 eur = Insert(db, "currencies", {{"code", "EUR"}, {"name", "Euro"}, {"isbase", true}, {"decimals", 2}});
    TGlobalSettings settings(db);
    settings.WriteString("NWM", "VPAss", "1");
    settings.WriteString("NWM", "CLLV", "2");  // errors, warnings and bookings: no hints
    Insert(db, "nwm_accounttypes", {{"descr", "Commission"}});
    const qint64 company = Insert(db, "adresses", {{"name", "Company"}, {"iscompany", true}});
    Insert(db, "nwm_addressfields", {{"addressid", company}, {"currencyid", eur}});
    settings.WriteInt64("HOST", "COMPANY", company);  // the installation's company, which gets the rest
    const qint64 fund = Insert(db, "nwm_producttypes", {{"descr", "Fund"}, {"dbschema", "nwm_products"}, {"currencyid", eur}});
    for (int c = 0; c < chains; ++c) {
      qint64 boss = 0;
      for (int d = 0; d < ADepth; ++d) {
        const qint64 id = Insert(db, "adresses", {{"firstname", "P"}, {"name", QStringLiteral("Partner %1.%2").arg(c).arg(d)}});
        Insert(db, "nwm_addressfields", {{"addressid", id}, {"currencyid", eur}});
        Insert(db, "nwm_persons", {{"adressid", id}, {"bossid", boss}, {"ptypeid", 1}});
        boss = id;
      }
      Insert(db, "nwm_products", {{"pnumber", QStringLiteral("K-%1").arg(c)}, {"prtypeid", fund}, {"ownerid", boss},
                                  {"currencyid", eur}, {"startdate", Day - 60}});
    }
    const qint64 structure = Insert(db, "nwm_payrecordtype", {{"descr", "Structure"}, {"calc_modulecareer", CareerItem}});
    const qint64 commission = Insert(db, "nwm_payrecordtype", {{"descr", "Commission"}, {"calc_module", "RUNGROSS"}});
    const qint64 career = Insert(db, "nwmgc_careertype", {{"globalrecuid", CareerItem}, {"title", "Career"}, {"descr", "Career"},
                                                          {"levelmode", 16}, {"overrun_destpersontype", 3},
                                                          {"ownerpmtdescr", "own %PERCENTFMT%"}, {"structpmtdescr", "diff %PERCENTFMT%"}});
    for (int level = 1; level <= ADepth; ++level)
      Insert(db, "nwmgc_careerplan", {{"carreertypeid", career}, {"level", level}, {"percent", 80.0 * level / ADepth}});
    settings.WriteString("CALCRUN", "AMOUNT", "1000");
    settings.WriteString("CALCRUN", "PAYRECORDTYPE", QString::number(commission));
    settings.WriteString("CALCRUN", "CAREERTYPE", QString::number(structure));
    scope.Commit();
  }
  TCareerRun run;
  run.Seconds = session.Run({QStringLiteral("RUNEXEC")});
  run.Rows = session.Count(QStringLiteral("nwm_accountrecords"));
  // Every person of every chain, and the company's rest per contract.
  if (run.Rows != qint64(chains) * (ADepth + 1))
    throw std::runtime_error("the career plan booked another number of person rows than expected");
  return run;
}

// As many person rows inserted plainly, one statement each, in one transaction.
double PlainPersonInserts(bool APostgres, qint64 ARows) {
  TBenchSession session(APostgres);
  TDatabase& db = session.Db();
  QElapsedTimer timer;
  timer.start();
  TScopedTransaction scope(db);
  for (qint64 r = 0; r < ARows; ++r)
    Insert(db, "nwm_accountrecords", {{"adressid", 1 + r % 100}, {"accounttypeid", 1}, {"payrecordtypeid", 1}, {"productid", 1},
                                      {"valdate", Day}, {"amount", 10.0}, {"calcpassid", 1}, {"descr", "plain"}});
  scope.Commit();
  return timer.nsecsElapsed() / 1e9;
}

void BM_CareerWalk(benchmark::State& AState, bool APostgres) {
  const int persons = int(AState.range(0));
  const int depth = SizeOf("NWM_BENCH_DEPTH", 30, 6);
  TCareerRun run, doubledPersons, doubledDepth;
  double plain = 0;
  for (auto _ : AState) {
    run = RunCareer(APostgres, persons, depth);
    plain = PlainPersonInserts(APostgres, run.Rows);
    doubledPersons = RunCareer(APostgres, 2 * persons, depth);
    doubledDepth = RunCareer(APostgres, persons, 2 * depth);
    AState.SetIterationTime(run.Seconds);
  }
  AState.counters["persons"] = persons;
  AState.counters["depth"] = depth;
  AState.counters["rows"] = double(run.Rows);
  AState.counters["rows_per_s"] = run.Rows / run.Seconds;
  AState.counters["plain_rows_per_s"] = run.Rows / plain;
  AState.counters["ratio_to_plain"] = run.Seconds / plain;
  AState.counters["growth_persons_x2"] = doubledPersons.Seconds / run.Seconds;
  AState.counters["per_row_growth_depth_x2"] = (doubledDepth.Seconds / doubledDepth.Rows) / (run.Seconds / run.Rows);
}

void Register() {
  RegisterOnEachDatabase("BM_CareerWalk", BM_CareerWalk, {SizeOf("NWM_BENCH_PERSONS", 3000, 120)}, benchmark::kSecond);
}
}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, Register); }
