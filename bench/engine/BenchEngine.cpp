// A whole calculation run through the built libraries over a generated organisation: partners in a
// binary tree (depth about log2 of their number), ten contracts each, every contract booked by the run
// test modules' executor and forwarded through their gross and career items up the upline. Reported:
// booked rows per second, the ratio to plain inserts of the same rows into the same database in the
// same run, the time's growth against the organisation of half the size and the process's peak
// resident memory so far, the baseline's copy of the booked rows included (a PostgreSQL server's is
// apart). SQLite (a file) always; PostgreSQL when NWM_TEST_PG_URL names a server. NWM_BENCH_SHORT=1
// runs a seconds-long size; NWM_BENCH_PARTNERS sets the full size (default 2000, then doubled), or
// NWM_BENCH_SIZES a list of sizes (e.g. "1000,4000,16000,32000"). NWM_BENCH_NO_BASELINE=1 times the run
// alone (for sizes whose baselines would take longer than the run and hold every row in memory).
#include "bench/BenchSupport.h"
#include "TestDatabase.h"
#include "host/calc/INWMCalcRunControl.h"
#include "host/data/ClientSQL.h"
#include "host/data/CatalogueSchema.h"
#include "host/data/DbConnection.h"
#include "host/data/DbDialect.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostSession.h"
#include "host/framework/MainInterface.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <ctime>

namespace {
const bool Short = qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1;
constexpr int ContractsPerPartner = 10;
constexpr TDateTime Day = 45016;  // 2023-03-31
const QStringList BookingTables = {"nwm_productaccountrecords", "nwm_productbruttorecords", "nwm_accountrecords"};

const bool NoBaseline = qEnvironmentVariableIntValue("NWM_BENCH_NO_BASELINE") == 1;

QList<int> FullSizes() {
  QList<int> sizes;
  for (const QString& size : qEnvironmentVariable("NWM_BENCH_SIZES").split(u',', Qt::SkipEmptyParts))
    if (const int partners = size.trimmed().toInt(); partners > 0)
      sizes.append(partners);
  if (!sizes.isEmpty())
    return sizes;
  const int partners = qEnvironmentVariableIntValue("NWM_BENCH_PARTNERS");
  const int size = partners > 0 ? partners : 2000;
  return {size, size * 2};
}

QString BuildPath(const QString& ARelative) {
  return qEnvironmentVariable("NWM_BUILD_DIR", QStringLiteral(NWM_BENCH_BUILD_DIR)) + u'/' + ARelative;
}

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + now.tv_nsec / 1e9;
}

qint64 Insert(TDatabase& ADb, const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(ADb, ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it)
    sql.AddField(it.key(), it.value());
  return sql.Execute();
}

