#pragma once
// The logged-in user and the rights granted per user in the database ("main_userrights"). A right is
// (module GUID, right id) with an access level; a user holds it at a level when a row grants at least
// that level. Administrators ("main_users"."isadmin") hold every right, for every check.
#include "host/framework/FrameworkExport.h"

#include "host/rtl/Guid.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class TDatabase;
struct TCatalogueField;
class TUserAccessContext;

class NWM_FRAMEWORK_EXPORT TUserAccess {
public:
  TUserAccess(TDatabase& ADatabase, qint64 AUserID);

  // The user of the calling thread's scope: the user a request or run was entered for
  // (TUserAccessScope), else the logged-in user; nullptr before anybody logged in.
  static TUserAccess* Current();
  // The logged-in user.
  static void SetCurrent(TUserAccess* AAccess);

  qint64 UserID() const { return FUserID; }
  QString Login() const;
  qint64 AddressID() const;  // -1 when the user has no address
  bool HasRight(const TGUID& AModule, int ARightID, int AAccess = 1) const;
  // The access test of a catalogue field: a field naming a right is granted to users holding it; with
  // nobody logged in only fields without a right are.
  static bool FieldAccessGranted(const TCatalogueField& AField);
  bool IsAdministrator() const;
  // The user's access context (address id, cached id lists), shared with every TUserAccess of the user.
  TUserAccessContext& Context() const;

  // Access filters granted to the user, each by its module and filter right id.
  bool HasFilterGrant(const TGUID& AModule, int AFilterRightID) const;
  // The same grants as "MODULE-GUID/right id" texts (upper case), read once per change of the grants.
  QStringList FilterGrants() const;
  static QString FilterGrantKey(const TGUID& AModule, int AFilterRightID);
  static void GrantFilter(TDatabase& ADatabase, qint64 AUserID, const TGUID& AModule, int AFilterRightID);
  static void RevokeFilter(TDatabase& ADatabase, qint64 AUserID, const TGUID& AModule, int AFilterRightID);
  static void SetAddressID(TDatabase& ADatabase, qint64 AUserID, qint64 AAddressID);

  // The id of the user with that login, or -1.
  static qint64 FindUser(TDatabase& ADatabase, const QString& ALogin);
  static bool HasUsers(TDatabase& ADatabase);
  struct TUserRow {
    qint64 ID = -1;
    QString Login;
    bool Administrator = false;
  };
  // Every user, by login.
  static QList<TUserRow> AllUsers(TDatabase& ADatabase);
  // The rights granted to the user (module, right id).
  static QList<QPair<TGUID, int>> GrantedRights(TDatabase& ADatabase, qint64 AUserID);
  static void SetAdministrator(TDatabase& ADatabase, qint64 AUserID, bool AAdministrator);
  // Removes the user with the rights, access filters and token granted to him.
  static void RemoveUser(TDatabase& ADatabase, qint64 AUserID);
  // A new user; raises when the login is taken or empty.
  static qint64 AddUser(TDatabase& ADatabase, const QString& ALogin, bool AAdministrator);

  // The id of the user with that login, created when missing (the first user of a database is an
  // administrator).
  static qint64 EnsureUser(TDatabase& ADatabase, const QString& ALogin);
  static void Grant(TDatabase& ADatabase, qint64 AUserID, const TGUID& AModule, int ARightID, int AAccess = 1);
  static void Revoke(TDatabase& ADatabase, qint64 AUserID, const TGUID& AModule, int ARightID);
  // Grants the right to every administrator that lacks it (on the host's database).
  static void GrantToAdministrators(const TGUID& AModule, int ARightID);

private:
  QVariant UserField(const QString& AField) const;

  TDatabase& FDatabase;
  qint64 FUserID;
  mutable std::shared_ptr<TUserAccessContext> FContext;
};

// Reads and rights on the calling thread run for that user while the scope lives (a jobs or REST request,
// a report or delivery run entered for its caller).
class NWM_FRAMEWORK_EXPORT TUserAccessScope {
public:
  TUserAccessScope(TDatabase& ADatabase, qint64 AUserID);
  ~TUserAccessScope();
  TUserAccessScope(const TUserAccessScope&) = delete;
  TUserAccessScope& operator=(const TUserAccessScope&) = delete;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
