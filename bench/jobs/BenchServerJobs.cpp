// The persons module's server jobs against plain inserts of the rows they write, in the same database and
// run:
//   TreeData: N selling partners in chains ten deep; the job (read the structure, walk it, replace the
//   closure table in one transaction) against inserting the same number of tree rows with one statement
//   each in one transaction.
//   ClaimTotals: N claims, each with two bookings and a payment in another currency; the job against
//   inserting each claim's two totals rows and updating the claim, a transaction per claim.
// Reported: the job's time, its ratio to the plain inserts and its growth against half the size (linear is
// 2). SQLite (a file) always; PostgreSQL when NWM_TEST_PG_URL names a server. NWM_BENCH_SHORT=1 runs a
// seconds-long size; NWM_BENCH_ROWS sets the full size (default 1000 persons / 200 claims, then doubled).
#include "bench/BenchSupport.h"
#include "TestDatabase.h"

#include "host/data/ClientSQL.h"
#include "host/data/DbConnection.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/ServerBackgroundJobs.h"
#include "host/framework/ServerJobRunner.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Clock.h"
#include "host/rtl/DateTime.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <map>

namespace {
const bool Short = qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1;
const TGUID TreeDataJob{"{9D680B8F-9151-493D-B507-60EECE9D7CB7}"};
const TGUID ClaimTotalsJob{"{AECA8FC2-3905-493B-8C0B-B07386A7BAC1}"};

// Answers NWM_BENCH_ROWS when it is above zero; unset, zero, negative or non-numeric values
// (qEnvironmentVariableIntValue gives 0 when it cannot parse) fall back to ADefault.
int FullSize(int ADefault) {
  const int rows = qEnvironmentVariableIntValue("NWM_BENCH_ROWS");
  return rows > 0 ? rows : ADefault;
}

// One insert statement per call, fields added in the QVariantMap's sorted key order; callers use
// the answer of Execute as the new row's id for foreign keys.
qint64 Insert(TDatabase& ADb, const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(ADb, ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
  return sql.Execute();
}

// Installs the process-wide host main interface, database and current user, then the plugin and
// the persons data module built on it; the destructor undoes this in reverse, so the data module
// goes before its plugin and the globals are cleared last.
struct THost {
  explicit THost(TDatabase& ADb) {
    Main = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    SetHostMainInterface(Main.get());
    SetHostDatabase(&ADb);
    User = std::make_unique<TUserAccess>(ADb, TUserAccess::EnsureUser(ADb, QStringLiteral("bench")));
    TUserAccess::SetCurrent(User.get());
    Plugin = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(QStringLiteral("{14003704-5069-4B18-AA23-A71F76B231C2}"),
                                                                         nullptr, nullptr, true));
    Dm = std::make_unique<TdmPluginQVNWMMain>(Plugin.get());
  }
  ~THost() {
    Dm.reset();
    Plugin.reset();
    TUserAccess::SetCurrent(nullptr);
    User.reset();
    SetHostDatabase(nullptr);
    SetHostMainInterface(nullptr);
  }
  THostRegistries Registries;
  IntfPtr<THostMainInterface> Main;
  std::unique_ptr<TUserAccess> User;
  IntfPtr<TClientPluginBase> Plugin;
  std::unique_ptr<TdmPluginQVNWMMain> Dm;
};

// The time covers queuing and running the whole queue, not only AJob; any outcome other than
// sjsDone ends the process with the job's messages.
double RunJob(TDatabase& ADb, const TGUID& AJob) {
  QElapsedTimer timer;
  timer.start();
  TCVBSystemCorePlugin::RunServerBackgroundJob(AJob);
  for (const TServerJobOutcome& outcome : TServerJobRunner(ADb).RunQueue())
    if (outcome.State != sjsDone) qFatal("job failed: %s", qPrintable(outcome.Messages.join(u'\n')));
  return timer.nsecsElapsed() / 1e9;
}

struct TFigures {
  double JobSeconds = 0;
  double PlainSeconds = 0;
};

// Hiding NWM_TEST_PG_URL when APostgres is false makes TestDatabase fall back to the SQLite file;
// the inner block destroys host before testDb (reverse declaration order), and both before the
// variable is restored.
template <class TBody>
TFigures OnDatabase(bool APostgres, TBody ABody) {
  TFigures figures;
  const QByteArray saved = qgetenv("NWM_TEST_PG_URL");
  if (!APostgres) qunsetenv("NWM_TEST_PG_URL");
  {
    TestDatabase testDb(THostSession::CatalogueFiles());
    THost host(testDb.db());
    TCVBSystemCorePlugin::TakeQueuedJobs();
    figures = ABody(testDb.db(), host);
  }
  qputenv("NWM_TEST_PG_URL", saved);
  return figures;
}

// Persons form chains of ten: every tenth person has no boss, each other person's boss is the
// address inserted just before. With 1000 persons that is 100 chains.
TFigures TreeData(bool APostgres, int APersons) {
  return OnDatabase(APostgres, [APersons](TDatabase& ADb, THost& AHost) {
    const qint64 partner = Insert(ADb, QStringLiteral("adr_assignments"), {{QStringLiteral("descr"), QStringLiteral("Selling partner")}});
    AHost.Dm->SetSellingPartnerAssignmentDBID(partner);
    {
      TScopedTransaction scope(ADb);
      qint64 boss = -1;
      for (int i = 0; i < APersons; ++i) {
        const qint64 address = Insert(ADb, QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("P%1").arg(i)}});
        ADb.Connection().Exec(QStringLiteral("INSERT INTO nwm_persons (adressid, bossid, ptypeid) VALUES (?, ?, ?)"),
                              {address, i % 10 == 0 ? QVariant() : QVariant(boss), partner});
        boss = address;
      }
      scope.Commit();
    }
    TCVBSystemCorePlugin::TakeQueuedJobs();
    RunJob(ADb, TreeDataJob);  // warm up
    TFigures figures;
    // The best of two runs after the warm-up, so one-time costs of the first run are not counted.
    figures.JobSeconds = std::min(RunJob(ADb, TreeDataJob), RunJob(ADb, TreeDataJob));
    // Whole chains only: 1000 persons give 100 * 55 = 5500 rows; 45 persons give 4 * 55 = 220, and
    // the partial chain's five persons are left out.
    const int rows = int(APersons / 10) * 55;  // 1 + 2 + ... + 10 per chain
    const auto plain = [&] {
      QElapsedTimer timer;
      timer.start();
      TScopedTransaction scope(ADb);
      for (int i = 0; i < rows; ++i)
        Insert(ADb, QStringLiteral("nwm_vpstruct_treedata"), {{QStringLiteral("addressid"), i}, {QStringLiteral("childaddressid"), i},
                                                              {QStringLiteral("treelevel"), 1}, {QStringLiteral("reltreelevel"), 1}});
      scope.Commit();
      return timer.nsecsElapsed() / 1e9;
    };
    // The table is not emptied between the two plain calls, so the second call inserts onto the
    // first call's rows.
    figures.PlainSeconds = std::min(plain(), plain());
    return figures;
  });
}

