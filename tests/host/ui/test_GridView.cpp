// The grid over a record set, offscreen: current row and selection follow the record set, settled rows
// stay read-only, actions from buttons and keys, the user's columns and views come back through the header
// menu, the caption row over column groups, the grid prints; message dialogs asked from a worker; choice
// cells name and store "every"/"none"; a refused commit is shown once after it, the row and value kept.
#include "host/ui/ClientApplication.h"
#include "host/ui/CVBRecordFilterBarWidget.h"
#include "host/ui/QVDetailViewer.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVGroupHeaderView.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/QtMessageService.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/framework/CVBRecordFilterBar.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/LocalSettings.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"

#include "support/TestDatabase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QHeaderView>
#include <QColor>
#include <QContextMenuEvent>
#include <QImage>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace {

// The fixture's TClientApplication is built from these on every test, and Qt keeps a reference to
// argc and the argv pointers for the application's whole life, so both sit in static storage that
// outlives each instance.
int argc = 1;
char name[] = "test";
char* argv[] = {name, nullptr};

// The host's message service for one test: every dialog scripted.
struct ScriptedHost {
  // The raw pointer is taken before the service is moved into Main, since the unique_ptr is empty
  // afterwards; Main keeps ownership, and installing Main as the host interface sends the dialogs
  // of the code under test to this script.
  ScriptedHost() {
    auto messages = std::make_unique<TScriptedMessageService>();
    Messages = messages.get();
    Main->SetMessages(std::move(messages));
    SetHostMainInterface(Main.get());
  }
  // Fails the test, listing the texts, when an expected dialog never came; the host interface is
  // cleared before Main goes away so nothing is left pointing at it.
  ~ScriptedHost() {
    EXPECT_TRUE(Messages->Unanswered().isEmpty()) << Messages->Unanswered().join(", ").toStdString();
    SetHostMainInterface(nullptr);
  }
  IntfPtr<THostMainInterface> Main{NewInterfaced<THostMainInterface>()};
  // Non-owning: the service belongs to Main and is only valid while Main holds it.
  TScriptedMessageService* Messages;
};

// The cell editor the grid shows (closed ones wait for their deletion).
QLineEdit* OpenCellEditor(TQVGridView& AGrid) {
  // Qt closes an editor by hiding it and deletes it later, so several QLineEdit children can exist
  // at once and only a visible one is the open editor; nullptr means no cell is being edited.
  for (QLineEdit* editor : AGrid.viewport()->findChildren<QLineEdit*>())
    if (editor->isVisible()) return editor;
  return nullptr;
}

// Opens the header's menu as a right click does.
QMenu* OpenHeaderMenu(TQVGridView& AGrid) {
  // The point (5, 5) lies in the header's first visible section; sendEvent delivers synchronously,
  // so the grid's handler has already run when findChild looks the menu up by name, and findChild
  // yields nullptr if no such menu was made. The caller deletes the menu.
  QWidget* header = AGrid.horizontalHeader()->viewport();
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), header->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(header, &event);
  return AGrid.findChild<QMenu*>(QStringLiteral("gridHeaderMenu"));
}

// Exact text match on this menu's own actions only, not on its sub-menus; the first match wins,
// and nullptr means none.
QAction* MenuEntry(QMenu* AMenu, const QString& AText) {
  for (QAction* action : AMenu->actions())
    if (action->text() == AText) return action;
  return nullptr;
}

// Chooses an entry of the header menu (or of one of its sub-menus), then lets the menu go.
void ChooseFromHeaderMenu(TQVGridView& AGrid, const QStringList& APath) {
  QMenu* menu = OpenHeaderMenu(AGrid);
  ASSERT_NE(menu, nullptr);
  QMenu* level = menu;
  // Each path element but the last must open a sub-menu to search next, and the last is triggered,
  // so {"Views", "Wide"} opens Views and triggers Wide. A failed ASSERT returns from this helper
  // only.
  for (int i = 0; i < APath.size(); ++i) {
    QAction* entry = MenuEntry(level, APath[i]);
    ASSERT_NE(entry, nullptr) << APath.join(" > ").toStdString();
    ASSERT_TRUE(entry->isEnabled()) << APath.join(" > ").toStdString();
    if (i + 1 < APath.size()) {
      level = entry->menu();
      ASSERT_NE(level, nullptr);
    } else {
      entry->trigger();
    }
  }
  // Deleting the menu keeps a later findChild by the same object name from returning this menu
  // instead of the fresh one.
  delete menu;
}

// Answers the next name dialog with the text.
void AnswerNameDialog(const QString& AName) {
  // Zero-delay timer: the lambda runs at the next event-loop turn, which is inside the modal name
  // dialog's own loop opened by the menu action, so this must be called before that action is
  // triggered. A failed ASSERT here leaves only the lambda.
  QTimer::singleShot(0, [AName] {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->setTextValue(AName);
    dialog->accept();
  });
}

// Each test gets the framework, users and grid catalogues, its own application and four rows in
// nwm_gridrows; the English override makes captions and messages match the English strings
// compared below, and TearDown clears it again.
class GridViewTest : public DbTest {
protected:
  QStringList Catalogues() const override {
    return {QStringLiteral(":/nwm/catalogue/framework.json"), QStringLiteral(":/nwm/catalogue/users.json"),
            QStringLiteral("tests/host/ui/catalogues/grid.json")};
  }
  void SetUp() override {
    DbTest::SetUp();
    TCVBLang::SetLanguageOverride(QStringLiteral("en"));
    // Inserted in id order: i = 3 gives "row 3" with 300.0, so ordering by id puts "row N" at row
    // N - 1, and the last amount, 400, is what the PDF test finds as "400,00".
    for (int i = 1; i <= 4; ++i) {
      TClientSQL sql(db(), QStringLiteral("nwm_gridrows"), csaInsert);
      sql.AddField(QStringLiteral("name"), QStringLiteral("row %1").arg(i));
      sql.AddField(QStringLiteral("amount"), 100.0 * i);
      sql.Execute();
    }
  }
  void TearDown() override {
    TCVBLang::SetLanguageOverride({});
    DbTest::TearDown();
  }
  // One application per test, built from the static argc/argv after the DbTest base.
  TClientApplication FApp{argc, argv};
};

// Messages as the client shows them: a dialog of its own, with its own event loop (which, shown inside
// Qt's commit of a cell editor, took the focus from the editor and let Qt close and free it meanwhile).
class TModalMessages : public IMessageService {
public:
  // Unlike the scripted service, every message here runs a real modal QDialog with its own event
  // loop, so code that shows a message mid-operation is re-entered by event processing as in the
  // client; ShowMessage goes through MessageDlg so both are recorded alike.
  void ShowMessage(TMsgDlgType, const QString& AText) override { MessageDlg(AText, mtError, mbOK); }
  int MessageDlg(const QString& AText, TMsgDlgType, TMsgDlgButtons) override {
    Shown << AText;
    QDialog dialog(QApplication::activeWindow());
    // The timer is owned by the dialog and dies with it; after 10 ms it accepts, ending exec().
    // Every call answers mrOk whatever buttons were asked for.
    QTimer::singleShot(10, &dialog, &QDialog::accept);
    dialog.exec();
    return mrOk;
  }
  // Texts in the order shown; tests check both their count and their content.
  QStringList Shown;
};

QComboBox* OpenChoiceEditor(TQVGridView& AGrid) {
  // Only combo boxes named "choiceEditor" count, and, as with line edits, hidden ones waiting for
  // deletion are skipped.
  for (QComboBox* editor : AGrid.viewport()->findChildren<QComboBox*>(QStringLiteral("choiceEditor")))
    if (editor->isVisible()) return editor;
  return nullptr;
}

// The centre of a cell in the grid's viewport.
QPoint CellCentre(TQVGridView& AGrid, int ARow, int AColumn) { return AGrid.visualRect(AGrid.model()->index(ARow, AColumn)).center(); }

