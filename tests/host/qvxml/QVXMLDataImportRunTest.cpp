/*
 * Drives TQVXMLDataImportRun end to end with the test pre-processor library and test doubles for
 * the main interface, the pre-processor host and the part handler container. The fixture writes
 * each configuration as text, runs one request, and keeps the result and every log line. Tests
 * then check the handler and host event sequences and whether the post-process step wrote the
 * store file, the visible sign that a request was carried out.
 */
#include "QVXMLTestSupport.h"

#include "host/qvxml/QVXMLDataImportRun.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

class QVXMLDataImportRunTest : public ::testing::Test {
protected:
  // The extra lines land in the [Test] section after PostProcessFile, which names the current
  // Store. Store is read at each call, so changing it redirects the next configuration.
  QString Config(const QString& AExtra) const
  {
    return QStringLiteral("[QVXML]\nPartName=testpart\n[Test]\nRecords=2\nPostProcessFile=%1\n%2\n").arg(Store, AExtra);
  }

  bool Run(const QString& AConfig, TXMLPreProcessorFunction AFunction = xpfImport)
  {
    TQVXMLDataImportRequest request;
    request.LibraryFileName = QStringLiteral(NWM_TEST_PREPROCESSOR);
    request.Config = AConfig;
    request.ConfigIsText = true;
    request.Function = AFunction;
    // The callback appends each log line of the run to Log, which tests clear between runs.
    TQVXMLDataImportRun run(Main.get(), Host.get(), Container.get(), [this](const QString& ALine) { Log.append(ALine); });
    const bool ok = run.Run(request);
    // The result is copied out before run goes out of scope.
    Result = run.Result();
    return ok;
  }

  // Dir must be declared before Store, because members are initialized in declaration order and
  // Store's initializer calls Dir.filePath.
  QTemporaryDir Dir;
  QString Store = Dir.filePath(QStringLiteral("test.store"));
  IntfPtr<TTestMainInterface> Main{NewInterfaced<TTestMainInterface>()};
  IntfPtr<TTestPreProcessorHost> Host{NewInterfaced<TTestPreProcessorHost>()};
  IntfPtr<TTestPartHandlerContainer> Container{NewInterfaced<TTestPartHandlerContainer>()};
  QStringList Log;
  TQVXMLDataImportResult Result;
};

}  // namespace

TEST_F(QVXMLDataImportRunTest, PartsReachTheirHandlersThenTheRequestIsCarriedOut)
{
  Container->Add(QStringLiteral("testpart"));
  ASSERT_TRUE(Run(Config(QString()))) << Result.ErrorText.toStdString();
  EXPECT_EQ(Container->Events,
            QStringList({"BeginPart testpart L0 count=2", "Item testpart_item L1 no=1", "EndItem testpart_item L1 no=1",
                         "Item testpart_item L1 no=2", "EndItem testpart_item L1 no=2", "EndPart testpart L0 count=2",
                         "EndImport testpart ok"}));
  // The host sees a start with the record count, one step per record and an end.
  EXPECT_EQ(Host->Events, QStringList({"start 2", "step 7 1/2", "step 7 2/2", "end 7"}));
  EXPECT_TRUE(Result.Imported);
  // The store file exists only because the post-process request was carried out after the import
  // succeeded.
  EXPECT_TRUE(QFile::exists(Store));
  EXPECT_TRUE(Log.isEmpty());
}

TEST_F(QVXMLDataImportRunTest, NoRequestIsCarriedOutAfterAFailure)
{
  struct Case {
    const char* name;
    const char* extra;
    const char* refusingEvent;
  };
  const Case cases[] = {
    {"a failed Execute", "Raise=Exception", ""},
    {"a failed import", "", "EndPart"},
    {"a cancel", "Raise=EAbort", ""},
  };
  for (const Case& c : cases) {
    // Store is removed and Container replaced in each round, so the checks see only this case's
    // file and events.
    QFile::remove(Store);
    Container = IntfPtr<TTestPartHandlerContainer>(NewInterfaced<TTestPartHandlerContainer>());
    // An empty FailOn makes the handler refuse nothing; 'EndPart' makes it refuse at the end of
    // the part.
    Container->Add(QStringLiteral("testpart"))->FailOn = QString::fromLatin1(c.refusingEvent);
    EXPECT_FALSE(Run(Config(QString::fromLatin1(c.extra)))) << c.name;
    EXPECT_FALSE(Result.Imported) << c.name;
    EXPECT_FALSE(QFile::exists(Store)) << c.name;
  }
}

