// The calculation-run form's statements tab and protocol tab over the database.
//
// PersonStatements: the person statements of a month with their summary, as the statements tab writes
// them (the persons module's statement run), for N generated sales partners with a few bookings each,
// against the same N statements by the report run alone (parameters set, one PDF each). Reported per size:
// both times, their ratio (aim: 1.5), and the growth against half the partners (linear is 2).
// NWM_BENCH_ROWS sets the full size (default 200, then doubled).
//
// ProtocolLog: the protocol tab's log of one pass with N lines (a grid over the log's record set, newest
// first, rows coloured by their type: opened, painted, read again and painted, as the tab does when a pass
// is focused again) against a QTableView over QSqlQueryModel running the same query twice, fetched to the
// end (aim: 2). N is 10,000 and 20,000.
//
// LargePartnerStatement: the commission list of one sales partner at the top of a structure of 40
// levels (his customers, their contracts, his bookings of the month on each: the statement that took
// minutes while every contract read his bookings again) against a plain read of the same rows (his
// bookings of the month, their contracts and the contracts' customers, every value of every row). N is
// his bookings of the month, four to a contract, two contracts to a customer, beside a booking of each
// contract's own seller; 1x and 4x N (NWM_BENCH_BOOKINGS, default 20,000). Reported: both times, their
// ratio (aim: 3, flat from 1x to 4x), the growth from 1x to 4x (linear is 4).
//
// Deliveries: the person statements of a month with their summary delivered through the CRM into an
// outbox, as "Per CRM versenden" delivers them, against the same statements written into a folder, on a
// database that has delivered them once before (the delivery replaces). Reported: both times and their
// ratio (aim: 1.2). N is 50 partners (NWM_BENCH_DELIVERIES).
//
// SQLite (a file) always; PostgreSQL when NWM_TEST_PG_URL names a server. NWM_BENCH_SHORT=1 runs small
// sizes.
#include "bench/BenchSupport.h"
#include "bench/forms/GridBench.h"

#include "host/calc/INWMStatementExport.h"
#include "host/calc/INWMStatementRunControl.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostSession.h"
#include "host/modules/CRMDelivery.h"
#include "host/reporting/ReportRun.h"
#include "host/reporting/ReportTemplates.h"
#include "host/rtl/DateTime.h"
#include "host/ui/QVRecordSetModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace {

const bool Short = qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1;
const QString PersonsSource = QStringLiteral("{BE46071B-8427-4E6F-8669-6CEB857DE2B5}");

int FullSize() {
  const int rows = qEnvironmentVariableIntValue("NWM_BENCH_ROWS");
  return rows > 0 ? rows : 200;
}

QList<qint64> Generate(TDatabase& ADb, int APartners) {
  TScopedTransaction scope(ADb);
  TClientSQL type(ADb, QStringLiteral("adr_assignments"), csaInsert);
  type.AddField(QStringLiteral("descr"), QStringLiteral("Vertriebspartner"));
  const qint64 typeID = type.Execute();
  TGlobalSettings(ADb).WriteString(QStringLiteral("NWM"), QStringLiteral("VPAss"), QString::number(typeID));
  QList<qint64> ids;
  for (int i = 0; i < APartners; ++i) {
    TClientSQL address(ADb, QStringLiteral("adresses"), csaInsert);
    address.AddField(QStringLiteral("firstname"), QStringLiteral("Partner"));
    address.AddField(QStringLiteral("name"), QStringLiteral("Muster %1").arg(i));
    ids << address.Execute();
    TClientSQL person(ADb, QStringLiteral("nwm_persons"), csaInsert);
    person.AddField(QStringLiteral("adressid"), ids.last());
    person.AddField(QStringLiteral("ptypeid"), typeID);
    person.Execute();
    for (int day = 1; day <= 5; ++day) {
      TClientSQL booking(ADb, QStringLiteral("nwm_accountrecords"), csaInsert);
      booking.AddField(QStringLiteral("adressid"), ids.last());
      booking.AddField(QStringLiteral("valdate"), QVariant::fromValue(EncodeDate(2024, 3, day * 5)));
      booking.AddField(QStringLiteral("descr"), QStringLiteral("Commission %1").arg(day));
      booking.AddField(QStringLiteral("amount"), 10.0 * day);
      booking.Execute();
    }
  }
  scope.Commit();
  return ids;
}

struct TFigures {
  double StatementSeconds = 0;
  double ReportSeconds = 0;
};

