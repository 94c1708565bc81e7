/*
 * Tests record sets opened with change tracking, where posts, appends and deletes stay in memory
 * until SaveData or SaveRecordNumber writes them, together with the notifications bound controls
 * receive. RecordingControl implements IQVRecordSetControl by logging each callback as one text
 * line and passing set and row codes on to optional lambdas, so a test can check the sequence and
 * also act from inside it. PendingChangesTest loads its own catalogue and seeds nwm_items with
 * rows a to d (ids 1 to 4, amount 10). Tracked opens a tracking set ordered by id, and Names and
 * Stored render the set and the table for comparison.
 */
#include "TestDatabase.h"
#include "host/data/AccessScope.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/data/QVRecordSetControl.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/Exceptions.h"

#include <memory>

namespace {

// Writes down every notification it gets, one line each.
class RecordingControl : public IQVRecordSetControl {
public:
    QStringList Log;
    std::function<void(int)> OnRecordSet;
    std::function<void(int, int)> OnRecord;
    QList<TQVCustomRecordSet*> Bound;

    // Unregisters from every set still in Bound. A set that reported rsnFreed has already been
    // dropped from the list, so no call is made on it.
    ~RecordingControl() override
    {
        for (TQVCustomRecordSet* rs : Bound)
            rs->UnRegisterControl(this);
    }
    void Bind(TQVCustomRecordSet& ARecordSet)
    {
        Bound << &ARecordSet;
        ARecordSet.RegisterControl(this);
    }
    void NotifyRecordSet(int ACode) override
    {
        if (ACode == rsnFreed)
            Bound.clear(); // (the tests free a set only while the control is bound to no other)
        Log << QStringLiteral("set %1").arg(ACode);
        if (OnRecordSet)
            OnRecordSet(ACode);
    }
    void NotifyRecord(int ACode, int ARecNo) override
    {
        Log << QStringLiteral("row %1 %2").arg(ACode).arg(ARecNo);
        if (OnRecord)
            OnRecord(ACode, ARecNo);
    }
    void NotifyFieldChanged(int ARecNo, int AFieldIndex) override
    {
        Log << QStringLiteral("field %1 %2").arg(ARecNo).arg(AFieldIndex);
    }
    void NotifyReset(int ACode, bool ABefore) override
    {
        Log << QStringLiteral("reset %1 %2").arg(ACode).arg(ABefore ? "before" : "after");
    }
    void NotifyRows(int ACode, int AFirst, int ALast, bool ABefore) override
    {
        Log << QStringLiteral("rows %1 %2-%3 %4").arg(ACode).arg(AFirst).arg(ALast).arg(ABefore ? "before" : "after");
    }
    void NotifyControl(TQVCustomRecordSet*, IQVRecordSetControl* ASender, int ACode, const QVariant& AData) override
    {
        Log << QStringLiteral("control %1 %2 %3").arg(ASender == this ? "self" : "other").arg(ACode).arg(AData.toString());
    }
    // Returns the lines logged so far and empties Log, so each check sees only what arrived since
    // the previous Take.
    QStringList Take() { return std::exchange(Log, {}); }
};

class PendingChangesTest : public DbTest {
protected:
    QStringList Catalogues() const override { return {QStringLiteral("tests/host/data/catalogues/pending.json")}; }

    void SetUp() override
    {
        DbTest::SetUp();
        for (const char* name : {"a", "b", "c", "d"})
            Insert("nwm_items", {{"name", name}, {"amount", 10}});
    }

    // Writes one row through a TClientSQL insert and returns what Execute answers, the new id.
    qint64 Insert(const QString& table, const QVariantMap& values)
    {
        TClientSQL sql(db(), table, csaInsert);
        for (auto it = values.begin(); it != values.end(); ++it)
            sql.AddField(it.key(), it.value());
        return sql.Execute();
    }

    QStringList Stored() { return TableRows(db(), "nwm_items", {"id", "name", "amount"}); }