TEST_F(GridViewTest, CurrentRowAndSelectionFollowTheRecordSet) {
  // Ordered by id, so row N holds "row N+1".
  TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
  rs.AddOrder(QStringLiteral("id"));
  rs.Open();
  TQVGridView grid;
  grid.SetRecordSet(&rs);
  grid.show();
  EXPECT_EQ(grid.currentIndex().row(), 0);
  // Record set to grid: the grid's current row follows RecNo.
  rs.SetRecNo(2);
  EXPECT_EQ(grid.currentIndex().row(), 2);
  // Grid to record set: a new current index moves RecNo to its row, whatever the column.
  grid.setCurrentIndex(grid.model()->index(1, 1));
  EXPECT_EQ(rs.RecNo(), 1);
  // Select with Rows adds row 3 to the current row's selection instead of replacing it, so the
  // record set reports rows 1 and 3.
  grid.selectionModel()->select(grid.model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(rs.SelectedRecNos(), (QList<int>{1, 3}));
  // The current record is "row 2"; afterwards the current index stays on row 1, which now shows
  // "row 3" in column 1.
  rs.Delete();  // row 1: the rest move down
  EXPECT_EQ(grid.model()->rowCount(), 3);
  EXPECT_EQ(grid.currentIndex().row(), 1);
  EXPECT_EQ(grid.model()->data(grid.model()->index(1, 1)).toString(), "row 3");
}

TEST_F(GridViewTest, ASettledRowIsReadOnly) {
  // Two bookings in id order: calcpassid 0 leaves row 0 open, 5 marks row 1 settled.
  for (int pass : {0, 5}) {
    TClientSQL sql(db(), QStringLiteral("nwm_gridbookings"), csaInsert);
    sql.AddField(QStringLiteral("amount"), 1.0);
    sql.AddField(QStringLiteral("calcpassid"), pass);
    sql.Execute();
  }
  TQVRecordSet rs(db(), QStringLiteral("nwm_gridbookings"));
  rs.AddOrder(QStringLiteral("id"));
  rs.Open();
  TQVGridView grid;
  grid.SetRecordSet(&rs);
  const int amount = rs.IndexOfField(QStringLiteral("amount"));
  EXPECT_TRUE(grid.model()->flags(grid.model()->index(0, amount)) & Qt::ItemIsEditable);
  EXPECT_FALSE(grid.model()->flags(grid.model()->index(1, amount)) & Qt::ItemIsEditable);
  // setData on the settled row reports failure and the record keeps 1.0.
  EXPECT_FALSE(grid.model()->setData(grid.model()->index(1, amount), 2.0));
  EXPECT_EQ(rs.Value(1, QStringLiteral("amount")).toDouble(), 1.0);
  // The Delete key does not change it, and the edit action is off on it.
  ScriptedHost host;
  grid.AddUserButton(QStringLiteral("Edit"), rsactEdit);
  grid.setCurrentIndex(grid.model()->index(1, amount));
  // Expect scripts the next dialog by its text; the Delete key on the settled row must show the
  // "may not be deleted" message, or the host's destructor fails the test.
  host.Messages->Expect(QStringLiteral("may not be deleted"));
  QTest::keyClick(&grid, Qt::Key_Delete);
  // The edit button follows the current row: off on the settled row, on again for row 0, off once
  // the settled row is current again.
  EXPECT_FALSE(grid.UserButton(0)->isEnabled());
  grid.setCurrentIndex(grid.model()->index(0, amount));
  EXPECT_TRUE(grid.UserButton(0)->isEnabled());
  grid.setCurrentIndex(grid.model()->index(1, amount));
  host.Messages->Expect(QStringLiteral("may not be changed"));
  // DoAction answers false after the message; the unchanged row count and browse state show that
  // neither the Delete key nor the edit changed anything.
  EXPECT_FALSE(grid.DoAction(rsactEdit));
  EXPECT_EQ(rs.RecordCount(), 2);
  EXPECT_EQ(rs.State(), rsBrowse);
}

TEST_F(GridViewTest, WidthsHiddenColumnsAndANamedViewComeBackAfterReopening) {
  // The local settings of user 1 outlive both grids, so what the first grid saves is what the
  // second one loads.
  TLocalSettings settings(db(), 1);
  {
    TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
    rs.Open();
    TQVGridView grid;
    grid.SetRecordSet(&rs);
    QHeaderView* header = grid.horizontalHeader();
    // The host's columns start hidden.
    for (const char* host : {"id", "rowversion"}) EXPECT_TRUE(header->isSectionHidden(rs.IndexOfField(QLatin1String(host)))) << host;
    EXPECT_FALSE(header->isSectionHidden(rs.IndexOfField(QStringLiteral("ownerid"))));
    // Three changes to bring back later: name 133 px wide, flag hidden, amount moved to the first
    // visual position.
    header->resizeSection(rs.IndexOfField(QStringLiteral("name")), 133);
    header->setSectionHidden(rs.IndexOfField(QStringLiteral("flag")), true);
    header->moveSection(header->visualIndex(rs.IndexOfField(QStringLiteral("amount"))), 0);
    grid.Settings().Save(settings, QStringLiteral("test.grid"));
    // A copy of the saved layout with its first column narrowed; the last check finds amount at 61
    // px, so Columns[0] is the column moved to the front.
    TGridSettings narrow = grid.Settings();
    narrow.Columns[0].Width = 61;
    TGridSettings::SavePreset(settings, QStringLiteral("test.grid"), QStringLiteral("Narrow"), narrow);
  }
  // A fresh record set and grid with no stores attached show the default layout until the stored
  // settings are applied.
  TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
  rs.Open();
  TQVGridView grid;
  grid.SetRecordSet(&rs);
  TGridSettings stored;
  ASSERT_TRUE(stored.Load(settings, QStringLiteral("test.grid")));
  grid.ApplySettings(stored);
  QHeaderView* header = grid.horizontalHeader();
  EXPECT_EQ(header->sectionSize(rs.IndexOfField(QStringLiteral("name"))), 133);
  EXPECT_TRUE(header->isSectionHidden(rs.IndexOfField(QStringLiteral("flag"))));
  EXPECT_EQ(header->logicalIndex(0), rs.IndexOfField(QStringLiteral("amount")));
  TGridSettings preset;
  // The same local store is passed in both store places; the preset was saved only there.
  ASSERT_TRUE(TGridSettings::LoadPreset(settings, settings, QStringLiteral("test.grid"), QStringLiteral("Narrow"), preset));
  grid.ApplySettings(preset);
  EXPECT_EQ(header->sectionSize(rs.IndexOfField(QStringLiteral("amount"))), 61);
}

TEST_F(GridViewTest, ButtonsAndKeysRaiseTheRecordSetsActionsAndARefusalChangesNothing) {
  // Declared first, so it is destroyed last, after the grid and record set, and checks at the very
  // end that every scripted dialog came.
  ScriptedHost host;
  TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
  rs.AddOrder(QStringLiteral("id"));
  rs.Open();
  QList<int> actions, done;
  bool refuseDelete = false;
  // OnAction sees each action before it runs; throwing from it refuses the action, which is how
  // the refused delete below is made.
  rs.OnAction = [&](TQVCustomRecordSet*, int AAction) {
    actions << AAction;
    if (AAction == rsactDelete && refuseDelete) throw Exception(QStringLiteral("This row is kept"));
  };
  // Only actions that finished successfully land in done.
  rs.OnAfterAction = [&](TQVCustomRecordSet*, int AAction, qint64, bool AResult) {
    if (AResult) done << AAction;
  };
  TQVGridView grid;
  grid.SetRecordSet(&rs);
  QList<int> tags;
  // The final tags {7, 7} show that the three action buttons never reach this handler; only the
  // tag-7 button does.
  grid.OnUserButtonClick = [&](TQVGridView*, int ATag) { tags << ATag; };
  grid.AddUserButton(QStringLiteral("New"), rsactAppend);
  grid.AddUserButton(QStringLiteral("Delete"), rsactDelete);
  grid.AddUserButton(QStringLiteral("Edit"), rsactEdit);
  // Action 0 with tag 7 and Ctrl+O as its key: a button that raises no record-set action, only
  // OnUserButtonClick.
  grid.AddUserButton(QStringLiteral("Open"), 0, 7, QKeySequence(Qt::CTRL | Qt::Key_O));
  grid.resize(700, 300);
  grid.show();
  // Keys and shortcuts reach the grid only once its window is active and the grid has the focus.
  grid.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
  grid.setFocus();
  ASSERT_TRUE(grid.UserButton(0)->isVisible());
  // The button bar must lie wholly below the rows: its top, mapped into grid coordinates, is at or
  // under the viewport's bottom.
  EXPECT_LE(grid.viewport()->geometry().bottom(), grid.UserButton(0)->mapTo(&grid, QPoint(0, 0)).y()) << "the bar sits under the rows";
  const int name = rs.IndexOfField(QStringLiteral("name"));

  // Insert appends a row and opens its first cell; leaving the row posts it.
  QTest::keyClick(&grid, Qt::Key_Insert);
  // Insert starts an append: the model gains a fifth row, the record set enters rsInsert, and the
  // new row's first cell editor opens.
  ASSERT_EQ(rs.State(), rsInsert);
  EXPECT_EQ(grid.model()->rowCount(), 5);
  QLineEdit* editor = OpenCellEditor(grid);
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("row 5"));
  // Moving the current index to another row posts the insert with the editor's text; CountRows
  // then counts 5 and RecNo follows to row 0.
  grid.setCurrentIndex(grid.model()->index(0, name));
  EXPECT_EQ(rs.State(), rsBrowse);
  EXPECT_EQ(rs.CountRows(), 5);
  EXPECT_EQ(rs.Value(4, QStringLiteral("name")).toString(), "row 5");
  EXPECT_EQ(rs.RecNo(), 0);

  // A button of the owner's (clicked, then by its key) reports its tag; the delete button asks, then deletes the current row.
  grid.UserButton(3)->click();
  QTest::keyClick(&grid, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(tags, (QList<int>{7, 7}));
  // The delete button asks first; Yes deletes current row 0, "row 1", so "row 2" moves up to row
  // 0.
  host.Messages->Expect(QStringLiteral("Delete"), mrYes);
  grid.UserButton(1)->click();
  EXPECT_EQ(rs.RecordCount(), 4);
  EXPECT_EQ(rs.Value(0, QStringLiteral("name")).toString(), "row 2");

  // A refused delete (the Delete key) shows why and keeps its row; "No" deletes nothing either.
  refuseDelete = true;
  // Scripted in the order expected: the confirmation answered Yes, then OnAction's exception text
  // shown as the refusal. The No on the second Delete stops before OnAction, since the action list
  // ends up with only two deletes.
  host.Messages->Expect(QStringLiteral("Delete"), mrYes);
  host.Messages->Expect(QStringLiteral("This row is kept"));
  QTest::keyClick(&grid, Qt::Key_Delete);
  host.Messages->Expect(QStringLiteral("Delete"), mrNo);
  QTest::keyClick(&grid, Qt::Key_Delete);
  EXPECT_EQ(rs.RecordCount(), 4);
  EXPECT_EQ(rs.CountRows(), 4);
  EXPECT_EQ(grid.model()->data(grid.model()->index(0, name)).toString(), "row 2");
  // Four dialogs in all: three delete confirmations and one refusal.
  EXPECT_EQ(host.Messages->Shown().size(), 4);

  // The edit button edits the current row; Esc closes the cell, a second Esc drops the change.
  grid.UserButton(2)->click();
  ASSERT_EQ(rs.State(), rsEdit);
  editor = OpenCellEditor(grid);
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("changed"));
  // The first Esc goes to the editor and only closes the cell; the second goes to the grid and
  // cancels the row's edit, so "changed" is never stored.
  QTest::keyClick(editor, Qt::Key_Escape);
  QTest::keyClick(&grid, Qt::Key_Escape);
  EXPECT_EQ(rs.State(), rsBrowse);
  EXPECT_EQ(rs.Value(0, QStringLiteral("name")).toString(), "row 2");

  // The No-answered delete and the Open button raise no action; of all the actions, only the
  // button's delete reaches OnAfterAction with success.
  EXPECT_EQ(actions, (QList<int>{rsactAppend, rsactDelete, rsactDelete, rsactEdit}));
  EXPECT_EQ(done, QList<int>{rsactDelete});

  // A grid without editing takes no Insert and Delete keys.
  grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
  QTest::keyClick(&grid, Qt::Key_Insert);
  QTest::keyClick(&grid, Qt::Key_Delete);
  EXPECT_EQ(rs.State(), rsBrowse);
  EXPECT_EQ(rs.RecordCount(), 4);
}