// A host session with the persons module over a new database (SQLite, or PostgreSQL when asked and named):
// N generated partners and the statement template imported.
class TStatementBench {
public:
  TStatementBench(bool APostgres, int APartners) {
    const QByteArray saved = qgetenv("NWM_TEST_PG_URL");
    if (!APostgres) qunsetenv("NWM_TEST_PG_URL");
    FTestDb = std::make_unique<TestDatabase>();
    qputenv("NWM_TEST_PG_URL", saved);
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    options.Modules = {QStringLiteral(NWM_BENCH_BUILD_DIR "/plugins/PertrixServer.so")};
    options.Startup = {hrmUnattended, false, false};
    options.Language = QStringLiteral("en");
    options.UserLogin = QStringLiteral("bench");
    FSession = std::make_unique<THostSession>(options);
    if (!FSession->LoadModules().isEmpty()) throw std::runtime_error("the persons module does not load");
    FSession->OpenDatabase(true);
    if (!FSession->StartModules().isEmpty()) throw std::runtime_error("the persons module does not start");
    Partners = Generate(Db(), APartners);
    TReportTemplates::Import(Db(), QStringLiteral(NWM_BENCH_SOURCE_DIR "/examples/reports/persons-statement.json"));
    void* found = nullptr;
    if (!FSession->Main().GetPluginInterface(INWMStatementRunControl::IID, &found)) throw std::runtime_error("no statement runs");
    Runs = static_cast<INWMStatementRunControl*>(found);
  }
  TDatabase& Db() { return FSession->Database(); }
  // The month's statements with their summary into AFolder (written, or delivered into it as the outbox);
  // answers the seconds taken.
  double Statements(const QString& AFolder, bool ADeliver) {
    TStatementRunRequest request;
    request.Month = 3;
    request.Year = 2024;
    request.Summary = true;
    request.Folder = AFolder;
    request.Deliver = ADeliver;
    const QString summary = QDir(AFolder).filePath(QStringLiteral("summary.csv"));
    request.ChooseSummaryFile = [summary](QString& AFile) {
      AFile = summary;
      return true;
    };
    QElapsedTimer timer;
    timer.start();
    const TStatementRunResult result = Runs->RunStatements(request);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!result.Success || result.Files.size() != Partners.size() || (ADeliver && result.Delivered != Partners.size()))
      throw std::runtime_error(("the statement run failed: " + result.Error).toStdString());
    return seconds;
  }

  QList<qint64> Partners;
  INWMStatementRunControl* Runs = nullptr;

private:
  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
};

TFigures RunOnce(bool APostgres, int APartners) {
  TStatementBench bench(APostgres, APartners);
  TDatabase& db = bench.Db();
  TFigures figures;
  QTemporaryDir statements;
  figures.StatementSeconds = bench.Statements(statements.path(), false);

  QTemporaryDir reports;
  TReportingPlugin* source = TReportingPlugin::FindSource(TGUID::fromString(PersonsSource));
  QElapsedTimer timer;
  timer.start();
  for (const qint64 partner : bench.Partners) {
    QString error;
    source->OnSetParameter(source, QStringLiteral("Report_AddressID"), QString::number(partner), error);
    source->OnSetParameter(source, QStringLiteral("Report_FromDate"), QStringLiteral("2024-03-01"), error);
    source->OnSetParameter(source, QStringLiteral("Report_ToDate"), QStringLiteral("2024-03-31"), error);
    TReportRequest report;
    report.Source = source->Identifier();
    report.TemplateSource = QStringLiteral("0");
    report.FileName = reports.filePath(QStringLiteral("%1.pdf").arg(partner));
    RunReport(db, report);
  }
  figures.ReportSeconds = timer.nsecsElapsed() / 1e9;
  return figures;
}

std::map<std::pair<bool, int>, double> SecondsBySize;

void BM_Statements(benchmark::State& AState, bool APostgres) {
  const int partners = int(AState.range(0));
  TFigures figures;
  for (auto _ : AState) {
    figures = RunOnce(APostgres, partners);
    AState.SetIterationTime(figures.StatementSeconds);
  }
  SecondsBySize[{APostgres, partners}] = figures.StatementSeconds;
  AState.counters["partners"] = partners;
  AState.counters["reports_ms"] = figures.ReportSeconds * 1e3;
  AState.counters["ratio_to_reports"] = figures.StatementSeconds / figures.ReportSeconds;
  const auto half = SecondsBySize.find({APostgres, partners / 2});
  if (half != SecondsBySize.end()) AState.counters["growth_vs_half"] = figures.StatementSeconds / half->second;
}

// The protocol tab's log: one pass with N lines, mostly hints and information, every tenth a warning.
qint64 LogPass = -1;

