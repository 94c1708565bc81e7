// An import context bound to a thread for the length of a part: the objects added meanwhile go when the
// last start is stopped, another thread is refused while it is bound.
#include "host/dataimport/QVCustomContext.h"
#include "host/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <QThread>

namespace {

class TNamed : public TQVContextObject {};

TEST(ImportContext, ObjectsOfAPartGoWhenItsThreadStops) {
  TQVCustomContext context;
  context.AddObject(QStringLiteral("kept"), std::make_unique<TNamed>());
  context.StartForThread();
  context.StartForThread();  // a nested start only counts
  context.AddObject(QStringLiteral("part"), std::make_unique<TNamed>());
  EXPECT_TRUE(context.IsStartedForThread());

  bool refused = false;
  QThread* other = QThread::create([&] {
    try {
      context.StartForThread();
    } catch (const Exception&) {
      refused = true;
    }
    context.StopForThread();  // not bound here: nothing happens
  });
  other->start();
  other->wait();
  delete other;
  EXPECT_TRUE(refused);

  context.StopForThread();
  EXPECT_NE(context.ByName(QStringLiteral("part")), nullptr);
  context.StopForThread();
  EXPECT_FALSE(context.IsStartedForThread());
  EXPECT_EQ(context.ByName(QStringLiteral("part")), nullptr);
  EXPECT_NE(context.ByName(QStringLiteral("kept")), nullptr);
}

}  // namespace
