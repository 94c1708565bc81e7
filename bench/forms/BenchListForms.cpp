// The persons module's list forms through their filter bars into a grid, against a QTableView over
// QSqlQueryModel running the same queries, fetched to the end: the claims overview (closed claims, then
// all), the contract due list (all four criteria, then cleared back to the task due date) and the premium
// invoices (ready for approval, then all). Each side: the filtered read and its first offscreen paint,
// then the second read and its paint. Reported: the time, the ratio to the plain model in the same run
// and the growth against half the rows (linear is 2). Times are the fastest of three. SQLite (a file)
// always; PostgreSQL when NWM_TEST_PG_URL names a server. NWM_BENCH_SHORT=1 runs a small size;
// NWM_BENCH_ROWS sets the full size (default 10,000, then doubled).
#include "plugins/src/persons-ui/_frmPluginContractDueList.h"
#include "plugins/src/persons-ui/_frmPluginNWMContractDetailOverview.h"
#include "plugins/src/persons-ui/_frmPluginPremiumInvoices.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/data/ClientSQL.h"
#include "host/data/DbConnection.h"
#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Clock.h"
#include "host/rtl/DateTime.h"
#include "host/script/TSystemScriptRepository.h"
#include "host/ui/QVGridView.h"

// After the module's headers: the grid frame's statics need the library marker they declare.
#include "bench/BenchSupport.h"
#include "bench/forms/GridBench.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>

#include <benchmark/benchmark.h>

namespace {

const bool Short = qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1;
const QString PersonsModule = QStringLiteral("{14003704-5069-4B18-AA23-A71F76B231C2}");

// The persons module's data modules and a logged-in administrator on the database.
struct TEnvironment {
  explicit TEnvironment(TDatabase& ADb) {
    SetHostDatabase(&ADb);
    Scripts = std::make_unique<TSystemScriptRepository>(ADb);
    if (auto* main = dynamic_cast<THostMainInterface*>(HostMainInterface())) main->SetSystemScriptRepository(Scripts.get());
    User = std::make_unique<TUserAccess>(ADb, TUserAccess::EnsureUser(ADb, QStringLiteral("bench")));
    TUserAccess::SetCurrent(User.get());
    Plugin = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(PersonsModule, nullptr, nullptr, true));
    Calculations = std::make_unique<TdmPluginNWMCalculations>(Plugin.get());
    Main = std::make_unique<TdmPluginQVNWMMain>(Plugin.get());
  }
  ~TEnvironment() {
    Main.reset();
    Calculations.reset();
    Plugin.reset();
    TUserAccess::SetCurrent(nullptr);
    User.reset();
    if (auto* main = dynamic_cast<THostMainInterface*>(HostMainInterface())) main->SetSystemScriptRepository(nullptr);
    Scripts.reset();
    SetHostDatabase(nullptr);
  }
  THostRegistries Registries;
  std::unique_ptr<TSystemScriptRepository> Scripts;
  std::unique_ptr<TUserAccess> User;
  IntfPtr<TClientPluginBase> Plugin;
  std::unique_ptr<TdmPluginNWMCalculations> Calculations;
  std::unique_ptr<TdmPluginQVNWMMain> Main;
};

std::shared_ptr<void> MakeEnvironment(TDatabase& ADb) { return std::make_shared<TEnvironment>(ADb); }

