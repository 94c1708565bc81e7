// What the general calculation module's benchmarks share: sizes, plain inserts and a host session over a
// fresh database with the persons module, this module and the calcrun test modules loaded.
#pragma once

#include "TestDatabase.h"
#include "host/calc/INWMCalcRunControl.h"
#include "host/data/ClientSQL.h"
#include "host/framework/HostSession.h"
#include "host/framework/MainInterface.h"

#include <QElapsedTimer>
#include <memory>
#include <stdexcept>

namespace calvanebench {

inline const bool Short = qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1;
constexpr TDateTime Day = 45016;  // 2023-03-31

inline QString BuildPath(const QString& ARelative) {
  return qEnvironmentVariable("NWM_BUILD_DIR", QStringLiteral(NWM_BENCH_BUILD_DIR)) + u'/' + ARelative;
}

inline int SizeOf(const char* AVariable, int ADefault, int AShort) {
  if (Short)
    return AShort;
  return qEnvironmentVariableIntValue(AVariable) > 0 ? qEnvironmentVariableIntValue(AVariable) : ADefault;
}

inline qint64 Insert(TDatabase& ADb, const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(ADb, ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it)
    sql.AddField(it.key(), it.value());
  return sql.Execute();
}

// A session over a fresh database of its own: the persons module, this module and the calcrun test modules.
class TBenchSession {
public:
  explicit TBenchSession(bool APostgres) {
    const QByteArray saved = qgetenv("NWM_TEST_PG_URL");
    if (!APostgres)
      qunsetenv("NWM_TEST_PG_URL");
    FTestDb = std::make_unique<TestDatabase>();
    qputenv("NWM_TEST_PG_URL", saved);
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    options.Modules = {BuildPath("plugins/PertrixServer.so"), BuildPath("plugins/CalvaneServer.so"),
                       BuildPath("tests/plugins/CalcRunExecutorModule.so"), BuildPath("tests/plugins/CalcRunForwardModule.so")};
    options.UserLogin = QStringLiteral("bench");
    FSession = std::make_unique<THostSession>(options);
    if (const QStringList errors = FSession->LoadModules(); !errors.isEmpty())
      throw std::runtime_error(errors.join(u'\n').toStdString());
    FSession->OpenDatabase(true);
  }
  ~TBenchSession() {
    FControl.reset();
    FSession.reset();
  }
  TDatabase& Db() { return FSession->Database(); }
  // Starts the modules; the run of the items in AItems, timed.
  double Run(const QStringList& AItems) {
    if (const QStringList errors = FSession->StartModules(); !errors.isEmpty())
      throw std::runtime_error(errors.join(u'\n').toStdString());
    void* obj = nullptr;
    if (!HostMainInterface()->GetPluginInterface(INWMCalcRunControl::IID, &obj))
      throw std::runtime_error("the engine's run control is not there");
    FControl = IntfPtr<INWMCalcRunControl>::adopt(static_cast<INWMCalcRunControl*>(obj));
    QElapsedTimer timer;
    timer.start();
    if (!FControl->ExecuteCalcModules(AItems, Day + 0.99999999))
      throw std::runtime_error("the run failed");
    return timer.nsecsElapsed() / 1e9;
  }
  qint64 Count(const QString& ATable) {
    TClientSQL count(Db(), ATable, csaSelect);
    count.AddField(QStringLiteral("id"));
    return count.Execute();
  }

private:
  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  IntfPtr<INWMCalcRunControl> FControl;
};

}  // namespace calvanebench
