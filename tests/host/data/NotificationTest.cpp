/*
 * Checks the notifications a TQVSQLEditNotifyListener on db() receives around inserts, updates and
 * deletes, with one call before and one after each statement. The tests write through TQVRecordSet
 * and TClientSQL and then compare what the OnExecuteEvent handler saw. They also check that a
 * refusal in the before phase stops the statement, that an after notification can read back the
 * rows it changed, and that handlers issuing further deletes cascade and stop. Recorder builds a
 * handler that adds one line per notification for a single table to the shared Log.
 */
#include "SalesDbTest.h"
#include "host/data/QVSQLEditNotifyListener.h"
#include "host/data/SQLEditNotifyRecordSet.h"

namespace {
class NotificationTest : public SalesDbTest {
protected:
    // "phase action table ids" per notification of the given table.
    QStringList Log;
    std::unique_ptr<TQVSQLEditNotifyListener> Recorder(const QString& table)
    {
        auto l = std::make_unique<TQVSQLEditNotifyListener>(db());
        l->OnExecuteEvent = [this, table](TQVSQLEditNotifyListener*, IQVSQLEditNotify& e) {
            if (!e.IsTable(table))
                return;
            QStringList ids;
            for (qint64 id : e.IDs())
                ids << QString::number(id);
            // Each line holds phase, action as an integer, table name and the ids joined by
            // commas. An insert's before phase has no id yet, so it logs as "0 0 nwm_products []".
            Log << QStringLiteral("%1 %2 %3 [%4]").arg(e.Phase()).arg(int(e.Action())).arg(e.TableName(), ids.join(u','));
        };
        return l;
    }
};

TEST_F(NotificationTest, RecordSetRoundTripNotifiesInOrder)
{
    const auto recorder = Recorder("nwm_products");
    TQVRecordSet rs(db(), "nwm_products");
    rs.Open();
    rs.Append();
    rs.SetValue("pnumber", "P-1");
    rs.SetValue("premium", "12.5");
    rs.Post();
    const qint64 id = rs.AsInteger("id");
    EXPECT_GT(id, 0);

    rs.Refresh();
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.AsString("pnumber"), QStringLiteral("P-1"));
    EXPECT_EQ(rs.AsFloat("premium"), 12.5);

    rs.Edit();
    rs.SetValue("premium", 20);
    rs.Post();
    rs.Refresh();
    EXPECT_EQ(rs.AsFloat("premium"), 20.0);

    rs.Delete();
    rs.Refresh();
    EXPECT_EQ(rs.RecordCount(), 0);
    const QString n = QString::number(id);
    // The six lines show the numbering: phase 0 is before and 1 is after. Action 0 comes from the
    // Post after Append, 1 from the Post after Edit and 2 from Delete. The Refresh calls add no
    // lines.
    EXPECT_EQ(Log, (QStringList{"0 0 nwm_products []", "1 0 nwm_products [" + n + "]", "0 1 nwm_products [" + n + "]",
                                "1 1 nwm_products [" + n + "]", "0 2 nwm_products [" + n + "]",
                                "1 2 nwm_products [" + n + "]"}));
}

TEST_F(NotificationTest, DeleteRefusedBeforeItRunsLeavesEveryRow)
{
    Insert("nwm_products", {{"pnumber", "1"}});
    Insert("nwm_products", {{"pnumber", "2"}});
    TQVSQLEditNotifyListener guard(db());
    bool after = false;
    guard.OnExecuteEvent = [&](TQVSQLEditNotifyListener*, IQVSQLEditNotify& e) {
        // The unfiltered delete lists both rows in one before notification, so refusing because id
        // 2 is among them stops the whole statement. The test relies on the two inserts getting
        // ids 1 and 2.
        if (e.Action() == seaDelete && e.Phase() == sepBefore && e.IDs().contains(2))
            e.Refuse("contract 2 is still in use");
        after = after || e.Phase() == sepAfter;
    };
    TClientSQL del(db(), "nwm_products", csaDelete);
    try {
        del.Execute();
        FAIL() << "delete succeeded";
    } catch (const ESQLEditRefused& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("contract 2 is still in use"));
    }
    EXPECT_FALSE(after);
    EXPECT_EQ(Count("nwm_products"), 2);

    TQVRecordSet rs(db(), "nwm_products");
    rs.Open();
    rs.Last();
    // A record set delete passes through the same listener: Last selects the row with id 2, so the
    // delete is refused here too and both rows remain.
    EXPECT_THROW(rs.Delete(), ESQLEditRefused);
    rs.Refresh();
    EXPECT_EQ(rs.RecordCount(), 2);
}

