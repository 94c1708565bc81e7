#include "SalesDbTest.h"
#include "host/data/DbConnection.h"

#include <QSqlQuery>
#include <ctime>

namespace {
class DateTimeTest : public SalesDbTest {
protected:
    void SetUp() override
    {
        // Dates must never pass through local time: a zone with a DST gap at 02:30 shows it.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        SalesDbTest::SetUp();
    }
};

TEST_F(DateTimeTest, ValuesComeBackUnchangedAndPlainSqlSeesTheWallClock)
{
    const struct { TDateTime Value; const char* Plain; } cases[] = {
        {MinDateTime, nullptr},
        {-657433.0, "0100-01-02 00:00:00"},
        {EncodeDateTime(2024, 1, 1, 23, 59, 59, 999), "2024-01-01 23:59:59.999"},
        {EncodeDateTime(2024, 3, 31, 2, 30, 0, 0), "2024-03-31 02:30:00"},
        {EncodeDateTime(2024, 6, 1, 10, 0, 0, 500), "2024-06-01 10:00:00.5"},
        {EncodeDateTime(2024, 6, 1, 10, 0, 0, 40), "2024-06-01 10:00:00.04"},
        {-1.25, "1899-12-29 06:00:00"},
    };
    for (const auto& c : cases) {
        const qint64 id = Insert("nwm_persons", {{"birthdate", c.Value}});
        TQVRecordSet rs(db(), "nwm_persons");
        rs.Filters().AddFilter("id", id);
        rs.Open();
        EXPECT_EQ(DateTimeToSqlText(rs.AsDateTime("birthdate")), DateTimeToSqlText(c.Value)) << c.Plain;
        EXPECT_NEAR(rs.AsDateTime("birthdate"), c.Value, 1e-9) << c.Plain;
        EXPECT_EQ(rs.IsNull("birthdate"), c.Plain == nullptr);

        QSqlQuery q = db().Connection().Query("SELECT CAST(birthdate AS TEXT) FROM nwm_persons WHERE id = ?", {id});
        ASSERT_TRUE(q.next());
        if (c.Plain)
            EXPECT_TRUE(q.value(0).toString().startsWith(QLatin1String(c.Plain))) << q.value(0).toString().toStdString();
        else
            EXPECT_TRUE(q.value(0).isNull());
    }
}

TEST_F(DateTimeTest, ASessionDateStyleOtherThanIsoChangesNoDateRead)
{
    if (!db().Dialect().IsPostgres())
        GTEST_SKIP() << "PostgreSQL sessions only";
    const TDateTime value = EncodeDateTime(2024, 11, 3, 8, 15, 30, 250);
    const qint64 id = Insert("nwm_persons", {{"birthdate", value}});
    db().Connection().Exec("SET DateStyle TO 'SQL, DMY'");
    TQVRecordSet rs(db(), "nwm_persons");
    rs.Filters().AddFilter("id", id);
    rs.Open();
    EXPECT_EQ(DateTimeToSqlText(rs.AsDateTime("birthdate")).toStdString(), DateTimeToSqlText(value).toStdString());
}

TEST_F(DateTimeTest, MinDateTimeFindsNullAndEndOfDayBoundsADay)
{
    const qint64 none = Insert("nwm_persons", {{"birthdate", MinDateTime}});
    const qint64 last = Insert("nwm_persons", {{"birthdate", EncodeDateTime(2024, 1, 1, 23, 59, 59, 999)}});
    Insert("nwm_persons", {{"birthdate", EncodeDate(2024, 1, 2)}});

    TQVRecordSet nulls(db(), "nwm_persons");
    nulls.Filters().AddFilter("birthdate", MinDateTime);
    EXPECT_EQ(Ids(nulls), (QList<qint64>{none}));

    TQVRecordSet day(db(), "nwm_persons");
    day.Filters().AddFilter("birthdate", EndOfTheDay(EncodeDate(2024, 1, 1)), qftLessEqual);
    EXPECT_EQ(Ids(day), (QList<qint64>{none, last}));  // no date is the smallest date

    TQVRecordSet list(db(), "nwm_persons");
    list.Filters().AddFilter("birthdate", QVariantList{EncodeDate(2024, 1, 2), "2024-01-01 23:59:59.999"}, qftIn);
    EXPECT_EQ(Ids(list), (QList<qint64>{last, last + 1}));
}
}
