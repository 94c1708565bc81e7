// Designed forms in the record editor window, offscreen: a definition read and found, its components made
// by class name with their properties and widgets, the fields a component shows left out, a page per
// table in registration order, OK saving all in one transaction scope and a failed save keeping the window
// and every change.
#include "host/data/DatabaseRefusal.h"
#include "host/ui/FormErrors.h"
#include "host/ui/QVDesignedFormWidget.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordEditorWindow.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/PluginBasePanelComponent.h"
#include "host/framework/QVFormDesigner.h"
#include "host/rtl/Exceptions.h"

#include "support/TestDatabase.h"

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// QApplication keeps references to argc and argv for its whole life, so both live at namespace
// scope and outlive every fixture's FApp.
int argc = 1;
char name[] = "test";
char* argv[] = {name, nullptr};

// The form identifier the definitions are registered under and the record sets carry; Definition()
// formats it into the JSON and OpenRow sets it as FormDesignerIdentifier, so Find matches by form.
const QString FormID = QStringLiteral("{D3516E4C-0B7A-4A43-9A57-1E2F3C4D5E6F}");

// A palette component with a value, a record-set and a component property; it shows "amount" itself and
// writes a row of its own when the form saves.
class TAmountControl : public TPluginBasePanelComponent, public IPluginComponentInfo {
  Q_OBJECT
  Q_PROPERTY(QString Title READ Title WRITE SetTitle)
public:
  // ppcoSavesWithForm makes the form call SaveData on OK; THiddenControl clears it with
  // SetOptions(0).
  explicit TAmountControl(QObject* AOwner) : TPluginBasePanelComponent(AOwner) { SetOptions(ppcoSavesWithForm); }
  QString Title() const { return FTitle; }
  void SetTitle(const QString& ATitle) { FTitle = ATitle; }
  // Names other than DataRecordSet go on to the base class first; the record set is then kept in
  // DataRecordSet, whose database SaveData writes through.
  void SetRecordSetProperty(const QString& AName, TQVCustomRecordSet* ARecordSet) override {
    if (AName != QLatin1String("DataRecordSet"))
      TPluginBasePanelComponent::SetRecordSetProperty(AName, ARecordSet);
    DataRecordSet = ARecordSet;
  }
  // The Partner property of the definition, {"component": "hidden"}, arrives here as the other
  // component's object; other names go to the base first.
  void SetComponentProperty(const QString& AName, TPluginBasePanelComponent* AComponent) override {
    if (AName != QLatin1String("Partner"))
      TPluginBasePanelComponent::SetComponentProperty(AName, AComponent);
    Partner = AComponent;
  }
  // Logging the title shows Loaded runs after properties are set: the test expects "loaded
  // Premium", not "loaded ".
  void Loaded() override { Log << QStringLiteral("loaded %1").arg(FTitle); }
  // Inserts a booking with amount 77 through DataRecordSet's database, so DataRecordSet must be
  // set before a save. The OK test finds "77" stored before the page's "5"; the failed-save test
  // finds it rolled back.
  void SaveData() override {
    TClientSQL sql(DataRecordSet->Database(), QStringLiteral("nwm_gridbookings"), csaInsert);
    sql.AddField(QStringLiteral("amount"), 77.0);
    sql.Execute();
    Log << QStringLiteral("save");
  }
  // Cancel only leaves a mark, which the reject test looks for.
  void CancelChanges(bool) override { Log << QStringLiteral("cancel"); }
  // For pciAddOwnFields the caller passes a QStringList pointer packed into AParam as an integer;
  // appending "amount" claims that field, so the window shows no field edit for it and
  // ClaimedFields() is {"amount"}. Other codes answer an invalid QVariant.
  QVariant GetInfo(quint8 ACode, const QVariant& AParam) override {
    if (ACode == pciAddOwnFields) {
      reinterpret_cast<QStringList*>(qintptr(AParam.toLongLong()))->append(QStringLiteral("amount"));
      return true;
    }
    return {};
  }
  TQVCustomRecordSet* DataRecordSet = nullptr;
  TPluginBasePanelComponent* Partner = nullptr;
  QStringList Log;

protected:
  // Exposing IPluginComponentInfo is what lets the form reach GetInfo; any other interface falls
  // back to the base.
  bool GetInterface(const TGUID& AIID, void** AObj) override {
    return GetInterfaceOf<IPluginComponentInfo>(this, AIID, AObj) || TPluginBasePanelComponent::GetInterface(AIID, AObj);
  }

private:
  QString FTitle;
};