void GenerateLog(TDatabase& ADb, int ALines) {
  TScopedTransaction scope(ADb);
  TClientSQL pass(ADb, QStringLiteral("nwm_calcpasses"), csaInsert);
  pass.AddField(QStringLiteral("calctodate"), QVariant::fromValue(EncodeDate(2024, 3, 31)));
  pass.AddField(QStringLiteral("passdate"), QVariant::fromValue(EncodeDate(2024, 4, 2)));
  pass.AddField(QStringLiteral("calcmodule"), QStringLiteral("{BENCH}"));
  pass.AddField(QStringLiteral("calcpassstateid"), 1);
  LogPass = pass.Execute();
  for (int i = 0; i < ALines; ++i) {
    TClientSQL line(ADb, QStringLiteral("nwm_calclog"), csaInsert);
    line.AddField(QStringLiteral("calcpassid"), LogPass);
    line.AddField(QStringLiteral("entrydate"), QVariant::fromValue(EncodeDate(2024, 4, 2) + i / 86400.0));
    line.AddField(QStringLiteral("loglevel"), 3);
    line.AddField(QStringLiteral("logmessage"), QStringLiteral("Contract %1: commission of %2 booked for partner %3").arg(i).arg(i % 997).arg(i % 113));
    line.AddField(QStringLiteral("entrytype"), i % 10 == 0 ? 1 : 2 + i % 2);
    line.Execute();
  }
  scope.Commit();
}

double LogGridRun(TDatabase& ADb) {
  QElapsedTimer timer;
  timer.start();
  TQVRecordSet log(ADb, QStringLiteral("nwm_calclog"));
  log.Filters().AddFilter(QStringLiteral("calcpassid"), LogPass);
  log.SetOrder({{QStringLiteral("id"), false}});
  log.SetSelectFields({QStringLiteral("entrydate"), QStringLiteral("logmessage"), QStringLiteral("entrytype"), QStringLiteral("id")});
  log.SetReadOnly(true);
  TQVRecordSetModel model(&log);
  model.OnCellStyle = [&log](TQVRecordSetModel*, int ARow, int, TQVCellStyle& AStyle) {
    const int type = log.Value(ARow, QStringLiteral("entrytype")).toInt();
    if (type == 0) AStyle.Background = Qt::red;
    else if (type == 1) AStyle.Background = Qt::yellow;
  };
  QTableView view;
  view.setModel(&model);
  view.resize(1000, 600);
  log.Open();
  view.grab();
  log.Close();
  log.Open();
  view.grab();
  return timer.nsecsElapsed() / 1e9;
}

double LogQueryModelRun(TDatabase& ADb) {
  QElapsedTimer timer;
  timer.start();
  QSqlQueryModel model;
  QTableView view;
  view.setModel(&model);
  view.resize(1000, 600);
  const auto load = [&] {
    QSqlQuery query(ADb.Connection().Database());
    query.prepare(QStringLiteral("SELECT entrydate, logmessage, entrytype, id FROM nwm_calclog WHERE calcpassid = ? ORDER BY id DESC"));
    query.addBindValue(LogPass);
    query.exec();
    model.setQuery(std::move(query));
    while (model.canFetchMore()) model.fetchMore();
  };
  load();
  view.grab();
  load();
  view.grab();
  return timer.nsecsElapsed() / 1e9;
}

void BM_ProtocolLog(benchmark::State& AState, bool APostgres) {
  RunGridAgainstPlain(AState, APostgres, GenerateLog, LogGridRun, LogQueryModelRun,
                      {QStringLiteral("host/framework/catalogue/framework.json"), QStringLiteral("host/modules/catalogue/addresses.json"),
                       QStringLiteral("host/modules/catalogue/currencies.json"), QStringLiteral("plugins/src/persons/data/catalogue.json"),
                       QStringLiteral("plugins/src/persons/data/calculation.json")});
}

