/*
 * Tests filter expressions on one field value at a time, then a list of them bound to an in-memory
 * dataset. The parameterized cases cover the syntax: plain text compared as a whole without regard
 * to case, the wildcards * and ?, lists separated by |, a leading ! that negates the whole list,
 * comparisons that treat numbers as numbers, slash-delimited regular expressions anchored to the
 * whole text, and backslash escapes. An item is matched to its field by name only when Bind is
 * called; after that AcceptsRecord tests the current record.
 */
#include "host/dataset/FilterExpressions.h"
#include "host/dataset/MemDataSet.h"
#include "host/rtl/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// One syntax case: the expression, the field text it is tested against, and whether it should be
// accepted.
struct TFilterCase {
  const char* Expression;
  const char* Text;
  bool Accepted;
};

// Lets GoogleTest print the expression and text of a failing case.
void PrintTo(const TFilterCase& ACase, std::ostream* AOut)
{
  *AOut << '"' << ACase.Expression << "\" on \"" << ACase.Text << '"';
}

class FilterExpressionCases : public ::testing::TestWithParam<TFilterCase>
{
};

TEST_P(FilterExpressionCases, TestsTheWholeText)
{
  const TFilterCase& c = GetParam();
  const TFilterExpressionItem item(QStringLiteral("field"), QString::fromUtf8(c.Expression));
  EXPECT_EQ(item.Accepts(QString::fromUtf8(c.Text)), c.Accepted) << c.Expression << " on " << c.Text;
}

INSTANTIATE_TEST_SUITE_P(Syntax, FilterExpressionCases, ::testing::Values(
  TFilterCase{"", "anything", true},
  TFilterCase{"abc", "ABC", true},              // plain text: equal, any case
  TFilterCase{"abc", "abcd", false},            // the whole text
  TFilterCase{"ab*", "ABxyz", true},
  TFilterCase{"a?c", "abc", true},
  TFilterCase{"a?c", "abbc", false},
  TFilterCase{"*x*", "line\nwith x", true},     // "*" also runs over line breaks
  TFilterCase{"01|02", "02", true},
  TFilterCase{"01|02", "03", false},
  TFilterCase{"!01|02", "03", true},            // "!" negates the whole list
  TFilterCase{"!01|02", "01", false},
  TFilterCase{"a\\|b", "a|b", true},            // escaped "|" is text
  TFilterCase{"a\\*", "a*", true},
  TFilterCase{"a\\*", "ab", false},
  TFilterCase{"=", "", true},                   // "=" alone: empty text only
  TFilterCase{"<>", "", false},
  TFilterCase{"<>", "x", true},
  TFilterCase{">=10", "9.5", false},            // numbers compare as numbers
  TFilterCase{">=10", "10", true},
  TFilterCase{"<10", "9", true},
  TFilterCase{"<b", "A", true},                 // texts without regard to case
  TFilterCase{"<=b", "B", true},
  TFilterCase{">b", "c", true},
  TFilterCase{"=a*", "a*", true},               // a comparison takes no wildcards
  TFilterCase{"=a*", "ab", false},
  TFilterCase{"<>5|=7", "7", true},
  TFilterCase{"/[0-9]{3}/", "123", true},
  TFilterCase{"/[0-9]{3}/", "1234", false},     // anchored to the whole text
  TFilterCase{"!/x.*/", "Xyz", false},          // case is ignored in expressions too
  TFilterCase{"\\!a", "!a", true}));

TEST(FilterExpressions, InvalidRegularExpressionNamesTheField)
{
  try {
    // The unbalanced parenthesis makes the regular expression invalid, so the constructor throws
    // and the message names the field.
    TFilterExpressionItem(QStringLiteral("contractno"), QStringLiteral("/([a-z]/"));
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Filter expression for field 'contractno' is invalid: ")))
        << e.Message().toStdString();
  }
}

TEST(FilterExpressions, BoundItemsTestTheCurrentRecordAndUnboundOnesAreSkipped)
{
  TMemDataSet ds;
  ds.AddField(QStringLiteral("kind"), ftString);
  ds.AddField(QStringLiteral("amount"), ftFloat);
  ds.Open();
  for (const auto& row : {std::pair{"A", 5.0}, std::pair{"B", 50.0}, std::pair{"A", 500.0}}) {
    ds.Append();
    ds.Fields(0)->SetAsString(QString::fromLatin1(row.first));
    ds.Fields(1)->SetAsFloat(row.second);
    ds.Post();
  }
  TFilterExpressions filters;
  // "KIND" is meant to match field "kind", since field names are matched without regard to case.
  filters.Add(QStringLiteral("KIND"), QStringLiteral("a"));
  filters.Add(QStringLiteral("amount"), QStringLiteral("<100"));
  filters.Add(QStringLiteral("missing"), QStringLiteral("never"));
  // Before Bind no item is tied to a field, so its index is -1.
  EXPECT_EQ(filters.Items(0).Index(), -1);
  filters.Bind(&ds);
  EXPECT_EQ(filters.Items(1).Index(), 1);
  // A name with no matching field stays unbound after Bind.
  EXPECT_EQ(filters.Items(2).Field(), nullptr);
  QList<int> passed;
  for (ds.First(); !ds.Eof(); ds.Next())
    if (filters.AcceptsRecord())
      passed << ds.RecNo();
  // Record 2 fails on kind B and record 3 fails on 500 not being below 100, leaving only record 1;
  // the unbound "missing" item does not reject anything.
  EXPECT_EQ(passed, QList<int>({1}));
  // Unbinding detaches every item, so every record is accepted.
  filters.Bind(nullptr);
  EXPECT_TRUE(filters.AcceptsRecord());
}

}  // namespace