class DesignedFormWidgetTest : public DbTest {
protected:
  QStringList Catalogues() const override { return {QStringLiteral("tests/host/ui/catalogues/grid.json")}; }
  // Two rows ("row 1" at 10, "row 2" at 20) and one booking of amount 1 form the baseline the
  // tests compare against, e.g. Stored("nwm_gridbookings") == {"1"}.
  void SetUp() override {
    DbTest::SetUp();
    for (int i = 1; i <= 2; ++i) {
      TClientSQL sql(db(), QStringLiteral("nwm_gridrows"), csaInsert);
      sql.AddField(QStringLiteral("name"), QStringLiteral("row %1").arg(i));
      sql.AddField(QStringLiteral("amount"), 10.0 * i);
      sql.Execute();
    }
    TClientSQL booking(db(), QStringLiteral("nwm_gridbookings"), csaInsert);
    booking.AddField(QStringLiteral("amount"), 1.0);
    booking.Execute();
    // Both classes are registered with this as owner, so TearDown's RemoveOwner(this) drops them;
    // THiddenControl is a TAmountControl whose options are cleared.
    TPluginComponentClasses::Register(this, QStringLiteral("Test controls"),
                                      {{QStringLiteral("TAmountControl"), [](QObject* AOwner) { return new TAmountControl(AOwner); }},
                                       {QStringLiteral("THiddenControl"), [](QObject* AOwner) {
                                         auto* control = new TAmountControl(AOwner);
                                         control->SetOptions(0);  // saves nothing with the form
                                         return control;
                                       }}});
    // Only TAmountControl gets a widget, a label with its Title; THiddenControl has none, so
    // ComponentWidget("hidden") is null.
    TPluginComponentClasses::RegisterWidget(QStringLiteral("TAmountControl"), [](TPluginBasePanelComponent& AComponent, QWidget* AParent) {
      return new QLabel(static_cast<TAmountControl&>(AComponent).Title(), AParent);
    });
    // The designer client registers the form's tables: bookings first, then the rows.
    Bookings = std::make_unique<TQVRecordSet>(db(), QStringLiteral("nwm_gridbookings"));
    Rows = std::make_unique<TQVRecordSet>(db(), QStringLiteral("nwm_gridrows"));
    Client = std::make_unique<TQVFormDesignerClient>(nullptr);
    Client->Items = {{QStringLiteral("nwm_gridrows"), FormID, QStringLiteral("nwm_gridrows"), QStringLiteral("Rows")}};
    // Registration order sets page order: "Bookings" becomes tab 0 and "Other rows" tab 1. The
    // names are also what a {"table": ...} property resolves to, e.g. "Bookings" gives the
    // Bookings record set.
    Client->OnLoadForm = [this](TQVFormDesignerClient*, int, TQVDesignerForm* AForm, int) {
      Bookings->Open();
      Rows->Open();
      AForm->RegisterTable(QStringLiteral("Bookings"), Bookings.get());
      AForm->RegisterTable(QStringLiteral("Other rows"), Rows.get());
    };
  }
  // RemoveOwner(this) drops the component classes and every definition this fixture registered,
  // before the database fixture tears down.
  void TearDown() override {
    Registries.RemoveOwner(this);
    Client.reset();
    DbTest::TearDown();
  }
  // An empty table name resolves to the main record set (the test expects amount->DataRecordSet ==
  // rs); Partner names "hidden", which is declared after it, so component references resolve
  // across the whole list.
  static TDesignedFormDefinition Definition(const QString& AIdentifier = FormID) {
    return TDesignedFormDefinition::FromJson(QStringLiteral(R"({"identifier": "%1", "fields": ["startdate", "amount", "name"],
      "components": [
        {"name": "amount", "class": "TAmountControl",
         "properties": {"Title": "Premium", "DataRecordSet": {"table": ""}, "Partner": {"component": "hidden"}}},
        {"name": "hidden", "class": "THiddenControl", "properties": {"DataRecordSet": {"table": "Bookings"}}}]})")
                                                 .arg(AIdentifier)
                                                 .toUtf8());
  }
  // The main record in the record editor, as the record-editor service opens it.
  std::unique_ptr<TCVBNonModalRecordSet> OpenRow(qint64 AId) {
    // InitByDBID in rsaEdit opens the row with that id for editing; the identifier set before it
    // lets the window find the designed form.
    auto rs = std::make_unique<TCVBNonModalRecordSet>(db());
    rs->SetSchemaName(QStringLiteral("nwm_gridrows"));
    rs->FormDesignerIdentifier = FormID;
    rs->InitByDBID(rsaEdit, AId);
    return rs;
  }
  // Amounts read back as text, so a stored 1.0 compares as "1" and 77.0 as "77".
  QStringList Stored(const QString& ATable) { return TableRows(db(), ATable, {QStringLiteral("amount")}); }

  // Declared first, the application is destroyed last among the members, after the record sets and
  // the client.
  QApplication FApp{argc, argv};
  THostRegistries Registries;
  std::unique_ptr<TQVRecordSet> Bookings, Rows;
  std::unique_ptr<TQVFormDesignerClient> Client;
};

