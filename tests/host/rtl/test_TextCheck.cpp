// The checks of text from outside: bytes that are no text, control characters in messages.
#include "host/rtl/TextCheck.h"

#include <gtest/gtest.h>

TEST(TextCheck, BadBytesAndControlCharacters)
{
  const struct {
    QByteArray Text;
    qsizetype Offset;
    const char* Problem;
    qint64 Line;
  } bytes[] = {
    {"plain\nGr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80", -1, "", 0},
    {QByteArray("a\nb\0", 4), 3, "a NUL byte", 2},
    {"a\n\n\xFC", 3, "a byte that is not UTF-8 (0xFC)", 3},
    {"\xED\xA0\x80", 1, "a byte that is not UTF-8 (0xED)", 1},  // a surrogate
    {"\xF4\x90\x80\x80", 1, "a byte that is not UTF-8 (0xF4)", 1},  // above U+10FFFF
    {"x\xE2\x82", 3, "a UTF-8 sequence that breaks off at the end", 1},
  };
  for (const auto& c : bytes) {
    QString problem;
    qint64 line = 0;
    EXPECT_EQ(FindBadTextByte(c.Text, problem, line), c.Offset) << c.Problem;
    EXPECT_EQ(problem.toStdString(), c.Problem);
    EXPECT_EQ(line, c.Line) << c.Problem;
  }
  // Tab, CR and LF pass. Other control characters become backslash-x or backslash-u escapes in
  // upper-case hex, while ordinary non-ASCII letters stay as they are.
  EXPECT_EQ(EscapeControlCharacters(QStringLiteral("a\tb\r\nc\x1b[31m\x07\x7f\u0085\u202E\u2066d")).toStdString(),
            "a\tb\r\nc\\x1B[31m\\x07\\x7F\\u0085\\u202E\\u2066d");
  EXPECT_EQ(EscapeControlCharacters(QStringLiteral("Grüße €")), QStringLiteral("Grüße €"));
}
