// Loading the premium periods of every contract with their expected payments against the same load
// without them: the contracts of the plain load benchmark (weekly to yearly models, open-ended from ten
// years back, two stored period rows), first with models that expect nothing, then with a three-row
// model each: a payment at every period start, one at every payment date of the contract (repeat mode 4)
// and one at every period end under a condition. Reported: both load times, the ratio with / without, time
// per payment, and the time's growth against half the contracts (linear is 2). Times are the fastest of
// three. SQLite (a file) always; PostgreSQL when NWM_TEST_PG_URL names a server. NWM_BENCH_SHORT=1 runs
// a seconds-long size; NWM_BENCH_CONTRACTS sets the full size (default 200, then doubled).
#include "bench/BenchSupport.h"
#include "TestDatabase.h"
#include "host/calc/NWMCalcClients.h"
#include "host/data/ClientSQL.h"
#include "host/data/ScopedTransaction.h"
#include "host/formula/IRecordConditions.h"
#include "host/formula/IRecordFormulas.h"
#include "host/rtl/Clock.h"
#include "plugins/src/shared/_ContractPayModePeriodData.h"
#include "tests/host/calc/FakeCalcEngine.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <map>

namespace {
const bool Short = qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1;
const TDateTime Today = EncodeDate(2025, 6, 1);
const QStringList Catalogues = {QStringLiteral("host/modules/catalogue/addresses.json"),
                                QStringLiteral("plugins/src/persons/data/catalogue.json"),
                                QStringLiteral("plugins/src/persons/data/calculation.json")};

int FullSize() {
  const int contracts = qEnvironmentVariableIntValue("NWM_BENCH_CONTRACTS");
  return contracts > 0 ? contracts : 200;
}

// The conditions of the model: every condition holds.
class Conditions : public TUncountedInterfacedObject, public IRecordFormulas, public IRecordConditions {
public:
  qint64 Get_CollectionIDByName(const QString&) override { return -1; }
  QString Get_NameByCollectionID(qint64) override { return {}; }
  void Do_FillRequiredFields(QStringList&) override {}
  QString Get_SchemaName() override { return QStringLiteral("nwm_products"); }
  IntfPtr<IRecordConditions> Get_Conditions() override { return IntfPtr<IRecordConditions>(this); }
  double Do_Evaluate(qint64, TQVCustomRecordSet*, int, double AStartValue) override { return AStartValue; }
  bool Do_Evaluate(qint64, TQVCustomRecordSet*, int, bool) override { return true; }
  IntfPtr<IRecordFormulas> Do_CreateClone(bool) override { return IntfPtr<IRecordFormulas>(this); }

protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    return GetInterfaceOf<IRecordFormulas, IRecordConditions, IRecordProcessor>(this, iid, obj) ||
           TUncountedInterfacedObject::GetInterface(iid, obj);
  }
};

class Engine : public FakeCalcEngine {
public:
  Conditions Formulas;
  IntfPtr<IRecordFormulas> Get_ContractFormulas() override { return IntfPtr<IRecordFormulas>(&Formulas); }
};

qint64 Insert(TDatabase& ADb, const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(ADb, ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it)
    sql.AddField(it.key(), it.value());
  return sql.Execute();
}

QList<qint64> Generate(TDatabase& ADb, int AContracts) {
  TScopedTransaction scope(ADb);
  QList<qint64> models;
  for (int ship : {6, 1, 3, 4, 5})
    models << Insert(ADb, "nwm_contractpaymodemodels", {{"descr", "model"}, {"shipperiodid", ship}, {"usemainsettlement", false}});
  const qint64 monthly = Insert(ADb, "nwm_paymentmods", {{"descr", "monthly"}, {"shipperiodid", 1}});
  const TDateTime start = IncYear(Today, -10);
  for (int i = 0; i < AContracts; ++i) {
    const qint64 contract = Insert(ADb, "nwm_products", {{"pnumber", QStringLiteral("K-%1").arg(i)}, {"startdate", start},
                                                         {"contractpaymodemodelid", models[i % models.size()]},
                                                         {"paymentmodid", monthly}, {"coastnet", 100.0 + i}});
    Insert(ADb, "nwm_contractpaymodeperioddata", {{"contractid", contract}, {"perioddate", IncYear(start, 2)},
                                                  {"contractamount", 150.0}, {"usedamountfieldsmask", 1 | 4}});
    Insert(ADb, "nwm_contractpaymodeperioddata", {{"contractid", contract}, {"perioddate", IncYear(start, 5) + 3},
                                                  {"contractamount", 175.0}, {"usedamountfieldsmask", 1 | 4}});
  }
  scope.Commit();
  return models;
}