// The organisation: a third of the partners hold back a reserve, a third split 70/30, the rest book
// plainly; every seventh is paid in CHF.
void Generate(TDatabase& ADb, int APartners) {
  TScopedTransaction scope(ADb);
  const qint64 eur = Insert(ADb, "currencies", {{"code", "EUR"}, {"name", "Euro"}, {"isbase", true}, {"decimals", 2}});
  const qint64 chf = Insert(ADb, "currencies", {{"code", "CHF"}, {"name", "Franc"}, {"decimals", 2}});
  const qint64 stamp = Insert(ADb, "exratestamps", {{"validfrom", Day - 90}});
  Insert(ADb, "exrates", {{"exratestampid", stamp}, {"currencyid", chf}, {"rate", 0.9}});
  const qint64 commission = Insert(ADb, "nwm_accounttypes", {{"descr", "Commission"}});
  const qint64 reserve = Insert(ADb, "nwm_accounttypes", {{"descr", "Reserve"}});
  const qint64 bonus = Insert(ADb, "nwm_accounttypes", {{"descr", "Bonus"}});
  const qint64 rule = Insert(ADb, "nwm_stornobookingrules", {{"descr", "Reserve"}, {"pmtdescrfull", "%PMTDESCR%"}});
  Insert(ADb, "nwm_stornobookingruleitems",
         {{"stornobookingruleid", rule}, {"accounttypeid", reserve}, {"amountsignmode", 1}, {"percent", 10.0}});
  const qint64 splitter = Insert(ADb, "nwm_paymentsplittertypes", {{"descr", "70/30"}});
  Insert(ADb, "nwm_paymentsplittertypeitems", {{"paymentsplittertypeid", splitter}, {"splitfactor", 0.7}, {"splitamount", true}});
  Insert(ADb, "nwm_paymentsplittertypeitems", {{"paymentsplittertypeid", splitter}, {"splitfactor", 0.3},
                                                {"splitamount", true}, {"destaccounttypeid", bonus}});
  const QVariant groups[] = {Insert(ADb, "nwm_personcalcmodegroups", {{"descr", "R"}, {"stornobookingruleid", rule}}),
                             Insert(ADb, "nwm_personcalcmodegroups", {{"descr", "S"}, {"paymentsplittertypeid", splitter}}),
                             QVariant()};
  const qint64 fund = Insert(ADb, "nwm_producttypes", {{"descr", "Fund"}, {"dbschema", "nwm_products"}, {"currencyid", eur}});
  QList<qint64> partners;
  for (int i = 0; i < APartners; ++i) {
    const qint64 id = Insert(ADb, "adresses", {{"firstname", QStringLiteral("P%1").arg(i)}, {"name", "Partner"}});
    Insert(ADb, "nwm_addressfields", {{"addressid", id}, {"currencyid", i % 7 == 6 ? chf : eur}, {"personcalcmodegroupid", groups[i % 3]}});
    Insert(ADb, "nwm_persons", {{"adressid", id}, {"bossid", i == 0 ? 0 : partners[(i - 1) / 2]}, {"ptypeid", 1}});
    partners.append(id);
    for (int c = 0; c < ContractsPerPartner; ++c)
      Insert(ADb, "nwm_products", {{"pnumber", QStringLiteral("K-%1-%2").arg(i).arg(c)}, {"prtypeid", fund}, {"ownerid", id},
                                   {"currencyid", eur}, {"leverage", 1.0}, {"startdate", Day - 60}});
  }
  const qint64 career = Insert(ADb, "nwm_payrecordtype", {{"descr", "Career"}, {"calc_modulecareer", "RUNCAREER"}});
  const qint64 booked = Insert(ADb, "nwm_payrecordtype", {{"descr", "Commission"}, {"calc_module", "RUNGROSS"}});
  TGlobalSettings settings(ADb);
  settings.WriteString("NWM", "VPAss", "1");
  settings.WriteString("NWM", "CLLV", "2");  // errors, warnings and bookings: no hints
  for (const auto& [key, value] : std::map<QString, QString>{{"PAYRECORDTYPE", QString::number(booked)},
                                                             {"AMOUNT", "1000"},
                                                             {"CAREERTYPE", QString::number(career)},
                                                             {"SHARES", "50,5"},
                                                             {"ACCOUNTTYPE", QString::number(commission)}})
    settings.WriteString("CALCRUN", key, value);
  scope.Commit();
}

struct TRunFigures {
  double EngineSeconds = 0;
  double PlainSeconds = 0;
  double EngineCpuSeconds = 0;  // this process's processor time: steadier than wall time on a busy machine
  double PlainCpuSeconds = 0;
  double BatchedSeconds = 0;   // the same rows by COPY (PostgreSQL) or multi-row inserts (SQLite)
  double EnginePeakMb = 0;     // the process's peak during the run alone
  qint64 Rows = 0;
};

// The booked rows of a pass, read back for the baselines: per booking table its fields (all but the key)
// and rows.
struct TBookedRows {
  QString Table;
  QStringList Fields;
  QList<QVariantList> Rows;
};

QList<TBookedRows> ReadBooked(TDatabase& ADb, qint64 APass) {
  QList<TBookedRows> booked;
  for (const QString& table : BookingTables) {
    const TCatalogueSchema& schema = ADb.Catalogue().Schema(table);
    TBookedRows rows{table, {}, {}};
    for (const auto& field : schema.Fields)
      if (field.Name != schema.KeyField)
        rows.Fields.append(field.Name);
    TClientSQL select(ADb, table, csaSelect);
    for (const QString& field : rows.Fields)
      select.AddField(field);
    select.Filters().AddFilter(QStringLiteral("calcpassid"), APass);
    select.Execute();
    rows.Rows = select.Rows();
    booked.append(rows);
  }
  return booked;
}

