#include "TestDatabase.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/UserAccess.h"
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
    TCVBLang::SetLanguageOverride(QStringLiteral("en"));
    Customers = Insert("adr_assignments", {{"descr", "Customers"}});
    Advisers = Insert("adr_assignments", {{"descr", "Advisers"}});
    Eva = Insert("adresses", {{"firstname", "Eva"}, {"name", "Kunde"}, {"city", "Wien"}, {"custnumber", "K-1"}});
    Max = Insert("adresses", {{"firstname", "Max"}, {"name", "Muster"}, {"city", "Graz"}, {"snumber", "S-9"}});
    Aurum = Insert("adresses", {{"companyname", "Aurum Insurance"}, {"iscompany", true}, {"city", "Graz"}});
    Insert("adr_addressassignments", {{"addressid", Eva}, {"assignmentid", Customers}});
    Insert("adr_addressassignments", {{"addressid", Max}, {"assignmentid", Advisers}});
    Clerk = TUserAccess::AddUser(db(), QStringLiteral("clerk"), false);
    TUserAccess::Grant(db(), Clerk, AddressRights::Module(), AddressRights::Edit);
    Access = std::make_unique<TUserAccess>(db(), Clerk);
    TUserAccess::SetCurrent(Access.get());
  }
  void TearDown() override {
    TUserAccess::SetCurrent(nullptr);
    Access.reset();
    TCVBLang::SetLanguageOverride(QString());
    SetHostDatabase(nullptr);
    DbTest::TearDown();
  }
  qint64 Insert(const QString& table, const QVariantMap& values) {
    TClientSQL sql(db(), table, csaInsert);
    for (auto it = values.begin(); it != values.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  QList<qint64> Listed(TAddressList& AList) {
    AList.Refresh();
    QList<qint64> ids;
    for (int row = 0; row < AList.Rows().RecordCount(); ++row) ids << AList.RowID(row);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  qint64 Customers = -1, Advisers = -1, Eva = -1, Max = -1, Aurum = -1, Clerk = -1;
  std::unique_ptr<TUserAccess> Access;
};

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
  EXPECT_EQ(groups, (QStringList{"Advisers", "Customers"}));
}

TEST_F(AddressBookTest, ANewAddressIsStoredWithItsGroupOnlyWhenNamed) {
  const auto count = [this] { return TableRows(db(), QStringLiteral("adresses"), {"id"}).size(); };
  const int before = count();
  {
    TNewAddress address(db());
    address.Preset({QStringLiteral("@name=Neu"), QStringLiteral("group=customers"), QStringLiteral("unknown=1")});
    EXPECT_EQ(address.Row().Value(QStringLiteral("name")).toString(), QStringLiteral("Neu"));
    EXPECT_EQ(address.Group(), Customers);
    address.SetCompany(true);
    EXPECT_EQ(address.Problem(), QStringLiteral("Please enter the company's name."));
    EXPECT_THROW(address.Save(), EQVUserMessageException);
    EXPECT_EQ(count(), before) << "nothing stored";
    address.SetCompany(false);
    address.Row().SetValue(QStringLiteral("city"), QStringLiteral("Linz"));
    const qint64 id = address.Save();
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
  EXPECT_FALSE(AddressRights::MayEdit());
  EXPECT_TRUE(AddressRights::EditRefusal().contains(QStringLiteral("Edit addresses"))) << AddressRights::EditRefusal().toStdString();
  TNewAddress address(db());
  address.Row().SetValue(QStringLiteral("name"), QStringLiteral("Neu"));
  EXPECT_THROW(address.Save(), EQVUserMessageException);
  EXPECT_EQ(TableRows(db(), QStringLiteral("adresses"), {"id"}).size(), 3);
}

}  // namespace
