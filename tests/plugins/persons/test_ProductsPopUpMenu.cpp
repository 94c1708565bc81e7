// The product pop-up of the call-back interface as the desktop client shows it: Qt menus over the
// module's product types (the client flavour of the module, offscreen).
#include "NWMCalculationsFixture.h"

#include "host/calc/INWMCalcExtFunc.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace {

class ProductsPopUpMenuTest : public NWMCalculationsFixture {
protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
      new QApplication(argc, argv);
    NWMCalculationsFixture::SetUp();
  }
};

TEST_F(ProductsPopUpMenuTest, EachProductTypeIsAnActionCarryingItsId) {
  const qint64 big = Insert("nwm_producttypes", {{"id", Q_INT64_C(5000000001)}, {"descr", "Life"}});
  const qint64 car = Insert("nwm_producttypes", {{"descr", "Car"}});
  INWMCalcExtFunc* engine = FDm->ExtFunc();
  QMenu menu;
  QList<qint64> clicked;
  engine->FillProductsPopUp(&menu, [&](QAction* AAction) { clicked.append(AAction->data().toLongLong()); });
  const QList<QAction*> actions = menu.actions();
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0]->text(), "Car");
  EXPECT_EQ(actions[0]->data().toLongLong(), car);
  actions[1]->trigger();
  EXPECT_EQ(clicked, QList<qint64>{big}) << "the id keeps its 64 bits";
}

}  // namespace
