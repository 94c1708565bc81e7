/*
 * Checks TMemIniFile, the in-memory reader and writer of the INI-style configuration files. It
 * covers the parsing rules applied to text, a write and reload round trip through disk, and the
 * refusal of files that are not regular, too large or not UTF-8. Each test builds its own instance
 * from text or from a temporary file, so no state passes between tests.
 */
#include "QVXMLTestSupport.h"

#include "host/qvxml/MemIniFile.h"
#include "host/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Each line exercises one parsing rule checked below: a leading ';' comment, a key given twice,
// spaces around '=' with a second '=' and a ';' in the value, a line that opens with '[' but lacks
// ']', a key with no '=', and a section name repeated in another case.
const char* const Text = "; a comment line\n"
                         "[Mapping]\n"
                         "a=x\n"
                         "a=y\n"
                         "b = one=two ; not a comment\n"
                         "[DB]\n"
                         "OnlyChanged=2\n"
                         "Flag=yes\n"
                         "Stamp=15.03.2024 13:45:30\n"
                         "[unclosed\n"
                         "lonely\n"
                         "[mapping]\n"
                         "c=z\n";

}  // namespace

TEST(MemIniFile, ReadsByTheRulesOfOurConfigurations)
{
  // German formats are passed so that ReadDateTime parses the day-first Stamp value as 15 March
  // 2024.
  const TMemIniFile ini = TMemIniFile::FromText(QString::fromLatin1(Text), TTestMainInterface::GermanFormats());
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
    {"mapping", "A", "x"},                   // names in any case; the first of repeated keys
    {"MAPPING", "b", "one=two ; not a comment"},  // everything after the first "="
    {"Mapping", "c", "z"},                   // a repeated section continues the first
    {"DB", "lonely", ""},                    // "[unclosed" is no section header: a line of [DB]
    {"DB", "missing", "default"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ini.ReadString(QString::fromLatin1(c.section), QString::fromLatin1(c.key), QStringLiteral("default")),
              QString::fromLatin1(c.expected))
      << c.section << "/" << c.key;
  // Section lookup ignores case and returns every line of the section with both spellings merged:
  // duplicates stay, spaces around the first '=' are dropped, and the rest of the value is kept as
  // written.
  EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("MAPPING")),
            QStringList({"a=x", "a=y", "b=one=two ; not a comment", "c=z"}));
  EXPECT_TRUE(ini.ReadBool(QStringLiteral("DB"), QStringLiteral("OnlyChanged"), false));  // non-zero
  EXPECT_TRUE(ini.ReadBool(QStringLiteral("DB"), QStringLiteral("Flag"), true));          // no integer: default
  // Flag=yes is no integer, so the result follows the default both ways.
  EXPECT_FALSE(ini.ReadBool(QStringLiteral("DB"), QStringLiteral("Flag"), false));
  EXPECT_EQ(ini.ReadDateTime(QStringLiteral("DB"), QStringLiteral("Stamp"), MinDateTime),
            EncodeDateTime(2024, 3, 15, 13, 45, 30, 0));
  // A value that is not a date, here 'x', yields the given default instead of throwing.
  EXPECT_EQ(ini.ReadDateTime(QStringLiteral("Mapping"), QStringLiteral("a"), MinDateTime), MinDateTime);
  // Sections are listed once each, in order of first appearance and with their first spelling, so
  // '[mapping]' adds no entry.
  EXPECT_EQ(ini.ReadSections(), QStringList({"Mapping", "DB"}));
}

