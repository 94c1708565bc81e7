/*
 * Exercises two pre-processor libraries through the host's library loader: the xferra library's
 * exported symbols and fixed properties, and, through the test pre-processor, how failed runs
 * report error text, user flag and log line, how field lists take a prefix, and how writer
 * parameters are read from INI text or from a file. Create hands out a fresh processor from a
 * library object that is kept for the whole process. Execute runs one processor with no input
 * stream and with the configuration given as text. It collects the result, the two error
 * out-parameters and the written bytes into a RunOutcome.
 */
#include "QVXMLTestSupport.h"

#include "host/qvxml/IODeviceDataStream.h"
#include "host/qvxml/QVXMLWriter.h"
#include "host/qvxml/QVXMLWriterParams.h"
#include "host/qvxml/XMLPreProcessorLibrary.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Both library objects are function-local statics, built on first use and shared by all later
// calls. Any name other than NWM_XFERRA picks the test library. Failures are only EXPECTed, so a
// caller may receive a null processor.
IntfPtr<IXMLPreProcessor> Create(const char* ALibrary)
{
  static TXMLPreProcessorLibrary xferra(QStringLiteral(NWM_XFERRA));
  static TXMLPreProcessorLibrary test(QStringLiteral(NWM_TEST_PREPROCESSOR));
  TXMLPreProcessorLibrary& library = QByteArray(ALibrary) == NWM_XFERRA ? xferra : test;
  QString error;
  EXPECT_TRUE(library.Load(error)) << error.toStdString();
  IntfPtr<IXMLPreProcessor> processor = library.CreatePreProcessor(error);
  EXPECT_TRUE(processor) << error.toStdString();
  return processor;
}

struct RunOutcome {
  bool Result = false;
  QString ErrorText;
  bool IsUserMessage = false;
  QByteArray Output;
};

// The output stream wraps a QBuffer over run.Output, so the bytes the processor writes land
// directly in the returned outcome. The input stream is null and ignored, and AConfig is passed as
// text.
RunOutcome Execute(IXMLPreProcessor* AProcessor, const QString& AConfig, IMainInterface* AMain, IXMLPreProcessorHost* AHost,
            TXMLPreProcessorFunction AFunction = xpfImport)
{
  RunOutcome run;
  QBuffer out(&run.Output);
  out.open(QIODevice::ReadWrite);
  IntfPtr<IDataStream> outStream(NewInterfaced<TIODeviceDataStream>(&out));
  run.Result = AProcessor->Execute(nullptr, outStream.get(), AConfig, true, true, AMain, AHost, AFunction, nullptr,
                                   false, nullptr, run.ErrorText, run.IsUserMessage);
  return run;
}

}  // namespace

TEST(Xferra, ExportsItsTwoEntriesAlone)
{
  QProcess nm;
  // nm lists the dynamic defined symbols; the test is skipped when nm cannot finish within 10
  // seconds or fails. The last space-separated field of each line is the symbol name.
  nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(NWM_XFERRA)});
  if (!nm.waitForFinished(10000) || nm.exitCode() != 0)
    GTEST_SKIP() << "nm is not available";
  QStringList symbols;
  for (const QByteArray& line : nm.readAllStandardOutput().split('\n'))
    if (!line.trimmed().isEmpty())
      symbols.append(QString::fromLatin1(line.split(' ').last()));
  symbols.sort();
  EXPECT_EQ(symbols, QStringList({"XMLPreProc", "XMLPreProcVersion"}));

  QLibrary library(QStringLiteral(NWM_XFERRA));
  ASSERT_TRUE(library.load()) << library.errorString().toStdString();
  EXPECT_EQ(reinterpret_cast<TXMLPreProcVersionFunc>(library.resolve("XMLPreProcVersion"))(), 2);
  IntfPtr<IXMLPreProcessor> first = Create(NWM_XFERRA);
  IntfPtr<IXMLPreProcessor> second = Create(NWM_XFERRA);
  // Each CreatePreProcessor call must yield a separate instance.
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(first->GetCaption(), QStringLiteral("IGB2B Import"));
  EXPECT_EQ(first->GetSupportedFunctions(), XMLPreProcessorFunctionBit(xpfImport));
  EXPECT_EQ(first->GetOptions(), 25u);
  EXPECT_TRUE(first->GetCanUseByUser());
  auto instance = IntfPtr<IQVXMLPreProcessorInstance>::queryFrom(first.get());
  ASSERT_TRUE(instance);
  // The instance interface must lead back to the same object it was queried from.
  EXPECT_EQ(instance->GetPreProcessorInstance(), first.get());
}

