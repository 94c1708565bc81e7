// The general calculation module's data module beside the calculation engine, both compiled in as the
// server builds compile them: the items it builds from rows, their scripts, the one-off updates, its
// interface for other modules and the script context's API.
#include "CalvaneDataModule.h"
#include "TestDatabase.h"
#include "plugins/src/generalcalc/_CalvaneTypes.h"
#include "plugins/src/generalcalc/_CalvaneValueLists.h"
#include "plugins/src/generalcalc/_dmCalvaneMain.h"
#include "plugins/src/generalcalc/_fs_CalvaneFunctions.h"
#include "plugins/src/generalcalc/_fs_ExtFuncPluginCalvaneRTTI.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/persons/_fs_NWMCalcDefRTTI.h"
#include "src/components/_ScriptCalculationData.h"

#include "host/calc/INWMCalcRunControl.h"
#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/QVLookupDataHandlerClient.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/framework/SettingsStore.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Exceptions.h"
#include "host/script/TCVBFrameworkScriptGlobalFunctions.h"
#include "host/script/TSystemScriptRepository.h"
#include "host/script/TfsScript.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

#include <atomic>

// Gives googletest a printer for QString, so that a failing EXPECT_EQ on strings or string lists
// shows the quoted text instead of raw bytes.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// A person structure the test binds: persons 1 (top), 2 under 1, 3 under 2.
class TFakePerson : public TUncountedInterfacedObject, public IPersonItem {
public:
  // ABoss is the id of the person above this one. The structure below passes 0 for person 1, and
  // no item has id 0.
  TFakePerson(qint64 AID, qint64 ABoss, QString AName) : FID(AID), FBoss(ABoss), FName(std::move(AName)) {}
  qint64 GetBossID() override { return FBoss; }
  qint64 GetID() override { return FID; }
  QString GetAdvDetail(const QString&) override { return {}; }
  // Kind 0 answers -1, kind 1 answers the last two decimal digits of the id, and any other kind
  // answers 7. For person 3, kind 1 gives 3 % 100 = 3. The script test below gets -1 for plmNone
  // and 3 for plmStruct.
  int GetLevel(int Kind, const QString&, IPersonItem*) override { return Kind == 0 ? -1 : Kind == 1 ? int(FID % 100) : 7; }
  QString GetCaption() override { return FName; }
  void AddAdvDetail(const QString&) override {}
  qint64 GetPersonCalcModeGroupDBID() override { return -1; }

protected:
  // Answers IPersonItem for this object first. Any other interface id falls through to the base
  // class.
  bool GetInterface(const TGUID& iid, void** obj) override {
    return GetInterfaceOf<IPersonItem>(this, iid, obj) || TUncountedInterfacedObject::GetInterface(iid, obj);
  }

private:
  // Both ids are 64-bit, so ids above 2^31 reach the script unchanged through GetID and GetBossID.
  qint64 FID, FBoss;
  QString FName;
};

// The fake structure owns four persons: the chain 1 to 3 and the one with the large id. Scripts
// reach them through GetCount, GetItem and GetItemByID.
class TFakeStructure : public TUncountedInterfacedObject, public IPersonStructure {
public:
  // Person id has boss id - 1, so person 1's boss (0) and the large person's boss (3000000004)
  // name no item of the structure.
  TFakeStructure() {
    for (int id = 1; id <= 3; ++id)
      FItems.push_back(std::make_unique<TFakePerson>(id, id - 1, QStringLiteral("Person %1").arg(id)));
    // Ids above 2^31 pass whole.
    FItems.push_back(std::make_unique<TFakePerson>(Q_INT64_C(3000000005), Q_INT64_C(3000000004), QStringLiteral("Large")));
  }
  // Always 4 here; the script test expects "4" as the structure's count.
  int GetCount() override { return int(FItems.size()); }
  // Index is taken as given; callers pass 0 to GetCount() - 1. Items[0] is person 1 because of the
  // insertion order.
  IPersonItem* GetItem(int Index) override { return FItems[size_t(Index)].get(); }
  // A linear search that answers the first item with the id. An unknown id such as 9 answers
  // nullptr, which a script sees as nil.
  IPersonItem* GetItemByID(qint64 ID) override {
    for (auto& item : FItems)
      if (item->GetID() == ID)
        return item.get();
    // No item has the id.
    return nullptr;
  }

protected:
  // Same pattern as the person: IPersonStructure first, then the base class's interfaces.
  bool GetInterface(const TGUID& iid, void** obj) override {
    return GetInterfaceOf<IPersonStructure>(this, iid, obj) || TUncountedInterfacedObject::GetInterface(iid, obj);
  }

private:
  // The unique_ptrs own the persons. The raw pointers handed out stay valid only as long as this
  // structure lives.
  std::vector<std::unique_ptr<TFakePerson>> FItems;
};

// The fixture's helpers come from TCalvaneDataModuleTest: Insert, Update, Create, Item, db, FLog,
// FDm, FMain, FScripts and FRunControl.
class dmCalvaneMainTest : public TCalvaneDataModuleTest {};

