#pragma once
#include "TestDatabase.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"

#include <QList>
#include <QVariantMap>

// The data-layer tests run on a small sales schema: persons, contracts, account and payout records,
// two views with qualified column names, and an import schema.
class SalesDbTest : public DbTest {
protected:
    QStringList Catalogues() const override { return {QStringLiteral("tests/host/data/catalogues/sales.json")}; }

    qint64 Insert(const QString& table, const QVariantMap& values)
    {
        TClientSQL sql(db(), table, csaInsert);
        for (auto it = values.begin(); it != values.end(); ++it)
            sql.AddField(it.key(), it.value());
        return sql.Execute();
    }

    // The ids a record set over the schema loads with the filters, in its order.
    QList<qint64> Ids(TQVCustomRecordSet& rs, const QString& key = QStringLiteral("id"))
    {
        rs.Open();
        QList<qint64> ids;
        for (rs.First(); !rs.Eof(); rs.Next())
            ids << rs.AsInteger(key);
        return ids;
    }

    qint64 Count(const QString& table)
    {
        TClientSQL sql(db(), table, csaSelect);
        return sql.Execute();
    }
};
