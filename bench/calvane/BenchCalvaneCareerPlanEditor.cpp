// The career plan editor's plain class at size, each run on a fresh database in the same process: one career
// type with N person agreements naming N addresses. Timed together: the editor opened with the type selected,
// the agreements' grid model shown with the persons' names, the person editor of one row opened (its
// choices: every address) and one row changed and saved; against plain reads of the same rows (the
// agreements and the addresses' names) in the same run (each the better of two); and the growth when N
// doubles (aim: at most 2.2). SQLite (a file) always; PostgreSQL when NWM_TEST_PG_URL names a server.
// Size: NWM_BENCH_CAREER_AGREEMENTS (default 20000); NWM_BENCH_SHORT=1 runs a seconds-long size.
#include "bench/BenchSupport.h"
#include "bench/calvane/CommissionBench.h"
#include "host/framework/FieldChoices.h"
#include "host/script/TfsRTTIModule.h"
#include "plugins/src/generalcalc/_fs_CalvaneFunctions.h"
#include "plugins/src/generalcalc/_fs_ExtFuncPluginCalvaneRTTI.h"
#include "plugins/src/persons/_fs_NWMCalcDefRTTI.h"
#include "plugins/src/shared/_fs_CVBRecordFormulaProcessorDefRTTI.h"
#include "host/ui/QVRecordSetModel.h"
#include "plugins/src/generalcalc-ui/_CalvaneCarreerPlanEditor.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace {

using namespace commission_bench;

int Size() {
  if (qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1)
    return 500;
  const int given = qEnvironmentVariableIntValue("NWM_BENCH_CAREER_AGREEMENTS");
  return given > 0 ? given : 20000;
}

double Best(const std::function<void()>& AWork) {
  double best = 1e30;
  for (int round = 0; round < 2; ++round) {
    QElapsedTimer timer;
    timer.start();
    AWork();
    best = std::min(best, Seconds(timer));
  }
  return best;
}

struct TTimes {
  double Plain = 0, Editor = 0;
};

TTimes Measure(bool APostgres, int AAgreements) {
  TControlBench bench(APostgres, 0);
  TDatabase& db = bench.Db();
  qint64 type = 0;
  {
    TScopedTransaction scope(db);
    type = Insert(db, "nwmgc_careertype", {{"globalrecuid", "{B1}"}, {"title", "Plan"}, {"levelmode", 2}, {"overrun_destpersontype", 3}});
    for (int i = 0; i < AAgreements; ++i) {
      const qint64 person = Insert(db, "adresses", {{"name", QStringLiteral("Person %1").arg(i, 6, 10, QLatin1Char('0'))}});
      Insert(db, "nwmgc_productpersonlevels", {{"carreertypeid", type}, {"addressid", person}, {"level", 1 + i % 5}});
    }
    scope.Commit();
  }
  TTimes times;
  times.Plain = Best([&] {
    TQVRecordSet rows(db, QStringLiteral("nwmgc_productpersonlevels"));
    rows.SetLoadLookupValues(QStringLiteral("addressid"), false);
    rows.SetFilter(QStringLiteral("carreertypeid"), type);
    rows.Open();
    TClientSQL names(db, QStringLiteral("adresses"), csaSelect);
    names.AddField(QStringLiteral("id"));
    names.AddField(QStringLiteral("name"));
    names.Execute();
    benchmark::DoNotOptimize(rows.RecordCount() + names.Rows().size());
  });
  double level = 1.0;
  times.Editor = Best([&] {
    TCalvaneCarreerPlanEditor editor(bench.Dm());
    editor.Load();
    TQVRecordSet& agreements = editor.ProductPersonLevels();
    TQVRecordSetModel model(&agreements);
    const int column = agreements.IndexOfField(QStringLiteral("addressid"));
    QString last;
    for (int row = 0; row < model.rowCount(); ++row)
      last = model.index(row, column).data().toString();
    if (model.rowCount() != AAgreements || !last.startsWith(QStringLiteral("Person ")))
      throw std::runtime_error("the grid does not show every agreement with its person");
    if (FieldChoices(agreements, 0, QStringLiteral("addressid")).size() < AAgreements)
      throw std::runtime_error("the person editor does not offer every address");
    agreements.SetRecNo(0);
    agreements.Edit();
    agreements.SetValue(QStringLiteral("percentfix"), level += 0.5);
    agreements.Post();
    editor.SaveFormData();
  });
  return times;
}

void BM_CareerPlanEditor(benchmark::State& AState, bool APostgres) {
  const int count = int(AState.range(0));
  TTimes once, doubled;
  for (auto _ : AState) {
    once = Measure(APostgres, count);
    doubled = Measure(APostgres, 2 * count);
    AState.SetIterationTime(once.Editor);
  }
  AState.counters["agreements"] = count;
  AState.counters["plain_read_s"] = once.Plain;
  AState.counters["editor_to_plain"] = once.Editor / once.Plain;
  AState.counters["editor_growth_x2"] = doubled.Editor / once.Editor;
}

void Register() {
  // The script modules the editor's script engine prepares, as the module libraries register them.
  fsRTTIModules().Add<TCVBRecordFormulaProcessorDefRTTIFunctions>(QStringLiteral("TCVBRecordFormulaProcessorDefRTTIFunctions"));
  fsRTTIModules().Add<TNWMCalcDefRTTIFunctions>(QStringLiteral("TNWMCalcDefRTTIFunctions"));
  fsRTTIModules().Add<generalcalc::TFunctions>(QStringLiteral("TFunctions"));
  fsRTTIModules().Add<TExtFuncPluginCalvaneRTTIFunctions>(QStringLiteral("TExtFuncPluginCalvaneRTTIFunctions"));
  RegisterOnEachDatabase("CareerPlanEditor", BM_CareerPlanEditor, {Size()}, benchmark::kSecond);
}

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, Register); }
