#include "host/framework/UserAccess.h"

#include "host/framework/HostDatabase.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"

#include "host/rtl/Exceptions.h"

#include <QVariant>

namespace {
TUserAccess* current = nullptr;
const QString Users = QStringLiteral("main_users");
const QString UserRights = QStringLiteral("main_userrights");

QList<QVariantList> Select(TDatabase& ADatabase, const QString& ASchema, const QStringList& AFields,
                           const std::function<void(TDBSchemaFilters&)>& AFilter) {
  TClientSQL sql(ADatabase, ASchema, csaSelect);
  for (const QString& field : AFields) sql.AddField(field);
  AFilter(sql.Filters());
  sql.Execute();
  return sql.Rows();
}

int GrantedLevel(TDatabase& ADatabase, qint64 AUserID, const TGUID& AModule, int ARightID) {
  const auto rows = Select(ADatabase, UserRights, {QStringLiteral("access")}, [&](TDBSchemaFilters& AFilters) {
    AFilters.AddFilter(QStringLiteral("userid"), AUserID);
    AFilters.AddFilter(QStringLiteral("moduleguid"), AModule.toString());
    AFilters.AddFilter(QStringLiteral("rightid"), ARightID);
  });
  int level = 0;
  for (const QVariantList& row : rows) level = qMax(level, row.value(0).toInt());
  return level;
}
}  // namespace

TUserAccess::TUserAccess(TDatabase& ADatabase, qint64 AUserID) : FDatabase(ADatabase), FUserID(AUserID) {}

TUserAccess* TUserAccess::Current() { return current; }

void TUserAccess::SetCurrent(TUserAccess* AAccess) { current = AAccess; }

// Kept while the users table's change stamp stands: every log line of a run names the user's address.
QVariant TUserAccess::UserField(const QString& AField) const {
  const QString key = QStringLiteral("%1\n%2").arg(FUserID).arg(AField);
  const qint64 stamp = FDatabase.ChangeStamp(Users);
  QVariant value;
  if (FDatabase.CachedValue(Users, key, stamp, value)) return value;
  const auto rows = Select(FDatabase, Users, {AField}, [&](TDBSchemaFilters& AFilters) { AFilters.AddFilter(QStringLiteral("id"), FUserID); });
  value = rows.isEmpty() ? QVariant() : rows.first().value(0);
  FDatabase.KeepValue(Users, key, stamp, value);
  return value;
}

QString TUserAccess::Login() const { return UserField(QStringLiteral("login")).toString(); }

qint64 TUserAccess::AddressID() const {
  const QVariant id = UserField(QStringLiteral("addressid"));
  return id.isNull() || !id.isValid() ? -1 : id.toLongLong();
}

bool TUserAccess::HasRight(const TGUID& AModule, int ARightID, int AAccess) const {
  return GrantedLevel(FDatabase, FUserID, AModule, ARightID) >= qMax(AAccess, 1);
}

bool TUserAccess::IsAdministrator() const { return UserField(QStringLiteral("isadmin")).toBool(); }

qint64 TUserAccess::FindUser(TDatabase& ADatabase, const QString& ALogin) {
  const auto rows = Select(ADatabase, Users, {QStringLiteral("id")}, [&](TDBSchemaFilters& AFilters) {
    AFilters.AddFilter(QStringLiteral("login"), ALogin);
  });
  return rows.isEmpty() ? -1 : rows.first().value(0).toLongLong();
}

bool TUserAccess::HasUsers(TDatabase& ADatabase) {
  return !Select(ADatabase, Users, {QStringLiteral("id")}, [](TDBSchemaFilters&) {}).isEmpty();
}

qint64 TUserAccess::AddUser(TDatabase& ADatabase, const QString& ALogin, bool AAdministrator) {
  if (ALogin.trimmed().isEmpty() || ALogin != ALogin.trimmed())
    throw Exception(QStringLiteral("\"%1\" is not a login").arg(ALogin));
  if (FindUser(ADatabase, ALogin) >= 0)
    throw Exception(QStringLiteral("The user \"%1\" exists already").arg(ALogin));
  TClientSQL insert(ADatabase, Users, csaInsert);
  insert.AddField(QStringLiteral("login"), ALogin);
  insert.AddField(QStringLiteral("name"), ALogin);
  insert.AddField(QStringLiteral("isadmin"), AAdministrator);
  return insert.Execute();
}

qint64 TUserAccess::EnsureUser(TDatabase& ADatabase, const QString& ALogin) {
  const auto rows = Select(ADatabase, Users, {QStringLiteral("id")}, [&](TDBSchemaFilters& AFilters) {
    AFilters.AddFilter(QStringLiteral("login"), ALogin);
  });
  if (!rows.isEmpty()) return rows.first().value(0).toLongLong();
  const bool first = Select(ADatabase, Users, {QStringLiteral("id")}, [](TDBSchemaFilters&) {}).isEmpty();
  TClientSQL insert(ADatabase, Users, csaInsert);
  insert.AddField(QStringLiteral("login"), ALogin);
  insert.AddField(QStringLiteral("name"), ALogin);
  insert.AddField(QStringLiteral("isadmin"), first);
  return insert.Execute();
}

void TUserAccess::Grant(TDatabase& ADatabase, qint64 AUserID, const TGUID& AModule, int ARightID, int AAccess) {
  if (GrantedLevel(ADatabase, AUserID, AModule, ARightID) >= AAccess) return;
  Revoke(ADatabase, AUserID, AModule, ARightID);
  TClientSQL insert(ADatabase, UserRights, csaInsert);
  insert.AddField(QStringLiteral("userid"), AUserID);
  insert.AddField(QStringLiteral("moduleguid"), AModule.toString());
  insert.AddField(QStringLiteral("rightid"), ARightID);
  insert.AddField(QStringLiteral("access"), AAccess);
  insert.Execute();
}

void TUserAccess::Revoke(TDatabase& ADatabase, qint64 AUserID, const TGUID& AModule, int ARightID) {
  TClientSQL remove(ADatabase, UserRights, csaDelete);
  remove.Filters().AddFilter(QStringLiteral("userid"), AUserID);
  remove.Filters().AddFilter(QStringLiteral("moduleguid"), AModule.toString());
  remove.Filters().AddFilter(QStringLiteral("rightid"), ARightID);
  remove.Execute();
}

void TUserAccess::GrantToAdministrators(const TGUID& AModule, int ARightID) {
  TDatabase& database = HostDatabaseRef();
  const auto admins = Select(database, Users, {QStringLiteral("id")}, [](TDBSchemaFilters& AFilters) {
    AFilters.AddFilter(QStringLiteral("isadmin"), true);
  });
  for (const QVariantList& admin : admins) Grant(database, admin.value(0).toLongLong(), AModule, ARightID);
}