TFigures ClaimTotals(bool APostgres, int AClaims) {
  return OnDatabase(APostgres, [AClaims](TDatabase& ADb, THost&) {
    // The fixed clock lies after the rate stamp's validfrom (1 January), so the USD rate of 1.25
    // applies; HostClock::reset at the end undoes it.
    HostClock::setFixed(EncodeDate(2026, 3, 1));
    const qint64 eur = Insert(ADb, QStringLiteral("currencies"), {{QStringLiteral("code"), QStringLiteral("EUR")}, {QStringLiteral("isbase"), true}});
    const qint64 usd = Insert(ADb, QStringLiteral("currencies"), {{QStringLiteral("code"), QStringLiteral("USD")}});
    const qint64 stamp = Insert(ADb, QStringLiteral("exratestamps"), {{QStringLiteral("validfrom"), EncodeDate(2026, 1, 1)}});
    Insert(ADb, QStringLiteral("exrates"), {{QStringLiteral("exratestampid"), stamp}, {QStringLiteral("currencyid"), usd}, {QStringLiteral("rate"), 1.25}});
    const qint64 cover = Insert(ADb, QStringLiteral("nwm_claimcovertypes"), {{QStringLiteral("descr"), QStringLiteral("Glass")},
                                                                             {QStringLiteral("debitclaimpmtaccountid"), 500}});
    // Booking rows are written only where the fibu_bookings schema exists, so the job's input
    // differs with the loaded catalogue.
    const bool bookings = ADb.Catalogue().SchemaExists(QStringLiteral("fibu_bookings"));
    QList<qint64> claims;
    {
      TScopedTransaction scope(ADb);
      for (int i = 0; i < AClaims; ++i) {
        const qint64 claim = Insert(ADb, QStringLiteral("nwm_claims"), {{QStringLiteral("claimno"), QStringLiteral("S-%1").arg(i)},
                                                                        {QStringLiteral("currencyid"), eur}});
        claims.append(claim);
        Insert(ADb, QStringLiteral("nwm_claimpayments"), {{QStringLiteral("claimid"), claim}, {QStringLiteral("contractid"), i + 1},
                                                          {QStringLiteral("claimcovertypeid"), cover}, {QStringLiteral("currencyid"), usd},
                                                          {QStringLiteral("amount"), 50}});
        Insert(ADb, QStringLiteral("nwm_claimpayments"), {{QStringLiteral("claimid"), claim}, {QStringLiteral("contractid"), i + 1},
                                                          {QStringLiteral("claimcovertypeid"), cover + 1}, {QStringLiteral("currencyid"), eur},
                                                          {QStringLiteral("amount"), 20}});
        if (bookings)
          Insert(ADb, QStringLiteral("fibu_bookings"), {{QStringLiteral("claimid"), claim}, {QStringLiteral("contractid"), i + 1},
                                                        {QStringLiteral("claimcovertypeid"), cover}, {QStringLiteral("accountid"), 500},
                                                        {QStringLiteral("amount"), 100}});
      }
      scope.Commit();
    }
    // Clears the totals and each claim's calculation timestamp, so each job run and each plain
    // call starts from the same filled state.
    const auto reset = [&] {
      ADb.Connection().Exec(QStringLiteral("UPDATE nwm_claims SET lastaccountingtotalcalctsp = NULL"));
      ADb.Connection().Exec(QStringLiteral("DELETE FROM nwm_claimaccountingtotals"));
    };
    TCVBSystemCorePlugin::TakeQueuedJobs();
    TFigures figures;
    reset();
    // There is no separate warm-up here: the first timed run competes with the second through
    // std::min.
    const double first = RunJob(ADb, ClaimTotalsJob);
    reset();
    figures.JobSeconds = std::min(first, RunJob(ADb, ClaimTotalsJob));
    const auto plain = [&] {
      reset();
      QElapsedTimer timer;
      timer.start();
      // One transaction per claim: two totals rows and an update of the claim, with fixed amounts
      // (40 and 60) rather than computed ones.
      for (const qint64 claim : claims) {
        TScopedTransaction scope(ADb);
        for (int row = 0; row < 2; ++row)
          Insert(ADb, QStringLiteral("nwm_claimaccountingtotals"), {{QStringLiteral("claimid"), claim}, {QStringLiteral("contractid"), 1},
                                                                    {QStringLiteral("claimcovertypeid"), cover + row},
                                                                    {QStringLiteral("totalvalue"), 40.0}});
        TClientSQL update(ADb, QStringLiteral("nwm_claims"), csaUpdate);
        update.AddField(QStringLiteral("totalvalue"), 60.0);
        update.AddField(QStringLiteral("lastaccountingtotalcalctsp"), Now());
        update.Filters().AddFilter(QStringLiteral("id"), claim);
        update.Execute();
        scope.Commit();
      }
      return timer.nsecsElapsed() / 1e9;
    };
    figures.PlainSeconds = std::min(plain(), plain());
    HostClock::reset();
    return figures;
  });
}