void DeleteCopies(TDatabase& ADb, qint64 AMarker) {
  for (const QString& table : BookingTables) {
    TClientSQL remove(ADb, table, csaDelete);
    remove.Filters().AddFilter(QStringLiteral("calcpassid"), AMarker);
    remove.Execute();
  }
}

// The booked rows inserted once more, each in a statement of its own as the engine writes them, under a
// pass id of their own that is deleted afterwards.
double PlainInserts(TDatabase& ADb, const QList<TBookedRows>& ABooked, qint64 AMarker) {
  QElapsedTimer timer;
  timer.start();
  for (const TBookedRows& booked : ABooked)
    for (const QVariantList& row : booked.Rows) {
      TClientSQL insert(ADb, booked.Table, csaInsert);
      for (int f = 0; f < booked.Fields.size(); ++f)
        insert.AddField(booked.Fields[f], booked.Fields[f] == u"calcpassid" ? QVariant(AMarker) : row[f]);
      insert.Execute();
    }
  const double seconds = timer.nsecsElapsed() / 1e9;
  DeleteCopies(ADb, AMarker);
  return seconds;
}

// A value as COPY's text format writes it.
QByteArray CopyText(const QVariant& AValue) {
  if (AValue.isNull() || !AValue.isValid())
    return QByteArrayLiteral("\\N");
  if (AValue.typeId() == QMetaType::Bool)
    return AValue.toBool() ? "t" : "f";
  if (AValue.typeId() == QMetaType::Double)
    return QByteArray::number(AValue.toDouble(), 'g', 17);
  QByteArray text = AValue.toString().toUtf8();
  text.replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n").replace('\r', "\\r");
  return text;
}

