/*
 * Wraps each deletion notification in a TEvent that OnExecute sees in both phases. In phase 0 the
 * event is created and parked in FPending under the notification's address. In phase 1 the same
 * event is taken back, handed to the callback again, and then runs the dependent deletes queued in
 * phase 0. Dependent deletes asked for in phase 1 run at once.
 */
#include "host/data/QVSQLDeleteNotifyListener.h"
#include "host/data/AccessScope.h"
#include "host/data/ClientSQL.h"

#include <memory>

namespace {
// One queued dependent delete: the table, the column compared, and an optional kept column whose
// values replace the deleted ids.
struct TDependentDelete {
    QString Table;
    QString Field;
    QString KeptField;
};
}

class TQVSQLDeleteNotifyListener::TEvent final : public IQVSQLDeleteNotify {
public:
    explicit TEvent(IQVSQLEditNotify& e) : FEvent(&e) {}

    int Phase() const override { return FEvent->Phase(); }
    QString TableName() const override { return FEvent->TableName(); }
    bool IsTable(const QString& table) const override { return FEvent->IsTable(table); }
    const QList<qint64>& IDs() const override { return FEvent->IDs(); }
    void Refuse(const QString& message) override { FEvent->Refuse(message); }
    void KeepValues(const QString& field) override { FEvent->KeepValues(field); }
    QVariantList KeptValues(const QString& field) const override { return FEvent->KeptValues(field); }
    TDatabase& Database() const override { return FEvent->Database(); }

    void DeleteDependent(const QString& table, const QString& field, const QString& keptField) override
    {
        if (Phase() == sepBefore) {
            // Kept values must be requested in phase 0, while the deleted rows still exist, for
            // Run to read them in phase 1.
            if (!keptField.isEmpty())
                FEvent->KeepValues(keptField);
            FLater << TDependentDelete{table, field, keptField};
            return;
        }
        Run({table, field, keptField});
    }

    void RunLater()
    {
        // The queue is copied and emptied before any statement runs, so the loop never walks a
        // list that changes under it, and a second RunLater finds nothing.
        const auto later = FLater;
        FLater.clear();
        for (const auto& d : later)
            Run(d);
    }

    const IQVSQLEditNotify* Owner() const { return FEvent; }

private:
    void Run(const TDependentDelete& d)
    {
        QVariantList values;
        if (d.KeptField.isEmpty()) {
            for (qint64 id : FEvent->IDs())
                values << id;
        } else {
            for (const auto& v : FEvent->KeptValues(d.KeptField))
                if (!v.isNull() && !values.contains(v))
                    values << v;
        }
        // With no values left, no statement is run.
        if (values.isEmpty())
            return;
        // The rows that depend on a deleted row go with it: the deletion's own work, not asked again of the
        // user whose deletion was allowed.
        TSystemAccessScope system;
        TClientSQL sql(FEvent->Database(), d.Table, csaDelete);
        // Dependent rows are those whose field holds one of the values; this delete notifies
        // listeners in turn, so its own dependents are handled the same way.
        sql.Filters().AddFilter(d.Field, values, qftIn);
        sql.Execute();
    }

    IQVSQLEditNotify* FEvent;
    QList<TDependentDelete> FLater;
};

TQVSQLDeleteNotifyListener::TQVSQLDeleteNotifyListener(TDatabase& db) : FListener(db)
{
    FListener.OnExecuteEvent = [this](TQVSQLEditNotifyListener*, IQVSQLEditNotify& e) { Execute(e); };
}

TQVSQLDeleteNotifyListener::~TQVSQLDeleteNotifyListener()
{
    // Events whose phase 1 never came are still owned here and are freed with the listener.
    qDeleteAll(FPending);
}

void TQVSQLDeleteNotifyListener::Execute(IQVSQLEditNotify& e)
{
    // Other actions are ignored, and so is every notification while no OnExecute is set, in which
    // case no event is parked.
    if (e.Action() != seaDelete || !OnExecute)
        return;
    if (e.Phase() == sepBefore) {
        // A deletion refused in phase 0 never reaches phase 1: an entry still waiting under the address
        // of a notification that starts now is such a one.
        for (int i = FPending.size() - 1; i >= 0; --i)
            if (FPending[i]->Owner() == &e)
                delete FPending.takeAt(i);
        auto* event = new TEvent(e);
        FPending << event;
        OnExecute(this, *event);
        return;
    }
    TEvent* event = nullptr;
    for (int i = FPending.size() - 1; i >= 0; --i)
        if (FPending[i]->Owner() == &e) {
            event = FPending.takeAt(i);
            break;
        }
    // A phase 1 with no parked event gets a fresh event with an empty queue; the unique_ptr frees
    // the event after the callback and deferred deletes, also when one of them throws.
    std::unique_ptr<TEvent> own(event ? event : new TEvent(e));
    OnExecute(this, *own);
    own->RunLater();
}
