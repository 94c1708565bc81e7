// The pieces forms are built of, offscreen: choice cells, cell styles, the grid's columns by field view,
// navigator, button states, footer sums and header-menu hook; a refused post focusing its field; the
// detail viewer; the ribbon dialog; the breadcrumb tree edit; the stock filter controls and their stored
// blocks; the progress display; the resource viewer. Each widget saves its grab() under the build's test output.
#include "host/ui/CVBFilterControlWidgets.h"
#include "host/ui/CVBRecordFilterBarWidget.h"
#include "host/ui/QVBreadcrumbTreeEdit.h"
#include "host/ui/QVDetailViewer.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/QVRessourceViewer.h"
#include "host/ui/QVPopupMenuWidget.h"
#include "host/ui/QtProgressService.h"
#include "host/ui/frmCVBCustomRibbonBaseDialog.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBFilterControls.h"
#include "host/framework/CVBRecordFilterBar.h"
#include "host/framework/ClientPluginBaseGUI.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/LocalSettings.h"
#include "host/framework/QVPopupMenu.h"
#include "host/framework/ScriptedFileChoiceService.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/framework/WorkState.h"
#include "host/reporting/ReportInformation.h"
#include "host/rtl/Clock.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"
#include "host/dataimport/DocAdminPlugin.h"

#include "support/TestDatabase.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

int argc = 1;
char name[] = "test_FormPieces";
char* argv[] = {name, nullptr};

// Writes a picture of the widget to grabs/<name>.png under the working directory. mkpath also
// succeeds when the folder already exists, and grab() renders a widget that was never shown. The
// save result is not checked, so a failed write does not change the test's outcome.
void SaveGrab(QWidget& AWidget, const QString& AName) {
  QDir().mkpath(QStringLiteral("grabs"));
  AWidget.grab().save(QStringLiteral("grabs/%1.png").arg(AName));
}

class FormPiecesTest : public DbTest {
protected:
  // The first two catalogues come from Qt resources (the ":/" prefix). The third is a relative
  // path, so the tests must start in a directory from which tests/host/ui/catalogues resolves.
  QStringList Catalogues() const override {
    return {QStringLiteral(":/nwm/catalogue/framework.json"), QStringLiteral(":/nwm/catalogue/users.json"),
            QStringLiteral("tests/host/ui/catalogues/formpieces.json")};
  }
  void SetUp() override {
    // The base SetUp runs first because the inserts below need its database. The message service
    // is moved into Main, which then owns it. Messages keeps a raw pointer for Expect and
    // Unanswered, valid as long as Main lives.
    DbTest::SetUp();
    auto messages = std::make_unique<TScriptedMessageService>();
    Messages = messages.get();
    Main->SetMessages(std::move(messages));
    Main->SetFormatSettings(TFormatSettings::German());  // as the captions: a German clerk
    HostClock::setFixed(EncodeDate(2026, 3, 18) + 0.5);  // a Wednesday
    // The host interface is registered after messages, format and clock are set, so every widget a
    // test creates finds all three.
    SetHostMainInterface(Main.get());
    // Kinds holds the ids in insertion order. Kinds[0] Zins and Kinds[2] Bonus have usermode 1,
    // and Kinds[1] Gebühr has 0; the look-up filter in the first test relies on this.
    Kinds << Insert("fp_kinds", {{"descr", "Zins"}, {"usermode", 1}}) << Insert("fp_kinds", {{"descr", "Gebühr"}, {"usermode", 0}})
          << Insert("fp_kinds", {{"descr", "Bonus"}, {"usermode", 1}});
    // Bookings() reads these back as rows 0 to 2. First: 100, open, Zins, dated Monday 16 March.
    // Second: 250.5, done, Gebühr, calcpassid 7; the tests treat it as settled. Third: -50, void,
    // with no kind and no date. The amounts sum to 100 + 250.5 - 50 = 300.5.
    Insert("fp_bookings", {{"descr", "first"}, {"amount", 100.0}, {"state", 0}, {"kindid", Kinds[0]}, {"valdate", EncodeDate(2026, 3, 16)}});
    Insert("fp_bookings", {{"descr", "second"}, {"amount", 250.5}, {"state", 1}, {"kindid", Kinds[1]}, {"calcpassid", 7}});
    Insert("fp_bookings", {{"descr", "third"}, {"amount", -50.0}, {"state", 2}});
  }
  void TearDown() override {
    // Every message a test scripted with Expect must have been used. Any left over fail the test
    // and are listed, joined by commas.
    EXPECT_TRUE(Messages->Unanswered().isEmpty()) << Messages->Unanswered().join(", ").toStdString();
    // The host interface is unregistered before the clock reset and the base TearDown, so no
    // pointer to Main stays registered while the fixture is taken down.
    SetHostMainInterface(nullptr);
    HostClock::reset();
    DbTest::TearDown();
  }
  qint64 Insert(const char* ATable, const QList<QPair<QString, QVariant>>& AValues) {
    // Builds one INSERT per call, field by field. The value Execute returns is what the tests use
    // as the new row's id, for example as a booking's kindid.
    TClientSQL sql(db(), QLatin1String(ATable), csaInsert);
    for (const auto& [field, value] : AValues) sql.AddField(field, value);
    return sql.Execute();
  }
  std::unique_ptr<TQVRecordSet> Bookings() {
    auto rs = std::make_unique<TQVRecordSet>(db(), QStringLiteral("fp_bookings"));
    // Ordering by id makes rows 0, 1 and 2 the first, second and third booking. The tests address
    // rows by these positions.
    rs->AddOrder(QStringLiteral("id"));
    rs->Open();
    return rs;
  }
  // Members are built in declaration order, so the QApplication exists before Main and before any
  // widget a test makes. It is destroyed after them.
  QApplication FApp{argc, argv};
  IntfPtr<THostMainInterface> Main{NewInterfaced<THostMainInterface>()};
  TScriptedMessageService* Messages = nullptr;
  QList<qint64> Kinds;
};

