#pragma once
#include "host/data/DataExport.h"

#include <QVariant>
#include <functional>

class TQVCustomRecordSet;

// Codes of IQVRecordSetControl::NotifyRecordSet.
enum TQVRecordSetNotifyCode {
    rsnOpened = 1,
    rsnClosed = 2,
    rsnRefreshed = 3,
    rsnBeforeSaveData = 8, // SaveData is about to write the pending rows; a control may save its own
    rsnFreed = 9           // the record set is going: drop every reference to it
};

// Codes of IQVRecordSetControl::NotifyRecord.
enum TQVRecordNotifyCode {
    rnBeforeWrite = 0, // the row is about to be written to the database
    rnActiveChanged = 1, // the active row moved (to the row named)
    rnRowUpdated = 2     // the row was written, read again or its change cancelled
};

// Codes of IQVRecordSetControl::NotifyRows (rows inserted into or removed from the set).
enum TQVRowsNotifyCode { rwInserted = 1, rwRemoved = 2 };

// Codes of IQVRecordSetControl::NotifyReset (every row may change: open, refresh, close, a cancel of all
// pending changes).
enum TQVResetNotifyCode { rrOpen = 1, rrRefresh = 3, rrClose = 2, rrCancelChanges = 4 };

// What one registered control tells the others through TQVCustomRecordSet::ControlNotification.
enum TRSControlNotification { rscnNone = 0, rscnDataChanged = 5 };

// A control bound to a record set: it registers with RegisterControl and receives the record set's
// notifications until it unregisters (or the record set goes: rsnFreed). Operations in their fixed order;
// the base answers every one neutrally, so a control overrides what it handles and ignores codes it does
// not name.
class NWM_DATA_EXPORT IQVRecordSetControl {
public:
    virtual ~IQVRecordSetControl() = default;

    virtual void NotifyRecordSet(int ACode) { Q_UNUSED(ACode); }                                  // 1
    virtual void NotifyRecord(int ACode, int ARecNo) { Q_UNUSED(ACode); Q_UNUSED(ARecNo); }        // 2
    virtual void NotifyFieldChanged(int ARecNo, int AFieldIndex) { Q_UNUSED(ARecNo); Q_UNUSED(AFieldIndex); } // 3
    virtual int ControlType() { return 0; }                                                        // 4
    virtual int ControlOptions() { return 0; }                                                     // 5
    // Told before (ABefore true) and after every row may have changed.
    virtual void NotifyReset(int ACode, bool ABefore) { Q_UNUSED(ACode); Q_UNUSED(ABefore); }      // 6
    // Told before and after rows AFirst..ALast are inserted or removed (numbers as they are while inserted).
    virtual void NotifyRows(int ACode, int AFirst, int ALast, bool ABefore)                       // 7
    {
        Q_UNUSED(ACode); Q_UNUSED(AFirst); Q_UNUSED(ALast); Q_UNUSED(ABefore);
    }
    virtual bool IsControlEnabled() { return true; }                                               // 8
    virtual bool HasPendingChanges() { return false; }                                             // 9
    virtual bool IsEditing() { return false; }                                                     // 10
    virtual bool ClaimsField(int AFieldIndex) { Q_UNUSED(AFieldIndex); return false; }             // 11
    // A message one control of the record set sent the others (TRSControlNotification).
    virtual void NotifyControl(TQVCustomRecordSet* ARecordSet, IQVRecordSetControl* ASender, int ACode,
                               const QVariant& AData)                                              // 12
    {
        Q_UNUSED(ARecordSet); Q_UNUSED(ASender); Q_UNUSED(ACode); Q_UNUSED(AData);
    }
    virtual int ControlData(int ACode) { Q_UNUSED(ACode); return 0; }                              // 13
    virtual bool HandlesKey(int AKey) { Q_UNUSED(AKey); return false; }                            // 14
    virtual bool IsBusy() { return false; }                                                        // 15
};

// Listens to a record set for an owner that is no control: three events, the record set's notifications
// of the set as a whole, of a row and of a field. Follows the record set while it lives (its RecordSet
// becomes nullptr when the record set goes).
class NWM_DATA_EXPORT TQVRecordSetNotifier : private IQVRecordSetControl {
public:
    TQVRecordSetNotifier() = default;
    explicit TQVRecordSetNotifier(TQVCustomRecordSet* ARecordSet) { SetRecordSet(ARecordSet); }
    ~TQVRecordSetNotifier() override;
    TQVRecordSetNotifier(const TQVRecordSetNotifier&) = delete;
    TQVRecordSetNotifier& operator=(const TQVRecordSetNotifier&) = delete;

    TQVCustomRecordSet* RecordSet() const { return FRecordSet; }
    void SetRecordSet(TQVCustomRecordSet* ARecordSet);

    std::function<void(TQVRecordSetNotifier* Sender, int ACode)> OnRecordSetNotify;
    std::function<void(TQVRecordSetNotifier* Sender, int ACode, int ARecNo)> OnRecordNotify;
    std::function<void(TQVRecordSetNotifier* Sender, int ARecNo, int AFieldIndex)> OnFieldChanged;

private:
    void NotifyRecordSet(int ACode) override;
    void NotifyRecord(int ACode, int ARecNo) override;
    void NotifyFieldChanged(int ARecNo, int AFieldIndex) override;

    TQVCustomRecordSet* FRecordSet = nullptr;
};