TEST_F(DesignedFormWidgetTest, DefinitionsAreReadWithClearErrorsAndFoundByFormOrMainTable) {
  const struct {
    const char* Json;
    const char* Error;
  } bad[] = {
      {"{", "not JSON"},
      {"[]", "not a JSON object"},
      {R"({"fields": []})", "\"identifier\" is missing"},
      {R"({"identifier": "x", "field": []})", "unknown entry \"field\""},
      {R"({"identifier": "x", "fields": [1]})", "no field name"},
      {R"({"identifier": "x", "components": [{"name": "a"}]})", "needs a \"name\" and a \"class\""},
      {R"({"identifier": "x", "components": [{"name": "a", "class": "T"}, {"name": "A", "class": "T"}]})", "two components are named \"A\""},
      {R"({"identifier": "x", "components": [{"name": "a", "class": "T", "properties": {"P": {"table": 1}}}]})", "property \"P\""},
  };
  // Each bad definition must throw; a read that returns records a failure, and the message must
  // contain the case's fragment.
  for (const auto& c : bad) {
    try {
      TDesignedFormDefinition::FromJson(c.Json);
      ADD_FAILURE() << "read: " << c.Json;
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Error))) << e.Message().toStdString();
    }
  }

  // A module's file; the form's own definition wins over its main table's default; both go with the module.
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("nwm_gridrows.json")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"identifier": "nwm_gridrows", "fields": ["name"]})");
  file.close();
  // The variable's address is only an owner key, used to register and then drop the module's
  // definitions together.
  int module = 0;
  TDesignedFormDefinitions::RegisterFile(&module, file.fileName());
  TDesignedFormDefinitions::Register(&module, Definition());
  // An unknown form with the main table in upper case still finds the file's default, so the
  // main-table match ignores case.
  EXPECT_EQ(TDesignedFormDefinitions::Find(QStringLiteral("{other}"), QStringLiteral("NWM_GRIDROWS"))->Fields, QStringList{"name"});
  EXPECT_EQ(TDesignedFormDefinitions::Find(FormID, QStringLiteral("nwm_gridrows"))->Components.size(), 2);
  EXPECT_FALSE(TDesignedFormDefinitions::Find(QStringLiteral("{other}"), QStringLiteral("nwm_gridbookings")));
  // Removing the owner drops both the file and the registered definition, so even FormID is no
  // longer found.
  Registries.RemoveOwner(&module);
  EXPECT_FALSE(TDesignedFormDefinitions::Find(FormID, QStringLiteral("nwm_gridrows")));
  try {
    TDesignedFormDefinitions::RegisterFile(&module, dir.filePath(QStringLiteral("missing.json")));
    ADD_FAILURE() << "registered a missing file";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains("missing.json")) << e.Message().toStdString();
  }
}

