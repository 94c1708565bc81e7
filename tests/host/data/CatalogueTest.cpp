#include "host/data/DbConnection.h"
#include "host/data/CatalogueReader.h"
#include "SalesDbTest.h"
#include "host/rtl/Exceptions.h"

#include <thread>

namespace {
class CatalogueTest : public SalesDbTest {};

TEST_F(CatalogueTest, AnswersSchemaQuestionsIgnoringCaseInItsOwnSpelling)
{
    const TCatalogue& c = db().Catalogue();
    EXPECT_TRUE(c.SchemaExists("NWM_Products"));
    EXPECT_EQ(c.Schema("NWM_Products").Name, QStringLiteral("nwm_products"));
    EXPECT_TRUE(c.SchemaExists("@table:nwm_products"));
    EXPECT_FALSE(c.SchemaExists("@table:nwm_products_par_sum"));
    EXPECT_TRUE(c.SchemaExists("nwm_contracts_qvxml"));
    EXPECT_TRUE(c.FieldExists("nwm_contracts_qvxml", "PREMIUM"));
    EXPECT_TRUE(c.FieldExists("nwm_struct_addressesdata", "nwm_struct_addressesdata_fields.id"));
    EXPECT_FALSE(c.FieldExists("nwm_products", "nope"));
    EXPECT_FALSE(c.FieldExists("nope", "id"));
    EXPECT_EQ(c.FieldTypeCode("nwm_products", "customerid"), 0);
    EXPECT_EQ(c.FieldTypeCode("nwm_products", "premium"), 1);
    EXPECT_EQ(c.FieldTypeCode("nwm_products", "pnumber"), 3);
    EXPECT_EQ(c.FieldTypeCode("nwm_products", "ismaster"), 5);
    EXPECT_EQ(c.LookupTable("nwm_products", "CustomerID"), QStringLiteral("nwm_persons"));
    EXPECT_EQ(c.Caption("nwm_products", "pnumber"), QStringLiteral("Contract number"));
    EXPECT_EQ(c.ValueList("nwm_persons", "level"), (QStringList{"0=none", "1=junior", "2=senior"}));
    EXPECT_EQ(c.Schema("nwm_products_par_sum").SourceTables, (QStringList{"nwm_products", "nwm_accountrecords"}));
    EXPECT_THROW(c.FieldTypeCode("nwm_products", "nope"), Exception);
}

TEST_F(CatalogueTest, CaptionsAndValueListsSetAtRunTimeAreReadFromAnyThread)
{
    TCatalogue& c = db().Catalogue();
    std::thread writer([&] {
        c.SetCaption("nwm_products", "pnumber", "Policennummer");
        c.SetValueList("nwm_persons", "LEVEL", {"0=keine", "1=Junior"});
    });
    writer.join();
    QString caption;
    QStringList values;
    std::thread reader([&] {
        caption = c.Caption("NWM_PRODUCTS", "pnumber");
        values = c.ValueList("nwm_persons", "level");
    });
    reader.join();
    EXPECT_EQ(caption, QStringLiteral("Policennummer"));
    EXPECT_EQ(values, (QStringList{"0=keine", "1=Junior"}));
    EXPECT_THROW(c.SetCaption("nwm_products", "nope", "x"), Exception);
}

// A second name of a table answers the table's own schema (one table, one change stamp); a name whose
// table no catalogue declares stays unknown, and a name taken twice is refused.
TEST(CatalogueAliasTest, AnAliasNamesItsTable)
{
    TCatalogue c;
    c.AddSchemas(TCatalogueReader::Read(R"({"module": "b", "aliases": [{"name": "b_history", "table": "a_history"},
                                                                      {"name": "b_missing", "table": "nowhere"}]})",
                                        "b"));
    c.AddSchemas(TCatalogueReader::Read(R"({"module": "a", "tables": [{"name": "a_history", "fields": [{"name": "level"}]}]})", "a"));
    c.Resolve();
    ASSERT_TRUE(c.SchemaExists("B_History"));
    EXPECT_EQ(&c.Schema("b_history"), &c.Schema("a_history"));
    EXPECT_EQ(c.Schema("b_history").Name, QStringLiteral("a_history"));
    EXPECT_TRUE(c.FieldExists("b_history", "level"));
    EXPECT_FALSE(c.SchemaExists("b_missing"));
    EXPECT_EQ(c.Schemas().size(), 1);
    EXPECT_THROW(c.AddSchemas(TCatalogueReader::Read(R"({"tables": [{"name": "b_history"}]})", "c")), Exception);
    EXPECT_THROW(TCatalogueReader::Read(R"({"aliases": [{"name": "x"}]})", "d"), Exception);
}

