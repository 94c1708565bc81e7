#pragma once
#include "host/data/DataExport.h"
#include "host/rtl/Exceptions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TDatabase;

enum TQVSQLEditAction { seaInsert = 0, seaUpdate = 1, seaDelete = 2 };
enum TQVSQLEditPhase { sepBefore = 0, sepAfter = 1 };

// One statement that writes, as its listeners see it: before it runs (phase 0) and after (phase 1),
// synchronously on the thread that executes it. The ids are those of the rows the statement's filter
// selected before it ran (an insert: its new row, in phase 1).
class NWM_DATA_EXPORT IQVSQLEditNotify {
public:
    virtual int Phase() const = 0;
    virtual TQVSQLEditAction Action() const = 0;
    virtual QString TableName() const = 0;
    virtual bool IsTable(const QString& table) const = 0;
    // The fields the statement writes and their new values (insert, update).
    virtual QStringList FieldNames() const = 0;
    virtual int IndexOfField(const QString& field) const = 0;
    virtual QVariant FieldValue(const QString& field) const = 0;
    virtual qint64 InsertedID() const = 0; // phase 1 of an insert; -1 otherwise
    virtual const QList<qint64>& IDs() const = 0;
    // Phase 0: the statement does not run; its caller gets ESQLEditRefused with the message.
    virtual void Refuse(const QString& message) = 0;
    // Phase 0: asks for a column's values in the affected rows as they were before the statement.
    virtual void KeepValues(const QString& field) = 0;
    // Phase 1: the kept values, one per id, in the order of IDs().
    virtual QVariantList KeptValues(const QString& field) const = 0;
    virtual TDatabase& Database() const = 0;

protected:
    ~IQVSQLEditNotify() = default;
};

// A statement that a listener refused in phase 0.
class NWM_DATA_EXPORT ESQLEditRefused : public EAbort {
public:
    using EAbort::EAbort;
};