QComboBox* OpenChoiceEditor(TQVGridView& AGrid, int ARow, int AColumn) {
  const QModelIndex cell = AGrid.model()->index(ARow, AColumn);
  // The cell is made current and then asked to edit. When the cell refuses editing, no editor
  // opens, no combo is found and nullptr comes back.
  AGrid.setCurrentIndex(cell);
  AGrid.edit(cell);
  // A closed editor can remain a hidden child of the viewport until it is deleted later. So only a
  // visible combo named choiceEditor counts as the one just opened.
  for (QComboBox* combo : AGrid.viewport()->findChildren<QComboBox*>(QStringLiteral("choiceEditor")))
    if (combo->isVisible()) return combo;
  return nullptr;
}

// The user leaves the cell editor: with ACommit its value goes into the row.
void CloseEditor(TQVGridView& AGrid, QComboBox* AEditor, bool ACommit) {
  // commitData and closeEditor are protected slots of QAbstractItemView, reached here by name
  // through the meta-object. Committing first writes the combo's choice into the model. Closing
  // with NoHint leaves the current cell where it is.
  if (ACommit) QMetaObject::invokeMethod(&AGrid, "commitData", Q_ARG(QWidget*, AEditor));
  QMetaObject::invokeMethod(&AGrid, "closeEditor", Q_ARG(QWidget*, AEditor), Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
}

// Value lists show their text and are chosen in a combo box; look-ups offer the rows the set's look-up
// filter leaves; a column's own choices replace the field's.
TEST_F(FormPiecesTest, ChoiceCellsShowTextsAndEditByComboBox) {
  auto rs = Bookings();
  // Only the kindid look-up is narrowed: its rows must have usermode 1, so of the three kinds
  // Gebühr is left out.
  rs->OnLookupCustomFilter = [](TQVCustomRecordSet* ASender, int AField, TDBSchemaFilters& AFilters) {
    if (ASender->FieldName(AField) == u"kindid") AFilters.AddFilter(QStringLiteral("usermode"), 1);
  };
  TQVGridView grid;
  grid.SetRecordSet(rs.get());
  grid.resize(700, 300);
  grid.show();
  QAbstractItemModel& model = *grid.model();
  const int state = rs->IndexOfField(QStringLiteral("state")), kind = rs->IndexOfField(QStringLiteral("kindid"));
  // Cells show the text of their value, not the value. Row 1 holds state 1, shown as done. Row 0
  // holds Kinds[0], shown as Zins.
  EXPECT_EQ(model.index(1, state).data().toString(), "done");
  EXPECT_EQ(model.index(0, kind).data().toString(), "Zins");

  QComboBox* combo = OpenChoiceEditor(grid, 0, state);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 4);  // empty, open, done, void
  // Choosing void and committing writes its value, 2, into row 0's state.
  combo->setCurrentIndex(combo->findText(QStringLiteral("void")));
  CloseEditor(grid, combo, true);
  EXPECT_EQ(rs->Value(0, QStringLiteral("state")).toLongLong(), 2);

  combo = OpenChoiceEditor(grid, 0, kind);
  ASSERT_NE(combo, nullptr);
  QStringList offered;
  // Index 0 is the empty entry, so the loop starts at 1 and collects only the offered kinds.
  for (int i = 1; i < combo->count(); ++i) offered << combo->itemText(i);
  EXPECT_EQ(offered, (QStringList{"Zins", "Bonus"}));  // usermode 1 only
  // Closed without a commit, so row 0 keeps Kinds[0].
  CloseEditor(grid, combo, false);

  // Only values 0 and 1 get column texts here. Row 1's state 1 now reads erledigt instead of done.
  grid.RecordSetModel()->SetColumnChoices(QStringLiteral("state"), {{qint64(0), QStringLiteral("offen")}, {qint64(1), QStringLiteral("erledigt")}});
  EXPECT_EQ(model.index(1, state).data().toString(), "erledigt");
  // Row 1 is the booking with calcpassid 7. No editor opens there, so the helper returns nullptr.
  combo = OpenChoiceEditor(grid, 1, state);
  EXPECT_EQ(combo, nullptr) << "a settled row takes no edit";
  SaveGrab(grid, QStringLiteral("ChoiceCells"));
}

