// Designed forms as plain classes: the record editor loads a set's form through the designer client
// holding its identifier, re-uses it for the set's next editor and prints through the client.
#include "host/framework/CVBNonModalRecordSet.h"
#include "host/framework/QVFormDesigner.h"
#include "host/data/ClientSQL.h"
#include "host/rtl/Exceptions.h"
#include "TestDatabase.h"

namespace {

// Appends its name to the shared list when destroyed, so tests see whether and in which order a
// form frees what it owns. The list must outlive every marker.
class TMarker : public TPluginBaseComponent {
public:
  TMarker(QStringList& AFreed, const QString& AName) : TPluginBaseComponent(nullptr), FFreed(AFreed), FName(AName) {}
  ~TMarker() override { FFreed.append(FName); }

private:
  QStringList& FFreed;
  QString FName;
};

class DesignedFormsTest : public DbTest {
protected:
  QStringList Catalogues() const override {
    return {QStringLiteral(":/nwm/catalogue/framework.json"),
            TestDatabase::SourcePath(QStringLiteral("tests/data/host/framework/jobtest.json"))};
  }
  void SetUp() override {
    DbTest::SetUp();
    TClientSQL sql(db(), QStringLiteral("jobtest_rows"), csaInsert);
    sql.AddField(QStringLiteral("value"), 7);
    Row = sql.Execute();
    Client = std::make_unique<TQVFormDesignerClient>(nullptr);
    // The client holds two items. Item 0, "{F}", has the main table "jobtest_rows" captioned
    // "Rows"; item 1, "{N}", has no main table.
    Client->Items = {{QStringLiteral("jobtest_rows"), QStringLiteral("{F}"), QStringLiteral("jobtest_rows"), QStringLiteral("Rows")},
                     {QString(), QStringLiteral("{N}"), QString(), QStringLiteral("No main table")}};
    // Each load is logged as "load item action". With FailLoad set the load throws; otherwise the
    // form is given a marker to own.
    Client->OnLoadForm = [this](TQVFormDesignerClient*, int AItem, TQVDesignerForm* AForm, int AAction) {
      Calls << QStringLiteral("load %1 %2").arg(AItem).arg(AAction);
      if (FailLoad)
        throw Exception(QStringLiteral("cannot load"));
      AForm->AddOwnedObject(std::make_unique<TMarker>(Freed, QStringLiteral("first")));
    };
    Client->OnReUseLoadedForm = [this](TQVFormDesignerClient*, int AItem, TQVDesignerForm*, int AAction) {
      Calls << QStringLiteral("reuse %1 %2").arg(AItem).arg(AAction);
    };
    // Printing succeeds only for the template "ok" on a form that has main data.
    Client->OnPrintForm = [](TQVFormDesignerClient*, int, TQVDesignerForm* AForm, bool, const QString& ATemplate, bool& APrinted) {
      APrinted = ATemplate == QStringLiteral("ok") && AForm->MainData();
    };
  }
  void TearDown() override {
    // The client is destroyed before the database it was used with.
    Client.reset();
    DbTest::TearDown();
  }

  qint64 Row = -1;
  std::unique_ptr<TQVFormDesignerClient> Client;
  QStringList Calls;
  QStringList Freed;
  bool FailLoad = false;
};

TEST_F(DesignedFormsTest, TheFirstEditorLoadsTheFormTheNextReUsesIt) {
  TCVBNonModalRecordSet rs(db());
  rs.SetSchemaName(QStringLiteral("jobtest_rows"));
  // The identifier differs in case from the item's "{F}", yet the form is found.
  rs.FormDesignerIdentifier = QStringLiteral("{f}");
  rs.InitByDBID(rsaEdit, Row);
  TQVDesignerForm* form = nullptr;
  {
    // The editor ends with this block, but the form outlives it: the next editor gets the same
    // pointer.
    TCVBRecordEditor editor(rs, nullptr);
    form = editor.Form();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->MainData(), nullptr);
    EXPECT_EQ(form->MainData()->RecordSet(), &rs);
    EXPECT_EQ(form->MainData()->Mode(), int(dmDataEntry));
    EXPECT_EQ(form->MainTable(), "jobtest_rows");
    EXPECT_TRUE(editor.PrintForm(QStringLiteral("ok")));
    EXPECT_FALSE(editor.PrintForm(QStringLiteral("other")));
  }
  rs.InitByDBID(rsaAdd, -1);
  const TRecordSetActionPositionSender fields{0, 0, {QStringLiteral("value")}, true};
  // The record set was switched to adding, and the form is only re-used, not loaded again.
  TCVBRecordEditor next(rs, &fields);  // an editor showing chosen fields loads the form alike
  EXPECT_EQ(next.Form(), form);
  // Item 0 is loaded once by the first editor and re-used once by the second; the numbers after
  // the item are the actions each editor passed.
  EXPECT_EQ(Calls, (QStringList{"load 0 5", "reuse 0 3"}));

