#include "QVXMLTestSupport.h"

#include "host/qvxml/MemIniFile.h"
#include "host/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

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
  EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("MAPPING")),
            QStringList({"a=x", "a=y", "b=one=two ; not a comment", "c=z"}));
  EXPECT_TRUE(ini.ReadBool(QStringLiteral("DB"), QStringLiteral("OnlyChanged"), false));  // non-zero
  EXPECT_TRUE(ini.ReadBool(QStringLiteral("DB"), QStringLiteral("Flag"), true));          // no integer: default
  EXPECT_FALSE(ini.ReadBool(QStringLiteral("DB"), QStringLiteral("Flag"), false));
  EXPECT_EQ(ini.ReadDateTime(QStringLiteral("DB"), QStringLiteral("Stamp"), MinDateTime),
            EncodeDateTime(2024, 3, 15, 13, 45, 30, 0));
  EXPECT_EQ(ini.ReadDateTime(QStringLiteral("Mapping"), QStringLiteral("a"), MinDateTime), MinDateTime);
  EXPECT_EQ(ini.ReadSections(), QStringList({"Mapping", "DB"}));
}

TEST(MemIniFile, WritesBackWhatItReadsAndCreatesTheFolder)
{
  QTemporaryDir dir;
  const QString fileName = dir.filePath(QStringLiteral("sub/folder/x.store"));
  {
    TMemIniFile ini(fileName, TTestMainInterface::GermanFormats());
    ini.WriteString(QStringLiteral("DB"), QStringLiteral("Query"), QStringLiteral("a=b;c"));
    ini.WriteDateTime(QStringLiteral("DB"), QStringLiteral("LastChangedDate"), EncodeDateTime(2024, 3, 15, 8, 0, 0, 0));
    ini.UpdateFile();
  }
  const TMemIniFile again(fileName, TTestMainInterface::GermanFormats());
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
    ASSERT_TRUE(file.resize(TMemIniFile::MaxFileBytes + 1));
  }
  const struct {
    QString File;
    const char* Cause;
  } cases[] = {{QStringLiteral("/dev/zero"), "it is not a regular file"}, {dir.path(), "it is not a regular file"},
               {large, "it is larger than 16777216 bytes"}};
  for (const auto& c : cases) {
    try {
      TMemIniFile ini(c.File);
      ADD_FAILURE() << c.File.toStdString();
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), QStringLiteral("Cannot read the INI file '%1': %2").arg(c.File, QLatin1String(c.Cause)));
    }
  }
}