    std::unique_ptr<TQVRecordSet> Tracked(const QString& table = QStringLiteral("nwm_items"))
    {
        auto rs = std::make_unique<TQVRecordSet>(db(), table);
        rs->SetOptions(TQVRecordSet::rsoTrackChanges);
        rs->AddOrder("id");
        rs->Open();
        return rs;
    }

    static QStringList Names(TQVCustomRecordSet& rs)
    {
        QStringList names;
        for (int r = 0; r < rs.RecordCount(); ++r)
            names << rs.Value(r, "name").toString() + QLatin1Char('/') + QString::number(rs.Value(r, "amount").toDouble()) +
                         (rs.GetRecordState(r) & rsfUnsaved ? "*" : "");
        return names;
    }
};

TEST_F(PendingChangesTest, EditsAppendsAndDeletesWaitInMemoryUntilSaveData)
{
    const QStringList before = Stored();
    auto rs = Tracked();
    rs->SetRecNo(0);
    rs->Edit();
    rs->SetValue("amount", 11);
    rs->Post();
    rs->Append();
    rs->SetValue("name", "e");
    rs->Post();
    rs->SetRecNo(1);
    rs->Delete(); // "b" leaves at once, later rows move down
    EXPECT_EQ(Names(*rs), (QStringList{"a/11*", "c/10", "d/10", "e/0*"}));
    // After the delete the cursor stays at index 1, which now holds c. The deleted b counts in
    // PendingDeleteCount until the save.
    EXPECT_EQ(rs->RecNo(), 1);
    EXPECT_EQ(rs->PendingDeleteCount(), 1);
    EXPECT_TRUE(rs->HasPendingChanges());
    EXPECT_EQ(Stored(), before);
    EXPECT_THROW(rs->Refresh(), Exception); // would lose the pending changes
    EXPECT_FALSE(rs->CheckForRefresh());

    rs->SaveData();
    EXPECT_FALSE(rs->HasPendingChanges());
    EXPECT_EQ(Names(*rs), (QStringList{"a/11", "c/10", "d/10", "e/0"}));
    // SaveData writes the edit, the delete of id 2 and the insert. The new row gets id 5 with no
    // amount, and no row keeps its *.
    EXPECT_EQ(Stored(), (QStringList{"1 a 11", "3 c 10", "4 d 10", "5 e "}));
    EXPECT_EQ(rs->Value(3, "id").toLongLong(), 5); // the appended row carries its key now
}

TEST_F(PendingChangesTest, AnEqualValueChangesNothingAndCancelGivesEverythingBack)
{
    auto rs = Tracked();
    RecordingControl control;
    control.Bind(*rs);
    rs->Edit();
    // Setting a field to the value it already holds, here 10.0 against the loaded 10, marks
    // nothing unsaved and sends no field notification.
    rs->SetValue("amount", 10.0);
    rs->SetValue("name", "a");
    rs->Post();
    EXPECT_FALSE(rs->HasPendingChanges());
    EXPECT_FALSE(control.Log.join(',').contains("field")); // nothing changed, nothing told

    rs->Edit();
    rs->SetValue("name", "x");
    rs->Post();
    rs->SetRecNo(2);
    rs->Delete();
    rs->Append();
    rs->SetValue("name", "e");
    rs->Post();
    rs->SetRecNo(0);
    // Row 0 is the row already edited to x, so this pending delete removes an edited row. Together
    // with the earlier delete of c and the appended e, this leaves b, d and e*.
    rs->Delete();
    EXPECT_EQ(Names(*rs), (QStringList{"b/10", "d/10", "e/0*"}));
    rs->CancelChanges();
    // CancelChanges puts back the edited values and the deleted rows at their old positions, and
    // drops the appended row.
    EXPECT_EQ(Names(*rs), (QStringList{"a/10", "b/10", "c/10", "d/10"}));
    EXPECT_EQ(rs->PendingDeleteCount(), 0);
    EXPECT_FALSE(rs->HasPendingChanges());
    rs->SaveData(); // nothing left to write
    EXPECT_EQ(Stored(), (QStringList{"1 a 10", "2 b 10", "3 c 10", "4 d 10"}));
}

TEST_F(PendingChangesTest, SaveRecordNumberWritesThatRowAlone)
{
    auto rs = Tracked();
    for (int r : {0, 1}) {
        rs->SetRecNo(r);
        rs->Edit();
        rs->SetValue("amount", 20 + r);
        rs->Post();
    }
    rs->Append();
    rs->SetValue("name", "e");
    // The appended row is posted and written in one go (a control saving a new record before it loads).
    EXPECT_TRUE(rs->SaveRecordNumber(4, false, true));
    // Only row 1 is written. Row 0 keeps 20 in memory with its * while the table still holds 10,
    // and the appended row became id 5 in the call before.
    EXPECT_TRUE(rs->SaveRecordNumber(1));
    EXPECT_EQ(Stored(), (QStringList{"1 a 10", "2 b 21", "3 c 10", "4 d 10", "5 e "}));
    EXPECT_EQ(Names(*rs), (QStringList{"a/20*", "b/21", "c/10", "d/10", "e/0"}));

    // A row that cannot be written: raised, or answered false.
    TClientSQL gone(db(), "nwm_items", csaDelete);
    gone.Filters().AddFilter("id", 1);
    gone.Execute();
    // With id 1 deleted by another statement, writing row 0 fails. With both flags false the call
    // answers false, while the one-argument call raises; either way the row stays unsaved.
    EXPECT_FALSE(rs->SaveRecordNumber(0, false, false));
    EXPECT_THROW(rs->SaveRecordNumber(0), Exception);
    EXPECT_TRUE(rs->GetRecordState(0) & rsfUnsaved);
}

TEST_F(PendingChangesTest, ControlsAreToldOfEachOperationInOrder)
{
    TQVRecordSet rs(db(), "nwm_items");
    rs.SetOptions(TQVRecordSet::rsoTrackChanges);
    rs.AddOrder("id");
    RecordingControl control;
    control.Bind(rs);
    const int amount = 2; // name, amount, kind after the key
    rs.Open();
    // Open sends a reset pair with code 1 around loading and then set notification 1. Refresh and
    // Close below follow the same pattern with codes 3 and 2.
    EXPECT_EQ(control.Take(), (QStringList{"reset 1 before", "reset 1 after", "set 1"}));
    rs.SetRecNo(1);
    rs.SetRecNo(1);
    // Moving to the row that is already current sends nothing, so the two SetRecNo(1) calls log
    // one row line.
    EXPECT_EQ(control.Take(), (QStringList{"row 1 1"}));
    // Field indices count from the key: id 0, name 1, amount 2, kind 3, which gives the 2 in
    // "field 1 2".
    ASSERT_EQ(rs.IndexOfField("amount"), amount);
    rs.Edit();
    rs.SetValue("amount", 12);
    rs.Post();
    EXPECT_EQ(control.Take(), (QStringList{"field 1 2", "row 2 1"}));
    rs.Append();
    rs.Cancel();
    // Append announces row 4 with a code-1 rows pair and moves there. Cancel removes it with a
    // code-2 pair and moves back to the last remaining row, 3.
    EXPECT_EQ(control.Take(), (QStringList{"rows 1 4-4 before", "rows 1 4-4 after", "row 1 4", "rows 2 4-4 before",
                                           "rows 2 4-4 after", "row 1 3"}));
    rs.SetRecNo(0);
    control.Take();
    rs.Delete();
    EXPECT_EQ(control.Take(), (QStringList{"rows 2 0-0 before", "rows 2 0-0 after", "row 1 0"}));
    rs.SaveData(); // the edited row, now row 0
    // SaveData sends set code 8, then before-write 0 and written 2 for the unsaved row. That row
    // was edited at index 1 but is row 0 after the delete.
    EXPECT_EQ(control.Take(), (QStringList{"set 8", "row 0 0", "row 2 0"}));
    rs.Refresh();
    EXPECT_EQ(control.Take(), (QStringList{"reset 3 before", "reset 3 after", "set 3"}));
    rs.Close();
    EXPECT_EQ(control.Take(), (QStringList{"reset 2 before", "reset 2 after", "set 2"}));

    // Without tracking, a post writes at once between "before write" and "written".
    TQVRecordSet direct(db(), "nwm_items");
    RecordingControl plain;
    plain.Bind(direct);
    direct.Open();
    plain.Take();
    direct.Edit();
    direct.SetValue("name", "x");
    direct.Post();
    EXPECT_EQ(plain.Take(), (QStringList{"field 0 1", "row 0 0", "row 2 0"}));

    // One control's message reaches the others, not itself.
    RecordingControl other;
    other.Bind(direct);
    // The sender is left out of the broadcast: other logs code 5 with data 7 from a different
    // control, while plain logs nothing.
    direct.ControlNotification(&plain, rscnDataChanged, 7);
    EXPECT_EQ(other.Take(), (QStringList{"control other 5 7"}));
    EXPECT_TRUE(plain.Take().isEmpty());
    direct.UnRegisterControl(&other);
    direct.SetRecNo(1);
    EXPECT_TRUE(other.Log.isEmpty());
}

TEST_F(PendingChangesTest, ControlsMaySaveFromInsideTheSaveNotifications)
{
    auto rs = Tracked();
    RecordingControl control;
    control.Bind(*rs);
    // At "before SaveData" the control saves the whole set, at "before write" the row itself.
    control.OnRecordSet = [&](int code) {
        if (code == rsnBeforeSaveData)
            rs->SaveData();
    };
    control.OnRecord = [&](int code, int recNo) {
        if (code == rnBeforeWrite)
            rs->SaveRecordNumber(recNo, true);
    };
    rs->Append();
    rs->SetValue("name", "e");
    rs->Post();
    rs->SetRecNo(1);
    rs->Edit();
    rs->SetValue("amount", 5);
    rs->Post();
    control.Take();
    rs->SaveData();
    EXPECT_EQ(Stored(), (QStringList{"1 a 10", "2 b 5", "3 c 10", "4 d 10", "5 e "})); // each row written once
    EXPECT_FALSE(rs->HasPendingChanges());
    // The SaveData and SaveRecordNumber calls made from inside the notifications do not start a
    // second pass: set 8 and the before-write for row 1 each appear once, and each row is stored
    // once.
    EXPECT_EQ(control.Log.count("set 8"), 1);
    EXPECT_EQ(control.Log.count("row 0 1"), 1);
}

TEST_F(PendingChangesTest, ASaveFailingInAScopeLeavesTheDatabaseAndEveryChangePending)
{
    const QStringList before = Stored();
    auto first = Tracked();
    first->Edit();
    first->SetValue("name", "x");
    first->Post();
    first->SetRecNo(3);
    first->Delete();
    auto second = Tracked();
    second->SetRecNo(1);
    second->Edit();
    second->SetValue("amount", 1);
    second->Post();
    second->Append();
    second->SetValue("name", "f");
    second->Post();
    {
        // Another user changed row 2 since the second set read it: its save fails.
        TClientSQL other(db(), "nwm_items", csaUpdate);
        other.AddField("kind", 1);
        other.Filters().AddFilter("id", 2);
        // Changes kind, a column that Stored does not print, so the conflict does not show in the
        // table dump but makes the second set's save of id 2 fail.
        other.Execute();
    }
    const QStringList changed = Stored();
    {
        TScopedTransaction scope(db());
        first->SaveData();
        // Written, but saved only when the outermost scope commits.
        EXPECT_TRUE(first->GetRecordState(0) & rsfUnsaved);
        // The second save raises inside the scope. Leaving the scope without Commit also undoes
        // the first set's writes, so the table returns to its state after the outside update and
        // both sets keep every change pending.
        EXPECT_THROW(second->SaveData(), Exception);
    }
    EXPECT_EQ(Stored(), changed);
    EXPECT_EQ(Names(*first), (QStringList{"x/10*", "b/10", "c/10"}));
    EXPECT_EQ(first->PendingDeleteCount(), 1);
    EXPECT_EQ(Names(*second), (QStringList{"a/10", "b/1*", "c/10", "d/10", "f/0*"}));

    // Everything still pending is written by the next save that succeeds.
    second->CancelChanges();
    {
        TScopedTransaction scope(db());
        first->SaveData();
        second->SaveData();
        scope.Commit();
    }
    EXPECT_FALSE(first->HasPendingChanges());
    // With second's changes cancelled, both saves succeed in one committed scope: first writes x
    // and the delete of d.
    EXPECT_EQ(Stored(), (QStringList{"1 x 10", "2 b 10", "3 c 10"}));
    Q_UNUSED(before);
}

// A master and its detail written in one scope: the detail takes the key the new master got in the scope.
TEST_F(PendingChangesTest, WrittenKeyAnswersTheKeyARowGotInTheOpenScope)
{
    auto items = Tracked();
    auto parts = Tracked("nwm_itemparts");
    items->Append();
    items->SetValue("name", "e");
    items->Post();
    const int master = items->RecordCount() - 1;
    parts->Append();
    parts->SetValue("name", "e1");
    parts->Post();
    EXPECT_EQ(items->WrittenKey(0), 1) << "a stored row answers its key";
    EXPECT_EQ(items->WrittenKey(master), -1) << "not written yet";
    EXPECT_EQ(parts->WrittenKey(0), -1);
    // A row index past the end raises instead of answering -1.
    EXPECT_THROW(items->WrittenKey(master + 1), Exception);
    const QStringList before = Stored();

    // Saved in a scope that rolls back: the keys hold while it is open, then the rows are pending again.
    {
        TScopedTransaction scope(db());
        items->SaveData();
        const qint64 key = items->WrittenKey(master);
        // Inside the open scope, WrittenKey already answers the id the insert got, above the four
        // seeded ids, and the detail stores that id as itemid.
        EXPECT_GT(key, 4);
        parts->Edit();
        parts->SetValue("itemid", key);
        parts->Post();
        parts->SaveData();
        EXPECT_GT(parts->WrittenKey(0), 0);
        EXPECT_EQ(TableRows(db(), "nwm_itemparts", {"itemid", "name"}), (QStringList{QString::number(key) + " e1"}));
    }
    // Leaving the scope without Commit rolls both inserts back. WrittenKey answers -1 again, and
    // the master row is unsaved once more.
    EXPECT_EQ(items->WrittenKey(master), -1);
    EXPECT_EQ(parts->WrittenKey(0), -1);
    EXPECT_EQ(Stored(), before);
    EXPECT_TRUE(TableRows(db(), "nwm_itemparts", {"itemid", "name"}).isEmpty());
    EXPECT_TRUE(items->GetRecordState(master) & rsfUnsaved);

    // Saved again and committed: each row answers its stored key, and the detail names the master's.
    {
        TScopedTransaction scope(db());
        items->SaveData();
        parts->Edit();
        parts->SetValue("itemid", items->WrittenKey(master));
        parts->Post();
        parts->SaveData();
        scope.Commit();
    }
    const qint64 key = items->Value(master, "id").toLongLong();
    EXPECT_GT(key, 4);
    EXPECT_EQ(items->WrittenKey(master), key);
    EXPECT_EQ(parts->WrittenKey(0), parts->Value(0, "id").toLongLong());
    EXPECT_EQ(TableRows(db(), "nwm_itemparts", {"itemid", "name"}), (QStringList{QString::number(key) + " e1"}));
    EXPECT_FALSE(items->HasPendingChanges() || parts->HasPendingChanges());
}

TEST_F(PendingChangesTest, AFreedRecordSetLetsGoOfItsControlsAndNotifiers)
{
    RecordingControl control;
    TQVRecordSetNotifier notifier;
    QStringList events;
    notifier.OnRecordSetNotify = [&](TQVRecordSetNotifier*, int code) { events << QStringLiteral("set %1").arg(code); };
    notifier.OnRecordNotify = [&](TQVRecordSetNotifier*, int code, int recNo) {
        events << QStringLiteral("row %1 %2").arg(code).arg(recNo);
    };
    notifier.OnFieldChanged = [&](TQVRecordSetNotifier*, int recNo, int field) {
        events << QStringLiteral("field %1 %2").arg(recNo).arg(field);
    };
    {
        TQVRecordSet rs(db(), "nwm_items");
        control.Bind(rs);
        notifier.SetRecordSet(&rs);
        rs.Open();
        rs.Next();
        rs.Edit();
        rs.SetValue("kind", 3);
        rs.Cancel();
        EXPECT_EQ(notifier.RecordSet(), &rs);
    }
    EXPECT_EQ(notifier.RecordSet(), nullptr);
    // The notifier sees Open as set 1, Next as row 1 1, the kind change as field 1 3 and Cancel as
    // row 2 1. Freeing the set sends set 9 and clears the notifier's RecordSet.
    EXPECT_EQ(events, (QStringList{"set 1", "row 1 1", "field 1 3", "row 2 1", "set 9"}));
    EXPECT_EQ(control.Log.last(), "set 9");
}

TEST_F(PendingChangesTest, WhoMayWriteARow)
{
    const qint64 open = Insert("nwm_bookings", {{"amount", 1}});
    Insert("nwm_bookings", {{"amount", 2}, {"calcpassid", 4}});
    bool held = true;
    // The callback answers each right check: right 0 is granted outright, and any other check must
    // name the module and right 7 and is answered by held.
    db().SetWriteRightTest([&](const QString& module, int right) {
        if (right == 0)
            return true; // the tables naming no right: an administrator's, as this test's user is
        EXPECT_EQ(module, "{2B4B7F4E-6B0E-4C59-9A51-3C0D7B1A9E11}");
        EXPECT_EQ(right, 7);
        return held;
    });
    TQVRecordSet rs(db(), "nwm_bookings");
    rs.AddOrder("id");
    rs.Open();
    EXPECT_TRUE(rs.IsRecordUserWriteable(0));
    // The second booking has a calcpassid and is not writable even with the right held. The first
    // depends only on the right, so clearing held makes it unwritable too.
    EXPECT_FALSE(rs.IsRecordUserWriteable(1)); // settled
    held = false;
    EXPECT_FALSE(rs.IsRecordUserWriteable(0));
    held = true;

    TQVRecordSet narrow(db(), "nwm_bookings"); // the pass is read when the set does not load it
    narrow.SetSelectFields({"amount"});
    narrow.AddOrder("id");
    narrow.Open();
    EXPECT_TRUE(narrow.IsRecordUserWriteable(0));
    EXPECT_FALSE(narrow.IsRecordUserWriteable(1));

    rs.SetReadOnly(true);
    // A read-only set reports every row unwritable, and Edit and Delete raise.
    EXPECT_FALSE(rs.IsRecordUserWriteable(0));
    EXPECT_THROW(rs.Edit(), Exception);
    EXPECT_THROW(rs.Delete(), Exception);

    TQVRecordSet grouped(db(), "nwm_items");
    grouped.SetSelectFields({"name", "amount"});
    grouped.SetGroupFields({"name"});
    grouped.Open();
    // A row of a grouped set is reported unwritable, although nwm_items needs no right.
    EXPECT_FALSE(grouped.IsRecordUserWriteable(0));

    TQVRecordSet items(db(), "nwm_items"); // no right named, no pass: anyone
    items.Open();
    EXPECT_TRUE(items.IsRecordUserWriteable(0));
    Q_UNUSED(open);
}

} // namespace