TEST(Xferra, FailedRunsReportTextFlagAndLogLine)
{
  QTemporaryDir dir;
  IntfPtr<TTestMainInterface> main(NewInterfaced<TTestMainInterface>());
  // Every expected log line begins with this stamp, formatted from the main interface's Clock with
  // its Formats.
  const QString stamp = DateTimeToStr(main->Clock, main->Formats);
  struct Case {
    const char* name;
    const char* test;  // [Test] lines
    TXMLPreProcessorFunction function;
    const char* errorText;
    bool isUserMessage;
    const char* logLine;  // after "<stamp> - Caption: "; "" for none
  };
  // Error text is "<class>: <message>", and a C++ exception is reported as Exception. Line breaks
  // in the message come back raw, but the log shows them as the escapes \r and \n, so each entry
  // stays one line. The cancel and refused-preview cases fail with empty text and no log line.
  const Case cases[] = {
    {"maker's exception", "Raise=EcorvaneCustomException\nMessage=X", xpfImport, "EcorvaneCustomException: X", false,
     "(EcorvaneCustomException) X"},
    {"maker's exception for the user", "Raise=EcorvaneUser\nMessage=X", xpfImport, "EcorvaneCustomException: X", true,
     "(EcorvaneCustomException) X"},
    {"host's user message", "Raise=EQVUserMessageException\nMessage=Y", xpfImport, "EQVUserMessageException: Y", true,
     "(EQVUserMessageException) Y"},
    {"plain Exception", "Raise=Exception\nMessage=Z", xpfImport, "Exception: Z", false, "(Exception) Z"},
    {"line breaks cannot forge an entry", "Raise=Exception\nMessage=Z<CR><LF>01.01.2024 - Caption: forged<LF>", xpfImport,
     "Exception: Z\r\n01.01.2024 - Caption: forged\n", false, "(Exception) Z\\r\\n01.01.2024 - Caption: forged\\n"},
    {"C++ exception", "Raise=std\nMessage=W", xpfImport, "Exception: W", false, "(Exception) W"},
    {"function outside 0 and 2", "", xpfExport, "Exception: TTestPreProcessor.CreateWriter: there is no writer for function 1",
     false, "(Exception) TTestPreProcessor.CreateWriter: there is no writer for function 1"},
    {"export without a dataset writer", "", xpfExportToTables,
     "Exception: TTestPreProcessor cannot export part 'testpart' into its tables: it has no dataset export writer", false,
     "(Exception) TTestPreProcessor cannot export part 'testpart' into its tables: it has no dataset export writer"},
    {"cancel in the progress", "CancelAt=1", xpfImport, "", false, ""},
    {"refused preview", "[Settings]\nImportPreview=1", xpfImport, "", false, ""},
  };
  for (const Case& c : cases) {
    // Each case logs into a file of its own, named after the case, so expected contents never mix.
    const QString log = dir.filePath(QStringLiteral("logs/%1.log").arg(QString::fromLatin1(c.name)));
    IntfPtr<TTestPreProcessorHost> host(NewInterfaced<TTestPreProcessorHost>());
    host->AcceptPreview = false;
    // Only the cancel case sets a cancel step; its "CancelAt=1" line also lands in [Test], but the
    // processor reads no such key.
    host->CancelAtStep = QByteArray(c.test) == "CancelAt=1" ? 1 : -1;
    const QString config = QStringLiteral("[QVXML]\nPartName=testpart\nErrorLogFile=%1\n[Test]\nCaption=Caption\n%2\n")
                             .arg(log, QString::fromLatin1(c.test));
    IntfPtr<IXMLPreProcessor> processor = Create(NWM_TEST_PREPROCESSOR);
    const RunOutcome run = Execute(processor.get(), config, main.get(), host.get(), c.function);
    EXPECT_FALSE(run.Result) << c.name;
    EXPECT_EQ(run.ErrorText, QString::fromLatin1(c.errorText)) << c.name;
    EXPECT_EQ(run.IsUserMessage, c.isUserMessage) << c.name;
    QFile file(log);
    // When no line is expected the file may not exist; the open then fails and readAll yields an
    // empty string, which matches the empty expectation.
    file.open(QIODevice::ReadOnly);
    const QString expected =
      QByteArray(c.logLine).isEmpty() ? QString() : stamp + QStringLiteral(" - Caption: ") + c.logLine + QStringLiteral("\r\n");
    EXPECT_EQ(QString::fromUtf8(file.readAll()), expected) << c.name;
  }
}

