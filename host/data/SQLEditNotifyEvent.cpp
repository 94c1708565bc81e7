/*
 * Carries one statement's table, action, fields and values to each edit listener of the database,
 * phase by phase, and collects their answers: a refusal, taken in the before phase alone, and the
 * fields whose values they want kept. The caller fills in ids, the inserted id and kept values
 * between phases.
 */
#include "host/data/SQLEditNotifyEvent.h"
#include "host/data/CatalogueSchema.h"
#include "host/data/Database.h"
#include "host/data/QVSQLEditNotifyListener.h"

TSQLEditNotifyEvent::TSQLEditNotifyEvent(TDatabase& db, const TCatalogueSchema& table, TQVSQLEditAction action,
                                         const QStringList& fields, const QVariantList& values)
    : FDb(db), FTable(table), FAction(action), FFields(fields), FValues(values)
{
}

QString TSQLEditNotifyEvent::TableName() const { return FTable.Name; }

// Names equal ignoring case have the same length: the cheap test first (every listener asks for every
// statement it is told of).
bool TSQLEditNotifyEvent::IsTable(const QString& table) const
{
    return FTable.Name.size() == table.size() && FTable.Name.compare(table, Qt::CaseInsensitive) == 0;
}

int TSQLEditNotifyEvent::IndexOfField(const QString& field) const
{
    // Length is compared first, as in IsTable; the first match wins, so a duplicated name answers
    // its earlier index.
    for (int i = 0; i < FFields.size(); ++i)
        if (FFields[i].size() == field.size() && FFields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant TSQLEditNotifyEvent::FieldValue(const QString& field) const
{
    const int i = IndexOfField(field);
    return i < 0 ? QVariant() : FValues[i];
}

void TSQLEditNotifyEvent::Refuse(const QString& message)
{
    // Later phases cannot refuse; only the first message is kept, while later refusals just set
    // the flag again.
    if (FPhase != sepBefore)
        return;
    FRefused = true;
    if (FRefusal.isEmpty())
        FRefusal = message;
}

void TSQLEditNotifyEvent::KeepValues(const QString& field)
{
    // Stored in the catalogue spelling, the key KeptValues looks up by through FindField.
    const QString name = FTable.Field(field).Name;
    if (FPhase == sepBefore && !FKeptFields.contains(name))
        FKeptFields << name;
}

QVariantList TSQLEditNotifyEvent::KeptValues(const QString& field) const
{
    const auto* f = FTable.FindField(field);
    return f ? FKept.value(f->Name) : QVariantList();
}

void TSQLEditNotifyEvent::SetInserted(qint64 id)
{
    FInsertedID = id;
    FIDs = {id};
}

void TSQLEditNotifyEvent::SetKeptValues(const QString& field, const QVariantList& values) { FKept.insert(field, values); }

void TSQLEditNotifyEvent::Notify(int phase)
{
    // Set before the listeners run, since Refuse and KeepValues test it.
    FPhase = phase;
    for (auto* listener : FDb.EditListeners())
        if (listener->OnExecuteEvent)
            listener->OnExecuteEvent(listener, *this);
}
