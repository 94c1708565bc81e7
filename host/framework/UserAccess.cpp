/*
 * Answers what the current user may do, and manages users, rights and filter grants in three
 * tables through TClientSQL statements built by Select. Instance lookups of user fields and filter
 * grants go through the database's value cache under each table's change stamp, while right levels
 * are queried on every call. The static members change the tables directly. Current prefers the
 * user installed by an access scope and falls back to the one given to SetCurrent.
 */
#include "host/framework/UserAccess.h"

#include "host/framework/HostDatabase.h"
#include "host/framework/UserAccessContext.h"

#include "host/data/AccessScope.h"
#include "host/data/CatalogueSchema.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"

#include "host/rtl/Exceptions.h"
#include "host/rtl/TextCheck.h"

#include <QVariant>

#include <algorithm>

namespace {
TUserAccess* current = nullptr;
const QString Users = QStringLiteral("main_users");
const QString UserRights = QStringLiteral("main_userrights");
const QString UserFilters = QStringLiteral("main_useraclfilters");

// Selects AFields from ASchema with the filters AFilter adds; a filter that adds nothing selects
// every row.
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
  // The highest access among the matching rows, or 0 when none matches; duplicate rows for one
  // right therefore never lower the level.
  for (const QVariantList& row : rows) level = qMax(level, row.value(0).toInt());
  return level;
}
}  // namespace

TUserAccess::TUserAccess(TDatabase& ADatabase, qint64 AUserID) : FDatabase(ADatabase), FUserID(AUserID) {}

TUserAccess* TUserAccess::Current() {
  const TAccessScope scope = TAccessScope::Current();
  // A scope's user wins over the global one; the const_cast only undoes the const under which the
  // scope stores it.
  if (scope.User) return const_cast<TUserAccess*>(static_cast<const TUserAccess*>(scope.User.get()));
  return current;
}

struct TUserAccessScope::TImpl {
  // The scope owns a new TUserAccess and hands it to the access scope guard as the scope's user,
  // the slot Current reads first.
  explicit TImpl(std::shared_ptr<TUserAccess> AUser) : Guard(TAccessScope{AUser, false}) {}
  TAccessScopeGuard Guard;
};

TUserAccessScope::TUserAccessScope(TDatabase& ADatabase, qint64 AUserID)
    : FImpl(std::make_unique<TImpl>(std::make_shared<TUserAccess>(ADatabase, AUserID))) {}

TUserAccessScope::~TUserAccessScope() = default;

TUserAccessContext& TUserAccess::Context() const {
  // The context is built on first use and kept for the object's life.
  if (!FContext) FContext = TUserAccessContext::Of(FDatabase, FUserID);
  return *FContext;
}

// The user's grants, kept while the grants table's change stamp stands.
bool TUserAccess::HasFilterGrant(const TGUID& AModule, int AFilterRightID) const {
  return FilterGrants().contains(FilterGrantKey(AModule, AFilterRightID));
}

QString TUserAccess::FilterGrantKey(const TGUID& AModule, int AFilterRightID) {
  // The GUID text is uppercased so that keys match those FilterGrants builds from stored texts,
  // whatever case the table holds.
  return AModule.toString().toUpper() + QLatin1Char('/') + QString::number(AFilterRightID);
}

QStringList TUserAccess::FilterGrants() const {
  // The key carries the user id, so each user's list is cached separately under the filter table.
  const QString key = QStringLiteral("filters\n%1").arg(FUserID);
  const qint64 stamp = FDatabase.ChangeStamp(UserFilters);
  QVariant value;
  if (!FDatabase.CachedValue(UserFilters, key, stamp, value)) {
    QStringList grants;
    const auto rows = Select(FDatabase, UserFilters, {QStringLiteral("moduleguid"), QStringLiteral("rightid")},
                             [&](TDBSchemaFilters& AFilters) { AFilters.AddFilter(QStringLiteral("userid"), FUserID); });
    // Each grant row becomes a "GUID/rightid" key in the FilterGrantKey form.
    for (const QVariantList& row : rows) grants << row.value(0).toString().toUpper() + QLatin1Char('/') + row.value(1).toString();
    value = grants;
    FDatabase.KeepValue(UserFilters, key, stamp, value);
  }
  return value.toStringList();
}

