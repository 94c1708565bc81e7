#pragma once
#include "host/data/DataExport.h"
#include "host/data/QVSQLEditNotifyListener.h"

#include <QList>
#include <QString>
#include <functional>

// One deletion as a deletion listener sees it: before the rows go (phase 0) and after (phase 1), inside
// the deletion's transaction.
class NWM_DATA_EXPORT IQVSQLDeleteNotify {
public:
    virtual int Phase() const = 0;
    virtual QString TableName() const = 0;
    virtual bool IsTable(const QString& table) const = 0;
    // The ids of the rows deleted.
    virtual const QList<qint64>& IDs() const = 0;
    // Phase 0: the deletion does not run; its caller gets ESQLEditRefused with the message.
    virtual void Refuse(const QString& message) = 0;
    // Phase 0: keeps a column's values of the deleted rows for phase 1 (KeptValues, in the order of IDs()).
    virtual void KeepValues(const QString& field) = 0;
    virtual QVariantList KeptValues(const QString& field) const = 0;
    // Deletes the rows of `table` whose `field` holds one of the deleted ids (or, with `keptField`, one of
    // the kept values of that column), in phase 1, through a statement that notifies in turn. Asked in
    // phase 0, the rows go once the deletion has run.
    virtual void DeleteDependent(const QString& table, const QString& field, const QString& keptField = {}) = 0;
    virtual TDatabase& Database() const = 0;

protected:
    ~IQVSQLDeleteNotify() = default;
};

// Receives every deletion on a database (record-set deletes and TClientSQL alike) while it lives.
class NWM_DATA_EXPORT TQVSQLDeleteNotifyListener {
public:
    explicit TQVSQLDeleteNotifyListener(TDatabase& db);
    ~TQVSQLDeleteNotifyListener();
    TQVSQLDeleteNotifyListener(const TQVSQLDeleteNotifyListener&) = delete;
    TQVSQLDeleteNotifyListener& operator=(const TQVSQLDeleteNotifyListener&) = delete;

    std::function<void(TQVSQLDeleteNotifyListener* Sender, IQVSQLDeleteNotify& AEvent)> OnExecute;

private:
    class TEvent;
    void Execute(IQVSQLEditNotify& e);

    TQVSQLEditNotifyListener FListener;
    QList<TEvent*> FPending; // deletions between their two phases (nested deletions stack)
};