// The structure's top partner (returned) with N bookings of March 2024 on the contracts of the sellers
// below him: 40 levels, a contract per four of his bookings, a customer per two contracts.
qint64 GenerateLargePartner(TDatabase& ADb, int ABookings) {
  TScopedTransaction scope(ADb);
  const auto insert = [&ADb](const char* ATable, const QList<QPair<QString, QVariant>>& AValues) {
    TClientSQL sql(ADb, QLatin1String(ATable), csaInsert);
    for (const auto& [field, value] : AValues) sql.AddField(field, value);
    return sql.Execute();
  };
  const qint64 type = insert("adr_assignments", {{"descr", "Vertriebspartner"}});
  TGlobalSettings(ADb).WriteString(QStringLiteral("NWM"), QStringLiteral("VPAss"), QString::number(type));
  const qint64 profit = insert("nwm_accounttypes", {{"descr", "Provision"}, {"accountfunction", 0}});
  const qint64 life = insert("nwm_producttypes", {{"descr", "Leben"}});
  QList<qint64> levels;
  for (int level = 0; level < 40; ++level) {
    levels << insert("adresses", {{"firstname", "Partner"}, {"name", QStringLiteral("Level %1").arg(level)}, {"city", "Wien"}});
    insert("nwm_persons", {{"adressid", levels.last()}, {"ptypeid", type}, {"bossid", level == 0 ? QVariant() : QVariant(levels[level - 1])}});
  }
  const int contracts = std::max(1, ABookings / 4);
  qint64 customer = 0;
  for (int c = 0; c < contracts; ++c) {
    if (c % 2 == 0)
      customer = insert("adresses", {{"firstname", "Kunde"}, {"name", QStringLiteral("Muster %1").arg(c / 2)}, {"city", "Graz"}});
    const qint64 seller = levels[1 + c % 39];
    const qint64 contract = insert("nwm_products", {{"pnumber", QStringLiteral("P-%1").arg(c)}, {"prtypeid", life}, {"customerid", customer},
                                                    {"ownerid", seller}, {"startdate", QVariant::fromValue(EncodeDate(2023, 1, 1))}});
    for (int b = 0; b < 4 && c * 4 + b < std::max(ABookings, 4); ++b)
      insert("nwm_accountrecords", {{"adressid", levels.first()}, {"accounttypeid", profit}, {"productid", contract},
                                    {"valdate", QVariant::fromValue(EncodeDate(2024, 3, 1 + (c + b) % 28))}, {"descr", QStringLiteral("Diff 2% P-%1").arg(c)},
                                    {"amount", 1.5 + b}, {"currencyid", 1}});
    insert("nwm_accountrecords", {{"adressid", seller}, {"accounttypeid", profit}, {"productid", contract},
                                  {"valdate", QVariant::fromValue(EncodeDate(2024, 3, 1 + c % 28))}, {"descr", QStringLiteral("Eigen P-%1").arg(c)}, {"amount", 10.0}});
  }
  scope.Commit();
  return levels.first();
}

// Every value of the statement's rows, read plainly: the partner's bookings of the month, their
// contracts and the contracts' customers.
void ReadStatementRows(TDatabase& ADb, qint64 APartner, TDateTime AFrom, TDateTime ATo) {
  TQVRecordSet bookings(ADb, QStringLiteral("nwm_accountrecords"));
  bookings.Filters().AddFilter(QStringLiteral("adressid"), APartner);
  bookings.Filters().AddFilter(QStringLiteral("valdate"), AFrom, qftGreaterEqual);
  bookings.Filters().AddFilter(QStringLiteral("valdate"), ATo, qftLessEqual);
  bookings.Open();
  ReadEveryValue(bookings);
  TQVRecordSet contracts(ADb, QStringLiteral("nwm_products_allfields"));
  contracts.Filters().AddSubSelectFilter(QStringLiteral("id"), QStringLiteral("nwm_accountrecords"), QStringLiteral("productid"))
      .AddFilter(QStringLiteral("adressid"), APartner);
  contracts.Open();
  ReadEveryValue(contracts);
  TQVRecordSet customers(ADb, QStringLiteral("adresses"));
  customers.Filters().AddSubSelectFilter(QStringLiteral("id"), QStringLiteral("nwm_products"), QStringLiteral("customerid"))
      .AddSubSelectFilter(QStringLiteral("id"), QStringLiteral("nwm_accountrecords"), QStringLiteral("productid"))
      .AddFilter(QStringLiteral("adressid"), APartner);
  customers.Open();
  ReadEveryValue(customers);
}

int BookingsSize() {
  if (Short) return 500;
  const int bookings = qEnvironmentVariableIntValue("NWM_BENCH_BOOKINGS");
  return bookings > 0 ? bookings : 20000;
}

std::map<std::pair<bool, int>, double> StatementSecondsBySize;

