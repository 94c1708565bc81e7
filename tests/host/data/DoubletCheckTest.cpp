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
