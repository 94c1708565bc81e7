// nwmhost store-document --target GUID --set N=V... [--move] FILE: stores a file to a document target of the
// host or of a loaded module (a record's archive, a customer's journal, ...), as the user given with --user.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"

#include "host/apps/nwmhost/HostReport.h"
#include "host/modules/CRMPlugin.h"
#include "host/modules/DocumentStore.h"

#include "host/framework/UserRights.h"

#include "host/rtl/Exceptions.h"

namespace {

const char* const Usage = "nwmhost store-document: usage: nwmhost store-document --target GUID [--set NAME=VALUE]... [--move] FILE\n";

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  QString target, file;
  QList<QPair<QString, QString>> values;
  bool move = false;
  bool ok = true;
  for (int i = 0; ok && i < AArgs.size(); ++i) {
    const QString& arg = AArgs[i];
    if (arg == u"--target" && i + 1 < AArgs.size() && target.isEmpty())
      target = AArgs[++i];
    else if (arg == u"--set" && i + 1 < AArgs.size() && AArgs[i + 1].contains(u'=')) {
      const QString pair = AArgs[++i];
      values.append({pair.section(u'=', 0, 0).trimmed(), pair.section(u'=', 1)});
      ok = !values.last().first.isEmpty();
    } else if (arg == u"--move")
      move = true;
    else if (!arg.startsWith(u"--") && file.isEmpty())
      file = arg;
    else
      ok = false;
  }
  if (!ok || target.isEmpty() || file.isEmpty()) {
    AErr << Usage;
    return 2;
  }
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, false, false};
  THostSession session(options);
  bool started = PrintErrors(session.LoadModules(), AErr);
  session.OpenDatabase(false);
  try {
    started = PrintErrors(session.StartModules(), AErr) && started;
    // Documents filed on a customer's records and journal: the CRM module's right, as for a delivery.
    TUserRights::Require(TCRMPlugin::ModuleGUID, TCRMPlugin::JournalRight);
    const QString stored = TDocumentStore::Store(target, values, file, move);
    AOut << HostText(move ? "DocumentMoved" : "DocumentStored").arg(file, stored.isEmpty() ? target : stored) << '\n';
  } catch (const Exception& e) {
    AErr << "nwmhost store-document: " << e.Message() << '\n';
    return 1;
  }
  return started ? 0 : 1;
}

const THostCommandRegistration registration{
    {"store-document", "store a file to a document target (--target GUID --set NAME=VALUE... [--move] FILE)", &Run}};

}  // namespace