TEST_F(dmCalvaneMainTest, ItemsAreBuiltFromTheRowsAtEveryRegistration) {
  // Inserts one script row per script type id 1 to 3, with uids {S1} to {S3} and titles to match.
  for (int type : {1, 2, 3})
    Insert(QStringLiteral("nwmgc_scripts"), {{"globalrecuid", QStringLiteral("{S%1}").arg(type)},
                                             {"title", QStringLiteral("Script %1").arg(type)},
                                             {"scripttypeid", type}});
  // Create builds and registers the data module, which reads the rows just inserted.
  TdmCalvaneMain& dm = Create();
  EXPECT_EQ(dm.NWMCalcClientScript.Count(), 3);
  // Type 1 gets both an execute handler and a compiled script object. Type 2 gets the handler
  // without a script. Type 3 gets no handler, no OnStart and no script.
  EXPECT_TRUE(Item("{S1}")->OnExecuteCalcRecord && Item("{S1}")->Script);
  EXPECT_TRUE(Item("{S2}")->OnExecuteCalcRecord && !Item("{S2}")->Script);
  EXPECT_FALSE(Item("{S3}")->OnExecuteCalcRecord || Item("{S3}")->OnStart || Item("{S3}")->Script);
  // With no career rows yet, the fallback list holds only the entry with an empty key for
  // "(Automatic)".
  EXPECT_EQ(db().Catalogue().ValueList(QStringLiteral("nwmgc_proportionallybookings"), QStringLiteral("fallbackcareermoduleid")),
            QStringList{QStringLiteral("=(Automatic)")});

  // Each levelmode is paired with the LevelModeFlag the item must get: 5 gives false, while 3 and
  // 0 give true.
  const struct {
    QVariant LevelMode;
    bool Flag;
  } careers[] = {{5, false}, {3, true}, {0, true}};
  // n numbers the career uids {C1} to {C3}. It is reset before the check loop, so items pair with
  // the cases in insertion order.
  int n = 0;
  for (const auto& c : careers)
    Insert(QStringLiteral("nwmgc_careertype"), {{"globalrecuid", QStringLiteral("{C%1}").arg(++n)},
                                                {"title", QStringLiteral("Career %1").arg(n)},
                                                {"levelmode", c.LevelMode}});
  // Editors closing twice: each rebuild holds exactly the rows.
  for (int reload = 0; reload < 2; ++reload) {
    // Two reloads in a row must each leave 6 items (3 scripts plus 3 careers). A rebuild replaces
    // the items instead of appending to them.
    dm.ReloadScriptNWMClient();
    EXPECT_EQ(dm.NWMCalcClientScript.Count(), 6);
  }
  n = 0;
  for (const auto& c : careers) {
    // Looks the career item up by its uid. ASSERT_TRUE ends the test if any career has no item.
    TCalvaneScriptItem* item = Item(QStringLiteral("{C%1}").arg(++n));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->LevelModeFlag, c.Flag) << n;
    // Career rows land in the same client as the scripts, as motCareer items.
    EXPECT_EQ(item->ModuleType, motCareer);
  }
  // After the reload the fallback list has one "uid=title" entry per career, in row order, after
  // the automatic entry.
  EXPECT_EQ(db().Catalogue().ValueList(QStringLiteral("nwmgc_proportionallybookings"), QStringLiteral("fallbackcareermoduleid")),
            (QStringList{"=(Automatic)", "{C1}=Career 1", "{C2}=Career 2", "{C3}=Career 3"}));
}

// An editor closed during a run: the items the run started stay until it has stopped them.
TEST_F(dmCalvaneMainTest, AReloadDuringARunHappensAfterIt) {
  // A single type-1 script, so the client starts with exactly one item.
  Insert(QStringLiteral("nwmgc_scripts"), {{"globalrecuid", "{S1}"}, {"title", "Script"}, {"scripttypeid", 1}});
  TdmCalvaneMain& dm = Create();
  // Keeps the item's pointer to prove that the reload does not replace it while it is started.
  TNWMCalcItem* running = dm.NWMCalcClientScript.Items(0);
  // Do_Start puts the item into a run, which makes the following reload wait.
  ASSERT_TRUE(running->Do_Start());
  Insert(QStringLiteral("nwmgc_scripts"), {{"globalrecuid", "{S2}"}, {"title", "Script 2"}, {"scripttypeid", 1}});
  // Reloading while an item is started only marks the reload as pending. Item 0 stays the same
  // object.
  dm.ReloadScriptNWMClient();
  EXPECT_TRUE(dm.ReloadPending());
  EXPECT_EQ(dm.NWMCalcClientScript.Items(0), running);
  // Stopping the item does not rebuild synchronously: the count is still 1 right after Do_Stop.
  running->Do_Stop();
  EXPECT_EQ(dm.NWMCalcClientScript.Count(), 1) << "not while the engine stops its items";
  // The deferred rebuild runs once queued events are processed. Then the pending flag clears and
  // both rows have items.
  QCoreApplication::processEvents();
  EXPECT_FALSE(dm.ReloadPending());
  EXPECT_EQ(dm.NWMCalcClientScript.Count(), 2);
}

TEST_F(dmCalvaneMainTest, OneOffUpdatesRunOnceAndOnlyWhenUpgradesAreAllowed) {
  // Three fixed-script rows with amountsource 0, 1 and 2. All start with masteramounttype 0.
  for (int source : {0, 1, 2})
    Insert(QStringLiteral("nwm_scriptfixed"), {{"amountsource", source}});
  Insert(QStringLiteral("nwmgc_careertype"), {{"globalrecuid", "{C1}"}, {"title", "Career"}});
  // The state lambda joins, in order: each row's masteramounttype, the career's
  // allowswingbackdiff, and the two global-settings flags. A fresh database gives "0,0,0 0 " with
  // both flags empty.
  const auto state = [this] {
    return TableRows(db(), QStringLiteral("nwm_scriptfixed"), {"masteramounttype"}).join(u',') + u' ' +
           TableRows(db(), QStringLiteral("nwmgc_careertype"), {"allowswingbackdiff"}).join(u',') + u' ' +
           HostGlobalSettingsRef().ReadString(QStringLiteral("NWMGenCalc"), QStringLiteral("MasterAmountFldUpdateState")) +
           HostGlobalSettingsRef().ReadString(QStringLiteral("NWMGenCalc"), QStringLiteral("AllowSwingBackBKC"));
  };
  // With false, no one-off update runs, so the data and the settings stay untouched.
  Create(false);
  EXPECT_EQ(state(), QStringLiteral("0,0,0 0 "));
  // With true, rows with amountsource 1 and 2 get masteramounttype 1, the 0 row keeps 0, the
  // career gets allowswingbackdiff 1, and both flags are written as "1".
  Create(true);
  EXPECT_EQ(state(), QStringLiteral("0,1,1 1 11"));
  // Resets the columns by hand. The flags remain 1, so the next allowed registration must not
  // repeat the updates.
  Update(QStringLiteral("nwm_scriptfixed"), QStringLiteral("masteramounttype"), 0);
  Update(QStringLiteral("nwmgc_careertype"), QStringLiteral("allowswingbackdiff"), 0);
  Create(true);
  // Data still at 0 and flags still "11" show that each update ran once only.
  EXPECT_EQ(state(), QStringLiteral("0,0,0 0 11"));
}

