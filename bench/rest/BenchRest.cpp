// The REST service (nwmhost serve) under load, on the access fixture with a contract of 200,000 journal
// rows:
//   Alone: 50 normal clients, each asking for a contract row over and over (a keep-alive connection that
//   it opens again every 25 answers, as clients do), for the measured time. Every client has an address
//   of its own (127.0.1.x, 127.0.2.x): the service caps the connections of one address.
//   Loaded: the same 50 clients beside 4 heavy ones, each reading the 200,000-row journal page by page
//   (1,000 rows a page, from the start again at its end), and 1,000 silent
//   connections from 250 client addresses that send nothing and connect again a second after the server
//   closed them.
// Reported: the normal clients' answers a second alone and loaded and their ratio (the target is at least
// 0.5), the normal requests refused, the heavy clients' rows a second. Both phases run on one server
// process in the same run. SQLite (a file) always; PostgreSQL when NWM_TEST_PG_URL names a server.
// NWM_BENCH_SHORT=1 measures one second a phase; NWM_BENCH_SECONDS sets the full time (default 5).
#include "bench/BenchSupport.h"
#include "TestDatabase.h"
#include "support/AccessFixture.h"

#include "host/data/Database.h"
#include "host/data/DbConnection.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>

#include <memory>
#include <vector>

namespace {

const bool Short = qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1;
constexpr int NormalClients = 50;
constexpr int HeavyClients = 4;
constexpr int SilentConnections = 1000;
constexpr int JournalRows = 200000;

QString HostProgram() { return QCoreApplication::applicationDirPath() + QStringLiteral("/nwmhost"); }

QString RunHost(const QString& AUrl, const QStringList& AArgs) {
  QProcess host;
  host.start(HostProgram(), QStringList{QStringLiteral("--db"), AUrl, QStringLiteral("--user"), QStringLiteral("admin")} + AArgs);
  if (!host.waitForFinished(300000) || host.exitCode() != 0)
    qFatal("nwmhost %s failed: %s", qPrintable(AArgs.join(u' ')), host.readAllStandardError().constData());
  return QString::fromUtf8(host.readAllStandardOutput()).trimmed();
}

// A client on a keep-alive connection: sends its next request when an answer is complete.
class TClient {
public:
  enum TKind { Normal, Heavy, Silent };
  TClient(TKind AKind, quint16 APort, QByteArray AToken, QString APath, QHostAddress AFrom)
      : FKind(AKind), FPort(APort), FToken(std::move(AToken)), FPath(std::move(APath)), FFrom(std::move(AFrom)) {
    QObject::connect(&FSocket, &QTcpSocket::connected, [this] { Connected(); });
    QObject::connect(&FSocket, &QTcpSocket::readyRead, [this] { Read(); });
    QObject::connect(&FSocket, &QTcpSocket::disconnected, [this] { Closed(); });
    QObject::connect(&FSocket, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError) {
      if (FSocket.state() == QAbstractSocket::UnconnectedState) Closed();
    });
  }
  void Start() {
    FRunning = true;
    Connect();
  }
  void Stop() {
    FRunning = false;
    FSocket.abort();
  }
  std::atomic<qint64> Answers = 0;  // complete answers of status 200
  std::atomic<qint64> Refused = 0;  // answers of another status, and connections closed by the server before an answer
  std::atomic<qint64> Rows = 0;     // heavy clients: journal rows read

private:
  void Connect() {
    FBuffer.clear();
    FSinceConnect = 0;
    FInFlight = 0;
    FSocket.abort();
    if (!FFrom.isNull()) FSocket.bind(FFrom);
    FSocket.connectToHost(QHostAddress::LocalHost, FPort);
  }
  void Connected() {
    if (FKind != Silent) Send();
  }
  void Send() {
    QByteArray target = FPath.toLatin1();
    if (FKind == Heavy) target += "?limit=1000" + (FAfter > 0 ? "&after=" + QByteArray::number(FAfter) : QByteArray());
    FSocket.write("GET " + target + " HTTP/1.1\r\nHost: bench\r\nAuthorization: Bearer " + FToken + "\r\n\r\n");
    ++FInFlight;
  }
  void Read() {
    FBuffer += FSocket.readAll();
    for (;;) {
      const qsizetype head = FBuffer.indexOf("\r\n\r\n");
      if (head < 0) return;
      const qsizetype at = FBuffer.indexOf("Content-Length: ");
      const qsizetype length = at < 0 || at > head ? 0 : FBuffer.mid(at + 16, FBuffer.indexOf("\r\n", at) - at - 16).toLongLong();
      if (FBuffer.size() < head + 4 + length) return;
      const bool ok = FBuffer.startsWith("HTTP/1.1 200");
      const QByteArray body = FBuffer.mid(head + 4, length);
      FBuffer.remove(0, head + 4 + length);
      --FInFlight;
      if (!ok) {
        ++Refused;
        continue;
      }
      ++Answers;
      if (FKind == Heavy) {
        // The page's key for the next one is the body's last member: no need to parse 1,000 rows.
        const qsizetype next = body.lastIndexOf("\"next\":");
        const QByteArray value = next < 0 ? QByteArray() : body.mid(next + 7, body.size() - next - 8);
        Rows += body.count("{\"") - 1;
        FAfter = value == "null" ? 0 : value.toLongLong();
        if (FRunning) Send();
      } else if (FRunning) {
        if (++FSinceConnect >= 25)
          Connect();
        else
          Send();
      }
    }
  }
  void Closed() {
    if (!FRunning) return;
    if (FKind == Silent) {
      QTimer::singleShot(1000, &FSocket, [this] {
        if (FRunning) Connect();
      });
      return;
    }
    if (FInFlight > 0) ++Refused;
    QTimer::singleShot(0, &FSocket, [this] {
      if (FRunning) Connect();
    });
  }