TEST_F(DesignedFormWidgetTest, TheWindowShowsComponentsFieldsAndAPagePerTableInRegistrationOrder) {
  auto rs = OpenRow(1);
  {
    // Without a definition: the editor's fields and the form's pages.
    TQVRecordEditorWindow plain(*rs, nullptr);
    // Without a definition the designed form still exists, with no components, the plain amount
    // edit and the two pages from OnLoadForm.
    ASSERT_NE(plain.DesignedForm(), nullptr);
    EXPECT_TRUE(plain.DesignedForm()->Components().isEmpty());
    EXPECT_NE(plain.FieldEdit(QStringLiteral("amount")), nullptr);
    EXPECT_EQ(plain.DesignedFormWidget()->Pages()->count(), 2);
  }
  TDesignedFormDefinitions::Register(this, Definition());
  TQVRecordEditorWindow window(*rs, nullptr);
  TQVDesignedFormEditor* designed = window.DesignedForm();
  // On failure the first label's text is printed, as that is where the window shows a definition's
  // error.
  ASSERT_NE(designed, nullptr) << window.findChild<QLabel*>()->text().toStdString();

  // Made by class name, properties set, then Loaded; the widget as the class gives it; a class without
  // widget is not shown.
  ASSERT_EQ(designed->Components().size(), 2);
  // Components keep the definition's order: index 0 is "amount", index 1 is "hidden".
  auto* amount = qobject_cast<TAmountControl*>(designed->Components()[0].Component);
  auto* hidden = qobject_cast<TAmountControl*>(designed->Components()[1].Component);
  EXPECT_EQ(amount->Log, QStringList{"loaded Premium"});
  EXPECT_EQ(amount->DataRecordSet, rs.get());
  EXPECT_EQ(amount->Partner, hidden);
  EXPECT_EQ(hidden->DataRecordSet, Bookings.get());
  auto* label = qobject_cast<QLabel*>(window.DesignedFormWidget()->ComponentWidget(QStringLiteral("amount")));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Premium");
  EXPECT_EQ(window.DesignedFormWidget()->ComponentWidget(QStringLiteral("hidden")), nullptr);

  // The definition's fields in its order, less "amount" which the component shows.
  EXPECT_EQ(designed->ClaimedFields(), QStringList{"amount"});
  // The definition's fields ["startdate", "amount", "name"] less the claimed "amount" leave
  // {"startdate", "name"}.
  EXPECT_EQ(designed->Fields(), (QStringList{"startdate", "name"}));
  EXPECT_NE(window.FieldEdit(QStringLiteral("name")), nullptr);
  EXPECT_EQ(window.FieldEdit(QStringLiteral("amount")), nullptr);
  // A column outside the definition's fields gets no edit.
  EXPECT_EQ(window.FieldEdit(QStringLiteral("ownerid")), nullptr);

  QTabWidget* pages = window.DesignedFormWidget()->Pages();
  ASSERT_EQ(pages->count(), 2);
  EXPECT_EQ(pages->tabText(0), "Bookings");
  EXPECT_EQ(pages->tabText(1), "Other rows");
  TQVGridView* grid = window.DesignedFormWidget()->PageGrid(QStringLiteral("Bookings"));
  EXPECT_EQ(grid->RecordSet(), Bookings.get());
  // The grid shows the one booking stored in SetUp.
  EXPECT_EQ(grid->model()->rowCount(), 1);
  // Tracking changes keeps posted edits pending in the record sets until OK, as the unchanged
  // stored bookings before accept show.
  EXPECT_TRUE(Bookings->TrackChanges());
  EXPECT_TRUE(Rows->TrackChanges());
}

