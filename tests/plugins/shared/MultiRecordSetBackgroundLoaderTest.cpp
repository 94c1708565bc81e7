// The background loader over record sets of a database file: when its event fires, on which thread,
// and that every record set gets its own job group and after-refresh handler back.
#include "plugins/src/shared/_MultiRecordSetBackgroundLoader.h"

#include "host/data/BackgroundJobGroup.h"
#include "host/data/QVRecordSet.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

class MultiRecordSetBackgroundLoaderTest : public DbTest {
protected:
  QStringList Catalogues() const override {
    return {QStringLiteral("host/modules/catalogue/addresses.json"), QStringLiteral("plugins/src/persons/data/catalogue.json"),
            QStringLiteral("plugins/src/persons/data/calculation.json")};
  }
  void SetUp() override {
    TestDatabase::EnsureApplication();
    DbTest::SetUp();
    for (const char* schema : {"nwm_producttypes", "nwm_payrecordtype"}) {
      auto rs = std::make_unique<TQVRecordSet>(db(), QLatin1String(schema));
      rs->BackgroundJobGroup = &FOwnGroup;
      rs->OnAfterRefresh = [this, name = QLatin1String(schema)](TQVCustomRecordSet*) {
        Journal.append(QStringLiteral("own ") + name);
      };
      FRecordSets.push_back(std::move(rs));
    }
  }
  void TearDown() override {
    FRecordSets.clear();
    DbTest::TearDown();
  }

  IntfPtr<ICVBMultiRecordSetBackgroundLoader> NewLoader(size_t ARecordSets) {
    IntfPtr<ICVBMultiRecordSetBackgroundLoader> loader(NewInterfaced<TCVBMultiRecordSetBackgroundLoader>(
        [this](TCVBMultiRecordSetBackgroundLoader*) {
          Journal.append(QStringLiteral("loaded"));
          LoadedOn = QThread::currentThread();
        },
        rcmBackground, &FLoaderGroup));
    for (size_t i = 0; i < ARecordSets; ++i)
      loader->AddRecordSet(FRecordSets[i].get());
    return loader;
  }
  // Runs this thread's events until the loader has reported or the time is up.
  bool WaitForLoaded() {
    const QDeadlineTimer deadline(30000);
    while (!Journal.contains(QStringLiteral("loaded")) && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return Journal.contains(QStringLiteral("loaded"));
  }
  // Each record set is back with its own group, and its own handler is the one it calls.
  void ExpectOwnGroupsAndHandlers() {
    for (const auto& rs : FRecordSets) {
      EXPECT_EQ(rs->BackgroundJobGroup, &FOwnGroup) << rs->SchemaName().toStdString();
      Journal.clear();
      ASSERT_TRUE(rs->OnAfterRefresh);
      rs->OnAfterRefresh(rs.get());
      EXPECT_EQ(Journal, QStringList{QStringLiteral("own ") + rs->SchemaName()});
    }
  }

  TBackgroundJobGroup FOwnGroup{1};
  TBackgroundJobGroup FLoaderGroup{2};
  std::vector<std::unique_ptr<TQVRecordSet>> FRecordSets;
  QStringList Journal;
  QThread* LoadedOn = nullptr;
};

// A record set's own after-refresh handler runs only when that set was refreshed.
TEST_F(MultiRecordSetBackgroundLoaderTest, RecordSetsUpToDateFireTheEventOnceBeforeLoadingReturnsAndNoHandlerOfTheirs) {
  for (const auto& rs : FRecordSets)
    rs->Open();
  Journal.clear();
  NewLoader(FRecordSets.size())->LoadRecordSets();
  EXPECT_EQ(Journal, QStringList{"loaded"});
  QCoreApplication::processEvents();
  EXPECT_EQ(Journal.count(QStringLiteral("loaded")), 1);
  ExpectOwnGroupsAndHandlers();
}

TEST_F(MultiRecordSetBackgroundLoaderTest, ARefreshingRecordSetFiresTheEventOnTheStartingThreadAfterItsOwnHandler) {
  FRecordSets[1]->Open();
  Journal.clear();
  {
    IntfPtr<ICVBMultiRecordSetBackgroundLoader> loader = NewLoader(FRecordSets.size());
    loader->LoadRecordSets();
    EXPECT_TRUE(FRecordSets[0]->RefreshPending());
    EXPECT_EQ(FRecordSets[0]->BackgroundJobGroup, &FLoaderGroup) << "refreshes in the loader's group";
    EXPECT_FALSE(Journal.contains(QStringLiteral("loaded")));
  }  // the loader keeps itself alive until it has reported
  ASSERT_TRUE(WaitForLoaded());
  EXPECT_EQ(Journal, (QStringList{"own nwm_producttypes", "loaded"})) << "the set that needed no refresh runs no handler";
  EXPECT_EQ(LoadedOn, QThread::currentThread());
  EXPECT_TRUE(FRecordSets[0]->Active());
  ExpectOwnGroupsAndHandlers();
}

TEST_F(MultiRecordSetBackgroundLoaderTest, WithoutRecordSetsNothingFires) {
  NewLoader(0)->LoadRecordSets();
  QCoreApplication::processEvents();
  EXPECT_TRUE(Journal.isEmpty());
}

}  // namespace
