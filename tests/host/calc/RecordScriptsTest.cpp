// Record script events: the table's system script and the registered dispatchers see the row as items 0
// and 1 and the event's own values after them; schema variables give a detail's new row its link.

#include "host/calc/HostScriptClasses.h"
#include "host/calc/RecordScripts.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/HostMainInterface.h"
#include "host/qvxml/INamedVariantListData.h"
#include "host/rtl/Exceptions.h"
#include "host/script/TSystemScriptRepository.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

struct RecordingDispatcher : TCustomCVBFunctionDispatcher {
  QString Supported = QStringLiteral("DoChanged");
  QStringList Calls;
  QVariantList Items;
  TQVCustomRecordSet* Record = nullptr;
  bool Answer = true;

  bool SupportsFunction(const QString&, const QString& AFunctionName) override { return AFunctionName == Supported; }
  bool CallFunction(const QString& ASchemaIdent, const QString& AFunctionName, INamedVariantListData* AParams) override {
    Calls << ASchemaIdent + "." + AFunctionName;
    Record = VarToDataRecord(AParams->GetValue(0));
    Items.clear();
    for (int i = 1; i < AParams->GetCount(); ++i)
      Items << AParams->GetValue(i);
    return Answer;
  }
};

class RecordScripts : public DbTest {
protected:
  QStringList Catalogues() const override {
    return {":/nwm/catalogue/script.json", QStringLiteral("tests/host/calc/catalogues/records.json")};
  }
  void SetUp() override {
    DbTest::SetUp();
    FScripts = std::make_unique<TSystemScriptRepository>(db());
    FMain = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    FMain->SetSystemScriptRepository(FScripts.get());
    SetHostMainInterface(FMain.get());
    TClientSQL insert(db(), "orders", csaInsert);
    insert.AddField("title", "first");
    FOrder = insert.Execute();
  }
  void TearDown() override {
    SetHostMainInterface(nullptr);
    FMain->SetSystemScriptRepository(nullptr);
    FScripts.reset();
    DbTest::TearDown();
  }
  void StoreScript(const QString& AText) {
    TClientSQL sql(db(), "main_systemscripts", csaInsert);
    sql.AddField("namespace", TSystemScriptRepository::TableNameSpace("orders"));
    sql.AddField("name", "events");
    sql.AddField("scripttext", AText);
    sql.Execute();
  }

  IntfPtr<THostMainInterface> FMain;
  std::unique_ptr<TSystemScriptRepository> FScripts;
  qint64 FOrder = 0;
};

TEST_F(RecordScripts, TheTablesScriptAndTheDispatchersSeeTheRowAndTheEventsValues) {
  StoreScript("function DoChanged(R: DIQVDataRecord; RecNo: Integer; Extra: Integer): Boolean;\n"
              "begin Result := (R.Get_FieldValue('title', RecNo) = 'first') and (Extra = 7); end;\nbegin end.");
  RecordingDispatcher dispatcher;
  dispatcher.Answer = false;
  TCustomCVBFunctionDispatcher::RegisterFunctionDispatcher(&dispatcher);
  TCustomCVBFunctionDispatcher::RegisterFunctionDispatcher(&dispatcher);  // once only

  TQVRecordSet rs(db(), "orders");
  rs.Open();
  EXPECT_TRUE(rs.ExecuteScriptForRecord(0, "DoChanged", {7}));  // the script's answer
  EXPECT_EQ(dispatcher.Calls, QStringList{"orders_schema.DoChanged"});
  EXPECT_EQ(dispatcher.Record, &rs);
  EXPECT_EQ(dispatcher.Items, (QVariantList{0, 7}));
  EXPECT_FALSE(rs.ExecuteScriptForRecord(0, "DoChanged", {8}));  // script false, dispatcher false

  // A view over the table carries the table's identifier and reaches the table's script.
  TQVRecordSet view(db(), "orders_allfields");
  view.Open();
  EXPECT_TRUE(view.ExecuteScriptForRecord(0, "DoChanged", {7}));
  EXPECT_EQ(dispatcher.Calls.last(), "orders_schema.DoChanged");

  // An event nobody answers; a dispatcher withdrawn is not asked again.
  EXPECT_FALSE(rs.ExecuteScriptForRecord(0, "DoOther"));
  TCustomCVBFunctionDispatcher::UnRegisterFunctionDispatcher(&dispatcher);
  dispatcher.Answer = true;
  EXPECT_FALSE(rs.ExecuteScriptForRecord(0, "DoChanged", {8}));
  EXPECT_EQ(dispatcher.Calls.size(), 3);
}

