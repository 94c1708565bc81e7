// nwmhost preprocess: runs a pre-processor library as the host's data import does.
#include "host/apps/nwmhost/HostCommand.h"

#include "host/framework/HostSession.h"
#include "host/framework/MainInterface.h"
#include "host/qvxml/PreprocessCommand.h"

#include <QFile>

#include <cstdio>
#include <unistd.h>

namespace {

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  // The document is bytes, not text: write it to the process's own streams unbuffered.
  // A host without modules or database: the pre-processor reads only the clock, folders and formats.
  THostOptions options = HostCommandOptions();
  options.Modules.clear();
  THostSession session(options);
  AOut.flush();
  AErr.flush();
  QFile out, err;
  out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
  err.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
  return RunPreprocessCommand(AArgs, HostMainInterface(), out, err, isatty(STDERR_FILENO) != 0);
}

const THostCommandRegistration registration{
    {"preprocess", "run an import pre-processor (.qip) on input files and print its QVXML document", &Run}};

}  // namespace
