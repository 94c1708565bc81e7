#include "SalesDbTest.h"
#include "host/data/QVRecordDependencyHandlerClient.h"
#include "host/data/QVSQLDeleteNotifyListener.h"

namespace {
class DependencyTest : public SalesDbTest {
protected:
    // Contracts with account records are in use.
    std::unique_ptr<TQVRecordDependencyHandlerClient> ContractGuard(QList<QList<qint64>>* asked = nullptr)
    {
        auto guard = std::make_unique<TQVRecordDependencyHandlerClient>(db());
        guard->AddHandler("Persons", "nwm_persons");
        guard->AddHandler("Bookings", "nwm_products");
        guard->OnHandlerAction = [this, asked](TQVRecordDependencyHandlerClient* sender, int handler, bool& allow, bool,
                                               TQVRecordDependencyAction, const QList<qint64>& ids) {
            if (sender->Handler(handler).TableName != u"nwm_products")
                return;
            if (asked)
                *asked << ids;
            TClientSQL used(db(), "nwm_accountrecords", csaSelect);
            used.AddField("id");
            QVariantList list;
            for (qint64 id : ids)
                list << id;
            used.Filters().AddFilter("productid", list, qftIn);
            allow = used.Execute() == 0;
        };
        return guard;
    }

    // Contracts with account records and those with payout records: {contract, record, payout}.
    QList<qint64> Booked(const QString& pnumber)
    {
        const qint64 c = Insert("nwm_products", {{"pnumber", pnumber}});
        const qint64 r = Insert("nwm_accountrecords", {{"productid", c}, {"amount", 10}});
        const qint64 p = Insert("nwm_payoutrecords", {{"accountrecordid", r}, {"amount", 10}});
        return {c, r, p};
    }
};

TEST_F(DependencyTest, DeletingRowsInUseIsRefusedAsAWholeByStatementAndRecordSet)
{
    const qint64 free = Insert("nwm_products", {{"pnumber", "free"}});
    const qint64 used = Booked("used")[0];
    QList<QList<qint64>> asked;
    const auto guard = ContractGuard(&asked);

    TClientSQL del(db(), "nwm_products", csaDelete);
    del.Filters().AddFilter("id", QVariantList{free, used}, qftIn);
    try {
        del.Execute();
        FAIL() << "deletion ran";
    } catch (const ESQLEditRefused& e) {
        EXPECT_TRUE(e.Message().contains("Bookings")) << e.Message().toStdString();
    }
    EXPECT_EQ(asked, (QList<QList<qint64>>{{free, used}}));
    EXPECT_EQ(Count("nwm_products"), 2);

    TQVRecordSet rs(db(), "nwm_products");
    rs.Filters().AddFilter("id", used);
    rs.Open();
    EXPECT_THROW(rs.Delete(), ESQLEditRefused);
    EXPECT_EQ(Count("nwm_products"), 2);

    // A row nothing depends on goes; other tables are not asked.
    TClientSQL one(db(), "nwm_products", csaDelete);
    one.Filters().AddFilter("id", free);
    EXPECT_EQ(one.Execute(), 1);
    Insert("nwm_persons", {{"name", "A"}});
    TClientSQL persons(db(), "nwm_persons", csaDelete);
    EXPECT_EQ(persons.Execute(), 1);
    EXPECT_EQ(asked.size(), 3);
}

TEST_F(DependencyTest, ExplicitCheckAsksEveryClientOfTheDatabase)
{
    const qint64 used = Booked("used")[0];
    const qint64 free = Insert("nwm_products", {{"pnumber", "free"}});
    const auto guard = ContractGuard();
    QString by;
    EXPECT_TRUE(TQVRecordDependencyHandlerClient::ExecuteAction(db(), "nwm_products", {free}, false));
    EXPECT_FALSE(TQVRecordDependencyHandlerClient::ExecuteAction(db(), "nwm_products", {free, used}, false, rdaDelete, &by));
    EXPECT_EQ(by, QStringLiteral("Bookings"));
    EXPECT_TRUE(TQVRecordDependencyHandlerClient::ExecuteAction(db(), "nwm_persons", {used}, false));
}

TEST_F(DependencyTest, DependentRowsGoWithTheirRowsInCascade)
{
    const auto a = Booked("a");
    const auto b = Booked("b");
    TQVSQLDeleteNotifyListener cascade(db());
    QStringList seen;
    cascade.OnExecute = [&](TQVSQLDeleteNotifyListener*, IQVSQLDeleteNotify& e) {
        seen << QStringLiteral("%1 %2").arg(e.Phase()).arg(e.TableName());
        if (e.IsTable("nwm_products") && e.Phase() == sepAfter)
            e.DeleteDependent("nwm_accountrecords", "productid");
        if (e.IsTable("nwm_accountrecords") && e.Phase() == sepBefore)
            e.DeleteDependent("nwm_payoutrecords", "accountrecordid");
    };
    TQVRecordSet rs(db(), "nwm_products");
    rs.Filters().AddFilter("id", a[0]);
    rs.Open();
    rs.Delete();
    EXPECT_EQ(seen, (QStringList{"0 nwm_products", "1 nwm_products", "0 nwm_accountrecords", "1 nwm_accountrecords",
                                 "0 nwm_payoutrecords", "1 nwm_payoutrecords"}));
    EXPECT_EQ(Count("nwm_products"), 1);
    EXPECT_EQ(Count("nwm_accountrecords"), 1);
    EXPECT_EQ(Count("nwm_payoutrecords"), 1);

    // By a kept column: deleting a payout deletes the record it paid.
    cascade.OnExecute = [&](TQVSQLDeleteNotifyListener*, IQVSQLDeleteNotify& e) {
        if (e.IsTable("nwm_payoutrecords") && e.Phase() == sepBefore)
            e.DeleteDependent("nwm_accountrecords", "id", "accountrecordid");
    };
    TClientSQL del(db(), "nwm_payoutrecords", csaDelete);
    del.Filters().AddFilter("id", b[2]);
    del.Execute();
    EXPECT_EQ(Count("nwm_accountrecords"), 0);
    EXPECT_EQ(Count("nwm_products"), 1);
}

TEST_F(DependencyTest, RefusedDependentDeletionKeepsTheWholeDeletion)
{
    const auto a = Booked("a");
    TQVSQLDeleteNotifyListener cascade(db());
    cascade.OnExecute = [&](TQVSQLDeleteNotifyListener*, IQVSQLDeleteNotify& e) {
        if (e.IsTable("nwm_persons") && e.Phase() == sepAfter)
            e.DeleteDependent("nwm_products", "ownerid");
    };
    const auto guard = ContractGuard();
    const qint64 owner = Insert("nwm_persons", {{"name", "Owner"}});
    TClientSQL own(db(), "nwm_products", csaUpdate);
    own.AddField("ownerid", owner);
    own.Filters().AddFilter("id", a[0]);
    own.Execute();

    TClientSQL del(db(), "nwm_persons", csaDelete);
    EXPECT_THROW(del.Execute(), ESQLEditRefused);
    EXPECT_EQ(Count("nwm_persons"), 1);
    EXPECT_EQ(Count("nwm_products"), 1);

    // Once the bookings are gone the same deletion takes the contract along.
    TClientSQL(db(), "nwm_payoutrecords", csaDelete).Execute();
    TClientSQL(db(), "nwm_accountrecords", csaDelete).Execute();
    TClientSQL again(db(), "nwm_persons", csaDelete);
    EXPECT_EQ(again.Execute(), 1);
    EXPECT_EQ(Count("nwm_products"), 0);
}
}