TEST_F(RecordScripts, ADispatcherAnswersWithoutAScriptAndGoesWithItsDestruction) {
  TQVRecordSet rs(db(), "orders");
  rs.Open();
  {
    RecordingDispatcher dispatcher;
    TCustomCVBFunctionDispatcher::RegisterFunctionDispatcher(&dispatcher);
    EXPECT_TRUE(rs.ExecuteScriptForRecord(0, "DoChanged"));
    EXPECT_EQ(dispatcher.Items, QVariantList{0});
  }
  EXPECT_TRUE(TCustomCVBFunctionDispatcher::RegisteredDispatchers().isEmpty());
  EXPECT_FALSE(rs.ExecuteScriptForRecord(0, "DoChanged"));
  // A row that is not there, and a script whose parameters do not fit the event, are refused.
  EXPECT_THROW(rs.ExecuteScriptForRecord(1, "DoChanged"), Exception);
  StoreScript("function DoChanged(R: DIQVDataRecord): Boolean; begin Result := True; end;\nbegin end.");
  EXPECT_THROW(rs.ExecuteScriptForRecord(0, "DoChanged"), Exception);
}

// Dispatchers answer first; the table's script then sees what they wrote, also on a row not stored yet.
TEST_F(RecordScripts, DispatchersRunBeforeTheTablesScriptAlsoForANewRow) {
  StoreScript("function DoChanged(R: DIQVDataRecord; RecNo: Integer): Boolean;\n"
              "begin Result := R.Get_FieldValue('title', RecNo) = 'by dispatcher'; end;\nbegin end.");
  struct TWriter : RecordingDispatcher {
    bool CallFunction(const QString& ASchemaIdent, const QString& AFunctionName, INamedVariantListData* AParams) override {
      RecordingDispatcher::CallFunction(ASchemaIdent, AFunctionName, AParams);
      Record->SetValue("title", "by dispatcher");
      return false;
    }
  } dispatcher;
  TCustomCVBFunctionDispatcher::RegisterFunctionDispatcher(&dispatcher);
  TQVRecordSet rs(db(), "orders");
  rs.Open();
  rs.Append();
  EXPECT_TRUE(rs.ExecuteScriptForRecord(rs.RecNo(), "DoChanged"));
  EXPECT_EQ(dispatcher.Items, QVariantList{1});
  rs.Post();
  EXPECT_EQ(rs.Value("title").toString(), "by dispatcher");
  TCustomCVBFunctionDispatcher::UnRegisterFunctionDispatcher(&dispatcher);
}

TEST_F(RecordScripts, SchemaVariablesGiveANewRowItsLinkToTheMaster) {
  TQVRecordSet lines(db(), "orderlines");
  EXPECT_EQ(lines.AddSchemaVariable("orderid", FOrder), 0);
  lines.AddSchemaVariable("nosuchfield", 5);  // kept, written nowhere
  lines.Filters().AddFilter("orderid", FOrder);
  lines.Open();
  lines.Append();
  lines.SetValue("qty", 3);
  lines.Post();
  EXPECT_EQ(lines.Value("orderid").toLongLong(), FOrder);

  lines.SetSchemaVariable(0, 99);
  EXPECT_EQ(lines.SchemaVariable("ORDERID").toLongLong(), 99);
  EXPECT_TRUE(lines.SchemaVariable("missing").isNull());
  EXPECT_EQ(lines.SchemaVariableName(1), "nosuchfield");
  EXPECT_THROW(lines.SchemaVariable(2), Exception);
  lines.Append();
  lines.SetValue("orderid", 5);  // a value set by hand wins
  lines.Post();
  EXPECT_EQ(lines.Value("orderid").toLongLong(), 5);
}

} // namespace