TEST_F(GridViewTest, TheHeaderMenuKeepsColumnsAndNamedViewsAcrossReopening) {
  ScriptedHost host;
  const qint64 boss = TUserAccess::EnsureUser(db(), QStringLiteral("boss"));  // the first user administers
  const qint64 clerk = TUserAccess::EnsureUser(db(), QStringLiteral("clerk"));
  TUserAccess administrator(db(), boss), user(db(), clerk);
  // The clerk is current, so the menu and SaveView apply a non-administrator's rights, apart from
  // a brief switch to the administrator below.
  TUserAccess::SetCurrent(&user);
  TLocalSettings settings(db(), clerk);
  TGlobalSettings everybody(db());
  const QString gridName = QStringLiteral("test.grid");
  {
    TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
    rs.Open();
    TQVGridView grid;
    grid.SetRecordSet(&rs);
    // With stores attached, the grid keeps its own layout: the second grid below finds this one's
    // last layout without any explicit save.
    grid.SetSettingsStores(&settings, &everybody, gridName);
    grid.show();
    QHeaderView* header = grid.horizontalHeader();
    const int flag = rs.IndexOfField(QStringLiteral("flag")), name = rs.IndexOfField(QStringLiteral("name"));
    // A column's entry toggles its visibility; Flag starts shown, so choosing it hides it.
    ChooseFromHeaderMenu(grid, {QStringLiteral("Flag")});
    EXPECT_TRUE(header->isSectionHidden(flag));
    header->resizeSection(name, 133);
    header->moveSection(header->visualIndex(rs.IndexOfField(QStringLiteral("amount"))), 0);
    // Refresh reloads the rows; the hidden column and the width must survive it.
    rs.Refresh();
    EXPECT_TRUE(header->isSectionHidden(flag)) << "the columns stay as they were across a refresh";
    EXPECT_EQ(header->sectionSize(name), 133);

    // Queued before the menu action, so it answers the name dialog that action opens.
    AnswerNameDialog(QStringLiteral("Wide"));
    ChooseFromHeaderMenu(grid, {QStringLiteral("Save view as...")});
    // Changed after saving "Wide", so Wide keeps 133 while the grid's own layout now has 61.
    header->resizeSection(name, 61);

    // Views for all users: administrators only.
    QMenu* menu = OpenHeaderMenu(grid);
    EXPECT_EQ(MenuEntry(menu, QStringLiteral("Save view for all users as...")), nullptr);
    delete menu;
    // The clerk may not save a shared view even by calling SaveView directly; it throws.
    EXPECT_THROW(grid.SaveView(QStringLiteral("Shared"), true), Exception);
    // Only while the administrator is current does the menu offer the shared save; the clerk is
    // made current again right after.
    TUserAccess::SetCurrent(&administrator);
    AnswerNameDialog(QStringLiteral("Shared"));
    ChooseFromHeaderMenu(grid, {QStringLiteral("Save view for all users as...")});
    TUserAccess::SetCurrent(&user);
  }
  // Read from the global store alone: only "Shared" is there, since the clerk's "Wide" went to the
  // local store.
  EXPECT_EQ(TGridSettings::PresetNames(everybody, everybody, gridName), QStringList{"Shared"});

  TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
  rs.Open();
  TQVGridView grid;
  grid.SetRecordSet(&rs);
  grid.SetSettingsStores(&settings, &everybody, gridName);
  grid.show();
  QHeaderView* header = grid.horizontalHeader();
  const int flag = rs.IndexOfField(QStringLiteral("flag")), name = rs.IndexOfField(QStringLiteral("name"));
  // The reopened grid shows the first grid's last layout: name at 61, flag hidden, amount first.
  EXPECT_EQ(header->sectionSize(name), 61);
  EXPECT_TRUE(header->isSectionHidden(flag));
  EXPECT_EQ(header->logicalIndex(0), rs.IndexOfField(QStringLiteral("amount")));

  // Views lists the presets of both stores: Wide brings back 133, Shared 61.
  ChooseFromHeaderMenu(grid, {QStringLiteral("Views"), QStringLiteral("Wide")});
  EXPECT_EQ(header->sectionSize(name), 133);
  ChooseFromHeaderMenu(grid, {QStringLiteral("Views"), QStringLiteral("Shared")});
  EXPECT_EQ(header->sectionSize(name), 61);
  // Deleting Wide leaves only Shared across the local and the global store together.
  ChooseFromHeaderMenu(grid, {QStringLiteral("Delete view"), QStringLiteral("Wide")});
  EXPECT_EQ(TGridSettings::PresetNames(settings, everybody, gridName), QStringList{"Shared"});

  // Reset unhides flag and puts field 0 back at the first position, and that layout is stored as
  // well.
  ChooseFromHeaderMenu(grid, {QStringLiteral("Reset columns")});
  EXPECT_FALSE(header->isSectionHidden(flag));
  EXPECT_EQ(header->logicalIndex(0), 0);
  TGridSettings stored;
  ASSERT_TRUE(stored.Load(settings, gridName));
  EXPECT_EQ(stored.Columns.first().Field, rs.FieldName(0)) << "the reset is stored too";
  // The current-user pointer is cleared before user and administrator are destroyed at the end of
  // the test.
  TUserAccess::SetCurrent(nullptr);
}

