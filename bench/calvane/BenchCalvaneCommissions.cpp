// Received commissions at size, each run on a fresh database in the same process: N commissions without
// contract (policy numbers written in lower case with blanks) among N contracts of one partner, matched
// and booked by the commissions item; reported: commissions per second, the run's time against plain
// inserts of as many contract-account rows, and the growth of the run's time when N doubles.
// SQLite (a file) always; PostgreSQL when NWM_TEST_PG_URL names a server. Size: NWM_BENCH_COMMISSIONS
// (default 1000); NWM_BENCH_SHORT=1 runs a seconds-long size.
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
const QString CommissionsItem = QStringLiteral("{A9B4D51E-ACD0-4F14-AB42-6ECE0F335AFA}");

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

// ---- Commissions

double RunCommissions(bool APostgres, int ACount) {
  TBenchSession session(APostgres);
  TDatabase& db = session.Db();
  {
    TScopedTransaction scope(db);
    const qint64 eur = Organisation(db, 1);
    const qint64 life = Insert(db, "nwm_producttypes", {{"descr", "Life"}, {"dbschema", "nwm_products"}, {"currencyid", eur}});
    TClientSQL partner(db, QStringLiteral("adresses"), csaSelect);
    partner.AddField(QStringLiteral("id"));
    partner.Execute();
    const qint64 courtage = Insert(db, "nwm_payrecordtype", {{"descr", "Courtage"}});
    const qint64 type = Insert(db, "nwmgc_commissiontypes", {{"descr", "Courtage"}, {"payrecordtypeid", courtage}});
    Insert(db, "nwmgc_dealedvolsettings", {{"producttypedbid", 0}, {"dvolfactor", 0.5}});
    for (int c = 0; c < ACount; ++c) {
      Insert(db, "nwm_products", {{"pnumber", QStringLiteral("AB-%1").arg(c)}, {"prtypeid", life},
                                  {"ownerid", partner.Rows().value(0).value(0)}, {"currencyid", eur}, {"startdate", Day - 60}});
      Insert(db, "nwmgc_commissions", {{"pnumber", QStringLiteral("ab %1").arg(c)}, {"commissiontypeid", type},
                                       {"valdate", Day - 1}, {"amount", 100.0}, {"amountincome", 100.0},
                                       {"commission_baseamount", 200.0}, {"descr", "commission"}});
    }
    scope.Commit();
  }
  const double seconds = session.Run({CommissionsItem});
  if (session.Count(QStringLiteral("nwm_productaccountrecords")) != ACount)
    throw std::runtime_error("the commissions booked another number of rows than commissions");
  return seconds;
}

// As many contract-account rows inserted plainly, one statement each, in one transaction.
double PlainAccountInserts(bool APostgres, int ARows) {
  TBenchSession session(APostgres);
  TDatabase& db = session.Db();
  QElapsedTimer timer;
  timer.start();
  TScopedTransaction scope(db);
  for (int r = 0; r < ARows; ++r)
    Insert(db, "nwm_productaccountrecords", {{"productid", 1 + r}, {"payrecordtypeid", 1}, {"valdate", Day - 1},
                                             {"amount", 100.0}, {"dvol", 100.0}, {"sourcecommissionid", 1 + r},
                                             {"descr", "commission"}, {"calcpassid", 1}});
  scope.Commit();
  return timer.nsecsElapsed() / 1e9;
}

void BM_Commissions(benchmark::State& AState, bool APostgres) {
  const int count = int(AState.range(0));
  double run = 0, doubled = 0, plain = 0;
  for (auto _ : AState) {
    plain = PlainAccountInserts(APostgres, count);
    run = RunCommissions(APostgres, count);
    doubled = RunCommissions(APostgres, 2 * count);
    AState.SetIterationTime(run);
  }
  AState.counters["commissions"] = count;
  AState.counters["commissions_per_s"] = count / run;
  AState.counters["ratio_to_plain"] = run / plain;
  AState.counters["growth_x2"] = doubled / run;
}

void Register() {
  RegisterOnEachDatabase("Commissions", BM_Commissions, {SizeOf("NWM_BENCH_COMMISSIONS", 1000, 30)}, benchmark::kSecond);
}
}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, Register); }
