// nwmhost token LOGIN: a new REST access token for the user (it replaces the user's earlier one). An
// administrator makes tokens for anyone, a user for himself. The token is printed once; only its hash
// is stored.
#include "host/apps/nwmhost/HostCommand.h"

#include "host/framework/RestService.h"
#include "host/framework/UserAccess.h"

namespace {

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  if (AArgs.size() != 1 || AArgs[0].startsWith(u'-')) {
    AErr << "nwmhost token: usage: nwmhost token LOGIN\n";
    return 2;
  }
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, false, false};
  THostSession session(options);
  session.OpenDatabase(false);
  const QString caller = session.LoginName();
  const qint64 callerID = TUserAccess::FindUser(session.Database(), caller);
  const qint64 user = TUserAccess::FindUser(session.Database(), AArgs[0]);
  if (user < 0) {
    AErr << "nwmhost token: there is no user \"" << AArgs[0] << "\"\n";
    return 1;
  }
  if (callerID != user && (callerID < 0 || !TUserAccess(session.Database(), callerID).IsAdministrator())) {
    AErr << "nwmhost token: only an administrator makes tokens for other users; \"" << caller << "\" is none\n";
    return 1;
  }
  AOut << TCVBCustomRestService::NewToken(session.Database(), user) << '\n';
  return 0;
}

const THostCommandRegistration registration{{"token", "a new REST access token for a user (token LOGIN)", &Run}};

}  // namespace
