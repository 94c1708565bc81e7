// Statements kept prepared per connection, and change stamps inside a transaction.
#include "SalesDbTest.h"
#include "host/data/DbConnection.h"
#include "host/data/QVSQLDeleteNotifyListener.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

namespace {
class KeptStatementTest : public SalesDbTest {};

// More distinct statements than are kept: the oldest are dropped and prepared again when they come
// back; after a schema upgrade every kept statement is prepared anew.
TEST_F(KeptStatementTest, KeptStatementsAreBoundedAndPreparedAgainAfterAnUpgrade)
{
    Insert("nwm_persons", {{"surname", "kept"}});
    TDbConnection& conn = db().Connection();
    const auto count = [&](int AValue) {
        qint64 n = -1;
        conn.Select(QStringLiteral("SELECT COUNT(*) + %1 FROM nwm_persons WHERE surname = ?").arg(AValue), {"kept"},
                    [&](const TDbRow& ARow) { n = ARow.value(0).toLongLong(); });
        return n;
    };
    for (int i = 0; i < TDbConnection::MaxKeptStatements + 50; ++i)
        ASSERT_EQ(count(i), i + 1);
    EXPECT_EQ(count(0), 1);
    if (db().Dialect().IsPostgres()) {
        qint64 prepared = 0;
        conn.Select(QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements WHERE name LIKE ?"), {"nwm_p%"},
                    [&](const TDbRow& ARow) { prepared = ARow.value(0).toLongLong(); });
        EXPECT_LE(prepared, TDbConnection::MaxKeptStatements);
    }
    db().CreateOrUpgrade();
    EXPECT_EQ(count(0), 1);
    EXPECT_EQ(count(TDbConnection::MaxKeptStatements + 49), TDbConnection::MaxKeptStatements + 50);
}

// Inside a transaction a record set sees its own connection's writes as changes at once; afterwards a
// change through another connection is seen too.
TEST_F(KeptStatementTest, ATransactionsOwnWritesMakeRecordSetsStaleAtOnce)
{
    TQVRecordSet persons(db(), "nwm_persons");
    persons.Open();
    {
        TScopedTransaction scope(db());
        EXPECT_FALSE(persons.IsStale());
        Insert("nwm_persons", {{"surname", "first"}});
        EXPECT_TRUE(persons.IsStale());
        EXPECT_TRUE(persons.CheckForRefresh());
        EXPECT_EQ(persons.RecordCount(), 1);
        EXPECT_FALSE(persons.IsStale());
        Insert("nwm_persons", {{"surname", "second"}});
        EXPECT_TRUE(persons.CheckForRefresh());
        EXPECT_EQ(persons.RecordCount(), 2);
        scope.Commit();
    }
    persons.CheckForRefresh();
    EXPECT_EQ(persons.RecordCount(), 2);
    EXPECT_FALSE(persons.IsStale());
    auto other = testDb().OpenAnother();
    TClientSQL insert(*other, "nwm_persons", csaInsert);
    insert.AddField("surname", "third");
    insert.Execute();
    EXPECT_TRUE(persons.CheckForRefresh());
    EXPECT_EQ(persons.RecordCount(), 3);
}

// Inside a transaction a record set is stale after a nested scope rolled back and after a write to a
// table it reads, and not after a write elsewhere.
TEST_F(KeptStatementTest, ARecordSetInATransactionIsStaleOnlyWhenItsTablesMove)
{
    TQVRecordSet persons(db(), "nwm_persons");
    persons.Open();
    TScopedTransaction scope(db());
    EXPECT_FALSE(persons.IsStale());
    {
        TScopedTransaction undone(db());
        Insert("nwm_persons", {{"surname", "undone"}});
    }
    EXPECT_TRUE(persons.IsStale());
    EXPECT_TRUE(persons.CheckForRefresh());
    EXPECT_EQ(persons.RecordCount(), 0);
    EXPECT_FALSE(persons.IsStale());
    Insert("nwm_products", {{"pnumber", "elsewhere"}});
    EXPECT_FALSE(persons.IsStale());
    Insert("nwm_persons", {{"surname", "kept"}});
    EXPECT_TRUE(persons.IsStale());
    EXPECT_TRUE(persons.CheckForRefresh());
    EXPECT_EQ(persons.RecordCount(), 1);
    scope.Commit();
}

// A long transaction writing statement by statement keeps no server memory per statement: each write
// gets a savepoint to return to, and the change-stamp trigger must not hold memory for every one of them
// until the end. Stamps still move with the commit, and a write outside a transaction moves its stamp.
TEST_F(KeptStatementTest, ALongTransactionKeepsNoServerMemoryPerStatement)
{
    const auto stamp = [&] {
        qint64 s = -1;
        db().Connection().Select(QStringLiteral("SELECT stamp FROM nwm_changestamps WHERE tablename = ?"),
                                 {"nwm_persons"}, [&](const TDbRow& ARow) { s = ARow.value(0).toLongLong(); });
        return s;
    };
    const qint64 before = stamp();
    Insert("nwm_persons", {{"surname", "alone"}});
    const qint64 afterOne = stamp();
    EXPECT_GT(afterOne, before);
    {
        TScopedTransaction scope(db());
        for (int i = 0; i < 400; ++i)
            Insert("nwm_persons", {{"surname", QStringLiteral("p%1").arg(i)}});
        if (db().Dialect().IsPostgres()) {
            qint64 contexts = -1;
            db().Connection().Select(
                QStringLiteral("SELECT COUNT(*) FROM pg_backend_memory_contexts WHERE name = ?"),
                {"CurTransactionContext"}, [&](const TDbRow& ARow) { contexts = ARow.value(0).toLongLong(); });
            EXPECT_LT(contexts, 20);
        }
        scope.Commit();
    }
    EXPECT_GT(stamp(), afterOne);
    auto other = testDb().OpenAnother();
    qint64 count = 0;
    other->Connection().Select(QStringLiteral("SELECT COUNT(*) FROM nwm_persons"), {},
                               [&](const TDbRow& ARow) { count = ARow.value(0).toLongLong(); });
    EXPECT_EQ(count, 401);
}

// Writes sent for later inside a transaction: the next statement (or a flush) carries them. A refused
// one is undone and reported with the message it raises when it runs at once; the writes around it stay.
// A failing statement after sent writes fails as on its own. A nested scope rolled back takes its sent
// writes along; the commit stores the rest. The same on both databases (SQLite runs each at once).
TEST_F(KeptStatementTest, SentWritesTravelWithTheNextStatementAndFailAsAtOnce)
{
    TDbConnection& conn = db().Connection();
    conn.Exec(QStringLiteral("CREATE TABLE nwm_test_sent (n INTEGER NOT NULL UNIQUE)"));
    const QString insert = QStringLiteral("INSERT INTO nwm_test_sent (n) VALUES (?)");
    QStringList reported;
    const auto send = [&](int AValue) { conn.Send(insert, {AValue}, [&](const QString& AMessage) { reported << AMessage; }); };
    const auto values = [&] {
        QStringList found;
        conn.Select(QStringLiteral("SELECT n FROM nwm_test_sent ORDER BY n"), {},
                    [&](const TDbRow& ARow) { found << ARow.value(0).toString(); });
        return found.join(u',');
    };
    QString atOnce;
    {
        TScopedTransaction scope(db());
        send(1);  // the first prepares the statement, at once
        send(2);
        send(1);
        send(3);
        EXPECT_EQ(values(), QStringLiteral("1,2,3"));
        try {
            conn.Exec(insert, {1});
        } catch (const Exception& e) {
            atOnce = e.Message();
        }
        ASSERT_FALSE(atOnce.isEmpty());
        EXPECT_EQ(reported, QStringList{atOnce});
        send(4);
        EXPECT_THROW(conn.Exec(insert, {2}), Exception);
        EXPECT_EQ(values(), QStringLiteral("1,2,3,4"));
        {
            TScopedTransaction inner(db());
            send(5);
            send(2);
        }
        EXPECT_EQ(reported.size(), 2);
        EXPECT_EQ(values(), QStringLiteral("1,2,3,4"));
        send(6);
        send(6);
        conn.Flush();  // reports the refused one before anything else runs
        EXPECT_EQ(reported.size(), 3);
        scope.Commit();
    }
    EXPECT_EQ(values(), QStringLiteral("1,2,3,4,6"));
    auto other = testDb().OpenAnother();
    qint64 count = 0;
    other->Connection().Select(QStringLiteral("SELECT COUNT(*) FROM nwm_test_sent"), {},
                               [&](const TDbRow& ARow) { count = ARow.value(0).toLongLong(); });
    EXPECT_EQ(count, 5);
}

// A statement the server cannot parse, sent with writes waiting before it: it fails with its own message
// and text, as on its own; the writes before it are neither reported nor lost.
TEST_F(KeptStatementTest, AStatementThatDoesNotParseFailsAloneAfterSentWrites)
{
    TDbConnection& conn = db().Connection();
    conn.Exec(QStringLiteral("CREATE TABLE nwm_test_sent (n INTEGER NOT NULL)"));
    const QString insert = QStringLiteral("INSERT INTO nwm_test_sent (n) VALUES (?)");
    const QString broken = QStringLiteral("SELEC n FROM nwm_test_sent WHERE n = ?");
    QStringList reported;
    QString alone, afterSent;
    {
        TScopedTransaction scope(db());
        try {
            conn.Exec(broken, {1});
        } catch (const Exception& e) {
            alone = e.Message();
        }
        for (int n = 1; n <= 3; ++n)
            conn.Send(insert, {n}, [&](const QString& AMessage) { reported << AMessage; });
        try {
            conn.Exec(broken, {2});
        } catch (const Exception& e) {
            afterSent = e.Message();
        }
        conn.Send(insert, {4}, [&](const QString& AMessage) { reported << AMessage; });
        scope.Commit();
    }
    // The server's pointer into the statement names the prepared statement, whose name is new each time.
    const auto withoutPointer = [](const QString& AMessage) { return AMessage.section(u'\n', 0, 0) + AMessage.section(u'\n', -1); };
    EXPECT_TRUE(alone.endsWith(QStringLiteral("\nin: ") + broken)) << alone.toStdString();
    EXPECT_EQ(withoutPointer(afterSent), withoutPointer(alone)) << afterSent.toStdString();
    EXPECT_EQ(reported, QStringList{});
    qint64 count = 0;
    conn.Select(QStringLiteral("SELECT COUNT(*) FROM nwm_test_sent"), {}, [&](const TDbRow& ARow) { count = ARow.value(0).toLongLong(); });
    EXPECT_EQ(count, 4);
}

// A pass as the calculation engine writes it: one transaction; before each booking two log lines, whose
// inserts are sent (on PostgreSQL they travel with the booking's insert in one round trip); each booking
// in a nested scope; the first booking that fails ends the pass, whose transaction is rolled back. A
// refused booking or a refused log line in the middle of such a group: the same failure, the same
// reports, the same log lines and rows as when every line is written at once, and no row of the pass
// stays.
TEST_F(KeptStatementTest, ARefusalInTheMiddleOfASentGroupFailsAsWhenWrittenAtOnce)
{
    TDbConnection& conn = db().Connection();
    conn.Exec(QStringLiteral("CREATE TABLE nwm_test_log (line TEXT NOT NULL CHECK (line <> 'refused line'))"));
    conn.Exec(QStringLiteral("CREATE TABLE nwm_test_booked (n INTEGER NOT NULL)"));
    if (db().Dialect().IsPostgres()) {
        conn.Exec(QStringLiteral("CREATE FUNCTION nwm_test_refuse() RETURNS trigger AS $$ BEGIN IF NEW.n = 5 THEN "
                                 "RAISE EXCEPTION 'booking refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"));
        conn.Exec(QStringLiteral("CREATE TRIGGER nwm_test_refuse BEFORE INSERT ON nwm_test_booked FOR EACH ROW "
                                 "EXECUTE FUNCTION nwm_test_refuse()"));
    } else {
        conn.Exec(QStringLiteral("CREATE TRIGGER nwm_test_refuse BEFORE INSERT ON nwm_test_booked WHEN NEW.n = 5 "
                                 "BEGIN SELECT RAISE(ABORT, 'booking refused'); END"));
    }
    const QString logInsert = QStringLiteral("INSERT INTO nwm_test_log (line) VALUES (?)");
    const QString booking = QStringLiteral("INSERT INTO nwm_test_booked (n) VALUES (?)");
    struct TOutcome {
        QString Failure;
        QStringList Reported, Lines, Booked;
        bool operator==(const TOutcome&) const = default;
    };
    const auto read = [&](const QString& ASql) {
        QStringList found;
        conn.Select(ASql, {}, [&](const TDbRow& ARow) { found << ARow.value(0).toString(); });
        return found;
    };
    const auto pass = [&](const QString& ARefusedLine, bool ASent) {
        TOutcome outcome;
        TScopedTransaction scope(db());
        const auto log = [&](const QString& ALine) {
            if (ASent)
                conn.SendInsertsInto(QStringLiteral("nwm_test_log"), [&](const QString& AMessage) { outcome.Reported << AMessage; });
            try {
                conn.Exec(logInsert, {ALine});
            } catch (const Exception& e) {
                outcome.Reported << e.Message();
            }
            conn.SendInsertsInto({}, {});
        };
        try {
            for (int n = 1; n <= 8; ++n) {
                log(QStringLiteral("booking %1").arg(n));
                log(n == 3 ? ARefusedLine : QStringLiteral("detail %1").arg(n));
                TScopedTransaction bookingScope(db());
                conn.Exec(booking, {n});
                bookingScope.Commit();
            }
        } catch (const Exception& e) {
            outcome.Failure = e.Message();
        }
        outcome.Lines = read(QStringLiteral("SELECT line FROM nwm_test_log ORDER BY line"));
        outcome.Booked = read(QStringLiteral("SELECT n FROM nwm_test_booked ORDER BY n"));
        return outcome; // rolled back
    };
    for (const QString& refusedLine : {QStringLiteral("detail 3"), QStringLiteral("refused line")}) {
        const TOutcome atOnce = pass(refusedLine, false);
        const TOutcome sent = pass(refusedLine, true);
        EXPECT_EQ(sent, atOnce) << refusedLine.toStdString() << "\n"
                                << sent.Failure.toStdString() << "\n" << atOnce.Failure.toStdString() << "\n"
                                << sent.Reported.join(u'\n').toStdString() << "\n" << atOnce.Reported.join(u'\n').toStdString();
        EXPECT_TRUE(sent.Failure.contains(QStringLiteral("booking refused"))) << sent.Failure.toStdString();
        EXPECT_TRUE(sent.Failure.contains(QStringLiteral("\nin: ") + booking)) << sent.Failure.toStdString();
        EXPECT_EQ(sent.Booked, (QStringList{"1", "2", "3", "4"}));
        EXPECT_EQ(sent.Lines.size(), refusedLine == QStringLiteral("refused line") ? 9 : 10) << sent.Lines.join(u',').toStdString();
        EXPECT_EQ(sent.Reported.size(), refusedLine == QStringLiteral("refused line") ? 1 : 0);
        EXPECT_EQ(read(QStringLiteral("SELECT line FROM nwm_test_log")), QStringList{}) << "no line of the pass stays";
        EXPECT_EQ(read(QStringLiteral("SELECT n FROM nwm_test_booked")), QStringList{}) << "no row of the pass stays";
    }
}
}

