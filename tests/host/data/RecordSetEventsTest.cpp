// The events, options, row flags and read-only state of record sets, and the mirror bound to another
// record set's rows.
#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVMirrorRecordSet.h"
#include "host/rtl/Exceptions.h"
#include "SalesDbTest.h"

namespace {
class RecordSetEventsTest : public SalesDbTest {
protected:
    void SetUp() override
    {
        SalesDbTest::SetUp();
        for (int i = 1; i <= 3; ++i)
            Insert("nwm_persons", {{"surname", QString::number(i)}, {"ptypeid", i}});
    }
};

TEST_F(RecordSetEventsTest, LoadEventsMayRePointTheLoadAndTheNoLoadOptionReadsFieldsOnly)
{
    TQVRecordSet rs(db(), "nwm_persons");
    // Each person's surname and ptypeid equal its insert number (1 to 3), so a filter on ptypeid
    // matches exactly one row.
    rs.Filters().AddFilter("ptypeid", 1);
    QStringList seen;
    // The before-load handler runs ahead of the query and rewrites filter 0 from 1 to 2, so the
    // load fetches person 2; the after-load handler then sees one row.
    rs.OnBeforeLoad = [&](TQVCustomRecordSet* s) {
        seen << "before";
        s->Filters()[0].Value = 2;
    };
    rs.OnAfterLoad = [&](TQVCustomRecordSet* s) { seen << QStringLiteral("after %1").arg(s->RecordCount()); };
    // Id 2 rather than 1 shows that the rewritten filter reached the query, not the one added
    // above.
    EXPECT_EQ(Ids(rs), QList<qint64>{2});
    EXPECT_EQ(seen, (QStringList{"before", "after 1"}));

    // With rsoNoLoad a refresh opens the set without rows but keeps its field list, so a new row
    // can still be appended.
    rs.SetOptions(rsoNoLoad);
    rs.Refresh();
    EXPECT_TRUE(rs.Active());
    EXPECT_EQ(rs.RecordCount(), 0);
    EXPECT_GE(rs.IndexOfField("surname"), 0) << "the fields are there for a new row";
    // The filter still holds the value 2 set by the handler, so the reload brings back one row.
    rs.SetOptions(0);
    rs.Refresh();
    EXPECT_EQ(rs.RecordCount(), 1);
}

TEST_F(RecordSetEventsTest, ActionsCanBeRefusedAndReadOnlySetsTakeNoWrite)
{
    TQVRecordSet rs(db(), "nwm_persons");
    rs.Open();
    QList<int> actions;
    // OnAction receives every action code before the action runs; throwing from it refuses that
    // action.
    rs.OnAction = [&](TQVCustomRecordSet*, int action) {
        actions << action;
        if (action == rsactAppend)
            throw Exception(QStringLiteral("no new persons"));
    };
    EXPECT_THROW(rs.Append(), Exception);
    // The refused append leaves no half-made row; the set stays in browse state.
    EXPECT_EQ(rs.State(), rsBrowse);
    rs.Edit();
    rs.Cancel();
    // Cancel does not appear in the list, so the handler is not told of it.
    EXPECT_EQ(actions, (QList<int>{rsactAppend, rsactEdit}));

    // The handler is cleared so that the refusals below can only come from the read-only state.
    rs.OnAction = nullptr;
    rs.SetReadOnly(true);
    // Each of the three writes must throw with a message mentioning read-only; the count of 3
    // afterwards shows none reached the table.
    for (const auto& write : std::initializer_list<std::function<void()>>{[&] { rs.Append(); }, [&] { rs.Edit(); }, [&] { rs.Delete(); }}) {
        try {
            write();
            ADD_FAILURE() << "a read-only set took a write";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains("read-only")) << e.Message().toStdString();
        }
    }
    EXPECT_EQ(Count("nwm_persons"), 3);
}

TEST_F(RecordSetEventsTest, ARefusedDeleteKeepsItsRowAndADoneOneIsToldAfterTheRowsMoved)
{
    // With change tracking the delete stays in memory, so the table keeps 3 rows; when posting,
    // the table drops to 2.
    for (bool track : {true, false}) { // the tracked delete writes nothing
        SCOPED_TRACE(track ? "track changes" : "posting");
        TQVRecordSet rs(db(), "nwm_persons");
        rs.SetOptions(track ? TQVCustomRecordSet::rsoTrackChanges : 0);
        rs.AddOrder("id");
        rs.Open();
        // Ordered by id, row 1 is the second person; its id is kept to check which row the
        // after-action event names.
        const qint64 second = rs.Value(1, "id").toLongLong();
        bool refuse = true;
        rs.OnAction = [&](TQVCustomRecordSet*, int action) {
            if (action == rsactDelete && refuse)
                throw Exception(QStringLiteral("keep it"));
        };
        QStringList after;
        // Each after-action call records the action code, whether the id is the second person's,
        // the result and the row count at that moment.
        rs.OnAfterAction = [&](TQVCustomRecordSet* s, int action, qint64 id, bool result) {
            after << QStringLiteral("%1 %2 %3 rows %4").arg(action).arg(id == second).arg(result).arg(s->RecordCount());
        };
        rs.SetRecNo(1);
        // The refused delete keeps the row, keeps position 1 and raises no after-action event.
        EXPECT_THROW(rs.Delete(), Exception);
        EXPECT_EQ(rs.RecordCount(), 3);
        EXPECT_EQ(rs.RecNo(), 1);
        EXPECT_TRUE(after.isEmpty());
        refuse = false;
        rs.Delete();
        // The count reads 2, so the event fires after the row has already left the set.
        EXPECT_EQ(after, QStringList{"4 1 1 rows 2"});
        EXPECT_EQ(Count("nwm_persons"), track ? 3 : 2);
    }
}