void BM_LargePartnerStatement(benchmark::State& AState, bool APostgres) {
  const int bookings = int(AState.range(0));
  const QByteArray saved = qgetenv("NWM_TEST_PG_URL");
  if (!APostgres) qunsetenv("NWM_TEST_PG_URL");
  TestDatabase testDb;
  qputenv("NWM_TEST_PG_URL", saved);
  THostOptions options;
  options.DatabaseUrl = testDb.Url();
  options.Modules = {QStringLiteral(NWM_BENCH_BUILD_DIR "/plugins/PertrixServer.so")};
  options.Startup = {hrmUnattended, false, false};
  options.Language = QStringLiteral("en");
  options.UserLogin = QStringLiteral("bench");
  THostSession session(options);
  if (!session.LoadModules().isEmpty()) throw std::runtime_error("the persons module does not load");
  session.OpenDatabase(true);
  if (!session.StartModules().isEmpty()) throw std::runtime_error("the persons module does not start");
  TDatabase& db = session.Database();
  const qint64 partner = GenerateLargePartner(db, bookings);
  if (APostgres) db.Connection().Exec(QStringLiteral("ANALYZE"));
  void* found = nullptr;
  if (!session.Main().GetPluginInterface(INWMStatementExport::IID, &found)) throw std::runtime_error("no statement export");
  auto* statements = static_cast<INWMStatementExport*>(found);
  const TDateTime from = EncodeDate(2024, 3, 1), to = EncodeDateTime(2024, 3, 31, 23, 59, 59, 999);
  QTemporaryDir dir;
  double statementSeconds = 0, plainSeconds = 0;
  for (auto _ : AState) {
    QElapsedTimer timer;
    timer.start();
    ReadStatementRows(db, partner, from, to);
    plainSeconds = timer.nsecsElapsed() / 1e9;
    timer.restart();
    QString error;
    if (!statements->ExportStatement(partner, from, to, sfCommissionsQVXML, dir.filePath(QStringLiteral("statement.qvxml")), error))
      throw std::runtime_error(error.toStdString());
    statementSeconds = timer.nsecsElapsed() / 1e9;
    AState.SetIterationTime(statementSeconds);
  }
  StatementSecondsBySize[{APostgres, bookings}] = statementSeconds;
  AState.counters["bookings"] = bookings;
  AState.counters["plain_ms"] = plainSeconds * 1e3;
  AState.counters["ratio_to_plain"] = statementSeconds / plainSeconds;
  const auto quarter = StatementSecondsBySize.find({APostgres, bookings / 4});
  if (quarter != StatementSecondsBySize.end()) AState.counters["growth_vs_quarter"] = statementSeconds / quarter->second;
}

// Deliveries: the month's statements with their summary delivered through the CRM into an outbox (a
// folder and an outbox row per recipient, the summary where the run is told), as the client's "Per CRM
// versenden" and statements --deliver do, against the same statements written into a folder. Each is run
// twice on the same database (the second delivery replaces the first in the outbox), the second counted.
void BM_Deliveries(benchmark::State& AState, bool APostgres) {
  const int partners = int(AState.range(0));
  double writeSeconds = 0, deliverSeconds = 0;
  for (auto _ : AState) {
    TStatementBench bench(APostgres, partners);
    TDatabase& db = bench.Db();
    TCRMDelivery::SetReportOutput([&db](const TCRMReportRequest& ARequest, const QString& AOutFile) {
      RunDeliveryReport(db, ARequest.TemplateSource, ARequest.ReportIdentifier, ARequest.Variables, ARequest.IDs, AOutFile);
    });
    QTemporaryDir written, outbox;
    for (int round = 0; round < 2; ++round) {
      writeSeconds = bench.Statements(written.path(), false);
      deliverSeconds = bench.Statements(outbox.path(), true);
    }
    TCRMDelivery::SetReportOutput({});
    AState.SetIterationTime(deliverSeconds);
  }
  AState.counters["partners"] = partners;
  AState.counters["write_ms"] = writeSeconds * 1e3;
  AState.counters["ratio_to_write"] = deliverSeconds / writeSeconds;
}

int DeliverySize() {
  const int rows = qEnvironmentVariableIntValue("NWM_BENCH_DELIVERIES");
  return rows > 0 ? rows : 50;
}

void Register() {
  const int size = Short ? 10 : FullSize();
  RegisterOnEachDatabase("Deliveries", BM_Deliveries, {Short ? 3 : DeliverySize()}, benchmark::kMillisecond);
  RegisterOnEachDatabase("PersonStatements", BM_Statements, {size, size * 2}, benchmark::kMillisecond);
  const int lines = Short ? 1000 : 10000;
  RegisterOnEachDatabase("ProtocolLog", BM_ProtocolLog, {lines, lines * 2}, benchmark::kMillisecond);
  RegisterOnEachDatabase("LargePartnerStatement", BM_LargePartnerStatement, {BookingsSize(), BookingsSize() * 4}, benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  return RunBenchmarks(argc, argv, Register);
}
