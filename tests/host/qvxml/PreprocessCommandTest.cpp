#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Outcome {
  int ExitCode = -1;
  QByteArray Out;
  QByteArray Err;
};

// Runs the command with standard input closed and standard error captured (so no terminal).
Outcome RunCommand(const QStringList& AArgs)
{
  QProcess process;
  process.setInputChannelMode(QProcess::ManagedInputChannel);
  process.start(QStringLiteral(NWM_PREPROCESS_DRIVER), AArgs);
  process.closeWriteChannel();
  process.waitForFinished(30000);
  return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

}  // namespace

TEST(PreprocessCommand, RunsThePreProcessorAsTheDataImportDoes)
{
  QTemporaryDir dir;
  const auto config = [&](const QString& AName, const QString& AText) {
    QFile file(dir.filePath(AName));
    file.open(QIODevice::WriteOnly);
    file.write(("[QVXML]\nPartName=testpart\n[Test]\nRecords=3\n" + AText).toUtf8());
    return file.fileName();
  };
  const QString qip = QStringLiteral(NWM_TEST_PREPROCESSOR);
  const QString outFile = dir.filePath(QStringLiteral("out.qvxml"));
  struct Case {
    const char* name;
    QStringList args;
    int exitCode;
    const char* out;  // expected in the document or standard output
    const char* err;  // expected on standard error
  };
  const Case cases[] = {
    {"document to standard output", {"--qip", qip, "--config", config("a.ini", "")}, 0, "<testpart count=\"3\">", ""},
    {"document to --out", {"--qip", qip, "--config", config("b.ini", ""), "--out", outFile}, 0, "", ""},
    {"user message", {"--qip", qip, "--config", config("c.ini", "Raise=EcorvaneUser\nMessage=Check the file")}, 1,
     "", "user message: EcorvaneCustomException: Check the file\n"},
    {"other failure", {"--qip", qip, "--config", config("d.ini", "Raise=std\nMessage=bad")}, 1, "", "Exception: bad\n"},
    {"cancel", {"--qip", qip, "--config", config("e.ini", "Raise=EAbort")}, 2, "", "cancelled\n"},
    {"refused preview",
     {"--qip", qip, "--config", config("f.ini", "[Settings]\nImportPreview=1"), "--preview", "refuse"}, 2, "",
     "cancelled\n"},
    {"accepted preview", {"--qip", qip, "--config", config("g.ini", "[Settings]\nImportPreview=1")}, 0, "testpart_item", ""},
    {"unsupported function", {"--qip", QStringLiteral(NWM_XFERRA), "--config", config("h.ini", ""), "--function", "export"},
     1, "", "does not support function 2"},
    {"unknown function", {"--qip", qip, "--config", config("h.ini", ""), "--function", "exports"}, 1, "",
     "--function is import or export"},
    {"missing configuration", {"--qip", qip, "--config", dir.filePath("none.ini")}, 1, "", "not found!"},
    {"no pre-processor", {"--qip", dir.filePath("none.qip"), "--config", config("i.ini", "")}, 1, "", "not found"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = RunCommand(c.args);
    EXPECT_EQ(outcome.ExitCode, c.exitCode) << c.name << ": " << outcome.Err.toStdString();
    EXPECT_TRUE(outcome.Out.contains(c.out)) << c.name;
    EXPECT_TRUE(outcome.Err.contains(c.err)) << c.name << ": " << outcome.Err.toStdString();
    if (c.exitCode != 0) {
      EXPECT_TRUE(outcome.Out.isEmpty()) << c.name;
    } else {
      EXPECT_TRUE(outcome.Err.isEmpty()) << c.name << ": no progress without a terminal";
    }
  }
  QFile written(outFile);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(written.readAll().contains("<testpart count=\"3\">"));
}
