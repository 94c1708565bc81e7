// The person structure over its tables: loading with career levels, the level kinds, moves, and a
// stored boss cycle that every walk survives.
#include "plugins/src/shared/_PersonStructure.h"

#include "host/data/ClientSQL.h"
#include "host/rtl/Exceptions.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// Loaded as FSalesPersonTypeID, so only persons with this ptypeid enter a structure; the first
// test shows a person of type 99 left out.
constexpr qint64 SellingPartners = 7;

// Each helper writes or reads rows through TClientSQL, so a test can compare the loaded structure
// with the stored bossid column it was built from.
class PersonStructureTest : public DbTest {
protected:
  QStringList Catalogues() const override {
    return {QStringLiteral("host/modules/catalogue/addresses.json"), QStringLiteral("plugins/src/persons/data/catalogue.json"),
            QStringLiteral("plugins/src/persons/data/calculation.json")};
  }
  // Every map entry becomes one field of a single insert; Person takes Execute's answer for the
  // adresses schema as the new address id.
  qint64 Insert(const QString& ASchema, const QVariantMap& AValues) {
    TClientSQL sql(db(), ASchema, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // A person of type ptype with boss bossId; answers the address id.
  qint64 Person(const QString& AName, qint64 ABossID, qint64 APType = SellingPartners, int ALevel = 0) {
    // Load builds the caption as "name firstname", so "Low" comes back as "Low FLow".
    const qint64 id = Insert(QStringLiteral("adresses"), {{"name", AName}, {"firstname", QStringLiteral("F") + AName}});
    // A boss of 0 stores a person with no boss, which loads as top level.
    Insert(QStringLiteral("nwm_persons"), {{"adressid", id}, {"bossid", ABossID}, {"ptypeid", APType}});
    // This level is what kind 7 falls back to when the person has no nonzero career level (see the
    // table below).
    Insert(QStringLiteral("nwm_addressfields"), {{"addressid", id}, {"level", ALevel}});
    return id;
  }
  // Writes bossid straight into the table without going through the structure, so a test can store
  // a state AddFrontliner refuses, such as a boss cycle.
  void SetBoss(qint64 APerson, qint64 ABoss) {
    TClientSQL sql(db(), QStringLiteral("nwm_persons"), csaUpdate);
    sql.AddField(QStringLiteral("bossid"), ABoss);
    sql.Filters().AddFilter(QStringLiteral("adressid"), APerson);
    sql.Execute();
  }
  // A missing row gives 0: value(0) on an empty list yields an invalid QVariant, and its
  // toLongLong is 0.
  qint64 StoredBoss(qint64 APerson) {
    TClientSQL sql(db(), QStringLiteral("nwm_persons"), csaSelect);
    sql.AddField(QStringLiteral("bossid"));
    sql.Filters().AddFilter(QStringLiteral("adressid"), APerson);
    sql.Execute();
    return sql.Rows().value(0).value(0).toLongLong();
  }
  // The database and the type id must be set before LoadFromTable, which reads only persons of
  // that type.
  std::unique_ptr<TPersonStructure> Load() {
    auto structure = std::make_unique<TPersonStructure>();
    structure->FDatabase = &db();
    structure->FSalesPersonTypeID = SellingPartners;
    structure->LoadFromTable();
    return structure;
  }
};

TEST_F(PersonStructureTest, LoadsTheTreeWithCareerLevelsAndAnswersTheLevelKinds) {
  const qint64 top = Person(QStringLiteral("Top"), 0, SellingPartners, 3);
  const qint64 mid = Person(QStringLiteral("Mid"), top, SellingPartners, 2);
  const qint64 low = Person(QStringLiteral("Low"), mid, SellingPartners, 1);
  const qint64 other = Person(QStringLiteral("Other"), 0, 99);
  // Orphan's boss is a person of type 99 that is never loaded, so the structure makes Orphan top
  // level, while its stored bossid still names Other.
  const qint64 orphan = Person(QStringLiteral("Orphan"), other);
  // Career levels for module CAR: Low 5, Mid 0; the row for Other is never seen because Other is
  // not loaded.
  Insert(QStringLiteral("nwm_personcarreerlevels"), {{"addressid", low}, {"modulident", "CAR"}, {"level", 5}});
  Insert(QStringLiteral("nwm_personcarreerlevels"), {{"addressid", mid}, {"modulident", "CAR"}, {"level", 0}});
  Insert(QStringLiteral("nwm_personcarreerlevels"), {{"addressid", other}, {"modulident", "CAR"}, {"level", 9}});

  auto structure = Load();
  ASSERT_EQ(structure->Count(), 4) << "persons of another type are left out";
  EXPECT_EQ(structure->ItemByID(other), nullptr);
  TPersonItem* lowItem = structure->ItemByID(low);
  TPersonItem* midItem = structure->ItemByID(mid);
  TPersonItem* topItem = structure->ItemByID(top);
  TPersonItem* orphanItem = structure->ItemByID(orphan);
  ASSERT_TRUE(lowItem && midItem && topItem && orphanItem);
  EXPECT_EQ(lowItem->GetCaption(), QStringLiteral("Low FLow"));
  EXPECT_TRUE(orphanItem->IsTopLevel());
  EXPECT_EQ(orphanItem->GetBossID(), 0) << "its boss is not in the structure";

  // Traced from the rows above. Kind 1 is the depth from the top: Low under Mid under Top gives 3,
  // and Top or Orphan gives 1. Kind 15 counts from the person down to Other inclusive: Top to Low
  // is 3, Mid to Low is 2, Low to itself is 1, and Low to Top is 0 because Top is not below Low;
  // with no Other it answers 1. Kind 7 gives the CAR career level when it is nonzero (Low 5),
  // otherwise the address-field level (Mid 2, Top 3). Kind 0 answers -1.
  const struct {
    TPersonItem* Person;
    int Kind;
    IPersonItem* Other;
    int Expected;
  } cases[] = {
      {lowItem, 0, nullptr, -1},   {lowItem, 1, nullptr, 3},     {topItem, 1, nullptr, 1},     {orphanItem, 1, nullptr, 1},
      {topItem, 15, lowItem, 3},   {midItem, 15, lowItem, 2},    {lowItem, 15, lowItem, 1},    {lowItem, 15, topItem, 0},
      {topItem, 15, nullptr, 1},   {lowItem, 7, nullptr, 5},     {midItem, 7, nullptr, 2},     {topItem, 7, nullptr, 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.Person->GetLevel(c.Kind, QStringLiteral("CAR"), c.Other), c.Expected)
        << c.Person->Caption().toStdString() << " kind " << c.Kind;
  EXPECT_EQ(structure->GetItemByID(12345), nullptr);
}

TEST_F(PersonStructureTest, AMoveWritesTheBossAndARefusedMoveWritesNothing) {
  const qint64 top = Person(QStringLiteral("Top"), 0);
  const qint64 mid = Person(QStringLiteral("Mid"), top);
  const qint64 low = Person(QStringLiteral("Low"), mid);
  const qint64 single = Person(QStringLiteral("Single"), 0);
  auto structure = Load();

  // The move reaches both the table and the in-memory item, which the next two checks confirm.
  structure->ItemByID(mid)->AddFrontliner(single);
  EXPECT_EQ(StoredBoss(single), mid);
  EXPECT_EQ(structure->ItemByID(single)->BossID(), mid);

  // Top lies above Low, so taking it under Low would close a loop; EAbort is raised before
  // anything is written.
  EXPECT_THROW(structure->ItemByID(low)->AddFrontliner(top), EAbort) << "under its own downline";
  EXPECT_THROW(structure->ItemByID(low)->AddFrontliner(low), EAbort) << "under itself";
  // Top's stored boss stays 0 and Low's stays Mid, so the refused moves wrote nothing.
  EXPECT_EQ(StoredBoss(top), 0);
  EXPECT_EQ(StoredBoss(low), mid);
  EXPECT_TRUE(structure->ItemByID(top)->IsTopLevel());

  // Detaching stores bossid 0 and turns the item top level at once.
  structure->ItemByID(low)->RemoveFromBoss();
  EXPECT_EQ(StoredBoss(low), 0);
  EXPECT_TRUE(structure->ItemByID(low)->IsTopLevel());
}

TEST_F(PersonStructureTest, ABossCycleLoadsAndEveryWalkEnds) {
  const qint64 a = Person(QStringLiteral("A"), 0);
  const qint64 b = Person(QStringLiteral("B"), a);
  const qint64 c = Person(QStringLiteral("C"), b);
  // Closes the loop A under C under B under A in the table before loading, so the structure has to
  // load a cycle.
  SetBoss(a, c);  // A -> C -> B -> A
  const qint64 outside = Person(QStringLiteral("Outside"), 0);
  auto structure = Load();
  ASSERT_EQ(structure->Count(), 4);
  TPersonItem* itemA = structure->ItemByID(a);
  // On the cycle the depth walk from A stops after as many steps as the structure has persons,
  // here 4.
  EXPECT_EQ(itemA->GetLevel(1, {}, nullptr), structure->Count());
  // Outside is not reachable below A, and the downward walk over the loop still returns, answering
  // 0.
  EXPECT_EQ(itemA->GetLevel(15, {}, structure->ItemByID(outside)), 0);
  // C is found below A through B, by way of the loop.
  EXPECT_TRUE(itemA->HasSubID(c));
  EXPECT_FALSE(itemA->HasSubID(outside));
  // B is above A through the loop (A's boss is C, C's boss is B), so the move is refused.
  EXPECT_THROW(itemA->AddFrontliner(b), EAbort);
  // Outside is not below A, so this move is accepted and breaks the loop in the table.
  structure->ItemByID(outside)->AddFrontliner(a);
  EXPECT_EQ(StoredBoss(a), outside);
}

TEST_F(PersonStructureTest, CheckForRefreshReloadsWhenNeverLoadedOrWhenPersonsOrAddressesChanged) {
  const qint64 solo = Person(QStringLiteral("Solo"), 0);
  // Built without LoadFromTable, so the first CheckForRefresh has to do the load itself.
  TPersonStructure structure;
  structure.FDatabase = &db();
  structure.FSalesPersonTypeID = SellingPartners;
  EXPECT_TRUE(structure.CheckForRefresh()) << "never loaded";
  EXPECT_EQ(structure.Count(), 1);
  // Nothing changed since the last load, so it answers false and keeps the items.
  EXPECT_FALSE(structure.CheckForRefresh());
  Person(QStringLiteral("Second"), solo);
  EXPECT_TRUE(structure.CheckForRefresh()) << "a person was added";
  EXPECT_EQ(structure.Count(), 2);
  // Only the address row changes here, not nwm_persons, so this checks that address changes also
  // trigger a reload.
  TClientSQL rename(db(), QStringLiteral("adresses"), csaUpdate);
  rename.AddField(QStringLiteral("name"), QStringLiteral("Renamed"));
  rename.Filters().AddFilter(QStringLiteral("id"), solo);
  rename.Execute();
  EXPECT_TRUE(structure.CheckForRefresh()) << "an address changed";
  EXPECT_EQ(structure.ItemByID(solo)->Caption(), QStringLiteral("Renamed FSolo"));
  EXPECT_FALSE(structure.CheckForRefresh());
}

TEST_F(PersonStructureTest, ACountedStructureLivesAsLongAsItsReferences) {
  Person(QStringLiteral("Solo"), 0);
  int loaded = 0;
  // With one person stored, the callback ran once during Create, so Create loads the structure
  // before it returns.
  IntfPtr<IPersonStructure> structure = TInterfacedPersonStructure::Create(
      nullptr, SellingPartners, [&](TPersonStructure*, TPersonItem*) { ++loaded; }, &db());
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(structure->GetCount(), 1);
  // The second reference keeps the structure alive after the first is reset, so the item can still
  // be read.
  IntfPtr<IPersonStructure> second = structure;
  structure.reset();
  EXPECT_EQ(second->GetItem(0)->GetCaption(), QStringLiteral("Solo FSolo"));
}

}  // namespace
