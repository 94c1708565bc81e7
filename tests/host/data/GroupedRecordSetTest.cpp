/*
 * Checks a record set that groups, or reads distinct values of, the filtered rows of a person
 * table and an account-record table. SetUp stores five persons with NULLs placed where sums and
 * maxima must skip them; Dump opens a record set and renders all rows as one string for each case
 * to compare. Grouped rows sum numbers and take the greatest value of other fields, list group
 * fields after selected ones, sort by the given order and then by group fields, refresh after a
 * change, refuse writes, trees and unknown fields, and report the ids they stand for.
 */
#include "SalesDbTest.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"

#include <functional>

namespace {
class GroupedRecordSetTest : public SalesDbTest {
protected:
    void SetUp() override
    {
        SalesDbTest::SetUp();
        // Person types 1 (ids 1, 2, 4) and 2 (ids 3, 5); NULLs where sums and maxima must skip them.
        Person("a", "Alpha", {}, 1, EncodeDate(1980, 1, 1), true, 10.5, 1);
        Person("b", "beta", 1, 1, {}, false, 2.25, 2);
        Person("c", "Gamma", 1, 2, EncodeDate(1990, 5, 5), true, -3, {});
        Person("d", "Delta", 2, 1, EncodeDate(1985, 1, 1), false, 0.25, 2);
        Person("e", "Echo", 1, 2, {}, false, {}, {});
    }

    void Person(const char* name, const char* surname, QVariant boss, int type, QVariant birth, bool active,
                QVariant balance, QVariant level)
    {
        Insert("nwm_persons", {{"name", name}, {"surname", surname}, {"bossid", boss}, {"ptypeid", type},
                               {"birthdate", birth}, {"active", active}, {"balance", balance}, {"level", level}});
    }