TEST_F(RecordSetEventsTest, NewRowsAnnounceTheirDefaultsAndARaiseThereCancelsTheRow)
{
    TQVRecordSet rs(db(), "nwm_persons");
    // The schema variable gives every new row ptypeid 3 before the defaults handler runs.
    rs.AddSchemaVariable("ptypeid", 3);
    rs.Open();
    int stateSeen = 0;
    // The handler runs while the row is flagged rsfDefaultsLoading; the values it sets stay in the
    // new row.
    rs.OnDefaultValuesLoaded = [&](TQVCustomRecordSet* s, int recNo) {
        stateSeen = s->GetRecordState(recNo);
        EXPECT_EQ(s->AsInteger("ptypeid"), 3) << "the variables are in";
        s->SetValue("surname", "default");
    };
    rs.Append();
    EXPECT_EQ(stateSeen, int(rsfDefaultsLoading));
    EXPECT_EQ(rs.AsString("surname"), "default");
    rs.Post();
    EXPECT_EQ(Count("nwm_persons"), 4);

    // A handler that throws cancels the append, so the count stays at 4, the three seeded rows
    // plus the one posted above.
    rs.OnDefaultValuesLoaded = [](TQVCustomRecordSet*, int) { throw Exception(QStringLiteral("no link")); };
    EXPECT_THROW(rs.Append(), Exception);
    EXPECT_EQ(rs.State(), rsBrowse);
    EXPECT_EQ(rs.RecordCount(), 4);
}

TEST_F(RecordSetEventsTest, RowChangesAndRowFlags)
{
    TQVRecordSet rs(db(), "nwm_persons");
    QList<int> rows;
    // Trace: Open gives 0, Next 1, Next 2, Last stays on 2 with no event, Append 3, Cancel 2,
    // First is silent while events are suspended, Close gives -1.
    rs.OnAfterRecordChange = [&](TQVCustomRecordSet*, int recNo) { rows << recNo; };
    rs.Open();
    rs.Next();
    rs.Next();   // moving
    rs.Last();   // no change: no event
    rs.Append(); // the new row
    rs.Cancel(); // back to the last one
    rs.SuspendEvents();
    rs.First();
    rs.ResumeEvents();
    rs.Close();
    EXPECT_EQ(rows, (QList<int>{0, 1, 2, 3, 2, -1}));

    rs.Open();
    // Flags belong to each loaded row; index 5 is past the three rows and throws.
    rs.SetRowFlags(1, rfSetApart);
    EXPECT_EQ(rs.RowFlags(1), int(rfSetApart));
    EXPECT_EQ(rs.RowFlags(0), 0);
    EXPECT_THROW(rs.RowFlags(5), Exception);
    rs.Refresh();
    EXPECT_EQ(rs.RowFlags(1), 0) << "flags live with the loaded rows";
}

TEST_F(RecordSetEventsTest, AMirrorReadsAndWritesItsSourcesRowsAndRaisesItsOwnEvents)
{
    TQVRecordSet first(db(), "nwm_persons");
    TQVRecordSet second(db(), "nwm_persons");
    second.Filters().AddFilter("ptypeid", 3);
    int sourceEvents = 0;
    // The source's own field handler counts only its own events.
    first.OnFieldChanged = [&](TQVCustomRecordSet*, int, int) { ++sourceEvents; };
    first.Open();
    second.Open();
    TQVMirrorRecordSet mirror(&first);
    QStringList seen;
    mirror.OnFieldChanged = [&](TQVMirrorRecordSet* m, int recNo, int field) {
        seen << QStringLiteral("field %1 %2").arg(recNo).arg(m->Source()->FieldName(field));
    };
    mirror.OnAfterRecordChange = [&](TQVMirrorRecordSet*, int recNo) { seen << QStringLiteral("row %1").arg(recNo); };

    // The mirror follows the source's cursor, so moving the source raises the mirror's row event
    // for row 1.
    first.Next();
    EXPECT_EQ(mirror.Value("surname").toString(), "2");
    // Writes through the mirror land in the source's row, and each set's field handler fires once.
    mirror.SetValue("surname", "two");
    mirror.Post();
    EXPECT_EQ(sourceEvents, 1) << "the source keeps its own handler";
    EXPECT_EQ(seen, (QStringList{"row 1", "field 1 surname"}));

    // Binding to another set detaches the mirror from the first, so the first's moves no longer
    // reach the mirror's handlers.
    mirror.Bind(&second);
    seen.clear();
    first.Next();
    EXPECT_TRUE(seen.isEmpty()) << "unbound from the first set";
    // The second set is filtered to ptypeid 3, and the mirror reads that set's current row.
    EXPECT_EQ(mirror.AsInteger("ptypeid"), 3);
    EXPECT_EQ(mirror.ActiveRowID(), second.AsInteger("id"));
    second.Append();
    EXPECT_EQ(mirror.ActiveRowID(), -1) << "a new row has no id until it is stored";
    second.Cancel();
    {
        TQVRecordSet gone(db(), "nwm_persons");
        mirror.Bind(&gone);
    }
    EXPECT_FALSE(mirror.Bound()) << "a source that goes unbinds its mirrors";
    EXPECT_EQ(mirror.RecNo(), -1);
    EXPECT_THROW(mirror.Value("surname"), Exception);
}
}

