/*
 * Turns record-set control notifications into three optional callbacks, registering with and
 * unregistering from the record set as SetRecordSet changes it.
 */
#include "host/data/QVRecordSetControl.h"
#include "host/data/QVCustomRecordSet.h"

TQVRecordSetNotifier::~TQVRecordSetNotifier() { SetRecordSet(nullptr); }

void TQVRecordSetNotifier::SetRecordSet(TQVCustomRecordSet* ARecordSet)
{
    if (FRecordSet == ARecordSet)
        return;
    if (FRecordSet)
        FRecordSet->UnRegisterControl(this);
    FRecordSet = ARecordSet;
    if (FRecordSet)
        FRecordSet->RegisterControl(this);
}

void TQVRecordSetNotifier::NotifyRecordSet(int ACode)
{
    // The pointer is dropped before the callback, so nothing later unregisters from a record set
    // that is going.
    if (ACode == rsnFreed)
        FRecordSet = nullptr;
    if (OnRecordSetNotify)
        OnRecordSetNotify(this, ACode);
}

void TQVRecordSetNotifier::NotifyRecord(int ACode, int ARecNo)
{
    if (OnRecordNotify)
        OnRecordNotify(this, ACode, ARecNo);
}

void TQVRecordSetNotifier::NotifyFieldChanged(int ARecNo, int AFieldIndex)
{
    if (OnFieldChanged)
        OnFieldChanged(this, ARecNo, AFieldIndex);
}
