#include "SalesDbTest.h"
#include "host/data/DoubletCheck.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"

class DoubletCheckTest : public SalesDbTest {};

TEST_F(DoubletCheckTest, RowsEqualOnTheComparedFieldsFormGroups)
{
    const TDateTime jan = EncodeDate(2025, 1, 1);
    const qint64 customer = Insert("nwm_persons", {{"surname", "Meier"}});
    const qint64 other = Insert("nwm_persons", {{"surname", "Huber"}});
    // a1 and a2 differ only in a field that is not compared; a3 has another customer; the empty pair
    // (no number, no start) is a group too; "1" differs from "01".
    const qint64 a1 = Insert("nwm_products", {{"pnumber", "A"}, {"customerid", customer}, {"startdate", jan}, {"premium", 10.0}});
    const qint64 a2 = Insert("nwm_products", {{"pnumber", "A"}, {"customerid", customer}, {"startdate", jan}, {"premium", 20.0}});
    Insert("nwm_products", {{"pnumber", "A"}, {"customerid", other}, {"startdate", jan}});
    const qint64 e1 = Insert("nwm_products", {{"customerid", customer}});
    Insert("nwm_products", {{"pnumber", "B"}, {"customerid", customer}, {"startdate", jan + 1}});
    const qint64 e2 = Insert("nwm_products", {{"customerid", customer}});
    Insert("nwm_products", {{"pnumber", "1"}, {"customerid", customer}});
    Insert("nwm_products", {{"pnumber", "01"}, {"customerid", customer}});
    const qint64 a4 = Insert("nwm_products", {{"pnumber", "A"}, {"customerid", customer}, {"startdate", jan}});

    TDoubletCheck check(db(), "nwm_products", {"pnumber", "customerid", "startdate"});
    EXPECT_EQ(check.Groups(), (QList<QList<qint64>>{{a1, a2, a4}, {e1, e2}}));
    // Only the groups holding a record to check.
    check.SetCheckIDs({e2});
    EXPECT_EQ(check.Groups(), (QList<QList<qint64>>{{e1, e2}}));
    // The premium now tells a1 and a2 apart.
    TDoubletCheck withPremium(db(), "nwm_products", {"pnumber", "customerid", "startdate", "premium"});
    EXPECT_EQ(withPremium.Groups(), (QList<QList<qint64>>{{e1, e2}}));
}

TEST_F(DoubletCheckTest, UnknownFieldsAreRefused)
{
    EXPECT_THROW(TDoubletCheck(db(), "nwm_products", {"pnumber", "nosuchfield"}).Groups(), Exception);
    EXPECT_THROW(TDoubletCheck(db(), "nosuchtable", {"pnumber"}).Groups(), Exception);
    EXPECT_THROW(TDoubletCheck(db(), "nwm_products", {}).Groups(), Exception);
}

// The list a doublet-check window shows: a row per doublet, the records of a group together with the
// group's number, look-ups by their display value, the records to check narrowing the groups.
TEST_F(DoubletCheckTest, TheListShowsEachGroupsRecordsWithTheirTexts)
{
    const qint64 meier = Insert("nwm_persons", {{"surname", "Meier"}});
    const qint64 huber = Insert("nwm_persons", {{"surname", "Huber"}});
    const qint64 a1 = Insert("nwm_products", {{"pnumber", "A"}, {"customerid", meier}, {"premium", 10.0}});
    const qint64 b1 = Insert("nwm_products", {{"pnumber", "B"}, {"customerid", huber}, {"premium", 5.0}});
    Insert("nwm_products", {{"pnumber", "C"}, {"customerid", huber}});
    const qint64 a2 = Insert("nwm_products", {{"pnumber", "A"}, {"customerid", meier}, {"premium", 20.0}});
    const qint64 b2 = Insert("nwm_products", {{"pnumber", "B"}, {"customerid", huber}});

    TDoubletCheckList list(db(), {"nwm_products", {"pnumber", "customerid"}, {"pnumber", "customerid", "premium"}, {}});
    list.SetGroupCaption("Group");
    list.Load();
    const auto rows = [&] {
        QStringList lines;
        for (int row = 0; row < list.rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < list.columnCount(); ++column)
                cells << list.data(list.index(row, column)).toString();
            lines << cells.join(u'|');
        }
        return lines;
    };
    EXPECT_EQ(list.GroupCount(), 2);
    EXPECT_EQ(rows(), (QStringList{"1|A|Meier|10", "1|A|Meier|20", "2|B|Huber|5", "2|B|Huber|"}));
    EXPECT_EQ((QList<qint64>{list.ID(0), list.ID(1), list.ID(2), list.ID(3)}), (QList<qint64>{a1, a2, b1, b2}));
    QStringList headers;
    for (int column = 0; column < list.columnCount(); ++column)
        headers << list.headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Group", "Contract number", "customerid", "premium"}));

    // Checked again after a change, for one record only.
    Insert("nwm_products", {{"pnumber", "C"}, {"customerid", huber}});
    TDoubletCheckList checked(db(), {"nwm_products", {"pnumber", "customerid"}, {}, {b2}});
    checked.Load();
    EXPECT_EQ(checked.GroupCount(), 1);
    EXPECT_EQ(checked.columnCount(), 3);
    EXPECT_EQ(checked.Text(1, 1), "B");
    list.Load();
    EXPECT_EQ(list.GroupCount(), 3);

    // A shown field the schema lacks: refused, the list left empty.
    TDoubletCheckList wrong(db(), {"nwm_products", {"pnumber"}, {"pnumber", "nosuchfield"}, {}});
    EXPECT_THROW(wrong.Load(), Exception);
    EXPECT_EQ(wrong.rowCount(), 0);
}
