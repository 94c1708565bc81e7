// nwmhost acl LOGIN [--address ID] [--grant|--revoke IDENT]... [--agency|--society ID]...: changes a
// user's address, access-filter grants and agency or society lists (administrators only), then prints
// the filters that are active for the user and the id lists they use.
#include "host/apps/nwmhost/HostCommand.h"

#include "host/apps/nwmhost/HostReport.h"
#include "host/framework/CVBDynamicACLFilter.h"
#include "host/framework/UserAccess.h"
#include "host/framework/UserAccessContext.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/SchemaFilters.h"
#include "host/rtl/Exceptions.h"

namespace {

const char* const Usage =
    "nwmhost acl: usage: nwmhost acl LOGIN [--address ID] [--grant IDENT]... [--revoke IDENT]... [--agency ID]... "
    "[--society ID]...\n";

struct TChange {
  QString Option;
  QString Value;
};

const TCVBDynamicACLFilter* FindFilter(const QString& AIdentifier) {
  for (const TCVBDynamicACLFilter* filter : TCVBDynamicACLFilter::All())
    if (filter->Identifier().compare(AIdentifier, Qt::CaseInsensitive) == 0) return filter;
  throw Exception(QStringLiteral("no loaded module declares the access filter \"%1\"").arg(AIdentifier));
}

qint64 ReadID(const TChange& AChange) {
  bool ok = false;
  const qint64 id = AChange.Value.toLongLong(&ok);
  if (!ok) throw Exception(QStringLiteral("%1: \"%2\" is not an id").arg(AChange.Option, AChange.Value));
  return id;
}

void Apply(TDatabase& ADatabase, qint64 AUser, const TChange& AChange, QTextStream& AOut) {
  if (AChange.Option == u"--address") {
    TUserAccess::SetAddressID(ADatabase, AUser, ReadID(AChange));
    AOut << "address set to " << ReadID(AChange) << '\n';
  } else if (AChange.Option == u"--grant" || AChange.Option == u"--revoke") {
    const TCVBDynamicACLFilter* filter = FindFilter(AChange.Value);
    if (AChange.Option == u"--grant")
      TUserAccess::GrantFilter(ADatabase, AUser, filter->Module(), filter->RightID());
    else
      TUserAccess::RevokeFilter(ADatabase, AUser, filter->Module(), filter->RightID());
    AOut << (AChange.Option == u"--grant" ? "granted " : "revoked ") << filter->Identifier() << '\n';
  } else {
    const qint64 address = TUserAccess(ADatabase, AUser).AddressID();
    if (address < 1) throw Exception(QStringLiteral("%1: the user has no address").arg(AChange.Option));
    const bool agency = AChange.Option == u"--agency";
    TClientSQL insert(ADatabase, agency ? QStringLiteral("nwm_person_acl_agency") : QStringLiteral("nwm_person_acl_society"), csaInsert);
    insert.AddField(QStringLiteral("useraddressid"), address);
    insert.AddField(agency ? QStringLiteral("agencyid") : QStringLiteral("societyid"), ReadID(AChange));
    insert.Execute();
    AOut << (agency ? "agency " : "society ") << ReadID(AChange) << " added\n";
  }
}

QString IdText(const QList<qint64>& AIDs) {
  QStringList texts;
  for (qint64 id : AIDs) texts << QString::number(id);
  return texts.isEmpty() ? QStringLiteral("(none)") : texts.join(QStringLiteral(", "));
}

void Print(TDatabase& ADatabase, qint64 AUser, const QString& ALogin, QTextStream& AOut) {
  TUserAccessScope scope(ADatabase, AUser);
  const TUserAccess* user = TUserAccess::Current();
  AOut << "user " << ALogin << " (id " << AUser << "), address " << user->AddressID() << '\n';
  QStringList tables;
  for (const TCVBDynamicACLFilter* filter : TCVBDynamicACLFilter::All())
    if (!tables.contains(filter->SQLTableName())) tables << filter->SQLTableName();
  AOut << "active filters:\n";
  bool any = false;
  for (const QString& table : tables)
    for (const TCVBDynamicACLFilter* filter : TCVBDynamicACLFilter::Effective(table, *user)) {
      AOut << "  " << table << "  " << filter->Identifier() << "  (right " << filter->RightID() << ", "
           << (filter->ACLQueryLink() == aqlAND ? "AND" : "OR") << ")\n";
      any = true;
    }
  if (!any) AOut << "  (none: every row)\n";
  // Building the conditions fills the lists they use.
  for (const QString& table : tables) {
    TDBSchemaFilters filters;
    TCVBDynamicACLFilter::AppendUserFilters(ADatabase, table, filters, 0, *user);
  }
  AOut << "lists:\n";
  if (user->Context().CacheItems().isEmpty()) AOut << "  (none used)\n";
  for (const auto& [identity, item] : user->Context().CacheItems())
    AOut << "  " << (item->Caption().isEmpty() ? identity : item->Caption()) << ": " << IdText(item->LastIDs()) << '\n';
}

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  if (AArgs.isEmpty() || AArgs[0].startsWith(u'-')) {
    AErr << Usage;
    return 2;
  }
  QList<TChange> changes;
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
  bool started = PrintErrors(session.LoadModules(), AErr);
  session.OpenDatabase(false);
  try {
    started = PrintErrors(session.StartModules(), AErr) && started;
    TDatabase& database = session.Database();
    const qint64 user = TUserAccess::FindUser(database, AArgs[0]);
    if (user < 0) throw Exception(QStringLiteral("there is no user \"%1\"").arg(AArgs[0]));
    if (!changes.isEmpty() && !session.User()->IsAdministrator())
      throw Exception(QStringLiteral("only an administrator changes access; \"%1\" is none").arg(session.LoginName()));
    for (const TChange& change : changes) Apply(database, user, change, AOut);
    Print(database, user, AArgs[0], AOut);
  } catch (const Exception& e) {
    AErr << "nwmhost acl: " << e.Message() << '\n';
    return 1;
  }
  return started ? 0 : 1;
}

const THostCommandRegistration registration{
    {"acl", "a user's access filters and lists; an administrator sets address, grants, agencies, societies", &Run}};

}  // namespace
