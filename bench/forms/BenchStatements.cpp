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
// SQLite (a file) always; PostgreSQL when NWM_TEST_PG_URL names a server. NWM_BENCH_SHORT=1 runs small
// sizes.
#include "bench/BenchSupport.h"
#include "bench/forms/GridBench.h"

#include "host/calc/INWMStatementRunControl.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostSession.h"
#include "host/reporting/ReportRun.h"
#include "host/reporting/ReportTemplates.h"
#include "host/rtl/DateTime.h"
#include "host/ui/QVRecordSetModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>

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

TFigures RunOnce(bool APostgres, int APartners) {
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
  const QList<qint64> partners = Generate(db, APartners);
  TReportTemplates::Import(db, QStringLiteral(NWM_BENCH_SOURCE_DIR "/examples/reports/persons-statement.json"));
  void* found = nullptr;
  if (!session.Main().GetPluginInterface(INWMStatementRunControl::IID, &found)) throw std::runtime_error("no statement runs");
  INWMStatementRunControl* runs = static_cast<INWMStatementRunControl*>(found);

  TFigures figures;
  QTemporaryDir statements;
  TStatementRunRequest request;
  request.Month = 3;
  request.Year = 2024;
  request.Summary = true;
  request.Folder = statements.path();
  QElapsedTimer timer;
  timer.start();
  const TStatementRunResult result = runs->RunStatements(request);
  figures.StatementSeconds = timer.nsecsElapsed() / 1e9;
  if (!result.Success || result.Files.size() != partners.size()) throw std::runtime_error("the statement run failed");

  QTemporaryDir reports;
  TReportingPlugin* source = TReportingPlugin::FindSource(TGUID::fromString(PersonsSource));
  timer.restart();
  for (const qint64 partner : partners) {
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

void Register() {
  const int size = Short ? 10 : FullSize();
  RegisterOnEachDatabase("PersonStatements", BM_Statements, {size, size * 2}, benchmark::kMillisecond);
  const int lines = Short ? 1000 : 10000;
  RegisterOnEachDatabase("ProtocolLog", BM_ProtocolLog, {lines, lines * 2}, benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  return RunBenchmarks(argc, argv, Register);
}
