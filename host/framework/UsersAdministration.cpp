/*
 * Backs user administration. The constructor refuses anyone but an administrator and opens a
 * read-only list of "main_users" ordered by login. Grants for the current row's user are read and
 * written through TUserAccess. The order of calls: NewConfigControls builds the ACL pages, the
 * caller shows them and hands them to SetConfigControls, and from then on every change of current
 * row pushes that user's address into the pages. Address captions are cached for the object's
 * life.
 */
#include "host/framework/UsersAdministration.h"

#include "host/framework/ACLUserConfigControl.h"
#include "host/framework/CVBDynamicACLFilter.h"
#include "host/framework/CVBLang.h"
#include "host/framework/UserAccess.h"
#include "host/framework/UserRights.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Exceptions.h"

#include <algorithm>

TUsersAdministration::TUsersAdministration(TDatabase& ADatabase)
    : FDatabase(ADatabase), FUsers(std::make_unique<TQVRecordSet>(ADatabase, QStringLiteral("main_users"))) {
  const TUserAccess* user = TUserAccess::Current();
  // Checked before anything is opened.
  if (!user || !user->IsAdministrator()) throw Exception(NotAnAdministratorText());
  FUsers->SetSelectFields({QStringLiteral("id"), QStringLiteral("login"), QStringLiteral("name"), QStringLiteral("isadmin"),
                           QStringLiteral("addressid")});
  FUsers->AddOrder(QStringLiteral("login"));
  FUsers->SetReadOnly(true);
  // Each change of current row passes the new user's address to the config pages.
  FUsers->OnAfterRecordChange = [this](TQVCustomRecordSet*, int) { AssignCurrentUser(); };
  FUsers->Open();
}

// The callback is cleared first because FUsers, a member, is destroyed only after this body runs,
// and the lambda captures this.
TUsersAdministration::~TUsersAdministration() { FUsers->OnAfterRecordChange = nullptr; }

QString TUsersAdministration::NotAnAdministratorText() {
  // Only "en" gets English; every other language gets the German text.
  return TCVBLang::ActiveLanguage() == u"en" ? QStringLiteral("Only administrators manage users and their access lists.")
                                             : QStringLiteral("Nur Administratoren verwalten Benutzer und ihre Zugriffslisten.");
}

qint64 TUsersAdministration::AddressID(int ARecNo) const {
  if (ARecNo < 0 || ARecNo >= FUsers->RecordCount()) return -1;
  const QVariant value = FUsers->Value(ARecNo, QStringLiteral("addressid"));
  // Null, zero or negative ids read as "no address" (-1).
  return value.isNull() || value.toLongLong() < 1 ? -1 : value.toLongLong();
}

QString TUsersAdministration::AddressCaption(int ARecNo) const {
  const qint64 address = AddressID(ARecNo);
  if (address < 1) return {};
  // Cached per address id, so a later change to that address row is not seen while this object
  // lives.
  auto it = FAddressCaptions.constFind(address);
  if (it != FAddressCaptions.cend()) return *it;
  // Any address, also one the administrator's own filters would hide: a system read.
  TClientSQL sql(FDatabase, QStringLiteral("adresses"), csaSelect);
  sql.AddField(QStringLiteral("name"));
  sql.AddField(QStringLiteral("firstname"));
  sql.AddField(QStringLiteral("companyname"));
  sql.Filters().AddFilter(QStringLiteral("id"), address);
  sql.Execute();
  // When no address row is found, the caption is the id as text.
  QString caption = QString::number(address);
  const QList<QVariantList>& rows = sql.Rows();
  if (!rows.isEmpty()) {
    const QVariantList& row = rows.first();
    QString name = row.value(0).toString();
    if (!row.value(1).toString().isEmpty()) name += QStringLiteral(", ") + row.value(1).toString();
    // For example, name "Doe", first name "Jane", company "Acme" gives "Acme (Doe, Jane)". Without
    // the company it gives "Doe, Jane", and with only the company it gives "Acme".
    caption = row.value(2).toString().isEmpty() ? name : name.isEmpty() ? row.value(2).toString() : row.value(2).toString() + QStringLiteral(" (") + name + u')';
  }
  FAddressCaptions.insert(address, caption);
  return caption;
}