TEST(MemIniFile, WritesBackWhatItReadsAndCreatesTheFolder)
{
  // The target folders do not exist yet, so UpdateFile must create sub/folder before it writes.
  QTemporaryDir dir;
  const QString fileName = dir.filePath(QStringLiteral("sub/folder/x.store"));
  {
    // The enclosing block ends the writer's life before the file is opened again, so the reload
    // sees only what UpdateFile put on disk.
    TMemIniFile ini(fileName, TTestMainInterface::GermanFormats());
    // The value holds '=' and ';', which must survive the write and the reread unchanged.
    ini.WriteString(QStringLiteral("DB"), QStringLiteral("Query"), QStringLiteral("a=b;c"));
    ini.WriteDateTime(QStringLiteral("DB"), QStringLiteral("LastChangedDate"), EncodeDateTime(2024, 3, 15, 8, 0, 0, 0));
    ini.UpdateFile();
  }
  const TMemIniFile again(fileName, TTestMainInterface::GermanFormats());
  // Lower-case section and key names find the upper-case names written above.
  EXPECT_EQ(again.ReadString(QStringLiteral("db"), QStringLiteral("query"), QString()), QStringLiteral("a=b;c"));
  EXPECT_EQ(again.ReadDateTime(QStringLiteral("DB"), QStringLiteral("LastChangedDate"), MinDateTime),
            EncodeDateTime(2024, 3, 15, 8, 0, 0, 0));
}

// A configuration that is no regular file or is too large is refused before it is read.
TEST(MemIniFile, ReadsOnlyRegularFilesWithinTheLimit)
{
  QTemporaryDir dir;
  const QString large = dir.filePath(QStringLiteral("large.ini"));
  {
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // resize makes a file one byte over the limit without writing any content.
    ASSERT_TRUE(file.resize(TMemIniFile::MaxFileBytes + 1));
  }
  // /dev/zero is a character device that never ends, and a directory cannot be read as text, so
  // both fail the regular-file check; the third case fails the size check.
  const struct {
    QString File;
    const char* Cause;
  } cases[] = {{QStringLiteral("/dev/zero"), "it is not a regular file"}, {dir.path(), "it is not a regular file"},
               {large, "it is larger than 16777216 bytes"}};
  for (const auto& c : cases) {
    try {
      TMemIniFile ini(c.File);
      // Reached only when the constructor did not throw.
      ADD_FAILURE() << c.File.toStdString();
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), QStringLiteral("Cannot read the INI file '%1': %2").arg(c.File, QLatin1String(c.Cause)));
    }
  }
}

// A configuration is UTF-8 text: a NUL byte, or a byte that is no UTF-8 (a file saved in Latin-1), would
// reach a mapping as another name or value, so the file is refused, naming the line.
TEST(MemIniFile, RefusesANulByteOrAByteThatIsNoUtf8NamingItsLine)
{
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("c.ini"));
  // The explicit length 20 keeps the NUL byte and the bytes after it, which a plain string literal
  // would cut off. Only the last case is valid UTF-8; a null Problem expects an empty error
  // message and the ReadString check to pass.
  const struct {
    QByteArray Text;
    const char* Problem;
  } cases[] = {
    {QByteArray("[Mapping]\na=x\nb=y\0z\n", 20), "a NUL byte at line 3"},
    {"[Mapping]\nStra\xDF" "e=street\n", "a byte that is not UTF-8 (0xDF) at line 2"},
    {"[Mapping]\nname=\xC3\n", "a byte that is not UTF-8 (0xC3) at line 2"},
    {"[Mapping]\nStra\xC3\x9F" "e=M\xC3\xBCller\n", nullptr},
  };
  for (const auto& c : cases) {
    // The same file is truncated and rewritten for each case.
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(c.Text);
    out.close();
    QString error;
    try {
      const TMemIniFile ini(file);
      EXPECT_EQ(ini.ReadString(QStringLiteral("Mapping"), QStringLiteral("Straße"), QString()), QStringLiteral("Müller"));
    } catch (const Exception& E) {
      error = E.Message();
    }
    EXPECT_EQ(error.toStdString(),
              c.Problem ? QStringLiteral("The INI file '%1' has %2; it is read as UTF-8").arg(file, QLatin1String(c.Problem)).toStdString()
                        : std::string())
        << c.Text.toStdString();
  }
}