namespace {
// Every statement the data layer sends for rows named by id (or by an indexed column) reads them through
// the index on PostgreSQL: updates and deletes, with and without notifications, the kept values and
// dependent deletions, a record set's post and delete. None scans a whole keyed table.
TEST_F(KeptStatementTest, StatementsByIdUseTheIndexOnPostgres)
{
    if (!db().Dialect().IsPostgres())
        GTEST_SKIP() << "reads PostgreSQL's table statistics";
    TDbConnection& conn = db().Connection();
    conn.Exec(QStringLiteral("INSERT INTO nwm_persons (surname) SELECT 'p' || g FROM generate_series(1, 4000) g"));
    conn.Exec(QStringLiteral("INSERT INTO nwm_products (pnumber, customerid, ownerid, premium) "
                             "SELECT 'c' || g, g % 2000 + 1, g % 1000 + 1, g FROM generate_series(1, 8000) g"));
    conn.Exec(QStringLiteral("ANALYZE nwm_persons"));
    conn.Exec(QStringLiteral("ANALYZE nwm_products"));
    const auto seqScans = [&](const QString& table) {
        qint64 n = -1;
        conn.Select(QStringLiteral("SELECT seq_scan FROM pg_stat_xact_user_tables WHERE relname = ?"), {table},
                    [&](const TDbRow& ARow) { n = ARow.value(0).toLongLong(); });
        return n;
    };
    const auto byIds = [&](const QString& table, TClientSQLAction action, const QVariant& ids) {
        TClientSQL sql(db(), table, action);
        if (action == csaUpdate)
            sql.AddField(QStringLiteral("surname"), QStringLiteral("changed"));
        sql.Filters().AddFilter(QStringLiteral("id"), ids, ids.typeId() == QMetaType::QVariantList ? qftIn : qftEqual);
        return sql.Execute();
    };
    const auto editAndDelete = [&](qint64 id) {
        TQVRecordSet rs(db(), "nwm_products");
        rs.SetSelectFields({QStringLiteral("premium")}); // no look-up lists: they read whole tables
        rs.Filters().AddFilter(QStringLiteral("id"), id);
        rs.Open();
        rs.Edit();
        rs.SetValue(QStringLiteral("premium"), 1.5);
        rs.Post();
        rs.Delete();
    };
    // The counts include the session's earlier transactions until the server takes them over, which it
    // does only between transactions: inside one, a count that moves is a scan of that transaction.
    TScopedTransaction scope(db());
    const qint64 personScans = seqScans(QStringLiteral("nwm_persons"));
    const qint64 productScans = seqScans(QStringLiteral("nwm_products"));
    const auto noScan = [&](const char* AStatement) {
        EXPECT_EQ(seqScans(QStringLiteral("nwm_persons")), personScans) << AStatement;
        EXPECT_EQ(seqScans(QStringLiteral("nwm_products")), productScans) << AStatement;
    };
    EXPECT_EQ(byIds("nwm_persons", csaUpdate, QVariantList{10, 20, 30}), 3);
    noScan("update by ids");
    EXPECT_EQ(byIds("nwm_persons", csaDelete, QVariantList{3999, 4000}), 2);
    EXPECT_EQ(byIds("nwm_persons", csaDelete, 3998), 1);
    noScan("delete by ids");
    editAndDelete(5);
    noScan("record set edit and delete");
    {
        TQVSQLEditNotifyListener keeper(db());
        keeper.OnExecuteEvent = [](TQVSQLEditNotifyListener*, IQVSQLEditNotify& AEvent) {
            if (AEvent.Phase() == sepBefore && AEvent.Action() != seaInsert && AEvent.IsTable(QStringLiteral("nwm_persons")))
                AEvent.KeepValues(QStringLiteral("surname"));
        };
        TQVSQLDeleteNotifyListener cascade(db());
        cascade.OnExecute = [](TQVSQLDeleteNotifyListener*, IQVSQLDeleteNotify& AEvent) {
            if (AEvent.Phase() == 0 && AEvent.IsTable(QStringLiteral("nwm_persons")))
                AEvent.DeleteDependent(QStringLiteral("nwm_products"), QStringLiteral("customerid"));
        };
        EXPECT_EQ(byIds("nwm_persons", csaUpdate, QVariantList{11, 21}), 2);
        noScan("notified update with kept values");
        EXPECT_EQ(byIds("nwm_persons", csaDelete, QVariantList{7, 8}), 2);
        noScan("notified delete with a dependent deletion");
        editAndDelete(100);
        noScan("notified record set edit and delete");
    }
    EXPECT_EQ(Count("nwm_products"), 8000 - 2 - 8);
}

// A read prepared while its table is empty, run through a transaction that fills the table row by row
// (a pass booking contract after contract): the plan the server settled on for the empty table, a scan
// of the whole table, does not stay; the reads of the full table go by the index.
TEST_F(KeptStatementTest, AKeptReadFollowsItsTableGrowingInATransaction)
{
    if (!db().Dialect().IsPostgres())
        GTEST_SKIP() << "PostgreSQL's plans of prepared statements";
    TDbConnection& conn = db().Connection();
    conn.Exec(QStringLiteral("ANALYZE nwm_products")); // known to be empty
    const auto seqScans = [&] {
        qint64 n = -1;
        conn.Select(QStringLiteral("SELECT seq_scan FROM pg_stat_xact_user_tables WHERE relname = ?"), {"nwm_products"},
                    [&](const TDbRow& ARow) { n = ARow.value(0).toLongLong(); });
        return n;
    };
    const auto read = [&](int ACustomer) {
        TQVRecordSet rs(db(), "nwm_products");
        rs.SetSelectFields({QStringLiteral("premium")});
        rs.Filters().AddFilter(QStringLiteral("customerid"), QVariantList{ACustomer}, qftIn);
        rs.Open();
        return rs.RecordCount();
    };
    const int customers = 500;
    TScopedTransaction scope(db());
    for (int c = 1; c <= 10; ++c) // the server settles on one plan after five runs
        ASSERT_EQ(read(c), 0);
    for (int i = 0; i < 4000; ++i)
        Insert("nwm_products", {{"pnumber", QStringLiteral("c%1").arg(i)}, {"customerid", i % customers + 1}, {"premium", i}});
    const qint64 scans = seqScans();
    for (int c = 1; c <= 20; ++c)
        ASSERT_EQ(read(c), 4000 / customers);
    EXPECT_EQ(seqScans(), scans);
}
}