// Every pay record type is a constant of its text's letters, digits and underscores; of two that reduce to
// one name the first row's id counts; ids are 64-bit.
TEST_F(dmCalvaneMainTest, PayRecordTypesAreScriptConstants) {
  // "Provision 1.Jahr" loses the space and the dot and becomes PT_Provision1Jahr.
  const qint64 provision = Insert(QStringLiteral("nwm_payrecordtype"), {{"descr", "Provision 1.Jahr"}});
  // An empty text still yields a constant, the bare prefix "PT_".
  const qint64 empty = Insert(QStringLiteral("nwm_payrecordtype"), {{"descr", ""}});
  // The non-ASCII ü and ä and the dot are dropped, the underscore stays, giving PT_Gebhr_B.
  const qint64 umlauts = Insert(QStringLiteral("nwm_payrecordtype"), {{"descr", QStringLiteral("Gebühr_ä.B")}});
  // "A-B" and the next row "A B" both reduce to PT_AB. The first row's id is the one the constant
  // holds.
  const qint64 first = Insert(QStringLiteral("nwm_payrecordtype"), {{"descr", "A-B"}});
  Insert(QStringLiteral("nwm_payrecordtype"), {{"descr", "A B"}});
  // An explicit id above 2^31 checks that the constant is a full Int64.
  const qint64 large = Insert(QStringLiteral("nwm_payrecordtype"), {{"id", Q_INT64_C(3000000001)}, {"descr", "Large"}});
  Create();
  const struct {
    const char* Name;
    qint64 Value;
  } cases[] = {{"PT_Provision1Jahr", provision}, {"PT_", empty}, {"PT_Gebhr_B", umlauts}, {"PT_AB", first}, {"PT_Large", large}};
  for (const auto& c : cases)
    EXPECT_EQ(Call(QStringLiteral("function V: Int64; begin Result := %1; end; begin end.").arg(QLatin1String(c.Name)),
                   QStringLiteral("V"), nullptr)
                  .toLongLong(),
              c.Value)
        << c.Name;
  // The static helper gives the same name as the constants registered for scripts.
  EXPECT_EQ(TdmCalvaneMain::GetScriptIdentifier(QStringLiteral("Provision 1.Jahr")), QStringLiteral("PT_Provision1Jahr"));
}

// Each start reads and compiles the item's text; executing an item that did not compile answers False
// after one error line.
TEST_F(dmCalvaneMainTest, AScriptItemStartsFromItsStoredText) {
  // A type-1 script row whose scriptdata each case below rewrites.
  const qint64 id = Insert(QStringLiteral("nwmgc_scripts"), {{"globalrecuid", "{S1}"}, {"title", "Gross"}, {"scripttypeid", 1}});
  const struct {
    const char* Name;
    // A null QVariant writes the column as empty, so the row exists without text.
    QVariant Text;  // null: no row of text (the column empty)
    TModulState State;
    QString Error;
    QString Log;  // of an execution
  } cases[] = {
      {"no text", QVariant(), mosUnused, QString(), "0 Script calculation Gross ({S1}) is not compiled: no script text"},
      {"blanks", QStringLiteral(" \n \r\n "), mosBadConfig, QString(), "0 Script calculation Gross ({S1}) is not compiled: no script text"},
      {"error", QStringLiteral("begin\n  x := 1;\nend."), mosBadConfig, QStringLiteral("Undeclared identifier: 'x'"),
       "0 Script calculation Gross ({S1}) is not compiled: 2:3: Undeclared identifier: 'x'"},
      {"good", QStringLiteral("begin end."), mosReady, QString(), QString()},
  };
  // The module is created once. Each case rewrites the text, and the next Do_Start reads and
  // compiles it again.
  TdmCalvaneMain& dm = Create();
  for (const auto& c : cases) {
    // Updates only this row's scriptdata, matched by its id, before every start.
    TClientSQL update(db(), QStringLiteral("nwmgc_scripts"), csaUpdate);
    update.AddField(QStringLiteral("scriptdata"), c.Text);
    update.Filters().AddFilter(QStringLiteral("id"), id);
    update.Execute();
    // "no text": the view still has the row, with no text: the item counts as unused only without a row.
    TCalvaneScriptItem* item = Item(QStringLiteral("{S1}"));
    // Do_Start answers true even when compiling fails; the state and the error string tell the
    // cases apart.
    EXPECT_TRUE(item->Do_Start()) << c.Name;
    // Because the row exists, "no text" is expected as mosBadConfig. The table's mosUnused for it
    // is only reached after the row is deleted below.
    EXPECT_EQ(item->Get_State(), c.Name == QLatin1String("no text") ? mosBadConfig : c.State) << c.Name;
    // The error string is the bare compiler message. The log line below adds the position, as
    // line:column "2:3".
    EXPECT_EQ(item->Get_ErrorString(), c.Error) << c.Name;
    FLog.clear();
    bool result = true;
    // The good case has no log to check, so it is neither executed nor stopped.
    if (c.Log.isEmpty())
      continue;
    // Executes with no record and no structure. result starts as true, so false proves the handler
    // set it.
    item->OnExecuteCalcRecord(item, nullptr, nullptr, result);
    EXPECT_FALSE(result) << c.Name;
    // Exactly one log line per failed execution, naming the item by title and uid.
    EXPECT_EQ(FLog, QStringList{c.Log}) << c.Name;
    item->Do_Stop();
  }
  // The row removed between runs: unused at the next start.
  TClientSQL(db(), QStringLiteral("nwmgc_scripts"), csaDelete).Execute();
  TCalvaneScriptItem* item = Item(QStringLiteral("{S1}"));
  item->Do_Start();
  EXPECT_EQ(item->Get_State(), mosUnused);
  bool result = true;
  FLog.clear();
  item->OnExecuteCalcRecord(item, nullptr, nullptr, result);
  EXPECT_FALSE(result);
  EXPECT_EQ(FLog, QStringList{"0 Script calculation Gross ({S1}) is not compiled: no script text"});
}

// A script that never ends is stopped by Terminate from another thread: the execution raises and the
// item's binding is undone.
TEST_F(dmCalvaneMainTest, AnEndlessScriptIsStoppedByTerminate) {
  // A script whose body loops forever, so the execution can only end from outside.
  Insert(QStringLiteral("nwmgc_scripts"), {{"globalrecuid", "{S1}"}, {"title", "Gross"}, {"scripttypeid", 1},
                                           {"scriptdata", "begin\n  while True do ;\nend."}});
  Create();
  TCalvaneScriptItem* item = Item(QStringLiteral("{S1}"));
  ASSERT_TRUE(item->Do_Start());
  ASSERT_EQ(item->Get_State(), mosReady);
  // A structure is passed so the test can check that the binding is undone after the throw.
  TFakeStructure structure;
  // The stopper waits 200 ms, so the main thread is already inside the loop when Terminate
  // arrives.
  QThread* stopper = QThread::create([item] {
    QThread::msleep(200);
    item->Script->Terminate();
  });
  stopper->start();
  bool result = true;
  // The execution ends by throwing, not by returning.
  EXPECT_ANY_THROW(item->OnExecuteCalcRecord(item, nullptr, &structure, result));
  // The thread is joined before it is deleted; deleting a running QThread is not allowed.
  stopper->wait();
  delete stopper;
  EXPECT_FALSE(result);
  // Even on the exception path the calculation data no longer points at the caller's structure.
  EXPECT_EQ(item->ScriptCalculationData->PersonStructure(), nullptr);
  item->Do_Stop();
}

