/*
 * Tests name=value lookups in a QStringList, joining and splitting of comma and delimited text,
 * and TSortedIntegerList.
 */
#include "host/rtl/Exceptions.h"
#include "host/rtl/StringLists.h"

#include <gtest/gtest.h>

TEST(NameValueLines, LookUpSetAndRemove)
{
    QStringList list{"Host=db1", "port=5432", "plain line", "Empty="};
    // Names match case-insensitively. A line without '=' has no name, and a missing name or an
    // empty value reads as empty text.
    EXPECT_EQ(IndexOfName(list, "PORT"), 1);
    EXPECT_EQ(Values(list, "host"), "db1");
    EXPECT_EQ(Values(list, "missing"), "");
    EXPECT_EQ(Names(list, 2), "");
    EXPECT_EQ(ValueFromIndex(list, 3), "");
    EXPECT_EQ(ValueFromIndex(list, 0), "db1");

    // An existing name is rewritten in place with the name as given, a new name is appended, and
    // an empty value removes the line.
    SetValue(list, "PORT", "6543");
    SetValue(list, "user", "a=b");
    SetValue(list, "host", "");
    EXPECT_EQ(
        list,
        QStringList({"port=5432", "plain line", "Empty=", "user=a=b"}).replaceInStrings("port=5432", "PORT=6543"));
    EXPECT_EQ(Values(list, "user"), "a=b");
}

TEST(DelimitedText, JoinsAndSplitsWithQuoting)
{
    struct Case
    {
        QStringList items;
        const char* text;
    } cases[] = {
        {{"a", "b c", "d\"e", ""}, R"(a,"b c","d""e",)"},
        {{"x,y", "plain"}, R"("x,y",plain)"},
        {{""}, R"("")"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CommaText(c.items), c.text);
        EXPECT_EQ(SplitCommaText(c.text), c.items);
    }
    // Unquoted items also split at spaces, and spaces around separators are dropped. The final
    // true argument of the next call keeps spaces inside items.
    EXPECT_EQ(SplitCommaText(R"( a b , "c d" ,e)"), QStringList({"a", "b", "c d", "e"}));
    EXPECT_EQ(SplitDelimitedText("a b;c", u';', u'"', true), QStringList({"a b", "c"}));
    EXPECT_EQ(DelimitedText({"a b", "c;d"}, u';', u'\'', true), "a b;'c;d'");
    // An unterminated quote runs to the end of the text.
    EXPECT_EQ(SplitCommaText(R"("unterminated, rest)"), QStringList({"unterminated, rest"}));
}

TEST(TSortedIntegerList, UniqueOrWithDuplicates)
{
    TSortedIntegerList unique;
    for (qint64 v : {qint64(5), qint64(1), qint64(5), qint64(3), qint64(1) << 40}) unique.Add(v);
    EXPECT_EQ(unique.Items(), QList<qint64>({1, 3, 5, qint64(1) << 40}));
    // Adding a value a unique list already holds returns its existing index and inserts nothing.
    EXPECT_EQ(unique.Add(3), 1);
    EXPECT_EQ(unique.IndexOf(5), 2);
    EXPECT_EQ(unique.IndexOf(4), -1);
    EXPECT_TRUE(unique.Remove(3));
    EXPECT_FALSE(unique.Contains(3));

    TSortedIntegerList duplicates(true);
    for (qint64 v : {2, 1, 2}) duplicates.Add(v);
    EXPECT_EQ(duplicates.Items(), QList<qint64>({1, 2, 2}));
    duplicates.Delete(0);
    EXPECT_EQ(duplicates[0], 2);
    EXPECT_EQ(duplicates.Count(), 2);
    // Indexes outside 0..Count-1 throw EListError.
    EXPECT_THROW(duplicates.Delete(2), EListError);
    EXPECT_THROW(duplicates[-1], EListError);
    duplicates.Clear();
    EXPECT_EQ(duplicates.Count(), 0);
}
