// The user guide's commands, run in the order the guide gives them on a new database: each ends with exit
// status 0; so do the README's month end for a clerk, which fails naming the right once it is revoked.
// Paths of the source and build folders are those of this build.
#include "host/apps/HostProgram.h"

#include "support/TestDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The commands of the ```sh blocks of a document (of its section ASection when given, up to the next
// section), each split into its arguments (without "nwmhost").
QList<QStringList> DocumentCommands(const QString& APath, const QString& ASection = {}) {
  QFile file(TestDatabase::SourcePath(APath));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromUtf8(file.readAll());
  if (!ASection.isEmpty()) {
    text = text.mid(text.indexOf(QStringLiteral("\n") + ASection + u'\n'));
    text = text.left(text.indexOf(QStringLiteral("\n## "), 1));
  }
  QList<QStringList> commands;
  bool inBlock = false;
  for (const QString& line : text.split(u'\n')) {
    if (line.startsWith(QStringLiteral("```"))) {
      inBlock = !inBlock && line == QStringLiteral("```sh");
      continue;
    }
    if (inBlock && line.startsWith(QStringLiteral("nwmhost "))) commands.append(QProcess::splitCommand(line).mid(1));
  }
  return commands;
}

// Runs the command on the database: paths of the source and build folders are this build's, --out files go
// into AWork, and a command naming no --user runs as the document's administrator "guide".
THostProgramRun RunDocumentCommand(const TestDatabase& ADb, const QTemporaryDir& AWork, QStringList AArgs) {
  for (int i = 0; i < AArgs.size(); ++i) {
    if (AArgs[i].startsWith(QStringLiteral("examples/")))
      AArgs[i] = TestDatabase::SourcePath(AArgs[i]);
    else if (AArgs[i].startsWith(QStringLiteral("build/")))
      AArgs[i] = BuildPath(AArgs[i].mid(6));
    else if (i > 0 && AArgs[i - 1] == u"--out")
      AArgs[i] = AWork.filePath(AArgs[i]);
  }
  if (!AArgs.contains(QStringLiteral("--user"))) AArgs = QStringList{QStringLiteral("--user"), QStringLiteral("guide")} + AArgs;
  return RunHostProgram(QStringLiteral("nwmhost"), QStringList{QStringLiteral("--db"), ADb.Url(), QStringLiteral("--language"), QStringLiteral("en")} + AArgs);
}

TEST(nwmhostGuide, TheUserGuidesCommandsRunInOrder) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  QTemporaryDir work;
  const QList<QStringList> commands = DocumentCommands(QStringLiteral("docs/user-guide.md"));
  ASSERT_GE(commands.size(), 10) << "the guide's commands";
  for (const QStringList& args : commands) {
    const THostProgramRun run = RunDocumentCommand(testDb, work, args);
    ASSERT_EQ(run.ExitCode, 0) << args.join(u' ').toStdString() << "\n" << run.Err.toStdString() << run.Out.toStdString();
  }
  EXPECT_TRUE(QFile::exists(work.filePath(QStringLiteral("statement.pdf"))));
}

// The clerk's month end runs with what user grant gave him; revoked, the right is named by the refusal.
TEST(nwmhostGuide, TheReadmesMonthEndForAClerkRunsWithTheGrantedRights) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  QTemporaryDir work;
  const QList<QStringList> commands = DocumentCommands(QStringLiteral("README.md"), QStringLiteral("## Month end for a clerk"));
  ASSERT_EQ(commands.size(), 11) << "the recipe's commands";
  for (const QStringList& args : commands) {
    const THostProgramRun run = RunDocumentCommand(testDb, work, args);
    ASSERT_EQ(run.ExitCode, 0) << args.join(u' ').toStdString() << "\n" << run.Err.toStdString() << run.Out.toStdString();
  }
  EXPECT_TRUE(QFile::exists(work.filePath(QStringLiteral("payouts.qvxml"))));
  EXPECT_TRUE(QFileInfo(work.filePath(QStringLiteral("statements"))).isDir());

  ASSERT_EQ(RunDocumentCommand(testDb, work, {"user", "revoke", "clerk", "Write access to sales person accounts"}).ExitCode, 0);
  const THostProgramRun refused = RunDocumentCommand(testDb, work, {"--user", "clerk", "calc", "--to", "2024-05-31"});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_EQ(refused.Err.trimmed(), QStringLiteral("nwmhost calc: The user \"clerk\" lacks the right \"Write access to sales person accounts\" "
                                                  "(Finanzvertrieb/112); an administrator can grant it."));
}

}  // namespace
