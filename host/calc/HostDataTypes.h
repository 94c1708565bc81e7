#pragma once
// Host types that the calculation interfaces name but other host libraries declare: a record of a
// record set, the named-value lists of bookings and the record-formula processor. The calculation
// interfaces pass them as borrowed pointers for the length of a call.

#include "host/rtl/Interfaces.h"

// A data record is a record set with a row number passed beside it, as the formula processor takes it.
class TQVCustomRecordSet;
using IQVDataRecord = TQVCustomRecordSet;
using IQVDataRecordEx = TQVCustomRecordSet;
class INamedVariantListData;
class IRecordFormulas;
class QMenu;
class QAction;

// Rows of named values (a contract's product list, for example); each row is a named-value list.
class INamedVariantListRecords : public virtual IInterface {
public:
  NWM_IID("{8D1DF806-5E2A-445C-BAD6-2164CBB1EF23}");
  virtual int GetCount() = 0;
  // The row as a counted reference; index out of range raises EListError.
  virtual IntfPtr<INamedVariantListData> GetRecord(int AIndex) = 0;

protected:
  ~INamedVariantListRecords() = default;
};
