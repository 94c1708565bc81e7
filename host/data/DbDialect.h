#pragma once
#include "host/data/DataExport.h"
#include "host/data/DbType.h"

#include <QHash>
#include <QString>
#include <QStringList>

class QSqlDatabase;

// Everything in which SQLite and PostgreSQL differ for us: column types, generated ids, binding and
// reading of dates and Booleans, IN lists, ordering, like, transactions and schema introspection.
// The rest of the data layer writes one SQL for both.
class NWM_DATA_EXPORT TDbDialect {
public:
    explicit TDbDialect(bool postgres) : FPostgres(postgres) {}

    bool IsPostgres() const { return FPostgres; }
    static QString Quote(const QString& identifier);
    // A text as an SQL string literal. PostgreSQL reads a backslash in a plain literal as an escape when
    // a server runs with standard_conforming_strings off: such a text becomes an escape literal there, which
    // every server reads the same way.
    QString TextLiteral(const QString& text) const { return TextLiteral(text, FPostgres); }
    static QString TextLiteral(QString text, bool postgres);

    // Schema definition.
    QString ColumnType(TDbType type) const;
    QString KeyColumn(const QString& name) const;
    // The clause after a generated column's type: SQLite computes it when it is read (a stored one cannot
    // be added to a table that stands), PostgreSQL when the row is written (the only kind it has).
    QString GeneratedColumn(const QString& expression) const;
    QString CreateView(const QString& name, const QString& sql) const;
    QString DropView(const QString& name) const;
    QStringList StampTriggers(const QString& table) const;
    QStringList StampFunction() const;
    // The triggers that raise a table's row version by one on every update of a row.
    QStringList RowVersionTriggers(const QString& table) const;
    QStringList RowVersionFunction() const;

    // Statements.
    QString Placeholder(TDbType type) const;
    QString SelectColumn(const QString& expr, TDbType type) const;
    QString InList(const QString& expr, TDbType type, bool negate) const;
    // PostgreSQL: expr = ANY of one bound integer array ("{1,2,3}"), which the planner answers from an
    // index on expr; the IN form above becomes a hash join over the whole table.
    static QString AnyOfIntegers(const QString& expr);
    QString Like(const QString& expr, TDbType type) const;
    // The lower-case text in byte order, as like indexes hold it: a pattern without a leading wildcard
    // also compares its literal start as a range of it, which those indexes answer.
    QString LikeKey(const QString& expr) const;
    // The literal start of a like pattern (up to its first wildcard), lower-cased as LOWER does; empty
    // when it begins with a wildcard.
    static QString LikePrefix(const QString& pattern);
    // The smallest text above every text that begins with the prefix.
    static QString PrefixUpperBound(const QString& prefix);
    // ANullable false (a table's key): no NULL placement, which lets an index give the order.
    QString OrderTerm(const QString& expr, TDbType type, bool descending, bool ANullable = true) const;
    // The value of a field over a group of rows: numbers summed, other types their greatest value.
    QString Aggregate(const QString& expr, TDbType type) const;
    QString BeginTransaction() const;
    // After an insert that gave the key itself, so that generated ids stay above it (SQLite's
    // AUTOINCREMENT does that on its own).
    QString KeepSequenceAbove(const QString& table, const QString& key) const;

    QVariant ToDatabase(TDbType type, const QVariant& value) const;
    QVariant FromDatabase(TDbType type, const QVariant& value) const;

    // Introspection: existing tables and views, and the columns of a table (lower-case name to
    // the database's type text).
    QStringList ExistingTables(QSqlDatabase& db) const;
    QStringList ExistingViews(QSqlDatabase& db) const;
    QHash<QString, QString> ExistingColumns(QSqlDatabase& db, const QString& table) const;
    // Whether a column of that database type holds the catalogue type.
    bool SameType(TDbType type, const QString& databaseType, bool isKey) const;

private:
    bool FPostgres;
};