qint64 TUsersAdministration::CurrentAddressID() const { return AddressID(FUsers->ActiveRecNo()); }

qint64 TUsersAdministration::CurrentUserID() const {
  const int row = FUsers->ActiveRecNo();
  return row < 0 || row >= FUsers->RecordCount() ? -1 : FUsers->Value(row, QStringLiteral("id")).toLongLong();
}

bool TUsersAdministration::CurrentIsAdministrator() const {
  const int row = FUsers->ActiveRecNo();
  return row >= 0 && row < FUsers->RecordCount() && FUsers->Value(row, QStringLiteral("isadmin")).toBool();
}

QList<TRightDeclaration> TUsersAdministration::Rights() {
  QList<TRightDeclaration> rights = TUserRights::Declared();
  QList<TGUID> modules;
  for (const TRightDeclaration& right : rights)
    if (!modules.contains(right.Module)) modules << right.Module;
  // Modules keep the order in which their first right was declared, and rights inside a module are
  // ordered by id. stable_sort keeps declaration order for equal ids.
  std::stable_sort(rights.begin(), rights.end(), [&modules](const TRightDeclaration& A, const TRightDeclaration& B) {
    const qsizetype a = modules.indexOf(A.Module), b = modules.indexOf(B.Module);
    return a != b ? a < b : A.ID < B.ID;
  });
  return rights;
}

bool TUsersAdministration::Granted(const TRightDeclaration& ARight) const {
  const qint64 user = CurrentUserID();
  if (user < 0) return false;
  // Reads the user's grants from the database on every call, so each right shown costs one query.
  const QList<QPair<TGUID, int>> granted = TUserAccess::GrantedRights(FDatabase, user);
  return granted.contains(qMakePair(ARight.Module, ARight.ID));
}

void TUsersAdministration::SetGranted(const TRightDeclaration& ARight, bool AGranted) {
  const qint64 user = CurrentUserID();
  // Administrators hold every right anyway, so their rows are left unchanged. Without a current
  // row nothing happens.
  if (user < 0 || CurrentIsAdministrator()) return;
  if (AGranted)
    TUserAccess::Grant(FDatabase, user, ARight.Module, ARight.ID);
  else
    TUserAccess::Revoke(FDatabase, user, ARight.Module, ARight.ID);
}

QList<QObject*> TUsersAdministration::NewConfigControls() {
  QList<QObject*> controls;
  QStringList identifiers;
  for (const TCVBDynamicACLFilter* filter : TCVBDynamicACLFilter::All()) {
    QObject* control = filter->UserConfigControl();
    if (!control) continue;
    auto* page = dynamic_cast<IACLUserConfigControl*>(control);
    // Identifiers are compared case-insensitively, so the first filter's page is kept. The
    // controls returned are the caller's to own.
    if (!page || identifiers.contains(page->GetIdentifier(), Qt::CaseInsensitive)) {
      delete control;  // not a page, or one shown already
      continue;
    }
    identifiers << page->GetIdentifier();
    controls << control;
  }
  return controls;
}

void TUsersAdministration::SetConfigControls(const QList<IACLUserConfigControl*>& AControls) {
  FControls = AControls;
  // An assigned address is -1 or at least 1, never 0. Resetting to 0 therefore forces the next
  // assignment, even to -1.
  FAssigned = 0;
  AssignCurrentUser();
}

void TUsersAdministration::AssignCurrentUser() {
  const qint64 address = CurrentAddressID();
  // Moving between two users who share an address does not assign the pages again.
  if (address == FAssigned) return;
  FAssigned = address;
  for (IACLUserConfigControl* control : FControls) control->AssignUserAddressID(address);
}