TEST(CatalogueReaderTest, MalformedCatalogueIsRefusedNamingWhereAndWhat)
{
    const struct { const char* Json; const char* Expected; } cases[] = {
        {"{", "offset"},
        {R"({"tables": [{"name": "t", "fields": [{"name": "a", "type": "money"}]}]})", "t.a: unknown type \"money\""},
        {R"({"tables": [{"name": "t", "fields": [{"name": "a"}, {"name": "A"}]}]})", "declared twice"},
        {R"({"views": [{"name": "v", "fields": []}]})", "v: a view needs \"sql\""},
        {R"({"tables": [{"name": "t", "indexes": [["b"]]}]})", "unknown field \"b\""},
        {R"({"tables": [{"name": "t", "fields": [{"name": "n", "type": "integer", "default": "x"}]}]})", "default"},
        {R"({"tables": [{"name": "t", "fields": [{"name": "g", "generated": "1", "default": "x"}]}]})", "t.g: a generated column takes no default"},
        {R"({"views": [{"name": "v", "sql": "SELECT 1", "fields": [{"name": "g", "generated": "1"}]}]})", "only a table's column can be generated"},
        {R"({"tables": [{"name": "t", "fields": [{"name": "g", "matchalso": ["h"]}]}]})", "\"matchalso\" names unknown field \"h\""},
    };
    for (const auto& c : cases) {
        try {
            TCatalogueReader::Read(c.Json, "test.json");
            ADD_FAILURE() << "accepted: " << c.Json;
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.Expected))) << e.what();
            EXPECT_TRUE(e.Message().contains(QLatin1String("test.json"))) << e.what();
        }
    }
}

class UpgradeTest : public DbTest {
protected:
    QStringList Catalogues() const override { return {QStringLiteral("tests/host/data/catalogues/upgrade/v1.json")}; }
};

TEST_F(UpgradeTest, AddsTableAndColumnKeepingEveryRow)
{
    for (const char* name : {"nut", "bolt"}) {
        TClientSQL sql(db(), "shop_items", csaInsert);
        sql.AddField("name", name);
        sql.AddField("stock", 3);
        sql.Execute();
    }
    auto v2 = testDb().OpenAnother({"tests/host/data/catalogues/upgrade/v2.json"});
    const QStringList report = v2->CreateOrUpgrade();
    EXPECT_TRUE(report.contains("added column shop_items.price")) << report.join("; ").toStdString();
    // A column the database computes is added to the rows that stand and read like any other.
    EXPECT_TRUE(report.contains("added column shop_items.label")) << report.join("; ").toStdString();
    EXPECT_EQ(TableRows(*v2, "shop_items", {"label"}), QStringList({"nut (3)", "bolt (3)"}));
    EXPECT_TRUE(report.contains("created table shop_orders")) << report.join("; ").toStdString();
    EXPECT_FALSE(report.contains("created table shop_items"));

    TQVRecordSet rs(*v2, "shop_items_view");
    rs.Open();
    ASSERT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs.AsString("name"), QStringLiteral("nut"));
    EXPECT_EQ(rs.AsFloat("price"), 0.0);
    // Running it again changes no table.
    for (const auto& line : v2->CreateOrUpgrade())
        EXPECT_TRUE(line.startsWith("created view")) << line.toStdString();
}

TEST_F(UpgradeTest, ChangedColumnTypeIsRefusedAndChangesNothing)
{
    TClientSQL sql(db(), "shop_items", csaInsert);
    sql.AddField("name", "nut");
    sql.Execute();
    auto changed = testDb().OpenAnother({"tests/host/data/catalogues/upgrade/v2_typechange.json"});
    try {
        changed->CreateOrUpgrade();
        FAIL() << "upgrade accepted a type change";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("\"shop_items\", column \"stock\"")) << e.what();
    }
    EXPECT_FALSE(changed->Dialect().ExistingTables(changed->Connection().Database()).contains("shop_orders"));
    TQVRecordSet rs(db(), "shop_items_view");
    rs.Open();
    EXPECT_EQ(rs.RecordCount(), 1);
}

// The sequence statement writes table and key names as text literals: a quote in a name cannot end one.
TEST(DbDialectTest, KeepSequenceAboveQuotesItsNames)
{
    const QString sql = TDbDialect(true).KeepSequenceAbove("t'x", "id'); DROP TABLE t; --");
    EXPECT_EQ(sql, QStringLiteral("SELECT setval(pg_get_serial_sequence('\"t''x\"', 'id''); DROP TABLE t; --'), "
                                  "GREATEST(?, nextval(pg_get_serial_sequence('\"t''x\"', 'id''); DROP TABLE t; --'))))"));
    EXPECT_TRUE(TDbDialect(false).KeepSequenceAbove("t", "id").isEmpty());
}
}