// The header's menu offers the columns the form set (and those it offers hidden), or every field but the
// host's: never the key or the row version. "Reset columns" goes back to what the grid first showed, and
// a stored view does not bring back a column the grid does not offer.
TEST_F(GridViewTest, TheHeaderMenuOffersOnlyTheGridsColumns) {
  TLocalSettings settings(db(), 1);
  TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
  rs.Open();
  // Checkable entries are read as the column entries; the expected lists hold captions only.
  const auto offered = [](TQVGridView& AGrid) {
    QStringList entries;
    QMenu* menu = OpenHeaderMenu(AGrid);
    for (QAction* action : menu->actions())
      if (action->isCheckable()) entries << action->text();
    delete menu;
    return entries;
  };
  // Visible columns in their on-screen order: visual positions are walked and mapped to logical
  // field indexes, so a moved column is listed where it shows.
  const auto shown = [&rs](TQVGridView& AGrid) {
    QStringList fields;
    for (int visual = 0; visual < AGrid.horizontalHeader()->count(); ++visual) {
      const int logical = AGrid.horizontalHeader()->logicalIndex(visual);
      if (!AGrid.isColumnHidden(logical)) fields << rs.FieldName(logical);
    }
    return fields;
  };
  {
    TQVGridView grid;
    grid.SetRecordSet(&rs);
    // No global store, and a name of its own, so this grid shares no layout with the second grid.
    grid.SetSettingsStores(&settings, nullptr, QStringLiteral("all.grid"));
    grid.show();
    // Without SetColumns the offered columns come by caption in field order.
    EXPECT_EQ(offered(grid), (QStringList{"Name", "Amount", "Start", "Flag", "Owner"}));
    ChooseFromHeaderMenu(grid, {QStringLiteral("Reset columns")});
    EXPECT_EQ(shown(grid), (QStringList{"name", "amount", "startdate", "flag", "ownerid"}));
  }
  TQVGridView grid;
  grid.SetRecordSet(&rs);
  // Shown: amount, then name, in that order; flag is offered but starts hidden.
  grid.SetColumns({QStringLiteral("amount"), QStringLiteral("name")}, {QStringLiteral("flag")});
  grid.SetSettingsStores(&settings, nullptr, QStringLiteral("set.grid"));
  grid.show();
  EXPECT_EQ(shown(grid), (QStringList{"amount", "name"}));
  EXPECT_EQ(offered(grid), (QStringList{"Amount", "Name", "Flag"}));
  ChooseFromHeaderMenu(grid, {QStringLiteral("Flag")});
  EXPECT_EQ(shown(grid), (QStringList{"amount", "name", "flag"}));
  // A preset that marks every stored column visible; whatever it holds, applying it must still
  // show only amount, name and flag.
  TGridSettings everything = grid.Settings();
  for (TGridColumnSetting& column : everything.Columns) column.Visible = true;
  TGridSettings::SavePreset(settings, QStringLiteral("set.grid"), QStringLiteral("Everything"), everything);
  ChooseFromHeaderMenu(grid, {QStringLiteral("Views"), QStringLiteral("Everything")});
  EXPECT_EQ(shown(grid), (QStringList{"amount", "name", "flag"}));
  // Reset returns to the SetColumns layout, so flag is hidden again.
  ChooseFromHeaderMenu(grid, {QStringLiteral("Reset columns")});
  EXPECT_EQ(shown(grid), (QStringList{"amount", "name"}));
}

TEST_F(GridViewTest, ACaptionRowSpansTheNeighbouringColumnsOfEachGroup) {
  TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
  rs.Open();
  TQVGridView grid;
  grid.SetRecordSet(&rs);
  grid.resize(900, 300);
  grid.show();
  TQVGroupHeaderView* header = grid.GroupHeader();
  // The header height without groups, the unit for the checks below: groups add one caption row of
  // this height.
  const int plain = header->sizeHint().height();
  grid.SetColumnGroups({{QStringLiteral("Money"), {QStringLiteral("amount")}},
                        {QStringLiteral("Who"), {QStringLiteral("name"), QStringLiteral("ownerid")}}});
  EXPECT_EQ(header->sizeHint().height(), 2 * plain);
  EXPECT_GE(grid.viewport()->geometry().top(), 2 * plain) << "the rows start under both header rows";
  const int name = rs.IndexOfField(QStringLiteral("name")), owner = rs.IndexOfField(QStringLiteral("ownerid"));
  const auto bands = [&](const QString& ACaption) {
    QList<QRect> rects;
    for (const TQVGroupHeaderView::TBand& band : header->Bands())
      if (header->Groups()[band.Group].Caption == ACaption) rects << band.Rect;
    return rects;
  };
  const auto span = [&](std::initializer_list<int> ASections) {
    int width = 0;
    for (int s : ASections) width += header->sectionSize(s);
    return width;
  };
  // Precondition for the split: at least one column sits between name and ownerid, so "Who" starts
  // as two bands.
  ASSERT_GT(owner, name + 1);
  EXPECT_EQ(bands("Who").size(), 2) << "columns between split a group's band";
  ASSERT_EQ(bands("Money").size(), 1);
  EXPECT_EQ(bands("Money")[0].width(), span({rs.IndexOfField(QStringLiteral("amount"))}));

  // Moving ownerid right after name makes the group contiguous: one band from name's left edge, as
  // wide as both sections and one plain row high.
  header->moveSection(header->visualIndex(owner), header->visualIndex(name) + 1);
  ASSERT_EQ(bands("Who").size(), 1);
  EXPECT_EQ(bands("Who")[0].left(), header->sectionViewportPosition(name));
  EXPECT_EQ(bands("Who")[0].width(), span({name, owner}));
  EXPECT_EQ(bands("Who")[0].height(), plain);
  // A hidden member adds no width to its band.
  header->setSectionHidden(owner, true);
  EXPECT_EQ(bands("Who")[0].width(), span({name}));

  // The band shows its caption: dark text pixels inside it, none in a band without caption.
  const auto inkIn = [&](const QRect& ARect) {
    // Counts pixels darker than lightness 110 in the band, inset 3 px on each side so that borders
    // and separator lines are not counted; a captioned band has some, an empty caption none.
    const QImage image = header->grab().toImage();
    int ink = 0;
    for (int y = ARect.top() + 3; y < ARect.bottom() - 2; ++y)
      for (int x = ARect.left() + 3; x < ARect.right() - 2; ++x) ink += QColor(image.pixel(x, y)).lightness() < 110 ? 1 : 0;
    return ink;
  };
  // Widened so the caption has room to be drawn inside the band.
  header->resizeSection(rs.IndexOfField(QStringLiteral("amount")), 120);
  EXPECT_GT(inkIn(bands("Money")[0]), 0);
  // One uncaptioned group instead; its band must stay blank.
  grid.SetColumnGroups({{QString(), {QStringLiteral("amount")}}});
  EXPECT_EQ(inkIn(header->Bands()[0].Rect), 0);

  // Reopening rebuilds the fields; the group is matched to amount again by its field name.
  rs.Close();
  rs.Open();
  ASSERT_EQ(header->Groups().size(), 1) << "the groups follow the fields of each open";
  EXPECT_EQ(header->GroupOf(rs.IndexOfField(QStringLiteral("amount"))), 0);
  // An empty list removes the caption row, back to the plain height.
  grid.SetColumnGroups({});
  EXPECT_EQ(header->sizeHint().height(), plain);
}