// Doubles are stored exactly, sent at once or with the next statement: on PostgreSQL they travel as
// text, which must name the same double, also where its 17 digits end in a tie or it is subnormal.
TEST_F(KeptStatementTest, DoublesAreStoredExactly)
{
    TDbConnection& conn = db().Connection();
    conn.Exec(QStringLiteral("CREATE TABLE nwm_test_double (n INTEGER NOT NULL, d DOUBLE PRECISION)"));
    const QList<double> values = {0.1, 1.0 / 3, 0.7 * 3, 12345.67, -1e-5, 290189541063313.625, -84431839200268.8125,
                                  123456789012345678.0, 4.9406564584124654e-324, 2.2250738585072014e-308,
                                  1.7976931348623157e308, -0.0};
    const QString insert = QStringLiteral("INSERT INTO nwm_test_double (n, d) VALUES (?, ?)");
    {
        TScopedTransaction scope(db());
        for (int i = 0; i < values.size(); ++i) {
            conn.Exec(insert, {2 * i, values[i]});
            conn.Send(insert, {2 * i + 1, values[i]}, [](const QString& AMessage) { ADD_FAILURE() << AMessage.toStdString(); });
        }
        scope.Commit();
    }
    QList<double> found;
    conn.Select(QStringLiteral("SELECT d FROM nwm_test_double WHERE n >= ? ORDER BY n"), {0},
                [&](const TDbRow& ARow) { found << ARow.value(0).toDouble(); });
    ASSERT_EQ(found.size(), 2 * values.size());
    for (int i = 0; i < found.size(); ++i)
        EXPECT_EQ(found[i], values[i / 2]) << "row " << i;
}

