/*
 * Checks how record sets order and identify rows: AddOrder over several fields with nulls and
 * ties, text ordered by bytes, lookup display text for null or dangling ids, and ids above 32
 * bits, negative ids and ids after deleting the newest row. Ids collects a set's ids in its
 * current order.
 */
#include "SalesDbTest.h"

namespace {
class OrderAndIdTest : public SalesDbTest {};

TEST_F(OrderAndIdTest, SeveralFieldsOneDescendingWithNullsAndTies)
{
    // level ascending (NULL first), balance descending (NULL last), then id.
    const struct { QVariant Level, Balance; } rows[] = {
        {2, 5.0}, {QVariant(), 1.0}, {1, QVariant()}, {2, 7.0}, {1, 3.0}, {2, 5.0}, {QVariant(), QVariant()},
    };
    for (const auto& r : rows)
        Insert("nwm_persons", {{"level", r.Level}, {"balance", r.Balance}});
    TQVRecordSet rs(db(), "nwm_persons");
    rs.AddOrder("level");
    rs.AddOrder("balance", true);
    // Trace: rows with a null level come first, 2 (balance 1.0) before 7 (null). Level 1 gives 5
    // (3.0) before 3 (null). Level 2 gives 4 (7.0), then the tied 5.0 rows 1 and 6 by ascending
    // id.
    EXPECT_EQ(Ids(rs), (QList<qint64>{2, 7, 5, 3, 4, 1, 6}));
}

TEST_F(OrderAndIdTest, TextOrderIsByteOrderAndNoOrderMeansAscendingId)
{
    for (const char* s : {"alpha", "Zed", "\xc3\x84lpha", "Beta", "_x", "beta"})
        Insert("nwm_persons", {{"surname", QString::fromUtf8(s)}});
    TQVRecordSet rs(db(), "nwm_persons");
    EXPECT_EQ(Ids(rs), (QList<qint64>{1, 2, 3, 4, 5, 6}));
    rs.Close();
    rs.AddOrder("surname");
    // Without AddOrder the rows come by ascending id. Ordered by surname: uppercase Beta (4) and
    // Zed (2) come before _x (5), which comes before lowercase alpha (1) and beta (6). Row 3,
    // whose first byte 0xC3 is above every ASCII byte, comes last.
    EXPECT_EQ(Ids(rs), (QList<qint64>{4, 2, 5, 1, 6, 3}));
}

TEST_F(OrderAndIdTest, LookupRowsWithNullOrDanglingIdAreLoaded)
{
    const qint64 customer = Insert("nwm_persons", {{"surname", "Kunde"}});
    Insert("nwm_products", {{"pnumber", "1"}, {"customerid", customer}, {"ownerid", 999}});
    Insert("nwm_products", {{"pnumber", "2"}});
    TQVRecordSet rs(db(), "nwm_products");
    rs.Open();
    ASSERT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs.DisplayText("customerid"), QStringLiteral("Kunde"));
    // The dangling ownerid 999 still loads with its raw value but shows no display text.
    EXPECT_EQ(rs.DisplayText("ownerid"), QString());
    EXPECT_EQ(rs.AsInteger("ownerid"), 999);
    rs.Next();
    EXPECT_TRUE(rs.IsNull("customerid"));
    EXPECT_EQ(rs.DisplayText("customerid"), QString());

    rs.Close();
    rs.SetLoadLookupValues("customerid", false);
    rs.Open();
    // With lookup loading off for customerid, DisplayText answers the id as text.
    EXPECT_EQ(rs.DisplayText("customerid"), QString::number(customer));
}

TEST_F(OrderAndIdTest, IdsBeyond32BitsNegativeIdsAndIdsAfterDeletingTheNewest)
{
    const qint64 big = Q_INT64_C(5000000000);
    EXPECT_EQ(Insert("nwm_persons", {{"id", big}, {"surname", "big"}}), big);
    const qint64 next = Insert("nwm_persons", {{"surname", "next"}});
    EXPECT_GT(next, big);

    const qint64 product = Insert("nwm_products", {{"customerid", -1}, {"ownerid", -2}, {"contractstateid", "3000000000"}});
    TQVRecordSet rs(db(), "nwm_products");
    rs.Open();
    ASSERT_TRUE(rs.Locate("id", product));
    EXPECT_EQ(rs.AsInteger("customerid"), -1);
    EXPECT_EQ(rs.AsInteger("ownerid"), -2);
    EXPECT_EQ(rs.AsInteger("contractstateid"), Q_INT64_C(3000000000));

    TClientSQL del(db(), "nwm_persons", csaDelete);
    del.Filters().AddFilter("id", next);
    EXPECT_EQ(del.Execute(), 1);
    // Deleting the newest person does not let its id be handed out again.
    EXPECT_GT(Insert("nwm_persons", {{"surname", "after"}}), next);
}
}
