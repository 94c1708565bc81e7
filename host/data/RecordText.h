#pragma once
#include "host/data/DataExport.h"

#include <QString>

class TDatabase;

// The text that identifies a row for messages: the value of the field other tables show for it in their
// look-ups (nwm_products: its pnumber), else the table's caption and the id ("Addresses #12"). Empty when
// the row does not exist.
NWM_DATA_EXPORT QString GetRecordIdentText(TDatabase& db, const QString& table, qint64 id);