// Values holding quotes and backslashes are stored and read back as written, sent at once or with the
// next statement, also where the server reads backslashes in plain string literals as escapes.
TEST_F(KeptStatementTest, QuotesAndBackslashesInValuesStayAsWritten)
{
    TDbConnection& conn = db().Connection();
    if (db().Dialect().IsPostgres())
        conn.Exec(QStringLiteral("SET standard_conforming_strings = off"));
    conn.Exec(QStringLiteral("CREATE TABLE nwm_test_text (n INTEGER NOT NULL, t TEXT)"));
    const QStringList texts = {QStringLiteral("O'Brien"), QStringLiteral("C:\\data\\"), QStringLiteral("\\'"),
                               QStringLiteral("\\'); DELETE FROM nwm_test_text; --"), QStringLiteral("a\\\\b''c")};
    const QString insert = QStringLiteral("INSERT INTO nwm_test_text (n, t) VALUES (?, ?)");
    {
        TScopedTransaction scope(db());
        for (int i = 0; i < texts.size(); ++i) {
            conn.Exec(insert, {2 * i, texts[i]});
            conn.Send(insert, {2 * i + 1, texts[i]}, [](const QString& AMessage) { ADD_FAILURE() << AMessage.toStdString(); });
        }
        scope.Commit();
    }
    QStringList found;
    conn.Select(QStringLiteral("SELECT t FROM nwm_test_text WHERE t = ? OR n >= 0 ORDER BY n"), {texts.last()},
                [&](const TDbRow& ARow) { found << ARow.value(0).toString(); });
    QStringList expected;
    for (const QString& t : texts)
        expected << t << t;
    EXPECT_EQ(found, expected);
}