// Memory tables: rows live in the record set alone, and each row may hold detail record sets by schema.
TEST_F(PendingChangesTest, MemoryTableKeepsRowsInMemoryWithTheirDetails)
{
    const QStringList before = Stored();
    TQVRecordSet rs(db(), "nwm_items");
    rs.SetOptions(rsoMemoryTable | TQVRecordSet::rsoTrackChanges); // tracking changes adds nothing here
    rs.Open();
    // A memory table reads nothing on Open, so the seeded items are not loaded.
    EXPECT_EQ(rs.RecordCount(), 0); // nothing is read
    RecordingControl control;
    control.Bind(rs);
    for (const char* name : {"x", "y"}) {
        rs.Append();
        rs.SetValue("name", name);
        rs.Post();
    }
    EXPECT_EQ(Names(rs), (QStringList{"x/0", "y/0"}));
    EXPECT_TRUE(rs.Value(0, "id").isNull()); // an unstored row has no id
    EXPECT_TRUE(control.Log.contains("row 0 1") && control.Log.contains("row 2 1")); // written to memory, told
    EXPECT_TRUE(rs.IsRecordUserWriteable(0));
    EXPECT_FALSE(rs.IsStale());
    rs.Refresh(); // keeps the rows: there is nothing to read them from
    // SaveData and SaveRecordNumber succeed without touching the table, as the unchanged Stored
    // shows.
    rs.SaveData();
    EXPECT_TRUE(rs.SaveRecordNumber(1));
    EXPECT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(Stored(), before);

    // Details: attached to a row, found by schema name ignoring case, kept across an edit and freed with the row.
    EXPECT_EQ(rs.DetailRecordSet(0, "nwm_bookings"), nullptr);
    auto detail = std::make_unique<TQVRecordSet>(db(), "nwm_bookings");
    detail->SetOptions(rsoMemoryTable | (1 << 22));
    detail->Open();
    // The detail is moved into rs for row 0, and the returned pointer is the set rs now holds.
    TQVCustomRecordSet* attached = rs.AttachDetailRecordSet(0, "nwm_bookings", std::move(detail));
    attached->Append();
    attached->SetValue("amount", 12.5);
    attached->Post();
    RecordingControl detailControl;
    detailControl.Bind(*attached);
    // The lookup by schema ignores case and applies per row, so row 1 has no detail.
    EXPECT_EQ(rs.DetailRecordSet(0, "NWM_Bookings"), attached);
    EXPECT_EQ(rs.DetailRecordSet(1, "nwm_bookings"), nullptr);
    rs.SetRecNo(0);
    rs.Edit();
    rs.SetValue("amount", 3);
    rs.Cancel();
    // Cancelling an edit of the master row keeps the detail attached; so does the Post below, and
    // the detail's own row keeps 12.5.
    EXPECT_EQ(rs.DetailRecordSet(0, "nwm_bookings"), attached);
    rs.Edit();
    rs.SetValue("amount", 4);
    rs.Post();
    ASSERT_EQ(rs.DetailRecordSet(0, "nwm_bookings"), attached);
    EXPECT_DOUBLE_EQ(attached->Value(0, "amount").toDouble(), 12.5);
    // Deleting row 0 frees the detail attached to it, which reports its freeing to detailControl
    // last. y moves to index 0 without a detail.
    rs.Delete();
    EXPECT_EQ(Names(rs), QStringList{"y/0"});
    EXPECT_EQ(detailControl.Log.last(), "set 9"); // the detail went with its row
    EXPECT_EQ(rs.DetailRecordSet(0, "nwm_bookings"), nullptr);
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(TableRows(db(), "nwm_bookings", {"amount"}), QStringList{});

    TQVRecordSet stored(db(), "nwm_items");
    stored.Open();
    // Attaching raises both on a set that is not a memory table and for row 5 of rs, which now
    // holds a single row.
    EXPECT_THROW(stored.AttachDetailRecordSet(0, "nwm_bookings", std::make_unique<TQVRecordSet>(db(), "nwm_bookings")), Exception);
    EXPECT_THROW(rs.AttachDetailRecordSet(5, "nwm_bookings", std::make_unique<TQVRecordSet>(db(), "nwm_bookings")), Exception);
}
