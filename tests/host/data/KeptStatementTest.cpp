// Statements kept prepared per connection, and change stamps inside a transaction.
#include "SalesDbTest.h"
#include "host/data/DbConnection.h"
#include "host/data/ScopedTransaction.h"

namespace {
class KeptStatementTest : public SalesDbTest {};

// More distinct statements than are kept: the oldest are dropped and prepared again when they come
// back; after a schema upgrade every kept statement is prepared anew.
TEST_F(KeptStatementTest, KeptStatementsAreBoundedAndPreparedAgainAfterAnUpgrade)
{
    Insert("nwm_persons", {{"surname", "kept"}});
    TDbConnection& conn = db().Connection();
    const auto count = [&](int AValue) {
        qint64 n = -1;
        conn.Select(QStringLiteral("SELECT COUNT(*) + %1 FROM nwm_persons WHERE surname = ?").arg(AValue), {"kept"},
                    [&](const TDbRow& ARow) { n = ARow.value(0).toLongLong(); });
        return n;
    };
    for (int i = 0; i < TDbConnection::MaxKeptStatements + 50; ++i)
        ASSERT_EQ(count(i), i + 1);
    EXPECT_EQ(count(0), 1);
    if (db().Dialect().IsPostgres()) {
        qint64 prepared = 0;
        conn.Select(QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements WHERE name LIKE ?"), {"nwm_p%"},
                    [&](const TDbRow& ARow) { prepared = ARow.value(0).toLongLong(); });
        EXPECT_LE(prepared, TDbConnection::MaxKeptStatements);
    }
    db().CreateOrUpgrade();
    EXPECT_EQ(count(0), 1);
    EXPECT_EQ(count(TDbConnection::MaxKeptStatements + 49), TDbConnection::MaxKeptStatements + 50);
}

// Inside a transaction a record set sees its own connection's writes as changes at once; afterwards a
// change through another connection is seen too.
TEST_F(KeptStatementTest, ATransactionsOwnWritesMakeRecordSetsStaleAtOnce)
{
    TQVRecordSet persons(db(), "nwm_persons");
    persons.Open();
    {
        TScopedTransaction scope(db());
        EXPECT_FALSE(persons.IsStale());
        Insert("nwm_persons", {{"surname", "first"}});
        EXPECT_TRUE(persons.IsStale());
        EXPECT_TRUE(persons.CheckForRefresh());
        EXPECT_EQ(persons.RecordCount(), 1);
        EXPECT_FALSE(persons.IsStale());
        Insert("nwm_persons", {{"surname", "second"}});
        EXPECT_TRUE(persons.CheckForRefresh());
        EXPECT_EQ(persons.RecordCount(), 2);
        scope.Commit();
    }
    persons.CheckForRefresh();
    EXPECT_EQ(persons.RecordCount(), 2);
    EXPECT_FALSE(persons.IsStale());
    auto other = testDb().OpenAnother();
    TClientSQL insert(*other, "nwm_persons", csaInsert);
    insert.AddField("surname", "third");
    insert.Execute();
    EXPECT_TRUE(persons.CheckForRefresh());
    EXPECT_EQ(persons.RecordCount(), 3);
}
}