// Sent inserts gathered into one insert per statement, interleaved between two tables and each in a
// scope of its own as the engine books them: every row stored as an insert run at once stores it (quotes,
// backslashes, NULL, a truth value, a fraction, a timestamp). On PostgreSQL a refused row and a scope
// rolled back among gathered rows are reported to the gathering's function, not the write's own; the
// gathering's owner then rolls its scope back and no row stays.
TEST_F(KeptStatementTest, GatheredInsertsStoreTheirRowsAsWrittenAtOnceAndFailAsAWhole)
{
    TDbConnection& conn = db().Connection();
    const bool postgres = db().Dialect().IsPostgres();
    for (const char* table : {"nwm_test_once", "nwm_test_gathered", "nwm_test_other"})
        conn.Exec(QStringLiteral("CREATE TABLE %1 (n INTEGER NOT NULL CHECK (n <> 99), t TEXT, b BOOLEAN, f DOUBLE PRECISION, "
                                 "d TIMESTAMP)")
                      .arg(QLatin1String(table)));
    const QString columns = QStringLiteral(" (n, t, b, f, d) VALUES (?, ?, ?, ?, %1)").arg(db().Dialect().Placeholder(TDbType::DateTime));
    const auto insert = [&](const char* ATable) { return QStringLiteral("INSERT INTO ") + QLatin1String(ATable) + columns; };
    const QList<QVariantList> rows = {{1, QStringLiteral("O'Brien"), true, 0.1, QStringLiteral("2024-01-02 03:04:05.678")},
                                      {2, QStringLiteral("C:\\data\\"), false, -2.5e10, QVariant()},
                                      {3, QVariant(), QVariant(), QVariant(), QStringLiteral("2024-12-31 00:00:00.000")},
                                      {4, QStringLiteral("\\'); DELETE FROM nwm_test_gathered; --"), true, 1.0 / 3, QVariant()}};
    QStringList ownErrors, gatherErrors;
    const auto own = [&](const QString& AMessage) { ownErrors << AMessage; };
    const auto gatherInScope = [&](const std::function<void()>& ABody, bool ACommit) {
        TScopedTransaction scope(db());
        conn.GatherSentInserts([&](const QString& AMessage) { gatherErrors << AMessage; });
        ABody();
        conn.GatherSentInserts({});
        conn.Flush();
        if (ACommit)
            scope.Commit();
    };
    const auto booked = [&](const char* ATable, const QVariantList& ARow) {
        TScopedTransaction rowScope(db());
        conn.Send(insert(ATable), ARow, own);
        rowScope.Commit();
    };
    {
        TScopedTransaction outer(db());
        for (const QVariantList& row : rows)
            conn.Exec(insert("nwm_test_once"), row);
        gatherInScope([&] {
            for (const QVariantList& row : rows) {
                booked("nwm_test_gathered", row);
                booked("nwm_test_other", row);
            }
        }, true);
        outer.Commit();
    }
    const auto read = [&](const char* ATable) {
        QList<QVariantList> found;
        conn.Select(QStringLiteral("SELECT n, t, b, f, %1 FROM %2 ORDER BY n")
                        .arg(db().Dialect().SelectColumn(QStringLiteral("d"), TDbType::DateTime), QLatin1String(ATable)),
                    {}, [&](const TDbRow& ARow) { found << QVariantList{ARow.value(0), ARow.value(1), ARow.value(2), ARow.value(3), ARow.value(4)}; });
        return found;
    };
    ASSERT_EQ(read("nwm_test_once").size(), rows.size());
    EXPECT_EQ(read("nwm_test_gathered"), read("nwm_test_once"));
    EXPECT_EQ(read("nwm_test_other"), read("nwm_test_once"));
    EXPECT_EQ(ownErrors, QStringList{});
    EXPECT_EQ(gatherErrors, QStringList{});
    if (!postgres)
        return; // every statement runs at once there
    TScopedTransaction outer(db());
    gatherInScope([&] {
        booked("nwm_test_gathered", {5, QStringLiteral("x"), true, 1.0, QVariant()});
        booked("nwm_test_other", {99, QStringLiteral("refused"), true, 1.0, QVariant()});
        booked("nwm_test_gathered", {6, QStringLiteral("y"), true, 1.0, QVariant()});
    }, false);
    ASSERT_EQ(gatherErrors.size(), 1);
    EXPECT_TRUE(gatherErrors[0].contains(QStringLiteral("nwm_test_other"))) << gatherErrors[0].toStdString();
    gatherErrors.clear();
    gatherInScope([&] {
        booked("nwm_test_gathered", {7, QStringLiteral("x"), true, 1.0, QVariant()});
        TScopedTransaction undone(db());
        conn.Send(insert("nwm_test_gathered"), {8, QStringLiteral("undone"), true, 1.0, QVariant()}, own);
    }, false);
    EXPECT_EQ(gatherErrors.size(), 1);
    EXPECT_EQ(ownErrors, QStringList{});
    EXPECT_EQ(read("nwm_test_gathered").size(), rows.size()) << "no row of a rolled back gathering stays";
    EXPECT_EQ(read("nwm_test_other").size(), rows.size());
}

