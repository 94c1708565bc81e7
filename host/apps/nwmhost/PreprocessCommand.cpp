// nwmhost preprocess: runs an insurer-file pre-processor as the data import does (host/qvxml).
#include "host/apps/nwmhost/HostCommand.h"

#include "host/framework/HostMainInterface.h"
#include "host/qvxml/PreprocessCommand.h"

#include <unistd.h>

namespace {

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  AOut.flush();
  AErr.flush();
  IntfPtr<THostMainInterface> main(NewInterfaced<THostMainInterface>());
  main->SetStartupContext({hrmUnattended, false, false});
  return RunPreprocessCommand(AArgs, main.get(), *AOut.device(), *AErr.device(), isatty(STDERR_FILENO) != 0);
}

const THostCommandRegistration registration{{"preprocess", "run an import pre-processor and write its QVXML output", &Run}};

}  // namespace
