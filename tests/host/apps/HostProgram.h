#pragma once
// Runs a host program of the build with arguments; answers its exit code and output.
#include "host/framework/MappedLibraries.h"

#include <QProcess>
#include <QStringList>

struct THostProgramRun {
  int ExitCode = -1;
  QString Out;
  QString Err;
};

// AEnvironment: variables set for this run (NAME=VALUE), such as the locale's, or removed (NAME).
inline THostProgramRun RunHostProgram(const QString& AProgram, const QStringList& AArgs, const QStringList& AEnvironment = {}) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  for (const QString& variable : AEnvironment) {
    if (variable.contains(u'='))
      environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    else
      environment.remove(variable);
  }
  process.setProcessEnvironment(environment);
  process.start(BuildPath(QStringLiteral("bin/") + AProgram), AArgs);
  process.closeWriteChannel();
  THostProgramRun run;
  if (!process.waitForFinished(60000)) {
    process.kill();
    run.Err = QStringLiteral("did not finish: ") + process.errorString();
    return run;
  }
  run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.Out = QString::fromUtf8(process.readAllStandardOutput());
  run.Err = QString::fromUtf8(process.readAllStandardError());
  return run;
}
