/*
 * Opens a record set over the given fields of the rows the event's ids name, by key, with no
 * access filter and no look-up values loaded.
 */
#include "host/data/SQLEditNotifyRecordSet.h"
#include "host/data/Database.h"
#include "host/data/IQVSQLEditNotify.h"

TSQLEditNotifyRecordSet::TSQLEditNotifyRecordSet(const IQVSQLEditNotify& event, const QStringList& fields)
    : TQVCustomRecordSet(event.Database(), event.TableName())
{
    QVariantList ids;
    for (qint64 id : event.IDs())
        ids << id;
    SetSelectFields(fields);
    SetAccessMode(amNoAccessFilter);
    Filters().AddFilter(event.Database().Catalogue().Schema(event.TableName()).KeyField, ids, qftIn);
    for (const auto& f : fields)
        SetLoadLookupValues(f, false);
    Open();
}
