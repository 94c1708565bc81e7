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

// A long transaction writing statement by statement keeps no server memory per statement: each write
// gets a savepoint to return to, and the change-stamp trigger must not hold memory for every one of them
// until the end. Stamps still move with the commit, and a write outside a transaction moves its stamp.
TEST_F(KeptStatementTest, ALongTransactionKeepsNoServerMemoryPerStatement)
{
    const auto stamp = [&] {
        qint64 s = -1;
        db().Connection().Select(QStringLiteral("SELECT stamp FROM nwm_changestamps WHERE tablename = ?"),
                                 {"nwm_persons"}, [&](const TDbRow& ARow) { s = ARow.value(0).toLongLong(); });
        return s;
    };
    const qint64 before = stamp();
    Insert("nwm_persons", {{"surname", "alone"}});
    const qint64 afterOne = stamp();
    EXPECT_GT(afterOne, before);
    {
        TScopedTransaction scope(db());
        for (int i = 0; i < 400; ++i)
            Insert("nwm_persons", {{"surname", QStringLiteral("p%1").arg(i)}});
        if (db().Dialect().IsPostgres()) {
            qint64 contexts = -1;
            db().Connection().Select(
                QStringLiteral("SELECT COUNT(*) FROM pg_backend_memory_contexts WHERE name = ?"),
                {"CurTransactionContext"}, [&](const TDbRow& ARow) { contexts = ARow.value(0).toLongLong(); });
            EXPECT_LT(contexts, 20);
        }
        scope.Commit();
    }
    EXPECT_GT(stamp(), afterOne);
    auto other = testDb().OpenAnother();
    qint64 count = 0;
    other->Connection().Select(QStringLiteral("SELECT COUNT(*) FROM nwm_persons"), {},
                               [&](const TDbRow& ARow) { count = ARow.value(0).toLongLong(); });
    EXPECT_EQ(count, 401);
}
}
