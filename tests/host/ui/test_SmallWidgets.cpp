// The small widgets, offscreen: a flow layout wraps, the call-out stays open under its dialog and closes
// on a click outside or Esc, a foldable group keeps its state per qualifier, colour icons.
#include "host/ui/SmallWidgets.h"

#include "host/framework/LocalSettings.h"

#include "support/TestDatabase.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

int argc = 1;
char name[] = "test";
char* argv[] = {name, nullptr};

// A left press at (2,2) is sent straight to the window, as a click would arrive there, with no
// real pointer involved.
void Press(QWidget* AWindow) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), AWindow->mapToGlobal(QPointF(2, 2)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(AWindow, &press);
}

TEST(SmallWidgets, FlowLayoutWrapsIntoLinesAndCallOutStaysOpenUnderItsDialog) {
  QApplication app(argc, argv);
  QWidget host;
  auto* flow = new TFlowLayout(&host, 4);
  flow->setContentsMargins(0, 0, 0, 0);
  QList<QPushButton*> buttons;
  for (int i = 0; i < 5; ++i) {
    auto* b = new QPushButton(QStringLiteral("B%1").arg(i), &host);
    b->setFixedSize(50, 20);
    flow->addWidget(b);
    buttons << b;
  }
  EXPECT_EQ(flow->heightForWidth(160), 20 + 4 + 20);  // three a line at 160: 50+4+50+4+50
  EXPECT_EQ(flow->heightForWidth(1000), 20);
  host.resize(160, 60);
  host.show();
  flow->setGeometry(QRect(0, 0, 160, 60));
  // The third button sits at 50+4+50+4 = 108 on the first line; the fourth wraps to y = 20+4 = 24.
  EXPECT_EQ(buttons[2]->geometry().topLeft(), QPoint(108, 0));
  EXPECT_EQ(buttons[3]->geometry().topLeft(), QPoint(0, 24));

  QWidget mainWindow;
  mainWindow.resize(300, 200);
  mainWindow.show();
  TCallOutPopup popup(&mainWindow);
  popup.resize(100, 50);
  popup.ShowAt(buttons[0]);
  ASSERT_TRUE(popup.isVisible());
  // A press in a dialog parented to the call-out must leave the call-out open, whereas a press on
  // the main window closes it.
  QDialog dialog(&popup);  // opened from the call-out
  dialog.show();
  Press(&dialog);
  EXPECT_TRUE(popup.isVisible());
  dialog.close();
  Press(&mainWindow);  // outside
  EXPECT_FALSE(popup.isVisible());
  // ShowAt(nullptr) opens the call-out with no anchor widget, and Esc must then close it.
  popup.ShowAt(nullptr);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&popup, &escape);
  EXPECT_FALSE(popup.isVisible());

  const QImage icon = ColourIcon(QColor(Qt::red), 16).pixmap(16, 16).toImage();
  // The colour icon's centre pixel must be exactly the requested colour.
  EXPECT_EQ(icon.pixelColor(8, 8), QColor(Qt::red));
}

class FoldableGroupTest : public DbTest {
protected:
  QStringList Catalogues() const override { return {QStringLiteral(":/nwm/catalogue/framework.json")}; }
};

TEST_F(FoldableGroupTest, KeepsItsStatePerQualifierForTheUser) {
  QApplication app(argc, argv);
  // The local settings of user 1 serve as the store: a box saves its folded state under its
  // qualifier, and a new box reads it back.
  TLocalSettings settings(db(), 1);
  {
    TFoldableGroupBox box(QStringLiteral("Parts"));
    box.SetStateStore(&settings, QStringLiteral("TfrmContract.parts"));
    EXPECT_FALSE(box.Folded());
    box.SetFolded(true);
    EXPECT_FALSE(box.Content()->isVisibleTo(&box));
  }
  // A box with the same qualifier comes up folded, while one with another qualifier keeps the
  // unfolded default.
  TFoldableGroupBox again(QStringLiteral("Parts")), other(QStringLiteral("Other"));
  again.SetStateStore(&settings, QStringLiteral("TfrmContract.parts"));
  other.SetStateStore(&settings, QStringLiteral("TfrmContract.other"));
  EXPECT_TRUE(again.Folded());
  EXPECT_FALSE(other.Folded());
}

}  // namespace
