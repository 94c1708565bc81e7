/*
 * Tests per-value processing configured by INI sections: manipulations chained on an attribute's
 * value, text replacements, splitting one field into virtual part fields, and how lookup fields
 * are exported. Each class loads from a TMemIniFile with a section prefix, where an empty prefix
 * reads the plain sections and a prefix such as "det_" reads the prefixed ones. Values are changed
 * in place through a QString reference.
 */
#include "host/qvxml/MemIniFile.h"
#include "src/components/FieldSplitting.h"
#include "src/components/FieldValueManipulator.h"
#include "src/components/FieldValueReplacements.h"
#include "src/components/LookupExportModes.h"

#include <gtest/gtest.h>

namespace {

// Config is written after "v=" in [Manipulation], so the steps apply to attribute v.
struct TValueCase {
  const char* Config;  // lines of [Manipulation] or of the replacement section
  const char* Input;
  const char* Output;
};

void PrintTo(const TValueCase& ACase, std::ostream* AOut)
{
  *AOut << ACase.Config << " on \"" << ACase.Input << '"';
}

class Manipulations : public ::testing::TestWithParam<TValueCase> {};

TEST_P(Manipulations, ApplyInOrderKeyedByTheAttribute)
{
  TFieldValueManipulator manipulator;
  manipulator.LoadFormINI(TMemIniFile::FromText(QStringLiteral("[Manipulation]\nv=") + QString::fromUtf8(GetParam().Config)), QString());
  QString value = QString::fromUtf8(GetParam().Input);
  // The key "v" matches the attribute "V" without regard to case; "field" has no entry and keeps
  // its value.
  manipulator.ManipulateValue(value, QStringLiteral("V"));
  EXPECT_EQ(value.toStdString(), std::string(GetParam().Output));
  QString other = QString::fromUtf8(GetParam().Input);
  manipulator.ManipulateValue(other, QStringLiteral("field"));
  EXPECT_EQ(other, QString::fromUtf8(GetParam().Input));
}

INSTANTIATE_TEST_SUITE_P(Table, Manipulations, ::testing::Values(
  TValueCase{"remove_cr", "a\r\nb\r", "a\nb"},
  TValueCase{"remove_lf", "a\r\nb", "a\rb"},
  TValueCase{"remove_crlf", "a\r\nb\n\r", "ab\n\r"},
  TValueCase{"remove_spaces", " a b ", "ab"},
  TValueCase{"trim", " \t a b\r\n", "a b"},
  TValueCase{"tryasint", "0042", "42"},
  TValueCase{"tryasint", "+7", "7"},
  TValueCase{"tryasint", "42a", "42a"},
  TValueCase{"tryasint", "-2147483648", "-2147483648"},
  TValueCase{"captialfirst", "ab", "AB"},
  TValueCase{"captialfirst", "hANS-peter o'neil&co_x", "Hans-Peter O'neil&Co_X"},
  TValueCase{"uppercase", "äb", "ÄB"},
  TValueCase{"lowercase", "ÄB", "äb"},
  TValueCase{"fix_wrong_utf8_umlauts", "MÃ¼ller Ã–L", "Müller ÖL"},
  TValueCase{"captialfirst_ex", "carl von ossietzky", "Carl von Ossietzky"},
  TValueCase{"captialfirst_ex", "müller-lüdenscheid", "Müller-Lüdenscheid"},
  TValueCase{"captialfirst_ex", "JAN DE VRIES & SOHN", "Jan de vries & Sohn"},  // only the first and last word
  TValueCase{"captialfirst_ex", "ab cd", "AB CD"},
  TValueCase{"hascontenttrue", "", "0"},
  TValueCase{"hascontentfalse", "", "1"},
  TValueCase{"hascontentfalse", "x", "0"},
  TValueCase{"trim;uppercase", "  x ", "X"},
  TValueCase{"uppercase trim", "  x ", "X"},
  TValueCase{"rtf_to_text", "{\\rtf1 a\\par b}", "a\r\nb"},
  TValueCase{"text_to_rtf;rtf_to_text", "", ""},
  TValueCase{"html_to_rtf;rtf_to_text", "<p>a</p><p>b</p>", "a\r\nb"}));

TEST(FieldValueProcessing, TextToRtfOnAnEmptyValueUsesTheTablesFont)
{
  TFieldValueManipulator manipulator;
  // The size comes from the plain [RTF] section and the font from the prefixed det_RTF one.
  manipulator.LoadFormINI(TMemIniFile::FromText(QStringLiteral("[RTF]\nDefaultFontSize=12\n[det_RTF]\nDefaultFontName=Courier\n"
                                                               "[det_Manipulation]\nv=text_to_rtf\n")),
                          QStringLiteral("det_"));
  QString value;
  manipulator.ManipulateValue(value, QStringLiteral("v"));
  EXPECT_TRUE(value.startsWith(QStringLiteral("{\\rtf1"))) << value.toStdString();
  EXPECT_TRUE(value.contains(QStringLiteral("Courier;"))) << value.toStdString();
  // RTF gives font sizes in half points, so size 12 is written as \fs24.
  EXPECT_TRUE(value.contains(QStringLiteral("\\fs24"))) << value.toStdString();
}

TEST(FieldValueProcessing, ReplacementsWithAndWithoutBraces)
{
  TFieldValueReplacements replacements;
  // A key in braces matches only the whole value, without regard to case, and takes precedence
  // over the plain key: "n/a" becomes "", not "-". A key without braces replaces each occurrence.
  replacements.LoadFormINI(TMemIniFile::FromText(QStringLiteral("[Replacements_state]\n{N/A}=\nN/A=-\n{x}=never\n"
                                                                "[other_Replacements_state]\na=b\n")),
                           QString());
  const struct { const char* In; const char* Out; } cases[] = {
    {"n/a", ""}, {"N/A pending", "- pending"}, {"n/a n/A", "- -"}, {"x", "never"}, {"a", "a"}};
  for (const auto& c : cases) {
    QString value = QString::fromUtf8(c.In);
    replacements.Replace(value, QStringLiteral("STATE"));
    EXPECT_EQ(value, QString::fromUtf8(c.Out)) << c.In;
  }
  QString keyedElsewhere = QStringLiteral("n/a");
  // The attribute is the section's suffix; "STATE" matched without regard to case, but "status"
  // has no section.
  replacements.Replace(keyedElsewhere, QStringLiteral("status"));
  EXPECT_EQ(keyedElsewhere, QStringLiteral("n/a"));
}

TEST(FieldValueProcessing, SplittingCutsOutsideQuotesAndAtLineBreaks)
{
  TFieldSplitting splitting;
  // Each entry gives a part count and a separator code; 59 splits at ";" and 32 at spaces. "bad"
  // and "also" are not accepted, which leaves two fields.
  splitting.LoadFromINI(TMemIniFile::FromText(QStringLiteral("[FieldSplitting]\nparts=3,59\nbad=x,59\nalso=2\nlines=2,32\n")),
                        QString());
  ASSERT_EQ(splitting.Count(), 2);
  const TSplittedFieldData* parts = splitting.GetSplitData(QStringLiteral("parts"));
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->GetFieldName(0), QStringLiteral("parts_PART1"));
  EXPECT_TRUE(splitting.IsVirtualSplitField(QStringLiteral("parts_PART3")));
  EXPECT_FALSE(splitting.IsVirtualSplitField(QStringLiteral("parts_PART4")));
  // Lookup of the source field is case sensitive.
  EXPECT_EQ(splitting.IndexOfSplittedField(QStringLiteral("Parts")), -1);
  const struct { const char* Value; int Index; const char* Part; } cases[] = {
    {"a;b;c;d", 0, "a"}, {"a;b;c;d", 2, "c;d"}, {"a;;b", 1, "b"}, {"a;;b", 2, ""},
    {"\"x;y\";'p;q';z", 0, "x;y"}, {"\"x;y\";'p;q';z", 1, "p;q"}, {"a\r\nb;c", 1, "b"}, {"", 0, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(parts->GetValue(c.Index, QString::fromUtf8(c.Value)), QString::fromUtf8(c.Part)) << c.Value << " " << c.Index;
  // Part 1 is the last of two, so it keeps the rest, with the line break turned into a space.
  EXPECT_EQ(splitting.GetSplitData(QStringLiteral("lines"))->GetValue(1, QStringLiteral("Haupt str. 5\n12345 Ort")),
            QStringLiteral("str. 5 12345 Ort"));
}

TEST(FieldValueProcessing, LookupExportModesByNumberOrName)
{
  TLookupExportModes modes;
  modes.LoadFormINI(TMemIniFile::FromText(QStringLiteral("[LookupFieldMode]\ncurrency=3\nperson=nonsense\n"
                                                         "[LookupFieldMode_currency]\nLookupFieldName=isocode\n")),
                    QString());
  TLookupFieldValueMode mode = lfvmDefault;
  QString custom;
  // 3 selects the custom-field mode, whose field name comes from the field's own
  // [LookupFieldMode_currency] section.
  EXPECT_TRUE(modes.QueryExportMode(QStringLiteral("currency"), mode, custom));
  EXPECT_EQ(mode, lfvmCustomField);
  EXPECT_EQ(custom, QStringLiteral("isocode"));
  // An unknown value still counts as a configured field and falls back to lfvmValue.
  EXPECT_TRUE(modes.QueryExportMode(QStringLiteral("person"), mode, custom));
  EXPECT_EQ(mode, lfvmValue);
  // The field name is case sensitive, so "Currency" finds no entry.
  EXPECT_FALSE(modes.QueryExportMode(QStringLiteral("Currency"), mode, custom));
}

}  // namespace
