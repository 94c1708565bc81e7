// nwmhost user add LOGIN: an administrator adds a user (without rights; the desktop client grants them).
#include "host/apps/nwmhost/HostCommand.h"

#include "host/framework/UserAccess.h"
#include "host/rtl/Exceptions.h"

namespace {

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  if (AArgs.size() != 2 || AArgs[0] != u"add") {
    AErr << "nwmhost user: usage: nwmhost user add LOGIN\n";
    return 2;
  }
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, false, false};
  THostSession session(options);
  session.OpenDatabase(false);
  const QString admin = session.LoginName();
  const qint64 adminID = TUserAccess::FindUser(session.Database(), admin);
  if (adminID < 0 || !TUserAccess(session.Database(), adminID).IsAdministrator()) {
    AErr << "nwmhost user: only an administrator adds users; \"" << admin << "\" is none\n";
    return 1;
  }
  try {
    TUserAccess::AddUser(session.Database(), AArgs[1], false);
  } catch (const Exception& e) {
    AErr << "nwmhost user: " << e.Message() << '\n';
    return 1;
  }
  AOut << "User \"" << AArgs[1] << "\" added\n";
  return 0;
}

const THostCommandRegistration registration{{"user", "add a user (user add LOGIN; administrators only)", &Run}};

}  // namespace