  TKind FKind;
  quint16 FPort;
  QByteArray FToken;
  QString FPath;
  QHostAddress FFrom;
  QTcpSocket FSocket;
  QByteArray FBuffer;
  bool FRunning = false;
  int FSinceConnect = 0;
  int FInFlight = 0;
  qint64 FAfter = 0;
};

// Clients on a thread of their own, so that the normal clients' event loop is the same in both phases:
// what they measure is the server, not the polling of a thousand more sockets beside them.
class TClientThread : public QThread {
public:
  explicit TClientThread(std::function<std::unique_ptr<TClient>(int)> AMake, int ACount) : FMake(std::move(AMake)), FCount(ACount) {}
  ~TClientThread() override {
    quit();
    wait();
  }
  qint64 Rows() const {
    qint64 rows = 0;
    for (const auto& client : FClients) rows += client->Rows;
    return rows;
  }

protected:
  void run() override {
    for (int i = 0; i < FCount; ++i) FClients.push_back(FMake(i));
    for (auto& client : FClients) client->Start();
    exec();
    for (auto& client : FClients) client->Stop();
    FClients.clear();
  }

private:
  std::function<std::unique_ptr<TClient>(int)> FMake;
  int FCount;
  std::vector<std::unique_ptr<TClient>> FClients;
};

