// Baseline figures of the data layer: parameterised inserts per second into a catalogue table (each
// in its own transaction, and all in one) and rows per second loaded by TQVRecordSet, each as a ratio
// to plain QtSql doing the same on the same database in the same run. SQLite (a file) always;
// PostgreSQL when NWM_TEST_PG_URL names a server. NWM_BENCH_SHORT=1 keeps the sizes small.
#include "TestDatabase.h"
#include "host/data/ClientSQL.h"
#include "host/data/DbConnection.h"
#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/DateTime.h"

#include <benchmark/benchmark.h>
#include <QSqlQuery>
#include <cstdio>
#include <map>
#include <memory>

namespace {
// With NWM_BENCH_SHORT=1, each iteration inserts 20 rows and the load needs 1000 rows; otherwise
// 200 and 20000.
const bool Short = qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1;
const int InsertsPerIteration = Short ? 20 : 200;
const int RowsToLoad = Short ? 1000 : 20000;

// One database per backend for the whole run, dropped before the application goes.
std::map<int, std::unique_ptr<TestDatabase>> Databases;

// Creates the database for a backend on first use and returns the same one afterwards, so rows
// written by the insert benchmarks stay in the table for later ones. Backend 0 hides
// NWM_TEST_PG_URL while the database is built, which gives the file database. Backend 1 leaves the
// variable set.
TestDatabase& Database(int backend)
{
    auto& db = Databases[backend];
    if (!db) {
        const QByteArray saved = qgetenv("NWM_TEST_PG_URL");
        if (backend == 0)
            qunsetenv("NWM_TEST_PG_URL");
        db = std::make_unique<TestDatabase>(QStringList{"bench/data/bench.json"});
        qputenv("NWM_TEST_PG_URL", saved);
    }
    return *db;
}

// Derives one row from i. For example, i = 100 gives productid 3 (100 % 97), amount 25.0, valdate
// 100 days after 2024-01-01, and descr "booking 100".
QVariantList Row(int i)
{
    return {qint64(i % 97), i * 0.25, EncodeDate(2024, 1, 1) + i % 365, QStringLiteral("booking %1").arg(i)};
}

// Prepares the statement once and binds four positional values per row. The date is bound as SQL
// text. On PostgreSQL that text is cast to TIMESTAMP in the statement. The first failing row
// throws, and later rows are not attempted.
void RawInserts(TDatabase& db, int n)
{
    const bool pg = db.Dialect().IsPostgres();
    QSqlQuery q(db.Connection().Database());
    q.prepare(QStringLiteral("INSERT INTO bench_bookings (productid, amount, valdate, descr) VALUES (?, ?, %1, ?)")
                  .arg(pg ? "CAST(? AS TIMESTAMP)" : "?"));
    for (int i = 0; i < n; ++i) {
        const QVariantList r = Row(i);
        q.addBindValue(r[0]);
        q.addBindValue(r[1]);
        q.addBindValue(DateTimeToSqlText(r[2].toDouble()));
        q.addBindValue(r[3]);
        if (!q.exec())
            throw std::runtime_error("raw insert failed");
    }
}

// Reuses one insert statement and hands it the date as the plain double from Row, leaving its
// conversion to the data layer.
void LayerInserts(TDatabase& db, int n)
{
    TClientSQL sql(db, "bench_bookings", csaInsert);
    for (int i = 0; i < n; ++i) {
        const QVariantList r = Row(i);
        sql.AddField("productid", r[0]);
        sql.AddField("amount", r[1]);
        sql.AddField("valdate", r[2]);
        sql.AddField("descr", r[3]);
        sql.Execute();
    }
}

// The table keeps growing across iterations and benchmarks, because nothing is deleted. Items
// processed is iterations times the rows per iteration, which feeds items_per_second.
void Inserts(benchmark::State& state, bool layer, bool oneTransaction)
{
    TDatabase& db = Database(int(state.range(0))).db();
    for (auto _ : state) {
        if (oneTransaction) {
            TScopedTransaction scope(db);
            layer ? LayerInserts(db, InsertsPerIteration) : RawInserts(db, InsertsPerIteration);
            scope.Commit();
        } else if (layer) {
            LayerInserts(db, InsertsPerIteration);
        } else {
            // Plain QtSql in autocommit: each insert its own transaction, as the layer's.
            RawInserts(db, InsertsPerIteration);
        }
    }
    state.SetItemsProcessed(state.iterations() * InsertsPerIteration);
}

// Tops the table up to RowsToLoad using the select's Execute result as the row count. If the
// insert benchmarks already added 1200 rows, 18800 more are inserted in one transaction. A table
// that already holds more rows is left as it is, so a load may read more than RowsToLoad.
void FillForLoad(TDatabase& db)
{
    TClientSQL count(db, "bench_bookings", csaSelect);
    count.AddField("id");
    const int have = int(count.Execute());
    if (have >= RowsToLoad)
        return;
    TScopedTransaction scope(db);
    RawInserts(db, RowsToLoad - have);
    scope.Commit();
}

// rows adds up every row read over all iterations. On PostgreSQL, the query formats the date to
// text. Only the descr value is passed through DoNotOptimize.
void Load(benchmark::State& state, bool layer)
{
    TDatabase& db = Database(int(state.range(0))).db();
    FillForLoad(db);
    qint64 rows = 0;
    for (auto _ : state) {
        if (layer) {
            TQVRecordSet rs(db, "bench_bookings");
            rs.Open();
            rows += rs.RecordCount();
        } else {
            QSqlQuery q = db.Connection().Query(
                db.Dialect().IsPostgres()
                    ? "SELECT id, productid, amount, to_char(valdate, 'YYYY-MM-DD HH24:MI:SS.MS'), descr FROM bench_bookings ORDER BY id"
                    : "SELECT id, productid, amount, valdate, descr FROM bench_bookings ORDER BY id");
            while (q.next()) {
                benchmark::DoNotOptimize(q.value(4));
                ++rows;
            }
        }
    }
    state.SetItemsProcessed(rows);
}

void BM_InsertRaw(benchmark::State& s) { Inserts(s, false, false); }
void BM_InsertClientSQL(benchmark::State& s) { Inserts(s, true, false); }
void BM_InsertRawOneTransaction(benchmark::State& s) { Inserts(s, false, true); }
void BM_InsertClientSQLOneTransaction(benchmark::State& s) { Inserts(s, true, true); }
void BM_LoadRaw(benchmark::State& s) { Load(s, false); }
void BM_LoadRecordSet(benchmark::State& s) { Load(s, true); }

// Collects items per second and prints each figure as a ratio to its baseline at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Records items_per_second per run name. Each benchmark has an argument, so names end in the
    // backend, for example "BM_InsertRaw/0".
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            const auto it = r.counters.find("items_per_second");
            if (it != r.counters.end())
                FRates[r.benchmark_name()] = it->second;
        }
    }
    // The third pair compares the layer in one transaction against the layer in autocommit. A
    // ratio is printed only when both runs exist and the baseline is above zero, so the PostgreSQL
    // lines are skipped when that backend was not registered.
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const std::pair<const char*, const char*> pairs[] = {
            {"BM_InsertClientSQL", "BM_InsertRaw"},
            {"BM_InsertClientSQLOneTransaction", "BM_InsertRawOneTransaction"},
            {"BM_InsertClientSQLOneTransaction", "BM_InsertClientSQL"},
            {"BM_LoadRecordSet", "BM_LoadRaw"},
        };
        std::printf("\nRatios (figure / baseline, items per second):\n");
        for (const char* backend : {"/0", "/1"})
            for (const auto& [figure, baseline] : pairs) {
                const auto f = FRates.find(std::string(figure) + backend);
                const auto b = FRates.find(std::string(baseline) + backend);
                if (f != FRates.end() && b != FRates.end() && b->second > 0)
                    std::printf("  %-36s / %-28s %s: %.2f\n", figure, baseline,
                                backend[1] == '0' ? "SQLite" : "PostgreSQL", f->second / b->second);
            }
    }

private:
    std::map<std::string, double> FRates;
};
}

// The application object is ensured before any database is opened. Backend 1 is registered only
// when NWM_TEST_PG_URL is non-empty.
int main(int argc, char** argv)
{
    TestDatabase::EnsureApplication();
    std::vector<int64_t> backends{0};
    if (!qEnvironmentVariableIsEmpty("NWM_TEST_PG_URL"))
        backends.push_back(1);
    for (auto* b : {benchmark::RegisterBenchmark("BM_InsertRaw", BM_InsertRaw),
                    benchmark::RegisterBenchmark("BM_InsertClientSQL", BM_InsertClientSQL),
                    benchmark::RegisterBenchmark("BM_InsertRawOneTransaction", BM_InsertRawOneTransaction),
                    benchmark::RegisterBenchmark("BM_InsertClientSQLOneTransaction", BM_InsertClientSQLOneTransaction),
                    benchmark::RegisterBenchmark("BM_LoadRaw", BM_LoadRaw),
                    benchmark::RegisterBenchmark("BM_LoadRecordSet", BM_LoadRecordSet)})
        for (int64_t backend : backends)
            b->Arg(backend)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Releases both databases before main returns.
    Databases.clear();
    return 0;
}
