// N contract-account bookings (one per contract), each forwarded to a gross item that books one gross row:
// once to a stored calculation script of the general calculation module, once to the compiled gross item
// of the calcrun test modules, each on a fresh database of the same content in the same process.
// Reported: rows per second of each run and the ratio of the script run's time to the compiled run's
// (aim: at most 1.5). SQLite (a file) always;
// PostgreSQL when NWM_TEST_PG_URL names a server. N is the benchmark's argument: NWM_BENCH_CONTRACTS
// (default 2000), NWM_BENCH_SHORT=1 runs 100.
#include "bench/BenchSupport.h"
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
const bool Short = qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1;
constexpr TDateTime Day = 45016;  // 2023-03-31
const QString ScriptItem = QStringLiteral("{7A1C2E3F-0000-4000-8000-00000000B001}");

QString BuildPath(const QString& ARelative) {
  return qEnvironmentVariable("NWM_BUILD_DIR", QStringLiteral(NWM_BENCH_BUILD_DIR)) + u'/' + ARelative;
}

qint64 Insert(TDatabase& ADb, const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(ADb, ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it)
    sql.AddField(it.key(), it.value());
  return sql.Execute();
}

struct TTypes {
  qint64 ToScript = -1, ToCompiled = -1;
};

// One partner with N contracts; the gross rows' pay record type forwards nowhere.
TTypes Generate(TDatabase& ADb, int AContracts) {
  TScopedTransaction scope(ADb);
  const qint64 eur = Insert(ADb, "currencies", {{"code", "EUR"}, {"name", "Euro"}, {"isbase", true}, {"decimals", 2}});
  const qint64 fund = Insert(ADb, "nwm_producttypes", {{"descr", "Fund"}, {"dbschema", "nwm_products"}, {"currencyid", eur}});
  const qint64 partner = Insert(ADb, "adresses", {{"firstname", "P"}, {"name", "Partner"}});
  Insert(ADb, "nwm_addressfields", {{"addressid", partner}, {"currencyid", eur}});
  Insert(ADb, "nwm_persons", {{"adressid", partner}, {"bossid", 0}, {"ptypeid", 1}});
  for (int c = 0; c < AContracts; ++c)
    Insert(ADb, "nwm_products", {{"pnumber", QStringLiteral("K-%1").arg(c)}, {"prtypeid", fund}, {"ownerid", partner},
                                 {"currencyid", eur}, {"leverage", 1.0}, {"startdate", Day - 60}});
  const qint64 gross = Insert(ADb, "nwm_payrecordtype", {{"descr", "Gross"}});
  TTypes types;
  types.ToScript = Insert(ADb, "nwm_payrecordtype", {{"descr", "Scripted"}, {"calc_module", ScriptItem}});
  types.ToCompiled = Insert(ADb, "nwm_payrecordtype", {{"descr", "Compiled"}, {"calc_module", "RUNGROSS"}});
  Insert(ADb, "nwmgc_scripts",
         {{"globalrecuid", ScriptItem},
          {"title", "Bench gross"},
          {"scripttypeid", 1},
          {"scriptdata", "begin\n  Calculation.AddBrutto(PT_Gross, Calculation.PayValDate, Calculation.CalcName, "
                         "Calculation.PayAmount);\nend."}});
  TGlobalSettings settings(ADb);
  settings.WriteString("NWM", "VPAss", "1");
  settings.WriteString("NWM", "CLLV", "2");  // errors, warnings and bookings: no hints
  settings.WriteString("CALCRUN", "AMOUNT", "1000");
  settings.WriteString("CALCRUN", "CAREERTYPE", QString::number(gross));
  scope.Commit();
  return types;
}

struct TFigures {
  double ScriptSeconds = 0, CompiledSeconds = 0;
  qint64 ScriptRows = 0, CompiledRows = 0;
};

struct TRun {
  double Seconds = 0;
  qint64 Rows = 0;
};

