/*
 * Tests the address module's search by name and by criteria, its quick-search mode and the
 * identifying text of an address, against a test database filled in SetUp. Each test starts from
 * four inserted addresses and one birthday row. SetUp sets the host database before it builds the
 * plugin, and TearDown clears it only after destroying the plugin. ByName wraps the plugin's
 * SearchByName and also checks that its boolean result agrees with whether any ids came back. Name
 * cases run both through the plugin and through a TAddressNameSearch batch, and the two must give
 * the same ids.
 */
#include "TestDatabase.h"
#include "host/data/ClientSQL.h"
#include "host/data/RecordText.h"
#include "host/framework/HostDatabase.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/QVFilterHandlerClient.h"
#include "host/modules/AddressImport.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"

#include <QVariantMap>

namespace {
// The category in which SetUp links "AUR" to Aurum; a search under another category id does not
// see that link.
const QString Category = QStringLiteral("{083A2813-14ED-4A5F-817B-53E481172313}");

// Eva Kunde twice (Vienna and Graz, one born 1980-05-04), the company "Business AG" whose contact is Max
// Muster, the insurer "Aurum Insurance" linked as "AUR" in the category.
class AddressSearchTest : public DbTest {
protected:
  QStringList Catalogues() const override {
    return {QStringLiteral(":/nwm/catalogue/framework.json"), QStringLiteral(":/nwm/catalogue/addresses.json")};
  }

