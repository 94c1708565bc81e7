/*
 * Runs the nwmhost executable as a child process and checks its preprocess command from outside:
 * exit codes, what reaches standard output and standard error, and the modes of the files it
 * creates. RunCommand and the run lambda both close standard input and wait for the process, so
 * each case sees a finished run. The first points the database at memory, the second at a
 * temporary XDG data folder. The cases expect exit code 0 on success, 1 on failure and 2 on
 * cancel.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

struct Outcome {
  // Starts at -1; RunCommand and the run lambda always overwrite it with the process's exit code.
  int ExitCode = -1;
  QByteArray Out;
  QByteArray Err;
};

// Runs `nwmhost preprocess` with standard input closed and standard error captured (so no terminal).
Outcome RunCommand(const QStringList& AArgs)
{
  QProcess process;
  // Managed input together with closeWriteChannel gives the child an immediate end of file on
  // standard input, so a prompt cannot block the run.
  process.setInputChannelMode(QProcess::ManagedInputChannel);
  // An export run opens the database: a memory one, never the user's.
  process.start(QStringLiteral(NWM_HOST_PROGRAM),
                QStringList{QStringLiteral("--db"), QStringLiteral("sqlite::memory:"), QStringLiteral("preprocess")} + AArgs);
  process.closeWriteChannel();
  // After 30 seconds the wait gives up and the exit code and output collected so far are returned,
  // so a hang shows up as failed checks instead of a stalled suite.
  process.waitForFinished(30000);
  return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

}  // namespace

TEST(PreprocessCommand, RunsThePreProcessorAsTheDataImportDoes)
{
  QTemporaryDir dir;
  // Each configuration gets the same [QVXML] and [Test] head with three records. The case's extra
  // text goes below it, and a line such as [Settings] there opens its own section.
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
  // An empty out or err text matches any output, because every byte array contains the empty one.
  // '--preview refuse' turns the import preview into a cancel with exit code 2, while the case
  // without --preview goes on to exit code 0 with items in the document. The 'h.ini' file is
  // written twice with the same text.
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
    // A failed or cancelled run must print no partial document. A successful one must print
    // nothing on standard error, since no terminal is attached for progress output.
    if (c.exitCode != 0) {
      EXPECT_TRUE(outcome.Out.isEmpty()) << c.name;
    } else {
      EXPECT_TRUE(outcome.Err.isEmpty()) << c.name << ": no progress without a terminal";
    }
  }
  // Only the '--out' case wrote this file, and its document must hold the part header with the
  // record count of three.
  QFile written(outFile);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(written.readAll().contains("<testpart count=\"3\">"));
}

// The files nwmhost makes (the default database and its folder, a document, an error log) are the
// user's alone whatever umask it starts with; a document or a log is never written through a symbolic
// link, which could send it anywhere the user may write.
TEST(PreprocessCommand, FilesAreOwnerOnlyAndNoLinkIsFollowed)
{
  QTemporaryDir dir;
  // Unlike RunCommand, no --db is passed, so each run uses the default database, which
  // XDG_DATA_HOME places under the temporary folder instead of the user's data folder.
  const auto run = [&](const QStringList& AArgs) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    process.setProcessEnvironment(environment);
    process.setInputChannelMode(QProcess::ManagedInputChannel);
    process.start(QStringLiteral(NWM_HOST_PROGRAM), AArgs);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return Outcome{process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
  };
  // lstat reports a symbolic link itself rather than its target. Only the permission bits are
  // compared, and -1 marks a missing path.
  const auto mode = [](const QString& APath) {
    struct stat st {};
    return ::lstat(QFile::encodeName(APath).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
  };
  const auto write = [&](const QString& AName, const QByteArray& AText) {
    QFile file(dir.filePath(AName));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AText);
    return file.fileName();
  };
  const QString qip = QStringLiteral(NWM_TEST_PREPROCESSOR);
  // The error log path is placed in the configuration, and Records=1 keeps the document small.
  const auto config = [&](const QString& AName, const QString& ALog) {
    return write(AName, ("[QVXML]\nPartName=testpart\nErrorLogFile=" + ALog + "\n[Test]\nRecords=1\n").toUtf8());
  };

  // init creates the default database and its folder, whose modes are checked next.
  Outcome outcome = run({QStringLiteral("init")});
  ASSERT_EQ(outcome.ExitCode, 0) << outcome.Err.toStdString();
  const QString database = dir.filePath(QStringLiteral("data/nwm/nwm.sqlite"));
  EXPECT_EQ(mode(dir.filePath(QStringLiteral("data/nwm"))), 0700);
  EXPECT_EQ(mode(database), 0600);
  // SQLite's -wal and -shm side files exist only in some journal modes, so their modes are checked
  // only when the files are present.
  for (const char* suffix : {"-wal", "-shm"})
    if (QFile::exists(database + QLatin1String(suffix)))
      EXPECT_EQ(mode(database + QLatin1String(suffix)), 0600) << suffix;

  const QString log = dir.filePath(QStringLiteral("logs/error.log"));
  const QString out = dir.filePath(QStringLiteral("out.qvxml"));
  // This run creates logs/ for the error log as well as the document, so both files and the new
  // folder are checked.
  outcome = run({QStringLiteral("preprocess"), QStringLiteral("--qip"), qip, QStringLiteral("--config"),
                 config(QStringLiteral("a.ini"), log), QStringLiteral("--out"), out});
  ASSERT_EQ(outcome.ExitCode, 0) << outcome.Err.toStdString();
  EXPECT_EQ(mode(out), 0600);
  EXPECT_EQ(mode(log), 0600);
  EXPECT_EQ(mode(dir.filePath(QStringLiteral("logs"))), 0700);

  // Both links point at one file holding 'keep'; if either run wrote through its link, that
  // content would change.
  const QString victim = write(QStringLiteral("victim"), "keep");
  const QString outLink = dir.filePath(QStringLiteral("link.qvxml"));
  const QString logLink = dir.filePath(QStringLiteral("logs/link.log"));
  ASSERT_TRUE(QFile::link(victim, outLink));
  ASSERT_TRUE(QFile::link(victim, logLink));
  const struct {
    const char* Name;
    QStringList Args;
  } links[] = {
      {"--out", {"--config", config(QStringLiteral("b.ini"), log), "--out", outLink}},
      {"error log", {"--config", config(QStringLiteral("c.ini"), logLink)}},
  };
  // The second case gives no --out, so its document goes to standard output and only the error log
  // path is a link.
  for (const auto& c : links) {
    outcome = run(QStringList{QStringLiteral("preprocess"), QStringLiteral("--qip"), qip} + c.Args);
    EXPECT_EQ(outcome.ExitCode, 1) << c.Name;
    EXPECT_TRUE(outcome.Err.contains("symbolic link")) << c.Name << ": " << outcome.Err.toStdString();
    QFile target(victim);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), QByteArray("keep")) << c.Name;
  }
}

