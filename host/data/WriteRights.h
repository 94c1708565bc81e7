#pragma once
// Who may write a table, as the data layer asks it (TDatabase::MayChange and CheckMayChange): the refusal a
// change of the calling thread's user would meet, in his language, for forms that show rows read-only.
#include "host/data/DataExport.h"

#include <QString>

class TDatabase;

// The refusal of an insert, update or delete of the table's rows (or of the view or field schema posting
// into it) by the scope's user; empty when he may change them.
NWM_DATA_EXPORT QString ChangeRefusal(const TDatabase& ADb, const QString& ATable);

// The refusal of a read of the schema's rows by the scope's user (its table's "readright"); empty when he
// may read them.
NWM_DATA_EXPORT QString ReadRefusal(const TDatabase& ADb, const QString& ASchema);
