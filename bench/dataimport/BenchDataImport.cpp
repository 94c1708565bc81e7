// Importing N combined customer and contract rows, each with one claim nested in it, through the persons
// module's import (record import, identities, transactions per item), against plain inserts of the same
// customers, contracts and claims in the same database and run. Reported: the import's time, its ratio to the plain
// inserts and its growth against half the rows (linear is 2). SQLite (a file) always; PostgreSQL when
// NWM_TEST_PG_URL names a server. NWM_BENCH_SHORT=1 runs a seconds-long size; NWM_BENCH_ROWS sets the full
// size (default 200, then doubled).
#include "bench/BenchSupport.h"
#include "TestDatabase.h"
#include "host/data/ClientSQL.h"
#include "host/data/ScopedTransaction.h"
#include "host/dataimport/QVXMLImportSession.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/UserAccess.h"
#include "host/qvxml/QVXMLReader.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include <benchmark/benchmark.h>
#include <QBuffer>
#include <QElapsedTimer>
#include <map>

namespace {
// With NWM_BENCH_SHORT=1, Register uses 10 rows instead of FullSize().
const bool Short = qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1;

// Unset, zero or negative values of NWM_BENCH_ROWS give 200.
int FullSize() {
  const int rows = qEnvironmentVariableIntValue("NWM_BENCH_ROWS");
  return rows > 0 ? rows : 200;
}

// Each item carries the customer, the contract with a product type given by the name "Life", and
// one nested claim. coastnet uses a decimal comma: i = 3 gives "103,50", which matches the 100.5 +
// i of PlainInserts. AFirst lets calls on the same database use distinct idents and numbers.
QByteArray Document(int AFirst, int ARows) {
  QByteArray text = "<qvxmldata><nwm_customercontract importsource=\"BENCH\">";
  for (int i = AFirst; i < AFirst + ARows; ++i)
    text += QStringLiteral("<nwm_customercontract_item contract_nwm_contract_ident=\"C%1\" contract_pnumber=\"P-%1\" "
                           "contract_prtypeid=\"Life\" contract_coastnet=\"%2,50\" customer_name=\"First%1\" customer_surname=\"Last%1\">"
                           "<nwm_claim><nwm_claim_item nwm_claim_ident=\"K%1\" claimno=\"S-%1\" descr=\"damage\"/></nwm_claim>"
                           "</nwm_customercontract_item>")
              .arg(i)
              .arg(100 + i)
              .toUtf8();
  return text + "</nwm_customercontract></qvxmldata>";
}

// Each customer, contract and claim triple is committed in its own transaction. The customer's id
// links the contract, and the contract's id links the claim. No product type is set on the
// contract.
double PlainInserts(TDatabase& ADb, int AFirst, int ARows) {
  QElapsedTimer timer;
  timer.start();
  for (int i = AFirst; i < AFirst + ARows; ++i) {
    TScopedTransaction scope(ADb);
    TClientSQL address(ADb, QStringLiteral("adresses"), csaInsert);
    address.AddField(QStringLiteral("firstname"), QStringLiteral("First%1").arg(i));
    address.AddField(QStringLiteral("name"), QStringLiteral("Last%1").arg(i));
    const qint64 customer = address.Execute();
    TClientSQL contract(ADb, QStringLiteral("nwm_products"), csaInsert);
    contract.AddField(QStringLiteral("pnumber"), QStringLiteral("P-%1").arg(i));
    contract.AddField(QStringLiteral("customerid"), customer);
    contract.AddField(QStringLiteral("coastnet"), 100.5 + i);
    const qint64 id = contract.Execute();
    TClientSQL claim(ADb, QStringLiteral("nwm_claims"), csaInsert);
    claim.AddField(QStringLiteral("claimno"), QStringLiteral("S-%1").arg(i));
    claim.AddField(QStringLiteral("contractid"), id);
    claim.Execute();
    scope.Commit();
  }
  return timer.nsecsElapsed() / 1e9;
}

// Registries is declared first, so it is built before the globals are set and destroyed after the
// destructor body and the other members. Main's interface pointer is cleared in the body but the
// object is released with the members.
struct THost {
  explicit THost(TDatabase& ADb) {
    Main = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    SetHostMainInterface(Main.get());
    SetHostDatabase(&ADb);
    User = std::make_unique<TUserAccess>(ADb, TUserAccess::EnsureUser(ADb, QStringLiteral("bench")));
    TUserAccess::SetCurrent(User.get());
    Plugin = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(QStringLiteral("{14003704-5069-4B18-AA23-A71F76B231C2}"),
                                                                         nullptr, nullptr, true));
    Dm = std::make_unique<TdmPluginQVNWMMain>(Plugin.get());
    Dm->Init();
  }
  ~THost() {
    Dm.reset();
    Plugin.reset();
    TUserAccess::SetCurrent(nullptr);
    User.reset();
    SetHostDatabase(nullptr);
    SetHostMainInterface(nullptr);
  }
  THostRegistries Registries;
  IntfPtr<THostMainInterface> Main;
  std::unique_ptr<TUserAccess> User;
  IntfPtr<TClientPluginBase> Plugin;
  std::unique_ptr<TdmPluginQVNWMMain> Dm;
};

