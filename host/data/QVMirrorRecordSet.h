#pragma once
#include "host/data/DataExport.h"
#include "host/data/QVCustomRecordSet.h"

// A record set bound to another record set's rows: it reads and writes the rows of its source (the
// source's current row, its edits and posts) and raises the source's field and row changes through
// event slots of its own, so a second listener can follow a record set without taking its events.
// Bind to another source at any time; a source that goes unbinds its mirrors.
class NWM_DATA_EXPORT TQVMirrorRecordSet {
public:
    explicit TQVMirrorRecordSet(TQVCustomRecordSet* source = nullptr);
    ~TQVMirrorRecordSet();
    TQVMirrorRecordSet(const TQVMirrorRecordSet&) = delete;
    TQVMirrorRecordSet& operator=(const TQVMirrorRecordSet&) = delete;

    void Bind(TQVCustomRecordSet* source);
    TQVCustomRecordSet* Source() const { return FSource; }
    bool Bound() const { return FSource != nullptr; }

    // The source's current row number, -1 when unbound or without a current row.
    int RecNo() const;
    bool Active() const { return FSource && FSource->Active(); }
    TQVRecordSetState State() const { return FSource ? FSource->State() : rsInactive; }
    // The current row's value; raises when unbound or without a current row.
    QVariant Value(const QString& field) const;
    qint64 AsInteger(const QString& field) const;
    // The current row's id: -1 when there is none or it is not stored yet (a new row being entered).
    qint64 ActiveRowID() const;
    // Writes a field of the current row (editing it first when browsing).
    void SetValue(const QString& field, const QVariant& value);
    // Stores a pending edit or new row of the source; nothing when none is pending.
    void Post();

    std::function<void(TQVMirrorRecordSet* Sender, int RecNo, int FieldIndex)> OnFieldChanged;
    std::function<void(TQVMirrorRecordSet* Sender, int RecNo)> OnAfterRecordChange;

private:
    friend class TQVCustomRecordSet;
    TQVCustomRecordSet& CheckedSource() const;
    TQVCustomRecordSet* FSource = nullptr;
};
