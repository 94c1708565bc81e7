#include "host/calc/NWMCalcClient.h"

#include <gtest/gtest.h>

namespace {

// What each answering operation of an item says, with the handler absent, leaving its argument alone
// or setting it to False.
struct AnswerCase {
  const char* name;
  std::function<void(TNWMCalcItem&, bool setFalse)> bindHandler;
  std::function<bool(TNWMCalcItem&)> ask;
};

std::vector<AnswerCase> answerCases() {
  return {
      {"start",
       [](TNWMCalcItem& item, bool f) { item.OnStart = [f](TNWMCalcItem*, bool& r) { if (f) r = false; }; },
       [](TNWMCalcItem& item) { return item.Do_Start(); }},
      {"execute",
       [](TNWMCalcItem& item, bool f) {
         item.OnExecute = [f](TNWMCalcItem*, qint64, TDateTime, bool& r) { if (f) r = false; };
       },
       [](TNWMCalcItem& item) { return item.Do_Execute(7, 45000.0); }},
      {"gross booking",
       [](TNWMCalcItem& item, bool f) {
         item.OnExecuteCalcRecord = [f](TNWMCalcItem*, INWMCalcRecord*, IPersonStructure*, bool& r) {
           if (f) r = false;
         };
       },
       [](TNWMCalcItem& item) { return item.Do_ExecuteBruttoCalculation(nullptr); }},
      {"career booking",
       [](TNWMCalcItem& item, bool f) {
         item.OnExecuteCalcRecord = [f](TNWMCalcItem*, INWMCalcRecord*, IPersonStructure*, bool& r) {
           if (f) r = false;
         };
       },
       [](TNWMCalcItem& item) { return item.Do_ExecuteAccountRecordCalculation(nullptr, nullptr); }},
      {"undo",
       [](TNWMCalcItem& item, bool f) {
         item.OnUndoCalculation = [f](TNWMCalcItem*, qint64, bool& r) { if (f) r = false; };
       },
       [](TNWMCalcItem& item) { return item.Do_UndoCalculation(7); }},
      {"can undo",
       [](TNWMCalcItem& item, bool f) {
         item.OnCanUndoCalculation = [f](TNWMCalcItem*, qint64, bool& r) { if (f) r = false; };
       },
       [](TNWMCalcItem& item) { return item.Get_CanUndoCalculation(7); }},
  };
}

TEST(NWMCalcItem, AgreesUnlessAHandlerRefuses) {
  for (const AnswerCase& c : answerCases()) {
    SCOPED_TRACE(c.name);
    TNWMCalcClient client;
    TNWMCalcItem* item = client.Add();
    item->State = mosBadConfig;  // the state never turns the answer
    EXPECT_TRUE(c.ask(*item)) << "no handler";
    c.bindHandler(*item, false);
    EXPECT_TRUE(c.ask(*item)) << "handler leaves the result";
    c.bindHandler(*item, true);
    EXPECT_FALSE(c.ask(*item)) << "handler refuses";
  }
}

TEST(NWMCalcItem, DefaultsOrderItBeforeEveryOtherExecutor) {
  TNWMCalcClient client;
  TNWMCalcItem* item = client.Add();
  EXPECT_LT(item->Get_Priority(), 1000);
  EXPECT_EQ(item->Get_ModuleType(), motCalcExecutor);
  EXPECT_EQ(item->Get_State(), mosReady);
  EXPECT_FALSE(item->Get_SpecialAgreementsAvailable());
  EXPECT_FALSE(item->Do_CheckSupport(mofSettings));
}

TEST(NWMCalcItem, PassesPropertiesAndEventsThrough) {
  TNWMCalcClient client;
  TNWMCalcItem* item = client.Add();
  item->Caption = "Fees";
  item->Descr = "Fixed fees";
  item->Identifier = "{E55747E4-0ABC-4FA0-B958-732621B5E983}";
  item->Priority = 500000;
  item->ModuleType = motCareer;
  item->ErrorText = "no plan";
  item->SupportedAction = {mofRunParameters};
  item->State = mosUnused;
  item->OnBeforeGetState = [](TNWMCalcItem* sender) { sender->State = mosBadConfig; };
  qint64 shownContract = 0;
  item->OnShowSpecialAgreements = [&](TNWMCalcItem*, qint64 id) { shownContract = id; };
  item->OnGetSpecialAgreementsAvailable = [](TNWMCalcItem*, bool&) {};
  qint64 executedPass = 0;
  TDateTime executedDate = 0;
  item->OnExecute = [&](TNWMCalcItem* sender, qint64 pass, TDateTime to, bool&) {
    EXPECT_EQ(sender, item);
    executedPass = pass;
    executedDate = to;
  };

  INWMCalc* calc = item;
  EXPECT_EQ(calc->Get_Title(), "Fees");
  EXPECT_EQ(calc->Get_Descr(), "Fixed fees");
  EXPECT_EQ(calc->Get_ModuleID(), "{E55747E4-0ABC-4FA0-B958-732621B5E983}");
  EXPECT_EQ(calc->Get_Priority(), 500000);
  EXPECT_EQ(calc->Get_ModuleType(), motCareer);
  EXPECT_EQ(calc->Get_ErrorString(), "no plan");
  EXPECT_EQ(calc->Get_State(), mosBadConfig) << "before-get-state runs first";
  EXPECT_TRUE(calc->Do_CheckSupport(mofRunParameters));
  EXPECT_FALSE(calc->Do_CheckSupport(mofSettings));
  EXPECT_TRUE(calc->Get_SpecialAgreementsAvailable());
  calc->Do_ShowSpecialAgreements(42);
  EXPECT_EQ(shownContract, 42);
  EXPECT_TRUE(calc->Do_Execute(9, 45291.99));
  EXPECT_EQ(executedPass, 9);
  EXPECT_EQ(executedDate, 45291.99);
}

TEST(NWMCalcItem, IsFoundByItsInterfaceAndCountsNoReferences) {
  TNWMCalcClient client;
  TNWMCalcItem* item = client.Add();
  IntfPtr<INWMCalc> calc = IntfPtr<INWMCalc>::queryFrom(static_cast<INWMCalc*>(item));
  ASSERT_TRUE(calc);
  EXPECT_EQ(calc.get(), static_cast<INWMCalc*>(item));
  EXPECT_EQ(item->_AddRef(), -1);
  EXPECT_EQ(item->_Release(), -1);
  EXPECT_FALSE(IntfPtr<INWMCalcClient>::queryFrom(static_cast<INWMCalc*>(item)));
}

}  // namespace
