/*
 * Builds the persons calculation engine and the general calculation module's data module directly
 * in the test program, without a host session. SetUp installs the host globals (main interface,
 * database, script repository, current user), registers four script RTTI modules and makes the two
 * client plugin objects. TearDown undoes all of this in reverse. Create then builds the engine
 * before the data module, runs the data module's startup calls, fetches the engine's run control
 * and routes its log lines into FLog. Item finds a script item by identifier, and Call compiles
 * and runs a text in an engine set up by the data module.
 */
#pragma once
// The general calculation module's data module beside the calculation engine, both module libraries
// linked into the test program as a host session would start them, over a test database.
#include "TestDatabase.h"
#include "plugins/src/generalcalc/_dmCalvaneMain.h"
#include "plugins/src/generalcalc/_fs_CalvaneFunctions.h"
#include "plugins/src/generalcalc/_fs_ExtFuncPluginCalvaneRTTI.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/persons/_fs_NWMCalcDefRTTI.h"
#include "plugins/src/shared/_fs_CVBRecordFormulaProcessorDefRTTI.h"
#include "src/components/_ScriptCalculationData.h"

#include "host/calc/INWMCalcRunControl.h"
#include "host/data/ClientSQL.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Exceptions.h"
#include "host/script/TSystemScriptRepository.h"
#include "host/script/TfsScript.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

inline const QString PersonsModule = QStringLiteral("{14003704-5069-4B18-AA23-A71F76B231C2}");

class TCalvaneDataModuleTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestDatabase::EnsureApplication();
    TCVBLang::SetLanguageOverride(QStringLiteral("en"));
    // The test database is created from the host session's catalogue files.
    FTestDb = std::make_unique<TestDatabase>(THostSession::CatalogueFiles());
    FRegistries = std::make_unique<THostRegistries>();
    FMain = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    SetHostMainInterface(FMain.get());
    SetHostDatabase(&db());
    FScripts = std::make_unique<TSystemScriptRepository>(db());
    FMain->SetSystemScriptRepository(FScripts.get());
    FUser = std::make_unique<TUserAccess>(db(), TUserAccess::EnsureUser(db(), QStringLiteral("tester")));
    TUserAccess::SetCurrent(FUser.get());
    // The ids handed back by registration are kept so that TearDown can remove exactly these
    // modules from the shared fsRTTIModules registry.
    FModules = {fsRTTIModules().Add<TCVBRecordFormulaProcessorDefRTTIFunctions>(
                    QStringLiteral("TCVBRecordFormulaProcessorDefRTTIFunctions")),
                fsRTTIModules().Add<TNWMCalcDefRTTIFunctions>(QStringLiteral("TNWMCalcDefRTTIFunctions")),
                fsRTTIModules().Add<generalcalc::TFunctions>(QStringLiteral("TFunctions")),
                fsRTTIModules().Add<TExtFuncPluginCalvaneRTTIFunctions>(QStringLiteral("TExtFuncPluginCalvaneRTTIFunctions"))};
    FPersons = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(PersonsModule, nullptr, nullptr, true));
    FCalvane = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(QLatin1String(CalvaneModuleGUID), nullptr, nullptr, true));
  }
  // Teardown runs in reverse of SetUp and Create: the run control, the data module and the engine
  // go first, the host globals are set back to nullptr, and the database goes last.
  void TearDown() override {
    FRunControl.reset();
    FDm.reset();
    FEngine.reset();
    FCalvane.reset();
    FPersons.reset();
    for (TfsRTTIModuleId id : FModules)
      fsRTTIModules().Remove(id);
    TUserAccess::SetCurrent(nullptr);
    FUser.reset();
    FMain->SetSystemScriptRepository(nullptr);
    FScripts.reset();
    SetHostDatabase(nullptr);
    SetHostMainInterface(nullptr);
    FMain.reset();
    FRegistries.reset();
    FTestDb.reset();
    TCVBLang::SetLanguageOverride(QString());
  }

  TDatabase& db() { return FTestDb->db(); }
  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(db(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // No filter is set, so the field is changed in every row of the table.
  void Update(const QString& ATable, const QString& AField, const QVariant& AValue) {
    TClientSQL sql(db(), ATable, csaUpdate);
    sql.AddField(AField, AValue);
    sql.Execute();
  }
  // Both data modules, started as the host starts them.
  TdmCalvaneMain& Create(bool AUpgrades = false) {
    FRunControl.reset();
    FDm.reset();
    FEngine.reset();
    FMain->SetStartupContext({hrmUnattended, false, AUpgrades});
    FEngine = std::make_unique<TdmPluginNWMCalculations>(FPersons.get());
    FDm = std::make_unique<TdmCalvaneMain>(FCalvane.get());
    FDm->Init();
    FDm->SetLanguage();
    FDm->AfterStartup();
    // QueryInterface fills FRunControlRaw, which is then handed to FRunControl.
    FEngine->ExtFunc()->QueryInterface(INWMCalcRunControl::IID, reinterpret_cast<void**>(&FRunControlRaw));
    FRunControl = IntfPtr<INWMCalcRunControl>::adopt(FRunControlRaw);
    // Each log line is stored as its type number, a space and the message. A leading date, time
    // and ': ' are cut off, so the expected lines do not depend on when the test runs.
    FRunControl->SetOnWriteLog([this](const QString& AMsg, TLogType AType, TQVCalcErrorJumpType, qint64) {
      static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: "));
      FLog.append(QString::number(AType) + u' ' + QString(AMsg).remove(stamp));
    });
    return *FDm;
  }
  // A linear search by Identifier; it returns nullptr when no item matches. The cast treats every
  // item of NWMCalcClientScript as a TCalvaneScriptItem.
  TCalvaneScriptItem* Item(const QString& AIdentifier) {
    for (int i = 0; i < FDm->NWMCalcClientScript.Count(); ++i)
      if (FDm->NWMCalcClientScript.Items(i)->Identifier == AIdentifier)
        return static_cast<TCalvaneScriptItem*>(FDm->NWMCalcClientScript.Items(i));
    return nullptr;
  }
  // Runs AText in an engine prepared as the items' engines are, with AData as "Calculation".
  QVariant Call(const QString& AText, const QString& AFunction, TScriptCalculationData* AData) {
    TfsScript script;
    script.Clear();
    FDm->InitScripting(script, AData);
    script.Lines = AText.split(u'\n');
    // A text that does not compile throws with the error position and message; otherwise the named
    // function's return value is answered.
    if (!script.Compile())
      throw Exception(script.ErrorPos() + u' ' + script.ErrorMsg());
    return script.CallFunction(AFunction);
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostRegistries> FRegistries;
  IntfPtr<THostMainInterface> FMain;
  std::unique_ptr<TSystemScriptRepository> FScripts;
  std::unique_ptr<TUserAccess> FUser;
  QList<TfsRTTIModuleId> FModules;
  IntfPtr<TClientPluginBase> FPersons, FCalvane;
  std::unique_ptr<TdmPluginNWMCalculations> FEngine;
  std::unique_ptr<TdmCalvaneMain> FDm;
  // Filled by QueryInterface in Create; FRunControl holds the same object.
  INWMCalcRunControl* FRunControlRaw = nullptr;
  IntfPtr<INWMCalcRunControl> FRunControl;
  // Create does not clear FLog, so it keeps the lines of every data module made in the test.
  QStringList FLog;
};