TEST_F(NotificationTest, UpdateOfTheFieldItFiltersOnReportsTheRowsItChanged)
{
    for (int i = 0; i < 3; ++i)
        Insert("nwm_products", {{"contractstateid", 1}});
    Insert("nwm_products", {{"contractstateid", 5}});
    TQVSQLEditNotifyListener listener(db());
    QList<qint64> changed;
    QVariant written;
    listener.OnExecuteEvent = [&](TQVSQLEditNotifyListener*, IQVSQLEditNotify& e) {
        if (e.Phase() != sepAfter || e.Action() != seaUpdate)
            return;
        written = e.FieldValue("CONTRACTSTATEID");
        // The rows are read by the notification's ids, not by the statement's filter. None of them
        // holds contractstateid 1 any more, yet all three are listed with the new value 2, and the
        // row holding 5 is absent.
        TSQLEditNotifyRecordSet rows(e, {"id", "contractstateid"});
        for (rows.First(); !rows.Eof(); rows.Next())
            if (rows.AsInteger("contractstateid") == 2)
                changed << rows.AsInteger("id");
    };
    TClientSQL update(db(), "nwm_products", csaUpdate);
    update.AddField("contractstateid", "2");
    update.Filters().AddFilter("contractstateid", 1);
    EXPECT_EQ(update.Execute(), 3);
    EXPECT_EQ(changed, (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(written, QVariant(qint64(2)));
}

// Deleting a payout deletes its account record, whose deletion deletes that record's other payouts:
// the cascade ends once a statement finds no row.
TEST_F(NotificationTest, CascadeOverKeptIdsEnds)
{
    TQVSQLEditNotifyListener cascade(db());
    int notifications = 0;
    cascade.OnExecuteEvent = [&](TQVSQLEditNotifyListener*, IQVSQLEditNotify& e) {
        if (e.Action() != seaDelete)
            return;
        ++notifications;
        if (e.IsTable("nwm_payoutrecords") && e.Phase() == sepBefore)
            e.KeepValues("accountrecordid");
        if (e.Phase() != sepAfter)
            return;
        // The handler issues further deletes from inside a notification, so notifications nest.
        // Deleting p1 deletes account a1, which deletes the other payout of a1, whose after phase
        // tries to delete a1 again.
        TClientSQL del(e.Database(), "", csaDelete);
        if (e.IsTable("nwm_payoutrecords")) {
            del.SetSchemaName("nwm_accountrecords");
            del.Filters().AddFilter("id", e.KeptValues("accountrecordid"), qftIn);
        } else if (e.IsTable("nwm_accountrecords")) {
            del.SetSchemaName("nwm_payoutrecords");
            QVariantList ids;
            for (qint64 id : e.IDs())
                ids << id;
            del.Filters().AddFilter("accountrecordid", ids, qftIn);
        } else {
            return;
        }
        del.Execute();
    };
    const qint64 a1 = Insert("nwm_accountrecords", {{"amount", 10}});
    const qint64 a2 = Insert("nwm_accountrecords", {{"amount", 20}});
    const qint64 p1 = Insert("nwm_payoutrecords", {{"accountrecordid", a1}});
    Insert("nwm_payoutrecords", {{"accountrecordid", a1}});
    Insert("nwm_payoutrecords", {{"accountrecordid", a2}});

    TClientSQL del(db(), "nwm_payoutrecords", csaDelete);
    del.Filters().AddFilter("id", p1);
    // Execute answers 1 for the outer statement only. The final nested delete finds no row and
    // yields no notification, which is why the count stops at six and a2 with its payout remains.
    EXPECT_EQ(del.Execute(), 1);
    EXPECT_EQ(Count("nwm_accountrecords"), 1);
    EXPECT_EQ(Count("nwm_payoutrecords"), 1);
    EXPECT_EQ(notifications, 6); // payout, its account record, the record's other payout: two phases each
}

TEST_F(NotificationTest, InsertAnswersTheNewIdAndConvertsValuesOrRefusesThem)
{
    const auto recorder = Recorder("nwm_persons");
    // Values given as text or integers are converted to the column types, as the reads below show.
    // Insert answers the new id, which also appears in Log entry 1, the after phase.
    const qint64 id = Insert("nwm_persons", {{"surname", "X"}, {"active", 1}, {"level", "2"}, {"balance", "1.5"}});
    TQVRecordSet rs(db(), "nwm_persons");
    rs.Open();
    EXPECT_EQ(rs.AsInteger("id"), id);
    EXPECT_TRUE(rs.AsBoolean("active"));
    EXPECT_EQ(rs.Value("level"), QVariant(qint64(2)));
    EXPECT_EQ(rs.AsFloat("balance"), 1.5);
    EXPECT_EQ(Log.value(1), QStringLiteral("1 0 nwm_persons [%1]").arg(id));

    TClientSQL bad(db(), "nwm_persons", csaInsert);
    // Text that cannot be converted raises EConvertError naming table.field and the rejected
    // value, and the count at the end shows no person row was added.
    bad.AddField("bossid", "twelve");
    try {
        bad.Execute();
        FAIL() << "insert succeeded";
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains("nwm_persons.bossid")) << e.what();
        EXPECT_TRUE(e.Message().contains("twelve")) << e.what();
    }
    TClientSQL view(db(), "nwm_products_par_sum", csaDelete);
    EXPECT_THROW(view.Execute(), Exception);
    EXPECT_EQ(Count("nwm_persons"), 1);
}
}
