/*
 * Drives calculation clients through the TNWMCalcClients singleton, whose engine finder is pointed
 * at a fake engine that each test shows or hides. The tests cover explicit and automatic
 * registration, the order of items in the engine, what happens when the engine comes and goes, how
 * a failing client is reported, and item access by index. The fake's Calls log and Registry are
 * the observed results.
 */
#include "FakeCalcEngine.h"
#include "host/calc/NWMCalcClient.h"
#include "host/calc/NWMCalcClients.h"

#include <gtest/gtest.h>

namespace {

// Each test runs with an engine that it shows to the host or hides.
class NWMCalcClientTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The lambda reads FEngineThere on every lookup, so flipping the flag alone changes what the
    // host finds.
    TNWMCalcClients::Instance().SetEngineFinder([this] {
      return FEngineThere ? IntfPtr<INWMCalcExtFunc>(&Engine) : IntfPtr<INWMCalcExtFunc>();
    });
  }
  // Clears the finder so the singleton keeps no lambda that captures this destroyed fixture.
  void TearDown() override { TNWMCalcClients::Instance().SetEngineFinder({}); }

  // The flag is set before the notice so that clients registering during it can find the engine.
  void EngineComes() {
    FEngineThere = true;
    TNWMCalcClients::Instance().EngineAvailable();
  }
  // The notice comes while the engine is still findable, so clients can unregister from it before
  // it disappears.
  void EngineGoes() {
    TNWMCalcClients::Instance().EngineGoing();
    FEngineThere = false;
  }
  static TNWMCalcItem* AddItem(TNWMCalcClient& client, const QString& caption, int priority) {
    TNWMCalcItem* item = client.Add();
    item->Caption = caption;
    item->Priority = priority;
    return item;
  }

  FakeCalcEngine Engine;
  bool FEngineThere = false;
};

TEST_F(NWMCalcClientTest, RegistersAfterItsBeforeRegisterEvent) {
  TNWMCalcClient client;
  client.OnBeforeRegister = [this](TNWMCalcClient* sender) {
    Engine.Calls << "before-register";
    // Clearing first keeps a repeated Register from adding the two items again.
    sender->Clear();
    AddItem(*sender, "payouts", 2000000);
    AddItem(*sender, "commissions", 10000);
  };
  EXPECT_FALSE(client.Register()) << "no engine yet";
  EXPECT_TRUE(Engine.Calls.isEmpty());

  EngineComes();
  ASSERT_TRUE(client.Register());
  EXPECT_TRUE(client.Registered());
  EXPECT_EQ(Engine.Calls, QStringList({"before-register", "register"}));
  // Priority 10000 sorts before 2000000, even though the commissions item was added second.
  EXPECT_EQ(Engine.Titles(), QStringList({"commissions", "payouts"}));

  // A reload unregisters first, so items are never registered twice.
  ASSERT_TRUE(client.Register());
  EXPECT_EQ(Engine.Titles(), QStringList({"commissions", "payouts"}));
  client.Unregister();
  EXPECT_FALSE(client.Registered());
  EXPECT_TRUE(Engine.Registry.isEmpty());
}

TEST_F(NWMCalcClientTest, AutoRegistersWhateverTheLoadOrder) {
  TNWMCalcClient early;
  AddItem(early, "early", 10);
  early.Loaded();
  EXPECT_FALSE(early.Registered()) << "engine not there";

  EngineComes();
  EXPECT_TRUE(early.Registered());

  {
    TNWMCalcClient late;
    AddItem(late, "late", 10);
    EXPECT_FALSE(late.Registered()) << "not loaded yet";
    late.Loaded();
    EXPECT_TRUE(late.Registered());
    // Both items have priority 10; the fake puts the later-registered one in front.
    EXPECT_EQ(Engine.Titles(), QStringList({"late", "early"}));
  }
  // Leaving the scope destroys late, which removes its item.
  EXPECT_EQ(Engine.Titles(), QStringList({"early"})) << "a client unregisters when it goes";

  EngineGoes();
  EXPECT_FALSE(early.Registered());
  EXPECT_TRUE(Engine.Registry.isEmpty()) << "clients unregister before the engine goes";

  EngineComes();
  EXPECT_TRUE(early.Registered()) << "and register again when it comes back";
}

TEST_F(NWMCalcClientTest, WithoutAutoRegisterWaitsToBeSwitchedOn) {
  EngineComes();
  TNWMCalcClient client;
  AddItem(client, "XML Import", 1000);
  client.SetAutoRegister(false);
  client.Loaded();
  // A second availability notice shows that a client with auto-registration off stays out even
  // when the engine is announced.
  TNWMCalcClients::Instance().EngineAvailable();
  EXPECT_FALSE(client.Registered());

  // Switching auto-registration on while the engine is present registers the client right away.
  client.SetAutoRegister(true);
  EXPECT_TRUE(client.Registered());
}

TEST_F(NWMCalcClientTest, AFailingRegistrationKeepsNoOtherClientOutAndNeverReachesTheEngine) {
  TNWMCalcClient failing;
  failing.OnBeforeRegister = [](TNWMCalcClient*) { throw Exception("table missing"); };
  failing.Loaded();
  TNWMCalcClient working;
  AddItem(working, "working", 5);
  working.Loaded();

  // Made outside every module's step, the failure cannot be reported against a module: it is answered.
  FEngineThere = true;
  EXPECT_EQ(TNWMCalcClients::Instance().EngineAvailable(),
            QStringList{"A calculation client failed to register: table missing"});
  EXPECT_FALSE(failing.Module());
  EXPECT_FALSE(failing.Registered());
  EXPECT_TRUE(working.Registered());
}

TEST_F(NWMCalcClientTest, HandsItsItemsOutByIndex) {
  TNWMCalcClient client;
  TNWMCalcItem* first = AddItem(client, "first", 1);
  AddItem(client, "second", 2);
  INWMCalcClient* intf = &client;
  EXPECT_EQ(intf->Get_Count(), 2);
  EXPECT_EQ(intf->Get_Calc(0), static_cast<INWMCalc*>(first));
  // Both ends are checked: index Count and index -1 each throw.
  EXPECT_THROW(intf->Get_Calc(2), Exception);
  EXPECT_THROW(intf->Get_Calc(-1), Exception);
  client.Delete(0);
  // Deleting index 0 shifts the remaining item down to index 0.
  EXPECT_EQ(intf->Get_Calc(0)->Get_Title(), "second");
  EXPECT_TRUE(IntfPtr<INWMCalcClient>::queryFrom(intf));
}

}  // namespace
