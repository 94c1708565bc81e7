#include "SalesDbTest.h"
#include "host/data/DbConnection.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/Exceptions.h"
#include "support/SQLiteDiskLimit.h"

namespace {
class TransactionTest : public SalesDbTest {};

TEST_F(TransactionTest, ScopeRolledBackLeavesNoRow)
{
    {
        TScopedTransaction scope(db());
        Insert("nwm_persons", {{"surname", "gone"}});
        EXPECT_EQ(Count("nwm_persons"), 1);
    }
    EXPECT_EQ(Count("nwm_persons"), 0);
}

TEST_F(TransactionTest, FailingStatementRaisesAndTheScopeGoesOn)
{
    TScopedTransaction scope(db());
    Insert("nwm_persons", {{"surname", "first"}});
    // "active" is NOT NULL: the database refuses the row.
    EXPECT_THROW(Insert("nwm_persons", {{"surname", "bad"}, {"active", QVariant()}}), Exception);
    Insert("nwm_persons", {{"surname", "third"}});
    scope.Commit();
    TQVRecordSet rs(db(), "nwm_persons");
    rs.Open();
    ASSERT_EQ(rs.RecordCount(), 2);
    rs.Last();
    EXPECT_EQ(rs.AsString("surname"), QStringLiteral("third"));
}

TEST_F(TransactionTest, InnerScopeRolledBackKeepsTheOuterRows)
{
    TScopedTransaction outer(db());
    Insert("nwm_persons", {{"surname", "outer"}});
    {
        TScopedTransaction inner(db());
        Insert("nwm_persons", {{"surname", "inner"}});
        inner.Rollback();
    }
    {
        TScopedTransaction inner(db());
        Insert("nwm_persons", {{"surname", "kept"}});
        inner.Commit();
    }
    outer.Commit();
    TQVRecordSet rs(db(), "nwm_persons");
    rs.AddOrder("surname");
    rs.Open();
    QStringList names;
    for (rs.First(); !rs.Eof(); rs.Next())
        names << rs.AsString("surname");
    EXPECT_EQ(names, (QStringList{"kept", "outer"}));
}

// Values kept under a table's stamp must not survive rows that a rolled-back inner scope took away.
TEST_F(TransactionTest, InnerScopeRolledBackMovesTheChangeStamps)
{
    TScopedTransaction outer(db());
    Insert("nwm_persons", {{"surname", "outer"}});
    const qint64 before = db().ChangeStamp("nwm_persons");
    qint64 written = 0;
    {
        TScopedTransaction inner(db());
        Insert("nwm_persons", {{"surname", "inner"}});
        written = db().ChangeStamp("nwm_persons");
        inner.Rollback();
    }
    const qint64 after = db().ChangeStamp("nwm_persons");
    EXPECT_NE(written, before);
    EXPECT_NE(after, written);
    EXPECT_NE(after, before);
    outer.Commit();
}

// A write inside a transaction moves the stamp of the table it names, however the statement spells the
// name, and no other table's; a statement that names no table moves every stamp.
TEST_F(TransactionTest, AWriteMovesTheStampOfTheTableItNames)
{
    const struct {
        const char* Sql;
        bool Persons;  // moves nwm_persons' stamp
        bool Products; // moves nwm_products' stamp
    } cases[] = {
        {"INSERT INTO nwm_persons (surname) VALUES ('a')", true, false},
        {"  insert into \"nwm_persons\" (surname) VALUES ('b')", true, false},
        {"UPDATE NWM_Persons SET surname = 'c' WHERE id = 0", true, false},
        {"update \"nwm_products\" set pnumber = 'x' where id = 0", false, true},
        {"DELETE FROM Nwm_Products WHERE id = 0", false, true},
        {"Delete From \"nwm_persons\" Where id = 0", true, false},
        {"DELETE nwm_persons", true, true},
        {"INSERT nwm_products", true, true},
    };
    TScopedTransaction scope(db());
    Insert("nwm_persons", {{"surname", "first"}}); // the stamps are read once the transaction wrote
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        const qint64 persons = db().ChangeStamp("nwm_persons");
        const qint64 products = db().ChangeStamp("nwm_products");
        try {
            db().Connection().Exec(QString::fromLatin1(c.Sql));
        } catch (const Exception&) {
            // the last two do not parse: what counts is the stamps they moved
        }
        EXPECT_EQ(db().ChangeStamp("nwm_persons") != persons, c.Persons);
        EXPECT_EQ(db().ChangeStamp("nwm_products") != products, c.Products);
    }
    scope.Commit();
}

