#pragma once
// A write the database or the record set refused for a reason a clerk can act on: a field left empty
// that must be filled, a value that must be unique, a row another user changed or deleted meanwhile, a
// change still pending. It carries the table, the field and the row, so that a client can say it in the
// user's language; Message() keeps the technical English text for logs and the command line.
#include "host/data/DataExport.h"
#include "host/rtl/Exceptions.h"

class NWM_DATA_EXPORT EDatabaseRefusal : public Exception {
public:
    enum TKind {
        drOther,           // a refusal of the database not told apart below
        drNotNull,         // Field must be filled
        drUnique,          // Field holds a value another row has
        drChangedByOther,  // the row was changed by another user since it was read
        drRowGone,         // the row was deleted by another user since it was read
        drPendingChanges,  // a refresh asked while a change is not yet stored
        drOutOfRange,      // Field given a number beyond an amount's range (host/rtl/AmountRange.h)
        drBusy,            // another connection holds the write lock (SQLite) or the row (PostgreSQL)
        drHidden,          // the user's own access filters would hide the row once stored
    };

    EDatabaseRefusal(const QString& message, TKind kind, const QString& table = {}, const QString& field = {}, qint64 rowID = -1);
    QString ClassName() const override { return QStringLiteral("EDatabaseRefusal"); }

    TKind Kind() const { return FKind; }
    const QString& Table() const { return FTable; }
    const QString& Field() const { return FField; }
    // The row's key; -1 for a new row (not yet stored) or when unknown.
    qint64 RowID() const { return FRowID; }
    // The database's own words for it (the first line of its message, without the statement).
    QString Detail() const;

    // Reads what a database error message (SQLite's or PostgreSQL's, as TDbConnection raises them) says;
    // false when it is no refusal of a row's values (a lost connection, a syntax error). A database busy
    // with another connection's write (SQLite's "database is locked", PostgreSQL's lock timeout) is
    // drBusy, without table and field.
    static bool Parse(const QString& message, TKind& kind, QString& table, QString& field);

private:
    TKind FKind;
    QString FTable;
    QString FField;
    qint64 FRowID;
};
