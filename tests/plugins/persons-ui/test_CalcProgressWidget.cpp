// The calculation progress window over its plain class, offscreen: a long log under injected ticks, the
// jump of an entry once the job has ended, and Ctrl+C of selected rows in every clipboard format.
#include "plugins/src/persons-ui/_frmPluginNWMCalcProgressWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

int argc = 1;
char name[] = "test_CalcProgressWidget";
char* argv[] = {name, nullptr};

void Save(QWidget* AWidget, const QString& AName) {
  const QString folder = QStringLiteral(NWM_TEST_BUILD_DIR) + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  EXPECT_TRUE(AWidget->grab().save(folder + QLatin1Char('/') + AName + QStringLiteral(".png")));
}

TEST(CalcProgressWidget, ALongLogThenAJumpAndACopy) {
  static QApplication* app = QCoreApplication::instance() ? nullptr : new QApplication(argc, argv);
  Q_UNUSED(app);
  TfrmPluginNWMCalcProgress progress;
  progress.SetLanguage(QStringLiteral("en"));
  progress.SetFormatSettings(TFormatSettings::English());
  TfrmPluginNWMCalcProgressWidget window(progress);
  quint64 now = 1;
  progress.Ticks = [&] { return now; };
  QList<qint64> jumps;
  progress.OnJump = [&](TQVCalcErrorJumpType, qint64 AID) { jumps.append(AID); };
  progress.SetModuleTypeName(progress.Text("IDS_MOD"));
  progress.Start(QStringLiteral("Commissions"), {});
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
  EXPECT_TRUE(window.CancelButton()->isEnabled());
  EXPECT_FALSE(window.CloseButton()->isEnabled());
  // 100,000 hints and 1,000 warnings, one tick each: every warning in order, the last hint shown, a
  // repaint per 100 ms.
  const int repaints = window.Repaints();
  for (int i = 0; i < 100000; ++i) {
    ++now;
    progress.DoWriteLog(QStringLiteral("hint %1").arg(i), ltHint, cejNone, -1);
    if (i % 100 == 0)
      progress.DoWriteLog(QStringLiteral("warning %1").arg(i / 100), ltWarning, i == 500 ? cejContract : cejNone, 42);
  }
  ASSERT_EQ(progress.Entries().size(), 1000);
  bool inOrder = true;
  for (int i = 0; i < progress.Entries().size(); ++i)
    inOrder = inOrder && progress.Entries()[i].Text == QStringLiteral("warning %1").arg(i);
  EXPECT_TRUE(inOrder);
  // The last hint is the state's; the screen shows the one of its last update, at most 100 ms before.
  EXPECT_EQ(progress.LogLine(), QStringLiteral("hint 99999"));
  EXPECT_TRUE(window.LogLabel()->text().startsWith(QStringLiteral("hint 999"))) << window.LogLabel()->text().toStdString();
  EXPECT_NEAR(window.Repaints() - repaints, 100000 / 101, 2);
  QListView* list = window.LogList();
  EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("warning 999"));
  // No jump while the job runs; afterwards the jump row calls it.
  list->setCurrentIndex(list->model()->index(1000 - 1 - 5, 0));
  EXPECT_FALSE(window.JumpButton()->isEnabled());
  progress.Stop(false, false);
  EXPECT_EQ(window.windowModality(), Qt::NonModal);
  EXPECT_TRUE(window.CloseButton()->isEnabled());
  EXPECT_EQ(window.ResultLabel()->text(), QStringLiteral("Errors occurred during calculation"));
  EXPECT_TRUE(window.JumpButton()->isEnabled());
  window.JumpButton()->click();
  EXPECT_EQ(jumps, QList<qint64>{42});
  // Ctrl+C of three selected rows.
  list->clearSelection();
  for (int row : {0, 1, 2})
    list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->text(), QStringLiteral("warning 999\nwarning 998\nwarning 997"));
  EXPECT_TRUE(copied->html().contains(QStringLiteral("<td>warning 998</td>")));
  EXPECT_EQ(QString::fromUtf8(copied->data(QStringLiteral("text/csv"))),
            QStringLiteral("\"warning 999\"\r\n\"warning 998\"\r\n\"warning 997\"\r\n"));
  EXPECT_TRUE(QString::fromUtf8(copied->data(QStringLiteral("text/rtf"))).startsWith(QStringLiteral("{\\rtf1")));
  Save(&window, QStringLiteral("CalcProgressLongLog_en"));
  window.CloseButton()->click();
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