TEST_F(GridViewTest, PrintsTitleAndRowsToPdf) {
  TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
  rs.AddOrder(QStringLiteral("id"));
  rs.Open();
  TQVGridView grid;
  grid.SetRecordSet(&rs);
  // German formats print the amount 400 as "400,00", which the text check looks for.
  grid.RecordSetModel()->SetFormatSettings(TFormatSettings::German());
  // A hidden column is left out of the print, so "Flag" must not appear.
  grid.horizontalHeader()->setSectionHidden(rs.IndexOfField(QStringLiteral("flag")), true);
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("grid.pdf"));
  grid.PrintToPdf(pdf, QStringLiteral("Rows of the test"));
  QProcess text;
  // pdftotext with -layout writes the PDF's text to standard output ("-"), which is read back for
  // the checks; the test waits up to 30 s for it.
  text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(30000));
  const QString out = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(out.contains("Rows of the test")) << out.toStdString();
  EXPECT_TRUE(out.contains("Amount"));
  EXPECT_FALSE(out.contains("Flag"));
  for (const char* cell : {"row 1", "row 4", "400,00"}) EXPECT_TRUE(out.contains(QLatin1String(cell))) << cell;
}

TEST_F(GridViewTest, AMessageAskedFromAWorkerShowsOnTheMainThreadWhileTheWorkerWaits) {
  TQtMessageService messages;
  // Every 20 ms, on the main thread, a modal QMessageBox is looked for; its thread is recorded and
  // No is clicked.
  QTimer answer;
  QThread* shownOn = nullptr;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shownOn = box->thread();
      box->button(QMessageBox::No)->click();
    }
  });
  answer.start(20);
  int result = -1;
  // Atomic, so the main loop sees the worker's store; result is only read after join, which orders
  // it.
  std::atomic<bool> done{false};
  // The worker blocks inside MessageDlg until the box is answered, while the main thread keeps
  // processing events so that the box can be shown and the timer can answer it.
  std::thread worker([&] {
    result = messages.MessageDlg(QStringLiteral("Go on?"), mtConfirmation, mbYes | mbNo);
    done = true;
  });
  while (!done) QApplication::processEvents(QEventLoop::AllEvents, 20);
  worker.join();
  EXPECT_EQ(result, mrNo);
  EXPECT_EQ(shownOn, QApplication::instance()->thread());
}

// Numbers typed into a grid cell (one holding a number, one empty) and into a field edit are read in the
// user's formats: each text is stored as the number it reads as, or refused with a message naming the
// field while the stored value stays (also an amount beyond the range, or one with more digits than a
// number keeps: never stored as another number).
TEST_F(GridViewTest, TypedNumbersAreReadInTheUsersFormatsOrRefusedNamingTheField) {
  // Each refusal is scripted just before the key that triggers it, so the scripted order follows
  // the cases.
  ScriptedHost host;
  // An empty Stored means the text is refused and the value before it kept. In "de" the dot groups
  // thousands and the comma is decimal, so "1.000,50" is 1000.5 while "1.5" is refused; "en" is
  // the reverse.
  const struct {
    const char* Formats;
    const char* Text;
    std::optional<double> Stored;
  } cases[] = {
      {"de", "1.000", 1000},      {"de", "1.000,50", 1000.5}, {"de", "1,5", 1.5},     {"de", "-12,345", -12.345},
      {"de", "1.5", {}},          {"de", "1,000.50", {}},     {"de", "abc", {}},      {"en", "1,000", 1000},
      {"en", "1,000.50", 1000.5}, {"en", "1.5", 1.5},         {"en", "1,5", {}},      {"en", "1.000,50", {}},
      // An amount's range, and no more digits than a number keeps.
      {"de", "999999999999999,99", {}}, {"de", "-99999999999999", {}}, {"en", "1000000000000", {}},
      {"de", "-999.999.999.999,99", -999999999999.99}, {"en", "999999999999.99", 999999999999.99},
      {"en", "0.12345678901234567", {}}, {"en", "0.123456789012345", 0.123456789012345},
      {"en", "12 EUR", {}},
  };
  TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
  rs.AddOrder(QStringLiteral("id"));
  rs.Open();
  TQVGridView grid;
  grid.SetRecordSet(&rs);
  grid.show();
  TQVDetailViewer viewer;
  // PostImmediately makes the field edit write through to the table on Enter, so the table can be
  // compared right after.
  viewer.PostImmediately = true;
  viewer.SetFields({QStringLiteral("amount")});
  viewer.SetRecordSet(&rs);
  viewer.show();
  const int amount = rs.IndexOfField(QStringLiteral("amount"));
  // The first row's amount read from the table, with empty text read as no value.
  const auto stored = [&] {
    const QString text = TableRows(db(), QStringLiteral("nwm_gridrows"), {QStringLiteral("amount")}).value(0);
    return text.isEmpty() ? std::optional<double>() : std::optional<double>(text.toDouble());
  };
  // Resets row 0 through the record set, so both paths start from the same stored value.
  const auto store = [&](const std::optional<double>& AValue) {
    rs.SetRecNo(0);
    rs.Edit();
    rs.SetValue(QStringLiteral("amount"), AValue ? QVariant(*AValue) : QVariant());
    rs.Post();
  };
  // Each case runs twice, over 100 and over no value; a refusal keeps whichever value was there.
  for (const auto& c : cases)
    for (const std::optional<double> before : {std::optional<double>(100.0), std::optional<double>()}) {
      const QString text = QString::fromUtf8(c.Text);
      SCOPED_TRACE(QStringLiteral("%1 \"%2\" over %3").arg(QLatin1String(c.Formats), text, before ? QStringLiteral("100") : QStringLiteral("nothing")).toStdString());
      const TFormatSettings formats = QLatin1String(c.Formats) == u"de" ? TFormatSettings::German() : TFormatSettings::English();
      host.Main->SetFormatSettings(formats);
      viewer.SetFormatSettings(formats);
      // Example: "1.5" in de has no Stored, so expected is before: 100 on the first run, none on
      // the second.
      const std::optional<double> expected = c.Stored ? c.Stored : before;
      const QString refusal = QStringLiteral("Amount: \"%1\" ").arg(text);
      // The grid's cell editor, committed by the Enter key.
      store(before);
      const QModelIndex cell = grid.model()->index(0, amount);
      grid.setCurrentIndex(cell);
      grid.edit(cell);
      QLineEdit* editor = OpenCellEditor(grid);
      ASSERT_NE(editor, nullptr);
      // The editor opens with the stored number as its text, or empty when there is none.
      EXPECT_EQ(editor->text(), before ? QStringLiteral("100") : QString());
      editor->setText(text);
      if (!c.Stored) host.Messages->Expect(refusal);
      QTest::keyClick(editor, Qt::Key_Return);
      QApplication::processEvents();  // the commit Enter queued
      QApplication::processEvents();  // its refusal, shown once the commit is over
      EXPECT_EQ(stored(), expected);
      if (!c.Stored) {
        // A refused text stays in its editor for correcting; Esc drops it.
        ASSERT_EQ(grid.OpenCellEditor(), editor);
        EXPECT_EQ(editor->text(), text);
        QTest::keyClick(editor, Qt::Key_Escape);
        QApplication::processEvents();
      }
      EXPECT_EQ(grid.OpenCellEditor(), nullptr);
      // The field edit, typed into and left with the Enter key.
      store(before);
      // The amount's field edit must be a TCurrencyEdit; otherwise the cast yields nullptr and the
      // test stops.
      auto* edit = qobject_cast<TCurrencyEdit*>(viewer.FieldEdit(QStringLiteral("amount"))->Editor());
      ASSERT_NE(edit, nullptr);
      // Selecting everything first makes the typed text replace the shown value instead of adding
      // to it.
      edit->selectAll();
      QTest::keyClicks(edit, text);
      if (!c.Stored) host.Messages->Expect(refusal);
      QTest::keyClick(edit, Qt::Key_Return);
      EXPECT_EQ(stored(), expected);
      // Both the grid's refusal and the field edit's must already have been shown by now.
      EXPECT_TRUE(host.Messages->Unanswered().isEmpty());
    }
  // The refusal shows how a number is written in the user's formats.
  EXPECT_TRUE(host.Messages->Shown().last().endsWith(QStringLiteral(": 1,234.50"))) << host.Messages->Shown().last().toStdString();
}

