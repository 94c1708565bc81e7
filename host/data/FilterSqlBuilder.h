#pragma once
#include "host/data/DataExport.h"
#include "host/data/DbType.h"

#include <QString>
#include <QVariantList>

class TCatalogue;
class TDbDialect;
class TDBSchemaFilters;
struct TCatalogueSchema;
struct TDBSchemaFilter;

// A piece of SQL with its bound values, in order.
struct NWM_DATA_EXPORT TSqlFragment {
    QString Sql;
    QVariantList Binds;
    bool IsEmpty() const { return Sql.isEmpty(); }
};

// Turns a filter list into a parameterised condition. Field and table names are checked against the
// catalogue and quoted; every value is converted to its field's type and bound, never spliced in.
// Links apply left to right: "a OR b AND c" means "(a OR b) AND c".
class NWM_DATA_EXPORT TFilterSqlBuilder {
public:
    TFilterSqlBuilder(const TCatalogue& catalogue, const TDbDialect& dialect);

    // alias qualifies the schema's columns (empty: unqualified).
    TSqlFragment Build(const TCatalogueSchema& schema, const TDBSchemaFilters& filters, const QString& alias) const;
    // expr IN (values) as one bound list parameter; an empty list matches nothing (NOT IN: everything).
    TSqlFragment InList(const TCatalogueSchema& schema, const QString& field, const QString& expr,
                        const QVariant& values, bool negate) const;

private:
    TSqlFragment Condition(const TCatalogueSchema& schema, const TDBSchemaFilter& f, const QString& alias) const;
    static TSqlFragment EmptyDateComparison(int type, const QString& column, const QVariant& value,
                                            const TSqlFragment& compare);
    TSqlFragment Like(const TCatalogueSchema& schema, const TDBSchemaFilter& f, const QString& alias) const;
    TSqlFragment SubSelect(const TDBSchemaFilter& f, const QString& column) const;
    QString Column(const QString& alias, const QString& name) const;

    const TCatalogue& FCatalogue;
    const TDbDialect& FDialect;
};