// Inside a whole run: an executor's contract-account booking is forwarded to a script that never ends;
// Terminate from another thread fails the run, whose pass is rolled back with the reason in its log.
TEST_F(dmCalvaneMainTest, TerminateStopsAnEndlessScriptInsideARun) {
  // Product type, contract and pay record type rows for the booking. The pay record type's
  // calc_module names the endless script {S1}, which is how the booking reaches it.
  const qint64 type = Insert(QStringLiteral("nwm_producttypes"), {{"descr", "Fund"}, {"dbschema", "nwm_products"}});
  const qint64 contract = Insert(QStringLiteral("nwm_products"), {{"pnumber", "K-1"}, {"prtypeid", type}, {"startdate", 45000}});
  const qint64 pay = Insert(QStringLiteral("nwm_payrecordtype"), {{"descr", "Commission"}, {"calc_module", "{S1}"}});
  Insert(QStringLiteral("nwmgc_scripts"), {{"globalrecuid", "{S1}"}, {"title", "Gross"}, {"scripttypeid", 1},
                                           {"scriptdata", "begin\n  while True do ;\nend."}});
  Create();
  // A separate client standing for another module, with one ready executor item the run is started
  // by.
  TNWMCalcClient client;
  TNWMCalcItem* executor = client.Add();
  executor->Identifier = QStringLiteral("EXEC");
  executor->Caption = QStringLiteral("Executor");
  executor->ModuleType = motCalcExecutor;
  executor->State = mosReady;
  // The executor books one contract-account record through the plugin and passes the booking's
  // answer on as its own result.
  executor->OnExecute = [&](TNWMCalcItem* AItem, qint64, TDateTime ACalcToDate, bool& AResult) {
    AResult = AItem->Client()->GetPlugin()->Do_AddProductAccountRecord(nullptr, 1, contract, pay, -1, DateOf(ACalcToDate),
                                                                       QStringLiteral("commission"), 10, 10);
  };
  // Loaded must come before Register. The ASSERT stops the test if registration fails.
  client.Loaded();
  ASSERT_TRUE(client.Register());
  // Shared by both threads: the stopper reads it, and the main thread sets it once the run has
  // returned.
  std::atomic<bool> done = false;
  TCalvaneScriptItem* item = Item(QStringLiteral("{S1}"));
  // The engine clears a stop when an execution begins: the stopper repeats it until the run has ended.
  QThread* stopper = QThread::create([&] {
    // Repeats Terminate every 50 ms, because a single stop sent before the execution begins would
    // be cleared.
    while (!done) {
      QThread::msleep(50);
      item->Script->Terminate();
    }
  });
  stopper->start();
  // The run is expected to fail because of the terminated script.
  EXPECT_FALSE(FRunControl->ExecuteCalcModules({QStringLiteral("EXEC")}, 45016.5));
  done = true;
  stopper->wait();
  delete stopper;
  // The run left a single pass, whose state id is 2, as the rolled-back pass.
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwm_calcpasses"), {"calcpassstateid"}), QStringList{QStringLiteral("2")});
  // The executor's booking did not survive the rollback.
  EXPECT_TRUE(TableRows(db(), QStringLiteral("nwm_productaccountrecords"), {"id"}).isEmpty());
  // Exactly one "Script terminated" line, even though Terminate was sent many times. The whole log
  // is printed on failure.
  EXPECT_TRUE(FLog.filter(QStringLiteral("Script terminated")).size() == 1) << FLog.join(u'\n').toStdString();
  client.Unregister();
}

// Stored scripts written to take the server down, run inside a whole run: each fails its pass (rolled back,
// nothing booked) with its error and position in the log, within the production step budget and memory
// limit, which no try of the script catches; a script too deeply nested does not compile.
TEST_F(dmCalvaneMainTest, HostileStoredScriptsFailTheirPassWithTheirPosition) {
  // The same setup as the previous test, but the script text is rewritten per case.
  const qint64 type = Insert(QStringLiteral("nwm_producttypes"), {{"descr", "Fund"}, {"dbschema", "nwm_products"}});
  const qint64 contract = Insert(QStringLiteral("nwm_products"), {{"pnumber", "K-1"}, {"prtypeid", type}, {"startdate", 45000}});
  const qint64 pay = Insert(QStringLiteral("nwm_payrecordtype"), {{"descr", "Commission"}, {"calc_module", "{S1}"}});
  const qint64 script = Insert(QStringLiteral("nwmgc_scripts"), {{"globalrecuid", "{S1}"}, {"title", "Gross"}, {"scripttypeid", 1}});
  const struct {
    QString Text;
    QString Log;  // the line of the log that names the failure
  } cases[] = {
      {"begin\n  try\n    while True do ;\n  except\n  end;\nend.", "3:16: Step budget of 100000000 exhausted"},
      {"var a, b: array of Variant;\nbegin\n  try\n    SetLength(a, 10000000);\n    SetLength(b, 10000000);\n"
       "  except\n  end;\nend.",
       "5:26: Script memory limit of 256 MB exceeded"},
      {"var v: Variant; s: String; i: Integer;\nbegin\n  v := 0;\n  for i := 1 to 300000 do v := VarArrayOf([v]);\n"
       "  s := Format('%s', [v]);\nend.",
       "5:8: Arrays nested more than 100 deep"},
      {"var a: " + QString("array of ").repeated(50000) + "Integer;\nbegin\nend.", "1:584: Type nested too deeply"},
  };
  Create();
  TNWMCalcClient client;
  TNWMCalcItem* executor = client.Add();
  executor->Identifier = QStringLiteral("EXEC");
  executor->Caption = QStringLiteral("Executor");
  executor->ModuleType = motCalcExecutor;
  executor->State = mosReady;
  executor->OnExecute = [&](TNWMCalcItem* AItem, qint64, TDateTime ACalcToDate, bool& AResult) {
    AResult = AItem->Client()->GetPlugin()->Do_AddProductAccountRecord(nullptr, 1, contract, pay, -1, DateOf(ACalcToDate),
                                                                       QStringLiteral("commission"), 10, 10);
  };
  client.Loaded();
  ASSERT_TRUE(client.Register());
  // Each case writes its text, and the item compiles the stored text at the start of the run.
  for (const auto& c : cases) {
    TClientSQL update(db(), QStringLiteral("nwmgc_scripts"), csaUpdate);
    update.AddField(QStringLiteral("scriptdata"), c.Text);
    update.Filters().AddFilter(QStringLiteral("id"), script);
    update.Execute();
    FLog.clear();
    // Every case must fail the run. The expected log line is printed to show which case failed.
    EXPECT_FALSE(FRunControl->ExecuteCalcModules({QStringLiteral("EXEC")}, 45016.5)) << c.Log.toStdString();
    // One matching line only, so the failure is reported once with its position.
    EXPECT_EQ(FLog.filter(c.Log).size(), 1) << FLog.join(u'\n').toStdString();
    // The rollback left no account record for any case.
    EXPECT_TRUE(TableRows(db(), QStringLiteral("nwm_productaccountrecords"), {"id"}).isEmpty());
  }
  client.Unregister();
}

