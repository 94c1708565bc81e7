// nwmhost serve on a free loopback port over the access fixture: a master row, its details and a detail's
// rows as the caller sees them, paged by key, each error status, tokens that expire and are renewed, the
// notes store told apart by table and left out when the database lacks it, the service under load and
// abuse, and a stop within bounded time.
#include "HostProgram.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "support/AccessFixture.h"
#include "support/TestDatabase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <poll.h>

namespace {

struct THttpAnswer {
  int Status = 0;
  QJsonObject Body;
};

qint64 Insert(TDatabase& ADb, const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(ADb, ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
  return sql.Execute();
}

QStringList Names(const QJsonArray& AArray) {
  QStringList names;
  for (const QJsonValue& value : AArray) names << value.toString();
  return names;
}

class NwmhostServe : public ::testing::Test {
protected:
  void SetUp() override {
    TestDatabase::EnsureApplication();
    FTestDb = std::make_unique<TestDatabase>();
    ASSERT_EQ(Host({"init"}).ExitCode, 0);
    {
      auto db = Open();
      F = TAccessFixture::Fill(*db);
      // A claim with the id of contract K1: notes of both are told apart by their table.
      Insert(*db, "nwm_claims", {{"id", F["K1"]}, {"claimno", "C-1"}, {"contractid", F["K1"]}});
      Insert(*db, "rtfnotes_simplestore", {{"sqltable", "nwm_products"}, {"arecordid", F["K1"]}, {"notedata", "contract note"}});
      Insert(*db, "rtfnotes_simplestore", {{"sqltable", "nwm_claims"}, {"arecordid", F["K1"]}, {"notedata", "claim note"}});
    }
    ASSERT_EQ(Host({"user", "add", "ben"}).ExitCode, 0);
    const THostProgramRun acl = Host({"acl", "ben", "--address", QString::number(F["Ben"]), "--grant", "SALESPERSONCONTRACTACL"});
    ASSERT_EQ(acl.ExitCode, 0) << acl.Err.toStdString();
    // A seller's rights (the admin guide's roles): his contracts and their customers.
    ASSERT_EQ(Host({"user", "grant", "ben", "Sales/Contracts Overview", "Read addresses"}).ExitCode, 0);
    BenToken = Token("ben");
    AdminToken = Token("admin");
    Start();
  }
  void TearDown() override {
    if (FServer.state() != QProcess::NotRunning) {
      FServer.kill();
      FServer.waitForFinished();
    }
    FTestDb.reset();
  }
  std::unique_ptr<TDatabase> Open() {
    return std::make_unique<TDatabase>(FTestDb->Url(), QStringList{TestDatabase::SourcePath("host/modules/catalogue/addresses.json"),
                                                                   TestDatabase::SourcePath("host/modules/catalogue/notes.json"),
                                                                   TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json"),
                                                                   TestDatabase::SourcePath("plugins/src/persons/data/import.json"),
                                                                   TestDatabase::SourcePath("plugins/src/persons/data/calculation.json")});
  }
  THostProgramRun Host(const QStringList& AArgs) {
    return RunHostProgram("nwmhost", QStringList{"--db", FTestDb->Url(), "--user", "admin"} + AArgs);
  }
  QString Token(const QString& ALogin, const QStringList& AGlobal = {}) {
    const THostProgramRun run = RunHostProgram("nwmhost", QStringList{"--db", FTestDb->Url(), "--user", "admin"} + AGlobal + QStringList{"token", ALogin});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    return run.Out.trimmed();
  }
  void Start(const QStringList& AGlobal = {}) {
    FServer.start(BuildPath("bin/nwmhost"), QStringList{"--db", FTestDb->Url(), "--user", "admin"} + AGlobal +
                                                QStringList{"serve", "--listen", "127.0.0.1:0"});
    QString out;
    QElapsedTimer timer;
    timer.start();
    while (!out.contains('\n') && timer.elapsed() < 60000 && FServer.state() != QProcess::NotRunning) {
      FServer.waitForReadyRead(1000);  // loading the modules may take longer than one wait
      out += FServer.readAllStandardOutput();
    }
    ASSERT_TRUE(out.startsWith("listening on 127.0.0.1:")) << out.toStdString() << FServer.readAllStandardError().toStdString();
    FPort = quint16(out.trimmed().section(':', -1).toUInt());
  }
  // The server's peak resident memory in MB (VmHWM).
  double ServerPeakMb() {
    QFile status(QStringLiteral("/proc/%1/status").arg(FServer.processId()));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
  }
  void Restart(const QStringList& AGlobal) {
    FServer.kill();
    FServer.waitForFinished();
    Start(AGlobal);
  }
  THttpAnswer Request(const QString& APath, const QString& AToken, const QByteArray& AMethod = "GET") {
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", FPort);
    EXPECT_TRUE(socket.waitForConnected(5000));
    QByteArray request = AMethod + ' ' + APath.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!AToken.isNull()) request += "Authorization: Bearer " + AToken.toLatin1() + "\r\n";
    socket.write(request + "Content-Length: 0\r\n\r\n");
    QByteArray data;
    qsizetype headerEnd = -1, length = -1;
    while ((headerEnd < 0 || data.size() < headerEnd + 4 + length) && socket.waitForReadyRead(10000)) {
      data += socket.readAll();
      headerEnd = data.indexOf("\r\n\r\n");
      if (headerEnd >= 0) {
        const QByteArray header = data.left(headerEnd).toLower();
        const qsizetype at = header.indexOf("content-length:");
        length = at < 0 ? 0 : header.mid(at + 15, header.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
      }
    }
    THttpAnswer answer;
    answer.Status = data.mid(9, 3).toInt();
    answer.Body = QJsonDocument::fromJson(data.mid(headerEnd + 4)).object();
    return answer;
  }
  QString Contract(const char* AName) { return "/api/nwm_products/" + QString::number(F[AName]); }

  std::unique_ptr<TestDatabase> FTestDb;
  TAccessFixture F;
  QString BenToken, AdminToken;
  QProcess FServer;
  quint16 FPort = 0;
};

TEST_F(NwmhostServe, AMasterRowItsDetailsAndADetailsRowsAsTheCallerSeesThem) {
  const THttpAnswer row = Request(Contract("K1"), BenToken);
  ASSERT_EQ(row.Status, 200);
  EXPECT_EQ(row.Body["row"].toObject()["pnumber"].toString(), "K1");
  // Without right 101 of the general calculation no commissions; without the insurance tables no shares;
  // details of tables this database lacks are left out.
  const QStringList names = Names(row.Body["details"].toArray());
  for (const char* name : {"contract_tariffs", "contract_products", "contract_productscoverage", "contract_invoices", "contract_journal",
                           "contract_claims", "contract_notes", "contract_details"})
    EXPECT_TRUE(names.contains(name)) << name;
  for (const char* name : {"contract_commission", "contract_shares"})
    EXPECT_FALSE(names.contains(name)) << name;
  // The administrator holds every right, the general calculation's 101 (commissions) among them, without a grant.
  EXPECT_TRUE(Names(Request(Contract("K1"), AdminToken).Body["details"].toArray()).contains("contract_commission"));

  const THttpAnswer details = Request(Contract("K1") + "/details", BenToken);
  ASSERT_EQ(details.Status, 200);
  QJsonObject notes;
  for (const QJsonValue& detail : details.Body["details"].toArray())
    if (detail.toObject()["name"].toString() == "contract_notes") notes = detail.toObject();
  EXPECT_EQ(notes["schema"].toString(), "rtfnotes_simplestore");
  EXPECT_EQ(notes["linkfield"].toString(), "arecordid");

  // The notes of a contract and of a claim with the same id.
  const THttpAnswer contractNotes = Request(Contract("K1") + "/details/contract_notes", BenToken);
  ASSERT_EQ(contractNotes.Status, 200);
  ASSERT_EQ(contractNotes.Body["rows"].toArray().size(), 1);
  EXPECT_EQ(contractNotes.Body["rows"].toArray()[0].toObject()["notedata"].toString(), "contract note");
  const THttpAnswer claimNotes = Request("/api/nwm_claims/" + QString::number(F["K1"]) + "/details/claim_notes", AdminToken);
  ASSERT_EQ(claimNotes.Status, 200);
  ASSERT_EQ(claimNotes.Body["rows"].toArray().size(), 1);
  EXPECT_EQ(claimNotes.Body["rows"].toArray()[0].toObject()["notedata"].toString(), "claim note");

  // A customer's contracts: one page, none after it.
  const THttpAnswer customer = Request("/api/adresses/" + QString::number(F["Cust1"]) + "/details/customer_contracts", AdminToken);
  EXPECT_EQ(customer.Body["rows"].toArray().size(), 1);
  EXPECT_TRUE(customer.Body["next"].isNull());
}

// Pages follow the key: each page starts after the previous page's "next", the last one has none.
TEST_F(NwmhostServe, PagesFollowTheKey) {
  QList<qint64> ids;
  {
    auto db = Open();
    for (int i = 0; i < 5; ++i) ids << Insert(*db, "crm_actions", {{"ownerid", F["Cust2"]}, {"contractid", F["K2"]}, {"subject", "row"}});
  }
  const QString journal = Contract("K2") + "/details/contract_journal?limit=2";
  QList<qint64> read;
  QList<QJsonValue> nexts;
  QString page = journal;
  for (int round = 0; round < 5; ++round) {
    const THttpAnswer answer = Request(page, AdminToken);
    ASSERT_EQ(answer.Status, 200);
    for (const QJsonValue& row : answer.Body["rows"].toArray()) read << qint64(row.toObject()["id"].toDouble());
    nexts << answer.Body["next"];
    if (answer.Body["next"].isNull()) break;
    page = journal + "&after=" + QString::number(qint64(answer.Body["next"].toDouble()));
  }
  EXPECT_EQ(read, ids);
  ASSERT_EQ(nexts.size(), 3);
  EXPECT_EQ(qint64(nexts[0].toDouble()), ids[1]);
  EXPECT_EQ(qint64(nexts[1].toDouble()), ids[3]);
  EXPECT_TRUE(nexts[2].isNull());
  // A page after the last row is empty.
  EXPECT_EQ(Request(journal + "&after=" + QString::number(ids.last()), AdminToken).Body["rows"].toArray().size(), 0);
}

// A token lasts the installation's lifetime from its making (a working day unless an administrator set
// another), and a valid token is renewed by POST /api/token: a new token, the old one ended.
TEST_F(NwmhostServe, TokensExpireAndAreRenewed) {
  const QString morning = Token("ben", {"--today", "2024-05-02 08:00:00"});
  Restart({"--today", "2024-05-02 15:59:00"});
  EXPECT_EQ(Request(Contract("K1"), morning).Status, 200);
  Restart({"--today", "2024-05-02 16:00:00"});
  const THttpAnswer expired = Request(Contract("K1"), morning);
  EXPECT_EQ(expired.Status, 401);
  EXPECT_TRUE(expired.Body["error"].toString().contains("expired")) << expired.Body["error"].toString().toStdString();
  EXPECT_EQ(Request("/api/token", morning, "POST").Status, 401);  // an expired token renews nothing

  // The lifetime is the administrator's, and counts for tokens made before it was set.
  EXPECT_EQ(RunHostProgram("nwmhost", {"--db", FTestDb->Url(), "--user", "ben", "token", "--lifetime", "9h"}).ExitCode, 1);
  EXPECT_EQ(Host({"token", "--lifetime", "9x"}).ExitCode, 2);
  const THostProgramRun set = Host({"token", "--lifetime", "9h"});
  ASSERT_EQ(set.ExitCode, 0) << set.Err.toStdString();
  EXPECT_EQ(Request(Contract("K1"), morning).Status, 200);

  const THttpAnswer renewed = Request("/api/token", morning, "POST");
  ASSERT_EQ(renewed.Status, 200);
  EXPECT_EQ(renewed.Body["expires"].toString(), "2024-05-03T01:00:00.000");
  const QString fresh = renewed.Body["token"].toString();
  EXPECT_EQ(fresh.size(), 43);
  EXPECT_EQ(Request(Contract("K1"), morning).Status, 401);
  EXPECT_EQ(Request(Contract("K1"), fresh).Status, 200);
  EXPECT_EQ(Request("/api/token", fresh).Status, 405);  // renewed by POST only
}

TEST_F(NwmhostServe, EachErrorStatus) {
  const struct {
    const char* Case;
    QString Path;
    QString Token;
    QByteArray Method;
    int Status;
  } cases[] = {
      {"no token", Contract("K1"), QString(), "GET", 401},
      {"a token nobody holds", Contract("K1"), "forged", "GET", 401},
      {"a row hidden by the caller's row filter", Contract("K3"), BenToken, "GET", 404},
      {"the same row for the administrator", Contract("K3"), AdminToken, "GET", 200},
      {"a missing row", "/api/nwm_products/" + QString::number(qint64(1) << 40), AdminToken, "GET", 404},
      {"a table without detail handlers", "/api/main_users/1", AdminToken, "GET", 404},
      {"an unknown table", "/api/nosuch/1", AdminToken, "GET", 404},
      {"an undeclared detail", Contract("K1") + "/details/nwm_persons", AdminToken, "GET", 404},
      {"a detail of a table this database lacks", Contract("K1") + "/details/contract_shares", AdminToken, "GET", 404},
      {"an id that is no number", "/api/nwm_products/1x", AdminToken, "GET", 400},
      {"an id beyond 64 bits", "/api/nwm_products/99999999999999999999", AdminToken, "GET", 400},
      {"an offset: pages follow the key", Contract("K1") + "/details/contract_notes?offset=0", AdminToken, "GET", 400},
      {"a key that is no number", Contract("K1") + "/details/contract_notes?after=x", AdminToken, "GET", 400},
      {"a negative key", Contract("K1") + "/details/contract_notes?after=-1", AdminToken, "GET", 400},
      {"a limit too large", Contract("K1") + "/details/contract_notes?limit=100000", AdminToken, "GET", 400},
      {"a limit of 0", Contract("K1") + "/details/contract_notes?limit=0", AdminToken, "GET", 400},
      {"a method but GET", Contract("K1"), AdminToken, "DELETE", 405},
      {"POST", Contract("K1"), AdminToken, "POST", 405},
  };
  for (const auto& c : cases) EXPECT_EQ(Request(c.Path, c.Token, c.Method).Status, c.Status) << c.Case;
  // A new token replaces the old one.
  const QString renewed = Token("ben");
  EXPECT_EQ(Request(Contract("K1"), BenToken).Status, 401);
  EXPECT_EQ(Request(Contract("K1"), renewed).Status, 200);
}

// The enterprise filters: a society granted while they are off is warned of and restricts nothing; switched
// on by an administrator (nobody else may), they act in the service from its next start.
TEST_F(NwmhostServe, EnterpriseFiltersActOnceAnAdministratorSwitchesThemOn) {
  ASSERT_EQ(Host({"user", "add", "sara"}).ExitCode, 0);
  ASSERT_EQ(Host({"user", "grant", "sara", "Sales/Contracts Overview", "Read addresses"}).ExitCode, 0);
  const THostProgramRun granted =
      Host({"acl", "sara", "--address", QString::number(F["Anna"]), "--grant", "CONTRACTSOCIETY", "--society", QString::number(F["Soc1"])});
  ASSERT_EQ(granted.ExitCode, 0) << granted.Err.toStdString();
  EXPECT_TRUE(granted.Out.contains("active filters:\n  (none: every row)\n")) << granted.Out.toStdString();
  EXPECT_TRUE(granted.Out.contains("warning: CONTRACTSOCIETY is granted but does not act")) << granted.Out.toStdString();
  const THostProgramRun list = Host({"acl", "--list"});
  EXPECT_TRUE(list.Out.startsWith("enterprise access filters: off\n")) << list.Out.toStdString();
  EXPECT_TRUE(list.Out.contains(QRegularExpression("CONTRACTSOCIETY +nwm_products +AND inactive +Access to policies of a provider")))
      << list.Out.toStdString();
  const QString sara = Token("sara");
  EXPECT_EQ(Request(Contract("K2"), sara).Status, 200);

  const THostProgramRun refused = RunHostProgram("nwmhost", {"--db", FTestDb->Url(), "--user", "ben", "acl", "--enterprise", "on"});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_TRUE(refused.Err.contains("only an administrator switches the enterprise access filters")) << refused.Err.toStdString();
  EXPECT_TRUE(Host({"acl", "--enterprise"}).Out.contains("enterprise access filters: off"));
  ASSERT_EQ(Host({"acl", "--enterprise", "on"}).ExitCode, 0);
  EXPECT_TRUE(Host({"acl", "--enterprise"}).Out.contains("enterprise access filters: on"));
  const THostProgramRun acting = Host({"acl", "sara"});
  EXPECT_TRUE(acting.Out.contains("nwm_products  CONTRACTSOCIETY  (right 4, AND)")) << acting.Out.toStdString();
  EXPECT_FALSE(acting.Out.contains("warning")) << acting.Out.toStdString();
  FServer.kill();
  FServer.waitForFinished();
  Start();
  EXPECT_EQ(Request(Contract("K1"), sara).Status, 200);
  EXPECT_EQ(Request(Contract("K3"), sara).Status, 200);
  EXPECT_EQ(Request(Contract("K2"), sara).Status, 404);
}

// Under load and abuse: a huge body is refused from its head; silent connections from one address neither
// lock out another address nor stay open past the request time, and silent connections from many
// addresses filling the service make room for a new client; a 200,000-row detail is paged by the database
// while a normal client keeps being served; a client that never reads its answers does not make the
// server grow. Loopback only; every wait is bounded.
TEST_F(NwmhostServe, HoldsUnderLoadAndAbuse) {
  const auto connect = [&](const QString& AFrom, QTcpSocket& ASocket) {
    ASocket.bind(QHostAddress(AFrom));
    ASocket.connectToHost("127.0.0.1", FPort);
    return ASocket.waitForConnected(5000);
  };
  // Reads until the peer closes or the answer's head arrived; answers the status (0: none).
  const auto status = [](QTcpSocket& ASocket) {
    QByteArray data;
    while (!data.contains("\r\n\r\n") && ASocket.waitForReadyRead(5000)) data += ASocket.readAll();
    data += ASocket.readAll();
    return data.startsWith("HTTP/1.1 ") ? data.mid(9, 3).toInt() : 0;
  };
  const auto closed = [](QTcpSocket& ASocket) {
    return ASocket.state() == QAbstractSocket::UnconnectedState || ASocket.waitForDisconnected(15000);
  };

  // A body announced at 1 GiB: 413 after the head, the rest never read.
  QTcpSocket huge;
  ASSERT_TRUE(connect("127.0.0.1", huge));
  huge.write("POST " + Contract("K1").toLatin1() + " HTTP/1.1\r\nHost: x\r\nContent-Length: 1073741824\r\n\r\n" + QByteArray(4096, 'x'));
  EXPECT_EQ(status(huge), 413);
  EXPECT_TRUE(closed(huge));

  // Silent connections from 127.0.0.2: the address's cap, then 503 for the ones above it.
  std::vector<std::unique_ptr<QTcpSocket>> silent;
  int refused = 0;
  for (int i = 0; i < 40; ++i) {
    silent.push_back(std::make_unique<QTcpSocket>());
    ASSERT_TRUE(connect("127.0.0.2", *silent.back()));
  }
  for (auto& socket : silent)
    if (socket->waitForReadyRead(100) && socket->readAll().startsWith("HTTP/1.1 503")) ++refused;
  EXPECT_EQ(refused, 40 - 16);
  EXPECT_EQ(Request(Contract("K1"), BenToken).Status, 200);  // another address is served

  // 256 silent connections from 16 addresses fill the service's places: the ones that waited longest (those
  // of 127.0.0.2 first) make room for each newcomer, and a client still gets in.
  std::vector<std::unique_ptr<QTcpSocket>> crowd;
  for (int i = 0; i < 256; ++i) {
    crowd.push_back(std::make_unique<QTcpSocket>());
    ASSERT_TRUE(connect(QStringLiteral("127.0.1.%1").arg(1 + i / 16), *crowd.back()));
  }
  EXPECT_EQ(Request(Contract("K1"), BenToken).Status, 200);
  int silentClosed = 0;
  for (auto& socket : silent) silentClosed += closed(*socket) ? 1 : 0;
  EXPECT_EQ(silentClosed, 40);
  int crowdRefused = 0;
  for (auto& socket : crowd) crowdRefused += socket->bytesAvailable() > 0 || socket->waitForReadyRead(0) ? 1 : 0;
  EXPECT_EQ(crowdRefused, 0) << "no newcomer was refused";
  crowd.clear();

  // A 200,000-row journal of K1, made by SQL.
  qint64 last = 0;
  {
    auto db = Open();
    QSqlQuery insert(db->Connection().Database());
    ASSERT_TRUE(insert.exec(QStringLiteral("INSERT INTO crm_actions (ownerid, contractid, subject) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                           "SELECT i + 1 FROM n WHERE i < 200000) SELECT %1, %2, 'row' FROM n")
                                .arg(F["Cust1"])
                                .arg(F["K1"])))
        << insert.lastError().text().toStdString();
    ASSERT_TRUE(insert.exec(QStringLiteral("SELECT max(id) FROM crm_actions")) && insert.next());
    last = insert.value(0).toLongLong();
  }
  // Four clients ask for the first page of 1,000 rows five times each, pipelined, while a normal client
  // asks ten times.
  const QByteArray firstPage = "GET " + Contract("K1").toLatin1() + "/details/contract_journal?limit=1000 HTTP/1.1\r\n"
                               "Host: x\r\nAuthorization: Bearer " + AdminToken.toLatin1() + "\r\n\r\n";
  std::vector<std::unique_ptr<QTcpSocket>> heavy;
  for (int i = 0; i < 4; ++i) {
    heavy.push_back(std::make_unique<QTcpSocket>());
    ASSERT_TRUE(connect("127.0.0.3", *heavy.back()));
    heavy.back()->write(firstPage.repeated(5));
    heavy.back()->flush();
  }
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Request(Contract("K1"), BenToken).Status, 200) << i;
  for (auto& socket : heavy) {
    QByteArray data;
    for (int round = 0; round < 400 && data.count("HTTP/1.1 200") < 5 && socket->waitForReadyRead(5000); ++round) data += socket->readAll();
    EXPECT_EQ(data.count("HTTP/1.1 200"), 5);
    EXPECT_FALSE(data.contains("\"next\":null")) << data.left(300).toStdString();
  }
  heavy.clear();
  const THttpAnswer page = Request(Contract("K1") + "/details/contract_journal?limit=1000&after=" + QString::number(last - 100), AdminToken);
  EXPECT_EQ(page.Body["rows"].toArray().size(), 100);
  EXPECT_TRUE(page.Body["next"].isNull());

  // A client that sends 2,000 requests for a page and reads none of the answers: the server stops answering
  // it once a bound of them waits unread, and closes it when its time is up; it does not hold them all.
  const double before = ServerPeakMb();
  QTcpSocket reader;
  reader.setReadBufferSize(4096);
  ASSERT_TRUE(connect("127.0.0.4", reader));
  reader.write(firstPage.repeated(2000));
  reader.flush();
  // The socket reads nothing more once its small buffer is full, so the server's close is seen by the system
  // alone: a reset, or the end of the stream.
  bool reset = false;
  QElapsedTimer waited;
  waited.start();
  while (!reset && waited.elapsed() < 40000) {
    reader.waitForBytesWritten(200);
    pollfd state{int(reader.socketDescriptor()), 0, 0};
    reset = ::poll(&state, 1, 200) > 0 && (state.revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0;
  }
  EXPECT_TRUE(reset) << "the server closes a client that reads nothing";
  EXPECT_LT(ServerPeakMb() - before, 100.0) << "the unread answers of 2,000 pages would take over a gigabyte";
  EXPECT_EQ(Request(Contract("K1"), BenToken).Status, 200);
}

TEST_F(NwmhostServe, DetailsOfMissingOrBrokenTablesAndAStopInBoundedTime) {
  {
    auto db = Open();
    QSqlQuery drop(db->Connection().Database());
    ASSERT_TRUE(drop.exec("DROP TABLE rtfnotes_simplestore"));
  }
  const THttpAnswer row = Request(Contract("K1"), BenToken);
  ASSERT_EQ(row.Status, 200);
  EXPECT_FALSE(Names(row.Body["details"].toArray()).contains("contract_notes"));
  EXPECT_EQ(Request(Contract("K1") + "/details/contract_notes", BenToken).Status, 404);

  // A table that no longer has the columns its catalogue names: a generic 500, the cause in the log only.
  {
    auto db = Open();
    QSqlQuery query(db->Connection().Database());
    ASSERT_TRUE(query.exec("DROP TABLE nwm_contracttariff"));
    ASSERT_TRUE(query.exec("CREATE TABLE nwm_contracttariff (id BIGINT PRIMARY KEY)"));
  }
  const THttpAnswer broken = Request(Contract("K1") + "/details/contract_tariffs", BenToken);
  EXPECT_EQ(broken.Status, 500);
  EXPECT_EQ(broken.Body["error"].toString(), "internal error");
  EXPECT_EQ(Request(Contract("K1"), BenToken).Status, 200);  // the server goes on

  QElapsedTimer timer;
  timer.start();
  FServer.terminate();
  ASSERT_TRUE(FServer.waitForFinished(5000));
  EXPECT_LT(timer.elapsed(), 5000);
  EXPECT_EQ(FServer.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(FServer.exitCode(), 0);
  EXPECT_TRUE(FServer.readAllStandardError().contains("REST request GET")) << "the cause is logged";
}

}  // namespace