// A form's cell style: bold, italic, colours and a text of its own.
TEST_F(FormPiecesTest, CellStylesComeFromTheForm) {
  auto rs = Bookings();
  TQVRecordSetModel model(rs.get());
  const int amount = rs->IndexOfField(QStringLiteral("amount"));
  // Called for each cell the model is asked about; only the amount column gets a style. Row 0
  // (100) gets none. Row 1 (250.5) is italic on yellow. Row 2 (-50) is bold because it is
  // negative, red, and shows storno in place of its amount.
  model.OnCellStyle = [&](TQVRecordSetModel*, int ARow, int AField, TQVCellStyle& AStyle) {
    if (AField != amount) return;
    AStyle.Bold = rs->Value(ARow, QStringLiteral("amount")).toDouble() < 0;
    AStyle.Italic = ARow == 1;
    if (ARow == 1) AStyle.Background = Qt::yellow;
    if (ARow == 2) {
      AStyle.TextColor = Qt::red;
      AStyle.Text = QStringLiteral("storno");
    }
  };
  // With no style set, the cell reports no font at all, not a default font.
  EXPECT_FALSE(model.index(0, amount).data(Qt::FontRole).isValid());
  EXPECT_TRUE(model.index(1, amount).data(Qt::FontRole).value<QFont>().italic());
  EXPECT_EQ(model.index(1, amount).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
  EXPECT_TRUE(model.index(2, amount).data(Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(model.index(2, amount).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
  EXPECT_EQ(model.index(2, amount).data().toString(), "storno");
  // An unstyled amount keeps its formatted value: the German settings give 100,00, with a decimal
  // comma.
  EXPECT_EQ(model.index(0, amount).data().toString(), "100,00");
}

// Columns by field view with its captions; the navigator by position (copy drops key, version and pass);
// the form's button states; footer sums; the header menu's hook.
TEST_F(FormPiecesTest, GridColumnsNavigatorButtonStatesFooterAndHeaderMenu) {
  auto rs = Bookings();
  TQVGridView grid;
  grid.SetRecordSet(rs.get());
  // The field view picks and orders the columns and brings its captions. The loop walks the header
  // in visual order and keeps the captions of visible sections only.
  grid.SetFieldView(QStringLiteral("fp_bookings_short"));
  QHeaderView* header = grid.horizontalHeader();
  QStringList shown;
  for (int visual = 0; visual < header->count(); ++visual)
    if (!header->isSectionHidden(header->logicalIndex(visual))) shown << grid.model()->headerData(header->logicalIndex(visual), Qt::Horizontal).toString();
  EXPECT_EQ(shown, (QStringList{"Betrag", "Text"}));
  rs->Refresh();  // kept across a read of the rows
  EXPECT_TRUE(header->isSectionHidden(rs->IndexOfField(QStringLiteral("state"))));

  bool settled = false;
  // Runs when the current row changes, as the SetRecNo calls below show. The hook sets only Copy;
  // Delete and Post on row 1 are turned off by the grid itself.
  grid.OnUpdateButtonsStates = [&](TQVGridView* AGrid) {
    settled = AGrid->RecordSet()->Value(QStringLiteral("calcpassid")).toLongLong() > 0;
    AGrid->NavigatorButton(TQVGridView::nbCopy)->setEnabled(!settled);
  };
  grid.SetNavigatorVisible(true);
  grid.SetNavigatorButtonVisible(TQVGridView::nbRefresh, false);
  // A sum under the amount column. The seeded rows give 100 + 250.5 - 50 = 300.5, shown with two
  // decimals as 300,50.
  grid.SetFooterSums({QStringLiteral("amount")});
  grid.resize(600, 300);
  grid.show();
  EXPECT_FALSE(grid.NavigatorButton(TQVGridView::nbRefresh)->isVisible());
  EXPECT_EQ(grid.FooterText(QStringLiteral("amount")), "300,50");

  rs->SetRecNo(1);  // settled: no delete, edit or copy
  EXPECT_TRUE(settled);
  EXPECT_FALSE(grid.NavigatorButton(TQVGridView::nbDelete)->isEnabled());
  EXPECT_FALSE(grid.NavigatorButton(TQVGridView::nbCopy)->isEnabled());
  EXPECT_FALSE(grid.NavigatorButton(TQVGridView::nbPost)->isEnabled());
  rs->SetRecNo(0);
  EXPECT_TRUE(grid.NavigatorButton(TQVGridView::nbCopy)->isEnabled());
  // Copy starts an insert filled from row 0. Post adds it as row 3 with descr first and an id of
  // its own. The sum grows by 100 to 400.5.
  grid.NavigatorButton(TQVGridView::nbCopy)->click();
  EXPECT_EQ(rs->State(), rsInsert);
  EXPECT_TRUE(grid.NavigatorButton(TQVGridView::nbPost)->isEnabled());
  grid.NavigatorButton(TQVGridView::nbPost)->click();
  ASSERT_EQ(rs->RecordCount(), 4);
  EXPECT_EQ(rs->Value(3, QStringLiteral("descr")).toString(), "first");
  EXPECT_NE(rs->Value(3, QStringLiteral("id")), rs->Value(0, QStringLiteral("id")));
  EXPECT_EQ(grid.FooterSum(QStringLiteral("amount")), 400.5);
  // The sum shows every decimal its amounts have, and no noise of the additions.
  rs->SetRecNo(3);
  rs->Edit();
  // Worked: 100 + 250.5 - 50 + 100 + 100.001 = 400.501, so three decimals show.
  rs->SetValue(QStringLiteral("amount"), 100.001);
  rs->Post();
  EXPECT_EQ(grid.FooterText(QStringLiteral("amount")), "400,501");
  SaveGrab(grid, QStringLiteral("GridNavigator"));

  QStringList hooked;
  // The hook runs while CreateHeaderMenu builds the menu, after the grid's own entries, so its
  // action comes last.
  grid.OnHeaderMenu = [&](TQVGridView*, QMenu* AMenu) {
    AMenu->addSeparator();
    hooked << AMenu->addAction(QStringLiteral("Abgerechnete ausblenden"))->text();
  };
  // The menu has no parent, so the unique_ptr owns and deletes it.
  std::unique_ptr<QMenu> menu(grid.CreateHeaderMenu(nullptr));
  EXPECT_EQ(hooked, QStringList{"Abgerechnete ausblenden"});
  EXPECT_EQ(menu->actions().last()->text(), "Abgerechnete ausblenden");
}

// A post the set's check refuses shows the message and takes the user to the field; the row stays.
TEST_F(FormPiecesTest, ARefusedPostFocusesTheFieldAndKeepsTheRow) {
  auto rs = Bookings();
  // Refuses a row whose amount reads 0, naming the amount field and the message. A row that passes
  // leaves AResult as it came.
  rs->OnCheckRecord = [](TQVCustomRecordSet* ASender, int, bool& AResult, int& AField, QString& AMessage) {
    if (ASender->AsFloat(QStringLiteral("amount")) == 0) {
      AResult = false;
      AField = ASender->IndexOfField(QStringLiteral("amount"));
      AMessage = QStringLiteral("Kein Betrag");
    }
  };
  TQVGridView grid;
  grid.SetRecordSet(rs.get());
  grid.resize(700, 300);
  grid.show();
  const int descr = rs->IndexOfField(QStringLiteral("descr")), amount = rs->IndexOfField(QStringLiteral("amount"));
  // The message is scripted before the edit that shows it. TearDown fails the test if it is never
  // used.
  Messages->Expect(QStringLiteral("Kein Betrag"));
  // Clearing amount makes it read 0, so the post after the edit is refused. setData still reports
  // true, and the set stays in rsEdit with the cleared value.
  EXPECT_TRUE(grid.model()->setData(grid.model()->index(0, amount), QVariant(), Qt::EditRole));
  EXPECT_EQ(rs->State(), rsEdit) << "the row stays being edited";
  // The move to the refused field is seen only after pending events run, so currentIndex is
  // checked after processEvents.
  QApplication::processEvents();
  EXPECT_EQ(grid.currentIndex(), grid.model()->index(0, amount));
  grid.model()->setData(grid.model()->index(0, descr), QStringLiteral("changed"), Qt::EditRole);
  // Same row, still in edit. With amount 5 the check passes and Post returns the set to rsBrowse.
  rs->SetValue(QStringLiteral("amount"), 5.0);
  rs->Post();
  EXPECT_EQ(rs->State(), rsBrowse);
}

// The detail viewer: a field view's fields with its captions, a value list as combo box, the edits
// following the active row, a change posted; a settled row and a read-only viewer take no input.
TEST_F(FormPiecesTest, DetailViewerShowsAndEditsTheCurrentRow) {
  auto rs = Bookings();
  TQVDetailViewer viewer;
  viewer.SetRecordSet(rs.get());
  // nothere is no field of the set and is dropped without error. The others keep the given order.
  viewer.SetFields({QStringLiteral("descr"), QStringLiteral("state"), QStringLiteral("kindid"), QStringLiteral("amount"), QStringLiteral("nothere")});
  EXPECT_EQ(viewer.ShownFields(), (QStringList{"descr", "state", "kindid", "amount"}));
  // A field view replaces the list with its own fields, order and captions: amount before descr,
  // captioned Betrag.
  viewer.SetFieldView(QStringLiteral("fp_bookings_short"));
  EXPECT_EQ(viewer.ShownFields(), (QStringList{"amount", "descr"}));
  EXPECT_EQ(viewer.FieldEdit(QStringLiteral("amount"))->CaptionLabel()->text(), "Betrag");
  viewer.SetFields({QStringLiteral("descr"), QStringLiteral("state"), QStringLiteral("valdate")});
  viewer.resize(400, 120);
  viewer.show();
  EXPECT_EQ(viewer.FieldEdit(QStringLiteral("valdate"))->Value().toDate(), QDate(2026, 3, 16)) << "the stored date shows";
  // A value-list field gets a combo box as its editor, showing the value's text: state 0 reads
  // open.
  auto* state = qobject_cast<QComboBox*>(viewer.FieldEdit(QStringLiteral("state"))->Editor());
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->currentText(), "open");
  // Changing the combo alone puts the set into rsEdit. Post then writes state 1 into row 0.
  state->setCurrentIndex(state->findText(QStringLiteral("done")));
  EXPECT_EQ(rs->State(), rsEdit);
  EXPECT_TRUE(viewer.Post());
  EXPECT_EQ(rs->Value(0, QStringLiteral("state")).toLongLong(), 1);

  // The editors follow the active row. Row 1 shows done and is disabled, being the booking with
  // calcpassid 7. Row 2 is editable. SetReadOnly disables it whatever the row.
  rs->SetRecNo(1);
  EXPECT_EQ(state->currentText(), "done");
  EXPECT_FALSE(state->isEnabled()) << "settled";
  rs->SetRecNo(2);
  EXPECT_TRUE(state->isEnabled());
  viewer.SetReadOnly(true);
  EXPECT_FALSE(state->isEnabled());
  SaveGrab(viewer, QStringLiteral("DetailViewer"));
}

// A viewer posting each change at once posts only what the user confirms: Tab and Enter store, a move to a
// button beside the panel leaves the value in the row unstored, and an amount keeps every decimal typed.
TEST_F(FormPiecesTest, DetailViewerPostsOnlyConfirmedValues) {
  auto rs = Bookings();
  // The viewer and a button share one window, so focus can leave the panel for a widget outside
  // it.
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* viewer = new TQVDetailViewer(&window);
  viewer->PostImmediately = true;
  viewer->SetRecordSet(rs.get());
  viewer->SetFields({QStringLiteral("descr"), QStringLiteral("amount")});
  auto* button = new QPushButton(QStringLiteral("Button"), &window);
  layout->addWidget(viewer);
  layout->addWidget(button);
  window.show();
  window.activateWindow();
  // Focus changes and key clicks only take effect in the active window. The test waits for it and
  // stops if it never becomes active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const qint64 id = rs->Value(0, QStringLiteral("id")).toLongLong();
  // Reads a field straight from the database, past the record set, so only values actually posted
  // show. With no matching row it gives an empty string.
  const auto stored = [&](const char* AField) {
    TClientSQL sql(db(), QStringLiteral("fp_bookings"), csaSelect);
    sql.AddField(QLatin1String(AField));
    sql.Filters().AddFilter(QStringLiteral("id"), id);
    sql.Execute();
    return sql.Rows().value(0).value(0).toString();
  };
  auto* descr = qobject_cast<QLineEdit*>(viewer->FieldEdit(QStringLiteral("descr"))->Editor());
  auto* amount = qobject_cast<QLineEdit*>(viewer->FieldEdit(QStringLiteral("amount"))->Editor());
  ASSERT_TRUE(descr && amount);

  descr->setFocus(Qt::MouseFocusReason);
  // Typing marks the editor changed, while the database still holds first.
  QTest::keyClicks(descr, QStringLiteral("-typed"));
  EXPECT_TRUE(viewer->HasEditorChange());
  EXPECT_EQ(stored("descr"), QStringLiteral("first")) << "stored as typed";
  QTest::keyClick(descr, Qt::Key_Tab);  // to the next field of the panel: confirmed
  EXPECT_EQ(stored("descr"), QStringLiteral("first-typed"));
  // Tab also moves the focus on to the amount editor.
  EXPECT_TRUE(amount->hasFocus());

  // Selecting all makes the typed text replace 100,00 rather than add to it.
  amount->selectAll();
  QTest::keyClicks(amount, QStringLiteral("0,001"));
  button->setFocus(Qt::MouseFocusReason);  // beside the panel: in the row, not stored
  EXPECT_EQ(rs->State(), rsEdit);
  // The database still holds the old amount, read back as the text 100.
  EXPECT_EQ(stored("amount"), QStringLiteral("100"));
  // Cancel drops the row's unposted value, and the editor shows the stored amount again as 100,00.
  viewer->Cancel();
  EXPECT_EQ(amount->text(), QStringLiteral("100,00"));

  amount->setFocus(Qt::MouseFocusReason);
  amount->selectAll();
  QTest::keyClicks(amount, QStringLiteral("0,001"));
  // Return confirms. 0,001 is read with the German decimal comma and stored as 0.001, with all
  // three decimals kept.
  QTest::keyClick(amount, Qt::Key_Return);
  EXPECT_EQ(stored("amount"), QStringLiteral("0.001"));
  EXPECT_EQ(amount->text(), QStringLiteral("0,001")) << "shown as stored, not as 0,00";
}

// Dates show in the user's date format (the host's format settings), in German and in English.
TEST_F(FormPiecesTest, DetailViewerShowsDatesInTheUsersFormat) {
  auto rs = Bookings();
  const struct {
    const char* Language;
    TFormatSettings Settings;
    const char* Text;
  } cases[] = {{"de", TFormatSettings::German(), "16.03.2026"}, {"en", TFormatSettings::English(), "16/03/2026"}};
  // The format settings are set before each viewer is built, and the viewer is destroyed at the
  // end of each pass. valdate is 16 March 2026 in both cases, and no show is needed to read the
  // text.
  for (const auto& [language, settings, text] : cases) {
    Main->SetFormatSettings(settings);
    TQVDetailViewer viewer;
    viewer.SetRecordSet(rs.get());
    viewer.SetFields({QStringLiteral("valdate")});
    auto* valdate = qobject_cast<QLineEdit*>(viewer.FieldEdit(QStringLiteral("valdate"))->Editor());
    ASSERT_NE(valdate, nullptr);
    // The German settings give day.month.year with dots; the English ones give day/month/year with
    // slashes.
    EXPECT_EQ(valdate->text(), QLatin1String(text));
    SaveGrab(viewer, QStringLiteral("DetailViewerDate_") + QLatin1String(language));
  }
}

// The ribbon dialog: OK posts in the work state (refused: it stays), Cancel with changes asks first.
class TTestRibbonDialog : public TfrmCVBCustomRibbonBaseDialog {
public:
  using TfrmCVBCustomRibbonBaseDialog::TfrmCVBCustomRibbonBaseDialog;
  // Records whether the work state was active while posting and counts the posts. It returns
  // Accept, so the test decides whether a post succeeds.
  bool PostEdit() override {
    WorkedDuring = TWorkState::Instance().Working();
    ++Posts;
    return Accept;
  }
  bool Accept = true;
  bool WorkedDuring = false;
  int Posts = 0;
};

TEST_F(FormPiecesTest, RibbonDialogPostsOnOkAndAsksBeforeDroppingChanges) {
  // The plugin gets empty class lists; the dialog is built on it with no parent.
  TDataModuleClassList dataModules;
  TPluginFormClassList forms;
  IntfPtr<TClientPluginBaseGUI> plugin(NewInterfaced<TClientPluginBaseGUI>(QStringLiteral("{6B1C0E7A-58D2-4F1B-9C3E-2A7D4E5F6A02}"), nullptr,
                                                                          &dataModules, &forms, true));
  TTestRibbonDialog dialog(plugin.get(), nullptr);
  dialog.AddRibbonGroup(QStringLiteral("Datum"));
  QPushButton* ok = dialog.Buttons()->button(QDialogButtonBox::Ok);
  QPushButton* cancel = dialog.Buttons()->button(QDialogButtonBox::Cancel);
  // Refused first, then accepted.
  dialog.Accept = false;
  // The timers fire only once Execute runs its event loop. At 0 ms, OK is clicked while Accept is
  // false: PostEdit refuses and the dialog stays. At 10 ms, Accept is set and OK is clicked again,
  // so Execute returns 1 after two posts.
  QTimer::singleShot(0, ok, &QPushButton::click);
  QTimer::singleShot(10, [&] {
    dialog.Accept = true;
    ok->click();
  });
  EXPECT_EQ(dialog.Execute(), 1);
  EXPECT_EQ(dialog.Posts, 2);
  EXPECT_TRUE(dialog.WorkedDuring);

  struct TCase {
    const char* Name;
    int Answer;
    int Result;
    int Posts;
  };
  // Cancel on a modified dialog asks AskSaveText. Yes posts once and ends with result 1, as OK
  // does. No drops the changes without a post and ends with result 2.
  for (const TCase& c : {TCase{"Yes posts", mrYes, 1, 1}, TCase{"No drops", mrNo, 2, 0}}) {
    SCOPED_TRACE(c.Name);
    dialog.Posts = 0;
    // Posts is reset and the dialog is marked modified for each case, so each Cancel has changes
    // to ask about.
    dialog.SetModified();
    Messages->Expect(TfrmCVBCustomRibbonBaseDialog::AskSaveText(), c.Answer);
    QTimer::singleShot(0, cancel, &QPushButton::click);
    EXPECT_EQ(dialog.Execute(), c.Result);
    EXPECT_EQ(dialog.Posts, c.Posts);
  }
  SaveGrab(dialog, QStringLiteral("RibbonDialog"));
}

// The breadcrumb tree edit: several rows chosen show their paths; colours as icons; one row without
// multi-selection.
TEST_F(FormPiecesTest, BreadcrumbTreeEditChoosesRows) {
  TQVBreadcrumbTreeEdit edit;
  // Each item is id, parent id, caption and colour. Risiko lies under Leben, and Kfz is a second
  // root.
  edit.SetItems({{1, 0, QStringLiteral("Leben"), 0xff0000}, {2, 1, QStringLiteral("Risiko"), 0}, {3, 0, QStringLiteral("Kfz"), 0x00ff00}});
  // Id 99 is no item and is dropped; the given order is kept.
  edit.SetSelectedIDs({2, 3, 99});
  EXPECT_EQ(edit.SelectedIDs(), (QList<qint64>{2, 3}));
  // Each chosen row shows as its path from the root, joined by " > ". Rows are separated by "; ".
  EXPECT_EQ(edit.Text(), "Leben > Risiko; Kfz");
  QTreeWidgetItem* first = edit.Tree()->topLevelItem(0);
  // Leben's colour 0xff0000 gives its row an icon.
  EXPECT_FALSE(first->icon(0).isNull());
  // Ticking in the tree adds id 1 at the end, so the list keeps the order of choosing.
  first->setCheckState(0, Qt::Checked);
  EXPECT_EQ(edit.SelectedIDs(), (QList<qint64>{2, 3, 1}));
  // Turning multi-selection off keeps only the first chosen id, 2.
  edit.SetMultiSelect(false);
  EXPECT_EQ(edit.SelectedIDs(), (QList<qint64>{2}));
  edit.resize(300, 30);
  edit.show();
  SaveGrab(edit, QStringLiteral("BreadcrumbTreeEdit"));
}

// A module's pop-up menu as a Qt menu: sub-menus, separators, check marks, clicks; filled again before it
// shows.
TEST(PopupMenuWidget, ShowsTheModulesItemsAndRunsTheirClicks) {
  // A plain TEST without the fixture, so it makes its own QApplication.
  QApplication app(argc, argv);
  TQVPopupMenu popup;
  QStringList clicked;
  // Builds one item, attaches it under AParent and returns the pointer Add gives back. Each click
  // appends the item's caption to clicked.
  const auto add = [&](TQVMenuItem& AParent, const QString& ACaption, bool AChecked = false) {
    auto item = popup.NewItem(true);
    item->Caption = ACaption;
    item->Checked = AChecked;
    item->OnClick = [&clicked](TQVMenuItem* ASender) { clicked << ASender->Caption; };
    return AParent.Add(std::move(item));
  };
  TQVMenuItem* states = add(popup.Root, QStringLiteral("Status ändern"));
  add(*states, QStringLiteral("Aktiv"));
  // A caption of "-" becomes a separator, as the check on action 1 shows.
  add(popup.Root, QStringLiteral("-"));
  add(popup.Root, QStringLiteral("Gekündigte ausblenden"), true);
  TQVPopupMenuWidget menu(popup);
  int fills = 0;
  menu.OnPopup = [&] { ++fills; };
  ASSERT_EQ(menu.actions().size(), 3);
  EXPECT_TRUE(menu.actions()[1]->isSeparator());
  EXPECT_TRUE(menu.actions()[2]->isChecked());
  QMenu* sub = menu.actions()[0]->menu();
  ASSERT_NE(sub, nullptr);
  // Triggering an action runs its item's OnClick, in the sub-menu as at the top.
  sub->actions()[0]->trigger();
  menu.actions()[2]->trigger();
  EXPECT_EQ(clicked, (QStringList{"Aktiv", "Gekündigte ausblenden"}));
  // A change on the item reaches the action only when the menu is about to show. aboutToShow fills
  // the menu again, runs OnPopup once and clears the check mark.
  popup.Root.Item(2)->Checked = false;
  Q_EMIT menu.aboutToShow();
  EXPECT_EQ(fills, 1);
  EXPECT_FALSE(menu.actions()[2]->isChecked());
}

// Report information by number: the newest handler of the number that handles the query answers.
TEST(ReportInformation, TheFormsHandlerOfTheNumberAnswers) {
  // Two handlers on number 9903. Each answers only its own query and leaves other queries
  // unhandled.
  TReportInformationRegistration contracts(9903, [](TReportInformationRequest& ARequest) {
    if (ARequest.Query != u"Contract") return;
    ARequest.Answer = qint64(41);
    ARequest.Handled = true;
  });
  TReportInformationRegistration claims(9903, [](TReportInformationRequest& ARequest) {
    if (ARequest.Query != u"Claim") return;
    ARequest.Answer = qint64(7);
    ARequest.Handled = true;
  });
  const struct {
    int Number;
    const char* Query;
    bool Handled;
    qint64 Answer;
  } cases[] = {{9903, "Contract", true, 41}, {9903, "Claim", true, 7}, {9903, "Person", false, 0}, {4012, "Claim", false, 0}};
  for (const auto& c : cases) {
    TReportInformationRequest request{c.Number, QLatin1String(c.Query)};
    EXPECT_EQ(TReportInformationRegistration::Ask(request), c.Handled) << c.Query;
    EXPECT_EQ(request.Answer.toLongLong(), c.Answer) << c.Query;
  }
}

// The thirteen presets counted from the host clock (Wednesday 18 March 2026; weeks start on Monday).
TEST(PeriodPresetFilter, PresetsCountFromTheHostClock) {
  // The date part is Wednesday 18 March 2026; the added fraction shows that the time of day does
  // not move any day.
  const TDateTime now = EncodeDate(2026, 3, 18) + 0.75;
  const struct {
    int Preset;
    TDateTime From, To;
  } cases[] = {
      {TCVBPeriodPresetFilter::ppNextDay, EncodeDate(2026, 3, 19), EncodeDate(2026, 3, 19)},
      {TCVBPeriodPresetFilter::ppToday, EncodeDate(2026, 3, 18), EncodeDate(2026, 3, 18)},
      {TCVBPeriodPresetFilter::ppYesterday, EncodeDate(2026, 3, 17), EncodeDate(2026, 3, 17)},
      {TCVBPeriodPresetFilter::ppNextWeek, EncodeDate(2026, 3, 23), EncodeDate(2026, 3, 29)},
      {TCVBPeriodPresetFilter::ppThisWeek, EncodeDate(2026, 3, 16), EncodeDate(2026, 3, 22)},
      {TCVBPeriodPresetFilter::ppLastWeek, EncodeDate(2026, 3, 9), EncodeDate(2026, 3, 15)},
      {TCVBPeriodPresetFilter::ppNextMonth, EncodeDate(2026, 4, 1), EncodeDate(2026, 4, 30)},
      {TCVBPeriodPresetFilter::ppThisMonth, EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31)},
      {TCVBPeriodPresetFilter::ppLastMonth, EncodeDate(2026, 2, 1), EncodeDate(2026, 2, 28)},
      {TCVBPeriodPresetFilter::ppNextYear, EncodeDate(2027, 1, 1), EncodeDate(2027, 12, 31)},
      {TCVBPeriodPresetFilter::ppThisYear, EncodeDate(2026, 1, 1), EncodeDate(2026, 12, 31)},
      {TCVBPeriodPresetFilter::ppLastYear, EncodeDate(2025, 1, 1), EncodeDate(2025, 12, 31)},
      {TCVBPeriodPresetFilter::ppAll, MinDateTime, MinDateTime},
  };
  // Each preset gives a range of whole days. This week runs Monday 16 to Sunday 22 March. Last
  // month runs 1 to 28 February, as 2026 is no leap year. ppAll answers MinDateTime at both ends.
  for (const auto& c : cases) {
    SCOPED_TRACE(TCVBPeriodPresetFilter::PresetCaption(c.Preset, QStringLiteral("en")).toStdString());
    TDateTime from = 0, to = 0;
    ASSERT_TRUE(TCVBPeriodPresetFilter::PresetPeriod(c.Preset, now, from, to));
    EXPECT_EQ(from, c.From);
    EXPECT_EQ(to, c.To);
  }
  // An unknown preset, 13, is refused and leaves from at its old value 1.
  TDateTime from = 1, to = 2;
  EXPECT_FALSE(TCVBPeriodPresetFilter::PresetPeriod(13, now, from, to));
  EXPECT_EQ(from, 1);
}

// The stock controls on the bar: the period over ticked date fields (one side open), the breadcrumb's
// rows; clearing; their blocks stored and read back.
TEST_F(FormPiecesTest, StockFilterControlsNarrowTheRowsAndComeBackStored) {
  auto rs = Bookings();
  TCVBRecordFilterBar bar(*rs, QStringLiteral("fpForm"));
  auto period = std::make_shared<TCVBPeriodPresetFilter>();
  // Reads the table's date fields; valdate is the only one, so Fields has one entry.
  period->LoadFields(db(), QStringLiteral("fp_bookings"));
  ASSERT_EQ(period->Fields.size(), 1);
  // The factories that build each control's widget; both are set before the bar widget below is
  // built.
  period->CreateWidget = CreatePeriodPresetWidget;
  auto kinds = std::make_shared<TCVBBreadcrumbFilter>(QStringLiteral("kindid"));
  kinds->Items = {{Kinds[0], 0, QStringLiteral("Zins"), 0}, {Kinds[1], 0, QStringLiteral("Gebühr"), 0}};
  kinds->CreateWidget = CreateBreadcrumbFilterWidget;
  bar.AddCustomControl(QStringLiteral("period"), QStringLiteral("Zeitraum"), period);
  bar.AddCustomControl(QStringLiteral("kinds"), QStringLiteral("Art"), kinds);
  TCVBRecordFilterBarWidget widget(bar);
  widget.resize(800, 200);
  widget.show();
  // Runs the filters and returns the descr of each row left, in id order.
  const auto ids = [&] {
    bar.ExecuteFilters();
    QStringList texts;
    for (int row = 0; row < rs->RecordCount(); ++row) texts << rs->Value(row, QStringLiteral("descr")).toString();
    return texts;
  };
  EXPECT_EQ(ids(), (QStringList{"first", "second", "third"}));
  // This week is 16 to 22 March. Only first, dated 16 March, falls in it; the other two have no
  // date.
  period->Preset = TCVBPeriodPresetFilter::ppThisWeek;
  EXPECT_EQ(ids(), (QStringList{"first"}));
  // Fixed false switches to the variable bounds. From 17 March with no end excludes first and both
  // undated rows, leaving none.
  period->Fixed = false;
  period->VariableFrom = EncodeDate(2026, 3, 17);  // open at the end
  EXPECT_EQ(ids(), QStringList{});
  // MinDateTime leaves the start open; the end of 16 March keeps first.
  period->VariableFrom = MinDateTime;
  period->VariableTo = EncodeDate(2026, 3, 16);  // open at the start; rows without date stay out
  EXPECT_EQ(ids(), (QStringList{"first"}));
  // With the period cleared, the kind alone decides: Kinds[1] is the second booking's.
  period->Clear();
  kinds->ChosenIDs = {Kinds[1]};
  EXPECT_EQ(ids(), (QStringList{"second"}));
  SaveGrab(widget, QStringLiteral("FilterControls"));

  TLocalSettings settings(db(), 1);
  period->Fixed = false;
  period->VariableTo = EncodeDate(2026, 3, 16);
  // Stores the period's variable end and the chosen kind. ClearAllFilters empties the kinds and
  // sets the period back to Fixed, and Restore brings both back.
  bar.Store(settings);
  bar.ClearAllFilters();
  EXPECT_TRUE(kinds->ChosenIDs.isEmpty());
  EXPECT_TRUE(period->Fixed);
  ASSERT_TRUE(bar.Restore(settings));
  EXPECT_EQ(kinds->ChosenIDs, QList<qint64>{Kinds[1]});
  EXPECT_FALSE(period->Fixed);
  EXPECT_EQ(period->VariableTo, EncodeDate(2026, 3, 16));
}

// The progress display: a window of its own, position and text shown, the user's cancel answered false.
TEST_F(FormPiecesTest, ProgressDisplayShowsAndAnswersTheCancel) {
  TQtProgressService progress;
  // A progress from 0 to 10 with a window of its own. Update answers true while the user has not
  // cancelled.
  const int handle = progress.Open(QStringLiteral("Abrechnung"), 0, 10, true);
  ASSERT_TRUE(progress.IsShown(handle));
  EXPECT_TRUE(progress.Update(handle, 4, 10, QStringLiteral("Vertrag 4")));
  QProgressDialog* window = progress.Window(handle);
  EXPECT_EQ(window->value(), 4);
  EXPECT_EQ(window->labelText(), "Vertrag 4");
  SaveGrab(*window, QStringLiteral("Progress"));
  // After the window's cancel, the next Update returns false, so a loop calling Update can stop.
  // Close then hides the window.
  window->cancel();
  EXPECT_FALSE(progress.Update(handle, 5, 10, {}));
  progress.Close(handle);
  EXPECT_FALSE(progress.IsShown(handle));
  // A maximum of five billion is beyond QProgressDialog's int range, so the window shows the
  // position scaled: 2.5 of 5 billion, half the range, reads 500.
  const int big = progress.Open(QStringLiteral("Viele"), 0, 5'000'000'000LL, false);
  EXPECT_TRUE(progress.Update(big, 2'500'000'000LL, 5'000'000'000LL, {}));
  EXPECT_EQ(progress.Window(big)->value(), 500);
  progress.Close(big);
}

}  // namespace

namespace {

// The documents of a booking: its folder's files, opened by a double click through the host; nothing
// outside the folder opens (a path leading out, a link leading out); a booking without documents and no
// booking show the text.
TEST_F(FormPiecesTest, RessourceViewerListsAndOpensTheRecordsDocumentsOnly) {
  QTemporaryDir documents;
  // The temporary folder becomes the documents root for this test through NWM_DOCUMENTS_DIR, and
  // it is removed with the QTemporaryDir at the end.
  qputenv("NWM_DOCUMENTS_DIR", documents.path().toUtf8());
  // The scripted file choice service records each file the host is asked to open. Main owns it,
  // and opened keeps a pointer to read the list.
  auto files = std::make_unique<TScriptedFileChoiceService>();
  TScriptedFileChoiceService* opened = files.get();
  Main->SetFileChoice(std::move(files));
  TDocAdminPlugin folder;
  folder.SetPathToRecordDocuments(QStringLiteral("@table:fp_bookings"), 1, QString(), true);
  const auto write = [](const QString& AFile) {
    QFile file(AFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  };
  // Puts one document in booking 1's folder and one file outside it in the root. The link inside
  // the folder points to the outside file.
  write(folder.Path() + QStringLiteral("/Vertrag.pdf"));
  write(documents.path() + QStringLiteral("/other.txt"));
  ASSERT_TRUE(QFile::link(documents.path() + QStringLiteral("/other.txt"), folder.Path() + QStringLiteral("/link.txt")));

  TQVRessourceViewer viewer;
  viewer.resize(300, 160);
  viewer.show();
  viewer.LoadResources(QStringLiteral("fp_bookings"), 1);
  ASSERT_TRUE(viewer.HasResources());
  EXPECT_TRUE(viewer.View()->isVisible());
  QTreeView* view = viewer.View();
  // The folder's rows arrive later, so the test waits until both entries, Vertrag.pdf and
  // link.txt, are listed. Their order is not fixed, so the loop looks the contract up by name.
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.Model()->rowCount(view->rootIndex()) == 2; }));
  QModelIndex contract;
  for (int row = 0; row < 2; ++row)
    if (viewer.Model()->index(row, 0, view->rootIndex()).data().toString() == u"Vertrag.pdf") contract = viewer.Model()->index(row, 0, view->rootIndex());
  ASSERT_TRUE(contract.isValid());
  SaveGrab(viewer, QStringLiteral("ressourceviewer"));
  const QRect cell = view->visualRect(contract);
  // A click selects the cell. The double click then opens it through the host's file service, by
  // its canonical path.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(opened->Opened(), QStringList{QFileInfo(folder.Path() + QStringLiteral("/Vertrag.pdf")).canonicalFilePath()});

  // Each of these must throw a user message. The cases are a relative path leading up out of the
  // folder, the link whose target lies outside, an absolute path outside, and a file that does not
  // exist.
  for (const QString& outside : {QStringLiteral("../../other.txt"), QStringLiteral("link.txt"), documents.path() + QStringLiteral("/other.txt"),
                                 QStringLiteral("missing.pdf")})
    EXPECT_THROW(viewer.OpenResource(outside), EQVUserMessageException) << outside.toStdString();
  // None of the refused paths reached the file service.
  EXPECT_EQ(opened->Opened().size(), 1);

  // Booking 2 has no documents, and id 0 is no booking. Both show the empty label with a default
  // text, and nothing can be opened.
  for (qint64 id : {2, 0}) {
    viewer.LoadResources(QStringLiteral("fp_bookings"), id);
    EXPECT_FALSE(viewer.HasResources());
    EXPECT_TRUE(viewer.EmptyLabel()->isVisible());
    EXPECT_FALSE(viewer.EmptyLabel()->text().isEmpty());
    EXPECT_THROW(viewer.OpenResource(QStringLiteral("Vertrag.pdf")), EQVUserMessageException);
  }
  viewer.SetEmptyText(QStringLiteral("<none>"));
  EXPECT_EQ(viewer.EmptyLabel()->text(), QStringLiteral("<none>"));
  // The variable is removed so later tests do not see the temporary folder.
  qunsetenv("NWM_DOCUMENTS_DIR");
}

}  // namespace