// Outside an execution every member answers its type's zero and does nothing.
TEST_F(dmCalvaneMainTest, OutsideAnExecutionCalculationAnswersZeros) {
  Create();
  // The data is never bound to a record or structure, so the calls run outside any execution.
  TScriptCalculationData data(&FDm->NWMCalcClientScript);
  const QString text = QStringLiteral(
      "function V: String; begin\n"
      "  Calculation.WriteLog('never');\n"
      "  Calculation.AbortCalculation('never');\n"
      "  Calculation.AddBrutto(1, 0, 'x', 1);\n"
      "  Result := FloatToStr(Calculation.PayAmount) + '|' + Calculation.CalcName + '|' + IntToStr(Calculation.ContractDBID) +\n"
      "    '|' + IntToStr(Calculation.PersonStructure.Count) + '|' + BoolToStr(Calculation.CurrentPerson = nil, True) + '|' +\n"
      "    Calculation.PayDescr(True);\n"
      "end; begin end.");
  // In order: PayAmount 0, empty CalcName, ContractDBID 0, a structure count of 0, a nil
  // CurrentPerson and an empty PayDescr. WriteLog, AbortCalculation and AddBrutto have no visible
  // effect.
  EXPECT_EQ(Call(text, QStringLiteral("V"), &data).toString(), QStringLiteral("0||0|0|True|"));
  // Not even WriteLog reaches the log outside an execution.
  EXPECT_TRUE(FLog.isEmpty());
}

// A structure bound by the test: the wrappers are cached by person, and a person kept across a re-bind
// is a clear script error instead of a read of a person that is gone.
TEST_F(dmCalvaneMainTest, PersonsOfTheBoundStructure) {
  Create();
  TFakeStructure structure;
  TScriptCalculationData data(&FDm->NWMCalcClientScript);
  // Binds no record but the fake structure, so only PersonStructure answers.
  data.Bind(nullptr, &structure);
  const QString text = QStringLiteral(
      "var Kept: TCalcPerson;\n"
      "function V: String;\n"
      "var P: TCalcPerson;\n"
      "begin\n"
      "  P := Calculation.PersonStructure.ItemByID(3);\n"
      "  Result := IntToStr(Calculation.PersonStructure.Count) + '|' + IntToStr(P.ID) + '|' + IntToStr(P.BossID) + '|' +\n"
      "    P.PersonName + '|' + IntToStr(P.PersonLevel(plmNone, '')) + '|' + IntToStr(P.PersonLevel(plmStruct, '')) + '|' +\n"
      "    BoolToStr(P = Calculation.PersonStructure.ItemByID(3), True) + '|' +\n"
      "    BoolToStr(Calculation.PersonStructure.ItemByID(9) = nil, True) + '|' +\n"
      "    BoolToStr(Calculation.PersonStructure.Items[0] = Calculation.PersonStructure.ItemByID(1), True);\n"
      "  Kept := P;\n"
      "end;\n"
      "function Later: Int64; begin Result := Kept.ID; end;\n"
      "function Large: String; begin Result := IntToStr(Calculation.PersonStructure.ItemByID(3000000005).ID) + ' ' +\n"
      "  IntToStr(Calculation.PersonStructure.ItemByID(3000000005).BossID); end;\n"
      "begin end.");
  // The script is compiled by hand and kept, so the global Kept survives from one CallFunction to
  // the next.
  TfsScript script;
  script.Clear();
  // Clear comes first. InitScripting then registers Calculation on this data for the script.
  FDm->InitScripting(script, &data);
  script.Lines = text.split(u'\n');
  ASSERT_TRUE(script.Compile()) << script.ErrorMsg().toStdString();
  // Count 4, person 3 with boss 2 and its name, levels -1 and 3, the same wrapper for two
  // ItemByID(3) calls, nil for id 9, and Items[0] equal to ItemByID(1).
  EXPECT_EQ(script.CallFunction(QStringLiteral("V")).toString(), QStringLiteral("4|3|2|Person 3|-1|3|True|True|True"));
  // The large person's id and boss id come back whole as 64-bit numbers.
  EXPECT_EQ(script.CallFunction(QStringLiteral("Large")).toString(), QStringLiteral("3000000005 3000000004"));
  // While the structure is still bound, the kept wrapper reads person 3.
  EXPECT_EQ(script.CallFunction(QStringLiteral("Later")).toLongLong(), 3);
  TFakeStructure other;
  // Re-binding to another structure invalidates every wrapper of the old one.
  data.SetPersonStructure(&other);
  try {
    // The kept person must raise a script exception instead of reading the old structure.
    script.CallFunction(QStringLiteral("Later"));
    ADD_FAILURE() << "a person of an unbound structure was read";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("no longer available"))) << e.Message().toStdString();
  }
  // Unbinds before scope end. other, declared last, is destroyed before data.
  data.SetPersonStructure(nullptr);
}

