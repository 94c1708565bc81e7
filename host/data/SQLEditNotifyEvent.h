/*
 * Declares the event a statement's listeners receive: IQVSQLEditNotify's read accessors over the
 * fields and values given at construction, plus the caller's side, which runs the listeners per
 * phase and reads back refusals and kept-field requests.
 */
#pragma once
#include "host/data/DataExport.h"
#include "host/data/IQVSQLEditNotify.h"

#include <QHash>

struct TCatalogueSchema;

// The notification that TClientSQL hands its listeners for one statement.
class NWM_DATA_EXPORT TSQLEditNotifyEvent final : public IQVSQLEditNotify {
public:
    TSQLEditNotifyEvent(TDatabase& db, const TCatalogueSchema& table, TQVSQLEditAction action,
                        const QStringList& fields, const QVariantList& values);

    int Phase() const override { return FPhase; }
    TQVSQLEditAction Action() const override { return FAction; }
    QString TableName() const override;
    bool IsTable(const QString& table) const override;
    QStringList FieldNames() const override { return FFields; }
    int IndexOfField(const QString& field) const override;
    QVariant FieldValue(const QString& field) const override;
    qint64 InsertedID() const override { return FInsertedID; }
    const QList<qint64>& IDs() const override { return FIDs; }
    void Refuse(const QString& message) override;
    void KeepValues(const QString& field) override;
    QVariantList KeptValues(const QString& field) const override;
    TDatabase& Database() const override { return FDb; }

    // Runs every listener for the phase.
    void Notify(int phase);
    void SetIDs(const QList<qint64>& ids) { FIDs = ids; }
    void SetInserted(qint64 id);
    bool Refused() const { return FRefused; }
    const QString& RefusalMessage() const { return FRefusal; }
    const QStringList& KeptFields() const { return FKeptFields; }
    void SetKeptValues(const QString& field, const QVariantList& values);

private:
    TDatabase& FDb;
    // Held by reference, as is the database: both must outlive the event.
    const TCatalogueSchema& FTable;
    TQVSQLEditAction FAction;
    QStringList FFields;
    QVariantList FValues;
    // Starts in the before phase, so refusals and keep requests count even before Notify runs.
    int FPhase = sepBefore;
    // Stays -1 until SetInserted is called.
    qint64 FInsertedID = -1;
    QList<qint64> FIDs;
    bool FRefused = false;
    QString FRefusal;
    QStringList FKeptFields;
    // KeptValues looks up by catalogue spelling, so values set under another spelling are not
    // found.
    QHash<QString, QVariantList> FKept;
};
