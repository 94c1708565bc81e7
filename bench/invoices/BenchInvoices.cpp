// Premium invoices at size, each run on a fresh database: N contracts (each with its customer and a
// premium period) and N invoices without contract, a third of them naming their customer, a tenth
// without contract number (found by customer and product type), the rest with the contract number
// written in lower case with blanks. Timed: the matching through the loaded server module (contracts,
// address searches, the number index, reference premiums, one stored row per invoice) against a plain
// QtSql pass over the same rows in the same run (the rows read, a hash of normalised numbers and of
// customer names, each hit's period row read, one committed update per invoice), each the fastest of
// three rounds. Reported: invoices per second, the ratio to the plain pass and the growth when N doubles.
// SQLite (a file) always; PostgreSQL when NWM_TEST_PG_URL names a server. Size: NWM_BENCH_INVOICES
// (default 2000); NWM_BENCH_SHORT=1 runs a seconds-long size.
#include "bench/BenchSupport.h"
#include "TestDatabase.h"
#include "host/calc/INWMContractInvoices.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/HostSession.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/DateTime.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlQuery>
#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {

const bool Short = qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1;

QString BuildPath(const QString& ARelative) {
  return qEnvironmentVariable("NWM_BUILD_DIR", QStringLiteral(NWM_BENCH_BUILD_DIR)) + u'/' + ARelative;
}

int Size() {
  if (Short)
    return 60;
  return qEnvironmentVariableIntValue("NWM_BENCH_INVOICES") > 0 ? qEnvironmentVariableIntValue("NWM_BENCH_INVOICES") : 2000;
}

qint64 Insert(TDatabase& ADb, const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(ADb, ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it)
    sql.AddField(it.key(), it.value());
  return sql.Execute();
}

QString Normalised(const QString& ANumber) {
  QString result;
  for (QChar c : ANumber) {
    const char16_t u = c.unicode();
    if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z'))
      result.append(c);
    else if (u >= u'a' && u <= u'z')
      result.append(QChar(u - u'a' + u'A'));
  }
  return result;
}

// A fresh database of its own with the server module loaded and started.
class TInvoiceSession {
public:
  explicit TInvoiceSession(bool APostgres) {
    const QByteArray saved = qgetenv("NWM_TEST_PG_URL");
    if (!APostgres)
      qunsetenv("NWM_TEST_PG_URL");
    FTestDb = std::make_unique<TestDatabase>();
    qputenv("NWM_TEST_PG_URL", saved);
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    options.Modules = {BuildPath("plugins/PertrixServer.so")};
    options.UserLogin = QStringLiteral("bench");
    FSession = std::make_unique<THostSession>(options);
    if (const QStringList errors = FSession->LoadModules(); !errors.isEmpty())
      throw std::runtime_error(errors.join(u'\n').toStdString());
    FSession->OpenDatabase(true);
  }
  TDatabase& Db() { return FSession->Database(); }
  void Start() {
    if (const QStringList errors = FSession->StartModules(); !errors.isEmpty())
      throw std::runtime_error(errors.join(u'\n').toStdString());
  }
  INWMContractInvoices& Invoices() {
    void* obj = nullptr;
    if (!FInvoices && HostMainInterface()->GetPluginInterface(INWMContractInvoices::IID, &obj))
      FInvoices = IntfPtr<INWMContractInvoices>::adopt(static_cast<INWMContractInvoices*>(obj));
    if (!FInvoices)
      throw std::runtime_error("no loaded module matches premium invoices");
    return *FInvoices;
  }
  qint64 Linked() {
    QSqlQuery q = Db().Connection().Query(QStringLiteral("SELECT COUNT(*) FROM nwm_contractinvoices WHERE contractid > 0"));
    return q.next() ? q.value(0).toLongLong() : -1;
  }

private:
  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  IntfPtr<INWMContractInvoices> FInvoices;
};

void Fill(TDatabase& ADb, int ACount) {
  TScopedTransaction scope(ADb);
  const qint64 insurer = Insert(ADb, "adresses", {{"companyname", "Aurum Insurance"}, {"iscompany", true}});
  const qint64 home = Insert(ADb, "nwm_producttypes", {{"descr", "Home"}, {"dbschema", "nwm_products"}});
  const TDateTime start = EncodeDate(2024, 1, 1);
  for (int i = 0; i < ACount; ++i) {
    const qint64 customer = Insert(ADb, "adresses", {{"firstname", QStringLiteral("F%1").arg(i)}, {"name", "Customer"}});
    const qint64 contract = Insert(ADb, "nwm_products", {{"pnumber", QStringLiteral("AB-%1").arg(i)}, {"customerid", customer},
                                                          {"societyid", insurer}, {"prtypeid", home}, {"startdate", start}});
    Insert(ADb, "nwm_contractpaymodeperioddata",
           {{"contractid", contract}, {"perioddate", start}, {"contractamount", 120.0}, {"usedamountfieldsmask", 1 | (1 << 2)}});
    QVariantMap invoice{{"invoiceno", QStringLiteral("I-%1").arg(i)}, {"insurercompanyname", "Aurum Insurance"},
                        {"periodfrom", EncodeDate(2024, 3, 1)}, {"contractamount", 121.0}};
    if (i % 10 == 0) {
      invoice.insert({{"guessedprtypeid", home}, {"customername", QStringLiteral("F%1").arg(i)}, {"customersurname", "Customer"}});
    } else {
      invoice.insert(QStringLiteral("contractno"), QStringLiteral("ab %1").arg(i));
      if (i % 3 == 0)
        invoice.insert({{"customername", QStringLiteral("F%1").arg(i)}, {"customersurname", "Customer"}});
    }
    Insert(ADb, "nwm_contractinvoices", invoice);
  }
  scope.Commit();
}

