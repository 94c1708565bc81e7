/*
 * Starts a host session as production does, with a module list and a seeding step chosen by each
 * test. Start makes a fresh test database, loads the modules, opens the database, writes the
 * calcrun fixture and any rows of APrepare, starts the modules and fetches the run control. The
 * language, format settings and client builds must be set before Start, since Start reads them.
 * The remaining helpers insert rows, point the commission at a stored script item, fetch the
 * engine, and read back rows and a pass's log, while Run executes RUNEXEC up to the fixture's
 * CalcTo.
 */
#pragma once
// A host session as production loads it: the persons module, the general calculation module and the
// calcrun test deliverables over the calcrun organisation, with the engine's run control.
#include "host/data/AccessScope.h"
#include "../calcrun/CalcRunFixture.h"
#include "host/apps/HostProgram.h"
#include "host/framework/MappedLibraries.h"

#include "host/calc/INWMCalcExtFunc.h"
#include "host/calc/INWMCalcRunControl.h"
#include "host/data/ClientSQL.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostSession.h"
#include "host/framework/MainInterface.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/SettingsStore.h"
#include "host/rtl/Format.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

// Each rows' placeholder %N is the Nth value of AIDs.
inline QStringList Filled(const QStringList& ARows, const QList<qint64>& AIDs) {
  QStringList rows;
  for (QString row : ARows) {
    for (qsizetype i = AIDs.size(); i >= 1; --i)
      row.replace(QStringLiteral("%%1").arg(i), QString::number(AIDs[i - 1]));
    rows.append(row);
  }
  return rows;
}

// The stored script item the commission forwards to.
inline const QString ScriptItem = QStringLiteral("{7A1C2E3F-0000-4000-8000-00000000A001}");

class TCalvaneSessionTest : public ::testing::Test {
protected:
  // Only the application is ensured here; Start builds everything else, so each test picks its
  // modules and seed rows.
  void SetUp() override { TestDatabase::EnsureApplication(); }
  void TearDown() override {
    FRunControl.reset();
    FSession.reset();
    FTestDb.reset();
  }

  // Loads the modules in the given order, creates the calcrun organisation, lets APrepare add rows and
  // starts the modules.
  void Start(const QStringList& AModules, const std::function<void()>& APrepare = {}, bool AUpgrades = false) {
    FTestDb.reset();
    FTestDb = std::make_unique<TestDatabase>();
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    for (const QString& module : AModules)
      options.Modules.append(BuildPath(module));
    options.Language = FLanguage;
    options.UserLogin = QStringLiteral("tester");
    // Data upgrades are allowed only when a test asks for them. With FClientBuilds set, the
    // session runs in client mode.
    options.Startup.DataUpgradesAllowed = AUpgrades;
    if (FClientBuilds) options.Startup.RunMode = hrmClient;
    FSession = std::make_unique<THostSession>(options);
    // The format settings are set on the main interface before the modules are loaded.
    FSession->Main().SetFormatSettings(FFormats);
    const QStringList errors = FSession->LoadModules();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    FSession->OpenDatabase(true);
    {
      TSystemAccessScope seeding;  // the rows the test starts from, written before anybody logs in
      FFixture = std::make_unique<TCalcRunFixture>(FSession->Database());
      // APrepare runs inside the seeding scope after the fixture rows exist, so it can refer to
      // the ids in FFixture.
      if (APrepare)
        APrepare();
    }
    const QStringList started = FSession->StartModules();
    ASSERT_TRUE(started.isEmpty()) << started.join(u'\n').toStdString();
    void* obj = nullptr;
    ASSERT_TRUE(HostMainInterface()->GetPluginInterface(INWMCalcRunControl::IID, &obj));
    FRunControl = IntfPtr<INWMCalcRunControl>::adopt(static_cast<INWMCalcRunControl*>(obj));
  }
  // The client or server builds of the persons and general calculation modules are chosen
  // together, followed by the two calcrun test modules.
  void StartAll(const std::function<void()>& APrepare = {}) {
    Start({FClientBuilds ? QStringLiteral("plugins/Pertrix.so") : QStringLiteral("plugins/PertrixServer.so"),
           FClientBuilds ? QStringLiteral("plugins/Calvane.so") : QStringLiteral("plugins/CalvaneServer.so"),
           QStringLiteral("tests/plugins/CalcRunExecutorModule.so"), QStringLiteral("tests/plugins/CalcRunForwardModule.so")},
          APrepare);
  }
  TDatabase& Db() { return FSession->Database(); }
  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(Db(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // The commission forwards to a stored script item with the given text (none: no text row).
  void AddScriptItem(const QString& AText, const QString& AIdentifier = ScriptItem) {
    QVariantMap row{{"globalrecuid", AIdentifier}, {"title", "Script gross"}, {"scripttypeid", 1}};
    if (!AText.isNull())
      row.insert(QStringLiteral("scriptdata"), AText);
    Insert(QStringLiteral("nwmgc_scripts"), row);
    TClientSQL update(Db(), QStringLiteral("nwm_payrecordtype"), csaUpdate);
    update.AddField(QStringLiteral("calc_module"), AIdentifier);
    update.Filters().AddFilter(QStringLiteral("id"), FFixture->Commission);
    update.Execute();
  }
  IntfPtr<INWMCalcExtFunc> Engine() {
    void* obj = nullptr;
    // The answer of GetPluginInterface is not checked; obj starts as nullptr.
    HostMainInterface()->GetPluginInterface(INWMCalcExtFunc::IID, &obj);
    return IntfPtr<INWMCalcExtFunc>::adopt(static_cast<INWMCalcExtFunc*>(obj));
  }
  QStringList Rows(const QString& ATable, const QStringList& AFields) { return TCalcRunFixture::Rows(Db(), ATable, AFields); }
  qint64 LastPass() { return Rows(QStringLiteral("nwm_calcpasses"), {"id"}).last().toLongLong(); }
  // Each line is indented by two spaces per log level, followed by the entry type and the message.
  // A level-1 information line "x" becomes "  2 x".
  QStringList LogOf(qint64 APass) {
    TClientSQL sql(Db(), QStringLiteral("nwm_calclog"), csaSelect);
    for (const char* field : {"loglevel", "entrytype", "logmessage"})
      sql.AddField(QLatin1String(field));
    sql.Filters().AddFilter(QStringLiteral("calcpassid"), APass);
    sql.Execute();
    QStringList lines;
    for (const QVariantList& row : sql.Rows())
      lines.append(QString(row[0].toInt() * 2, u' ') + row[1].toString() + u' ' + row[2].toString());
    return lines;
  }
  // Only RUNEXEC is run, up to the fixture's CalcTo; an exception from the run is not caught here.
  bool Run() { return FRunControl->ExecuteCalcModules({QStringLiteral("RUNEXEC")}, TCalcRunFixture::CalcTo); }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  std::unique_ptr<TCalcRunFixture> FFixture;
  IntfPtr<INWMCalcRunControl> FRunControl;
  // FLanguage, FFormats and FClientBuilds are read by Start, so a test changes them before
  // starting the session.
  QString FLanguage = QStringLiteral("en");
  TFormatSettings FFormats = TFormatSettings::English();
  bool FClientBuilds = false;  // the modules' client builds (with their forms) in a client session
};
