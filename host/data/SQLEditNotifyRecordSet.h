#pragma once
#include "host/data/DataExport.h"
#include "host/data/QVCustomRecordSet.h"

class IQVSQLEditNotify;

// The rows of a notified statement: those its filter selected before it ran (an insert: its new row),
// read from the table now. Opened by the constructor.
class NWM_DATA_EXPORT TSQLEditNotifyRecordSet : public TQVCustomRecordSet {
public:
    TSQLEditNotifyRecordSet(const IQVSQLEditNotify& event, const QStringList& fields = {});
};
