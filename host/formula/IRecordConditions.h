#pragma once
// The condition processor of a record-formula processor.
#include "host/formula/IRecordProcessor.h"

class TQVCustomRecordSet;

class IRecordConditions : public virtual IRecordProcessor {
public:
  NWM_IID("{994966DB-0102-4820-93DA-C21EF33FD6F7}");
  // The condition collection over row ADataRecNo of ADataRecord; AStartValue when the collection has
  // no items or the id names none.
  virtual bool Do_Evaluate(qint64 ACollectionID, TQVCustomRecordSet* ADataRecord, int ADataRecNo, bool AStartValue) = 0;

protected:
  ~IRecordConditions() = default;
};
