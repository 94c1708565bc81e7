// A contract opened through the contracts' table action in the desktop client's record editor window (the
// client flavour of the module, offscreen): the product type's category decides the fields, the module's
// field rules and look-up handlers act on the window, OK stores, Esc answers 2 and a failed save keeps the
// window with the user's changes.
#include "NWMCalculationsFixture.h"

#include "host/framework/CVBTableActionHandlerClient.h"
#include "host/rtl/DateTime.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVRecordEditorWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Fixture that gives the Dental product type a category with five field settings, one contract of
// that type with its policy row, and four look-up rows; Open then shows the contract through the
// client table action, and Results collects every code the opened window finishes with.
class ContractEditorWindowTest : public NWMCalculationsFixture {
protected:
  // Adds one catalogue file to those the base fixture reads.
  QStringList ExtraCatalogues() const override { return {QStringLiteral("tests/data/plugins/persons/contract_editor.json")}; }
  void SetUp() override {
    // QApplication keeps references to argc and argv for its whole life, so they are statics
    // rather than locals of SetUp.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    // Only one QApplication may exist per process, so the first test creates it, later tests reuse
    // it, and it is never deleted.
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    NWMCalculationsFixture::SetUp();
    // The Qt record editor service is installed before any record is shown, so that the table
    // action in Open can bring up a TQVRecordEditorWindow.
    FMain->SetRecordEditor(std::make_unique<TQtRecordEditorService>());
    FDm->CreateFieldSettings();
    // The globalrecuid "{T}" is the catidentifier of every field setting inserted below, so only
    // Dental's category gets fields; "Eyes" shares the schema under category "{O}" and serves only
    // to give a look-up row another product type.
    Dental = Insert("nwm_producttypes", {{"descr", "Dental"}, {"dbschema", "test_contractfields"}, {"globalrecuid", "{T}"}});
    const qint64 other = Insert("nwm_producttypes", {{"descr", "Eyes"}, {"dbschema", "test_contractfields"}, {"globalrecuid", "{O}"}});
    int order = 0;
    // ordindex counts up from 0 in list order (pnumber 0, customerid 1, startdate 2,
    // processingdate 3, optionid 4), yet the window shows customerid first, as the first test
    // checks.
    for (const char* field : {"pnumber", "customerid", "startdate", "processingdate", "optionid"})
      Insert("main_fieldsettings", {{"aidentifier", "test_contractfields"}, {"catidentifier", "{T}"}, {"groupname", "Main"},
                                    {"groupindex", 0}, {"fieldname", field}, {"ordindex", order++}});
    // Runs after the field setting rows exist, so the loaded product settings include them.
    FDm->LoadProductSettings(false);
    const qint64 customer = Insert("adresses", {{"name", "Meier"}});
    // The contract row: the contracts table names its product type, the product type's schema holds its fields.
    Contract = Insert("nwm_products", {{"pnumber", "D-1"}, {"prtypeid", Dental}, {"customerid", customer}});
    // The policy row shares the contract's id and starts with processing date 15 January 2026,
    // which the first test reads before it changes the start date.
    Insert("test_policies", {{"id", Contract}, {"pnumber", "D-1"}, {"prtypeid", Dental}, {"customerid", customer},
                             {"processingdate", EncodeDate(2026, 1, 15)}});
    // Only "every" (product type 0, no field) and "dental" (Dental, optionid) fit the optionid
    // field of a Dental contract; "eyes" has another product type and "other field" names the
    // field extra.
    for (const auto& [descr, type, field] : {std::tuple{"every", qint64(0), ""}, {"dental", Dental, "optionid"}, {"eyes", other, ""},
                                             {"other field", qint64(0), "extra"}})
      Insert("nwm_contracttypedlookupdata", {{"descr", descr}, {"prtypeid", type}, {"contractfieldname", field}});
  }
  void TearDown() override {
    // Rejects and deletes every editor window still open, so no window from this test is left for
    // the next test's Open to find.
    for (QWidget* window : QApplication::topLevelWidgets())
      if (qobject_cast<TQVRecordEditorWindow*>(window)) {
        static_cast<QDialog*>(window)->reject();
        delete window;
      }
    NWMCalculationsFixture::TearDown();
  }
  // Opens the contract as nwmclient --open does and answers its window.
  TQVRecordEditorWindow* Open() {
    // The table action answers 1 when it shows the record; the window is then searched for among
    // the top-level widgets.
    EXPECT_EQ(TCVBTableActionHandlerClient::Execute(QStringLiteral("nwm_products"), tatShowRecord, Contract), 1);
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* editor = qobject_cast<TQVRecordEditorWindow*>(window); editor && editor->isVisible()) {
        // Each finished code is appended, so Results shows how often and with which code a window
        // closed; a failed OK adds nothing.
        QObject::connect(editor, &QDialog::finished, [this](int AResult) { Results.append(AResult); });
        return editor;
      }
    ADD_FAILURE() << "no editor window shows";
    return nullptr;
  }
  // QLineEdit emits textEdited only for user edits, not for setText, so the signal is emitted by
  // hand to act as typing; the field's editor must be a QLineEdit.
  static void Type(TQVRecordEditorWindow& AWindow, const QString& AField, const QString& AText) {
    auto* edit = qobject_cast<QLineEdit*>(AWindow.FieldEdit(AField)->Editor());
    edit->setText(AText);
    emit edit->textEdited(AText);
  }
  static void ClickOk(TQVRecordEditorWindow& AWindow) {
    // Clicks OK in the window's button box, as a user would, so the window's own accept path runs.
    AWindow.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  }
  QString Stored(const char* AField) {
    // Reads the field, as text, from the first row of test_policies, the only row this fixture
    // inserts there.
    return TableRows(db(), QStringLiteral("test_policies"), {QLatin1String(AField)}).value(0);
  }

  qint64 Dental = 0;
  qint64 Contract = 0;
  // Codes from QDialog::finished of each opened window, in order.
  QList<int> Results;
};