void TUserAccess::GrantFilter(TDatabase& ADatabase, qint64 AUserID, const TGUID& AModule, int AFilterRightID) {
  // A grant already present is not inserted twice; the check goes through the cached list of a
  // temporary instance.
  if (TUserAccess(ADatabase, AUserID).HasFilterGrant(AModule, AFilterRightID)) return;
  TClientSQL insert(ADatabase, UserFilters, csaInsert);
  insert.AddField(QStringLiteral("userid"), AUserID);
  insert.AddField(QStringLiteral("moduleguid"), AModule.toString());
  insert.AddField(QStringLiteral("rightid"), AFilterRightID);
  insert.Execute();
}

void TUserAccess::RevokeFilter(TDatabase& ADatabase, qint64 AUserID, const TGUID& AModule, int AFilterRightID) {
  TClientSQL remove(ADatabase, UserFilters, csaDelete);
  remove.Filters().AddFilter(QStringLiteral("userid"), AUserID);
  remove.Filters().AddFilter(QStringLiteral("moduleguid"), AModule.toString());
  remove.Filters().AddFilter(QStringLiteral("rightid"), AFilterRightID);
  remove.Execute();
}

void TUserAccess::SetAddressID(TDatabase& ADatabase, qint64 AUserID, qint64 AAddressID) {
  TClientSQL update(ADatabase, Users, csaUpdate);
  // Zero or a negative id stores Null, which AddressID reads back as -1.
  update.AddField(QStringLiteral("addressid"), AAddressID > 0 ? QVariant(AAddressID) : QVariant());
  update.Filters().AddFilter(QStringLiteral("id"), AUserID);
  update.Execute();
}

void TUserAccess::SetCurrent(TUserAccess* AAccess) { current = AAccess; }

// Kept while the users table's change stamp stands: every log line of a run names the user's address.
QVariant TUserAccess::UserField(const QString& AField) const {
  // The cache key is the user id with the field name; a missing user row is cached too, as an
  // invalid value.
  const QString key = QString::number(FUserID) + u'\n' + AField;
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
  // A Null column and a missing user both give -1.
  return id.isNull() || !id.isValid() ? -1 : id.toLongLong();
}

bool TUserAccess::FieldAccessGranted(const TCatalogueField& AField) {
  // A field without a right string is open to everyone, even with no current user.
  if (AField.Right.isEmpty())
    return true;
  const TUserAccess* user = Current();
  // Right is read as "GUID/rightid"; an unreadable GUID or the lack of a current user denies
  // access.
  const int slash = AField.Right.indexOf(u'/');
  bool ok = false;
  const TGUID module = TGUID::fromString(AField.Right.left(slash), &ok);
  return user && ok && user->HasRight(module, AField.Right.mid(slash + 1).toInt());
}

bool TUserAccess::HasRight(const TGUID& AModule, int ARightID, int AAccess) const {
  // Administrators pass every check. Otherwise the granted level must reach the request and be at
  // least 1: a grant of 2 passes a request for 0, 1 or 2 and fails one for 3.
  return IsAdministrator() || GrantedLevel(FDatabase, FUserID, AModule, ARightID) >= qMax(AAccess, 1);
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
  // A login is told apart from every other by what it shows: printable characters only (no line break,
  // terminal escape or direction mark), and unique without regard to case.
  const QList<uint> codes = ALogin.toUcs4();
  // A login that is empty, has blanks at either end or holds any non-printable code point is
  // refused, and the login is escaped in the message.
  if (ALogin.trimmed().isEmpty() || ALogin != ALogin.trimmed() ||
      std::any_of(codes.begin(), codes.end(), [](uint ACode) { return !QChar::isPrint(char32_t(ACode)); }))
    throw Exception(QStringLiteral("\"%1\" is not a login: a login is printable characters without spaces at its ends")
                        .arg(EscapeLineControlCharacters(ALogin)));
  // Uniqueness compares case-folded forms across all users, so "Admin" is refused when "admin"
  // exists, and the message then names the stored spelling.
  for (const TUserRow& user : AllUsers(ADatabase))
    if (user.Login.toCaseFolded() == ALogin.toCaseFolded())
      throw Exception(user.Login == ALogin ? QStringLiteral("The user \"%1\" exists already").arg(ALogin)
                                           : QStringLiteral("The user \"%1\" exists already as \"%2\"; logins differ in more than case")
                                                 .arg(ALogin, EscapeLineControlCharacters(user.Login)));
  TClientSQL insert(ADatabase, Users, csaInsert);
  insert.AddField(QStringLiteral("login"), ALogin);
  insert.AddField(QStringLiteral("name"), ALogin);
  insert.AddField(QStringLiteral("isadmin"), AAdministrator);
  // The name starts out as the login, and the caller gets back the result of the insert.
  return insert.Execute();
}