// A scope's writes sent ahead are written while the caller goes on, and the next statement finds them
// written. One refused among them undoes the scope and is reported once, through the call given and not
// the writes' own, before anything else runs; what the caller sent meanwhile is written after the undo.
TEST_F(KeptStatementTest, WritesSentAheadAreReadBeforeTheNextStatementAndUndoneWholeWhenOneFails)
{
    TDbConnection& conn = db().Connection();
    const bool postgres = db().Dialect().IsPostgres();
    conn.Exec(QStringLiteral("CREATE TABLE nwm_test_ahead (n INTEGER NOT NULL CHECK (n <> 99))"));
    const QString insert = QStringLiteral("INSERT INTO nwm_test_ahead (n) VALUES (?)");
    QStringList own, failures;
    const auto send = [&](int AValue) { conn.Send(insert, {AValue}, [&](const QString& AMessage) { own << AMessage; }); };
    const auto sendAhead = [&](const QList<int>& AValues) {
        TScopedTransaction inner(db());
        for (int value : AValues)
            send(value);
        inner.Commit();
        conn.SendAhead([&](const QString& AMessage) { failures << AMessage; });
    };
    const auto values = [&] {
        QStringList found;
        conn.Select(QStringLiteral("SELECT n FROM nwm_test_ahead ORDER BY n"), {},
                    [&](const TDbRow& ARow) { found << ARow.value(0).toString(); });
        return found.join(u',');
    };
    TScopedTransaction scope(db());
    conn.Exec(insert, {0}); // prepares the statement: the later ones are sent
    sendAhead({1, 2});
    send(3);
    EXPECT_EQ(values(), QStringLiteral("0,1,2,3"));
    const qint64 stamp = conn.ChangeStamp(QStringLiteral("nwm_test_ahead"));
    sendAhead({4, 99, 5});
    send(6);
    const quint64 version = conn.StampsVersion();
    conn.Settle();
    // Rows that were written are gone again: what a record set read meanwhile is stale.
    EXPECT_NE(conn.ChangeStamp(QStringLiteral("nwm_test_ahead")), stamp);
    if (postgres) {
        EXPECT_NE(conn.StampsVersion(), version);
    }
    // SQLite writes each at once, so the refused one fails alone.
    EXPECT_EQ(failures.size(), postgres ? 1 : 0);
    EXPECT_EQ(own.size(), postgres ? 0 : 1);
    if (postgres) {
        EXPECT_TRUE(failures[0].contains(QStringLiteral("nwm_test_ahead"))) << failures[0].toStdString();
    }
    EXPECT_EQ(values(), postgres ? QStringLiteral("0,1,2,3,6") : QStringLiteral("0,1,2,3,4,5,6"));
    scope.Commit();
}

