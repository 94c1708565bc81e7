/*
 * Checks the address book against a test database: the list's search and group filter, presetting
 * and saving a new address, the edit right, unique customer numbers, the installation's company
 * address and reading groups through the ACL filter. SetUp sets the host database and the English
 * language override, then seeds two groups, three addresses and their assignments. It then adds a
 * clerk with the edit right and makes the clerk's TUserAccess current. TearDown undoes these in
 * reverse. Tests that change the clerk's rights build a new TUserAccess afterwards and make it
 * current again.
 */
#include "TestDatabase.h"
#include "host/data/ClientSQL.h"
#include "host/data/DatabaseRefusal.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBDynamicACLFilter.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/UserAccess.h"
#include "host/framework/UserRights.h"
#include "host/modules/AddressBook.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/rtl/Exceptions.h"

#include <memory>

namespace {

// Eva Kunde (Wien, customer), Max Muster (Graz, adviser), the insurer Aurum (Graz); the clerk may change
// addresses unless a test takes the right away.
class AddressBookTest : public DbTest {
protected:
  QStringList Catalogues() const override {
    return {QStringLiteral(":/nwm/catalogue/framework.json"), QStringLiteral(":/nwm/catalogue/users.json"),
            QStringLiteral(":/nwm/catalogue/addresses.json")};
  }
  void SetUp() override {
    DbTest::SetUp();
    SetHostDatabase(&db());
    // Fixes the language so that the refusal and problem texts below can be compared in English.
    TCVBLang::SetLanguageOverride(QStringLiteral("en"));
    Customers = Insert("adr_assignments", {{"descr", "Customers"}});
    Advisers = Insert("adr_assignments", {{"descr", "Advisers"}});
    Eva = Insert("adresses", {{"firstname", "Eva"}, {"name", "Kunde"}, {"city", "Wien"}, {"custnumber", "K-1"}});
    Max = Insert("adresses", {{"firstname", "Max"}, {"name", "Muster"}, {"city", "Graz"}, {"snumber", "S-9"}});
    // Aurum is marked as a company, which the company test relies on to show that the mark alone
    // does not make it the installation's company.
    Aurum = Insert("adresses", {{"companyname", "Aurum Insurance"}, {"iscompany", true}, {"city", "Graz"}});
    Insert("adr_addressassignments", {{"addressid", Eva}, {"assignmentid", Customers}});
    Insert("adr_addressassignments", {{"addressid", Max}, {"assignmentid", Advisers}});
    Clerk = TUserAccess::AddUser(db(), QStringLiteral("clerk"), false);
    // The grant comes before the TUserAccess below is built for the clerk.
    TUserAccess::Grant(db(), Clerk, AddressRights::Module(), AddressRights::Edit);
    Access = std::make_unique<TUserAccess>(db(), Clerk);
    TUserAccess::SetCurrent(Access.get());
  }
  void TearDown() override {
    // The current access is cleared before Access is freed, so the static never points to a
    // destroyed object.
    TUserAccess::SetCurrent(nullptr);
    Access.reset();
    TCVBLang::SetLanguageOverride(QString());
    SetHostDatabase(nullptr);
    DbTest::TearDown();
  }
  // Execute's result is returned as the new row's id. The ids in SetUp come from here and are
  // later compared with list row ids.
  qint64 Insert(const QString& table, const QVariantMap& values) {
    TClientSQL sql(db(), table, csaInsert);
    for (auto it = values.begin(); it != values.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // Refreshes first, so the search and group just set take effect. The ids are sorted, so
  // expectations do not depend on the list's order.
  QList<qint64> Listed(TAddressList& AList) {
    AList.Refresh();
    QList<qint64> ids;
    for (int row = 0; row < AList.Rows().RecordCount(); ++row) ids << AList.RowID(row);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // Set to -1 until SetUp fills them in.
  qint64 Customers = -1, Advisers = -1, Eva = -1, Max = -1, Aurum = -1, Clerk = -1;
  std::unique_ptr<TUserAccess> Access;
};

// The search covers names, company names, the city and both numbers, without regard to case: "s-9"
// finds "S-9". Several words must all match, so "eva graz" finds nothing. A group of -1 lists
// every group, and a group combines with the search.
TEST_F(AddressBookTest, TheListIsSearchedByNameNumberAndCityAndFilteredByGroup) {
  TAddressList list(db());
  const struct {
    const char* Search;
    qint64 Group;
    QList<qint64> Expected;
  } cases[] = {
      {"", -1, {Eva, Max, Aurum}},      {"graz", -1, {Max, Aurum}},  {"K-1", -1, {Eva}},   {"s-9", -1, {Max}},
      {"aurum", -1, {Aurum}},           {"eva wien", -1, {Eva}},     {"eva graz", -1, {}}, {"", Customers, {Eva}},
      {"graz", Advisers, {Max}},        {"graz", Customers, {}},
  };
  for (const auto& c : cases) {
    list.SetSearchText(QLatin1String(c.Search));
    list.SetGroup(c.Group);
    EXPECT_EQ(Listed(list), c.Expected) << c.Search << " in group " << c.Group;
  }
  QStringList groups;
  for (const TAddressGroup& group : list.Groups()) groups << group.Caption;
  // Groups come sorted by caption: Advisers before Customers, although Customers was inserted
  // first.
  EXPECT_EQ(groups, (QStringList{"Advisers", "Customers"}));
}

TEST_F(AddressBookTest, ANewAddressIsStoredWithItsGroupOnlyWhenNamed) {
  const auto count = [this] { return TableRows(db(), QStringLiteral("adresses"), {"id"}).size(); };
  const int before = count();
  {
    TNewAddress address(db());
    // "@name=Neu" sets the name field, and "group=customers" finds the Customers group despite the
    // case. The unknown key is passed over without an error.
    address.Preset({QStringLiteral("@name=Neu"), QStringLiteral("group=customers"), QStringLiteral("unknown=1")});
    EXPECT_EQ(address.Row().Value(QStringLiteral("name")).toString(), QStringLiteral("Neu"));
    EXPECT_EQ(address.Group(), Customers);
    address.SetCompany(true);
    EXPECT_EQ(address.Problem(), QStringLiteral("Please enter the company's name."));
    // A company without a name is reported by Problem(), and Save then throws before anything is
    // stored.
    EXPECT_THROW(address.Save(), EQVUserMessageException);
    EXPECT_EQ(count(), before) << "nothing stored";
    address.SetCompany(false);
    address.Row().SetValue(QStringLiteral("city"), QStringLiteral("Linz"));
    const qint64 id = address.Save();
    // TableRows joins a row's values with blanks. The last row is the address just saved, a person
    // again.
    EXPECT_EQ(TableRows(db(), QStringLiteral("adresses"), {"id", "name", "city", "iscompany"}).last(), QStringLiteral("%1 Neu Linz false").arg(id));
    EXPECT_TRUE(TableRows(db(), QStringLiteral("adr_addressassignments"), {"addressid", "assignmentid"})
                    .contains(QStringLiteral("%1 %2").arg(id).arg(Customers)));
  }
  // A company's name presets a company; nothing is stored when the dialog goes unsaved.
  {
    TNewAddress address(db());
    address.Preset({QStringLiteral("companyname=Sicher AG")});
    EXPECT_TRUE(address.Company());
    EXPECT_TRUE(address.Problem().isEmpty());
  }
  EXPECT_EQ(count(), before + 1);
}

TEST_F(AddressBookTest, WithoutTheRightNothingIsStoredAndTheRefusalNamesIt) {
  TUserAccess::Revoke(db(), Clerk, AddressRights::Module(), AddressRights::Edit);
  Access = std::make_unique<TUserAccess>(db(), Clerk);
  TUserAccess::SetCurrent(Access.get());
  // With the right revoked, MayEdit is false and the refusal text names "Edit addresses".
  EXPECT_FALSE(AddressRights::MayEdit());
  EXPECT_TRUE(AddressRights::EditRefusal().contains(QStringLiteral("Edit addresses"))) << AddressRights::EditRefusal().toStdString();
  TNewAddress address(db());
  address.Row().SetValue(QStringLiteral("name"), QStringLiteral("Neu"));
  EXPECT_THROW(address.Save(), EQVUserMessageException);
  // Still only the three seeded addresses.
  EXPECT_EQ(TableRows(db(), QStringLiteral("adresses"), {"id"}).size(), 3);
}

// A customer number is one address's: another address's number, written with other case or blanks, is
// refused at the data layer whatever writes it (a new address, an edit, a statement), naming the field;
// nothing is stored and the new address keeps what was entered. Empty numbers repeat; an address keeps its
// own number when it is written again.
TEST_F(AddressBookTest, ACustomerNumberIsOneAddresss) {
  const auto count = [this] { return TableRows(db(), QStringLiteral("adresses"), {"id"}).size(); };
  const int before = count();
  TNewAddress taken(db());
  taken.Row().SetValue(QStringLiteral("name"), QStringLiteral("Neu"));
  // " k-1 " collides with Eva's "K-1", since the comparison ignores case and surrounding blanks.
  taken.Row().SetValue(QStringLiteral("custnumber"), QStringLiteral(" k-1 "));
  try {
    taken.Save();
    ADD_FAILURE() << "stored";
  } catch (const EDatabaseRefusal& e) {
    EXPECT_EQ(e.Kind(), EDatabaseRefusal::drUnique);
    EXPECT_EQ(e.Field(), QStringLiteral("custnumber"));
    // The refusal's message names the row that already holds the number.
    EXPECT_TRUE(e.Message().contains(QStringLiteral("row %1").arg(Eva))) << e.Message().toStdString();
  }
  EXPECT_EQ(count(), before);
  // The refused address stays in insert state with its values, so correcting the number and saving
  // again works.
  EXPECT_EQ(taken.Row().State(), rsInsert);
  taken.Row().SetValue(QStringLiteral("custnumber"), QStringLiteral("K-2"));
  EXPECT_GT(taken.Save(), 0);
  // Two addresses with an empty customer number are both stored.
  for (int i = 0; i < 2; ++i) EXPECT_GT(Insert("adresses", {{"name", "Leer"}, {"custnumber", ""}}), 0) << "an empty number repeats";

  TQVRecordSet rows(db(), QStringLiteral("adresses"));
  rows.Open();
  ASSERT_TRUE(rows.Locate(QStringLiteral("id"), Max));
  rows.Edit();
  rows.SetValue(QStringLiteral("custnumber"), QStringLiteral("K-1"));
  // Giving Max Eva's number through a record set edit is refused at Post as well.
  EXPECT_THROW(rows.Post(), EDatabaseRefusal);
  // Cancel drops the refused edit so the record set can move to another row.
  rows.Cancel();
  ASSERT_TRUE(rows.Locate(QStringLiteral("id"), Eva));
  rows.Edit();
  rows.SetValue(QStringLiteral("custnumber"), QStringLiteral("k-1"));
  rows.SetValue(QStringLiteral("city"), QStringLiteral("Linz"));
  // Eva writing her own number again, in other case, is not a collision.
  EXPECT_NO_THROW(rows.Post()) << "her own number";
  // The new address was stored with the corrected number K-2.
  EXPECT_TRUE(TableRows(db(), QStringLiteral("adresses"), {"id", "custnumber"}).contains(QStringLiteral("%1 K-2").arg(taken.SavedID())));
}

// The installation's company is the address an administrator names, never the first address marked as a
// company; none named, or the address named gone, is no company, and the text says where it is named.
TEST_F(AddressBookTest, TheCompanyIsTheAddressAnAdministratorNames) {
  EXPECT_EQ(TAdrivoPlugin::CompanyAddressID(db()), -1) << "Aurum is marked as a company, and is none";
  EXPECT_TRUE(TAdrivoPlugin::CompanyMissingText(db()).contains(QStringLiteral("not set"))) << TAdrivoPlugin::CompanyMissingText(db()).toStdString();
  EXPECT_TRUE(TAdrivoPlugin::CompanyMissingText(db()).contains(QStringLiteral("\"Sales / Sales accounts\", page \"Company\"")));
  // Naming the company takes an administrator, so the clerk is refused until made one.
  EXPECT_THROW(TAdrivoPlugin::SetCompanyAddressID(db(), Max), ERightMissing) << "the clerk is no administrator";
  TUserAccess::SetAdministrator(db(), Clerk, true);
  TAdrivoPlugin::SetCompanyAddressID(db(), Max);
  EXPECT_EQ(TAdrivoPlugin::CompanyAddressID(db()), Max);
  EXPECT_TRUE(TAdrivoPlugin::CompanyMissingText(db()).isEmpty());
  TClientSQL gone(db(), QStringLiteral("adresses"), csaDelete);
  gone.Filters().AddFilter(QStringLiteral("id"), Max);
  gone.Execute();
  EXPECT_EQ(TAdrivoPlugin::CompanyAddressID(db()), -1);
  EXPECT_TRUE(TAdrivoPlugin::CompanyMissingText(db()).contains(QStringLiteral("no longer exists")));
}

// Whoever reads the addresses reads their groups for the list's filter: here by the CRM's right, without
// "Read addresses".
TEST_F(AddressBookTest, TheGroupsAreReadWithTheRightsThatReadTheAddresses) {
  TUserAccess::Revoke(db(), Clerk, AddressRights::Module(), AddressRights::Edit);
  TUserAccess::Grant(db(), Clerk, TGUID("{FBDE4E2E-A1D4-441A-B7A0-F49E10024941}"), 100);
  Access = std::make_unique<TUserAccess>(db(), Clerk);
  TUserAccess::SetCurrent(Access.get());
  TCVBDynamicACLFilter::Install(db());  // the rights asked as the client asks them
  ASSERT_TRUE(db().MayRead(QStringLiteral("adresses")));
  ASSERT_FALSE(db().MayRead(QStringLiteral("adr_assignments")));
  TAddressList list(db());
  EXPECT_EQ(list.Groups().size(), 2);
  list.SetGroup(Customers);
  EXPECT_EQ(Listed(list), QList<qint64>{Eva});
}

}  // namespace
