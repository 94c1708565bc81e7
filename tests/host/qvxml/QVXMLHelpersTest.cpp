/*
 * Unit tests for small QVXML helpers: file-name sanitizing, the text forms of configurable
 * enumerations, function macros evaluated through a main interface, and the post-processor that
 * decides which write requests it carries out. None of them runs a pre-processor. The macro
 * handler and the post-processor get their inputs directly, and the post-processor's outcome is
 * read back from a temporary store file and its log lines.
 */
#include "QVXMLTestSupport.h"

#include "host/qvxml/FileNameConversion.h"
#include "host/qvxml/MemIniFile.h"
#include "host/qvxml/QVXMLPostProcessor.h"
#include "host/qvxml/QVXMLProcessorFunctionMacroHandler.h"
#include "host/qvxml/QVXMLTypes.h"
#include "host/qvxml/XMLDataStore.h"
#include "host/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

TEST(FileNameConversion, MakesOneValidFileName)
{
  const QPair<QString, QString> cases[] = {
    {"igb2b", "igb2b"},
    {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
    {"15.03.2024 13:45", "15.03.2024 13_45"},
    {"name. . ", "name"},
    {"..", "_"},
    {QString("tab\there"), "tab_here"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(MakeValidFileName(text), expected) << text.toStdString();
  // A 300-character name is cut to 260 characters.
  EXPECT_EQ(MakeValidFileName(QString(300, 'x')).size(), 260);
}

TEST(QVXMLTypes, TextFormsOfTheConfigurableEnumerations)
{
  // Each mode is accepted as its number or its name. The number 7 maps to qbhInline, an empty
  // encoding to qdeNone, and an unknown lookup mode name to lfvmValue.
  EXPECT_EQ(TextToQVXMLBinaryHandlingMode(QStringLiteral("1")), qbhAttachmentFile);
  EXPECT_EQ(TextToQVXMLBinaryHandlingMode(QStringLiteral("AttachmentFile")), qbhAttachmentFile);
  EXPECT_EQ(TextToQVXMLBinaryHandlingMode(QStringLiteral("7")), qbhInline);
  EXPECT_EQ(TextToQVXMLDataEncoding(QStringLiteral("base64compressed")), qdeBase64Compressed);
  EXPECT_EQ(TextToQVXMLDataEncoding(QString()), qdeNone);
  EXPECT_EQ(TextToLookupFieldValueMode(QStringLiteral("unknown")), lfvmValue);
  // The loop relies on the modes being consecutive from lfvmValue to lfvmDefault and checks that
  // text and enumeration convert back and forth.
  for (int mode = lfvmValue; mode <= lfvmDefault; ++mode)
    EXPECT_EQ(TextToLookupFieldValueMode(LookupFieldValueModeToText(TLookupFieldValueMode(mode))), mode);
}

TEST(QVXMLProcessorFunctionMacroHandler, EvaluatesMacrosThroughTheHost)
{
  IntfPtr<TTestMainInterface> main(NewInterfaced<TTestMainInterface>());
  TQVXMLProcessorFunctionMacroHandler handler;
  TXMLDataStore data;
  data.Add(QStringLiteral("no"), QStringLiteral("42"));
  bool isXML = false;
  // A macro must make up the whole text; one embedded in a statement does not count.
  EXPECT_FALSE(handler.IsFunctionMacro(QStringLiteral("SELECT {fn:NOW}")));
  EXPECT_THROW(handler.Execute(QStringLiteral("{fn:NOW}"), nullptr, isXML), Exception);  // no host given
  handler.SetMainInterface(main.get());
  struct Case {
    const char* macro;
    const char* expected;
    bool isXML;
  };
  // Macro names ignore case. Every call sets isXML, to true for date and time results and false
  // otherwise, and Value(no) reads the field from the data store.
  const Case cases[] = {
    {"{fn:now}", "2024-03-15T13:45:30", true},
    {"{FN:DATE}", "2024-03-15", true},
    {"{fn:ProgramFolder}", "/opt/nwm", false},
    {"{fn:Value(no)}", "42", false},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(handler.IsFunctionMacro(QString::fromLatin1(c.macro)));
    EXPECT_EQ(handler.Execute(QString::fromLatin1(c.macro), &data, isXML).toString(), QString::fromLatin1(c.expected));
    EXPECT_EQ(isXML, c.isXML) << c.macro;
  }
  // The expected text is built from the same clock and formats that the test interface hands to
  // the handler, so the check does not depend on the real time.
  EXPECT_EQ(handler.Execute(QStringLiteral("{fn:FormatNow(yyyymmdd)}"), nullptr, isXML).toString(),
            FormatDateTime(QStringLiteral("yyyymmdd"), main->Clock, main->Formats));
  // A name the handler does not know throws rather than being passed through.
  EXPECT_THROW(handler.Execute(QStringLiteral("{fn:Shell(rm)}"), nullptr, isXML), Exception);
}

TEST(QVXMLPostProcessor, OnlyTheLastChangedDateOfTheRunsOwnStoreFileIsWritten)
{
  QTemporaryDir dir;
  const QString store = dir.filePath(QStringLiteral("a.store"));
  const QString other = dir.filePath(QStringLiteral("a.ini"));
  const QString otherStore = dir.filePath(QStringLiteral("b.store"));
  struct Case {
    const char* name;
    TQVXMLPostProcessRequest request;
    bool writesStore;
    const char* log;
  };
  // A request that carries out the write needs four lines: the file, section, key and value.
  const QStringList good{store, QStringLiteral("DB"), QStringLiteral("LastChangedDate"), QStringLiteral("15.03.2024")};
  const Case cases[] = {
    {"the one honoured request", {"WriteINIFileValue", "success", good}, true, ""},
    {"another run type", {"WriteINIFileValue", "failure", good}, false, "run type 'failure'"},
    {"another command", {"DeleteFile", "success", good}, false, "only 'WriteINIFileValue'"},
    {"another key", {"WriteINIFileValue", "success", {store, "DB", "Query", "x"}}, false, "only the key"},
    {"another file", {"WriteINIFileValue", "success", {other, "DB", "LastChangedDate", "x"}}, false, "no .store file"},
    {"too few lines", {"WriteINIFileValue", "success", {store}}, false, "needs 4 lines"},
    {"another run's store", {"WriteINIFileValue", "success", {otherStore, "DB", "LastChangedDate", "x"}}, false,
     "not the store file of the run"},
  };
  for (const Case& c : cases) {
    QFile::remove(store);
    QStringList log;
    QString error;
    // The post-processor is given store as the run's own store. Run returns true in every case,
    // including those it ignores with a log line.
    EXPECT_TRUE(TQVXMLPostProcessor([&](const QString& ALine) { log.append(ALine); }, {store})
                  .Run({c.request}, QStringLiteral("success"), error))
      << c.name;
    // store is removed before each case, so its existence shows whether this request was honoured.
    EXPECT_EQ(QFile::exists(store), c.writesStore) << c.name;
    EXPECT_FALSE(QFile::exists(other)) << c.name;
    EXPECT_FALSE(QFile::exists(otherStore)) << c.name;
    if (c.writesStore) {
      EXPECT_TRUE(log.isEmpty()) << c.name;
      EXPECT_EQ(TMemIniFile(store).ReadString(QStringLiteral("DB"), QStringLiteral("LastChangedDate"), QString()),
                QStringLiteral("15.03.2024"));
    } else {
      ASSERT_EQ(log.size(), 1) << c.name;
      EXPECT_TRUE(log[0].contains(QString::fromLatin1(c.log))) << c.name << ": " << log[0].toStdString();
    }
  }
}
