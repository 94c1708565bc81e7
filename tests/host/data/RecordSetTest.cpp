#include "host/data/DatabaseRefusal.h"
#include "host/data/QVSQLEditNotifyListener.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/Exceptions.h"
#include "SalesDbTest.h"

namespace {
class RecordSetTest : public SalesDbTest {
protected:
    void SetUp() override
    {
        SalesDbTest::SetUp();
        // 1 <- 2 <- 3 <- 4, and 5 <- 6; person 7 is its own boss's boss (a cycle with 8).
        const QVariant bosses[] = {QVariant(), 1, 2, 3, QVariant(), 5, 8, 7};
        for (int i = 0; i < 8; ++i)
            Insert("nwm_persons", {{"surname", QString::number(i + 1)}, {"bossid", bosses[i]}, {"ptypeid", i % 2 + 1}});
    }
};

TEST_F(RecordSetTest, TreeIsLoadedLevelByLevelBelowTheRootFilters)
{
    TQVRecordSet tree(db(), "nwm_persons");
    tree.SetParentField("bossid");
    tree.Filters().AddFilter("bossid", 1);
    EXPECT_EQ(Ids(tree), (QList<qint64>{2, 3, 4}));

    TQVRecordSet typed(db(), "nwm_persons");
    typed.SetParentField("bossid");
    typed.Filters().AddFilter("bossid", 1);
    typed.Filters().AddFilter("ptypeid", 2); // kept on every level: 3 is type 1, so 4 is not reached
    EXPECT_EQ(Ids(typed), (QList<qint64>{2}));

    TQVRecordSet cycle(db(), "nwm_persons");
    cycle.SetParentField("bossid");
    cycle.Filters().AddFilter("bossid", 7);
    EXPECT_EQ(Ids(cycle), (QList<qint64>{8, 7}));
}

TEST_F(RecordSetTest, ReadsGoThroughTheAccessHookUnlessBypassed)
{
    db().SetAccessFilterHook([](const QString& schema, TDBSchemaFilters& filters, int) {
        if (schema == "nwm_persons") {
            filters.AddFilter("ptypeid", 1);
            filters.AddFilter("id", 2, qftEqual, qflOr);
        }
    });
    TQVRecordSet rs(db(), "nwm_persons");
    rs.Filters().AddFilter("id", 5, qftLessEqual);
    EXPECT_EQ(Ids(rs), (QList<qint64>{1, 2, 3, 5}));

    TQVRecordSet all(db(), "nwm_persons");
    all.SetAccessMode(amNoAccessFilter);
    all.Filters().AddFilter("id", 5, qftLessEqual);
    EXPECT_EQ(Ids(all), (QList<qint64>{1, 2, 3, 4, 5}));
    db().SetAccessFilterHook({});
}

TEST_F(RecordSetTest, NavigationLocateAndEditingRules)
{
    TQVRecordSet rs(db(), "nwm_persons");
    EXPECT_THROW(rs.Append(), Exception);
    rs.Open();
    EXPECT_TRUE(rs.Locate("surname", "6"));
    EXPECT_EQ(rs.RecNo(), 5);
    EXPECT_EQ(rs.DisplayText("bossid"), QStringLiteral("5"));
    EXPECT_FALSE(rs.Locate("surname", "nobody"));
    EXPECT_THROW(rs.SetValue("surname", "x"), Exception);
    rs.Edit();
    rs.SetValue("surname", "changed");
    EXPECT_THROW(rs.Refresh(), Exception);
    rs.Cancel();
    EXPECT_EQ(rs.AsString("surname"), QStringLiteral("6"));
    rs.Last();
    rs.Next();
    EXPECT_TRUE(rs.Eof());
    EXPECT_THROW(rs.Delete(), Exception);
    EXPECT_EQ(Count("nwm_persons"), 8);
}

// Another connection or statement deleted the row while it was shown: the edit cannot be stored, and
// saying so is the only way the user learns it.
TEST_F(RecordSetTest, PostOfAnEditWhoseRowIsGoneRaisesAndStaysInEdit)
{
    TQVRecordSet rs(db(), "nwm_persons");
    rs.Open();
    ASSERT_TRUE(rs.Locate("surname", "3"));
    TClientSQL del(db(), "nwm_persons", csaDelete);
    del.Filters().AddFilter("surname", "3");
    ASSERT_EQ(del.Execute(), 1);
    rs.Edit();
    rs.SetValue("surname", "changed");
    EXPECT_THROW(rs.Post(), Exception);
    EXPECT_THROW(rs.Refresh(), Exception); // the change is still pending
    rs.Cancel();
    EXPECT_EQ(Count("nwm_persons"), 7);
}
}

