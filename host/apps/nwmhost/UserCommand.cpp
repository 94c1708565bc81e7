// nwmhost user list|add|grant|revoke|admin|remove: an administrator manages the users and their rights. A
// right is named as nwmhost modules lists it: MODULE/NUMBER (the module's library name, title or
// identifier) or its caption in any language.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"

#include "host/apps/nwmhost/HostReport.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/LanguageTable.h"
#include "host/framework/PluginManager.h"
#include "host/framework/CVBLang.h"
#include "host/framework/UserAccess.h"
#include "host/framework/UserRights.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/TextCheck.h"

namespace {

// A login as printed: its control characters escaped, so that one login never passes for another.
QString ShownLogin(const QString& ALogin) { return EscapeLineControlCharacters(ALogin); }

// A resolved right: Module and ID identify it; Name and Caption are only for display.
struct TRight {
  TGUID Module;
  int ID = 0;
  QString Name;  // MODULE/NUMBER
  QString Caption;
};

// The library names of the loaded module (PertrixServer), by which nwmhost modules lists its rights.
QStringList LibraryNames(THostSession& ASession, const TGUID& AModule) {
  QStringList names;
  // Modules without a plugin are skipped; every loaded module reporting AModule contributes its
  // library name.
  for (const TLoadedModule& loaded : ASession.Modules().Modules())
    if (loaded.Plugin && loaded.Plugin->PluginObject()->ModuleGUID() == AModule) names << loaded.Name;
  return names;
}

TRight Shown(THostSession& ASession, const TRightDeclaration& ARight) {
  const QStringList names = LibraryNames(ASession, ARight.Module);
  // Uses the first library name plus the number, as in "PertrixServer/3"; without a loaded module
  // it uses TUserRights::Name.
  const QString name = names.isEmpty() ? TUserRights::Name(ARight) : names.first() + u'/' + QString::number(ARight.ID);
  return {ARight.Module, ARight.ID, name, ARight.Caption.In(TCVBLang::ActiveLanguage())};
}

// The right ATEXT names; raises naming the text when none or several do.
TRight FindRight(THostSession& ASession, const QString& AText) {
  try {
    // Parse gets the library-name lookup so that MODULE may be a library name. Its errors are
    // rethrown as EUsage, which reaches main and exits with 2.
    return Shown(ASession, TUserRights::Parse(AText, [&](const TGUID& AModule) { return LibraryNames(ASession, AModule); }));
  } catch (const Exception& e) {
    throw EUsage(e.Message());
  }
}

qint64 RequireUser(TDatabase& ADatabase, const QString& ALogin) {
  const qint64 id = TUserAccess::FindUser(ADatabase, ALogin);
  // A plain Exception, caught in Run, so an unknown login exits with 1.
  if (id < 0) throw Exception(HostText("NoUser").arg(ShownLogin(ALogin)));
  return id;
}

int AdministratorCount(TDatabase& ADatabase) {
  int count = 0;
  for (const TUserAccess::TUserRow& user : TUserAccess::AllUsers(ADatabase)) count += user.Administrator ? 1 : 0;
  return count;
}

void List(THostSession& ASession, QTextStream& AOut) {
  // Administrators are printed without a rights list. A granted right with no declaration is shown
  // as raw GUID/number.
  for (const TUserAccess::TUserRow& user : TUserAccess::AllUsers(ASession.Database())) {
    AOut << ShownLogin(user.Login) << (user.Administrator ? "  " + HostText("UserAdministrator") : QString()) << '\n';
    if (user.Administrator) continue;
    for (const auto& [module, id] : TUserAccess::GrantedRights(ASession.Database(), user.ID)) {
      QString shown = module.toString() + u'/' + QString::number(id);
      if (const auto right = TUserRights::Find(module, id)) {
        const TRight named = Shown(ASession, *right);
        shown = named.Name + QStringLiteral("  ") + named.Caption;
      }
      AOut << "  " << shown << '\n';
    }
  }
}

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  const QString action = AArgs.value(0);
  // grant and revoke take one or more rights after the login; admin needs on or off.
  const bool valid = (action == u"list" && AArgs.size() == 1) || ((action == u"add" || action == u"remove") && AArgs.size() == 2) ||
                     ((action == u"grant" || action == u"revoke") && AArgs.size() >= 3) ||
                     (action == u"admin" && AArgs.size() == 3 && (AArgs[2] == u"on" || AArgs[2] == u"off"));
  // Thrown before any session opens; main prints it with the usage hint and exits with 2.
  if (!valid) throw EUsage(QStringLiteral("user: ") + HostText("UserUsage"));
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, false, false};
  THostSession session(options);
  // Load errors are printed but never change the exit code, which is 0 unless an action throws.
  PrintErrors(session.LoadModules(), AErr);
  session.OpenDatabase(false);
  TDatabase& database = session.Database();
  const QString admin = session.LoginName();
  // The logged-in user must exist and be an administrator.
  const qint64 adminID = TUserAccess::FindUser(database, admin);
  if (adminID < 0 || !TUserAccess(database, adminID).IsAdministrator()) {
    AErr << "nwmhost user: " << HostText("UserNotAdministrator").arg(ShownLogin(admin)) << '\n';
    return 1;
  }
  // The rights are named by the loaded modules; their data modules hold the captions.
  if (action == u"grant" || action == u"revoke" || action == u"list") PrintErrors(session.StartModules(), AErr);
  // The users' tables are the administrators': the work is the administrator's whoever is logged in.
  const TUserAccessScope asAdministrator(database, adminID);
  try {
    const QString login = AArgs.value(1);
    if (action == u"list") {
      List(session, AOut);
    } else if (action == u"add") {
      TUserAccess::AddUser(database, login, false);
      AOut << HostText("UserAdded").arg(ShownLogin(login)) << '\n';
    } else if (action == u"grant" || action == u"revoke") {
      const qint64 user = RequireUser(database, login);
      QList<TRight> rights;
      // All names are resolved before any change, so one unknown right aborts with nothing granted
      // or revoked.
      for (const QString& text : AArgs.mid(2)) rights.append(FindRight(session, text));
      for (const TRight& right : rights) {
        if (action == u"grant")
          TUserAccess::Grant(database, user, right.Module, right.ID);
        else
          TUserAccess::Revoke(database, user, right.Module, right.ID);
        AOut << HostText(action == u"grant" ? "Granted" : "Revoked").arg(right.Name + QStringLiteral("  ") + right.Caption) << '\n';
      }
      // Printed because an administrator holds every right anyway, whatever was granted or
      // revoked.
      if (TUserAccess(database, user).IsAdministrator())
        AOut << HostText("UserHoldsEveryRight").arg(ShownLogin(login)) << '\n';
    } else if (action == u"admin") {
      const qint64 user = RequireUser(database, login);
      const bool on = AArgs[2] == u"on";
      // The only administrator cannot lose the flag. For example, with a count of 1 and this user
      // an administrator, the change is refused. Switching off a user who is not an administrator
      // passes.
      if (!on && TUserAccess(database, user).IsAdministrator() && AdministratorCount(database) == 1)
        throw Exception(HostText("UserLastAdministrator").arg(ShownLogin(login)));
      TUserAccess::SetAdministrator(database, user, on);
      AOut << HostText(on ? "UserIsAdministrator" : "UserIsNoAdministrator").arg(ShownLogin(login)) << '\n';
    } else {
      const qint64 user = RequireUser(database, login);
      // The caller cannot remove their own login.
      if (user == adminID) throw Exception(HostText("UserRemovesHimself"));
      TUserAccess::RemoveUser(database, user);
      AOut << HostText("UserRemoved").arg(ShownLogin(login)) << '\n';
    }
  } catch (const EUsage&) {
    // Usage errors pass through to main (exit 2); other errors end here with exit 1.
    throw;
  } catch (const Exception& e) {
    AErr << "nwmhost user: " << e.Message() << '\n';
    return 1;
  }
  return 0;
}

const THostCommandRegistration registration{
    {"user", "users and their rights (user list|add|grant|revoke|admin|remove; administrators only)", &Run}};

}  // namespace