  form->RegisterTable(QStringLiteral("Rows"), &rs);
  // RegisterTable raises an Exception for a caption already taken.
  EXPECT_THROW(form->RegisterTable(QStringLiteral("Rows"), &rs), Exception) << "a caption is taken once";
  EXPECT_EQ(form->Table(QStringLiteral("Rows")), &rs);
  EXPECT_EQ(form->Table(QStringLiteral("Other")), nullptr);
}

TEST_F(DesignedFormsTest, AFailedLoadKeepsNoFormAndAnItemWithoutMainTableGivesNoMainData) {
  TCVBNonModalRecordSet rs(db());
  rs.SetSchemaName(QStringLiteral("jobtest_rows"));
  rs.FormDesignerIdentifier = QStringLiteral("{F}");
  rs.InitByDBID(rsaEdit, Row);
  FailLoad = true;
  // The editor throws from its constructor, and the record set keeps no form, so the next editor
  // calls the load handler again.
  EXPECT_THROW({ TCVBRecordEditor failed(rs, nullptr); }, Exception);
  EXPECT_EQ(rs.DesignerForm(), nullptr);
  FailLoad = false;
  TCVBRecordEditor loaded(rs, nullptr);
  EXPECT_EQ(Calls, (QStringList{"load 0 5", "load 0 5"})) << "loaded afresh, not re-used";

  rs.FormDesignerIdentifier = QStringLiteral("{N}");
  // The "{N}" item still yields a form but no main data, so the print handler refuses.
  TCVBRecordEditor noMain(rs, nullptr);
  ASSERT_NE(noMain.Form(), nullptr);
  EXPECT_EQ(noMain.Form()->MainData(), nullptr);
  EXPECT_FALSE(noMain.PrintForm(QStringLiteral("ok")));

  // Once the client is destroyed, no client holds "{F}": FindByIdentifier gives null and sets the
  // item to -1.
  Client.reset();
  rs.FormDesignerIdentifier = QStringLiteral("{F}");
  int item = 0;
  EXPECT_EQ(TQVFormDesignerClient::FindByIdentifier(QStringLiteral("{F}"), item), nullptr);
  EXPECT_EQ(item, -1);
  TCVBRecordEditor without(rs, nullptr);
  EXPECT_EQ(without.Form(), nullptr) << "no client holds the identifier: no form";
  EXPECT_FALSE(without.PrintForm(QStringLiteral("ok")));
}

TEST_F(DesignedFormsTest, OwnedObjectsGoWithTheFormLastFirst) {
  {
    TQVDesignerForm form(QStringLiteral("{F}"), QString());
    form.AddOwnedObject(std::make_unique<TMarker>(Freed, QStringLiteral("a")));
    form.AddOwnedObject(std::make_unique<TMarker>(Freed, QStringLiteral("b")));
    EXPECT_EQ(form.OwnedObjectCount(), 2);
    // Index 2 is past the two owned objects and gives null instead of raising.
    EXPECT_EQ(form.OwnedObject(2), nullptr);
  }
  // Owned objects are destroyed in reverse order of adding: "b" before "a".
  EXPECT_EQ(Freed, (QStringList{"b", "a"}));
}

}  // namespace