TEST_F(GridViewTest, TheFilterBarWidgetSwitchesEditsExecutesAndClears) {
  TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
  rs.AddOrder(QStringLiteral("id"));
  rs.Open();
  TCVBRecordFilterBar bar(rs, QStringLiteral("TfrmTest"));
  TCVBRecordFilter text;
  text.Kind = rfkText;
  text.FieldName = QStringLiteral("name");
  // A text filter on name; "ROW" still finds "row 3" below, so its match ignores case.
  bar.AddFilter(text);
  TCVBRecordFilter amounts;
  amounts.Kind = rfkCheckList;
  amounts.FieldName = QStringLiteral("amount");
  // Check-list items read "value=caption"; item 1 is the 300 entry.
  amounts.Items = {QStringLiteral("100=one hundred"), QStringLiteral("300=three hundred")};
  bar.AddFilter(amounts);
  TCVBRecordFilterBarWidget widget(bar);
  widget.show();
  qobject_cast<QCheckBox*>(widget.Switch(0))->setChecked(true);
  auto* edit = qobject_cast<QLineEdit*>(widget.Editor(0));
  edit->setText(QStringLiteral("ROW"));
  // setText does not emit textEdited, which Qt emits only for user edits, so the signal is sent by
  // hand for the widget to take the text.
  emit edit->textEdited(edit->text());
  qobject_cast<QCheckBox*>(widget.Switch(1))->setChecked(true);
  qobject_cast<QListWidget*>(widget.Editor(1))->item(1)->setCheckState(Qt::Checked);
  // Buttons are found by object name, not caption, so the language does not matter.
  const auto click = [&](const char* AText) {
    for (QPushButton* b : widget.findChildren<QPushButton*>())
      if (b->objectName() == QLatin1String(AText)) b->click();
  };
  click("Filter");
  ASSERT_EQ(rs.RecordCount(), 1);
  EXPECT_EQ(rs.Value(0, QStringLiteral("name")).toString(), "row 3");
  // Clearing turns the switches off, empties the editors and brings back all four rows.
  click("ClearFilters");
  EXPECT_EQ(rs.RecordCount(), 4);
  EXPECT_FALSE(qobject_cast<QCheckBox*>(widget.Switch(0))->isChecked());
  EXPECT_TRUE(edit->text().isEmpty());
}

// A look-up whose 0 stands for every row ("unset": "all") or none offers that value by name in the user's
// language, stores it and shows it so; a new row starts with it; -1 reads the same.
TEST_F(GridViewTest, ChoiceCellsNameAndStoreTheirEveryOrNoneValue) {
  // The whole check runs once per language with a fresh host, record set and grid, so both the
  // German and the English names are seen.
  for (const auto& [language, all, none] : {std::tuple{"de", "(alle)", "(keine)"}, std::tuple{"en", "(all)", "(none)"}}) {
    TCVBLang::SetLanguageOverride(QLatin1String(language));
    ScriptedHost host;
    TQVRecordSet rs(db(), QStringLiteral("nwm_gridlevels"));
    rs.AddOrder(QStringLiteral("id"));
    rs.Open();
    // The row count before the append; the new row lands at this index.
    const int rows = rs.RecordCount();
    TQVGridView grid;
    grid.SetRecordSet(&rs);
    grid.resize(800, 300);
    grid.show();
    const int product = rs.IndexOfField(QStringLiteral("producttypeid")), partner = rs.IndexOfField(QStringLiteral("partnerid"));
    // A new row starts with 0 in both look-ups: product type shows the language's "all" name,
    // partner its "none" name.
    ASSERT_TRUE(grid.DoAction(rsactAppend));
    EXPECT_EQ(grid.model()->data(grid.model()->index(rows, product)).toString(), QLatin1String(all));
    EXPECT_EQ(grid.model()->data(grid.model()->index(rows, partner)).toString(), QLatin1String(none));
    grid.setCurrentIndex(grid.model()->index(rows, product));
    grid.edit(grid.model()->index(rows, product));
    QComboBox* choice = OpenChoiceEditor(grid);
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->count(), 5) << "the named entry and the four rows, no empty one";
    EXPECT_EQ(choice->itemText(0), QLatin1String(all));
    // Entry 0 is the named one and its data is the stored 0; the editor opens on it.
    EXPECT_EQ(choice->itemData(0).toLongLong(), 0);
    EXPECT_EQ(choice->currentIndex(), 0);
    choice->setCurrentIndex(2);  // a row, then every row again
    // commitData is emitted by hand, as the delegate does on a change, to write the combo's
    // current data into the record.
    Q_EMIT grid.itemDelegate()->commitData(choice);
    EXPECT_EQ(rs.Value(QStringLiteral("producttypeid")).toLongLong(), choice->itemData(2).toLongLong());
    choice->setCurrentIndex(0);
    // Going back to entry 0 stores 0 again; closeEditor with NoHint then closes the combo without
    // moving on.
    Q_EMIT grid.itemDelegate()->commitData(choice);
    Q_EMIT grid.itemDelegate()->closeEditor(choice, QAbstractItemDelegate::NoHint);
    // A row of this table without descr is refused on post, as the refused-new-row test shows, so
    // descr is set first.
    rs.SetValue(QStringLiteral("descr"), QLatin1String(language));
    rs.Post();
    // Read back from the table: 0 stored, shown by name; a -1 written elsewhere reads the same.
    TClientSQL minus(db(), QStringLiteral("nwm_gridlevels"), csaInsert);
    minus.AddField(QStringLiteral("producttypeid"), -1);
    minus.AddField(QStringLiteral("descr"), QStringLiteral("minus"));
    minus.Execute();
    // Refresh rereads both rows: the posted one and the -1 written past the record set.
    rs.Refresh();
    ASSERT_EQ(rs.RecordCount(), rows + 2);
    // 0 comes back as 0, and both 0 and -1 are shown with the "all" name.
    EXPECT_EQ(rs.Value(rows, QStringLiteral("producttypeid")).toLongLong(), 0);
    for (int row : {rows, rows + 1}) EXPECT_EQ(grid.model()->data(grid.model()->index(row, product)).toString(), QLatin1String(all));
  }
}

// Another user changed the row meanwhile: typing a choice and Enter, then a click on another row, shows the
// refusal once (not from inside Qt's commit, where the dialog let Qt free the editor it still used), and the
// row stays being edited with the user's choice.
TEST_F(GridViewTest, ARefusedChoiceCommitIsShownOnceAfterItAndTheRowKeepsTheChoice) {
  // Two rows with levels 1 and 2; row 0 is the one changed behind the grid's back.
  for (int i = 1; i <= 2; ++i) {
    TClientSQL sql(db(), QStringLiteral("nwm_gridlevels"), csaInsert);
    sql.AddField(QStringLiteral("level"), i);
    sql.AddField(QStringLiteral("descr"), QStringLiteral("level %1").arg(i));
    sql.Execute();
  }
  IntfPtr<THostMainInterface> main{NewInterfaced<THostMainInterface>()};
  // TModalMessages instead of the scripted service: the refusal must run a real modal loop to show
  // where it is shown.
  auto owned = std::make_unique<TModalMessages>();
  TModalMessages* messages = owned.get();
  main->SetMessages(std::move(owned));
  SetHostMainInterface(main.get());
  TQVRecordSet rs(db(), QStringLiteral("nwm_gridlevels"));
  rs.AddOrder(QStringLiteral("id"));
  rs.Open();
  const qint64 mine = rs.Value(0, QStringLiteral("id")).toLongLong();
  {
    // A second connection sets the same row's level to 9 after rs has read it, so the grid's later
    // post of row 0 is refused as changed meanwhile.
    auto other = testDb().OpenAnother();
    TClientSQL theirs(*other, QStringLiteral("nwm_gridlevels"), csaUpdate);
    theirs.AddField(QStringLiteral("level"), 9);
    theirs.Filters().AddFilter(QStringLiteral("id"), mine);
    theirs.Execute();
  }
  TQVGridView grid;
  grid.SetRecordSet(&rs);
  grid.resize(800, 300);
  grid.show();
  grid.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
  const int product = rs.IndexOfField(QStringLiteral("producttypeid"));
  // Clicking the cell makes it current; typing a letter then opens the choice editor.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, 0, product));
  QTest::keyClick(grid.viewport(), Qt::Key_R);  // opens the choice on the first row named "row..."
  QComboBox* choice = OpenChoiceEditor(grid);
  ASSERT_NE(choice, nullptr);
  // The entry the typed letter picked; a real row id, above 0.
  const qint64 chosen = choice->currentData().toLongLong();
  ASSERT_GT(chosen, 0);
  // Enter commits the choice into the row; the click on row 1 then tries to leave the row and post
  // it, which the other user's change refuses.
  QTest::keyClick(choice, Qt::Key_Return);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, 1, product));
  // Right after the click no dialog has run yet: the refusal is deferred past the commit.
  EXPECT_TRUE(messages->Shown.isEmpty()) << "nothing shown inside the commit";
  // Long enough for the deferred message to run and for its dialog to close itself after 10 ms.
  QTest::qWait(100);
  ASSERT_EQ(messages->Shown.size(), 1) << messages->Shown.join(" | ").toStdString();
  EXPECT_TRUE(messages->Shown[0].contains(QStringLiteral("changed by another user meanwhile"))) << messages->Shown[0].toStdString();
  // The shown text must not carry the SQL statement.
  EXPECT_FALSE(messages->Shown[0].contains(QStringLiteral("UPDATE")));
  EXPECT_EQ(rs.State(), rsEdit);
  EXPECT_EQ(rs.RecNo(), 0);
  EXPECT_EQ(rs.Value(QStringLiteral("producttypeid")).toLongLong(), chosen);
  EXPECT_EQ(grid.currentIndex().row(), 0) << "back on the row being edited";
  // The table keeps the other user's level 9 and product type 0: the refused choice was not
  // written.
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwm_gridlevels"), {QStringLiteral("level"), QStringLiteral("producttypeid")}).first(), "9 0");
  // main is a local, so the host interface is cleared before it goes.
  SetHostMainInterface(nullptr);
}