qint64 TUserAccess::EnsureUser(TDatabase& ADatabase, const QString& ALogin) {
  const auto rows = Select(ADatabase, Users, {QStringLiteral("id")}, [&](TDBSchemaFilters& AFilters) {
    AFilters.AddFilter(QStringLiteral("login"), ALogin);
  });
  if (!rows.isEmpty()) return rows.first().value(0).toLongLong();
  // When the table has no users yet, the login being created becomes an administrator.
  const bool first = Select(ADatabase, Users, {QStringLiteral("id")}, [](TDBSchemaFilters&) {}).isEmpty();
  TClientSQL insert(ADatabase, Users, csaInsert);
  insert.AddField(QStringLiteral("login"), ALogin);
  insert.AddField(QStringLiteral("name"), ALogin);
  insert.AddField(QStringLiteral("isadmin"), first);
  return insert.Execute();
}

void TUserAccess::Grant(TDatabase& ADatabase, qint64 AUserID, const TGUID& AModule, int ARightID, int AAccess) {
  // A grant never lowers a level: an existing 3 stays when 2 is asked for. A lower level is
  // replaced, and every row for the right is deleted first so that only one row remains.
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

QList<TUserAccess::TUserRow> TUserAccess::AllUsers(TDatabase& ADatabase) {
  QList<TUserRow> users;
  const auto rows = Select(ADatabase, Users, {QStringLiteral("id"), QStringLiteral("login"), QStringLiteral("isadmin")},
                           [](TDBSchemaFilters&) {});
  for (const QVariantList& row : rows) users.append({row.value(0).toLongLong(), row.value(1).toString(), row.value(2).toBool()});
  // Sorted by plain QString comparison, so upper case comes before lower case.
  std::sort(users.begin(), users.end(), [](const TUserRow& A, const TUserRow& B) { return A.Login < B.Login; });
  return users;
}

QList<QPair<TGUID, int>> TUserAccess::GrantedRights(TDatabase& ADatabase, qint64 AUserID) {
  QList<QPair<TGUID, int>> rights;
  const auto rows = Select(ADatabase, UserRights, {QStringLiteral("moduleguid"), QStringLiteral("rightid"), QStringLiteral("access")},
                           [&](TDBSchemaFilters& AFilters) { AFilters.AddFilter(QStringLiteral("userid"), AUserID); });
  for (const QVariantList& row : rows)
    if (row.value(2).toInt() >= 1) rights.append({TGUID::fromString(row.value(0).toString()), row.value(1).toInt()});
  return rights;
}

void TUserAccess::SetAdministrator(TDatabase& ADatabase, qint64 AUserID, bool AAdministrator) {
  TClientSQL update(ADatabase, Users, csaUpdate);
  update.AddField(QStringLiteral("isadmin"), AAdministrator);
  update.Filters().AddFilter(QStringLiteral("id"), AUserID);
  update.Execute();
}

void TUserAccess::RemoveUser(TDatabase& ADatabase, qint64 AUserID) {
  // The user's rights, filter grants and tokens are deleted before the user row itself.
  for (const QString& table : {UserRights, UserFilters, QStringLiteral("main_usertokens")}) {
    TClientSQL remove(ADatabase, table, csaDelete);
    remove.Filters().AddFilter(QStringLiteral("userid"), AUserID);
    remove.Execute();
  }
  TClientSQL remove(ADatabase, Users, csaDelete);
  remove.Filters().AddFilter(QStringLiteral("id"), AUserID);
  remove.Execute();
}

void TUserAccess::GrantToAdministrators(const TGUID& AModule, int ARightID) {
  TDatabase& database = HostDatabaseRef();
  const auto admins = Select(database, Users, {QStringLiteral("id")}, [](TDBSchemaFilters& AFilters) {
    AFilters.AddFilter(QStringLiteral("isadmin"), true);
  });
  // Each administrator gets the right through Grant, which leaves an equal or higher level alone.
  for (const QVariantList& admin : admins) Grant(database, admin.value(0).toLongLong(), AModule, ARightID);
}
