// The premium part editor's widget, offscreen: its items keep the same logical sizes under the screen
// scale factors 1 and 1.5; typing a value reaches the plain item when the edit is left; the "..." button
// pops the call-out up. Each scale's picture is saved under screenshots/ in the build folder.
#include "plugins/src/persons-ui/_CVBPremiumAmountPartControlWidget.h"

#include "host/ui/QVFieldEdit.h"
#include "host/ui/SmallWidgets.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class LabelCallOut : public TCustomPremiumAmountPartCallOutForm {
protected:
  void RefreshUI() override {}
};

class EditorWithCallOut : public TCVBCustomPremiumAmountPartControl {
protected:
  std::unique_ptr<TCustomPremiumAmountPartCallOutForm> CreateCallOutForm() override { return std::make_unique<LabelCallOut>(); }
};

class PremiumPartEditorWidgetTest : public ::testing::TestWithParam<double> {
protected:
  static QApplication* MakeApp(double AScale) {
    // The scale factor is read when the application starts: each case starts its own.
    qputenv("QT_SCALE_FACTOR", QByteArray::number(AScale));
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }
  std::unique_ptr<QApplication> FApp{MakeApp(GetParam())};
};

TEST_P(PremiumPartEditorWidgetTest, ItemsKeepTheirLogicalSizesAndTakeInput) {
  const double scale = GetParam();
  EditorWithCallOut editor;
  // Two items as a rebuild makes them: the largest part has two value types, so 2 x 75 by 64.
  editor.SetDefaultItemWidth(150);
  editor.SetDefaultItemHeight(64);
  auto* net = editor.AddItem<TCVBPremiumPartUIItem>();
  net->SetAmountTypeNo(2);
  net->SetCaption(QStringLiteral("Grundprämie:"));
  net->SetAmountParts({apvNetto});
  auto* both = editor.AddItem<TCVBPremiumPartUIItem>();
  both->SetAmountTypeNo(3);
  both->SetCaption(QStringLiteral("Zuschlag"));
  both->SetAmountParts({apvNetto, apvGross});
  both->SetValue(apvGross, 1234.5, false);

  TCVBPremiumAmountPartControlWidget widget(&editor);
  widget.SetCallOutWidgetFactory([](TCustomPremiumAmountPartCallOutForm*, QWidget* AParent) {
    return new QLabel(QStringLiteral("call-out"), AParent);
  });
  widget.resize(400, 200);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));

  ASSERT_EQ(widget.ItemWidgetCount(), 2);
  TCVBPremiumPartUIItemWidget* second = widget.ItemWidget(1);
  EXPECT_EQ(second->contentsRect().size(), QSize(150, 64));
  EXPECT_EQ(second->Edit(apvNetto)->width(), (150 - 25 - 6) / 2);
  EXPECT_TRUE(second->EditCaption(apvGross)->isVisible());
  EXPECT_FALSE(widget.ItemWidget(0)->EditCaption(apvNetto)->isVisible());
  EXPECT_FALSE(widget.ItemWidget(0)->Edit(apvGross)->isVisible());
  EXPECT_TRUE(second->Edit(apvGross)->font().italic());
  EXPECT_EQ(second->Edit(apvGross)->text(), QStringLiteral("1.234,50"));

  const QPixmap picture = widget.grab();
  EXPECT_DOUBLE_EQ(picture.devicePixelRatio(), scale);
  EXPECT_EQ(picture.width(), qRound(400 * scale));
  const QString folder = qEnvironmentVariable("NWM_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  EXPECT_TRUE(picture.save(folder + QStringLiteral("/premium-part-editor-x%1.png").arg(scale)));

  // Typing reaches the item when the edit is left.
  QList<TCVBCustomUIItem*> told;
  editor.OnValueChanged = [&](TCVBItemUIControl*, TCVBCustomUIItem* AItem) { told << AItem; };
  TCurrencyEdit* edit = second->Edit(apvNetto);
  edit->setFocus();
  QTest::keyClicks(edit, QStringLiteral("99,5"));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(told, QList<TCVBCustomUIItem*>({both}));
  EXPECT_EQ(both->GetValue(apvNetto), QVariant(99.5));

  // A read-only editor's edits take no input.
  editor.SetReadOnly(true);
  EXPECT_TRUE(edit->isReadOnly());

  // The button pops the call-out up.
  QTest::mouseClick(second->CallOutButton(), Qt::LeftButton);
  ASSERT_NE(widget.CallOutPopup(), nullptr);
  EXPECT_TRUE(widget.CallOutPopup()->isVisible());
  EXPECT_EQ(editor.CallOutForm()->UIItem(), both);
}

INSTANTIATE_TEST_SUITE_P(ScaleFactors, PremiumPartEditorWidgetTest, ::testing::Values(1.0, 1.5));

}  // namespace
