/*
 * Backs the address module's list and new-address entry with record sets on "adresses", and
 * answers the module's edit right. The list clears and rebuilds its filters from the search words
 * and the group before every load, and reads group links inside a read scope when the user may
 * read addresses. A new address lives on one appended row that a window edits. Preset fills that
 * row from text lines, Problem checks it, and Save posts it with its group link in one
 * transaction. Both classes get their groups from AddressGroups.
 */
#include "host/modules/AddressBook.h"

#include "host/data/AccessScope.h"
#include "host/data/Catalogue.h"
#include "host/data/CatalogueSchema.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/CVBLang.h"
#include "host/framework/UserRights.h"
#include "host/rtl/Exceptions.h"

#include <algorithm>
#include <optional>

namespace {
// Picks the German text when the active language is "de", and the English one for any other
// language.
QString Tr(const char* ADe, const char* AEn) { return QString::fromUtf8(TCVBLang::ActiveLanguage() == u"de" ? ADe : AEn); }
}  // namespace

const TGUID& AddressRights::Module() {
  static const TGUID module("{5C3A6E1D-8B2F-4C7A-9E41-2D6F0B8A7C15}");
  return module;
}

// TUserRights is asked for this module's right number Edit (100).
bool AddressRights::MayEdit() { return TUserRights::Held(Module(), Edit); }

QString AddressRights::EditRefusal() {
  // Empty when the right is held; otherwise TUserRights words the refusal and is also given the
  // module's read-only text.
  return MayEdit() ? QString() : TUserRights::MissingText(Module(), Edit, Tr("Adressen sind schreibgeschützt", "Addresses are read-only"));
}

QList<TAddressGroup> AddressGroups(TDatabase& ADatabase) {
  // The groups are read with the rights that read the addresses: whoever reads the addresses narrows them
  // by group (the clerk who reads partners' addresses by the sales accounts' right too).
  std::optional<TDoorReadScope> door;
  // The scope opens only when "adresses" may be read, and it lasts until the function returns, so
  // it covers the read below.
  if (ADatabase.MayRead(QStringLiteral("adresses"))) door.emplace();
  TQVRecordSet rows(ADatabase, QStringLiteral("adr_assignments"));
  rows.SetSelectFields({QStringLiteral("id"), QStringLiteral("descr")});
  rows.AddOrder(QStringLiteral("descr"));
  rows.Open();
  QList<TAddressGroup> groups;
  // The rows come back ordered by caption, so the list is alphabetical; an empty table gives an
  // empty list.
  for (int row = 0; row < rows.RecordCount(); ++row)
    groups.append({rows.Value(row, QStringLiteral("id")).toLongLong(), rows.Value(row, QStringLiteral("descr")).toString()});
  return groups;
}

// The list.

const QStringList TAddressList::Columns = {QStringLiteral("name"),     QStringLiteral("firstname"), QStringLiteral("companyname"),
                                           QStringLiteral("adress"),   QStringLiteral("zip"),       QStringLiteral("city"),
                                           QStringLiteral("custnumber")};

TAddressList::TAddressList(TDatabase& ADatabase) : FDatabase(ADatabase), FRows(std::make_unique<TQVRecordSet>(ADatabase, QStringLiteral("adresses"))) {
  FRows->AddOrder(QStringLiteral("name"));
  FRows->AddOrder(QStringLiteral("companyname"));
  // Runs before every load. The filters are cleared and rebuilt from the current search text and
  // group, so SetSearchText and SetGroup take effect only at the next Refresh. Each word adds its
  // own like filter: "anna berlin" needs "%anna%" and "%berlin%" each to match one of the six
  // fields.
  FRows->OnBeforeLoad = [this](TQVCustomRecordSet* ASender) {
    TDBSchemaFilters& filters = ASender->Filters();
    filters.Clear();
    for (const QString& word : FSearch.split(u' ', Qt::SkipEmptyParts))
      filters.AddMultiFieldLikeFilter(u'%' + word + u'%', {QStringLiteral("name"), QStringLiteral("firstname"), QStringLiteral("companyname"),
                                                           QStringLiteral("custnumber"), QStringLiteral("snumber"), QStringLiteral("city")});
    // A group adds a sub-select: only ids that appear as addressid in links whose assignmentid is
    // the group.
    if (FGroup > 0)
      filters.AddSubSelectFilter(QStringLiteral("id"), QStringLiteral("adr_addressassignments"), QStringLiteral("addressid"))
          .AddFilter(QStringLiteral("assignmentid"), FGroup);
  };
}

