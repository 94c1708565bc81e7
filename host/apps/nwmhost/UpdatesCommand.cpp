// nwmhost updates: the repairs the modules offer, numbered, with whether each may run now.
// nwmhost update ID: runs one of them (by number or identifier); administrators only.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"
#include "host/apps/nwmhost/HostReport.h"

#include "host/framework/CVBLang.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Exceptions.h"

namespace {

// An update without a GetUpdateActive callback counts as always runnable.
bool IsActive(const TSoftwareUpdateDeclaration& AUpdate) { return !AUpdate.GetUpdateActive || AUpdate.GetUpdateActive(); }

// Builds one line: number, identifier, state text, and the caption in the active language.
QString Describe(int ANumber, const TSoftwareUpdateDeclaration& AUpdate) {
  return QStringLiteral("%1 %2 %3 %4")
      .arg(ANumber)
      .arg(AUpdate.Identifier, HostText(IsActive(AUpdate) ? "UpdateActive" : "UpdateInactive"),
           AUpdate.Caption.In(TCVBLang::ActiveLanguage()));
}

// Takes no arguments. The numbers start at 0 and follow registry order, and they are what the
// update command accepts.
int ListUpdates(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  if (!AArgs.isEmpty()) {
    AErr << "nwmhost updates: " << HostText("NoArguments") << '\n';
    return 2;
  }
  THostSession session(UnattendedOptions());
  // Start errors do not stop the listing; they only make the exit code 1.
  bool ok = StartSession(session, AErr);
  const QList<TSoftwareUpdateDeclaration> updates = HostRegistries().SoftwareUpdates.Items();
  for (int i = 0; i < updates.size(); ++i)
    AOut << Describe(i, updates[i]) << '\n';
  if (updates.isEmpty())
    AOut << HostText("NoUpdates") << '\n';
  return ok ? 0 : 1;
}

// Unlike the listing, this command stops at the first error from loading or starting modules.
int RunUpdate(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  if (AArgs.size() != 1) {
    AErr << "nwmhost update: usage: nwmhost update ID (" << HostText("UpdateIdHint") << ")\n";
    return 2;
  }
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, false, false};
  THostSession session(options);
  if (!PrintErrors(session.LoadModules(), AErr))
    return 1;
  session.OpenDatabase(false);
  if (!PrintErrors(session.StartModules(), AErr))
    return 1;
  const qint64 userID = TUserAccess::FindUser(session.Database(), session.LoginName());
  // An unknown login is refused in the same way as a user who is not an administrator.
  if (userID < 0 || !TUserAccess(session.Database(), userID).IsAdministrator()) {
    AErr << "nwmhost update: " << HostText("UpdateNotAdministrator").arg(session.LoginName()) << '\n';
    return 1;
  }
  const QList<TSoftwareUpdateDeclaration> updates = HostRegistries().SoftwareUpdates.Items();
  bool isNumber = false;
  const int number = AArgs[0].toInt(&isNumber);
  int index = -1;
  // The argument matches a position or an identifier (case-insensitively), and the last match
  // wins. For example, "1" matches position 1, but an update identified "1" at position 3 selects
  // index 3.
  for (int i = 0; i < updates.size(); ++i)
    if ((isNumber && i == number) || updates[i].Identifier.compare(AArgs[0], Qt::CaseInsensitive) == 0)
      index = i;
  if (index < 0) {
    AErr << "nwmhost update: " << HostText("NoSuchUpdate").arg(AArgs[0]) << '\n';
    return 1;
  }
  const TSoftwareUpdateDeclaration& update = updates[index];
  const QString caption = update.Caption.In(TCVBLang::ActiveLanguage());
  // An inactive update is refused with the "already run" text.
  if (!IsActive(update)) {
    AErr << "nwmhost update: " << HostText("UpdateRunAlready").arg(caption) << '\n';
    return 1;
  }
  try {
    // An update without ExecuteUpdate is reported as done without doing anything.
    if (update.ExecuteUpdate)
      update.ExecuteUpdate();
  } catch (const Exception& e) {
    AErr << "nwmhost update: " << HostText("UpdateFailed").arg(caption, e.Message()) << '\n';
    return 1;
  }
  AOut << HostText("UpdateDone").arg(caption) << '\n';
  return 0;
}

const THostCommandRegistration listRegistration{{"updates", "the repairs the modules offer and whether each may run", &ListUpdates}};
const THostCommandRegistration runRegistration{{"update", "run a repair of nwmhost updates (update ID; administrators only)", &RunUpdate}};

}  // namespace