// A nested scope that changes megabytes of pages: on SQLite its journal passes what is kept in memory
// and goes to a file, which must neither fail the scope nor lose what its rollback restores.
TEST_F(TransactionTest, NestedScopeChangingManyPagesCommitsOrRollsBackWhole)
{
    const QString filler(3000, u'x');
    {
        TScopedTransaction fill(db());
        for (int i = 0; i < 800; ++i)
            Insert("nwm_persons", {{"surname", filler + QString::number(i)}});
        fill.Commit();
    }
    for (const bool commit : {false, true}) {
        TScopedTransaction outer(db());
        Insert("nwm_persons", {{"surname", "outer"}});
        {
            TScopedTransaction inner(db());
            TClientSQL remove(db(), "nwm_persons", csaDelete);
            remove.Filters().AddFilter("surname", "outer", qftNotEqual);
            EXPECT_EQ(remove.Execute(), 800);
            commit ? inner.Commit() : inner.Rollback();
        }
        outer.Commit();
        EXPECT_EQ(Count("nwm_persons"), commit ? 2 : 801);
    }
    TQVRecordSet rs(db(), "nwm_persons");
    rs.Open();
    QStringList names;
    for (rs.First(); !rs.Eof(); rs.Next())
        names << rs.AsString("surname");
    EXPECT_EQ(names, (QStringList{"outer", "outer"}));
}

TEST_F(TransactionTest, OuterScopeCannotEndWhileAnInnerOneIsOpen)
{
    {
        TScopedTransaction outer(db());
        Insert("nwm_persons", {{"surname", "outer"}});
        TScopedTransaction inner(db());
        EXPECT_THROW(outer.Commit(), Exception);
        EXPECT_THROW(outer.Rollback(), Exception);
        inner.Commit();
        outer.Commit();
    }
    EXPECT_EQ(Count("nwm_persons"), 1);
}

// SQLite rolls the whole transaction back when the disk fills while it writes the pages of an open
// transaction (a small filesystem: writes fail once the files have grown by 64 KiB; a small page cache,
// so that pages go to the log early). Nothing written before or after may reach the database: every
// later statement is refused until the scopes have ended, the commit says so, and the connection then
// works again.
TEST_F(TransactionTest, ATransactionTheDatabaseRolledBackWritesNothingMore)
{
    if (db().Dialect().IsPostgres())
        GTEST_SKIP() << "PostgreSQL ends no transaction on its own";
    TSQLiteDiskLimit disk;
    const std::unique_ptr<TDatabase> small = testDb().OpenAnother(Catalogues());
    TDbConnection& conn = small->Connection();
    conn.Exec("PRAGMA cache_size = 8");
    const auto insert = [&](const QString& AName) {
        TClientSQL sql(*small, "nwm_persons", csaInsert);
        sql.AddField("surname", AName);
        sql.Execute();
    };
    const QString big(3000, u'x');
    disk.Allow(64 * 1024);
    {
        TScopedTransaction outer(*small);
        insert("before");
        TScopedTransaction inner(*small);
        bool lost = false;
        for (int i = 0; i < 2000 && !lost; ++i) {
            try {
                insert(big + QString::number(i));
            } catch (const EDatabaseTransactionLost&) {
                lost = true;
            }
        }
        ASSERT_TRUE(lost) << "refused a write: " << disk.Refused();
        EXPECT_TRUE(conn.TransactionLost());
        EXPECT_THROW(insert("after"), EDatabaseTransactionLost);
        EXPECT_THROW(TScopedTransaction{*small}, EDatabaseTransactionLost);
        inner.Rollback();
        EXPECT_THROW(outer.Commit(), EDatabaseTransactionLost);
    }
    disk.Allow(-1);
    EXPECT_FALSE(conn.TransactionLost());
    EXPECT_EQ(Count("nwm_persons"), 0);
    TScopedTransaction again(*small);
    insert("again");
    again.Commit();
    EXPECT_EQ(Count("nwm_persons"), 1);
}
}