namespace {

// A post the set's check refuses raises with the message and the field to correct; the row stays being
// edited with the user's values, and a corrected row posts.
TEST_F(RecordSetEventsTest, TheRecordCheckRefusesAPostNamingMessageAndField)
{
    TQVRecordSet rs(db(), "nwm_persons");
    rs.AddOrder("id");
    rs.Open();
    // The check refuses any row with ptypeid above 5 and names the field and message that Post
    // carries in ERecordCheckError.
    rs.OnCheckRecord = [](TQVCustomRecordSet* s, int, bool& accepted, int& field, QString& message) {
        if (s->AsInteger("ptypeid") > 5) {
            accepted = false;
            field = s->IndexOfField("ptypeid");
            message = QStringLiteral("type too high");
        }
    };
    for (const bool appending : {false, true}) {
        SCOPED_TRACE(appending ? "append" : "edit");
        appending ? rs.Append() : rs.Edit();
        rs.SetValue("ptypeid", 9);
        try {
            rs.Post();
            ADD_FAILURE() << "posted";
        } catch (const ERecordCheckError& e) {
            EXPECT_EQ(e.Message(), "type too high");
            EXPECT_EQ(e.FieldIndex(), rs.IndexOfField("ptypeid"));
        }
        // After the refusal the row stays in insert or edit state and keeps the refused value 9,
        // so correcting it to 4 lets it post.
        EXPECT_EQ(rs.State(), appending ? rsInsert : rsEdit);
        EXPECT_EQ(rs.AsInteger("ptypeid"), 9);
        rs.SetValue("ptypeid", 4);
        rs.Post();
        EXPECT_EQ(rs.State(), rsBrowse);
    }
    // Three seeded persons plus the one appended row make 4.
    EXPECT_EQ(Ids(rs).size(), 4);
}

// A view storing its edits into its access table answers as that table: writable, and an edit lands in
// the table's row. A view without such a table stays read-only.
TEST_F(RecordSetEventsTest, AViewPostingToItsAccessTableIsWritableAsItsTable)
{
    // This view stores its edits into nwm_persons, so its first row by id is writable and the edit
    // shows in the table's first row.
    TQVRecordSet view(db(), "nwm_persons_allfields");
    view.AddOrder("id");
    view.Open();
    ASSERT_EQ(view.RecordCount(), 3);
    EXPECT_TRUE(view.IsRecordUserWriteable(0));
    view.Edit();
    view.SetValue("surname", "changed");
    view.Post();
    TQVRecordSet table(db(), "nwm_persons");
    table.AddOrder("id");
    table.Open();
    EXPECT_EQ(table.AsString("surname"), "changed");

    // Tracked changes too: one save writes the table's rows.
    view.SetOptions(TQVCustomRecordSet::rsoTrackChanges);
    for (int row = 0; row < 2; ++row) {
        view.SetRecNo(row);
        view.Edit();
        view.SetValue("surname", QStringLiteral("saved %1").arg(row));
        view.Post();
    }
    view.SaveData();
    table.Refresh();
    EXPECT_EQ(table.Value(0, "surname").toString(), "saved 0");
    EXPECT_EQ(table.Value(1, "surname").toString(), "saved 1");

    TQVRecordSet other(db(), "nwm_products_par_sum");
    other.Open();
    // The product is inserted after opening so that Refresh gives the view a row 0 to ask about.
    Insert("nwm_products", {{"pnumber", "P-1"}});
    other.Refresh();
    EXPECT_FALSE(other.IsRecordUserWriteable(0));
}

// Field views name a schema's fields in order with captions of their own.
TEST_F(RecordSetEventsTest, FieldViewsComeFromTheCatalogue)
{
    // A field view is looked up by name; an unknown name gives nullptr.
    const TCatalogueFieldView* view = db().Catalogue().FieldView("PERSONS_SHORT");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Schema, "nwm_persons");
    ASSERT_EQ(view->Fields.size(), 2);
    EXPECT_EQ(view->Fields[0].Name, "surname");
    EXPECT_EQ(view->Fields[1].Caption, "Stufe");
    EXPECT_EQ(db().Catalogue().FieldView("nothing"), nullptr);
}

} // namespace