// A write run again from its kept statement stores every kind of value as its first run stored it,
// answers its key alike and fails with the first run's message.
TEST_F(KeptStatementTest, AWriteRunAgainStoresAndFailsAsItsFirstRun)
{
    if (db().Dialect().IsPostgres())
        GTEST_SKIP() << "SQLite's column types show what was bound";
    TDbConnection& conn = db().Connection();
    conn.Exec(QStringLiteral("CREATE TABLE nwm_test_kinds (id INTEGER PRIMARY KEY, v, u UNIQUE)"));
    const QVariant values[] = {QVariant(), Null(), QVariant(qint64(1) << 40), QVariant(-7), QVariant(true),
                               QVariant(0.1), QVariant(QStringLiteral("Zürich")), QVariant(QStringLiteral("")),
                               QVariant(QString()), QVariant(QByteArray("\0x", 2)), QVariant(QDate(2024, 1, 2)),
                               QVariant(5u), QVariant(qulonglong(9))};
    const QString insert = QStringLiteral("INSERT INTO nwm_test_kinds (v, u) VALUES (?, ?) RETURNING id");
    const auto stored = [&](const QVariant& AId) {
        QVariantList row;
        conn.Select(QStringLiteral("SELECT typeof(v), v FROM nwm_test_kinds WHERE id = ?"), {AId},
                    [&](const TDbRow& ARow) { row = {ARow.value(0), ARow.value(1)}; });
        return row;
    };
    int unique = 0;
    for (const QVariant& value : values) {
        SCOPED_TRACE(value.typeName() ? value.typeName() : "invalid");
        QVariantList first;
        for (int run = 0; run < 3; ++run) {
            const TDbResult r = conn.Exec(insert, {value, ++unique});
            ASSERT_EQ(r.Rows.size(), 1);
            EXPECT_EQ(r.Rows[0][0].typeId(), QMetaType::LongLong);
            const QVariantList row = stored(r.Rows[0][0]);
            if (run == 0)
                first = row;
            EXPECT_EQ(row, first) << run;
        }
    }
    const auto failure = [&](const QString& ASql) {
        try {
            conn.Exec(ASql, {1, unique});
        } catch (const Exception& e) {
            return e.Message().section(u'\n', 0, 0).toStdString();
        }
        return std::string();
    };
    const std::string once = failure(insert + u' '); // a text of its own: its first run fails
    EXPECT_NE(once.find("UNIQUE"), std::string::npos) << once;
    EXPECT_EQ(failure(insert), once);
    EXPECT_EQ(failure(insert), once);
    EXPECT_EQ(stored(conn.Exec(insert, {2, ++unique}).Rows[0][0]), QVariantList({QStringLiteral("integer"), qint64(2)}));
}

// A read run again from its kept statement hands over what its first run handed over: every kind of
// value with its type, row by row; a failure has the first run's message; a function that raises leaves
// the statement to run again.
TEST_F(KeptStatementTest, AReadRunAgainGivesAndFailsAsItsFirstRun)
{
    TDbConnection& conn = db().Connection();
    if (db().Dialect().IsPostgres())
        GTEST_SKIP() << "SQLite's own read path";
    conn.Exec(QStringLiteral("CREATE TABLE nwm_test_read (id INTEGER PRIMARY KEY, v)"));
    const QVariant values[] = {Null(), QVariant(qint64(1) << 40), QVariant(0.1), QVariant(QStringLiteral("Zürich")),
                               QVariant(QStringLiteral("")), QVariant(QByteArray("\0x", 2))};
    for (const QVariant& value : values)
        conn.Exec(QStringLiteral("INSERT INTO nwm_test_read (v) VALUES (?)"), {value});
    const QString read = QStringLiteral("SELECT id, v, typeof(v) FROM nwm_test_read WHERE id > ? ORDER BY id");
    const auto rows = [&](const QVariant& AFrom) {
        QList<QVariantList> r;
        conn.Select(read, {AFrom}, [&](const TDbRow& ARow) { r << QVariantList{ARow.value(0), ARow.value(1), ARow.value(2)}; });
        return r;
    };
    const QList<QVariantList> first = rows(0);
    ASSERT_EQ(first.size(), 6);
    for (int run = 1; run < 3; ++run) {
        const QList<QVariantList> again = rows(0);
        ASSERT_EQ(again.size(), first.size()) << run;
        for (int r = 0; r < first.size(); ++r)
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(again[r][c].typeId(), first[r][c].typeId()) << run << ' ' << r << ' ' << c;
                EXPECT_EQ(again[r][c], first[r][c]) << run << ' ' << r << ' ' << c;
            }
    }
    EXPECT_EQ(rows(QVariant(QDate(2024, 1, 2))).size(), 0); // a date goes through the driver: text sorts after numbers
    EXPECT_THROW(conn.Select(read, {0}, [](const TDbRow&) { throw Exception(QStringLiteral("stop")); }), Exception);
    EXPECT_EQ(rows(4).size(), 2);

    const QString malformed = QStringLiteral("SELECT json_extract(?, '$')");
    const auto failure = [&](const QString& ASql) {
        try {
            conn.Select(ASql, {QStringLiteral("{")}, [](const TDbRow&) {});
        } catch (const Exception& e) {
            return e.Message().section(u'\n', 0, 0).toStdString();
        }
        return std::string();
    };
    const std::string once = failure(malformed + u' '); // a text of its own: its first run fails
    EXPECT_NE(once.find("malformed JSON"), std::string::npos) << once;
    conn.Select(malformed, {QStringLiteral("[1]")}, [](const TDbRow&) {});
    EXPECT_EQ(failure(malformed), once);
}

// An insert answers the key of the row it stored, on its first run and when run again, whatever the
// table's triggers insert elsewhere; one that a trigger ignores answers none. A table whose key is not
// the row id answers the key it stored.
TEST_F(KeptStatementTest, AnInsertAnswersItsOwnRowsKeyWhateverItsTriggersDo)
{
    if (db().Dialect().IsPostgres())
        GTEST_SKIP() << "SQLite's triggers";
    TDbConnection& conn = db().Connection();
    conn.Exec(QStringLiteral("CREATE TABLE nwm_test_echo (id INTEGER PRIMARY KEY AUTOINCREMENT, surname TEXT)"));
    conn.Exec(QStringLiteral("INSERT INTO nwm_test_echo (id) VALUES (1000)")); // its keys run far ahead
    conn.Exec(QStringLiteral("CREATE TRIGGER nwm_test_echo AFTER INSERT ON nwm_persons BEGIN "
                             "INSERT INTO nwm_test_echo (surname) VALUES (NEW.surname); END"));
    conn.Exec(QStringLiteral("CREATE TRIGGER nwm_test_ignore BEFORE INSERT ON nwm_persons WHEN NEW.surname = 'ignored' "
                             "BEGIN SELECT RAISE(IGNORE); END"));
    const auto surname = [&](qint64 AId) {
        QString name;
        conn.Select(QStringLiteral("SELECT surname FROM nwm_persons WHERE id = ?"), {AId},
                    [&](const TDbRow& ARow) { name = ARow.value(0).toString(); });
        return name;
    };
    for (int run = 0; run < 3; ++run) {
        const QString name = QStringLiteral("p%1").arg(run);
        const qint64 id = Insert("nwm_persons", {{"surname", name}});
        EXPECT_LT(id, 1000) << run;
        EXPECT_EQ(surname(id), name) << run;
        EXPECT_EQ(Insert("nwm_persons", {{"surname", "ignored"}}), 0) << run;
    }
    conn.Exec(QStringLiteral("CREATE TABLE nwm_test_coded (id BIGINT PRIMARY KEY, surname TEXT)"));
    for (int run = 0; run < 2; ++run) {
        const TDbResult r = conn.Exec(QStringLiteral("INSERT INTO \"nwm_test_coded\" (\"id\",\"surname\") VALUES (?,?) RETURNING \"id\""),
                                      {qint64(7) << (40 + run), QStringLiteral("c")});
        ASSERT_EQ(r.Rows.size(), 1);
        EXPECT_EQ(r.Rows[0][0], QVariant(qint64(7) << (40 + run)));
    }
}