  void SetUp() override {
    DbTest::SetUp();
    // Set before the plugin is constructed and reset only after it is destroyed in TearDown, so
    // the plugin has a host database for its whole life.
    SetHostDatabase(&db());
    Eva = Insert("adresses", {{"firstname", "Eva"}, {"name", "Kunde"}, {"adress", "Ring 1"}, {"zip", "1010"}, {"city", "Wien"},
                              {"insnumber", "I-1"}, {"snumber", "S-1"}});
    // Eva2 has the same first and last name as Eva but no street, so the address and city criteria
    // tell the two apart.
    Eva2 = Insert("adresses", {{"firstname", "Eva"}, {"name", "Kunde"}, {"zip", "8010"}, {"city", "Graz"}, {"custnumber", "K 7"}});
    Business = Insert("adresses", {{"companyname", "Business AG"}, {"firstname", "Max"}, {"name", "Muster"}});
    Aurum = Insert("adresses", {{"companyname", "Aurum Insurance"}});
    // The birthday is a separate detail row keyed by the address id, and only Eva has one, so the
    // birthday criterion keeps Eva and drops Eva2.
    Insert("adrivo_addresses_det", {{"id", Eva}, {"birthday", EncodeDate(1980, 5, 4)}});
    Addresses = std::make_unique<TAdrivoPlugin>(this);
    // With this link "AUR" finds Aurum, but only under Category; ByNameInACategory removes the
    // link again at its end.
    Addresses->AddCategoryName(Category, QStringLiteral("AUR"), Aurum);
  }
  void TearDown() override {
    // The reverse of SetUp: the plugin goes first, then the host database is cleared.
    Addresses.reset();
    SetHostDatabase(nullptr);
    DbTest::TearDown();
  }
  // Adds each map entry as a field of one inserted row and returns Execute's result, which the
  // tests use as the new row's id.
  qint64 Insert(const QString& table, const QVariantMap& values) {
    TClientSQL sql(db(), table, csaInsert);
    for (auto it = values.begin(); it != values.end(); ++it)
      sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // Criteria default to none; the EXPECT makes every call also check that SearchByName returns
  // true exactly when ids is non-empty.
  QList<qint64> ByName(const QString& name, const QVariantMap& criteria = {}) {
    QList<qint64> ids;
    const bool found = Addresses->SearchByName(name, Category, criteria, ids);
    EXPECT_EQ(found, !ids.isEmpty());
    return ids;
  }

  std::unique_ptr<TAdrivoPlugin> Addresses;
  // -1 until SetUp stores the inserted ids.
  qint64 Eva = -1, Eva2 = -1, Business = -1, Aurum = -1;
};

// A match needs the whole name, so a last name alone finds nothing, while case and extra spaces
// are ignored, as " eva  kunde " shows; criteria then narrow the two Evas down.
TEST_F(AddressSearchTest, ByNameInACategory) {
  const struct {
    const char* Name;
    QString Text;
    QVariantMap Criteria;
    QList<qint64> Found;
  } cases[] = {
      {"the link, in any case", QStringLiteral("aur"), {}, {Aurum}},
      {"the name where no link has it", QStringLiteral("AURUM   insurance"), {}, {Aurum}},
      {"first and last name: both Evas", QStringLiteral(" eva  kunde "), {}, {Eva, Eva2}},
      {"company name alone", QStringLiteral("business ag"), {}, {Business}},
      {"the three joined", QStringLiteral("Business AG Max Muster"), {}, {Business}},
      {"contact's names", QStringLiteral("Max Muster"), {}, {Business}},
      {"last name alone is no match", QStringLiteral("Kunde"), {}, {}},
      {"zip", QStringLiteral("Eva Kunde"), {{"zip", "8010"}}, {Eva2}},
      {"address and city", QStringLiteral("Eva Kunde"), {{"adress", "ring  1"}, {"city", "WIEN"}}, {Eva}},
      {"birthday", QStringLiteral("Eva Kunde"), {{"birthday", EncodeDate(1980, 5, 4)}}, {Eva}},
      {"insurance number", QStringLiteral("Eva Kunde"), {{"insnumber", "I-1"}}, {Eva}},
      {"a criterion nobody meets", QStringLiteral("Eva Kunde"), {{"ahvinsnumber", "756"}}, {}},
      {"empty name", QString(), {}, {}},
  };
  // A batch of searches answers the same from the names read once.
  TAddressNameSearch batch(Category);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ByName(c.Text, c.Criteria), c.Found);
    QList<qint64> ids;
    // The batch must agree with the plugin both in its return value and in the ids it fills.
    EXPECT_EQ(batch.SearchByName(c.Text, c.Criteria, ids), !c.Found.isEmpty());
    EXPECT_EQ(ids, c.Found);
  }
  // Outside the category only names count.
  QList<qint64> ids;
  // Under a category other than Category the AUR link does not apply, and no address is named AUR,
  // so both searches fail.
  EXPECT_FALSE(Addresses->SearchByName(QStringLiteral("AUR"), QStringLiteral("{00000000-0000-0000-0000-000000000000}"), {}, ids));
  EXPECT_FALSE(TAddressNameSearch(QStringLiteral("{00000000-0000-0000-0000-000000000000}")).SearchByName(QStringLiteral("AUR"), {}, ids));
  // An unknown criterion field throws, unlike a known field that no address meets, which simply
  // finds nothing.
  EXPECT_THROW(ByName(QStringLiteral("Eva Kunde"), {{"shoesize", "42"}}), Exception);
  EXPECT_THROW(batch.SearchByName(QStringLiteral("Eva Kunde"), {{"shoesize", "42"}}, ids), Exception);
  // Umlauts ignore case as well.
  const qint64 oe = Insert("adresses", {{"firstname", "Ölga"}, {"name", "Ärger"}});
  // A new TAddressNameSearch is built because Ölga was inserted after batch read its names.
  EXPECT_TRUE(TAddressNameSearch(Category).SearchByName(QStringLiteral("ölga ärger"), {}, ids));
  EXPECT_EQ(ids, QList<qint64>{oe});
  // A link removed: the linked name finds nothing any more.
  Addresses->RemoveCategoryName(Category, QStringLiteral("AUR"), Aurum);
  EXPECT_FALSE(Addresses->SearchByName(QStringLiteral("AUR"), Category, {}, ids));
}

