/*
 * Checks how filters added to a record set's filter list select rows of a small person table:
 * comparisons, NULLs, IN lists, LIKE, links, groups, sub-selects, empty dates, a huge IN list,
 * refusals and qualified view columns. SetUp stores five persons, three products and two account
 * records, and every expected list assumes they got ids 1 to 5 and 1 to 3 in insertion order. The
 * table-driven tests hand each case's lambda to Persons, which opens a fresh record set, applies
 * the filters and returns its ids; a mismatch is reported with the case name.
 */
#include "SalesDbTest.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"

#include <functional>

namespace {
// Stored as person 3's surname and used as a filter value, so a match on exactly person 3 shows
// quote, percent and statement text were compared as plain characters.
const QString Tricky = QStringLiteral("O'Brien; 100%; DROP TABLE nwm_persons; --");

class FilterTest : public SalesDbTest {
protected:
    void SetUp() override
    {
        SalesDbTest::SetUp();
        Insert("nwm_persons", {{"name", "Anna"}, {"surname", "Alpha"}, {"ptypeid", 1}, {"balance", 10.5}, {"level", 1}});
        Insert("nwm_persons", {{"name", "bob"}, {"surname", "Beta"}, {"bossid", 1}, {"ptypeid", 1}, {"level", 2}, {"active", false}});
        Insert("nwm_persons", {{"name", "Carl"}, {"surname", Tricky}, {"bossid", 1}, {"ptypeid", 2}, {"balance", -3}});
        Insert("nwm_persons", {{"name", "Dora"}, {"surname", "Delta"}, {"bossid", 2}, {"ptypeid", 1}, {"balance", 0}, {"level", 2}});
        Insert("nwm_persons", {{"name", "Emil"}, {"surname", "Echo"}, {"bossid", 99}, {"ptypeid", 2}});
        // Products point at persons 2, 4 and 5, and the account records at products 2 and 1, so
        // the nested sub-select case can reach person 2 through a product number and person 4
        // through an amount.
        const qint64 p1 = Insert("nwm_products", {{"pnumber", "A-1"}, {"customerid", 2}});
        const qint64 p2 = Insert("nwm_products", {{"pnumber", "B-2"}, {"customerid", 4}});
        Insert("nwm_products", {{"pnumber", "C-3"}, {"customerid", 5}});
        Insert("nwm_accountrecords", {{"productid", p2}, {"amount", 500}});
        Insert("nwm_accountrecords", {{"productid", p1}, {"amount", 5}});
    }