TAddressList::~TAddressList() = default;

// simplified trims the text and collapses runs of white space into one space, so the split in the
// load handler gets one word per part.
void TAddressList::SetSearchText(const QString& AText) { FSearch = AText.simplified(); }

// Zero and negative ids both mean every address and are stored as -1, which the load handler and
// Refresh test with > 0.
void TAddressList::SetGroup(qint64 AGroupID) { FGroup = AGroupID > 0 ? AGroupID : -1; }

QList<TAddressGroup> TAddressList::Groups() const { return AddressGroups(FDatabase); }

int TAddressList::Refresh() {
  // The group narrows the addresses read: its links are read with the rights that read the addresses, as
  // the groups are.
  std::optional<TDoorReadScope> door;
  // Only a chosen group reads "adr_addressassignments", so only then is the scope opened. It stays
  // open across the load on the next line.
  if (FGroup > 0 && FDatabase.MayRead(QStringLiteral("adresses"))) door.emplace();
  // The first call opens the set; later calls refresh it, and the load handler runs in both cases.
  FRows->Active() ? FRows->Refresh() : FRows->Open();
  return FRows->RecordCount();
}

qint64 TAddressList::RowID(int ARecNo) const {
  // Rows out of range, -1 included, answer -1 without touching the set.
  return ARecNo >= 0 && ARecNo < FRows->RecordCount() ? FRows->Value(ARecNo, QStringLiteral("id")).toLongLong() : -1;
}

// A linear scan: the first row holding the id wins, and -1 comes back when none does.
int TAddressList::RowOf(qint64 AAddressID) const {
  for (int row = 0; row < FRows->RecordCount(); ++row)
    if (RowID(row) == AAddressID) return row;
  return -1;
}

// A new address.

QStringList TNewAddress::Fields(bool ACompany) {
  // Fields(true) gives companyname, adress, zip, city, custnumber; Fields(false) starts with name,
  // firstname instead.
  QStringList fields = ACompany ? QStringList{QStringLiteral("companyname")} : QStringList{QStringLiteral("name"), QStringLiteral("firstname")};
  fields << QStringLiteral("adress") << QStringLiteral("zip") << QStringLiteral("city") << QStringLiteral("custnumber");
  return fields;
}

TNewAddress::TNewAddress(TDatabase& ADatabase)
    : FDatabase(ADatabase), FRow(std::make_unique<TQVRecordSet>(ADatabase, QStringLiteral("adresses"))) {
  FRow->SetFilter(QStringLiteral("id"), -1);  // no row read: the window edits the new one alone
  FRow->Open();
  // Append starts the one row that every edit, Preset and Save work on. Setting iscompany to false
  // makes a new address a person until told otherwise.
  FRow->Append();
  FRow->SetValue(QStringLiteral("iscompany"), false);
}

TNewAddress::~TNewAddress() {
  // Only a row still being appended is cancelled, so an entry that was never saved leaves nothing
  // behind in the set.
  if (FRow->State() == rsInsert) FRow->Cancel();
}