// A field that must be filled is named by its caption, the row by its table; a new row nobody touched is
// dropped when the user leaves it, not stored empty.
TEST_F(GridViewTest, ARefusedNewRowNamesItsFieldAndAnUntouchedOneIsDropped) {
  // German messages, since the expected text is German.
  TCVBLang::SetLanguageOverride(QStringLiteral("de"));
  ScriptedHost host;
  TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
  rs.AddOrder(QStringLiteral("id"));
  rs.Open();
  TQVGridView grid;
  grid.SetRecordSet(&rs);
  grid.resize(800, 300);
  grid.show();
  // An appended row left untouched: moving to row 0 drops it unstored, so the model, the record
  // set and the table stay at four rows.
  ASSERT_TRUE(grid.DoAction(rsactAppend));
  grid.setCurrentIndex(grid.model()->index(0, 1));
  EXPECT_EQ(rs.State(), rsBrowse);
  EXPECT_EQ(grid.model()->rowCount(), 4);
  EXPECT_EQ(rs.CountRows(), 4);

  TQVRecordSet levels(db(), QStringLiteral("nwm_gridlevels"));
  levels.Open();
  TQVGridView other;
  other.SetRecordSet(&levels);
  other.show();
  ASSERT_TRUE(other.DoAction(rsactAppend));
  // Only level is set and the required Description stays empty, so the navigator's post is refused
  // with a message naming the field by its caption.
  levels.SetValue(QStringLiteral("level"), 3);
  host.Messages->Expect(QStringLiteral("'Description' muss ausgefüllt werden. Der neue Datensatz wurde nicht gespeichert."));
  EXPECT_FALSE(other.DoNavigatorAction(TQVGridView::nbPost));
  // The refused row stays in insert mode with the level that was set.
  EXPECT_EQ(levels.State(), rsInsert);
  EXPECT_EQ(levels.Value(QStringLiteral("level")).toInt(), 3);
}

// "Verwerfen" and Esc drop the new or changed row confirmed with Enter and write nothing: the new row
// leaving the grid moved its current row, which posted it as if the user had left it.
TEST_F(GridViewTest, DiscardDropsARowConfirmedWithEnterAndWritesNothing) {
  TCVBLang::SetLanguageOverride(QStringLiteral("de"));
  ScriptedHost host;
  // A snapshot of the stored names; every case must leave the table exactly so.
  const QStringList stored = TableRows(db(), QStringLiteral("nwm_gridrows"), {QStringLiteral("name")});
  struct TCase {
    const char* Name;
    bool NewRow;
    std::function<void(TQVGridView&)> Discard;
  };
  // Discards through the navigator's cancel button after checking that it reads "Verwerfen" and is
  // enabled.
  const auto button = [](TQVGridView& AGrid) {
    QAbstractButton* discard = AGrid.NavigatorButton(TQVGridView::nbCancel);
    EXPECT_EQ(discard->text(), QStringLiteral("Verwerfen"));
    EXPECT_TRUE(discard->isEnabled());
    QTest::mouseClick(discard, Qt::LeftButton);
  };
  const auto escape = [](TQVGridView& AGrid) { QTest::keyClick(&AGrid, Qt::Key_Escape); };
  // Each of the three cases builds its own record set and grid, so no state carries over between
  // them.
  for (const TCase& test : {TCase{"new row, Verwerfen", true, button}, TCase{"new row, Esc", true, escape},
                            TCase{"changed row, Verwerfen", false, button}}) {
    SCOPED_TRACE(test.Name);
    TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
    rs.AddOrder(QStringLiteral("id"));
    rs.Open();
    TQVGridView grid;
    grid.SetRecordSet(&rs);
    grid.SetNavigatorVisible(true);
    grid.resize(800, 300);
    grid.show();
    grid.setFocus();
    const int name = rs.IndexOfField(QStringLiteral("name"));
    // A new row is appended at the end, and a change edits row 3, the last of the four; either way
    // the last row is then edited.
    if (test.NewRow) {
      ASSERT_TRUE(grid.DoAction(rsactAppend));
    } else {
      grid.setCurrentIndex(grid.model()->index(3, name));
      ASSERT_TRUE(grid.DoAction(rsactEdit));
    }
    grid.setCurrentIndex(grid.model()->index(grid.model()->rowCount() - 1, name));
    grid.edit(grid.currentIndex());
    QLineEdit* editor = OpenCellEditor(grid);
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("DiscardPG2"));
    // Enter confirms the text into the row only: the asserts show it still unstored and postable.
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(rs.State(), test.NewRow ? rsInsert : rsEdit) << "confirmed into the row, not stored";
    EXPECT_TRUE(grid.NavigatorButton(TQVGridView::nbPost)->isEnabled());

    // After the discard the grid is back to four rows, the last one "row 4", and the table is
    // unchanged: both the new row and the change are gone.
    test.Discard(grid);
    QApplication::processEvents();
    EXPECT_EQ(rs.State(), rsBrowse);
    EXPECT_EQ(grid.model()->rowCount(), 4);
    EXPECT_EQ(grid.model()->index(3, name).data().toString(), QStringLiteral("row 4"));
    EXPECT_EQ(TableRows(db(), QStringLiteral("nwm_gridrows"), {QStringLiteral("name")}), stored);
  }
}

