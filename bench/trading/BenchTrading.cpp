// The forex and the percent-earnings items settling N trades or percent results (the argument) over 20
// fixed contracts in one calculation run each, through the built libraries as the host loads them.
// Reported: booked rows per second, the run's time in times the time of plain inserts of the same rows
// into the same database in the same run (each row in a statement of its own, as the engine writes
// them), and the time's growth against half the size. SQLite (a file) always; PostgreSQL when
// NWM_TEST_PG_URL names a server. NWM_BENCH_SHORT=1 runs a seconds-long size; NWM_BENCH_TRADES sets the
// full size (default 400, then doubled).
#include "bench/BenchSupport.h"
#include "TestDatabase.h"
#include "host/calc/INWMCalcRunControl.h"
#include "host/data/ClientSQL.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostSession.h"
#include "host/framework/MainInterface.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <map>
#include <memory>

namespace {
// Only the value 1 selects the short size; an unset variable or any other value keeps the full
// size.
const bool Short = qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1;
constexpr int Contracts = 20;
// Every trade, result and booking date written by Generate falls before Day (the latest is Day -
// 100), so a run dated at the end of Day covers all of them.
constexpr TDateTime Day = 45016;  // 2023-03-31
// Each item identifier is used twice: once as the product type's calc_module in Generate and once
// in the item list handed to ExecuteCalcModules. The two uses must name the same item.
const QString ForexItem = QStringLiteral("{49289F7B-2126-442B-8A0C-B0464530897E}");
const QString PercentItem = QStringLiteral("{1BD1550F-C5F0-49EE-8312-CA10979D0AF6}");
// Only these two tables are counted into Rows and copied by PlainInserts. A row the run books into
// any other table is neither counted nor copied.
const QStringList BookingTables = {"nwm_productaccountrecords", "nwm_productbruttorecords"};

// An unset or unparsable variable reads as 0, so it falls back to 400, as does a negative value.
int FullSize() {
  const int trades = qEnvironmentVariableIntValue("NWM_BENCH_TRADES");
  return trades > 0 ? trades : 400;
}

// NWM_BUILD_DIR overrides the compiled-in build directory, and the relative path follows a slash,
// e.g. "plugins/Forexa.so".
QString BuildPath(const QString& ARelative) {
  return qEnvironmentVariable("NWM_BUILD_DIR", QStringLiteral(NWM_BENCH_BUILD_DIR)) + u'/' + ARelative;
}

// Writes one row, adding the fields in the map's key order, and returns what Execute returns.
// Generate uses that value as the new row's id for the rows that refer to it.
qint64 Insert(TDatabase& ADb, const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(ADb, ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it)
    sql.AddField(it.key(), it.value());
  return sql.Execute();
}

// Forex: long and short trades of three traders (a trader row for every product type) in PIP mode.
// Percent: results one by one, each booked by two calculation rows (the result as gross income, and a
// part of what is left onto the contract account).
void Generate(TDatabase& ADb, bool AForex, int ATrades) {
  // The whole fixture is written in this one transaction and committed at the end of Generate.
  TScopedTransaction scope(ADb);
  const qint64 eur = Insert(ADb, "currencies", {{"code", "EUR"}, {"name", "Euro"}, {"isbase", true}, {"pipfactor", 10000.0}});
  const qint64 stamp = Insert(ADb, "exratestamps", {{"validfrom", Day - 400}});
  Q_UNUSED(stamp);
  const qint64 result = Insert(ADb, "nwm_payrecordtype", {{"descr", "Result"}});
  const qint64 commission = Insert(ADb, "nwm_payrecordtype", {{"descr", "Commission"}});
  const qint64 seller = Insert(ADb, "adresses", {{"name", "Seller"}});
  Insert(ADb, "nwm_persons", {{"adressid", seller}, {"bossid", 0}, {"ptypeid", 1}});
  QList<qint64> traders;
  // Trades and results are dealt to these three traders in turn by i % 3.
  for (int t = 0; t < 3; ++t)
    traders.append(Insert(ADb, "adresses", {{"name", QStringLiteral("Trader %1").arg(t)}}));
  const qint64 type = Insert(ADb, "nwm_producttypes",
                             {{"descr", "Traded"}, {"dbschema", "nwm_products"}, {"currencyid", eur},
                              {"calc_module", AForex ? ForexItem : PercentItem}, {"companypip", 2.0},
                              {"payrecordtypeid", commission}, {"bookingmode", 1}, {"pcm_bookingtype", 0},
                              {"pcm_bookingfmtstr", "%TRNUMBER% %PERCENT%"}, {"pcm_bookingfmtstrl", "%TRNUMBER% rest"}});
  // Leverage cycles 1, 2, 3 (contract 4 gets 2), and each contract's deposit is 1000 times its
  // number plus one, so K-19 starts with 20000.
  for (int c = 0; c < Contracts; ++c) {
    const qint64 contract = Insert(ADb, "nwm_products", {{"pnumber", QStringLiteral("K-%1").arg(c)}, {"prtypeid", type},
                                                         {"ownerid", seller}, {"currencyid", eur}, {"leverage", 1.0 + c % 3},
                                                         {"startdate", Day - 400}});
    Insert(ADb, "nwm_productaccountrecords", {{"productid", contract}, {"payrecordtypeid", result},
                                              {"valdate", Day - 390}, {"amount", 1000.0 * (c + 1)}, {"descr", "deposit"}});
  }
  TGlobalSettings settings(ADb);
  settings.WriteString("NWM", "VPAss", "1");
  settings.WriteString("NWM", "CLLV", "2");  // errors, warnings and bookings: no hints
  if (AForex) {
    settings.WriteString("Forex", "TRWPT", QString::number(result));
    settings.WriteString("Forex", "PMTD", "%TICKETNR% %WINPERCENTTRADE%");
    settings.WriteString("Forex", "CM", "2");
    Insert(ADb, "forex_producthandlerpip", {{"prtypeid", 0}, {"handlerid", traders[0]}, {"companypip", 1.0}});
    // Worked case i = 7: dates Day - 293 and Day - 292, trader 1, side 2, exrate2 1.1007, volume
    // 30000. Sides alternate with i % 2, and dates repeat every 200 trades.
    for (int i = 0; i < ATrades; ++i)
      Insert(ADb, "forex_trades", {{"descr", QStringLiteral("T-%1").arg(i)}, {"producttypeid", type}, {"currencyid", eur},
                                   {"tradedate", Day - 300 + i % 200}, {"tradeenddate", Day - 299 + i % 200},
                                   {"handlerid", traders[i % 3]}, {"sideid", 1 + i % 2}, {"exrate1", 1.1},
                                   {"exrate2", 1.1 + (i % 50) / 10000.0}, {"dealedvol", 10000.0 * (1 + i % 5)}});
  } else {
    // Both calculation rows span the percent range -100 to 100, so every generated result falls
    // within both. They are told apart by calcorder 0 and 1.
    Insert(ADb, "pcm_calcsettings", {{"producttypeid", type}, {"calcorder", 0}, {"validprcfrom", -100.0}, {"validprcto", 100.0},
                                     {"percentmode", 0}, {"percent", 80.0}, {"payrecordtypeid", commission}, {"bookingmode", 1}});
    Insert(ADb, "pcm_calcsettings", {{"producttypeid", type}, {"calcorder", 1}, {"validprcfrom", -100.0}, {"validprcto", 100.0},
                                     {"percentmode", 2}, {"percent", 50.0}, {"payrecordtypeid", result}, {"bookingmode", 4}});
    // percentval runs from -1.5 to 1.5 in steps of 0.5, e.g. i = 0 gives -1.5, i = 3 gives 0 and i
    // = 6 gives 1.5.
    for (int i = 0; i < ATrades; ++i)
      Insert(ADb, "pcm_bookings", {{"descr", QStringLiteral("R-%1").arg(i)}, {"valdate", Day - 300 + i % 200},
                                   {"percentval", (i % 7 - 3) / 2.0}, {"handlerid", traders[i % 3]}, {"producttypeid", type}});
  }
  scope.Commit();
}

// ItemSeconds is the timed calculation run, PlainSeconds the timed re-insert of its rows, and Rows
// the pass's rows in BookingTables.
struct TRunFigures {
  double ItemSeconds = 0;
  double PlainSeconds = 0;
  qint64 Rows = 0;
};

// The booked rows of the pass inserted once more under a pass id of their own, deleted afterwards.
double PlainInserts(TDatabase& ADb, qint64 APass) {
  // copies[t] and fieldsOf[t] belong to the same table, and row[f] is the value of fieldsOf[t][f],
  // because the select adds its fields in that order.
  QList<std::pair<QString, QList<QVariantList>>> copies;
  QList<QStringList> fieldsOf;
  for (const QString& table : BookingTables) {
    const TCatalogueSchema& schema = ADb.Catalogue().Schema(table);
    QStringList fields;
    // The key field is left out, so every copy gets a key of its own instead of repeating an
    // existing one.
    for (const auto& field : schema.Fields)
      if (field.Name != schema.KeyField)
        fields.append(field.Name);
    TClientSQL select(ADb, table, csaSelect);
    for (const QString& field : fields)
      select.AddField(field);
    select.Filters().AddFilter(QStringLiteral("calcpassid"), APass);
    select.Execute();
    copies.append({table, select.Rows()});
    fieldsOf.append(fields);
  }
  // The selects above are outside the timing, so only the inserts and their commit are measured.
  QElapsedTimer timer;
  timer.start();
  {
    TScopedTransaction scope(ADb);
    for (int t = 0; t < copies.size(); ++t)
      for (const QVariantList& row : copies[t].second) {
        // A new statement object is built for every row, so no statement is reused between rows.
        TClientSQL insert(ADb, copies[t].first, csaInsert);
        for (int f = 0; f < fieldsOf[t].size(); ++f)
          insert.AddField(fieldsOf[t][f], fieldsOf[t][f] == u"calcpassid" ? QVariant(-APass) : row[f]);
        insert.Execute();
      }
    scope.Commit();
  }
  const double seconds = timer.nsecsElapsed() / 1e9;
  // The deletes run after the timing, so the table holds only the run's own rows again before the
  // benchmark's next iteration.
  for (const QString& table : BookingTables) {
    TClientSQL remove(ADb, table, csaDelete);
    remove.Filters().AddFilter(QStringLiteral("calcpassid"), -APass);
    remove.Execute();
  }
  return seconds;
}

TRunFigures RunOnce(bool APostgres, bool AForex, int ATrades) {
  // The variable is removed only while the TestDatabase is constructed for a SQLite run, and put
  // back afterwards, so that later PostgreSQL registrations still see it.
  const QByteArray saved = qgetenv("NWM_TEST_PG_URL");
  if (!APostgres)
    qunsetenv("NWM_TEST_PG_URL");
  auto testDb = std::make_unique<TestDatabase>();
  qputenv("NWM_TEST_PG_URL", saved);
  THostOptions options;
  options.DatabaseUrl = testDb->Url();
  options.Modules = {BuildPath("plugins/PertrixServer.so"), BuildPath("plugins/Forexa.so"), BuildPath("plugins/Pecuma.so")};
  options.UserLogin = QStringLiteral("bench");
  auto session = std::make_unique<THostSession>(options);
  if (const QStringList errors = session->LoadModules(); !errors.isEmpty())
    throw std::runtime_error(errors.join(u'\n').toStdString());
  // Order matters here: the database is opened before Generate writes into it, and the modules
  // start only on the filled database.
  session->OpenDatabase(true);
  TDatabase& db = session->Database();
  Generate(db, AForex, ATrades);
  if (const QStringList errors = session->StartModules(); !errors.isEmpty())
    throw std::runtime_error(errors.join(u'\n').toStdString());
  void* obj = nullptr;
  if (!HostMainInterface()->GetPluginInterface(INWMCalcRunControl::IID, &obj))
    throw std::runtime_error("the engine's run control is not there");
  // control is reset before session at the end of RunOnce, so the interface is released while the
  // session still exists.
  IntfPtr<INWMCalcRunControl> control = IntfPtr<INWMCalcRunControl>::adopt(static_cast<INWMCalcRunControl*>(obj));

  TRunFigures figures;
  QElapsedTimer timer;
  timer.start();
  // Only this call is timed. The date lies a fraction before the next day, so all of Day is
  // included.
  if (!control->ExecuteCalcModules({AForex ? ForexItem : PercentItem}, Day + 0.99999999))
    throw std::runtime_error("the run failed");
  figures.ItemSeconds = timer.nsecsElapsed() / 1e9;
  TClientSQL passes(db, QStringLiteral("nwm_calcpasses"), csaSelect);
  passes.AddField(QStringLiteral("id"));
  passes.Execute();
  // The last selected row of nwm_calcpasses is taken as the pass this run just wrote.
  const qint64 pass = passes.Rows().last().first().toLongLong();
  for (const QString& table : BookingTables) {
    TClientSQL count(db, table, csaSelect);
    count.AddField(QStringLiteral("id"));
    count.Filters().AddFilter(QStringLiteral("calcpassid"), pass);
    // The count is what Execute returns for each table's select, summed over both tables.
    figures.Rows += count.Execute();
  }
  figures.PlainSeconds = PlainInserts(db, pass);
  control.reset();
  session.reset();
  return figures;
}

// The key is (PostgreSQL, forex, size). The map outlives each benchmark, so the run at the doubled
// size can find the figures of its half.
std::map<std::tuple<bool, bool, int>, TRunFigures> FiguresBySize;

void Report(benchmark::State& AState, bool APostgres, bool AForex) {
  const int trades = int(AState.range(0));
  TRunFigures figures;
  // Every iteration is a whole fresh RunOnce, and only ItemSeconds is reported as its time. Setup,
  // generation and plain inserts are excluded, and only the last iteration's figures are kept.
  for (auto _ : AState) {
    figures = RunOnce(APostgres, AForex, trades);
    AState.SetIterationTime(figures.ItemSeconds);
  }
  FiguresBySize[{APostgres, AForex, trades}] = figures;
  AState.counters["trades"] = trades;
  AState.counters["rows"] = double(figures.Rows);
  AState.counters["rows_per_s"] = figures.Rows / figures.ItemSeconds;
  // E.g. a run of 2.0 s against 0.5 s of plain inserts reports 4.
  AState.counters["times_plain"] = figures.ItemSeconds / figures.PlainSeconds;
  // The half size uses integer division: 800 finds the figures of 400, but 400 finds nothing
  // unless 200 ran before it, and then growth_vs_half is left out.
  const auto half = FiguresBySize.find({APostgres, AForex, trades / 2});
  if (half != FiguresBySize.end())
    AState.counters["growth_vs_half"] = figures.ItemSeconds / half->second.ItemSeconds;
}

void BM_ForexRun(benchmark::State& AState, bool APostgres) { Report(AState, APostgres, true); }
void BM_PercentRun(benchmark::State& AState, bool APostgres) { Report(AState, APostgres, false); }

void Register() {
  // The two sizes are 20 and 40 when short, otherwise the full size and its double (400 and 800 by
  // default).
  const int size = Short ? 20 : FullSize();
  RegisterOnEachDatabase("ForexRun", BM_ForexRun, {size, size * 2}, benchmark::kMillisecond);
  RegisterOnEachDatabase("PercentRun", BM_PercentRun, {size, size * 2}, benchmark::kMillisecond);
}
}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, Register); }