    // Rows as "value|value;...", dates as yyyy-mm-dd, look-up fields as their display text.
    static QString Dump(TQVCustomRecordSet& rs)
    {
        rs.Open();
        QStringList rows;
        for (rs.First(); !rs.Eof(); rs.Next()) {
            QStringList values;
            for (int i = 0; i < rs.FieldCount(); ++i) {
                const QString f = rs.FieldName(i);
                // A birthdate of MinDateTime is shown empty; other dates in invariant yyyy-mm-dd
                // form.
                if (f == QLatin1String("birthdate"))
                    values << (rs.AsDateTime(f) == MinDateTime
                                   ? QString()
                                   : FormatDateTime("yyyy-mm-dd", rs.AsDateTime(f), TFormatSettings::Invariant()));
                else
                    values << rs.DisplayText(f);
            }
            rows << values.join(u'|');
        }
        return rows.join(u';');
    }
};

struct TCase {
    const char* Name;
    std::function<void(TQVRecordSet&)> Setup;
    const char* Expected;
};

TEST_F(GroupedRecordSetTest, GroupsFilteredRowsSummingNumbersAndTakingTheGreatestOfTheRest)
{
    const QList<TCase> cases = {
        {"numbers summed, NULLs skipped; texts in byte order, any true, greatest id and date",
         [](auto& rs) {
             // Type 1 (ids 1, 2, 4): balances 10.5 + 2.25 + 0.25 = 13 and levels 1 + 2 + 2 = 5;
             // "beta" beats "Delta" and "Alpha" because lower-case bytes come after upper-case;
             // 1985 beats 1980, person 2's missing date skipped. Type 2 (3, 5): only -3 is a
             // balance and no level exists, so that cell is empty.
             rs.SetSelectFields({"ptypeid", "balance", "level", "surname", "active", "id", "birthdate"});
             rs.SetGroupFields({"ptypeid"});
         },
         "1|13|5|beta|True|4|1985-01-01;2|-3||Gamma|True|5|1990-05-05"},
        {"filters select the rows before grouping",
         [](auto& rs) {
             rs.SetSelectFields({"ptypeid", "balance", "active"});
             rs.SetGroupFields({"ptypeid"});
             // Only inactive persons 2, 4, 5 remain: 2.25 + 0.25 = 2.5 for type 1, and person 5
             // alone leaves type 2's balance empty.
             rs.Filters().AddFilter("active", false);
         },
         "1|2.5|False;2||False"},
        {"a filter that leaves no row leaves no group",
         [](auto& rs) {
             rs.SetGroupFields({"ptypeid"});
             rs.SetSelectFields({"balance"});
             rs.Filters().AddFilter("balance", 100, qftGreater);
         },
         ""},
        {"group fields are read even when not selected, in the order they are named",
         [](auto& rs) {
             rs.SetSelectFields({"balance"});
             // Balance comes first, then active and ptypeid; False sorts before True, so (False,
             // 1) sums persons 2 and 4 and (False, 2) holds only person 5.
             rs.SetGroupFields({"active", "ptypeid"});
         },
         "2.5|False|1;|False|2;10.5|True|1;-3|True|2"},
        {"rows go in the order given, then by the group fields",
         [](auto& rs) {
             rs.SetSelectFields({"active", "ptypeid", "balance"});
             rs.SetGroupFields({"active", "ptypeid"});
             // Descending balance gives 10.5, 2.5, -3 and puts the NULL sum last.
             rs.AddOrder("balance", true);
         },
         "True|1|10.5;False|1|2.5;True|2|-3;False|2|"},
        {"ordered by a group field descending",
         [](auto& rs) {
             rs.SetSelectFields({"ptypeid", "level"});
             rs.SetGroupFields({"ptypeid"});
             rs.AddOrder("ptypeid", true);
         },
         "2|;1|5"},
        {"a look-up group field shows its display text, NULL first",
         [](auto& rs) {
             // Boss 1's persons 2, 3, 5 sum to 2.25 - 3 = -0.75 under the text Alpha; person 1 has
             // no boss and forms the first group.
             rs.SetSelectFields({"bossid", "balance"});
             rs.SetGroupFields({"bossid"});
         },
         "|10.5;Alpha|-0.75;beta|0.25"},
        {"a field not grouped by shows no look-up text",
         [](auto& rs) {
             rs.SetSelectFields({"ptypeid", "bossid"});
             // Bossid takes its greatest value, 2 for type 1 and 1 for type 2, shown as the plain
             // number.
             rs.SetGroupFields({"ptypeid"});
         },
         "1|2;2|1"},
    };
    for (const auto& c : cases) {
        TQVRecordSet rs(db(), "nwm_persons");
        c.Setup(rs);
        EXPECT_EQ(Dump(rs), QString::fromUtf8(c.Expected)) << c.Name;
    }
}

TEST_F(GroupedRecordSetTest, GroupsAViewByItsQualifiedColumns)
{
    TQVRecordSet rs(db(), "nwm_struct_addressesdata");
    rs.SetSelectFields({"ptypeid", "nwm_struct_addressesdata_fields.surname", "nwm_struct_addressesdata_fields.id"});
    rs.SetGroupFields({"ptypeid"});
    EXPECT_EQ(Dump(rs), QStringLiteral("1|beta|4;2|Gamma|5"));
}

TEST_F(GroupedRecordSetTest, DistinctReadCountsDifferentValuesOfTheFilteredRows)
{
    // Each amount equals its product id, or 1 where that is NULL, so amount < 8 drops only product
    // 9's row.
    for (const QVariant& product : {QVariant(7), QVariant(3), QVariant(7), QVariant(), QVariant(3), QVariant(9)})
        Insert("nwm_accountrecords", {{"productid", product}, {"amount", product.isNull() ? 1 : product.toInt()}});
    TQVRecordSet rs(db(), "nwm_accountrecords");
    rs.SetSelectFields({"productid"});
    rs.SetDistinct(true);
    EXPECT_EQ(Dump(rs), QStringLiteral(";3;7;9"));
    rs.Close();
    rs.Filters().AddFilter("amount", 8, qftLess);
    EXPECT_EQ(Dump(rs), QStringLiteral(";3;7"));
    // No key column is added to a distinct read.
    EXPECT_EQ(rs.FieldCount(), 1);
}

TEST_F(GroupedRecordSetTest, RefreshesWhenItsTableChanges)
{
    TQVRecordSet rs(db(), "nwm_persons");
    rs.SetSelectFields({"ptypeid", "level"});
    rs.SetGroupFields({"ptypeid"});
    EXPECT_EQ(Dump(rs), QStringLiteral("1|5;2|"));
    Person("f", "Fox", {}, 2, {}, true, {}, 4);
    EXPECT_TRUE(rs.CheckForRefresh());
    EXPECT_EQ(Dump(rs), QStringLiteral("1|5;2|4"));
}

TEST_F(GroupedRecordSetTest, RefusesWritesTreesAndUnknownFieldsNamingThem)
{
    // Every action runs on a set grouped by ptypeid and returns the refusal's message, or "no
    // error" when nothing is raised.
    const auto message = [&](const std::function<void(TQVRecordSet&)>& act) -> QString {
        TQVRecordSet rs(db(), "nwm_persons");
        rs.SetGroupFields({"ptypeid"});
        rs.SetSelectFields({"balance"});
        try {
            act(rs);
        } catch (const Exception& e) {
            return e.Message();
        }
        return QStringLiteral("no error");
    };
    EXPECT_TRUE(message([](auto& rs) { rs.Open(); rs.Edit(); }).contains("cannot edit a grouped"));
    EXPECT_TRUE(message([](auto& rs) { rs.Open(); rs.Append(); }).contains("cannot append a grouped"));
    EXPECT_TRUE(message([](auto& rs) { rs.Open(); rs.Delete(); }).contains("cannot delete a grouped"));
    EXPECT_TRUE(message([](auto& rs) { rs.SetDistinct(true); rs.SetGroupFields({}); rs.Open(); rs.Edit(); })
                    .contains("cannot edit a grouped or distinct row"));
    EXPECT_TRUE(message([](auto& rs) { rs.SetParentField("bossid"); rs.Open(); }).contains("as a tree"));
    EXPECT_TRUE(message([](auto& rs) { rs.SetGroupFields({"nofield"}); rs.Open(); }).contains("nofield"));
    // No refused write reached the table: still five persons.
    EXPECT_EQ(Count("nwm_persons"), 5);
}
}

