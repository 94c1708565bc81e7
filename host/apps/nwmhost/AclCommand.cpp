// nwmhost acl LOGIN [--address ID] [--grant|--revoke IDENT]... [--agency|--society ID]...: changes a
// user's address, access-filter grants and agency or society lists (administrators only), then prints
// the filters that are active for the user and the id lists they use, and warns of a granted filter that
// does not act. nwmhost acl --list lists every filter; nwmhost acl --enterprise on|off switches the
// enterprise filters (the installation's mode nwmEnterpriseACL), which act from the next start of a program.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"

#include "host/apps/nwmhost/HostReport.h"
#include "host/framework/CVBDynamicACLFilter.h"
#include "host/framework/CVBLang.h"
#include "host/framework/NWMPluginMode.h"
#include "host/framework/UserAccess.h"
#include "host/framework/UserAccessContext.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/SchemaFilters.h"
#include "host/rtl/Exceptions.h"

namespace {

// This text is printed, with exit code 2, for any command line that fits none of the three forms.
const char* const Usage =
    "nwmhost acl: usage: nwmhost acl LOGIN [--address ID] [--grant IDENT]... [--revoke IDENT]... [--agency ID]... "
    "[--society ID]...\n"
    "                    nwmhost acl --list\n"
    "                    nwmhost acl --enterprise [on|off]\n";

// One option and its value as read from the command line. Changes are applied in the order given.
struct TChange {
  QString Option;
  QString Value;
};

// Matches the identifier case-insensitively over all filters, and the first match wins. An unknown
// identifier throws, which Run reports with exit code 1.
const TCVBDynamicACLFilter* FindFilter(const QString& AIdentifier) {
  for (const TCVBDynamicACLFilter* filter : TCVBDynamicACLFilter::All())
    if (filter->Identifier().compare(AIdentifier, Qt::CaseInsensitive) == 0) return filter;
  throw Exception(HostText("AclNoFilter").arg(AIdentifier));
}

// The error names the option, e.g. "--agency: " followed by the NotAnId text.
qint64 ReadID(const TChange& AChange) {
  bool ok = false;
  const qint64 id = AChange.Value.toLongLong(&ok);
  if (!ok) throw Exception(AChange.Option + QStringLiteral(": ") + HostText("NotAnId").arg(AChange.Value));
  return id;
}

// Run passes only the five known options, so the last branch handles --agency and --society.
void Apply(TDatabase& ADatabase, qint64 AUser, const TChange& AChange, QTextStream& AOut) {
  if (AChange.Option == u"--address") {
    TUserAccess::SetAddressID(ADatabase, AUser, ReadID(AChange));
    AOut << HostText("AclAddressSet").arg(ReadID(AChange)) << '\n';
  } else if (AChange.Option == u"--grant" || AChange.Option == u"--revoke") {
    const TCVBDynamicACLFilter* filter = FindFilter(AChange.Value);
    // A grant or revoke is stored under the filter's module and right id, not under its
    // identifier.
    if (AChange.Option == u"--grant")
      TUserAccess::GrantFilter(ADatabase, AUser, filter->Module(), filter->RightID());
    else
      TUserAccess::RevokeFilter(ADatabase, AUser, filter->Module(), filter->RightID());
    AOut << HostText(AChange.Option == u"--grant" ? "Granted" : "Revoked").arg(filter->Identifier()) << '\n';
  } else {
    // This reads the user's address at the moment the change is applied. An agency or society row
    // needs an address id of at least 1.
    const qint64 address = TUserAccess(ADatabase, AUser).AddressID();
    if (address < 1) throw Exception(AChange.Option + QStringLiteral(": ") + HostText("AclNoAddress"));
    const bool agency = AChange.Option == u"--agency";
    TClientSQL insert(ADatabase, agency ? QStringLiteral("nwm_person_acl_agency") : QStringLiteral("nwm_person_acl_society"), csaInsert);
    insert.AddField(QStringLiteral("useraddressid"), address);
    insert.AddField(agency ? QStringLiteral("agencyid") : QStringLiteral("societyid"), ReadID(AChange));
    insert.Execute();
    AOut << HostText(agency ? "AclAgencyAdded" : "AclSocietyAdded").arg(ReadID(AChange)) << '\n';
  }
}

QString IdText(const QList<qint64>& AIDs) {
  QStringList texts;
  for (qint64 id : AIDs) texts << QString::number(id);
  // An empty list prints the None text in brackets; otherwise the ids are comma-separated, e.g.
  // "3, 7".
  return texts.isEmpty() ? u'(' + HostText("None") + u')' : texts.join(QStringLiteral(", "));
}

void Print(TDatabase& ADatabase, qint64 AUser, const QString& ALogin, QTextStream& AOut) {
  // The scope makes AUser the current user, which Current() then returns for the printing below.
  TUserAccessScope scope(ADatabase, AUser);
  const TUserAccess* user = TUserAccess::Current();
  AOut << HostText("AclUser").arg(ALogin, QString::number(AUser), QString::number(user->AddressID())) << '\n';
  QStringList tables;
  // Each table appears once, in the order of its first filter.
  for (const TCVBDynamicACLFilter* filter : TCVBDynamicACLFilter::All())
    if (!tables.contains(filter->SQLTableName())) tables << filter->SQLTableName();
  AOut << HostText("AclActiveFilters") << ":\n";
  bool any = false;
  for (const QString& table : tables)
    for (const TCVBDynamicACLFilter* filter : TCVBDynamicACLFilter::Effective(table, *user)) {
      AOut << "  " << table << "  " << filter->Identifier() << "  (" << HostText("AclRight").arg(filter->RightID()) << ", "
           << (filter->ACLQueryLink() == aqlAND ? "AND" : "OR") << ")\n";
      any = true;
    }
  // The EveryRow text is printed only when no filter is effective on any table.
  if (!any) AOut << "  (" << HostText("AclEveryRow") << ")\n";
  // A grant that does not act restricts nothing: say so.
  const QStringList grants = user->FilterGrants();
  for (const TCVBDynamicACLFilter* filter : TCVBDynamicACLFilter::All())
    if (grants.contains(TUserAccess::FilterGrantKey(filter->Module(), filter->RightID())) && !filter->Active())
      AOut << HostText("AclNotActing").arg(filter->Identifier()) << '\n';
  // Building the conditions fills the lists they use.
  for (const QString& table : tables) {
    // The filter object is local and thrown away. The call is made only so that the user's context
    // cache is filled before it is read below.
    TDBSchemaFilters filters;
    TCVBDynamicACLFilter::AppendUserFilters(ADatabase, table, filters, 0, *user);
  }
  AOut << HostText("AclLists") << ":\n";
  if (user->Context().CacheItems().isEmpty()) AOut << "  (" << HostText("AclNoneUsed") << ")\n";
  for (const auto& [identity, item] : user->Context().CacheItems())
    AOut << "  " << (item->Caption().isEmpty() ? identity : item->Caption()) << ": " << IdText(item->LastIDs()) << '\n';
}

QString EnterpriseText(const TNWMPluginModeSet& AModes) {
  return AModes.Contains(nwmEnterpriseACL) ? QStringLiteral("on") : QStringLiteral("off");
}

void List(QTextStream& AOut) {
  const QString language = TCVBLang::ActiveLanguage();
  AOut << HostText("AclEnterprise") << ": " << EnterpriseText(InstallationPluginModes()) << '\n';
  for (const TCVBDynamicACLFilter* filter : TCVBDynamicACLFilter::All())
    AOut << "  " << filter->Identifier().leftJustified(26) << ' ' << filter->SQLTableName().leftJustified(12) << ' '
         << (filter->ACLQueryLink() == aqlAND ? "AND" : "OR ") << ' ' << HostText(filter->Active() ? "AclActs" : "AclInactive").leftJustified(8) << "  "
         << filter->Caption().In(language) << '\n';
}

// nwmhost acl --list | --enterprise [on|off]: the options without a login.
int RunInstallationOption(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  // Run calls this only with a non-empty list whose first word is --list or --enterprise. --list
  // must stand alone, while --enterprise takes on or off or nothing.
  const bool list = AArgs.size() == 1 && AArgs[0] == u"--list";
  const bool enterprise = AArgs[0] == u"--enterprise" && (AArgs.size() == 1 || (AArgs.size() == 2 && (AArgs[1] == u"on" || AArgs[1] == u"off")));
  if (!list && !enterprise) {
    AErr << Usage;
    return 2;
  }
  THostSession session(UnattendedOptions());
  // A start with errors still lists or shows the mode, but the command then exits with 1.
  const bool started = StartSession(session, AErr);
  if (list) {
    List(AOut);
    return started ? 0 : 1;
  }
  TNWMPluginModeSet modes = InstallationPluginModes();
  if (AArgs.size() == 2) {
    // Only switching the mode needs an administrator; showing it does not. A session without a
    // user is refused as well.
    if (!session.User() || !session.User()->IsAdministrator()) {
      AErr << "nwmhost acl: " << HostText("AclNotAdministratorEnterprise").arg(session.LoginName()) << '\n';
      return 1;
    }
    if (AArgs[1] == u"on")
      modes.Include(nwmEnterpriseACL);
    else
      modes.Exclude(nwmEnterpriseACL);
    SetInstallationPluginModes(modes);
    AOut << HostText("AclEnterpriseSwitched").arg(AArgs[1]) << '\n';
  } else {
    AOut << HostText("AclEnterprise") << ": " << EnterpriseText(modes) << '\n';
  }
  return started ? 0 : 1;
}

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  // The installation options come before the login check, since they take no login.
  if (!AArgs.isEmpty() && (AArgs[0] == u"--list" || AArgs[0] == u"--enterprise")) return RunInstallationOption(AArgs, AOut, AErr);
  if (AArgs.isEmpty() || AArgs[0].startsWith(u'-')) {
    AErr << Usage;
    return 2;
  }
  QList<TChange> changes;
  // After the login the arguments are read in option-value pairs. An unknown option or a missing
  // value, e.g. "bob --grant", prints the usage.
  for (int i = 1; i < AArgs.size(); i += 2) {
    static const QStringList options = {"--address", "--grant", "--revoke", "--agency", "--society"};
    if (!options.contains(AArgs[i]) || i + 1 >= AArgs.size()) {
      AErr << Usage;
      return 2;
    }
    changes.append({AArgs[i], AArgs[i + 1]});
  }
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, false, false};
  THostSession session(options);
  // Errors from loading and starting modules are printed but are not fatal; they only turn the
  // exit code into 1.
  bool started = PrintErrors(session.LoadModules(), AErr);
  session.OpenDatabase(false);
  try {
    started = PrintErrors(session.StartModules(), AErr) && started;
    TDatabase& database = session.Database();
    const qint64 user = TUserAccess::FindUser(database, AArgs[0]);
    if (user < 0) throw Exception(HostText("NoUser").arg(AArgs[0]));
    // Any user may only look. Changes need an administrator and are refused before any of them is
    // applied.
    if (!changes.isEmpty() && !session.User()->IsAdministrator())
      throw Exception(HostText("AclNotAdministrator").arg(session.LoginName()));
    // All changes are applied before the printing, so the printed filters and lists show their
    // result.
    for (const TChange& change : changes) Apply(database, user, change, AOut);
    Print(database, user, AArgs[0], AOut);
  } catch (const Exception& e) {
    AErr << "nwmhost acl: " << e.Message() << '\n';
    return 1;
  }
  return started ? 0 : 1;
}

// The command is registered under the name "acl", with Run handling its arguments.
const THostCommandRegistration registration{
    {"acl", "a user's access filters and lists; an administrator sets address, grants, agencies, societies and the enterprise filters",
     &Run}};

}  // namespace