TEST_F(QVXMLDataImportRunTest, ARequestForAnotherKeyOrFileIsIgnoredWithALogLine)
{
  Container->Add(QStringLiteral("testpart"));
  ASSERT_TRUE(Run(Config(QStringLiteral("PostProcessKey=Query"))));
  EXPECT_FALSE(QFile::exists(Store));
  ASSERT_EQ(Log.size(), 1);
  EXPECT_TRUE(Log[0].contains(QStringLiteral("ignored: only the key 'LastChangedDate'"))) << Log[0].toStdString();

  Log.clear();
  // Config reads Store at call time, so the next request names a file without the .store
  // extension.
  Store = Dir.filePath(QStringLiteral("other.ini"));
  ASSERT_TRUE(Run(Config(QString())));
  EXPECT_FALSE(QFile::exists(Store));
  ASSERT_EQ(Log.size(), 1);
  EXPECT_TRUE(Log[0].contains(QStringLiteral("no .store file"))) << Log[0].toStdString();
}

// A document may only have the host write the store file its own run named: neither another store
// (another pre-processor's, or one the document was edited to name) nor any store when the document is
// imported on its own, without the run that made it.
TEST_F(QVXMLDataImportRunTest, OnlyTheStoreFileOfTheProducingRunIsWritten)
{
  Container->Add(QStringLiteral("testpart"));
  const QString own = Dir.filePath(QStringLiteral("own.store"));
  // With PostProcessOwnStore set, the file the document asks to write is not the run's own store.
  // The import still succeeds, but neither file may be written.
  ASSERT_TRUE(Run(Config(QStringLiteral("PostProcessOwnStore=") + own)));
  EXPECT_TRUE(Result.Imported);
  EXPECT_FALSE(QFile::exists(Store));
  EXPECT_FALSE(QFile::exists(own));
  ASSERT_EQ(Log.size(), 1);
  EXPECT_TRUE(Log[0].contains(QStringLiteral("is not the store file of the run that made the document")))
    << Log[0].toStdString();

  const QString document = Dir.filePath(QStringLiteral("saved.qvxml"));
  // A plain run writes Store, which is then removed, so only the standalone import below could
  // recreate it.
  ASSERT_TRUE(Run(Config(QString())));
  QFile::remove(Store);
  QFile saved(document);
  ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
  saved.write(Result.Document);
  saved.close();
  Log.clear();
  // A fresh run imports the saved document without the run that produced it, so it has no store of
  // its own and must write none.
  TQVXMLDataImportRun run(Main.get(), Host.get(), Container.get(), [this](const QString& ALine) { Log.append(ALine); });
  ASSERT_TRUE(run.ImportDocument(document)) << run.Result().ErrorText.toStdString();
  EXPECT_FALSE(QFile::exists(Store));
  ASSERT_EQ(Log.size(), 1);
  EXPECT_TRUE(Log[0].contains(QStringLiteral("is not the store file"))) << Log[0].toStdString();
}

TEST_F(QVXMLDataImportRunTest, AFunctionThePreProcessorDoesNotListIsRefusedBeforeExecute)
{
  // The test pre-processor does not list export, so the run stops before Execute. Raise=Exception
  // never fires, the error names the function, and the failure does not count as a cancel.
  EXPECT_FALSE(Run(Config(QStringLiteral("Raise=Exception")), xpfExport));
  EXPECT_EQ(Result.ErrorText, QStringLiteral("The pre-processor 'TestPreProcessor' does not support function 1"));
  EXPECT_FALSE(Result.Cancelled);
}