void Insert(TDatabase& ADb, const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(ADb, ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
  sql.Execute();
}

// The host clock stands at 2025-06-15 12:00.
void GenerateClaims(TDatabase& ADb, int ARows) {
  TScopedTransaction scope(ADb);
  for (int i = 0; i < ARows; ++i) {
    QVariantMap values{{QStringLiteral("claimno"), QStringLiteral("S-%1").arg(i, 6, 10, QLatin1Char('0'))},
                       {QStringLiteral("title"), QStringLiteral("Claim %1").arg(i)},
                       {QStringLiteral("demagedate"), EncodeDate(2024 + i % 2, 1 + i % 12, 1 + i % 28)},
                       {QStringLiteral("totalvalue"), 100.0 * (i % 50)}};
    if (i % 3 == 0) values.insert(QStringLiteral("finishdate"), EncodeDate(2025, 1 + i % 5, 1 + i % 28));
    Insert(ADb, QStringLiteral("nwm_claims"), values);
  }
  scope.Commit();
}

void GenerateContracts(TDatabase& ADb, int ARows) {
  TScopedTransaction scope(ADb);
  for (int i = 0; i < ARows; ++i) {
    QVariantMap values{{QStringLiteral("pnumber"), QStringLiteral("P-%1").arg(i, 6, 10, QLatin1Char('0'))},
                       {QStringLiteral("startdate"), EncodeDate(2020 + i % 5, 1 + i % 12, 1)},
                       {QStringLiteral("stopdate"), EncodeDate(2025 + i % 3, 1 + i % 12, 1 + i % 28)},
                       {QStringLiteral("mainsettlementmonth"), 1 + i % 12},
                       {QStringLiteral("mainsettlementday"), 1 + i % 28}};
    if (i % 7 == 0) values.insert(QStringLiteral("duedate"), EncodeDate(2025, 6, 10 + i % 20));
    if (i % 11 == 0) values.insert(QStringLiteral("quitdate"), EncodeDate(2025, 1, 1));
    Insert(ADb, QStringLiteral("nwm_products"), values);
  }
  scope.Commit();
}

void GenerateInvoices(TDatabase& ADb, int ARows) {
  TScopedTransaction scope(ADb);
  for (int i = 0; i < ARows; ++i) {
    QVariantMap values{{QStringLiteral("invoiceno"), QStringLiteral("R-%1").arg(i, 6, 10, QLatin1Char('0'))},
                       {QStringLiteral("invoicedate"), EncodeDate(2025, 1 + i % 6, 1 + i % 28)},
                       {QStringLiteral("periodfrom"), EncodeDate(2025, 1 + i % 6, 1)},
                       {QStringLiteral("contractamount"), 10.0 * (i % 90)},
                       {QStringLiteral("contractid"), i % 5 == 0 ? 0 : 1 + i}};
    if (i % 2 == 0) values.insert(QStringLiteral("ackdate"), EncodeDate(2025, 2, 1));
    Insert(ADb, QStringLiteral("nwm_contractinvoices"), values);
  }
  scope.Commit();
}

// The rows each side listed in its last run (filtered, then second read): both sides must list the same.
QList<int> ListedRows, PlainRows;

// A form's list into a grid: the filtered read and its paint, then the second read and its paint.
double GridRun(TQVCustomRecordSet& ARecordSet, const std::function<void()>& AFiltered, const std::function<void()>& ASecond) {
  TQVGridView grid;
  grid.SetRecordSet(&ARecordSet);
  grid.resize(1000, 600);
  AFiltered();
  grid.grab();
  ListedRows = {ARecordSet.RecordCount()};
  ASecond();
  grid.grab();
  ListedRows << ARecordSet.RecordCount();
  grid.SetRecordSet(nullptr);
  return 0;
}

double ClaimsRun(TDatabase&) {
  QElapsedTimer timer;
  timer.start();
  TfrmPluginNWMContractDetailOverview form;
  form.InitializeUIState();
  GridRun(
      form.Claims(),
      [&] {
        form.Status().Choice = TClaimStatusFilter::csClosed;
        form.ExecuteFilters();
      },
      [&] { form.FilterBar().ClearAllFilters(); });
  return timer.nsecsElapsed() / 1e9;
}

double DueListRun(TDatabase&) {
  QElapsedTimer timer;
  timer.start();
  TfrmPluginContractDueList form;
  form.InitializeUIState();
  GridRun(
      form.Contracts(),
      [&] {
        TDueListPeriodFilter& period = form.Period();
        period.DueDate = period.EndDate = period.MainSettlement = period.CancellationRequired = true;
        form.ExecuteFilters();
      },
      [&] { form.FilterBar().ClearAllFilters(); });  // back to the task due date
  return timer.nsecsElapsed() / 1e9;
}

double InvoicesRun(TDatabase&) {
  QElapsedTimer timer;
  timer.start();
  TfrmPluginPremiumInvoices form;
  form.InitializeUIState();
  GridRun(
      form.Invoices(),
      [&] {
        form.ApprovalFilter().On = true;
        form.ExecuteFilters();
      },
      [&] { form.FilterBar().ClearAllFilters(); });
  return timer.nsecsElapsed() / 1e9;
}

// The same two queries through QSqlQueryModel, every row fetched, each painted once.
double PlainRun(TDatabase& ADb, const QString& AFrom, const QString& AFiltered, const QString& ASecond, const QString& AOrder) {
  QElapsedTimer timer;
  timer.start();
  QSqlDatabase& connection = ADb.Connection().Database();
  QSqlQueryModel model;
  QTableView view;
  view.setModel(&model);
  view.resize(1000, 600);
  PlainRows.clear();
  for (const QString& where : {AFiltered, ASecond}) {
    model.setQuery(QSqlQuery(QStringLiteral("SELECT * FROM %1 %2 ORDER BY %3").arg(AFrom, where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where, AOrder),
                             connection));
    while (model.canFetchMore()) model.fetchMore();
    view.grab();
    PlainRows << model.rowCount();
  }
  return timer.nsecsElapsed() / 1e9;
}

const QString DueDateWithin = QStringLiteral("(duedate <= '2025-06-20 12:00:00.000' AND duedate IS NOT NULL)");

double ClaimsPlain(TDatabase& ADb) { return PlainRun(ADb, QStringLiteral("nwm_claims"), QStringLiteral("finishdate IS NOT NULL"), {}, QStringLiteral("id")); }

double DueListPlain(TDatabase& ADb) {
  const QString all = DueDateWithin +
                      QStringLiteral(" OR (stopdate <= '2025-07-15 12:00:00.000' AND stopdate > '0100-01-02 00:00:00.000' AND quitdate IS NULL)"
                                     " OR (mainsettlementmonth >= 6 AND mainsettlementmonth <= 7 AND (mainsettlementmonth < 7 OR mainsettlementday <= 15))");
  return PlainRun(ADb, QStringLiteral("nwm_products_allfields"), all, DueDateWithin, QStringLiteral("id"));
}

double InvoicesPlain(TDatabase& ADb) {
  return PlainRun(ADb, QStringLiteral("nwm_contractinvoices"), QStringLiteral("ackdate IS NULL AND contractid > 0"), {},
                  QStringLiteral("invoicedate DESC, id"));
}

QStringList Catalogues() { return THostSession::CatalogueFiles(); }

void Run(benchmark::State& AState, bool APostgres, const std::function<void(TDatabase&, int)>& AGenerate, const TGridRun& ARun,
         const TGridRun& APlain) {
  RunGridAgainstPlain(AState, APostgres, AGenerate, ARun, APlain, Catalogues(), MakeEnvironment);
  AState.counters["listed"] = ListedRows.value(0);
  if (ListedRows != PlainRows) AState.SkipWithError("the form and the plain query listed different rows");
}
void BM_ClaimsOverview(benchmark::State& AState, bool APostgres) { Run(AState, APostgres, GenerateClaims, ClaimsRun, ClaimsPlain); }
void BM_ContractDueList(benchmark::State& AState, bool APostgres) { Run(AState, APostgres, GenerateContracts, DueListRun, DueListPlain); }
void BM_PremiumInvoices(benchmark::State& AState, bool APostgres) { Run(AState, APostgres, GenerateInvoices, InvoicesRun, InvoicesPlain); }

void Register() {
  const int size = Short ? 200 : GridBenchRows(10000);
  RegisterOnEachDatabase("ClaimsOverview", BM_ClaimsOverview, {size, size * 2}, benchmark::kMillisecond);
  RegisterOnEachDatabase("ContractDueList", BM_ContractDueList, {size, size * 2}, benchmark::kMillisecond);
  RegisterOnEachDatabase("PremiumInvoices", BM_PremiumInvoices, {size, size * 2}, benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) { return RunGridBenchmarks(argc, argv, Register); }
