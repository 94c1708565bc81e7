// The due reminders as a user opens them from nwmclient's "Erinnerungen" menu, offscreen: the grid
// lists what falls due, "Open" asks the declaring module to open the row, "Close" stores it as done when
// the module agrees and the row leaves the grid.
#include "host/ui/ClientMainWindow.h"
#include "host/ui/frmReminders.h"

#include "host/data/ClientSQL.h"
#include "host/framework/HostSession.h"
#include "host/rtl/Clock.h"

#include "support/TestDatabase.h"

#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

int argc = 1;
char name[] = "test";
char* argv[] = {name, nullptr};

// Inserts one row with the given fields and returns what Execute yields, which the test then uses
// as the new row's id.
qint64 Insert(TDatabase& ADb, const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(ADb, ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it)
    sql.AddField(it.key(), it.value());
  return sql.Execute();
}

TEST(frmReminders, OpensFromTheMenuListsWhatIsDueAndClosesWhatTheModuleAgreesTo) {
  QApplication application(argc, argv);
  TestDatabase testDb;  // the session creates the host's tables
  // With the clock fixed, the birthdays fall two and eight days later, both inside the ten-day
  // window set below.
  HostClock::setFixed(EncodeDate(2026, 6, 1));
  THostOptions options;
  options.DatabaseUrl = testDb.Url();
  options.Startup = {hrmClient, false, false};
  // The session is German, so the menu, the captions and the headers are matched in German.
  options.Language = QStringLiteral("de");
  {
    THostSession session(options);
    session.LoadModules();
    session.OpenDatabase(true);
    ASSERT_TRUE(session.StartModules().isEmpty());
    TDatabase& db = session.Database();
    const qint64 anna = Insert(db, "adresses", {{"name", "Anna"}});
    const qint64 bert = Insert(db, "adresses", {{"name", "Bert"}});
    Insert(db, "adrivo_addresses_det", {{"id", anna}, {"birthday", EncodeDate(2026, 6, 3)}});
    Insert(db, "adrivo_addresses_det", {{"id", bert}, {"birthday", EncodeDate(2026, 6, 9)}});
    // BIRTHDAY reminders fall due ten days ahead, so both birthdays are listed.
    Insert(db, "crm_remembersettings", {{"aidentifier", "BIRTHDAY"}, {"daysbefore", 10}});

    // A module's birthday reminder: opening notes the row, closing answers as the test says.
    TQVRememberClient client(nullptr);
    TQVRememberItem item;
    item.Identifier = QStringLiteral("BIRTHDAY");
    item.Caption = QStringLiteral("Geburtstag");
    item.Schema = QStringLiteral("adrivo_addresses_det");
    item.DateField = QStringLiteral("birthday");
    client.Add(item);
    QList<qint64> opened;
    bool agree = false;
    // Because brokerid is declared as a detail field, column 4 shows "brokerid=" with an empty
    // value for Anna.
    client.OnGetDetailFields = [](TQVRememberClient*, TQVRememberItem& AItem) {
      AItem.DetailFields = {QStringLiteral("brokerid")};
      AItem.DetailFieldsFilled = true;
    };
    // Open only records the row's id, and Close answers with agree, so the test decides whether
    // the module lets a reminder close.
    client.OnOpenRememberRecord = [&](TQVRememberClient*, TQVRememberItem&, int, qint64 ADBID, TQVCustomRecordSet&) { opened << ADBID; };
    client.OnCloseRememberRecord = [&](TQVRememberClient*, TQVRememberItem&, qint64, TQVCustomRecordSet&, bool, bool& AResult) {
      AResult = agree;
    };

    TClientMainWindow window(session);
    window.show();
    QAction* entry = nullptr;
    // Takes the first action of the "Erinnerungen" menu; if it is missing, the menu outline is
    // printed.
    for (QAction* section : window.menuBar()->actions())
      if (section->text() == QStringLiteral("Erinnerungen") && section->menu())
        entry = section->menu()->actions().value(0);
    ASSERT_NE(entry, nullptr) << window.MenuOutline().join(u'\n').toStdString();
    EXPECT_EQ(entry->text(), QStringLiteral("Fällige Erinnerungen"));
    entry->trigger();
    auto* form = dynamic_cast<TfrmReminders*>(window.findChild<QWidget*>(QStringLiteral("frmReminders")));
    ASSERT_NE(form, nullptr);
    QAbstractItemModel* model = form->Grid()->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Erinnerung"));
    // Row 0 is Anna: column 1 holds 2, in line with the days from the fixed clock to her birthday,
    // column 2 holds the item's caption, and column 3 her id.
    EXPECT_EQ(model->index(0, 1).data().toInt(), 2);
    EXPECT_EQ(model->index(0, 2).data().toString(), QStringLiteral("Geburtstag"));
    EXPECT_EQ(model->index(0, 3).data().toLongLong(), anna);
    EXPECT_EQ(model->index(0, 4).data().toString(), QStringLiteral("brokerid="));

    // Open acts on Anna's row here, and the module receives her id.
    QTest::mouseClick(form->OpenButton(), Qt::LeftButton);
    EXPECT_EQ(opened, QList<qint64>{anna});
    QTest::mouseClick(form->CloseButton(), Qt::LeftButton);
    EXPECT_EQ(model->rowCount(), 2) << "the module did not agree: the reminder stays";
    agree = true;
    // With row 1, Bert, selected and the module now agreeing, Close removes only his row.
    form->Grid()->selectRow(1);
    QTest::mouseClick(form->CloseButton(), Qt::LeftButton);
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 3).data().toLongLong(), anna);
    // Reloading from the database still leaves Bert out, which shows the close was stored as done.
    form->Reload();
    EXPECT_EQ(model->rowCount(), 1) << "the closed reminder is stored";
  }
  // The clock is reset only after the window and the session are gone, so none of them reads the
  // real time mid-test.
  HostClock::reset();
}

}  // namespace
