#include "SalesDbTest.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/Exceptions.h"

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
}