qint64 GrossRows(TDatabase& ADb) {
  TClientSQL count(ADb, QStringLiteral("nwm_productbruttorecords"), csaSelect);
  count.AddField(QStringLiteral("id"));
  return count.Execute();
}

// One run on a database of its own, its bookings forwarded to the script item or to the compiled item.
TRun RunOnce(bool APostgres, int AContracts, bool AScript) {
  const QByteArray saved = qgetenv("NWM_TEST_PG_URL");
  if (!APostgres)
    qunsetenv("NWM_TEST_PG_URL");
  auto testDb = std::make_unique<TestDatabase>();
  qputenv("NWM_TEST_PG_URL", saved);
  THostOptions options;
  options.DatabaseUrl = testDb->Url();
  options.Modules = {BuildPath("plugins/PertrixServer.so"), BuildPath("plugins/CalvaneServer.so"),
                     BuildPath("tests/plugins/CalcRunExecutorModule.so"), BuildPath("tests/plugins/CalcRunForwardModule.so")};
  options.UserLogin = QStringLiteral("bench");
  auto session = std::make_unique<THostSession>(options);
  if (const QStringList errors = session->LoadModules(); !errors.isEmpty())
    throw std::runtime_error(errors.join(u'\n').toStdString());
  session->OpenDatabase(true);
  TDatabase& db = session->Database();
  const TTypes types = Generate(db, AContracts);
  TGlobalSettings(db).WriteString("CALCRUN", "PAYRECORDTYPE", QString::number(AScript ? types.ToScript : types.ToCompiled));
  if (const QStringList errors = session->StartModules(); !errors.isEmpty())
    throw std::runtime_error(errors.join(u'\n').toStdString());
  void* obj = nullptr;
  if (!HostMainInterface()->GetPluginInterface(INWMCalcRunControl::IID, &obj))
    throw std::runtime_error("the engine's run control is not there");
  IntfPtr<INWMCalcRunControl> control = IntfPtr<INWMCalcRunControl>::adopt(static_cast<INWMCalcRunControl*>(obj));
  TRun run;
  QElapsedTimer timer;
  timer.start();
  if (!control->ExecuteCalcModules({QStringLiteral("RUNEXEC")}, Day + 0.99999999))
    throw std::runtime_error("the run failed");
  run.Seconds = timer.nsecsElapsed() / 1e9;
  run.Rows = GrossRows(db);
  if (run.Rows != AContracts)
    throw std::runtime_error("the run booked another number of gross rows than contracts");
  control.reset();
  session.reset();
  return run;
}

TFigures RunBoth(bool APostgres, int AContracts) {
  TFigures figures;
  const TRun compiled = RunOnce(APostgres, AContracts, false);
  const TRun script = RunOnce(APostgres, AContracts, true);
  figures.CompiledSeconds = compiled.Seconds;
  figures.CompiledRows = compiled.Rows;
  figures.ScriptSeconds = script.Seconds;
  figures.ScriptRows = script.Rows;
  return figures;
}

void BM_ScriptGross(benchmark::State& AState, bool APostgres) {
  const int contracts = int(AState.range(0));
  TFigures figures;
  for (auto _ : AState) {
    figures = RunBoth(APostgres, contracts);
    AState.SetIterationTime(figures.ScriptSeconds);
  }
  AState.counters["contracts"] = contracts;
  AState.counters["script_rows_per_s"] = figures.ScriptRows / figures.ScriptSeconds;
  AState.counters["compiled_rows_per_s"] = figures.CompiledRows / figures.CompiledSeconds;
  AState.counters["ratio_to_compiled"] = figures.ScriptSeconds / figures.CompiledSeconds;
}

void Register() {
  const int full = qEnvironmentVariableIntValue("NWM_BENCH_CONTRACTS") > 0 ? qEnvironmentVariableIntValue("NWM_BENCH_CONTRACTS") : 2000;
  const int size = Short ? 100 : full;
  RegisterOnEachDatabase("ScriptGross", BM_ScriptGross, {size}, benchmark::kSecond);
}
}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, Register); }