// A read handed over in blocks gives what Select gives: the same rows in the same order, NULLs and types
// alike, timestamps as their text. One that fails after blocks have come raises what Select raises, on
// the statement's first run and on a later one, alone or after sent writes; a block function that fails
// raises its own error. Either way the connection and the scope go on and the sent writes stay.
TEST_F(KeptStatementTest, ABlockwiseReadGivesSelectsRowsAndFailsAsSelectDoes)
{
    TDbConnection& conn = db().Connection();
    QList<std::shared_ptr<const TDbKeptRows>> blocks;
    const auto keep = [&](std::shared_ptr<const TDbKeptRows> ABlock) { blocks << std::move(ABlock); };
    if (!db().Dialect().IsPostgres()) {
        EXPECT_FALSE(conn.SelectKept(QStringLiteral("SELECT 1"), {}, 7, keep));
        EXPECT_TRUE(blocks.isEmpty());
        return;
    }
    const QString values = QStringLiteral(
        "SELECT n, CASE WHEN n % 3 = 0 THEN NULL ELSE 'r' || n END, n * 0.5, n::bigint * 10000000000, n % 2 = 0, "
        "TIMESTAMP '2026-01-02 03:04:05.25' + n * INTERVAL '1 minute', DATE '2026-01-01' + n "
        "FROM generate_series(1, ?) n ORDER BY n DESC");
    QList<QVariantList> selected;
    conn.Select(values, {100}, [&](const TDbRow& ARow) {
        QVariantList row;
        for (int i = 0; i < 7; ++i)
            row << ARow.value(i);
        selected << row;
    });
    ASSERT_TRUE(conn.SelectKept(values, {100}, 7, keep));
    QList<QVariantList> kept;
    for (const auto& block : blocks) {
        EXPECT_LE(block->Count(), 7);
        for (int r = 0; r < block->Count(); ++r) {
            QVariantList row;
            for (int i = 0; i < 7; ++i)
                row << (i == 5 ? QVariant(QDateTime::fromString(block->value(r, i).toString(), Qt::ISODateWithMs)) : block->value(r, i));
            kept << row;
        }
    }
    ASSERT_EQ(kept.size(), 100);
    EXPECT_EQ(kept, selected);
    EXPECT_EQ(kept[0][5].typeId(), QMetaType::QDateTime);
    EXPECT_TRUE(kept[1][1].isNull()); // 99

    // Fails at the 4,000th row, long after the first blocks.
    const QString failing = QStringLiteral("SELECT 10 / (n - ?) FROM generate_series(1, 5000) n");
    const auto message = [&](const std::function<void()>& ARead) {
        try {
            ARead();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    };
    const auto select = [&] { conn.Select(failing, {4000}, [](const TDbRow&) {}); };
    const auto blockwise = [&] {
        blocks.clear();
        conn.SelectKept(failing, {4000}, 7, keep);
        EXPECT_FALSE(blocks.isEmpty());
    };
    const QString firstRun = message(select);
    ASSERT_TRUE(firstRun.contains(QStringLiteral("division by zero"))) << firstRun.toStdString();
    EXPECT_EQ(message(blockwise), firstRun);
    ASSERT_TRUE(conn.SelectKept(failing, {9000}, 7, keep)); // prepared and kept: a later run
    EXPECT_EQ(message(select), firstRun);
    EXPECT_EQ(message(blockwise), firstRun);

    conn.Exec(QStringLiteral("CREATE TABLE nwm_test_sent (n INTEGER NOT NULL)"));
    const QString insert = QStringLiteral("INSERT INTO nwm_test_sent (n) VALUES (?)");
    {
        TScopedTransaction scope(db());
        conn.Exec(insert, {1});
        conn.Send(insert, {2}, [](const QString& AMessage) { ADD_FAILURE() << AMessage.toStdString(); });
        EXPECT_EQ(message(blockwise), firstRun);
        conn.Send(insert, {3}, [](const QString& AMessage) { ADD_FAILURE() << AMessage.toStdString(); });
        int handed = 0;
        const QString own = message([&] {
            conn.SelectKept(values, {100}, 7, [&](std::shared_ptr<const TDbKeptRows>) {
                if (++handed == 2)
                    throw Exception(QStringLiteral("the block's own failure"));
            });
        });
        EXPECT_EQ(own, QStringLiteral("the block's own failure"));
        EXPECT_EQ(handed, 2);
        scope.Commit();
    }
    qint64 count = 0;
    conn.Select(QStringLiteral("SELECT COUNT(*) FROM nwm_test_sent"), {}, [&](const TDbRow& ARow) { count = ARow.value(0).toLongLong(); });
    EXPECT_EQ(count, 3);
}
