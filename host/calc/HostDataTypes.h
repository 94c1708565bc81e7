#pragma once
// Host types that the calculation interfaces name but other host libraries declare: a record of a
// record set, the named-value lists of bookings and the record-formula processor. The calculation
// interfaces pass them as borrowed pointers for the length of a call.

// A data record is a record set with a row number passed beside it, as the formula processor takes it.
class TQVCustomRecordSet;
using IQVDataRecord = TQVCustomRecordSet;
using IQVDataRecordEx = TQVCustomRecordSet;
class INamedVariantListData;
class INamedVariantListRecords;
class IRecordFormulas;
class QMenu;
class QAction;
