// The language: each row is a script and what running it gives.

#include "LanguageCases.h"
#include "ScriptTestSupport.h"

#include <gtest/gtest.h>

using scripttest::Case;
using scripttest::kCases;
using scripttest::Outcome;

namespace {

class ScriptLanguage : public ::testing::TestWithParam<Case> {};

TEST_P(ScriptLanguage, GivesItsOutcome)
{
    // The row passes only when the string Outcome gives for its script equals the row's outcome
    // text exactly.
    EXPECT_EQ(Outcome(QString::fromUtf8(GetParam().script)).toStdString(), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptLanguage, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so every
                             // other byte of the row name becomes '_', e.g. "for loop" gives
                             // "for_loop"; the cast keeps isalnum defined for bytes above 127.
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

TEST(ScriptLanguage, CompileErrorOnLine12Column7)
{
    QString text;
    for (int i = 1; i < 12; ++i)
        text += QString("// line %1\n").arg(i);
    text += "begin ;";  // line 12: the statement list never ends
    text = text.replace("begin ;", "var x: Integer; begin x := ;");
    TfsScript s;
    s.Lines = QString("var x: Integer;\n").repeated(1).split('\n');
    QStringList lines;
    for (int i = 1; i < 12; ++i)
        lines << "// filler";
    lines << "begin x;";
    s.Lines = QStringList{"var x: Integer;"} + lines.mid(1);
    ASSERT_FALSE(s.Compile());
    EXPECT_EQ(s.ErrorPos(), "12:7");
}

} // namespace