TEST(CalvaneTypes, StructureModes) {
  // Only 0 and 1 are modes. Any other value throws with the fixed message checked below.
  EXPECT_EQ(StructureMode(0), stmStartAtSellingPartner);
  EXPECT_EQ(StructureMode(1), stmStartAtCustomerResponsible);
  try {
    StructureMode(2);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Unknown StructureMode!"));
  }
}

// The career plans' volume scripts: an empty first line, then the stored functions of the right signature;
// without the host's repository only the empty line.
TEST_F(dmCalvaneMainTest, SystemScriptValueListOffersMatchingFunctions) {
  // One stored script holds two functions. Only Volume has the signature (Int64, record,
  // structure, person, double): double that volume scripts need.
  Insert(QStringLiteral("main_systemscripts"),
         {{"namespace", TdmCalvaneMain::CarreerPlanScriptNameSpace()},
          {"name", "volumes"},
          {"scripttext", "function Volume(A: Int64; R: DINWMCalcRecord; S: DIPersonStructure; P: DIPersonItem; V: double): double;\n"
                         "begin Result := V; end;\n"
                         "function Other(A: Integer): double; begin Result := 0; end;\n"
                         "begin end."}});
  TdmCalvaneMain& dm = Create();
  // Taken while the host still has its repository.
  const QStringList withRepository = dm.SystemScriptValueList();
  // Without a repository only the leading empty entry remains. The repository is restored right
  // after.
  FMain->SetSystemScriptRepository(nullptr);
  EXPECT_EQ(dm.SystemScriptValueList(), QStringList{QString()});
  FMain->SetSystemScriptRepository(FScripts.get());
  // Filling writes the same list into the career type's vol_sysscript value list.
  dm.FillSystemScriptValueListData();
  EXPECT_EQ(db().Catalogue().ValueList(QStringLiteral("nwmgc_careertype"), QStringLiteral("vol_sysscript")), withRepository);
  // The empty entry comes first, then Volume; Other is left out for its signature.
  EXPECT_EQ(withRepository, (QStringList{QString(), QStringLiteral("Volume")}));
}

// The look-ups of other modules and scripts: first row wins, -1 without one; they also work on a worker
// thread (threaded clones).
TEST_F(dmCalvaneMainTest, LookUpsForOtherModules) {
  // Two "Acquisition" rows: the first one's id, typeA, is expected from the name look-up.
  const qint64 typeA = Insert(QStringLiteral("nwmgc_commissiontypes"), {{"descr", "Acquisition"}, {"payrecordtypeid", 40}});
  Insert(QStringLiteral("nwmgc_commissiontypes"), {{"descr", "Acquisition"}, {"payrecordtypeid", 41}, {"isdefault", true}});
  // Pay record type 40 has two rows. Only this one is the default, and the default row with 41 is
  // not a match.
  const qint64 def = Insert(QStringLiteral("nwmgc_commissiontypes"), {{"descr", "Default"}, {"payrecordtypeid", 40}, {"isdefault", true}});
  // Two careers with the title "Plan": the first one's id is expected.
  const qint64 career = Insert(QStringLiteral("nwmgc_careertype"), {{"globalrecuid", "{C1}"}, {"title", "Plan"}});
  Insert(QStringLiteral("nwmgc_careertype"), {{"globalrecuid", "{C2}"}, {"title", "Plan"}});
  // A generic row (product type 0) for career, address 5 and level 4, with every optional value
  // set.
  Insert(QStringLiteral("nwmgc_productpersonlevels"),
         {{"carreertypeid", career}, {"producttypeid", 0}, {"addressid", 5}, {"level", 4}, {"minlevel", 1}, {"maxlevel", 6},
          {"percentfix", 1.5}, {"percentuvfix", 2.5}, {"provfactorfix", 0.5}, {"provfactoruvfix", 0.25}, {"advinvev", 100.0},
          {"advinvuv", 200.0}, {"percentmode", 3}});
  // A row for product type 9 with the same career and address. It loses to the earlier generic
  // row.
  Insert(QStringLiteral("nwmgc_productpersonlevels"),
         {{"carreertypeid", career}, {"producttypeid", 9}, {"addressid", 5}, {"level", 8}});
  Create();
  // The look-ups other modules get through the module's external-function interface.
  IExtFuncPluginCalvane& calvane = *FDm->ExtFunc();
  const auto lookups = [&] {
    return QList<qint64>{calvane.Get_CommissionTypeIDByName(QStringLiteral("Acquisition")),
                         calvane.Get_CommissionTypeIDByName(QStringLiteral("None")),
                         calvane.Get_CommissionPayRecordTypeID(typeA), calvane.Get_CommissionPayRecordTypeID(999),
                         calvane.Get_DefaultCommissionTypeByPayRecordTypeID(40),
                         calvane.Get_DefaultCommissionTypeByPayRecordTypeID(42),
                         calvane.Get_CarreerTypeIDIDByName(QStringLiteral("Plan")),
                         calvane.Get_CarreerTypeIDIDByName(QStringLiteral("None"))};
  };
  // The hits in order, and -1 for each unknown name, id 999 and pay record type 42.
  const QList<qint64> expected{typeA, -1, 40, -1, def, -1, career, -1};
  EXPECT_EQ(lookups(), expected);
  QList<qint64> onWorker;
  // The same calls from a worker thread must give the same answers.
  QThread* worker = QThread::create([&] { onWorker = lookups(); });
  worker->start();
  worker->wait();
  delete worker;
  EXPECT_EQ(onWorker, expected);

  // The generic row (product type 0) comes first and wins also for product type 9; no row: 0 and zeros.
  const QString text = QStringLiteral(
      "function V(C, P, A: Int64): String;\n"
      "var MinL, MaxL, L: Integer; P1, P2, F1, F2, E, U: double;\n"
      "begin\n"
      "  MinL := 9; MaxL := 9; P1 := 9; P2 := 9; F1 := 9; F2 := 9; E := 9; U := 9;\n"
      "  L := FinanceCalc.Get_OptionalPersonProductLevel(C, P, A, MinL, MaxL, P1, P2, F1, F2, E, U);\n"
      "  Result := Format('%d %d %d %g %g %g %g %g %g', [L, MinL, MaxL, P1, P2, F1, F2, E, U]);\n"
      "end; begin end.");
  TfsScript script;
  script.Clear();
  // No calculation data is bound; FinanceCalc is available without it.
  FDm->InitScripting(script, nullptr);
  script.Lines = text.split(u'\n');
  ASSERT_TRUE(script.Compile()) << script.ErrorMsg().toStdString();
  // English settings make %g print the dot decimals the expected text uses.
  script.SetFormatSettings(TFormatSettings::English());
  // Product type 9 with address 5 returns the generic row: level 4, min 1, max 6, then the six
  // values.
  EXPECT_EQ(script.CallFunction(QStringLiteral("V"), {career, 9, 5}).toString(), QStringLiteral("4 1 6 1.5 2.5 0.5 0.25 100 200"));
  // No row for address 6: level 0, and every out value is overwritten with 0.
  EXPECT_EQ(script.CallFunction(QStringLiteral("V"), {career, 9, 6}).toString(), QStringLiteral("0 0 0 0 0 0 0 0 0"));
  // The server build opens no form.
  calvane.Do_ShowCommission(17);
}

