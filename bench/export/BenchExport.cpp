// `nwmhost export --part addresses_adr --part nwm_customercontract` of a generated database (N customers,
// each with a contract) against a plain SQL dump of the same rows (one INSERT per row), each in a process
// of its own. Reported per size: both times, their ratio (aim: 4), the growth against half the rows
// (linear is 2), both file sizes and both peak memories (the export's should stay flat when N doubles).
// SQLite (a file) always; PostgreSQL when NWM_TEST_PG_URL names a server. NWM_BENCH_SHORT=1 runs a
// seconds-long size; NWM_BENCH_ROWS sets the full size (default 2000, then doubled).
#include "bench/BenchSupport.h"
#include "host/data/ClientSQL.h"
#include "host/data/Catalogue.h"
#include "host/data/CatalogueSchema.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/ScopedTransaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

namespace {

const bool Short = qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1;
const QString Host = QStringLiteral(NWM_BENCH_BUILD_DIR "/bin/nwmhost");

int FullSize() {
  const int rows = qEnvironmentVariableIntValue("NWM_BENCH_ROWS");
  return rows > 0 ? rows : 2000;
}

struct TRun {
  double Seconds = 0;
  qint64 PeakKiB = 0;
  qint64 Bytes = 0;
};

// Runs this program again in the given mode: it runs its work in a child and reports the child's peak
// memory, so each measure is of one process alone.
TRun Measured(const QStringList& AArgs, const QString& AOut) {
  QProcess process;
  QElapsedTimer timer;
  timer.start();
  process.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--measure")} + AArgs);
  process.waitForFinished(-1);
  TRun run;
  run.Seconds = timer.nsecsElapsed() / 1e9;
  run.PeakKiB = QString::fromUtf8(process.readAllStandardOutput()).trimmed().toLongLong();
  run.Bytes = QFileInfo(AOut).size();
  if (process.exitCode() != 0)
    qFatal("%s", process.readAllStandardError().constData());
  return run;
}

void Generate(TDatabase& ADb, int ARows) {
  TScopedTransaction scope(ADb);
  const qint64 type = [&] {
    TClientSQL sql(ADb, QStringLiteral("nwm_producttypes"), csaInsert);
    sql.AddField(QStringLiteral("descr"), QStringLiteral("Life"));
    return sql.Execute();
  }();
  for (int i = 0; i < ARows; ++i) {
    TClientSQL address(ADb, QStringLiteral("adresses"), csaInsert);
    address.AddField(QStringLiteral("firstname"), QStringLiteral("First%1").arg(i));
    address.AddField(QStringLiteral("name"), QStringLiteral("Last%1").arg(i));
    address.AddField(QStringLiteral("city"), QStringLiteral("Town"));
    const qint64 customer = address.Execute();
    TClientSQL contract(ADb, QStringLiteral("nwm_products"), csaInsert);
    contract.AddField(QStringLiteral("pnumber"), QStringLiteral("P-%1").arg(i));
    contract.AddField(QStringLiteral("customerid"), customer);
    contract.AddField(QStringLiteral("prtypeid"), type);
    contract.AddField(QStringLiteral("coastnet"), 100.5 + i);
    contract.Execute();
  }
  scope.Commit();
}

// The baseline: every column of the same rows as one INSERT each.
int Dump(const QString& AUrl, const QString& AOut) {
  TDatabase db(AUrl, {TestDatabase::SourcePath("host/modules/catalogue/addresses.json"),
                      TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json")});
  QFile out(AOut);
  if (!out.open(QIODevice::WriteOnly))
    return 1;
  for (const char* table : {"adresses", "nwm_products"}) {
    const QString name = QLatin1String(table);
    QStringList columns;
    const TCatalogueSchema& schema = db.Catalogue().Schema(name);
    for (const TCatalogueField& field : schema.Fields)
      columns << field.Name;
    db.Connection().Select(QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral(" FROM ") + name, {},
                           [&](const TDbRow& ARow) {
                             QStringList values;
                             for (int i = 0; i < columns.size(); ++i) {
                               const QVariant value = ARow.value(i);
                               values << (value.isNull() ? QStringLiteral("NULL")
                                                         : QLatin1Char('\'') + value.toString().replace(u'\'', QStringLiteral("''")) +
                                                               QLatin1Char('\''));
                             }
                             out.write((QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);\n")
                                            .arg(name, columns.join(u','), values.join(u',')))
                                           .toUtf8());
                           });
  }
  return 0;
}

// The child's work, in a grandchild, and its peak memory in KiB on standard output.
int Measure(int argc, char** argv) {
  const pid_t child = fork();
  if (child == 0) {
    if (QLatin1String(argv[2]) == QLatin1String("--dump")) {
      QCoreApplication app(argc, argv);
      _exit(Dump(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4])));
    }
    // The measure is this process's only output.
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDOUT_FILENO);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  printf("%ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

std::map<std::pair<bool, int>, double> Times;

void Export(benchmark::State& AState, bool APostgres) {
  const int rows = int(AState.range(0));
  // SQLite unless this run is PostgreSQL's: the test database follows the variable.
  const QByteArray saved = qgetenv("NWM_TEST_PG_URL");
  if (!APostgres)
    qunsetenv("NWM_TEST_PG_URL");
  TestDatabase testDb;
  qputenv("NWM_TEST_PG_URL", saved);
  QProcess init;
  init.start(Host, {QStringLiteral("--db"), testDb.Url(), QStringLiteral("init")});
  init.waitForFinished(-1);
  TDatabase db(testDb.Url(), {TestDatabase::SourcePath("host/modules/catalogue/addresses.json"),
                              TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json"),
                              TestDatabase::SourcePath("plugins/src/persons/data/calculation.json")});
  Generate(db, rows);
  QTemporaryDir dir;
  const QString exported = dir.filePath(QStringLiteral("export.qvxml"));
  const QString dumped = dir.filePath(QStringLiteral("dump.sql"));
  TRun exportRun, dumpRun;
  for (auto _ : AState) {
    exportRun = Measured({Host, QStringLiteral("--db"), testDb.Url(), QStringLiteral("export"), QStringLiteral("--out"), exported,
                          QStringLiteral("--part"), QStringLiteral("addresses_adr"), QStringLiteral("--part"),
                          QStringLiteral("nwm_customercontract")},
                         exported);
    dumpRun = Measured({QStringLiteral("--dump"), testDb.Url(), dumped}, dumped);
    AState.SetIterationTime(exportRun.Seconds);
  }
  Times[{APostgres, rows}] = exportRun.Seconds;
  AState.counters["ratio"] = exportRun.Seconds / dumpRun.Seconds;
  if (const auto half = Times.find({APostgres, rows / 2}); half != Times.end())
    AState.counters["growth"] = exportRun.Seconds / half->second;
  AState.counters["dump_s"] = dumpRun.Seconds;
  AState.counters["export_KiB"] = double(exportRun.PeakKiB);
  AState.counters["dump_KiB"] = double(dumpRun.PeakKiB);
  AState.counters["export_bytes"] = double(exportRun.Bytes);
  AState.counters["dump_bytes"] = double(dumpRun.Bytes);
}

void Register() {
  const int full = Short ? 100 : FullSize();
  RegisterOnEachDatabase("Export", Export, {full / 2, full}, benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && QLatin1String(argv[1]) == QLatin1String("--measure"))
    return Measure(argc, argv);
  return RunBenchmarks(argc, argv, Register);
}
