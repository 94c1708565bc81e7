// Forms made by class for a module, offscreen: shown modally, they end with 1 on OK and with 2 on Esc or
// when closed; a class the module lacks is refused naming it; the caller frees the form.
#include "host/ui/PluginFormHost.h"

#include "host/framework/ClientPluginBaseGUI.h"
#include "host/rtl/Exceptions.h"
#include "host/ui/PluginForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// QApplication keeps references to argc and argv, so both live at namespace scope and stay valid
// for every application object the test builds.
int argc = 1;
char name[] = "test";
char* argv[] = {name, nullptr};

// A test form whose OK button ends the modal run with result 1. It counts its SetLanguage calls so
// the test can check that creation calls it exactly once.
class TTestDialog : public TPluginForm {
public:
  TTestDialog(TClientPluginBaseGUI* APlugin, QWidget* AParent) : TPluginForm(APlugin, AParent), Ok(new QPushButton(QStringLiteral("OK"), this)) {
    QObject::connect(Ok, &QPushButton::clicked, this, [this] { SetModalResult(1); });
  }
  void SetLanguage() override { ++LanguageSet; }
  QPushButton* Ok;
  int LanguageSet = 0;
};

const TPluginFormClass TestDialogClass{"TTestDialog", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
                                         return new TTestDialog(APlugin, AParent);
                                       }};

TEST(PluginFormHost, FormsMadeByClassEndWithTheirModalResult) {
  QApplication app(argc, argv);
  TDataModuleClassList dataModules;
  TPluginFormClassList forms{&TestDialogClass};
  // The module receives the addresses of dataModules and forms. Both are locals declared before
  // plugin, so they outlive it.
  IntfPtr<TClientPluginBaseGUI> plugin(NewInterfaced<TClientPluginBaseGUI>(QStringLiteral("{6B1C0E7A-58D2-4F1B-9C3E-2A7D4E5F6A01}"),
                                                                          nullptr, &dataModules, &forms, true));
  // Each case ends the shown form in one way and gives the modal result ShowPluginForm must return
  // for it.
  struct TCase {
    const char* Name;
    std::function<void(TTestDialog&)> End;
    int Result;
  };
  const QList<TCase> cases = {
      {"OK", [](TTestDialog& AForm) { AForm.Ok->click(); }, 1},
      {"Esc",
       [](TTestDialog& AForm) {
         QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&AForm, &esc);
       },
       2},
      {"closed", [](TTestDialog& AForm) { AForm.close(); }, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* form = static_cast<TTestDialog*>(CreateNewPluginForm(*plugin, QStringLiteral("TTestDialog")));
    EXPECT_EQ(form->LanguageSet, 1);
    EXPECT_EQ(form->windowModality(), Qt::ApplicationModal);
    // The zero-delay timer fires only once ShowPluginForm is running its event loop, so End acts
    // on the shown form. Using form as the context object drops the call if the form is deleted
    // first.
    QTimer::singleShot(0, form, [&] { c.End(*form); });
    EXPECT_EQ(ShowPluginForm(*form), c.Result);
    EXPECT_FALSE(form->isVisible());
    // QPointer turns null when its object is deleted, so the check proves that DestroyPluginForm
    // freed the form rather than only hiding it.
    QPointer<TPluginForm> watched(form);
    DestroyPluginForm(form);
    EXPECT_TRUE(watched.isNull());
  }
  // By position in the module's form collection, shown twice.
  TPluginForm* byIndex = CreateNewPluginForm(*plugin, QString(), 0);
  // Showing the same form twice checks that the first run's result does not carry over: the first
  // run returns 1, and the second, ended by closing, returns 2.
  QTimer::singleShot(0, byIndex, [&] { byIndex->SetModalResult(1); });
  EXPECT_EQ(ShowPluginForm(*byIndex), 1);
  QTimer::singleShot(0, byIndex, [&] { byIndex->close(); });
  EXPECT_EQ(ShowPluginForm(*byIndex), 2);
  DestroyPluginForm(byIndex);

  try {
    CreateNewPluginForm(*plugin, QStringLiteral("TfrmMissing"));
    FAIL() << "a missing class was made";
  } catch (const Exception& e) {
    // The message must name the missing class in double quotes.
    EXPECT_TRUE(e.Message().contains(QStringLiteral("\"TfrmMissing\""))) << e.Message().toStdString();
  }
  // With a single registered class, index 5 is out of range and must throw as well.
  EXPECT_THROW(CreateNewPluginForm(*plugin, QString(), 5), Exception);
}

}  // namespace