namespace {
TEST_F(GroupedRecordSetTest, AGroupedRowAnswersTheKeysOfTheRowsItSums)
{
    TQVRecordSet rs(db(), "nwm_persons");
    rs.SetSelectFields({"ptypeid", "balance"});
    rs.SetGroupFields({"ptypeid"});
    // Ids 1 to 4 form two groups, type 1 holding 1, 2, 4 and type 2 holding 3, so index 2 is past
    // the last row and throws.
    rs.Filters().AddFilter("id", 5, qftLess);
    rs.Open();
    ASSERT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs.RowIDs(0), (QList<qint64>{1, 2, 4}));
    EXPECT_EQ(rs.RowIDs(1), (QList<qint64>{3}));
    EXPECT_THROW(rs.RowIDs(2), Exception);
    // A plain row stands for itself; a distinct row names none.
    TQVRecordSet plain(db(), "nwm_persons");
    plain.Open();
    // Row 4 of the unfiltered set is person 5.
    EXPECT_EQ(plain.RowIDs(4), (QList<qint64>{5}));
    TQVRecordSet distinct(db(), "nwm_persons");
    distinct.SetSelectFields({"ptypeid"});
    distinct.SetDistinct(true);
    distinct.Open();
    EXPECT_THROW(distinct.RowIDs(0), Exception);
}
}