TEST_F(DesignedFormWidgetTest, ADefinitionThatDoesNotFitShowsItsErrorAndThePlainFields) {
  const struct {
    const char* Json;
    const char* Error;
  } cases[] = {
      {R"({"identifier": "%1", "components": [{"name": "a", "class": "TGone"}]})", "\"TGone\" is not registered"},
      {R"({"identifier": "%1", "fields": ["nosuchfield"]})", "no field \"nosuchfield\""},
      {R"({"identifier": "%1", "components": [{"name": "a", "class": "TAmountControl", "properties": {"Colour": 3}}]})",
       "no property \"Colour\""},
      {R"({"identifier": "%1", "components": [{"name": "a", "class": "TAmountControl", "properties": {"DataRecordSet": {"table": "Notes"}}}]})",
       "no table \"Notes\""},
      {R"({"identifier": "%1", "components": [{"name": "a", "class": "TAmountControl", "properties": {"Partner": {"component": "b"}}}]})",
       "no component \"b\""},
  };
  for (const auto& c : cases) {
    TDesignedFormDefinitions::Register(this, TDesignedFormDefinition::FromJson(QString::fromUtf8(c.Json).arg(FormID).toUtf8()));
    auto rs = OpenRow(1);
    TQVRecordEditorWindow window(*rs, nullptr);
    // A definition that does not fit gives no designed form; the window falls back to the plain
    // fields, with the amount edit.
    EXPECT_EQ(window.DesignedForm(), nullptr) << c.Json;
    EXPECT_NE(window.FieldEdit(QStringLiteral("amount")), nullptr);
    bool shown = false;
    // Every label is searched, since the case only requires that some label in the window shows
    // the error.
    for (QLabel* label : window.findChildren<QLabel*>())
      shown = shown || label->text().contains(QString::fromUtf8(c.Error));
    EXPECT_TRUE(shown) << c.Json;
  }
}

TEST_F(DesignedFormWidgetTest, OkSavesTheComponentsThePagesAndTheRowInOneScope) {
  TDesignedFormDefinitions::Register(this, Definition());
  auto rs = OpenRow(1);
  auto window = std::make_unique<TQVRecordEditorWindow>(*rs, nullptr);
  ASSERT_NE(window->DesignedForm(), nullptr);
  Bookings->Append();
  Bookings->SetValue(QStringLiteral("amount"), 5.0);
  // Posted, but only pending under tracking: the stored bookings stay {"1"} until accept.
  Bookings->Post();  // kept until OK
  // Last moves to row 2, a row other than the editor's main record (row 1), shown on its own page.
  Rows->Last();  // the second row, on a page of its own
  Rows->Edit();
  Rows->SetValue(QStringLiteral("amount"), 25.0);
  Rows->Post();
  rs->Edit();
  rs->SetValue(QStringLiteral("name"), QStringLiteral("renamed"));
  EXPECT_EQ(Stored(QStringLiteral("nwm_gridbookings")), QStringList{"1"});

  window->show();
  window->accept();
  ASSERT_TRUE(window->LastError().isEmpty()) << window->LastError().toStdString();
  EXPECT_EQ(window->result(), int(QDialog::Accepted));
  // Order {"1", "77", "5"}: the component's SaveData insert is written before the page's pending
  // booking of 5.
  EXPECT_EQ(Stored(QStringLiteral("nwm_gridbookings")), (QStringList{"1", "77", "5"}));
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwm_gridrows"), {QStringLiteral("name"), QStringLiteral("amount")}),
            (QStringList{"renamed 10", "row 2 25"}));
  EXPECT_FALSE(Bookings->HasPendingChanges());
  EXPECT_FALSE(Rows->HasPendingChanges());

  // Cancel drops what the pages and the components hold.
  window = std::make_unique<TQVRecordEditorWindow>(*rs, nullptr);
  auto* amount = qobject_cast<TAmountControl*>(window->DesignedForm()->Components()[0].Component);
  Bookings->Append();
  Bookings->SetValue(QStringLiteral("amount"), 6.0);
  Bookings->Post();
  // Reject drops the pending booking of 6, leaving the stored 1 and the 5 saved by the earlier OK,
  // hence a count of 2.
  window->reject();
  EXPECT_FALSE(Bookings->HasPendingChanges());
  EXPECT_EQ(Bookings->RecordCount(), 2);
  EXPECT_TRUE(amount->Log.contains("cancel"));
}

