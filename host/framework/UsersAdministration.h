#pragma once
// The administrators' view of the users ("Benutzer"): the users by login with their name, administrator
// mark and address; for the chosen user the rights granted to him, which the view grants and revokes, and
// the per-user pages of the access filters (one page per identifier, each told the user's address whenever
// another user is chosen). Users are made and removed on the command line (nwmhost user ...).
#include "host/framework/FrameworkExport.h"
#include "host/framework/HostDeclarations.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class IACLUserConfigControl;
class TDatabase;
class TQVRecordSet;

class NWM_FRAMEWORK_EXPORT TUsersAdministration {
public:
  // Raises for a user who is no administrator (and with nobody logged in).
  explicit TUsersAdministration(TDatabase& ADatabase);
  ~TUsersAdministration();
  TUsersAdministration(const TUsersAdministration&) = delete;
  TUsersAdministration& operator=(const TUsersAdministration&) = delete;

  // "main_users" by login, read-only; opened by the constructor.
  TQVRecordSet& Users() const { return *FUsers; }
  // The address of the user in row ARecNo (-1: none), and its name as a clerk reads it ("" without).
  qint64 AddressID(int ARecNo) const;
  QString AddressCaption(int ARecNo) const;
  // The current row's user's address (-1: none or no row).
  qint64 CurrentAddressID() const;

  // The current row's user (-1: none) and whether he is an administrator (who holds every right).
  qint64 CurrentUserID() const;
  bool CurrentIsAdministrator() const;
  // Every grantable right, by module (the host's own first) and number.
  static QList<TRightDeclaration> Rights();
  // Whether the current user was granted the right; granting and revoking write at once (an
  // administrator's rights are not changed: he holds every right).
  bool Granted(const TRightDeclaration& ARight) const;
  void SetGranted(const TRightDeclaration& ARight, bool AGranted);

  // One new page per identifier that the declared access filters hand out, in their order; the caller owns
  // them. Empty in the server build and without a desktop.
  static QList<QObject*> NewConfigControls();
  // The pages kept in step with the current row: each gets the current user's address now and whenever the
  // current row changes. The pages must outlive this object or be handed over again without them.
  void SetConfigControls(const QList<IACLUserConfigControl*>& AControls);
  const QList<IACLUserConfigControl*>& ConfigControls() const { return FControls; }
  // Tells the pages the current user's address again.
  void AssignCurrentUser();

  // The refusal for anybody but an administrator, in the active language.
  static QString NotAnAdministratorText();

private:
  TDatabase& FDatabase;
  std::unique_ptr<TQVRecordSet> FUsers;
  QList<IACLUserConfigControl*> FControls;
  mutable QHash<qint64, QString> FAddressCaptions;
  qint64 FAssigned = 0;  // the address the pages were last told (0: none yet)
};
