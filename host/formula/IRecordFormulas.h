#pragma once
// A record-formula processor: formula collections over one record of a record set.
#include "host/formula/IRecordConditions.h"

class IRecordFormulas : public virtual IRecordProcessor {
public:
  NWM_IID("{D6663D60-4A2C-4371-943F-37EC32FA9BF4}");
  // The condition processor that belongs to these formulas; it keeps the formulas alive.
  virtual IntfPtr<IRecordConditions> Get_Conditions() = 0;
  // The formula collection over row ADataRecNo of ADataRecord, starting from AStartValue; the start
  // value when the id names no collection.
  virtual double Do_Evaluate(qint64 ACollectionID, TQVCustomRecordSet* ADataRecord, int ADataRecNo, double AStartValue) = 0;
  // A copy of the processor. With ACreatedThreadedClone the copy touches none of this processor's
  // record sets, so another thread may use it.
  virtual IntfPtr<IRecordFormulas> Do_CreateClone(bool ACreatedThreadedClone) = 0;

protected:
  ~IRecordFormulas() = default;
};
