#pragma once
#include "host/data/DataExport.h"
#include "host/data/SchemaFilters.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TDatabase;
class TSQLEditNotifyEvent;
struct TCatalogueSchema;
struct TSqlFragment;

enum TClientSQLAction { csaInsert = 0, csaUpdate = 1, csaDelete = 2, csaSelect = 3 };

// One statement on a schema: insert (answers the new id, taken from the statement itself), update
// and delete (answer the rows affected), select (answers the row count; rows in Rows()). Values are
// converted to their field's catalogue type before binding; writes are notified to the listeners.
class NWM_DATA_EXPORT TClientSQL {
public:
    explicit TClientSQL(TDatabase& db, const QString& schema = {}, TClientSQLAction action = csaInsert);

    void SetSchemaName(const QString& schema) { FSchemaName = schema; }
    const QString& SchemaName() const { return FSchemaName; }
    void SetAction(TClientSQLAction action) { FAction = action; }
    TClientSQLAction Action() const { return FAction; }

    // Adds the field, or sets its value when it is already there. Select: the fields to read
    // (values ignored; none: every field).
    void AddField(const QString& field, const QVariant& value = QVariant());
    void SetFieldValue(const QString& field, const QVariant& value) { AddField(field, value); }
    void RemoveField(const QString& field);
    void ClearFields();
    int IndexOfField(const QString& field) const;
    QVariant FieldValue(const QString& field) const;
    const QStringList& FieldNames() const { return FFields; }

    TDBSchemaFilters& Filters() { return FFilters; }
    const TDBSchemaFilters& Filters() const { return FFilters; }

    qint64 Execute();
    // The rows of the last select, one value per selected field, in ascending key order.
    const QList<QVariantList>& Rows() const { return FRows; }

private:
    struct TPrepared;
    TPrepared Prepare(const TCatalogueSchema& schema) const;
    qint64 ExecutePlain(const TCatalogueSchema& schema, const TPrepared& p, const TSqlFragment& where);
    qint64 ExecuteNotified(const TCatalogueSchema& schema, const TPrepared& p, const TSqlFragment& where);
    qint64 RunStatement(const TCatalogueSchema& schema, const TPrepared& p, const TSqlFragment& where);
    qint64 Insert(const TCatalogueSchema& schema, const TPrepared& p);
    qint64 Select(const TCatalogueSchema& schema, const TSqlFragment& where);
    QList<qint64> SelectIDs(const TCatalogueSchema& schema, const TSqlFragment& where);
    void CheckUniqueTexts(const TCatalogueSchema& schema, const TPrepared& p, const TSqlFragment& where);
    void ReadKeptValues(const TCatalogueSchema& schema, TSQLEditNotifyEvent& event);
    TSqlFragment WhereIDs(const TCatalogueSchema& schema, const QList<qint64>& ids) const;

    TDatabase& FDb;
    QString FSchemaName;
    TClientSQLAction FAction;
    QStringList FFields;
    QVariantList FValues;
    TDBSchemaFilters FFilters;
    QList<QVariantList> FRows;
};
