#pragma once
// Host types that the calculation interfaces name but other host libraries declare: a record of a
// record set, the named-value lists of bookings and the record-formula processor. The calculation
// interfaces pass them as borrowed pointers for the length of a call.

class IQVDataRecord;
class IQVDataRecordEx;
class INamedVariantListData;
class INamedVariantListRecords;
class IRecordFormulas;
class QMenu;
class QAction;