TEST_F(ContractEditorWindowTest, TheCategorysFieldsTheModulesRulesAndLookUpsActInTheWindowAndOkStores) {
  TQVRecordEditorWindow* window = Open();
  ASSERT_NE(window, nullptr);
  QStringList shown;
  for (const TQVFieldEdit* edit : window->findChildren<TQVFieldEdit*>()) shown << edit->FieldName();
  // The customer comes first although its ordindex is 1.
  EXPECT_EQ(shown, (QStringList{"customerid", "pnumber", "startdate", "processingdate", "optionid"}))
      << "the customer to read, then the category's fields";
  EXPECT_FALSE(window->FieldEdit(QStringLiteral("customerid"))->Editor()->isEnabled()) << "not to be changed";
  EXPECT_EQ(window->FieldEdit(QStringLiteral("pnumber"))->CaptionLabel()->text(), "Policy");

  auto* options = qobject_cast<QComboBox*>(window->FieldEdit(QStringLiteral("optionid"))->Editor());
  QStringList offered;
  for (int i = 0; i < options->count(); ++i) offered << options->itemText(i);
  EXPECT_EQ(offered, (QStringList{"", "every", "dental"})) << "the rows for every or this product type and field";

  // A start date clears the processing date, at once in the window.
  EXPECT_EQ(window->FieldEdit(QStringLiteral("processingdate"))->Value().toDate(), QDate(2026, 1, 15));
  Type(*window, QStringLiteral("startdate"), QStringLiteral("2026-03-01"));
  // The processing date is checked only after this commit of the typed start date.
  window->FieldEdit(QStringLiteral("startdate"))->CommitText(true);  // as Tab confirms it
  EXPECT_FALSE(window->FieldEdit(QStringLiteral("processingdate"))->Value().isValid());
  // Picks the look-up row "dental" by its shown text.
  options->setCurrentIndex(options->findText(QStringLiteral("dental")));
  Type(*window, QStringLiteral("pnumber"), QStringLiteral("D-2"));

  ClickOk(*window);
  EXPECT_EQ(Results, QList<int>{1});
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(Stored("pnumber"), "D-2");
  // A record set gives typed access for the null check and the date comparison, which the text
  // from Stored cannot give.
  TQVRecordSet stored(db(), QStringLiteral("test_policies"));
  stored.Open();
  EXPECT_TRUE(stored.IsNull(QStringLiteral("processingdate")));
  EXPECT_EQ(stored.AsDateTime(QStringLiteral("startdate")), EncodeDate(2026, 3, 1));
  // The stored option is the id of the second look-up row inserted, "dental".
  EXPECT_EQ(Stored("optionid"), TableRows(db(), QStringLiteral("nwm_contracttypedlookupdata"), {QStringLiteral("id")}).value(1));
}

TEST_F(ContractEditorWindowTest, EscapeAnswersTwoAndAFailedSaveKeepsTheWindowWithTheChanges) {
  TQVRecordEditorWindow* window = Open();
  ASSERT_NE(window, nullptr);
  Type(*window, QStringLiteral("pnumber"), QStringLiteral("dropped"));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Escape sent straight to the window finishes it with 2, and the typed "dropped" is never
  // stored.
  QApplication::sendEvent(window, &escape);
  EXPECT_EQ(Results, QList<int>{2});
  EXPECT_EQ(Stored("pnumber"), "D-1");
  // Runs pending deferred deletions, so objects scheduled for deletion by the closed window are
  // gone before Open scans the top-level widgets again.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // Someone else stores the row while the window is open: OK fails, the window keeps the user's change.
  window = Open();
  ASSERT_NE(window, nullptr);
  Type(*window, QStringLiteral("pnumber"), QStringLiteral("mine"));
  // A direct update of the same row outside the window, standing for another user's save while the
  // window is open.
  TClientSQL other(db(), QStringLiteral("test_policies"), csaUpdate);
  other.AddField(QStringLiteral("pnumber"), QStringLiteral("theirs"));
  other.Filters().AddFilter(QStringLiteral("id"), Contract);
  other.Execute();
  ClickOk(*window);
  // After the failed OK the window stays visible and reports a LastError; the line edit and the
  // editor's value both keep "mine" while the table holds "theirs".
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->LastError().isEmpty());
  EXPECT_EQ(qobject_cast<QLineEdit*>(window->FieldEdit(QStringLiteral("pnumber"))->Editor())->text(), "mine");
  EXPECT_EQ(window->Editor().Value(QStringLiteral("pnumber")).toString(), "mine");
  EXPECT_EQ(Stored("pnumber"), "theirs");
  // Results still holds only the 2 from Escape: the failed OK finished no window.
  EXPECT_EQ(Results, QList<int>{2});
}

}  // namespace