// The strongest plain writer of the same rows in one transaction: PostgreSQL's COPY; on SQLite
// multi-row inserts of up to 1,000 rows (fewer where the columns would pass the bound-value limit).
double BatchedInserts(TDatabase& ADb, const QList<TBookedRows>& ABooked, qint64 AMarker) {
  const TDbDialect& dialect = ADb.Dialect();
  TDbConnection& conn = ADb.Connection();
  QElapsedTimer timer;
  timer.start();
  {
    TScopedTransaction scope(ADb);
    for (const TBookedRows& booked : ABooked) {
      const TCatalogueSchema& schema = ADb.Catalogue().Schema(booked.Table);
      QList<TDbType> types;
      QStringList columns;
      for (const QString& field : booked.Fields) {
        types.append(schema.Field(field).Type);
        columns.append(TDbDialect::Quote(field));
      }
      const auto value = [&](const QVariantList& ARow, int AField) {
        return dialect.ToDatabase(types[AField], booked.Fields[AField] == u"calcpassid" ? QVariant(AMarker) : ARow[AField]);
      };
      if (dialect.IsPostgres()) {
        conn.Exec(QStringLiteral("SELECT 1"));  // what the scope left pending goes first
        PGconn* pg = *static_cast<PGconn* const*>(conn.Database().driver()->handle().constData());
        const QByteArray copy = QStringLiteral("COPY %1 (%2) FROM STDIN")
                                    .arg(TDbDialect::Quote(booked.Table), columns.join(u','))
                                    .toUtf8();
        PGresult* started = PQexec(pg, copy.constData());
        const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
        PQclear(started);
        if (!copying)
          throw std::runtime_error(PQerrorMessage(pg));
        QByteArray data;
        for (const QVariantList& row : booked.Rows) {
          for (int f = 0; f < booked.Fields.size(); ++f) {
            if (f > 0)
              data += '\t';
            data += CopyText(value(row, f));
          }
          data += '\n';
          if (data.size() > (1 << 20)) {
            PQputCopyData(pg, data.constData(), int(data.size()));
            data.clear();
          }
        }
        PQputCopyData(pg, data.constData(), int(data.size()));
        PQputCopyEnd(pg, nullptr);
        PGresult* ended = PQgetResult(pg);
        const bool copied = PQresultStatus(ended) == PGRES_COMMAND_OK;
        PQclear(ended);
        while (PGresult* more = PQgetResult(pg))
          PQclear(more);
        if (!copied)
          throw std::runtime_error(PQerrorMessage(pg));
        continue;
      }
      // Straight through SQLite's own interface, as COPY goes through libpq: the driver would turn each "?"
      // into a named placeholder, and SQLite looks every name up among the statement's names before it,
      // which for 30,000 of them costs about a second a statement.
      sqlite3* lite = *static_cast<sqlite3* const*>(conn.Database().driver()->handle().constData());
      const int perStatement = std::min(1000, 30000 / int(booked.Fields.size()));
      const QByteArray tuple = '(' + QByteArray("?,").repeated(booked.Fields.size()).chopped(1) + ')';
      const auto prepared = [&](int ACount) {
        const QByteArray text = "INSERT INTO " + TDbDialect::Quote(booked.Table).toUtf8() + " (" +
                                columns.join(u',').toUtf8() + ") VALUES " + (tuple + ',').repeated(ACount).chopped(1);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(lite, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
          throw std::runtime_error(sqlite3_errmsg(lite));
        return std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>(statement, sqlite3_finalize);
      };
      auto full = prepared(perStatement);
      for (int from = 0; from < booked.Rows.size(); from += perStatement) {
        const int count = std::min(perStatement, int(booked.Rows.size()) - from);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> tail(nullptr, sqlite3_finalize);
        if (count < perStatement)
          tail = prepared(count);
        sqlite3_stmt* statement = tail ? tail.get() : full.get();
        int param = 0;
        for (int r = from; r < from + count; ++r)
          for (int f = 0; f < booked.Fields.size(); ++f) {
            const QVariant v = value(booked.Rows[r], f);
            ++param;
            if (v.isNull() || !v.isValid()) {
              sqlite3_bind_null(statement, param);
            } else if (v.typeId() == QMetaType::Double) {
              sqlite3_bind_double(statement, param, v.toDouble());
            } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int ||
                       v.typeId() == QMetaType::Bool) {
              sqlite3_bind_int64(statement, param, v.toLongLong());
            } else {
              const QByteArray text = v.toString().toUtf8();
              sqlite3_bind_text(statement, param, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
          }
        if (sqlite3_step(statement) != SQLITE_DONE)
          throw std::runtime_error(sqlite3_errmsg(lite));
        sqlite3_reset(statement);
      }
    }
    scope.Commit();
  }
  const double seconds = timer.nsecsElapsed() / 1e9;
  DeleteCopies(ADb, AMarker);
  return seconds;
}

TRunFigures RunOnce(bool APostgres, int APartners) {
  const QByteArray saved = qgetenv("NWM_TEST_PG_URL");
  if (!APostgres)
    qunsetenv("NWM_TEST_PG_URL");
  auto testDb = std::make_unique<TestDatabase>();
  qputenv("NWM_TEST_PG_URL", saved);
  THostOptions options;
  options.DatabaseUrl = testDb->Url();
  options.Modules = {BuildPath("plugins/PertrixServer.so"), BuildPath("tests/plugins/CalcRunExecutorModule.so"),
                     BuildPath("tests/plugins/CalcRunForwardModule.so")};
  options.UserLogin = QStringLiteral("bench");
  auto session = std::make_unique<THostSession>(options);
  if (const QStringList errors = session->LoadModules(); !errors.isEmpty())
    throw std::runtime_error(errors.join(u'\n').toStdString());
  session->OpenDatabase(true);
  TDatabase& db = session->Database();
  Generate(db, APartners);
  if (const QStringList errors = session->StartModules(); !errors.isEmpty())
    throw std::runtime_error(errors.join(u'\n').toStdString());
  void* obj = nullptr;
  if (!HostMainInterface()->GetPluginInterface(INWMCalcRunControl::IID, &obj))
    throw std::runtime_error("the engine's run control is not there");
  IntfPtr<INWMCalcRunControl> control = IntfPtr<INWMCalcRunControl>::adopt(static_cast<INWMCalcRunControl*>(obj));

  TRunFigures figures;
  QElapsedTimer timer;
  timer.start();
  ResetPeakRss();
  const double cpuBefore = ProcessCpuSeconds();
  if (!control->ExecuteCalcModules({QStringLiteral("RUNEXEC")}, Day + 0.99999999))
    throw std::runtime_error("the run failed");
  figures.EngineSeconds = timer.nsecsElapsed() / 1e9;
  figures.EngineCpuSeconds = ProcessCpuSeconds() - cpuBefore;
  figures.EnginePeakMb = PeakRssMb();
  TClientSQL passes(db, QStringLiteral("nwm_calcpasses"), csaSelect);
  passes.AddField(QStringLiteral("id"));
  passes.Execute();
  const qint64 pass = passes.Rows().last().first().toLongLong();
  for (const QString& table : BookingTables) {  // counted by the database: millions of ids at the large sizes
    QSqlQuery count = db.Connection().Query(
        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE calcpassid = %2").arg(table).arg(pass));
    count.next();
    figures.Rows += count.value(0).toLongLong();
  }
  if (!NoBaseline) {
    const QList<TBookedRows> booked = ReadBooked(db, pass);
    const double plainCpuBefore = ProcessCpuSeconds();
    figures.PlainSeconds = PlainInserts(db, booked, -pass);
    figures.PlainCpuSeconds = ProcessCpuSeconds() - plainCpuBefore;
    figures.BatchedSeconds = BatchedInserts(db, booked, -pass);
  }
  control.reset();
  session.reset();
  return figures;
}

std::map<std::pair<bool, int>, TRunFigures> FiguresBySize;

// Per doubling of the partners, from the size measured before on the same database (2.0 is linear).
double PerDoubling(double ARatio, int APartners, int APrevious) {
  return std::pow(ARatio, 1.0 / std::log2(double(APartners) / APrevious));
}

void BM_EngineRun(benchmark::State& AState, bool APostgres) {
  const int partners = int(AState.range(0));
  TRunFigures figures;
  for (auto _ : AState) {
    figures = RunOnce(APostgres, partners);
    AState.SetIterationTime(figures.EngineSeconds);
  }
  FiguresBySize[{APostgres, partners}] = figures;
  AState.counters["partners"] = partners;
  AState.counters["rows"] = double(figures.Rows);
  AState.counters["rows_per_s"] = figures.Rows / figures.EngineSeconds;
  if (!NoBaseline) {
    AState.counters["plain_rows_per_s"] = figures.Rows / figures.PlainSeconds;
    AState.counters["ratio_to_plain"] = figures.PlainSeconds / figures.EngineSeconds;
    AState.counters["batched_rows_per_s"] = figures.Rows / figures.BatchedSeconds;
    AState.counters["ratio_to_batched"] = figures.BatchedSeconds / figures.EngineSeconds;
  }
  AState.counters["engine_peak_rss_mb"] = figures.EnginePeakMb;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  AState.counters["peak_rss_mb"] = usage.ru_maxrss / 1024.0;
  AState.counters["engine_cpu_s"] = figures.EngineCpuSeconds;
  AState.counters["plain_cpu_s"] = figures.PlainCpuSeconds;
  const auto half = FiguresBySize.find({APostgres, partners / 2});
  if (half != FiguresBySize.end()) {
    AState.counters["growth_vs_half"] = figures.EngineSeconds / half->second.EngineSeconds;
    AState.counters["cpu_growth_vs_half"] = figures.EngineCpuSeconds / half->second.EngineCpuSeconds;
  }
  // Against the next smaller size measured (sizes further apart than a doubling): time and the engine's
  // peak per doubling, and the peak against the smallest size.
  const auto smaller = FiguresBySize.find({APostgres, partners});
  if (smaller != FiguresBySize.begin() && std::prev(smaller)->first.first == APostgres) {
    const auto& [key, previous] = *std::prev(smaller);
    AState.counters["growth_per_doubling"] = PerDoubling(figures.EngineSeconds / previous.EngineSeconds, partners, key.second);
    AState.counters["peak_growth_per_doubling"] = PerDoubling(figures.EnginePeakMb / previous.EnginePeakMb, partners, key.second);
    const auto smallest = FiguresBySize.lower_bound({APostgres, 0});
    AState.counters["peak_vs_smallest"] = figures.EnginePeakMb / smallest->second.EnginePeakMb;
  }
}

void Register() {
  RegisterOnEachDatabase("EngineRun", BM_EngineRun, Short ? QList<int>{20, 40} : FullSizes(), benchmark::kSecond);
}
}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, Register); }