// Job seconds keyed by kind (0 TreeData, 1 ClaimTotals), database and size, kept across benchmarks
// of this process so a run of size 2N can find the earlier run of N.
std::map<std::tuple<int, bool, int>, double> SecondsBySize;

void Report(benchmark::State& AState, int AKind, bool APostgres, int ASize, const TFigures& AFigures) {
  SecondsBySize[{AKind, APostgres, ASize}] = AFigures.JobSeconds;
  AState.counters["size"] = ASize;
  AState.counters["ratio_to_plain"] = AFigures.JobSeconds / AFigures.PlainSeconds;
  // For 400 persons this looks up 200; the smaller registered size finds no half, so it gets no
  // growth_vs_half counter. An odd size rounds down: 401 looks up 200.
  const auto half = SecondsBySize.find({AKind, APostgres, ASize / 2});
  if (half != SecondsBySize.end()) AState.counters["growth_vs_half"] = AFigures.JobSeconds / half->second;
}

void BM_TreeData(benchmark::State& AState, bool APostgres) {
  const int size = int(AState.range(0));
  TFigures figures;
  for (auto _ : AState) {
    figures = TreeData(APostgres, size);
    // The iteration's time is the job's best time alone; database setup, filling and the plain
    // inserts are left out of it.
    AState.SetIterationTime(figures.JobSeconds);
  }
  Report(AState, 0, APostgres, size, figures);
}

void BM_ClaimTotals(benchmark::State& AState, bool APostgres) {
  const int size = int(AState.range(0));
  TFigures figures;
  for (auto _ : AState) {
    figures = ClaimTotals(APostgres, size);
    AState.SetIterationTime(figures.JobSeconds);
  }
  Report(AState, 1, APostgres, size, figures);
}

void Register() {
  // NWM_BENCH_SHORT=1 ignores NWM_BENCH_ROWS; each kind is registered at its size and at twice it,
  // which Report uses for growth.
  const int persons = Short ? 40 : FullSize(1000);
  const int claims = Short ? 10 : FullSize(200);
  RegisterOnEachDatabase("TreeData", BM_TreeData, {persons, persons * 2}, benchmark::kMillisecond);
  RegisterOnEachDatabase("ClaimTotals", BM_ClaimTotals, {claims, claims * 2}, benchmark::kMillisecond);
}
}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, Register); }
