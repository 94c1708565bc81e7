/*
 * Tests the provision-tables plugin: finding tables by id, the key columns their kind declares in
 * THostRegistries, the cell value valid at a date, and reading changes again. SetUp registers one
 * table kind, then inserts two tables and four cells and builds the plugin. TearDown destroys the
 * plugin before the registries. ProvisionTablesMissingTest keeps DbTest's default catalogues and
 * checks that the plugin reports itself unavailable without its tables.
 */
#include "TestDatabase.h"
#include "host/data/ClientSQL.h"
#include "host/framework/HostRegistries.h"
#include "host/modules/ProvisionTablesPlugin.h"
#include "host/rtl/DateTime.h"

#include <QVariantMap>
#include <cmath>

namespace {
const QString SocietiesToProductTypes = QStringLiteral("{C908C359-27C6-4D9C-9771-E3BFA60441A0}");

// Table 1 ("Gesellschaften => Finanz-Produktsparten", declared below): product type 7 at society 3 pays 2.5
// from 2024 and 3 from 1 July 2024; product type 8 at society 3 has an empty cell. Table 2 has an undeclared
// kind and one cell.
class ProvisionTablesPluginTest : public DbTest {
protected:
  QStringList Catalogues() const override { return {QStringLiteral(":/nwm/catalogue/provisiontables.json")}; }

  void SetUp() override {
    DbTest::SetUp();
    Registries = std::make_unique<THostRegistries>();
    // The declared kind names the x key column (nwmproducttypeid) and the y key column
    // (societyid), which KeyField(0) and KeyField(1) return; a table of an undeclared kind gets no
    // key fields.
    Registries->ProvisionTables.Add(SocietiesToProductTypes,
                                    {nullptr, SocietiesToProductTypes, QStringLiteral("Gesellschaften => Finanz-Produktsparten"),
                                     QStringLiteral("nwmproducttypeid"), QStringLiteral("Produktsparten"),
                                     QStringLiteral("societyid"), QStringLiteral("Gesellschaften")});
    Insert("provisiontables", {{"descr", "Society rates"}, {"kind", SocietiesToProductTypes}});
    Insert("provisiontables", {{"descr", "Other"}, {"kind", "{00000000-0000-0000-0000-000000000001}"}});
    // The newer cell is inserted first, so the lookup has to choose by validfrom and not by
    // insertion order.
    Cell(1, 7, 3, EncodeDate(2024, 7, 1), 3.0);
    Cell(1, 7, 3, EncodeDate(2024, 1, 1), 2.5);
    // A Null cell value; it reads back as Null, the same as a missing cell.
    Cell(1, 8, 3, EncodeDate(2024, 1, 1), QVariant());
    Cell(2, 0, 5, EncodeDate(2020, 1, 1), 1.0);
    Tables = std::make_unique<TProvisionTablesPlugin>(&db());
  }

  void TearDown() override {
    Tables.reset();
    Registries.reset();
    DbTest::TearDown();
  }

