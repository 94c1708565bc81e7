// nwmhost preprocess: runs an insurer-file pre-processor as the data import does (host/qvxml). An export
// run (--function export) loads the modules and opens the database: it exports from their import parts.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"

#include "host/apps/nwmhost/HostReport.h"
#include "host/dataimport/QVXMLImportSession.h"
#include "host/framework/HostMainInterface.h"
#include "host/qvxml/PreprocessCommand.h"
#include "host/rtl/Exceptions.h"

#include <QIODevice>

#include <unistd.h>

namespace {

bool IsExportRun(const QStringList& AArgs) {
  for (int i = 0; i < AArgs.size(); ++i)
    if ((AArgs[i] == u"--function" && i + 1 < AArgs.size() && AArgs[i + 1] == u"export") || AArgs[i] == u"--function=export")
      return true;
  return false;
}

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  AOut.flush();
  AErr.flush();
  if (!IsExportRun(AArgs)) {
    IntfPtr<THostMainInterface> main(NewInterfaced<THostMainInterface>());
    main->SetStartupContext({hrmUnattended, false, false});
    return RunPreprocessCommand(AArgs, main.get(), *AOut.device(), *AErr.device(), isatty(STDERR_FILENO) != 0);
  }
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, false, false};
  THostSession session(options);
  QIODevice& err = *AErr.device();
  IntfPtr<TQVXMLImportSession> parts;
  bool started = false;
  try {
    started = PrintErrors(session.LoadModules(), AErr);
    session.OpenDatabase(false);
    started = PrintErrors(session.StartModules(), AErr) && started;
    parts = IntfPtr<TQVXMLImportSession>(NewInterfaced<TQVXMLImportSession>(
      session.Database(), TQVXMLImportOptions(), [&](const QString& ALine) { err.write((ALine + QLatin1Char('\n')).toUtf8()); }));
  } catch (const Exception& e) {
    // The run goes on without the modules' parts: its export then says which part it misses.
    AErr << "nwmhost preprocess: " << HostText("PreprocessNoParts").arg(e.Message()) << '\n';
  }
  AErr.flush();
  const int status =
    RunPreprocessCommand(AArgs, &session.Main(), *AOut.device(), err, isatty(STDERR_FILENO) != 0, parts.get());
  return status == 0 && !started ? 1 : status;
}

const THostCommandRegistration registration{{"preprocess", "run an import pre-processor and write its QVXML output", &Run}};

}  // namespace