namespace {
// Two users edit one contract's field, each through a record set on a connection of their own: the
// first post is stored, the second is refused and keeps its change pending; nothing is lost unseen.
// An update by statement (a calculation run's) counts as another user's change too.
TEST_F(RecordSetTest, TheSecondOfTwoEditsOfOneRowIsRefusedAndStaysPending)
{
    const qint64 contract = Insert("nwm_products", {{"pnumber", "C-1"}});
    auto otherDb = testDb().OpenAnother();
    TQVRecordSet mine(db(), "nwm_products");
    TQVRecordSet theirs(*otherDb, "nwm_products");
    mine.SetSelectFields({"pnumber"});  // the version is read all the same
    for (TQVRecordSet* rs : {&mine, &theirs}) {
        rs->Filters().AddFilter("id", contract);
        rs->Open();
        rs->Edit();
    }
    mine.SetValue("pnumber", "C-1 mine");
    theirs.SetValue("pnumber", "C-1 theirs");
    mine.Post();
    const auto refusedPost = [](TQVRecordSet& ARs) {
        try {
            ARs.Post();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_TRUE(refusedPost(theirs).contains("changed by another user"));
    EXPECT_EQ(theirs.State(), rsEdit);
    EXPECT_EQ(theirs.AsString("pnumber"), QStringLiteral("C-1 theirs"));
    EXPECT_EQ(TableRows(db(), "nwm_products", {"pnumber"}), QStringList{"C-1 mine"});

    // Seen the other change, the second user posts again.
    theirs.Cancel();
    theirs.Refresh();
    theirs.Edit();
    theirs.SetValue("pnumber", "C-1 theirs");
    theirs.Post();
    EXPECT_EQ(TableRows(db(), "nwm_products", {"pnumber"}), QStringList{"C-1 theirs"});

    mine.Refresh();
    mine.Edit();
    mine.SetValue("pnumber", "C-1 mine again");
    TClientSQL update(*otherDb, "nwm_products", csaUpdate);
    update.AddField("contractstateid", 2);
    update.Filters().AddFilter("id", contract);
    ASSERT_EQ(update.Execute(), 1);
    EXPECT_TRUE(refusedPost(mine).contains("changed by another user"));
    EXPECT_EQ(TableRows(db(), "nwm_products", {"pnumber", "contractstateid"}), QStringList{"C-1 theirs 2"});
}
}

namespace {
// After a post the row shows what the database holds for it: the written fields as stored with their
// look-up texts, the raised row version, and whatever else changed the row meanwhile (here an edit
// listener writing another field of it); values set in memory alone go back to the stored ones. Each
// case posts outside and inside a transaction, and a second edit of the row is stored.
// A look-up set on a row not stored yet (or edited) shows the name of the row it names, as the stored row
// does; a value naming no row shows nothing.
TEST_F(RecordSetTest, ALookUpSetBeforeThePostShowsItsName)
{
    const qint64 adler = Insert("nwm_persons", {{"surname", "Adler"}});
    const qint64 berg = Insert("nwm_persons", {{"surname", "Berg"}});
    TQVRecordSet rs(db(), "nwm_products");
    rs.Open();
    rs.Append();
    rs.SetValue("pnumber", "C-9");
    rs.SetValue("ownerid", adler);
    EXPECT_EQ(rs.DisplayText("ownerid"), QStringLiteral("Adler"));
    rs.SetValue("ownerid", 0);
    EXPECT_EQ(rs.DisplayText("ownerid"), QString());
    rs.SetValue("ownerid", berg);
    EXPECT_EQ(rs.DisplayText("ownerid"), QStringLiteral("Berg"));
    rs.Post();
    EXPECT_EQ(rs.DisplayText("ownerid"), QStringLiteral("Berg"));
    rs.Edit();
    rs.SetValue("ownerid", adler);
    EXPECT_EQ(rs.DisplayText("ownerid"), QStringLiteral("Adler"));
    rs.Cancel();
    EXPECT_EQ(rs.DisplayText("ownerid"), QStringLiteral("Berg"));
}

TEST_F(RecordSetTest, APostShowsTheRowAsStored)
{
    struct TCase {
        const char* Name;
        bool InTransaction;
        bool ListenerWrites;
        bool LoadedValueSet;
    };
    const TCase cases[] = {{"plain", false, false, false},      {"in a transaction", true, false, false},
                           {"listener", false, true, false},    {"listener in a transaction", true, true, false},
                           {"loaded value", false, false, true}, {"loaded value in a transaction", true, false, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const qint64 contract = Insert("nwm_products", {{"pnumber", "C-1"}, {"customerid", 2}, {"ownerid", 5}, {"premium", 10.0}});
        TQVSQLEditNotifyListener listener(db());
        listener.OnExecuteEvent = [&](TQVSQLEditNotifyListener*, IQVSQLEditNotify& e) {
            if (!c.ListenerWrites || !e.IsTable("nwm_products") || e.Action() != seaUpdate || e.Phase() != sepAfter
                || e.FieldValue("acomment").isValid())
                return;
            TClientSQL note(db(), "nwm_products", csaUpdate);
            note.AddField("acomment", "seen");
            note.Filters().AddFilter("id", contract);
            note.Execute();
        };
        std::unique_ptr<TScopedTransaction> scope;
        if (c.InTransaction)
            scope = std::make_unique<TScopedTransaction>(db());
        TQVRecordSet rs(db(), "nwm_products");
        rs.Filters().AddFilter("id", contract);
        rs.Open();
        const qint64 version = rs.AsInteger("rowversion");
        rs.SetRowFlags(0, 4);
        if (c.LoadedValueSet)
            rs.SetLoadedValue(0, "pnumber", "in memory");
        rs.Edit();
        rs.SetValue("customerid", 3);
        rs.SetValue("premium", 12.5);
        rs.Post();
        EXPECT_EQ(rs.AsInteger("customerid"), 3);
        EXPECT_EQ(rs.DisplayText("customerid"), QStringLiteral("3"));
        EXPECT_EQ(rs.DisplayText("ownerid"), QStringLiteral("5"));
        EXPECT_EQ(rs.AsFloat("premium"), 12.5);
        EXPECT_EQ(rs.AsString("pnumber"), QStringLiteral("C-1"));
        EXPECT_EQ(rs.AsString("acomment"), c.ListenerWrites ? QStringLiteral("seen") : QString());
        EXPECT_EQ(rs.AsInteger("rowversion"), version + (c.ListenerWrites ? 2 : 1));
        EXPECT_EQ(rs.RowFlags(0), 0);
        rs.Edit();
        rs.SetValue("ownerid", 4);
        rs.Post();
        EXPECT_EQ(rs.DisplayText("ownerid"), QStringLiteral("4"));
        if (scope)
            scope->Commit();
        TQVRecordSet stored(db(), "nwm_products");
        stored.Filters().AddFilter("id", contract);
        stored.Open();
        EXPECT_EQ(QStringList({stored.AsString("pnumber"), stored.AsString("customerid"), stored.AsString("ownerid"), stored.AsString("premium")}),
                  (QStringList{"C-1", "3", "4", "12.5"}));
        EXPECT_EQ(stored.AsInteger("rowversion"), rs.AsInteger("rowversion"));
    }
}

// A row the user's own access filters would hide once stored is refused before it is stored, a new row and
// an edit alike: nothing of it stays, the row stays being entered; a row he still sees is stored.
TEST_F(RecordSetTest, ARowTheUsersFiltersWouldHideOnceStoredIsRefused)
{
    db().SetAccessFilterHook([](const QString& schema, TDBSchemaFilters& filters, int) {
        if (schema == "nwm_persons")
            filters.AddFilter("ptypeid", 1);
    });
    TQVRecordSet rs(db(), "nwm_persons");
    rs.Open();
    const qint64 before = Count("nwm_persons");
    rs.Append();
    rs.SetValue("surname", "hidden");
    rs.SetValue("ptypeid", 2);
    try {
        rs.Post();
        ADD_FAILURE() << "stored";
    } catch (const EDatabaseRefusal& e) {
        EXPECT_EQ(e.Kind(), EDatabaseRefusal::drHidden);
    }
    EXPECT_EQ(rs.State(), rsInsert);
    EXPECT_EQ(Count("nwm_persons"), before);
    rs.SetValue("ptypeid", 1);
    rs.Post();
    EXPECT_EQ(Count("nwm_persons"), before + 1);
    const qint64 id = rs.AsInteger("id");
    rs.Edit();
    rs.SetValue("ptypeid", 2);
    EXPECT_THROW(rs.Post(), EDatabaseRefusal);
    EXPECT_EQ(rs.State(), rsEdit);
    EXPECT_EQ(TableRows(db(), "nwm_persons", {"id", "ptypeid"}).filter(QRegularExpression(QStringLiteral("^%1 ").arg(id))),
              QStringList{QStringLiteral("%1 1").arg(id)});
    rs.Cancel();

    // Tracked rows too: the save fails, and the row waits.
    TQVRecordSet tracked(db(), "nwm_persons");
    tracked.SetOptions(tracked.Options() | TQVCustomRecordSet::rsoTrackChanges);
    tracked.Open();
    tracked.Append();
    tracked.SetValue("surname", "hidden too");
    tracked.SetValue("ptypeid", 2);
    tracked.Post();
    EXPECT_THROW(tracked.SaveData(), EDatabaseRefusal);
    EXPECT_TRUE(tracked.HasPendingChanges());
    EXPECT_EQ(Count("nwm_persons"), before + 1);
    db().SetAccessFilterHook({});
}

// A new row posted in a transaction that is rolled back afterwards was never stored: it is being entered
// again, with its values, and the next post stores it.
TEST_F(RecordSetTest, ANewRowWhoseTransactionRollsBackIsBeingEnteredAgain)
{
    TQVRecordSet rs(db(), "nwm_persons");
    rs.Open();
    const qint64 before = Count("nwm_persons");
    rs.Append();
    rs.SetValue("surname", "again");
    {
        TScopedTransaction scope(db());
        rs.Post();
        EXPECT_EQ(rs.State(), rsBrowse);
    }
    EXPECT_EQ(rs.State(), rsInsert);
    EXPECT_EQ(rs.AsString("surname"), QStringLiteral("again"));
    EXPECT_EQ(Count("nwm_persons"), before);
    rs.Post();
    EXPECT_EQ(Count("nwm_persons"), before + 1);
    EXPECT_EQ(rs.State(), rsBrowse);
}
}