// An editor losing the focus is no confirmation. A modal window over the grid leaves the typed text in its
// open editor and writes nothing; the focus moved to a button of the window puts the value into the row,
// which stays being edited and unstored; Enter in a cell of that row stores it, "Verwerfen" drops it.
TEST_F(GridViewTest, AnEditorLosingTheFocusWritesNothing) {
  ScriptedHost host;
  TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
  rs.AddOrder(QStringLiteral("id"));
  rs.Open();
  // A window holding the grid and a button, so the focus can leave the grid within one window.
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* grid = new TQVGridView(&window);
  grid->SetRecordSet(&rs);
  grid->SetNavigatorVisible(true);
  auto* button = new QPushButton(QStringLiteral("Elsewhere"), &window);
  layout->addWidget(grid);
  layout->addWidget(button);
  window.resize(800, 400);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const int name = rs.IndexOfField(QStringLiteral("name")), amount = rs.IndexOfField(QStringLiteral("amount"));
  const auto stored = [this] { return TableRows(db(), QStringLiteral("nwm_gridrows"), {QStringLiteral("name"), QStringLiteral("amount")}).first(); };
  // Opens row 0's cell in the column and types over it; nullptr when no editor opened, which the
  // callers assert on.
  const auto type = [&](int AColumn, const QString& AText) {
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, AColumn));
    grid->edit(grid->currentIndex());
    QLineEdit* editor = OpenCellEditor(*grid);
    if (!editor) return editor;
    editor->selectAll();
    QTest::keyClicks(editor, AText);
    return editor;
  };
  QLineEdit* editor = type(amount, QStringLiteral("999"));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->hasFocus());

  // A modal dialog over the grid for 50 ms; the table is read while it is open, then the dialog
  // accepts.
  QString whileOpen;
  QDialog question(&window);
  QTimer::singleShot(50, &question, [&] {
    whileOpen = stored();
    question.accept();
  });
  question.exec();
  QApplication::processEvents();
  // Reactivated so the focus returns to the window and to the editor.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Nothing was written during the dialog or after it; the editor keeps "999" and the focus, and
  // the row stays in browse.
  EXPECT_EQ(whileOpen, QStringLiteral("row 1 100"));
  EXPECT_EQ(stored(), QStringLiteral("row 1 100"));
  ASSERT_EQ(grid->OpenCellEditor(), editor) << "the editor stays open";
  EXPECT_EQ(editor->text(), QStringLiteral("999"));
  EXPECT_TRUE(editor->hasFocus());
  EXPECT_EQ(rs.State(), rsBrowse);

  // The focus moving to a button closes the editor and puts 999 into the row, which enters edit
  // mode with post enabled; the table still has 100.
  button->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(grid->OpenCellEditor(), nullptr);
  EXPECT_EQ(rs.State(), rsEdit);
  EXPECT_EQ(rs.Value(0, QStringLiteral("amount")).toDouble(), 999.0);
  EXPECT_TRUE(grid->NavigatorButton(TQVGridView::nbPost)->isEnabled());
  EXPECT_EQ(stored(), QStringLiteral("row 1 100"));

  // Enter in another cell of the same row stores the whole row: the new name together with the 999
  // taken earlier.
  editor = type(name, QStringLiteral("held"));
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(rs.State(), rsBrowse);
  EXPECT_EQ(stored(), QStringLiteral("held 999"));

  // A new value, 5, put into the row by moving the focus away, then discarded by the cancel
  // button: amount returns to the stored 999.
  ASSERT_NE(type(amount, QStringLiteral("5")), nullptr);
  button->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  ASSERT_EQ(rs.State(), rsEdit);
  QTest::mouseClick(grid->NavigatorButton(TQVGridView::nbCancel), Qt::LeftButton);
  EXPECT_EQ(rs.State(), rsBrowse);
  EXPECT_EQ(rs.Value(0, QStringLiteral("amount")).toDouble(), 999.0);
  EXPECT_EQ(stored(), QStringLiteral("held 999"));
}

}  // namespace

// The grid's date editors (a date, a date with its time), committed by Enter over a stored date and over
// none, in both languages: a date the user's formats read is stored, an emptied editor clears the date, and
// text that is no date (a year below 100 among it, which no date field can hold) is refused naming the
// field and kept for correcting.
TEST_F(GridViewTest, TypedDatesAreStoredClearedOrRefusedNamingTheField) {
  // Stored is compared by date only. Example: "1.2.2025 10:00" has WithTime, so the stamp field
  // stores 1 Feb 2025 while startdate refuses it; "1.2.25" is read as 2025.
  const struct {
    const char* Language;
    const char* Text;
    std::optional<QDate> Stored;  // none: the editor is refused (unless it clears)
    bool Clears = false;
    bool WithTime = false;  // taken by the date-time field only
  } cases[] = {
      {"de", "01.02.2025", QDate(2025, 2, 1)}, {"de", "1.2.25", QDate(2025, 2, 1)}, {"de", "", {}, true},
      {"de", "01.01.0024", {}},                {"de", "31.02.2025", {}},            {"de", "1.2.2025 10:00", QDate(2025, 2, 1), false, true},
      {"en", "01/02/2025", QDate(2025, 2, 1)}, {"en", "", {}, true},                {"en", "15/03/0099", {}},
  };
  {
    // One row with no start date; every case edits and reads this row.
    TClientSQL row(db(), QStringLiteral("nwm_griddates"), csaInsert);
    row.AddField(QStringLiteral("startdate"), QVariant());
    row.Execute();
  }
  TQVRecordSet rs(db(), QStringLiteral("nwm_griddates"));
  rs.Open();
  // Every case runs against the date field and then the date-time field.
  for (const QString field : {QStringLiteral("startdate"), QStringLiteral("stamp")}) {
    const bool withTime = field == u"stamp";
    const int column = rs.IndexOfField(field);
    // The field's stored value read from the table, exactly one row expected, and turned into a
    // date, so a time part is not compared.
    const auto stored = [&] {
      TClientSQL sql(db(), QStringLiteral("nwm_griddates"), csaSelect);
      sql.AddField(field);
      EXPECT_EQ(sql.Execute(), 1);
      const QVariant value = sql.Rows().value(0).value(0);
      return value.isNull() ? std::optional<QDate>() : std::optional<QDate>(DateTimeToQDate(value.toDouble()));
    };
    const auto store = [&](const std::optional<QDate>& AValue) {
      rs.SetRecNo(0);
      rs.Edit();
      rs.SetValue(field, AValue ? QVariant(QDateToDateTime(*AValue)) : QVariant());
      rs.Post();
    };
    for (const auto& c : cases)
      for (const std::optional<QDate> before : {std::optional<QDate>(QDate(2024, 4, 10)), std::optional<QDate>()}) {
        const QString text = QString::fromUtf8(c.Text);
        const bool german = QLatin1String(c.Language) == u"de";
        SCOPED_TRACE(QStringLiteral("%1 %2 \"%3\" over %4").arg(field, QLatin1String(c.Language), text, before ? before->toString(Qt::ISODate) : QStringLiteral("nothing")).toStdString());
        TCVBLang::SetLanguageOverride(QLatin1String(c.Language));
        // A fresh host, formats and grid for each run, so each case's language and formats apply
        // from the start.
        ScriptedHost host;
        host.Main->SetFormatSettings(german ? TFormatSettings::German() : TFormatSettings::English());
        TQVGridView grid;
        grid.SetRecordSet(&rs);
        grid.show();
        store(before);
        const QModelIndex cell = grid.model()->index(0, column);
        // 10 April 2024 as the grid shows it in the case's formats; the date-time field adds
        // midnight.
        const QString shown = QString(german ? "10.04.2024" : "10/04/2024") + (withTime ? QStringLiteral(" 00:00:00") : QString());
        EXPECT_EQ(grid.model()->data(cell).toString(), before ? shown : QString());
        grid.setCurrentIndex(cell);
        grid.edit(cell);
        QLineEdit* editor = OpenCellEditor(grid);
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        // Refused unless the text clears: when the case has no date, or when it carries a time but
        // the field holds a date only. Example: "31.02.2025" has no Stored, so it is refused.
        const bool refused = !c.Clears && (!c.Stored || (c.WithTime && !withTime));
        const QString caption = withTime ? QStringLiteral("Stamp") : QStringLiteral("Start");
        if (refused)
          host.Messages->Expect(german ? QStringLiteral("%1: \"%2\" ist kein Datum. Daten werden so geschrieben: 31.12.2024").arg(caption, text)
                                       : QStringLiteral("%1: \"%2\" is not a date. Dates are written like this: 31/12/2024").arg(caption, text));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();  // the commit Enter queued
        QApplication::processEvents();  // its refusal, shown once the commit is over
        // Clearing stores nothing, a refusal keeps the date from before, anything else stores the
        // case's date.
        EXPECT_EQ(stored(), c.Clears ? std::nullopt : refused ? before : c.Stored);
        // Neither a store nor a refusal leaves the record set editing.
        EXPECT_EQ(rs.State(), rsBrowse);
        if (refused) {
          // The refused text stays in its open editor; Esc drops it.
          ASSERT_EQ(grid.OpenCellEditor(), editor);
          EXPECT_EQ(editor->text(), text);
          QTest::keyClick(editor, Qt::Key_Escape);
          QApplication::processEvents();
        }
        EXPECT_EQ(grid.OpenCellEditor(), nullptr);
        EXPECT_TRUE(host.Messages->Unanswered().isEmpty());
      }
  }
}