// The next date of a repeating row per scheduler mode, keeping the time of day.
TEST(CalvaneFixedDates, NextDatePerMode) {
  // 31 January 2024 plus 0.25, a quarter day. Every expected date keeps the same fraction.
  const TDateTime jan31 = EncodeDate(2024, 1, 31) + 0.25;
  const struct {
    int Mode, Count;
    TDateTime Expected;
  } cases[] = {{2, 10, EncodeDate(2024, 2, 10) + 0.25}, {3, -1, EncodeDate(2024, 1, 30) + 0.25},
               {4, 1, EncodeDate(2024, 2, 1) + 0.25},   {5, 1, EncodeDate(2024, 2, 29) + 0.25},
               {8, 2, EncodeDate(2024, 3, 15) + 0.25},  {6, 1, EncodeDate(2025, 1, 1) + 0.25},
               {7, 1, EncodeDate(2025, 12, 31) + 0.25}, {5, 0, EncodeDate(2024, 1, 31) + 0.25}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(TdmCalvaneMain::NextFixedDate(jan31, c.Mode, c.Count), c.Expected) << c.Mode << " " << c.Count;
  // Mode 9 is not a scheduler mode and throws.
  EXPECT_THROW(TdmCalvaneMain::NextFixedDate(jan31, 9, 1), Exception);
}

}  // namespace

namespace {

// Back-booking definitions: one career-type item per row at every registration; an editor closed during a
// run rebuilds them after it.
TEST_F(dmCalvaneMainTest, BackBookingItemsAreBuiltFromTheDefinitions) {
  // One definition row, so the back-booking client starts with exactly one item.
  Insert(QStringLiteral("nwmgc_proportionallybookings"), {{"globalrecuid", "{P1}"}, {"title", "Storno"}, {"descr", "Back"}});
  TdmCalvaneMain& dm = Create();
  ASSERT_EQ(dm.NWMCalcClientProportionallyBookings.Count(), 1);
  TNWMCalcItem* running = dm.NWMCalcClientProportionallyBookings.Items(0);
  EXPECT_EQ(running->Identifier, QStringLiteral("{P1}"));
  EXPECT_EQ(running->Caption, QStringLiteral("Storno"));
  // Back-booking items use the career module type, with an execute handler for records.
  EXPECT_EQ(running->ModuleType, motCareer);
  EXPECT_TRUE(running->OnExecuteCalcRecord);
  ASSERT_TRUE(running->Do_Start());
  // After the start, the definitions query is either closed or holds exactly the one row.
  EXPECT_FALSE(dm.qvrsProportionallyBookings->Active() && dm.qvrsProportionallyBookings->RecordCount() != 1);
  Insert(QStringLiteral("nwmgc_proportionallybookings"), {{"globalrecuid", "{P2}"}, {"title", "Second"}});
  // As with the scripts: reloading while the item is started only marks it pending, and item 0
  // stays the same object.
  dm.ReloadProportionallyNWMClient();
  EXPECT_TRUE(dm.ReloadProportionallyPending());
  EXPECT_EQ(dm.NWMCalcClientProportionallyBookings.Items(0), running);
  running->Do_Stop();
  // The rebuild happens once events are processed after the stop; then it counts both rows.
  QCoreApplication::processEvents();
  EXPECT_FALSE(dm.ReloadProportionallyPending());
  EXPECT_EQ(dm.NWMCalcClientProportionallyBookings.Count(), 2);
}

// The choice fields' value lists follow the language, line by line; "0=" is the entry for none chosen yet.
TEST_F(dmCalvaneMainTest, ValueListsFollowTheLanguage) {
  TdmCalvaneMain& dm = Create();
  const auto list = [this](const char* ASchema, const char* AField) {
    return db().Catalogue().ValueList(QLatin1String(ASchema), QLatin1String(AField));
  };
  // Each override is followed by SetLanguage, which rebuilds the catalogue's lists in that
  // language.
  TCVBLang::SetLanguageOverride(QStringLiteral("de"));
  dm.SetLanguage();
  // The lists keep their code order, with 4 last, and "0=" is the entry for nothing chosen.
  EXPECT_EQ(list("nwmgc_careerfixedsettings", "destpersontype"),
            (QStringList{"0=", "1=Händler", "2=Berater", "3=Firma", "5=Makler", "6=Kundenbetreuer", "7=Vermittler", "4=Person"}));
  // The overrun list shares the person types but replaces entry 4 with its own text.
  EXPECT_EQ(list("nwmgc_careertype", "overrun_destpersontype").last(), QStringLiteral("4=Überschuss nicht buchen"));
  EXPECT_EQ(list("nwmgc_carrerspecialfixedagreements", "destpersontype").last(), QStringLiteral("4=Beraterauswahl"));
  EXPECT_EQ(list("nwmgc_proportionallybookingsteps", "validforcancellationtype"),
            (QStringList{"0=<nicht relevant>", "1=Teilstorno", "2=Vollstorno", "-2=Voll- oder Teilstorno"}));
  EXPECT_EQ(list("nwmgc_proportionallybookings", "amountsignmode"),
            (QStringList{"0=+/- Beträge", "1=+ Beträge", "2=- Beträge"}));

  TCVBLang::SetLanguageOverride(QStringLiteral("en"));
  dm.SetLanguage();
  EXPECT_EQ(list("nwmgc_careerfixedsettings", "destpersontype"),
            (QStringList{"0=", "1=Trader", "2=Salesman", "3=Company", "5=Broker", "6=Account Manager", "7=Customer advisor",
                         "4=Person"}));
  // In English the overrun list is the person-type list with the surplus entry as 4.
  EXPECT_EQ(list("nwmgc_careertype", "overrun_destpersontype"),
            (QStringList{"0=", "1=Trader", "2=Salesman", "3=Company", "5=Broker", "6=Account Manager", "7=Customer advisor",
                         "4=Do not book surplus"}));
  // Percent modes are not translated; the product person levels add "do not change" as -1.
  const QStringList modes = list("nwmgc_careerplan", "percentmode");
  // Ten percent modes, the same text in every language.
  EXPECT_EQ(modes.size(), 10);
  EXPECT_EQ(modes.first(), QStringLiteral("0=EV / EV->EV"));
  // The product person levels take the same modes plus the -1 entry.
  EXPECT_EQ(list("nwmgc_productpersonlevels", "percentmode"), modes + QStringList{"-1=Do not change"});
  EXPECT_EQ(list("nwmgc_proportionallybookingsteps", "validforcancellationtype"),
            (QStringList{"0=not relevant", "1=Part cancellation", "2=Full cancellation", "-2=Full or partially cancellation"}));
  EXPECT_EQ(list("nwmgc_careerplan", "specialprovmodeid"),
            (QStringList{"0=Pay out in addition", "1=Subtract from the commission"}));
}

// Every field the lists name exists in the loaded catalogues, except those of lists a catalogue may lack.
TEST_F(dmCalvaneMainTest, ValueListsNameFieldsOfTheCatalogue) {
  // Registering fills the lists into the catalogues the fixture loads.
  Create();
  const struct {
    const char* Schema;
    const char* Field;
  } fields[] = {{"nwmgc_careertype", "overrun_destpersontype"}, {"nwmgc_careertype", "payvaluesource"},
                {"nwmgc_careertype", "leveldiffmode"},          {"nwmgc_careertype", "vol_structbookingmodeid"},
                {"nwmgc_payoutsettings", "payoutmode"},          {"nwmgc_payoutsettings", "reserved_mode"},
                {"nwmgc_careerfixedsettings", "destpersontype"}, {"nwmgc_carrerspecialfixedagreements", "destpersontype"},
                {"nwmgc_careerplan", "percentmode"},             {"nwmgc_careerplan", "valuesourceuv"},
                {"nwmgc_productpersonlevels", "percentmode"},    {"nwmgc_careerplan", "specialprovbasetype"},
                {"nwmgc_careerplan", "advprovbasetype"},         {"nwmgc_careerplan", "specialprovmodeid"},
                {"nwmgc_dealedvolsettings", "periodintervalmode"}, {"nwmgc_proportionallybookings", "payvaluesource"},
                {"nwm_scriptfixed", "bookbackprevmode"},         {"nwm_scriptfixed", "validforcancellationtype"},
                {"nwm_scriptfixed", "masteramounttype"},         {"nwmgc_proportionallybookingsteps", "backbookmode"},
                {"nwmgc_proportionallybookingsteps", "validcancellationcalcpass"},
                {"nwmgc_proportionallybookingsteps", "applybruttovspayoutfactor"}};
  for (const auto& f : fields) {
    SCOPED_TRACE(std::string(f.Schema) + "." + f.Field);
    // Each named field must have a non-empty list.
    EXPECT_FALSE(db().Catalogue().ValueList(QLatin1String(f.Schema), QLatin1String(f.Field)).isEmpty());
  }
}

// A catalogue without the fields of the first lists gets no list for them and no error.
TEST(CalvaneValueLists, FieldsACatalogueLacksArePassedOver) {
  // An empty catalogue, with a translation function that returns each key unchanged.
  TCatalogue catalogue;
  EXPECT_NO_THROW(SetCalvaneValueLists(catalogue, [](const QString& AKey) { return AKey; }));
  // Setting the lists creates no schema for the missing fields.
  EXPECT_FALSE(catalogue.SchemaExists(QStringLiteral("nwmgc_careertype")));
}

}  // namespace

