// nwmhost outbox [FOLDER|--clear]: the CRM outbox folder that statement deliveries and the client's
// "Per CRM versenden" write into (global setting "CRM"/"Outbox"); with a folder (made when missing) an
// administrator sets it, --clear unsets it.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"

#include "host/framework/HostDatabase.h"
#include "host/framework/SettingsStore.h"
#include "host/framework/UserAccess.h"
#include "host/modules/CRMPlugin.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/TextCheck.h"

namespace {

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  // Any single argument starting with '-' other than --clear is taken as an unknown option, so a
  // folder whose name begins with '-' cannot be given; "-x" prints the usage and exits 2.
  if (AArgs.size() > 1 || (AArgs.size() == 1 && AArgs[0].startsWith(u'-') && AArgs[0] != u"--clear")) {
    AErr << "nwmhost outbox: usage: nwmhost outbox [FOLDER|--clear]\n";
    return 2;
  }
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, false, false};
  THostSession session(options);
  session.OpenDatabase(false);
  TSettingsStore& settings = HostGlobalSettingsRef();
  // Without an argument the command only reads the setting, and no administrator check is made.
  if (!AArgs.isEmpty()) {
    // FindUser gives a negative id when the login name has no user; that case is refused like a
    // non-administrator, with exit 1.
    const qint64 caller = TUserAccess::FindUser(session.Database(), session.LoginName());
    if (caller < 0 || !TUserAccess(session.Database(), caller).IsAdministrator()) {
      // The login name is escaped so its control characters cannot break the error line.
      AErr << "nwmhost outbox: " << HostText("OutboxNotAdministrator").arg(EscapeLineControlCharacters(session.LoginName())) << '\n';
      return 1;
    }
    try {
      // --clear passes an empty folder; an Exception from SetOutboxFolder is reported with exit 1,
      // and nothing is printed to AOut.
      TCRMPlugin::SetOutboxFolder(settings, AArgs[0] == u"--clear" ? QString() : AArgs[0]);
    } catch (const Exception& e) {
      AErr << "nwmhost outbox: " << e.Message() << '\n';
      return 1;
    }
  }
  // The folder is read back after any change, so the output shows what the settings now hold.
  const QString folder = TCRMPlugin::OutboxFolder(settings);
  if (folder.isEmpty())
    AOut << HostText("OutboxNone") << '\n';
  else
    AOut << EscapeLineControlCharacters(folder) << '\n';
  return 0;
}

const THostCommandRegistration registration{
    {"outbox", "the CRM outbox folder deliveries write into; an administrator sets it (outbox [FOLDER|--clear])", &Run}};

}  // namespace