void AddModelRows(TDatabase& ADb, const QList<qint64>& AModels) {
  TScopedTransaction scope(ADb);
  for (qint64 model : AModels) {
    const auto row = [&](int ARepeat, int AMode, double AAmount, qint64 ACondition) {
      Insert(ADb, "nwm_cpmexpectedcommissons", {{"contractpaymodemodelid", model}, {"payrecordtypeid", ARepeat + 1},
                                                {"repeatmode", ARepeat}, {"amountmode", AMode}, {"commissionamount", AAmount},
                                                {"validshipperiodid", -1}, {"contractformulaconditionid", ACondition}});
    };
    row(2, 1, 10, -1);
    row(4, 4, 5, -1);
    row(3, 0, 25, 1);
  }
  scope.Commit();
}

struct TFigures {
  double WithSeconds = 0;
  double WithoutSeconds = 0;
  qint64 Payments = 0;
};

// The fastest of three all-contracts loads; APayments receives the payments generated.
double FastestLoad(TDatabase& ADb, qint64& APayments) {
  double fastest = 0;
  for (int run = 0; run < 3; ++run) {
    QElapsedTimer timer;
    timer.start();
    TContractPayModePeriodData data(&ADb);
    data.Load(-1, nullptr, -1, false);
    const double seconds = timer.nsecsElapsed() / 1e9;
    fastest = run == 0 ? seconds : std::min(fastest, seconds);
    APayments = 0;
    for (int i = 0; i < data.ContractCount(); ++i)
      for (int p = 0; p < data.GetContract(i)->PeriodCount(); ++p)
        APayments += data.GetContract(i)->GetPeriod(p)->ExpectedPaymentCount();
  }
  return fastest;
}

TFigures RunOnce(bool APostgres, int AContracts) {
  const QByteArray saved = qgetenv("NWM_TEST_PG_URL");
  if (!APostgres)
    qunsetenv("NWM_TEST_PG_URL");
  TestDatabase testDb(Catalogues);
  qputenv("NWM_TEST_PG_URL", saved);
  HostClock::setFixed(Today);
  Engine engine;
  TNWMCalcClients::Instance().SetEngineFinder([&engine] { return IntfPtr<INWMCalcExtFunc>(&engine); });
  const QList<qint64> models = Generate(testDb.db(), AContracts);
  TFigures figures;
  qint64 none = 0;
  FastestLoad(testDb.db(), none);  // once through before anything is timed
  figures.WithoutSeconds = FastestLoad(testDb.db(), none);
  AddModelRows(testDb.db(), models);
  FastestLoad(testDb.db(), figures.Payments);
  figures.WithSeconds = FastestLoad(testDb.db(), figures.Payments);
  TNWMCalcClients::Instance().SetEngineFinder({});
  HostClock::reset();
  return figures;
}

std::map<std::pair<bool, int>, double> SecondsBySize;

void BM_LoadWithExpectedPayments(benchmark::State& AState, bool APostgres) {
  const int contracts = int(AState.range(0));
  TFigures figures;
  for (auto _ : AState) {
    figures = RunOnce(APostgres, contracts);
    AState.SetIterationTime(figures.WithSeconds);
  }
  SecondsBySize[{APostgres, contracts}] = figures.WithSeconds;
  AState.counters["contracts"] = contracts;
  AState.counters["payments"] = double(figures.Payments);
  AState.counters["ms_without"] = figures.WithoutSeconds * 1e3;
  AState.counters["ratio_to_without"] = figures.WithSeconds / figures.WithoutSeconds;
  AState.counters["us_per_payment"] = (figures.WithSeconds - figures.WithoutSeconds) * 1e6 / double(std::max<qint64>(1, figures.Payments));
  const auto half = SecondsBySize.find({APostgres, contracts / 2});
  if (half != SecondsBySize.end())
    AState.counters["growth_vs_half"] = figures.WithSeconds / half->second;
}

void Register() {
  const int size = Short ? 10 : FullSize();
  RegisterOnEachDatabase("PayModeLoadWithPayments", BM_LoadWithExpectedPayments, {size, size * 2}, benchmark::kMillisecond);
}
}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, Register); }