TEST_F(DesignedFormWidgetTest, AFailedSaveRollsAllBackAndKeepsTheWindowWithEveryChange) {
  TDesignedFormDefinitions::Register(this, Definition());
  auto rs = OpenRow(1);
  TQVRecordEditorWindow window(*rs, nullptr);
  ASSERT_NE(window.DesignedForm(), nullptr);
  Bookings->Append();
  Bookings->SetValue(QStringLiteral("amount"), 5.0);
  Bookings->Post();
  // The stored booking is put into edit and changed without Post, a second pending change on the
  // same page.
  Bookings->Edit();  // the stored booking, on the same page
  Bookings->SetValue(QStringLiteral("amount"), 2.0);
  window.FieldEdit(QStringLiteral("name"))->SetValue(QStringLiteral("mine"));
  // Emitting ValueChanged passes the edit's value into the main record set; rs reads "mine" after
  // the failed save.
  emit window.FieldEdit(QStringLiteral("name"))->ValueChanged(QStringLiteral("mine"));
  // Another user changes the main row: its post, the last step, fails after the pages were written.
  TClientSQL other(db(), QStringLiteral("nwm_gridrows"), csaUpdate);
  other.AddField(QStringLiteral("name"), QStringLiteral("theirs"));
  other.Filters().AddFilter(QStringLiteral("id"), 1);
  other.Execute();

  window.show();
  window.accept();
  EXPECT_TRUE(window.isVisible());
  // The window's error text comes from FormErrorText for a drChangedByOther refusal of one row, so
  // it is in the user's language.
  EXPECT_EQ(window.LastError(), FormErrorText(EDatabaseRefusal(QString(), EDatabaseRefusal::drChangedByOther, {}, {}, 1)))
      << "said in the user's language";
  // SaveData did run, yet its insert of 77 is gone, which shows the component's write shared the
  // rolled-back scope.
  EXPECT_TRUE(qobject_cast<TAmountControl*>(window.DesignedForm()->Components()[0].Component)->Log.contains("save"));
  EXPECT_EQ(Stored(QStringLiteral("nwm_gridbookings")), QStringList{"1"}) << "the component's and the pages' writes rolled back";
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwm_gridrows"), {QStringLiteral("name")}), (QStringList{"theirs", "row 2"}));
  // The pending booking survives the failure: still two records, the stored 1 and the appended 5.
  EXPECT_TRUE(Bookings->HasPendingChanges());
  EXPECT_EQ(Bookings->RecordCount(), 2);
  EXPECT_EQ(rs->Value(QStringLiteral("name")).toString(), "mine");
  EXPECT_EQ(window.FieldEdit(QStringLiteral("name"))->Value().toString(), "mine");
}

}  // namespace

#include "test_DesignedFormWidget.moc"
