// The sales-partner tree's model over a stored structure: its shape (boss cycles broken at their smallest
// id, a person whose boss is not visible on top), the filter keeping the bosses of each hit, lazy
// fetching, the selection, and moves by the model's drop, refused under the dragged person's stored
// downline also through persons the user does not see.
#include "plugins/src/persons-ui/_PersonStructureViewer.h"
#include "plugins/src/persons-ui/_PersonsFormTexts.h"
#include "plugins/src/shared/_PersonStructure.h"

#include "host/data/ClientSQL.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostSession.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Variant.h"

#include "support/TestDatabase.h"

#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <memory>

// Lets gtest print a QString as quoted text when an expectation fails, instead of as raw bytes.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// Anna > Ben > Carl > Dora, Anna > Eva; Paul and Quinn each other's boss, Rita under Quinn.
class PersonStructureViewerTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestDatabase::EnsureApplication();
    HostClock::setFixed(EncodeDate(2026, 3, 2));
    FTestDb = std::make_unique<TestDatabase>(THostSession::CatalogueFiles());
    SetHostDatabase(&db());
    // Every person row gets this one assignment type, and Load() hands the same id to the
    // structure as its sales-person type.
    Type = Insert(QStringLiteral("adr_assignments"), {{QStringLiteral("descr"), QStringLiteral("Berater")}});
    // Each first name gets its own address row with the shared surname "Muster", which Tree()
    // strips again; the ids are kept by first name in Id.
    for (const char* name : {"Anna", "Ben", "Carl", "Dora", "Eva", "Paul", "Quinn", "Rita"})
      Id[QLatin1String(name)] =
          Insert(QStringLiteral("adresses"), {{QStringLiteral("firstname"), QLatin1String(name)}, {QStringLiteral("name"), QStringLiteral("Muster")}});
    // An empty boss name stores a NULL bossid, so Anna starts at the top of the structure.
    Person("Anna", "");
    Person("Ben", "Anna");
    Person("Carl", "Ben");
    Person("Dora", "Carl");
    Person("Eva", "Anna");
    // Paul and Quinn are each other's boss. Paul is inserted before Quinn, and the first test
    // expects him on top with Quinn below.
    Person("Paul", "Quinn");
    Person("Quinn", "Paul");
    Person("Rita", "Quinn");
    Load();
    // Reads Language when called, so a test can switch the texts' language by changing that field
    // before the viewer asks.
    Viewer.OnGetTranslation = [this](TCustomPersonStructureViewer*, const QString& AKey, QString& AText) {
      AText = PersonsFormTexts().Text(AKey, Language);
    };
    // Records every question the viewer asks and answers it with Answer, so each test decides
    // whether a move is confirmed.
    Viewer.OnConfirm = [this](const QString& AText) {
      Asked << AText;
      return Answer;
    };
    Viewer.OnPersonClick = [this](TCustomPersonStructureViewer*, qint64 AID) { Clicks << AID; };
  }
  // The viewer is detached before the structure it points to is destroyed, and the access hook is
  // cleared before the database goes away.
  void TearDown() override {
    Viewer.SetPersonStructure(nullptr);
    Structure.reset();
    db().SetAccessFilterHook({});
    SetHostDatabase(nullptr);
    FTestDb.reset();
    HostClock::reset();
  }
  TDatabase& db() { return FTestDb->db(); }
  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(db(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  void Person(const char* AName, const char* ABoss) {
    Insert(QStringLiteral("nwm_persons"), {{QStringLiteral("adressid"), Id[QLatin1String(AName)]},
                                           {QStringLiteral("bossid"), *ABoss ? QVariant(Id[QLatin1String(ABoss)]) : QVariant()},
                                           {QStringLiteral("ptypeid"), Type}});
  }
  // Detaches the viewer before replacing the structure, so it never holds the old, freed object,
  // then loads the stored rows afresh (with any access hook in force) and attaches the new one.
  void Load() {
    Viewer.SetPersonStructure(nullptr);
    Structure = std::make_unique<TPersonStructure>();
    Structure->FDatabase = &db();
    Structure->FSalesPersonTypeID = Type;
    Structure->LoadFromTable();
    Viewer.SetPersonStructure(Structure.get());
  }
  // The first names of the tree, indented by level, every node expanded.
  QStringList Tree() const {
    // The predicate says every index is expanded, so all levels are printed.
    QStringList lines = Viewer.PrintLines([](const QModelIndex&) { return true; });
    for (QString& line : lines) line.remove(QStringLiteral("Muster "));
    return lines;
  }
  // Ids not in Id map to "none"; this includes 0, which StoredBoss uses for a NULL or missing
  // bossid.
  QString Name(qint64 AID) const { return Id.key(AID, QStringLiteral("none")); }
  QString StoredBoss(const char* AName) {
    TClientSQL sql(db(), QStringLiteral("nwm_persons"), csaSelect);
    sql.AddField(QStringLiteral("bossid"));
    sql.Filters().AddFilter(QStringLiteral("adressid"), Id[QLatin1String(AName)]);
    sql.Execute();
    // A missing row or a NULL bossid both fall back to 0 and so read as "none".
    return Name(VarToInt64Def(sql.Rows().value(0).value(0), 0));
  }
  // Asks canDropMimeData first but drops either way, so the cases also check that a refused drop
  // stores nothing. An empty target name becomes the invalid root index, meaning empty space.
  bool Drop(const char* ADragged, const char* ATarget) {
    std::unique_ptr<QMimeData> data(Viewer.mimeData({Viewer.IndexOfID(Id[QLatin1String(ADragged)])}));
    const QModelIndex target = *ATarget ? Viewer.IndexOfID(Id[QLatin1String(ATarget)]) : QModelIndex();
    const bool allowed = Viewer.canDropMimeData(data.get(), Qt::MoveAction, -1, 0, target);
    Viewer.dropMimeData(data.get(), Qt::MoveAction, -1, 0, target);
    return allowed;
  }

  std::unique_ptr<TestDatabase> FTestDb;
  qint64 Type = -1;
  QHash<QString, qint64> Id;
  std::unique_ptr<TPersonStructure> Structure;
  TCustomPersonStructureViewer Viewer;
  QString Language = QStringLiteral("de");
  QStringList Asked;
  bool Answer = true;
  QList<qint64> Clicks;
};

TEST_F(PersonStructureViewerTest, ShowsEveryPersonUnderItsBossWithACycleBrokenAtItsSmallestId) {
  EXPECT_EQ(Tree(), (QStringList{"Anna", "  Ben", "    Carl", "      Dora", "  Eva", "Paul", "  Quinn", "    Rita"}));
  // With everything preloaded, all eight persons are nodes.
  EXPECT_EQ(Viewer.NodeCount(), 8);
  // Only what is expanded is printed.
  EXPECT_EQ(Viewer.PrintLines([this](const QModelIndex& AIndex) { return AIndex == Viewer.IndexOfID(Id["Anna"]); }),
            (QStringList{"Muster Anna", "  Muster Ben", "  Muster Eva", "Muster Paul"}));
}

TEST_F(PersonStructureViewerTest, AFilterKeepsTheBossesOfEachHit) {
  struct TCase {
    const char* Filter;
    QStringList Tree;
  };
  // Matching ignores case, takes ? and * as wildcards and hits anywhere in the shown "Muster ..."
  // text. The bosses of each hit stay, but its downline does not: "quinn" keeps Paul and drops
  // Rita. With "r*a", Ben and Quinn have no a after an r and show only as bosses.
  const TCase cases[] = {
      {"dora", {"Anna", "  Ben", "    Carl", "      Dora"}},
      {"DORA", {"Anna", "  Ben", "    Carl", "      Dora"}},
      {"?en", {"Anna", "  Ben"}},
      {"r*a", {"Anna", "  Ben", "    Carl", "      Dora", "  Eva", "Paul", "  Quinn", "    Rita"}},  // "Muster ..."
      {"quinn", {"Paul", "  Quinn"}},
      {"nobody", {}},
      {"", {"Anna", "  Ben", "    Carl", "      Dora", "  Eva", "Paul", "  Quinn", "    Rita"}},
  };
  for (const TCase& c : cases) {
    Viewer.SetFilter(QLatin1String(c.Filter));
    EXPECT_EQ(Tree(), c.Tree) << c.Filter;
  }
}

TEST_F(PersonStructureViewerTest, WithoutPreloadingChildrenComeWhenANodeIsFetched) {
  // Without preloading, the rebuild creates only the top nodes, Anna and Paul.
  Viewer.SetPreloadAll(false);
  Viewer.RefreshView(-1);
  EXPECT_EQ(Viewer.NodeCount(), 2);
  const QModelIndex anna = Viewer.index(0, 0);
  EXPECT_TRUE(Viewer.hasChildren(anna));
  // Anna reports children before any of them exist as rows; they appear only after fetchMore.
  EXPECT_EQ(Viewer.rowCount(anna), 0);
  ASSERT_TRUE(Viewer.canFetchMore(anna));
  Viewer.fetchMore(anna);
  EXPECT_EQ(Viewer.rowCount(anna), 2);
  EXPECT_FALSE(Viewer.canFetchMore(anna));
  EXPECT_TRUE(Viewer.hasChildren(Viewer.index(0, 0, anna)));   // Ben, not fetched yet
  EXPECT_FALSE(Viewer.hasChildren(Viewer.index(1, 0, anna)));  // Eva
}

TEST_F(PersonStructureViewerTest, TheSelectionIsReportedAndKeptAcrossARebuild) {
  Viewer.SetSelectedID(Id["Ben"]);
  EXPECT_EQ(Viewer.SelectedText(), "Muster Ben");
  TSortedIntegerList below;
  Viewer.FillSelectedTree(below);
  // Fills the selected person and its whole downline in ascending id order.
  EXPECT_EQ(below.Items(), (QList<qint64>{Id["Ben"], Id["Carl"], Id["Dora"]}));
  // The same unchanged structure is not rebuilt; F5 reads it again and selects the same person.
  QSignalSpy resets(&Viewer, &QAbstractItemModel::modelReset);
  // Passing the same, unchanged structure again must not reset the model.
  Viewer.SetPersonStructure(Structure.get());
  EXPECT_EQ(resets.count(), 0);
  Clicks.clear();
  // Reload rebuilds once and selects Ben again, reporting him exactly once through OnPersonClick.
  Viewer.Reload();
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(Viewer.SelectedID(), Id["Ben"]);
  EXPECT_EQ(Clicks, QList<qint64>{Id["Ben"]}) << "one report after the rebuild";
  // A person the filter hides leaves nothing selected; nothing selected fills nothing.
  Viewer.SetFilter(QStringLiteral("eva"));
  EXPECT_EQ(Viewer.SelectedID(), -1);
  TSortedIntegerList none;
  Viewer.FillSelectedTree(none);
  EXPECT_EQ(none.Count(), 0);
}

TEST_F(PersonStructureViewerTest, AMoveIsTheModelsDropAfterConfirmation) {
  struct TCase {
    const char* Dragged;
    const char* Target;  // empty: empty space
    bool Answer;
    bool Allowed;
    const char* Boss;  // stored afterwards
  };
  // The cases run in order on the same data, each starting from the state the one before left.
  // Carl ends under Eva, the refused cases leave their bosses unchanged, and Ben dropped on empty
  // space loses his boss.
  const TCase cases[] = {
      {"Carl", "Eva", false, true, "Ben"},   // declined
      {"Carl", "Eva", true, true, "Eva"},
      {"Anna", "Dora", true, false, "none"},  // under its own downline
      {"Ben", "Ben", true, false, "Anna"},    // onto itself
      {"Ben", "", true, true, "none"},        // out of the structure
  };
  for (const TCase& c : cases) {
    Answer = c.Answer;
    Asked.clear();
    EXPECT_EQ(Drop(c.Dragged, c.Target), c.Allowed) << c.Dragged << " > " << c.Target;
    EXPECT_EQ(StoredBoss(c.Dragged), QLatin1String(c.Boss)) << c.Dragged << " > " << c.Target;
    // Only allowed moves ask; the declined first case is still asked, then stores nothing.
    if (c.Allowed) EXPECT_EQ(Asked, QStringList{PersonsFormTexts().Text(QStringLiteral("IDS_RealyMovePer"), QStringLiteral("de"))});
  }
  EXPECT_EQ(Tree(), (QStringList{"Anna", "  Eva", "    Carl", "      Dora", "Ben", "Paul", "  Quinn", "    Rita"}));
  // Ben, the last person moved, is still the selection after the rebuilds.
  EXPECT_EQ(Viewer.SelectedID(), Id["Ben"]) << "the moved person stays selected";
  // A user without the right moves nothing.
  Viewer.SetCanEdit(false);
  EXPECT_FALSE(Drop("Eva", "Ben"));
  EXPECT_EQ(StoredBoss("Eva"), "Anna");
}

TEST_F(PersonStructureViewerTest, AMoveUnderTheStoredDownlineIsRefusedThroughHiddenPersons) {
  // The user does not see Carl: Dora, whose boss he is, shows on top.
  db().SetAccessFilterHook([this](const QString& ASchema, TDBSchemaFilters& AFilters, int) {
    if (ASchema == QStringLiteral("nwm_struct_addressesdata")) AFilters.AddFilter(QStringLiteral("adressid"), Id["Carl"], qftNotEqual);
  });
  Load();
  EXPECT_EQ(Tree(), (QStringList{"Anna", "  Ben", "  Eva", "Dora", "Paul", "  Quinn", "    Rita"}));
  // Dora is below Ben through the hidden Carl, so the drop is refused; the direct MovePerson of
  // Anna under Dora is refused the same way.
  EXPECT_FALSE(Drop("Ben", "Dora"));
  EXPECT_EQ(StoredBoss("Ben"), "Anna");
  EXPECT_FALSE(Viewer.MovePerson(Id["Anna"], Id["Dora"]));
  EXPECT_EQ(StoredBoss("Anna"), "none");
  // Dora has no downline, so she can move under Eva, which stores Eva as her boss.
  EXPECT_TRUE(Drop("Dora", "Eva"));
  EXPECT_EQ(StoredBoss("Dora"), "Eva");
}

TEST_F(PersonStructureViewerTest, TheConfirmationSpeaksTheFormsLanguage) {
  for (const char* language : {"de", "en"}) {
    Language = QLatin1String(language);
    Answer = false;
    Asked.clear();
    // A target of -1 asks to move Eva out of the structure; Answer is false, so only the question
    // is recorded.
    Viewer.MovePerson(Id["Eva"], -1);
    EXPECT_EQ(Asked, QStringList{PersonsFormTexts().Text(QStringLiteral("IDS_RealyMovePer"), Language)});
  }
  // Asked is cleared on every pass, so after the loop it holds only the English question.
  EXPECT_EQ(Asked.first(), "Do you really want to move the sales partner including its structure?");
}

}  // namespace