void RunFor(double ASeconds) {
  QEventLoop loop;
  QTimer::singleShot(int(ASeconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
}

struct TFigures {
  double AloneRate = 0;
  double LoadedRate = 0;
  double Refused = 0;
  double HeavyRowRate = 0;
};

TFigures Measure(bool APostgres) {
  const QByteArray saved = qgetenv("NWM_TEST_PG_URL");
  if (!APostgres) qunsetenv("NWM_TEST_PG_URL");
  TFigures figures;
  {
    TestDatabase testDb;
    const QString url = testDb.Url();
    RunHost(url, {QStringLiteral("init")});
    TAccessFixture fixture;
    {
      TDatabase db(url, {TestDatabase::SourcePath(QStringLiteral("host/modules/catalogue/addresses.json")),
                         TestDatabase::SourcePath(QStringLiteral("host/modules/catalogue/notes.json")),
                         TestDatabase::SourcePath(QStringLiteral("plugins/src/persons/data/catalogue.json")),
                         TestDatabase::SourcePath(QStringLiteral("plugins/src/persons/data/import.json")),
                         TestDatabase::SourcePath(QStringLiteral("plugins/src/persons/data/calculation.json"))});
      fixture = TAccessFixture::Fill(db);
      QSqlQuery insert(db.Connection().Database());
      if (!insert.exec(QStringLiteral("INSERT INTO crm_actions (ownerid, contractid, subject) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                      "SELECT i + 1 FROM n WHERE i < %1) SELECT %2, %3, 'journal row' FROM n")
                           .arg(JournalRows)
                           .arg(fixture[QStringLiteral("Cust1")])
                           .arg(fixture[QStringLiteral("K1")])))
        qFatal("%s", qPrintable(insert.lastError().text()));
    }
    const QByteArray token = RunHost(url, {QStringLiteral("token"), QStringLiteral("admin")}).toLatin1();
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(HostProgram(), {QStringLiteral("--db"), url, QStringLiteral("--user"), QStringLiteral("admin"), QStringLiteral("serve"),
                                 QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    QByteArray out;
    while (!out.contains('\n') && server.waitForReadyRead(60000)) out += server.readAllStandardOutput();
    if (!out.startsWith("listening on 127.0.0.1:")) qFatal("nwmhost serve did not start: %s", out.constData());
    const auto port = quint16(out.trimmed().split(':').last().toUInt());

    const double seconds = Short ? 1.0 : qMax(1, qEnvironmentVariableIntValue("NWM_BENCH_SECONDS") > 0 ? qEnvironmentVariableIntValue("NWM_BENCH_SECONDS") : 5);
    const QString normalPath = QStringLiteral("/api/nwm_products/%1").arg(fixture[QStringLiteral("K2")]);
    const QString heavyPath = QStringLiteral("/api/nwm_products/%1/details/contract_journal").arg(fixture[QStringLiteral("K1")]);
    std::vector<std::unique_ptr<TClient>> normal;
    for (int i = 0; i < NormalClients; ++i)
      normal.push_back(std::make_unique<TClient>(TClient::Normal, port, token, normalPath,
                                                 QHostAddress(QStringLiteral("127.0.1.%1").arg(i + 1))));
    const auto answers = [&] {
      qint64 total = 0;
      for (const auto& client : normal) total += client->Answers;
      return total;
    };
    const auto measure = [&] {
      RunFor(seconds / 4);  // under way
      const qint64 before = answers();
      QElapsedTimer timer;
      timer.start();
      RunFor(seconds);
      return double(answers() - before) / (timer.nsecsElapsed() / 1e9);
    };

    for (auto& client : normal) client->Start();
    figures.AloneRate = measure();

    TClientThread silent(
        [&](int AIndex) {
          return std::make_unique<TClient>(TClient::Silent, port, QByteArray(), QString(),
                                           QHostAddress(QStringLiteral("127.0.%1.%2").arg(10 + AIndex / 250).arg(1 + AIndex % 250)));
        },
        SilentConnections);
    TClientThread heavy(
        [&](int AIndex) {
          return std::make_unique<TClient>(TClient::Heavy, port, token, heavyPath, QHostAddress(QStringLiteral("127.0.2.%1").arg(AIndex + 1)));
        },
        HeavyClients);
    silent.start();
    heavy.start();
    qint64 refusedBefore = 0;
    for (const auto& client : normal) refusedBefore += client->Refused;
    const qint64 rowsBefore = heavy.Rows();
    QElapsedTimer loaded;
    loaded.start();
    figures.LoadedRate = measure();
    for (const auto& client : normal) figures.Refused += double(client->Refused);
    figures.Refused -= double(refusedBefore);
    figures.HeavyRowRate = double(heavy.Rows() - rowsBefore) / (loaded.nsecsElapsed() / 1e9);
    silent.quit();
    heavy.quit();
    silent.wait();
    heavy.wait();
    for (auto& client : normal) client->Stop();
    server.terminate();
    if (!server.waitForFinished(10000)) server.kill();
  }
  qputenv("NWM_TEST_PG_URL", saved);
  return figures;
}

void BM_RestUnderLoad(benchmark::State& AState, bool APostgres) {
  TFigures figures;
  for (auto _ : AState) {
    figures = Measure(APostgres);
    AState.SetIterationTime(1);
  }
  AState.counters["normal_alone_per_s"] = figures.AloneRate;
  AState.counters["normal_loaded_per_s"] = figures.LoadedRate;
  AState.counters["ratio_loaded_to_alone"] = figures.AloneRate > 0 ? figures.LoadedRate / figures.AloneRate : 0;
  AState.counters["normal_refused"] = figures.Refused;
  AState.counters["heavy_rows_per_s"] = figures.HeavyRowRate;
}

void Register() { RegisterOnEachDatabase("RestUnderLoad", BM_RestUnderLoad, {JournalRows}, benchmark::kSecond); }

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, Register); }
