#pragma once
#include "host/data/DataExport.h"
#include "host/data/FilterSqlBuilder.h"
#include "host/data/RecordSetQuery.h"

class TDatabase;
struct TCatalogueField;
struct TCatalogueSchema;
struct TReadShape;

// Reads a record set's rows over the calling thread's connection.
class NWM_DATA_EXPORT TRecordSetLoader {
public:
    explicit TRecordSetLoader(TDatabase& db);

    // ADeferConversion: rows whose values come from a kept result (PostgreSQL) are converted when
    // first used (TRecordSetRow::Converted). Only for rows that stay on one thread until converted.
    TRecordSetData Load(const TRecordSetQuery& query, bool ADeferConversion = false);
    // The number of rows Load would read (no tree; the limit ignored).
    qint64 Count(const TRecordSetQuery& query);
    // The text a read shows for look-up field AField holding AValue (what its display field answers for the
    // row AValue names; empty when it names none), as Load reads it.
    QString LookupText(const TCatalogueField& AField, const QVariant& AValue);
    // The tables whose change stamps decide whether the rows are stale.
    QStringList WatchedTables(const TRecordSetQuery& query) const;

private:
    // What reads of this shape select, kept per thread (see TReadShape).
    const TReadShape& Shape(const TCatalogueSchema& schema, const TRecordSetQuery& query) const;
    TReadShape MakeShape(const TCatalogueSchema& schema, const TRecordSetQuery& query) const;
    void ResolveFields(const TCatalogueSchema& schema, const TRecordSetQuery& query, TRecordSetData& data) const;
    void ReadRows(const TCatalogueSchema& schema, const TRecordSetQuery& query, const TDBSchemaFilters& filters,
                  TRecordSetData& data, bool deferConversion);
    void ReadTree(const TCatalogueSchema& schema, const TRecordSetQuery& query, TRecordSetData& data);
    TSqlFragment SelectSql(const TCatalogueSchema& schema, const TRecordSetQuery& query,
                           const TDBSchemaFilters& filters, const TRecordSetData& data) const;
    QString OrderSql(const TCatalogueSchema& schema, const TRecordSetQuery& query, const TRecordSetData& data,
                     const QList<bool>& group) const;

    TDatabase& FDb;
};