// The module's quick-search mode by name, offered (as default) on the addresses and their look-up: a name
// begun by the text or by each of its words, or a name linked to the address, only while the link exists.
TEST_F(AddressSearchTest, TheNameSearchModeOfAddressLists) {
  // Each of the two lists has exactly one quick-search mode, the name mode, marked as default; the
  // category-names table has none.
  const TGUID mode = TAddressModule::NameSearchMode();
  for (const QString& list : {QStringLiteral("adresses"), QStringLiteral("adrivo_simpleadr_lookup")}) {
    const QList<TQuickSearchMode> modes = TQuickSearch::Modes(db(), list);
    ASSERT_EQ(modes.size(), 1) << list.toStdString();
    EXPECT_EQ(modes[0].Item().Identifier, mode);
    EXPECT_TRUE(modes[0].Item().UseAsDefault);
  }
  EXPECT_TRUE(TQuickSearch::Modes(db(), QStringLiteral("adr_categorynames")).isEmpty());
  // Applies the mode's filter for AText to a fresh record set of AList, orders it by id so the
  // result compares with the expected lists, and returns the ids in that order.
  const auto found = [&](const QString& AList, const QString& AText) {
    TQVRecordSet rows(db(), AList);
    TQuickSearch::Apply(db(), AList, mode, AText, rows.Filters());
    rows.AddOrder(QStringLiteral("id"));
    rows.Open();
    QList<qint64> ids;
    for (rows.First(); !rows.Eof(); rows.Next()) ids << rows.AsInteger(QStringLiteral("id"));
    return ids;
  };
  // Gives Eva2 a linked name for the "a linked name" case; it is removed again after the cases.
  Addresses->AddCategoryName(Category, QStringLiteral("Big Spender"), Eva2);
  const struct {
    const char* Name;
    QString Text;
    QList<qint64> Found;
  } cases[] = {
      {"first and last name", QStringLiteral("eva  kunde"), {Eva, Eva2}},
      {"swapped, in capitals", QStringLiteral("KUNDE EVA"), {Eva, Eva2}},
      {"a company name begun", QStringLiteral("Busi"), {Business}},
      {"a whole company name", QStringLiteral("Aurum Insurance"), {Aurum}},
      {"the contact's last name", QStringLiteral("muster"), {Business}},
      {"words of different addresses", QStringLiteral("Kunde Max"), {}},
      {"a linked name", QStringLiteral("big spender"), {Eva2}},
  };
  // Each case must give the same ids on the address table and on its look-up list.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(found(QStringLiteral("adresses"), c.Text), c.Found);
    EXPECT_EQ(found(QStringLiteral("adrivo_simpleadr_lookup"), c.Text), c.Found);
  }
  Addresses->RemoveCategoryName(Category, QStringLiteral("Big Spender"), Eva2);
  EXPECT_TRUE(found(QStringLiteral("adresses"), QStringLiteral("Big Spender")).isEmpty()) << "the link is gone";
  // Destroying the only plugin also removes the mode from the address list.
  Addresses.reset();
  EXPECT_TRUE(TQuickSearch::Modes(db(), QStringLiteral("adresses")).isEmpty()) << "the mode goes with the last accessor";
}

// Criteria alone ignore case and extra spaces ("s-1", "K  7"); several criteria must all hold on
// one address, and an empty set of criteria finds nothing.
TEST_F(AddressSearchTest, ByCriteriaAlone) {
  QList<qint64> ids;
  EXPECT_TRUE(Addresses->SearchByCriteria({{"snumber", "s-1"}}, ids));
  EXPECT_EQ(ids, QList<qint64>{Eva});
  EXPECT_TRUE(Addresses->SearchByCriteria({{"custnumber", "K  7"}}, ids));
  EXPECT_EQ(ids, QList<qint64>{Eva2});
  EXPECT_FALSE(Addresses->SearchByCriteria({{"snumber", "S-1"}, {"custnumber", "K 7"}}, ids));
  EXPECT_FALSE(Addresses->SearchByCriteria({}, ids));
}

TEST_F(AddressSearchTest, IdentifyingTextOfARecord) {
  // A person by name, first name and town, a company by its name.
  EXPECT_EQ(GetRecordIdentText(db(), QStringLiteral("adresses"), Eva), QStringLiteral("Kunde, Eva (Wien)"));
  EXPECT_EQ(GetRecordIdentText(db(), QStringLiteral("adresses"), Aurum), QStringLiteral("Aurum Insurance"));
  // An id with no row gives an empty text.
  EXPECT_EQ(GetRecordIdentText(db(), QStringLiteral("adresses"), 999), QString());
}
}  // namespace