    // A new record set per call keeps one case's filters out of the next.
    QList<qint64> Persons(const std::function<void(TDBSchemaFilters&)>& filters)
    {
        TQVRecordSet rs(db(), "nwm_persons");
        filters(rs.Filters());
        return Ids(rs);
    }
};

struct TCase {
    const char* Name;
    std::function<void(TDBSchemaFilters&)> Filters;
    QList<qint64> Expected;
};

TEST_F(FilterTest, EveryCodeLinkAndGroupSelectsTheExpectedRows)
{
    // Worked values: level <= 1 gives only person 1, since 3 and 5 have no level; " 2, ," drops
    // the blank items and means ptypeid 2; NOT IN on level also skips the NULL rows 3 and 5; LIKE
    // ignores case both ways, "%eLT%" finding Delta and "B%" finding bob.
    const QList<TCase> cases = {
        {"equal", [](auto& f) { f.AddFilter("surname", "Beta"); }, {2}},
        {"not equal", [](auto& f) { f.AddFilter("ptypeid", 1, qftNotEqual); }, {3, 5}},
        {"less", [](auto& f) { f.AddFilter("balance", 0, qftLess); }, {3}},
        {"greater or equal", [](auto& f) { f.AddFilter("balance", 0, qftGreaterEqual); }, {1, 4}},
        {"less or equal skips NULL", [](auto& f) { f.AddFilter("level", 1, qftLessEqual); }, {1}},
        {"greater", [](auto& f) { f.AddFilter("balance", 0, qftGreater); }, {1}},
        {"equal Null is IS NULL", [](auto& f) { f.AddFilter("balance", QVariant()); }, {2, 5}},
        {"not equal Null", [](auto& f) { f.AddFilter("level", QVariant(), qftNotEqual); }, {1, 2, 4}},
        {"in list", [](auto& f) { f.AddFilter("id", QVariantList{1, 4, 77}, qftIn); }, {1, 4}},
        {"in comma text", [](auto& f) { f.AddFilter("ptypeid", " 2, ,", qftIn); }, {3, 5}},
        {"empty in list matches nothing", [](auto& f) { f.AddFilter("id", QVariantList{}, qftIn); }, {}},
        {"empty not-in list matches all", [](auto& f) { f.AddFilter("id", QVariantList{}, qftNotIn); }, {1, 2, 3, 4, 5}},
        {"not in", [](auto& f) { f.AddFilter("id", "1,2,3", qftNotIn); }, {4, 5}},
        {"empty not-in comma text matches all", [](auto& f) { f.AddFilter("ptypeid", "", qftNotIn); }, {1, 2, 3, 4, 5}},
        {"not in skips NULL, as not equal does", [](auto& f) { f.AddFilter("level", "1", qftNotIn); }, {2, 4}},
        {"like in mixed case", [](auto& f) { f.AddFieldLikeFilter("surname", "%eLT%"); }, {4}},
        {"like lower-case row", [](auto& f) { f.AddFieldLikeFilter("name", "B%"); }, {2}},
        {"like over several fields", [](auto& f) { f.AddMultiFieldLikeFilter("a%", {"name", "surname"}); }, {1}},
        {"inactive filter is left out", [](auto& f) { f.AddFilter("surname", "Beta").Active = false; }, {1, 2, 3, 4, 5}},
        {"or", [](auto& f) { f.AddFilter("id", 1); f.AddFilter("id", 5, qftEqual, qflOr); }, {1, 5}},
        {"links apply left to right", [](auto& f) {
             // Links are applied in order, not by AND precedence: (ptypeid = 2 OR Beta) gives 3,
             // 5, 2, and balance < 0 keeps only 3; with AND binding first, 5 would match too.
             f.AddFilter("ptypeid", 2);
             f.AddFilter("surname", "Beta", qftEqual, qflOr);
             f.AddFilter("balance", 0, qftLess);
         }, {3}},
        {"a OR (b AND c)", [](auto& f) {
             f.AddFilter("surname", "Alpha");
             // The group's opening carries the OR link: Alpha is person 1, and type 2 with
             // negative balance is person 3.
             f.AddFilterGroup(qfgOpen, qflOr);
             f.AddFilter("ptypeid", 2);
             f.AddFilter("balance", 0, qftLess);
             f.AddFilterGroup(qfgClose);
         }, {1, 3}},
        {"(a OR b) AND c", [](auto& f) {
             // The group yields persons 3, 5 and 2; only person 2 has level 2.
             f.AddFilterGroup(qfgOpen);
             f.AddFilter("ptypeid", 2);
             f.AddFilter("surname", "Beta", qftEqual, qflOr);
             f.AddFilterGroup(qfgClose);
             f.AddFilter("level", 2);
         }, {2}},
        {"value with quotes, percent and SQL matched literally", [](auto& f) { f.AddFilter("surname", Tricky); }, {3}},
        {"like with a quote", [](auto& f) { f.AddFieldLikeFilter("surname", "o'brien;%"); }, {3}},
        {"text converted to an id", [](auto& f) { f.AddFilter("id", "4"); }, {4}},
        {"0 on a Boolean", [](auto& f) { f.AddFilter("active", 0); }, {2}},
        {"1 on a Boolean", [](auto& f) { f.AddFilter("active", 1); f.AddFilter("ptypeid", 2); }, {3, 5}},
        {"sub-select", [](auto& f) { f.AddSubSelectFilter("id", "nwm_products", "customerid").AddFilter("pnumber", "C-3"); }, {5}},
        {"sub-select naming no field selects the key", [](auto& f) { f.AddSubSelectFilter("id", "nwm_persons", "").AddFilter("surname", "Beta"); }, {2}},
        {"sub-select in a sub-select with OR", [](auto& f) {
             // Products numbered like "a%" (A-1, customer 2) or with an account record above 100
             // (product 2, customer 4) give persons 2 and 4.
             auto& products = f.AddSubSelectFilter("id", "nwm_products", "customerid");
             products.AddFieldLikeFilter("pnumber", "a%");
             products.AddSubSelectFilter("id", "nwm_accountrecords", "productid", qftIn, qflOr)
                 .AddFilter("amount", 100, qftGreater);
         }, {2, 4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Persons(c.Filters), c.Expected) << c.Name;
}

// An empty date is the smallest date: before every real one.
TEST_F(FilterTest, EmptyDatesCompareAsTheSmallestDate)
{
    // Person 1 gets the last day of 2024, person 2 the first of 2025; persons 3 to 5 keep no
    // birthdate.
    TClientSQL sql(db(), "nwm_persons", csaUpdate);
    sql.AddField("birthdate", EncodeDate(2024, 12, 31));
    sql.Filters().AddFilter("id", 1);
    sql.Execute();
    TClientSQL later(db(), "nwm_persons", csaUpdate);
    later.AddField("birthdate", EncodeDate(2025, 1, 1));
    later.Filters().AddFilter("id", 2);
    later.Execute();
    const TDateTime newYear = EncodeDate(2025, 1, 1), oldYear = EncodeDate(2024, 12, 31);
    // A missing date counts below every date: <= 2024-12-31 gives 1 plus the undated 3, 4, 5; >
    // MinDateTime gives only 1 and 2; <= on a null value acts like MinDateTime.
    const QList<TCase> cases = {
        {"not after a date finds no date", [&](auto& f) { f.AddFilter("birthdate", oldYear, qftLessEqual); }, {1, 3, 4, 5}},
        {"before a date finds no date", [&](auto& f) { f.AddFilter("birthdate", newYear, qftLess); }, {1, 3, 4, 5}},
        {"after a date", [&](auto& f) { f.AddFilter("birthdate", oldYear, qftGreater); }, {2}},
        {"not before a date", [&](auto& f) { f.AddFilter("birthdate", oldYear, qftGreaterEqual); }, {1, 2}},
        {"not before no date is every row", [](auto& f) { f.AddFilter("birthdate", MinDateTime, qftGreaterEqual); }, {1, 2, 3, 4, 5}},
        {"after no date", [](auto& f) { f.AddFilter("birthdate", MinDateTime, qftGreater); }, {1, 2}},
        {"not after no date", [](auto& f) { f.AddFilter("birthdate", QVariant(), qftLessEqual); }, {3, 4, 5}},
        {"before no date is none", [](auto& f) { f.AddFilter("birthdate", MinDateTime, qftLess); }, {}},
        {"with OR", [&](auto& f) {
             // Type 2 (3, 5) or not after 2024-12-31 (1, 3, 4, 5): the empty-date rule also holds
             // behind an OR link.
             f.AddFilter("ptypeid", 2);
             f.AddFilter("birthdate", oldYear, qftLessEqual, qflOr);
         }, {1, 3, 4, 5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Persons(c.Filters), c.Expected) << c.Name;
}

TEST_F(FilterTest, InListOfHundredThousandIds)
{
    // Ids run from 299999 down to 2 in steps of 3; only i = 1 and i = 2 hit stored persons.
    QVariantList ids;
    for (int i = 100000; i > 0; --i)
        ids << i * 3 - 1; // 2, 5, ... : hits persons 2 and 5
    EXPECT_EQ(Persons([&](auto& f) { f.AddFilter("id", ids, qftIn); }), (QList<qint64>{2, 5}));
    EXPECT_EQ(Persons([&](auto& f) { f.AddFilter("id", ids, qftNotIn); }), (QList<qint64>{1, 3, 4}));
}

TEST_F(FilterTest, RefusesWhatItCannotUseNamingIt)
{
    // Returns the message raised while setting up or opening, or "no error", so each check asserts
    // the message names what was rejected.
    const auto message = [&](const std::function<void(TQVRecordSet&)>& setup) -> QString {
        TQVRecordSet rs(db(), "nwm_persons");
        try {
            setup(rs);
            rs.Open();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QStringLiteral("no error");
    };
    EXPECT_TRUE(message([](auto& rs) { rs.Filters().AddFilter("id", "abc"); }).contains("\"nwm_persons.id\": value \"abc\""));
    EXPECT_TRUE(message([](auto& rs) { rs.Filters().AddFilter("level", 2.5); }).contains("level"));
    EXPECT_TRUE(message([](auto& rs) { rs.Filters().AddFilter("active", "perhaps"); }).contains("perhaps"));
    EXPECT_TRUE(message([](auto& rs) { rs.Filters().AddFilter("id", "1,x", qftIn); }).contains("\"x\""));
    EXPECT_TRUE(message([](auto& rs) { rs.Filters().AddFilter("nofield", 1); }).contains("no field \"nofield\""));
    EXPECT_TRUE(message([](auto& rs) { rs.SetSchemaName("nope"); }).contains("Unknown schema \"nope\""));
    EXPECT_TRUE(message([](auto& rs) { rs.Filters().AddSubSelectFilter("id", "nope", "id"); }).contains("\"nope\""));
    EXPECT_TRUE(message([](auto& rs) { rs.Filters().AddFilterGroup(qfgOpen); }).contains("not closed"));
    EXPECT_TRUE(message([](auto& rs) { rs.AddOrder("nofield"); }).contains("nofield"));
    // After all the refusals the table still holds five persons.
    EXPECT_EQ(Count("nwm_persons"), 5);
}

TEST_F(FilterTest, ViewWithQualifiedColumnIsFilteredAndOrderedByIt)
{
    // The qualifier matches the view name regardless of case. Ids below 3 ordered by groupamount
    // descending put product 2 (500) before product 1 (5).
    TQVRecordSet rs(db(), "nwm_products_par_sum");
    rs.Filters().AddFieldLikeFilter("NWM_PRODUCTS_PAR_SUM.pnumber", "%-%");
    rs.Filters().AddFilter("nwm_products_par_sum.id", 3, qftLess);
    rs.AddOrder("groupamount", true);
    EXPECT_EQ(Ids(rs, "nwm_products_par_sum.id"), (QList<qint64>{2, 1}));
    rs.First();
    EXPECT_EQ(rs.AsFloat("groupamount"), 500.0);
    EXPECT_EQ(rs.FieldName(0), QStringLiteral("nwm_products_par_sum.id"));

    // The nested view is filtered through its inner field view's qualified column; Delta is person
    // 4.
    TQVRecordSet nested(db(), "nwm_struct_addressesdata");
    nested.Filters().AddFilter("nwm_struct_addressesdata_fields.surname", "Delta");
    EXPECT_EQ(Ids(nested, "nwm_struct_addressesdata_fields.id"), (QList<qint64>{4}));
}
}