// No host and no ErrorLogFile: the failure is still returned as "Exception: M" with a false
// result.
TEST(Xferra, WithoutALogFileErrorsAreOnlyReturned)
{
  IntfPtr<TTestMainInterface> main(NewInterfaced<TTestMainInterface>());
  IntfPtr<IXMLPreProcessor> processor = Create(NWM_TEST_PREPROCESSOR);
  EXPECT_EQ(processor->GetCaption(), QStringLiteral("TestPreProcessor"));
  const RunOutcome run = Execute(processor.get(), QStringLiteral("[QVXML]\nPartName=p\n[Test]\nRaise=Exception\nMessage=M"),
                          main.get(), nullptr);
  EXPECT_FALSE(run.Result);
  EXPECT_EQ(run.ErrorText, QStringLiteral("Exception: M"));
}

TEST(Xferra, GetFieldListNamesTheDetailTableByItsPrefix)
{
  IntfPtr<IXMLPreProcessor> processor = Create(NWM_TEST_PREPROCESSOR);
  QStringList fields;
  QString error;
  ASSERT_TRUE(processor->GetFieldList(QString(), true, nullptr, true, false, fields, error,
                                      QStringLiteral("commissiondetails")));
  EXPECT_EQ(fields, QStringList({"commissiondetails_no", "commissiondetails_text"}));
  // The second call overwrites the list from the first.
  ASSERT_TRUE(processor->GetFieldList(QString(), true, nullptr, true, false, fields, error, QString()));
  EXPECT_EQ(fields, QStringList({"no", "text"}));
}

TEST(Xferra, LoadWriterParametersReadsTheWriterSectionsWithTheirFallBacks)
{
  QTemporaryDir dir;
  IntfPtr<TTestMainInterface> main(NewInterfaced<TTestMainInterface>());
  // With Folder set to the temporary directory, "$app$" and "$APP$" resolve to it, as the two file
  // loads below rely on.
  main->Folder = dir.path();
  SetHostMainInterface(main.get());
  IntfPtr<IXMLPreProcessor> processor = Create(NWM_XFERRA);
  // Each load uses a fresh writer preset with OnlyThisPlace and option keep=old, then copies its
  // parameters out to show which of them the loader replaced.
  const auto load = [&](const QString& AConfig, bool AIsText, TQVXMLWriterParams& AParams, QString& AError) {
    QByteArray document;
    QBuffer buffer(&document);
    IntfPtr<TQVXMLWriter> writer(NewInterfaced<TQVXMLWriter>(&buffer));
    writer->Get_Params()->OnlyThisPlace = true;
    writer->Get_Params()->SetOption(QStringLiteral("keep"), QStringLiteral("old"));
    const bool ok = processor->LoadWriterParameters(writer.get(), AConfig, AIsText, AError);
    AParams = *writer->Get_Params();
    return ok;
  };
  TQVXMLWriterParams params;
  QString error;
  ASSERT_TRUE(load(QStringLiteral("[DB]\nOnlyChanged=1\n[WriterParameter]\nChildPartExportList=a, b\n"
                                  "LastChangedDate=01.02.2024 10:00:00\n[PartWriterOptions]\nkeep=new\nadded=x=y\n"),
                   true, params, error))
    << error.toStdString();
  EXPECT_TRUE(params.OnlyChanged);         // from [DB] when [WriterParameter] has none
  EXPECT_TRUE(params.OnlyThisPlace);       // the writer's current value
  EXPECT_FALSE(params.SkipEmptyLookups);
  EXPECT_EQ(params.LastChangedDate, EncodeDateTime(2024, 2, 1, 10, 0, 0, 0));  // the user's format
  EXPECT_EQ(params.ProcessToDate, MinDateTime);
  EXPECT_EQ(params.ChildPartExportList, QStringList({"a", " b"}));  // split at commas only
  EXPECT_EQ(params.Options(), QStringList({"keep=new", "added=x=y"}));

  QFile file(dir.filePath(QStringLiteral("w.ini")));
  file.open(QIODevice::WriteOnly);
  // Here [WriterParameter] holds OnlyChanged=0 and [DB] holds 1; the expectation below shows the
  // [WriterParameter] value wins.
  file.write("[WriterParameter]\nOnlyChanged=0\n[DB]\nOnlyChanged=1\n");
  file.close();
  ASSERT_TRUE(load(QStringLiteral("$app$\\w.ini"), false, params, error)) << error.toStdString();
  EXPECT_FALSE(params.OnlyChanged);

  // A missing file fails and reports the resolved path in the error text.
  EXPECT_FALSE(load(QStringLiteral("$APP$missing.ini"), false, params, error));
  EXPECT_EQ(error, QStringLiteral("Exception: Configuration file '%1/missing.ini' not found!").arg(dir.path()));
  SetHostMainInterface(nullptr);
}
