#pragma once
#include "host/data/DataExport.h"
#include "host/data/QVCustomRecordSet.h"

// The record set that data modules hold and subclass (overriding InternalSetFiltersToSchema to add
// conditions of their own).
class NWM_DATA_EXPORT TQVRecordSet : public TQVCustomRecordSet {
public:
    using TQVCustomRecordSet::TQVCustomRecordSet;
};