struct TFigures {
  double ImportSeconds = 0;
  double PlainSeconds = 0;
};

// The timed part covers creating the import session and reading the buffer, not building the
// document. A failed read calls qFatal, which ends the process.
double Import(TDatabase& ADb, int AFirst, int ARows) {
  QByteArray document = Document(AFirst, ARows);
  QBuffer buffer(&document);
  buffer.open(QIODevice::ReadOnly);
  QElapsedTimer timer;
  timer.start();
  IntfPtr<TQVXMLImportSession> session(NewInterfaced<TQVXMLImportSession>(ADb, TQVXMLImportOptions(), nullptr));
  TQVXMLReader reader(session.get());
  if (!reader.Read(&buffer, QStringLiteral("bench")))
    qFatal("import failed: %s", qPrintable(reader.ErrorText()));
  return timer.nsecsElapsed() / 1e9;
}

// The faster of two runs on new rows, after a few rows that warm the statements and the pages up.
TFigures RunOnce(bool APostgres, int ARows) {
  // Product type "Life" is inserted first, the name each document row gives as contract_prtypeid.
  // Warm-up and measured calls use separate number ranges. With ARows = 200, the imports cover
  // 0–199 and 200–399 after a warm-up at 1000000, and the plain inserts start at 3000000 and
  // 4000000 after a warm-up at 2000000. This way pnumbers and idents never repeat.
  TFigures figures;
  const QByteArray saved = qgetenv("NWM_TEST_PG_URL");
  if (!APostgres)
    qunsetenv("NWM_TEST_PG_URL");
  {
    TestDatabase testDb(THostSession::CatalogueFiles());
    THost host(testDb.db());
    TClientSQL type(testDb.db(), QStringLiteral("nwm_producttypes"), csaInsert);
    type.AddField(QStringLiteral("descr"), QStringLiteral("Life"));
    type.Execute();
    Import(testDb.db(), 1000000, 5);
    figures.ImportSeconds = std::min(Import(testDb.db(), 0, ARows), Import(testDb.db(), ARows, ARows));
    PlainInserts(testDb.db(), 2000000, 5);
    figures.PlainSeconds = std::min(PlainInserts(testDb.db(), 3000000, ARows), PlainInserts(testDb.db(), 4000000, ARows));
  }
  // Restored only after the test database and host are destroyed at the end of the block.
  qputenv("NWM_TEST_PG_URL", saved);
  return figures;
}

// Import seconds per backend and size, so a later size can compare with the one half its size.
std::map<std::pair<bool, int>, double> SecondsBySize;

// The counters use the figures of the last iteration. growth_vs_half appears only if the half size
// ran earlier in the same process, which is true for the second size registered.
void BM_ImportCombinedRows(benchmark::State& AState, bool APostgres) {
  const int rows = int(AState.range(0));
  TFigures figures;
  for (auto _ : AState) {
    figures = RunOnce(APostgres, rows);
    AState.SetIterationTime(figures.ImportSeconds);
  }
  SecondsBySize[{APostgres, rows}] = figures.ImportSeconds;
  AState.counters["rows"] = rows;
  AState.counters["ms_per_row"] = figures.ImportSeconds * 1e3 / rows;
  AState.counters["ratio_to_plain"] = figures.ImportSeconds / figures.PlainSeconds;
  const auto half = SecondsBySize.find({APostgres, rows / 2});
  if (half != SecondsBySize.end())
    AState.counters["growth_vs_half"] = figures.ImportSeconds / half->second;
}

// Registers two sizes, size and twice size (10 and 20 when short), so the larger one can report
// its growth against the smaller.
void Register() {
  const int size = Short ? 10 : FullSize();
  RegisterOnEachDatabase("ImportCombinedRows", BM_ImportCombinedRows, {size, size * 2}, benchmark::kMillisecond);
}
}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, Register); }
