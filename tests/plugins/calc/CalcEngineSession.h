#pragma once
// A host session with the persons module's server build and the calculation test module, on a fresh
// test database, in English. The test module's items are given per client before the modules start.
#include "TestDatabase.h"
#include "plugins/calc/ICalcTestModule.h"

#include "host/calc/INWMCalcRunControl.h"
#include "host/data/ClientSQL.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostSession.h"
#include "host/framework/MappedLibraries.h"
#include "host/framework/SettingsStore.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

inline QString EngineLibrary() { return BuildPath(QStringLiteral("plugins/PertrixServer.so")); }
inline QString CalcTestLibrary() { return BuildPath(QStringLiteral("tests/plugins/CalcTestModule.so")); }

class CalcEngineSession {
public:
  explicit CalcEngineSession(const QString& AClient0, const QString& AClient1 = {}) {
    TestDatabase::EnsureApplication();
    FTestDb = std::make_unique<TestDatabase>();
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    options.Modules = {EngineLibrary(), CalcTestLibrary()};
    options.Language = QStringLiteral("en");
    options.UserLogin = QStringLiteral("tester");
    FSession = std::make_unique<THostSession>(options);
    const QStringList errors = FSession->LoadModules();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    FSession->OpenDatabase(true);
    HostGlobalSettingsRef().WriteString(QStringLiteral("CALCTEST"), QStringLiteral("CLIENT0"), AClient0);
    HostGlobalSettingsRef().WriteString(QStringLiteral("CALCTEST"), QStringLiteral("CLIENT1"), AClient1);
  }
  ~CalcEngineSession() {
    FSession.reset();
    FTestDb.reset();
  }

  // Starts the modules and finds the engine's run control and the test module.
  void Start() {
    const QStringList errors = FSession->StartModules();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    FRunControl = Find<INWMCalcRunControl>();
    FTestModule = Find<ICalcTestModule>();
    ASSERT_TRUE(FRunControl && FTestModule);
  }

  THostSession& Session() { return *FSession; }
  TDatabase& Db() { return FSession->Database(); }
  INWMCalcRunControl& RunControl() { return *FRunControl; }
  ICalcTestModule& TestModule() { return *FTestModule; }

  // Rows of a select on ATable, each row's values joined with ' ', in id order.
  QStringList Rows(const QString& ATable, const QStringList& AFields) {
    return TableRows(Db(), ATable, AFields);
  }

private:
  template <class I>
  I* Find() {
    void* obj = nullptr;
    if (!HostMainInterface()->GetPluginInterface(I::IID, &obj))
      return nullptr;
    IntfPtr<I> found = IntfPtr<I>::adopt(static_cast<I*>(obj));
    return found.get();  // provided by a data module: uncounted, lives as long as the session
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  INWMCalcRunControl* FRunControl = nullptr;
  ICalcTestModule* FTestModule = nullptr;
};
