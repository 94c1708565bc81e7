// nwmhost import: imports QVXML documents, or insurer files through a pre-processor, into the database
// through the loaded modules' import containers (host/dataimport).
#include "host/apps/nwmhost/HostCommand.h"

#include "host/apps/nwmhost/HostReport.h"
#include "host/dataimport/ImportCommand.h"
#include "host/framework/HostMainInterface.h"

#include <QIODevice>

#include <unistd.h>

namespace {

// Messages of the modules go to standard error; questions get the neutral answer, never waiting.
class TStandardErrorMessages : public IMessageService {
public:
  explicit TStandardErrorMessages(QIODevice& AErr) : FErr(AErr) {}
  void ShowMessage(TMsgDlgType /*AKind*/, const QString& AText) override { FErr.write((AText + QLatin1Char('\n')).toUtf8()); }
  int MessageDlg(const QString& AText, TMsgDlgType AKind, TMsgDlgButtons AButtons) override {
    ShowMessage(AKind, AText);
    if (AButtons & mbNo) return mrNo;
    if (AButtons & mbCancel) return mrCancel;
    return mrOk;
  }

private:
  QIODevice& FErr;
};

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  AOut.flush();
  AErr.flush();
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, false, false};
  THostSession session(options);
  session.Main().SetMessages(std::make_unique<TStandardErrorMessages>(*AErr.device()));
  bool started = PrintErrors(session.LoadModules(), AErr);
  session.OpenDatabase(false);
  started = PrintErrors(session.StartModules(), AErr) && started;
  AErr.flush();
  const int status = RunImportCommand(AArgs, session.Database(), &session.Main(), *AOut.device(), *AErr.device(),
                                      isatty(STDERR_FILENO) != 0);
  return status == 0 && !started ? 1 : status;
}

const THostCommandRegistration registration{
    {"import", "import QVXML files, or insurer files through a pre-processor (--qip, --config)", &Run}};

}  // namespace