void TNewAddress::Preset(const QStringList& ALines) {
  const TCatalogueSchema& schema = FDatabase.Catalogue().Schema(QStringLiteral("adresses"));
  for (const QString& line : ALines) {
    // equals <= 0 skips lines with no "=" and lines that start with it. "@zip= 10115" gives field
    // "zip" and the untrimmed value " 10115". "iscompany=TRUE" makes a company.
    const int equals = line.indexOf(u'=');
    if (equals <= 0) continue;
    QString field = line.left(equals).trimmed();
    if (field.startsWith(u'@')) field = field.mid(1);
    const QString value = line.mid(equals + 1);
    if (field.compare(QStringLiteral("group"), Qt::CaseInsensitive) == 0) {
      // Every group whose caption matches is taken, in caption order, so with duplicate captions
      // the last one wins; no match leaves the group unchanged.
      for (const TAddressGroup& group : Groups())
        if (group.Caption.compare(value.trimmed(), Qt::CaseInsensitive) == 0) FGroup = group.ID;
    } else if (field.compare(QStringLiteral("iscompany"), Qt::CaseInsensitive) == 0) {
      SetCompany(value.trimmed() == u"1" || value.trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0);
    } else if (field.compare(QStringLiteral("id"), Qt::CaseInsensitive) != 0 && schema.FindField(field)) {
      FRow->SetValue(field, value);
      // A company's name makes a company.
      if (field.compare(QStringLiteral("companyname"), Qt::CaseInsensitive) == 0 && !value.trimmed().isEmpty()) SetCompany(true);
    }
  }
}

bool TNewAddress::Company() const { return FRow->Value(QStringLiteral("iscompany")).toBool(); }

void TNewAddress::SetCompany(bool ACompany) {
  // A null iscompany reads as false, so the null check still lets SetCompany(false) write a real
  // false.
  if (Company() == ACompany && !FRow->IsNull(QStringLiteral("iscompany"))) return;
  FRow->SetValue(QStringLiteral("iscompany"), ACompany);
}

QList<TAddressGroup> TNewAddress::Groups() const { return AddressGroups(FDatabase); }

QString TNewAddress::Problem() const {
  // This check comes first, so every Save after a successful one is refused with this text.
  if (FSavedID > 0) return Tr("Die Adresse ist schon gespeichert.", "The address is stored already.");
  if (FRow->State() != rsInsert) throw Exception(QStringLiteral("The new address's row is no longer being appended"));
  // A company needs only its company name and a person only the last name; the names are trimmed,
  // so blank ones count as empty.
  if (Company()) {
    if (FRow->Value(QStringLiteral("companyname")).toString().trimmed().isEmpty())
      return Tr("Bitte geben Sie den Namen der Firma ein.", "Please enter the company's name.");
  } else if (FRow->Value(QStringLiteral("name")).toString().trimmed().isEmpty()) {
    return Tr("Bitte geben Sie den Namen ein.", "Please enter the last name.");
  }
  return {};
}

qint64 TNewAddress::Save() {
  // The right is checked before the content, so a user who lacks the right is told about the right
  // and not about missing fields.
  if (!AddressRights::MayEdit()) throw ERightMissing(AddressRights::EditRefusal());
  if (const QString problem = Problem(); !problem.isEmpty()) throw EQVUserMessageException(problem);
  // A person keeps no company name, a company no person's names it was not given.
  if (!Company()) FRow->SetValue(QStringLiteral("companyname"), QVariant());
  // The row and its group link are written in one transaction, which is committed only after both
  // posts.
  TScopedTransaction transaction(FDatabase);
  FRow->Post();
  // The id is read back from the posted row and becomes the link's addressid.
  const qint64 id = FRow->Value(QStringLiteral("id")).toLongLong();
  if (FGroup > 0) {
    TQVRecordSet link(FDatabase, QStringLiteral("adr_addressassignments"));
    link.SetFilter(QStringLiteral("id"), -1);
    link.Open();
    link.Append();
    link.SetValue(QStringLiteral("addressid"), id);
    link.SetValue(QStringLiteral("assignmentid"), FGroup);
    link.Post();
  }
  transaction.Commit();
  // FSavedID is set only after the commit, so a Save that raises leaves it at -1 and can be tried
  // again.
  FSavedID = id;
  return id;
}