// Matched through the module, from the invoices as filled: no contract, no guesses, no reference premiums.
double ModulePass(TInvoiceSession& ASession, int ACount) {
  QStringList cleared{QStringLiteral("contractid"), QStringLiteral("guessedsocietyid"), QStringLiteral("guessedcustomerid"),
                      QStringLiteral("oldcontractamount"), QStringLiteral("contractamountdiff")};
  for (int part = 2; part <= 21; ++part)
    cleared << QStringLiteral("oldcontractamount%1").arg(part);
  ASession.Db().Connection().Exec(QStringLiteral("UPDATE nwm_contractinvoices SET ") + cleared.join(QStringLiteral(" = NULL, ")) +
                                  QStringLiteral(" = NULL"));
  QElapsedTimer timer;
  timer.start();
  TQVRecordSet rows(ASession.Db(), QStringLiteral("nwm_contractinvoices"));
  rows.AddOrder(QStringLiteral("id"));
  rows.Open();
  ASession.Invoices().AssignContractInvoices(&rows, false, false);
  const double seconds = timer.nsecsElapsed() / 1e9;
  if (ASession.Linked() != ACount)
    throw std::runtime_error("the module linked another number of invoices than there are");
  return seconds;
}

// The same rows read and written plainly: contracts by normalised number and by customer name, each hit's
// period row, one update per invoice (each its own transaction).
double PlainPass(TInvoiceSession& ASession, int ACount) {
  TDbConnection& db = ASession.Db().Connection();
  db.Exec(QStringLiteral("UPDATE nwm_contractinvoices SET contractid = NULL, oldcontractamount = NULL, contractamountdiff = NULL"));
  QElapsedTimer timer;
  timer.start();
  QHash<QString, qint64> byNumber;
  QHash<qint64, qint64> byCustomer;
  QSqlQuery contracts = db.Query(QStringLiteral("SELECT id, pnumber, proposalnumber, customerid FROM nwm_products ORDER BY id"));
  while (contracts.next()) {
    const qint64 id = contracts.value(0).toLongLong();
    for (int column : {1, 2})
      if (const QString key = Normalised(contracts.value(column).toString()); !key.isEmpty() && !byNumber.contains(key))
        byNumber.insert(key, id);
    byCustomer.insert(contracts.value(3).toLongLong(), id);
  }
  QHash<QString, qint64> customers;
  QSqlQuery addresses = db.Query(QStringLiteral("SELECT id, firstname, name FROM adresses"));
  while (addresses.next())
    customers.insert(addresses.value(1).toString() + u' ' + addresses.value(2).toString(), addresses.value(0).toLongLong());
  struct TInvoice {
    qint64 Id;
    QString Number;
    QString Customer;
    double Amount;
  };
  QList<TInvoice> invoices;
  QSqlQuery rows = db.Query(QStringLiteral("SELECT id, contractno, customername, customersurname, contractamount FROM nwm_contractinvoices ORDER BY id"));
  while (rows.next())
    invoices.append({rows.value(0).toLongLong(), rows.value(1).toString(), (rows.value(2).toString() + u' ' + rows.value(3).toString()).trimmed(),
                     rows.value(4).toDouble()});
  int linked = 0;
  for (const TInvoice& invoice : invoices) {
    const QString key = Normalised(invoice.Number);
    const qint64 contract = !key.isEmpty() ? byNumber.value(key, -1) : byCustomer.value(customers.value(invoice.Customer, -1), -1);
    if (contract < 1)
      continue;
    QSqlQuery period = db.Query(QStringLiteral("SELECT contractamount FROM nwm_contractpaymodeperioddata WHERE contractid = ? ORDER BY perioddate"),
                                {contract});
    const double reference = period.next() ? period.value(0).toDouble() : 0;
    db.Exec(QStringLiteral("UPDATE nwm_contractinvoices SET contractid = ?, oldcontractamount = ?, contractamountdiff = ? WHERE id = ?"),
            {contract, reference, invoice.Amount - reference, invoice.Id});
    ++linked;
  }
  const double seconds = timer.nsecsElapsed() / 1e9;
  if (linked != ACount)
    throw std::runtime_error("the plain pass linked another number of invoices than there are");
  return seconds;
}

struct TTimes {
  double Module = 0;
  double Plain = 0;
};

// The fastest of three rounds, each a module pass and a plain pass, so that both meet the same load of a
// shared machine.
TTimes Run(bool APostgres, int ACount) {
  TInvoiceSession session(APostgres);
  Fill(session.Db(), ACount);
  session.Start();
  TTimes times{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
  for (int round = 0; round < 3; ++round) {
    times.Module = std::min(times.Module, ModulePass(session, ACount));
    times.Plain = std::min(times.Plain, PlainPass(session, ACount));
  }
  return times;
}

void BM_Invoices(benchmark::State& AState, bool APostgres) {
  const int count = int(AState.range(0));
  TTimes run, doubled;
  for (auto _ : AState) {
    run = Run(APostgres, count);
    doubled = Run(APostgres, 2 * count);
    AState.SetIterationTime(run.Module);
  }
  AState.counters["invoices"] = count;
  AState.counters["invoices_per_s"] = count / run.Module;
  AState.counters["ratio_to_plain"] = run.Module / run.Plain;
  AState.counters["growth_x2"] = doubled.Module / run.Module;
  AState.counters["plain_growth_x2"] = doubled.Plain / run.Plain;
}

void Register() { RegisterOnEachDatabase("Invoices", BM_Invoices, {Size()}, benchmark::kSecond); }

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, Register); }
