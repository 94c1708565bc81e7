// The user guide's commands, run in the order the guide gives them on a new database: each ends with exit
// status 0. Paths of the source and build folders are those of this build.
#include "host/apps/HostProgram.h"

#include "support/TestDatabase.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The commands of the guide's ```sh blocks, each split into its arguments (without "nwmhost").
QList<QStringList> GuideCommands() {
  QFile file(TestDatabase::SourcePath(QStringLiteral("docs/user-guide.md")));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QList<QStringList> commands;
  bool inBlock = false;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
    if (line.startsWith(QStringLiteral("```"))) {
      inBlock = !inBlock && line == QStringLiteral("```sh");
      continue;
    }
    if (inBlock && line.startsWith(QStringLiteral("nwmhost "))) commands.append(QProcess::splitCommand(line).mid(1));
  }
  return commands;
}

TEST(nwmhostGuide, TheUserGuidesCommandsRunInOrder) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  QTemporaryDir work;
  const QList<QStringList> commands = GuideCommands();
  ASSERT_GE(commands.size(), 10) << "the guide's commands";
  for (QStringList args : commands) {
    const QString shown = args.join(u' ');
    for (int i = 0; i < args.size(); ++i) {
      if (args[i].startsWith(QStringLiteral("examples/")))
        args[i] = TestDatabase::SourcePath(args[i]);
      else if (args[i].startsWith(QStringLiteral("build/")))
        args[i] = BuildPath(args[i].mid(6));
      else if (i > 0 && args[i - 1] == u"--out")
        args[i] = work.filePath(args[i]);
    }
    const THostProgramRun run =
        RunHostProgram(QStringLiteral("nwmhost"), QStringList{QStringLiteral("--db"), testDb.Url(), QStringLiteral("--user"), QStringLiteral("guide")} + args);
    ASSERT_EQ(run.ExitCode, 0) << shown.toStdString() << "\n" << run.Err.toStdString() << run.Out.toStdString();
  }
  EXPECT_TRUE(QFile::exists(work.filePath(QStringLiteral("statement.pdf"))));
}

}  // namespace