  qint64 Insert(const QString& table, const QVariantMap& values) {
    TClientSQL sql(db(), table, csaInsert);
    for (auto it = values.begin(); it != values.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // Inserts one cell of a table at the key pair (x, y), valid from the given date on.
  void Cell(qint64 table, qint64 x, qint64 y, TDateTime from, const QVariant& value) {
    Insert("provisiontablecells", {{"provisiontableid", table}, {"xkey", x}, {"ykey", y}, {"validfrom", from}, {"value", value}});
  }

  std::unique_ptr<THostRegistries> Registries;
  std::unique_ptr<TProvisionTablesPlugin> Tables;
};

TEST_F(ProvisionTablesPluginTest, FindsTablesByIdWithTheKeyColumnsOfTheirKind) {
  ASSERT_TRUE(Tables->Available());
  const auto table = Tables->GetProvisionTable(1);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->ID(), 1);
  EXPECT_EQ(table->Caption(), QStringLiteral("Society rates"));
  EXPECT_EQ(table->Kind(), SocietiesToProductTypes);
  EXPECT_EQ(table->KeyField(0), QStringLiteral("nwmproducttypeid"));
  EXPECT_EQ(table->KeyField(1), QStringLiteral("societyid"));
  EXPECT_EQ(table->KeyField(2), QString());
  const auto undeclared = Tables->GetProvisionTable(2);
  ASSERT_TRUE(undeclared);
  EXPECT_EQ(undeclared->KeyField(0), QString());
  // A table of an undeclared kind still answers cell values.
  EXPECT_EQ(undeclared->GetValue(0, 5, EncodeDate(2024, 1, 1)), QVariant(1.0));
  // Ids with no row, including 0 and -1, give no table.
  EXPECT_FALSE(Tables->GetProvisionTable(3));
  EXPECT_FALSE(Tables->GetProvisionTable(0));
  EXPECT_FALSE(Tables->GetProvisionTable(-1));
}

TEST_F(ProvisionTablesPluginTest, AnswersTheCellValidAtADateOrNull) {
  const auto table = Tables->GetProvisionTable(1);
  ASSERT_TRUE(table);
  struct TCase {
    const char* Name;
    QVariant X, Y;
    TDateTime Date;
    QVariant Expected;
  };
  // Keys are compared as whole numbers, so "7" and 3.0 match 7 and 3, while 7.5 and Null match
  // nothing. x and y are not interchangeable. At 23:59 on 30 June the cell from 1 July is not yet
  // valid.
  const QList<TCase> cases = {
      {"before the first cell", 7, 3, EncodeDate(2023, 12, 31), QVariant()},
      {"on the day it starts", 7, 3, EncodeDate(2024, 1, 1), 2.5},
      {"the older cell until the newer starts", 7, 3, EncodeDateTime(2024, 6, 30, 23, 59, 0, 0), 2.5},
      {"the newer cell from its day on", 7, 3, EncodeDateTime(2024, 7, 1, 8, 0, 0, 0), 3.0},
      {"keys as text and as a whole float", QStringLiteral("7"), 3.0, EncodeDate(2025, 1, 1), 3.0},
      {"keys the other way round", 3, 7, EncodeDate(2025, 1, 1), QVariant()},
      {"an empty cell", 8, 3, EncodeDate(2025, 1, 1), QVariant()},
      {"a Null key", QVariant(), 3, EncodeDate(2025, 1, 1), QVariant()},
      {"a key that is no whole number", 7.5, 3, EncodeDate(2025, 1, 1), QVariant()},
  };
  for (const auto& c : cases) {
    const QVariant value = table->GetValue(c.X, c.Y, c.Date);
    // Only null-ness is compared exactly; non-null values are compared as doubles.
    EXPECT_EQ(value.isNull(), c.Expected.isNull()) << c.Name;
    if (!c.Expected.isNull()) {
      EXPECT_DOUBLE_EQ(value.toDouble(), c.Expected.toDouble()) << c.Name;
    }
  }
}

TEST_F(ProvisionTablesPluginTest, ReadsChangedCellsAndTablesAgain) {
  const auto table = Tables->GetProvisionTable(1);
  ASSERT_TRUE(table);
  // The same table object finds the cell inserted afterwards, so cells are not kept from an
  // earlier read.
  EXPECT_TRUE(table->GetValue(9, 3, EncodeDate(2025, 1, 1)).isNull());
  Cell(1, 9, 3, EncodeDate(2024, 1, 1), 4.0);
  EXPECT_DOUBLE_EQ(table->GetValue(9, 3, EncodeDate(2025, 1, 1)).toDouble(), 4.0);
  // After table 2 is deleted, looking it up finds nothing.
  TClientSQL remove(db(), QStringLiteral("provisiontables"), csaDelete);
  remove.Filters().AddFilter(QStringLiteral("id"), 2);
  remove.Execute();
  EXPECT_FALSE(Tables->GetProvisionTable(2));
}

class ProvisionTablesMissingTest : public DbTest {};

TEST_F(ProvisionTablesMissingTest, IsNotAvailableWithoutItsTables) {
  // Without the provision-tables catalogue its tables are missing, so Available is false and no
  // table is found.
  TProvisionTablesPlugin tables(&db());
  EXPECT_FALSE(tables.Available());
  EXPECT_FALSE(tables.GetProvisionTable(1));
}

}  // namespace
