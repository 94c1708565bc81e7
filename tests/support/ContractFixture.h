#pragma once
// The contract fixture (ContractFixtureData.h) in a fresh database per test.
#include "ContractFixtureData.h"
#include "TestDatabase.h"

// A test over a fresh database holding the fixture (SQLite, or PostgreSQL when NWM_TEST_PG_URL is set).
class ContractFixtureTest : public DbTest {
protected:
  QStringList Catalogues() const override { return ContractFixtureCatalogues(); }
  void SetUp() override {
    DbTest::SetUp();
    Ids = WriteContractFixture(db());
  }
  qint64 Insert(const QString& ATable, const QVariantMap& AValues) { return InsertRow(db(), ATable, AValues); }

  TContractFixtureIds Ids;
};