namespace {

// The server offers special agreements to users with the right to them but shows nothing.
TEST_F(dmCalvaneMainTest, TheServerShowsNoSpecialAgreements) {
  // One career row gives a script-client item, and one definition gives a back-booking item.
  Insert(QStringLiteral("nwmgc_careertype"), {{"globalrecuid", "{C1}"}, {"title", "Career"}});
  Insert(QStringLiteral("nwmgc_proportionallybookings"), {{"globalrecuid", "{P1}"}, {"title", "Storno"}});
  TdmCalvaneMain& dm = Create();
  // The scripted service records what would be shown. The reference stays usable after ownership
  // moves to the host.
  auto messages = std::make_unique<TScriptedMessageService>();
  TScriptedMessageService& shown = *messages;
  FMain->SetMessages(std::move(messages));
  for (TNWMCalcItem* item : {dm.NWMCalcClientScript.Items(0), dm.NWMCalcClientProportionallyBookings.Items(0)}) {
    EXPECT_TRUE(item->Get_SpecialAgreementsAvailable()) << "the administrator holds the right";
    // Asking to show special agreements for id 1 must not display anything on the server.
    item->Do_ShowSpecialAgreements(1);
  }
  // Neither item put anything on the scripted message service.
  EXPECT_TRUE(shown.Shown().isEmpty());
}

}  // namespace

namespace {

// A fixed agreement's destination person: a company or no type offers nobody (the other types are shown
// with the address module in the whole-session tests).
TEST_F(dmCalvaneMainTest, TheDestinationPersonLookUpOffersNoCompany) {
  Create();
  // Type 0 (none) and type 3 (company) both must yield a single filter.
  for (int type : {0, 3}) {
    TDBSchemaFilters filters;
    EXPECT_TRUE(TQVLookupDataHandlerClient::SetLookupFilters(QLatin1String(DestPersonLookupID),
                                                             QStringLiteral("nwmgc_carrerspecialfixedagreements"),
                                                             {{"destpersontype", type}}, filters));
    ASSERT_EQ(filters.Count(), 1);
    // An id filter of -1, which the test expects to offer nobody.
    EXPECT_EQ(filters[0].FieldName, QStringLiteral("id"));
    EXPECT_EQ(filters[0].Value.toLongLong(), -1);
  }
  TDBSchemaFilters other;
  // The same look-up id on another schema sets no filters and answers false.
  EXPECT_FALSE(TQVLookupDataHandlerClient::SetLookupFilters(QLatin1String(DestPersonLookupID), QStringLiteral("nwm_products"),
                                                            {}, other));
}

}  // namespace
